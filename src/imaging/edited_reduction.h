#pragma once

#include <vector>

#include "imaging/bitmap.h"
#include "imaging/photo_edit_replay.h"
#include "imaging/rect.h"

namespace tessaly::imaging {

// Where the blocks of a reduction of part of an edited photo lie on the photo as decoded: the boundaries along the
// decoded photo's own x and y axes (rising), of the result before the turns, which is reducedWidth x reducedHeight
// and turned by the plan's orientation makes the width x height picture. A block boundary counted from the other end
// where the turns and mirrors run an axis backwards.
struct PartBlocks {
    std::vector<int> columnBounds;
    std::vector<int> rowBounds;
    [[nodiscard]] int reducedWidth() const { return static_cast<int>(columnBounds.size()) - 1; }
    [[nodiscard]] int reducedHeight() const { return static_cast<int>(rowBounds.size()) - 1; }
};

// The blocks of `part` of the edited photo (decoded, a decodedWidth x decodedHeight photo, with the orientation made)
// reduced to width x height. Throws std::invalid_argument unless part lies inside the edited photo and is at least
// width x height.
[[nodiscard]] PartBlocks partBlocks(
    int decodedWidth, int decodedHeight, int orientation, const Rect& part, int width, int height);

// The box reduction (rounding down) of part of an edited photo to width x height, made from the decoded photo
// without making the edited one: the same bytes as
//     boxReduceInto over `part` of editedPhoto(decoded, plan), to width x height,
// for the cost of brightening the part alone and turning nothing larger than the result. The reduction reads the
// decoded photo's pixels under the part, each block being where the turns and mirrors would take it, and the small
// result is turned last. Box blocks hold whole source pixels and their sums do not depend on the order they are
// added in, which is what makes the two orders agree. `part` lies inside the edited photo and is at least
// width x height; throws std::invalid_argument otherwise.
//
// With a scale above 1, decoded is the photo decoded at 1/scale (a JPEG's scaled IDCT), each of its pixels standing
// for a scale x scale square of the whole photo (`whole`, in decoded's orientation), the last square of a row or
// column cut to the photo's edge; `part` and the blocks stay in the whole photo's pixels. Each block is then the
// mean over the squares under it, each weighted by how many of the block's pixels it covers: the same bytes as the
// reduction of the whole photo made by repeating each decoded pixel over its square.
[[nodiscard]] Bitmap editedPartReduced(const Bitmap& decoded,
                                       const PhotoEditPlan& plan,
                                       const Rect& part,
                                       int width,
                                       int height,
                                       int scale = 1,
                                       PhotoSize whole = {});

}  // namespace tessaly::imaging
