#pragma once

#include "imaging/bitmap.h"
#include "imaging/photo_edit_replay.h"
#include "imaging/rect.h"

namespace tessaly::imaging {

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
