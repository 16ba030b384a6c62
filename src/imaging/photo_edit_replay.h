#pragma once

#include <optional>
#include <span>

#include "imaging/bitmap.h"
#include "imaging/photo_history.h"
#include "imaging/rect.h"

namespace tessaly::imaging {

// A photo with a slot's edits made again, and the crop last recorded for it (none when it was never trimmed since
// it was filled, or turned since: the slot's default crop then applies).
struct EditedPhoto {
    Bitmap photo;
    std::optional<Rect> crop;
};

// Makes the edits again on the photo as decoded from its file: from the last Revert on (a Revert is the decoded photo
// again), the turns, mirrors and brightness steps in order. The result is the same bytes as the trimming dialog's
// presses made one after another; it is made faster because turns and mirrors only move pixels while a
// brightness step changes each pixel by its own colour alone, so all turns and mirrors become one pass and all
// brightness steps another. A turn forgets the crop before it (the dialog records a new one on OK).
[[nodiscard]] EditedPhoto replayPhotoEdits(Bitmap decoded, std::span<const PhotoEdit> edits);

}  // namespace tessaly::imaging
