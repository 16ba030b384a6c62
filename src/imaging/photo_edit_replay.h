#pragma once

#include <optional>
#include <span>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/orientation.h"
#include "imaging/photo_decoder.h"
#include "imaging/photo_history.h"
#include "imaging/rect.h"

namespace tessaly::imaging {

// A slot's edits from the last Revert on (a Revert is the decoded photo again), gathered: turns and mirrors only
// move pixels, so together they are one orientation; a brightness step changes each pixel by its own colour alone,
// so the steps can all be made in one pass. A turn forgets the crop before it (the dialog records a new one on OK).
struct PhotoEditPlan {
    int orientation = kOrientationAsStored;  // imaging::oriented's numbering
    std::vector<int> brightnessSteps;        // kBrighter or kDarker, in the order pressed
    std::optional<Rect> crop;                // the last crop recorded, in the edited photo
};

[[nodiscard]] PhotoEditPlan planPhotoEdits(std::span<const PhotoEdit> edits);

// The one orientation that shows a photo as `first` and then `then` would (imaging::oriented's numbering).
[[nodiscard]] int followedBy(int first, int then);

// The size of the edited photo: the decoded photo's, its sides swapped by a quarter turn.
[[nodiscard]] inline PhotoSize editedSize(const Bitmap& decoded, const PhotoEditPlan& plan) {
    return orientationSwapsSides(plan.orientation) ? PhotoSize{decoded.height(), decoded.width()}
                                                   : PhotoSize{decoded.width(), decoded.height()};
}

// The decoded photo with the plan's orientation and brightness steps made, one pass each: the same bytes as the
// trimming dialog's presses made one after another.
[[nodiscard]] Bitmap editedPhoto(Bitmap decoded, const PhotoEditPlan& plan);

}  // namespace tessaly::imaging
