#pragma once

#include "imaging/bitmap.h"
#include "imaging/photo_history.h"
#include "imaging/rect.h"

namespace tessaly::document {

struct ReplayedPhoto {
    imaging::Bitmap photo;
    imaging::Rect crop;
};

// Replays a slot's edits on the photo as decoded from its file (imaging::replayPhotoEdits); the crop is the last
// one recorded, or the centred cover crop of slotBounds when there is none. Throws DocumentError when a crop does
// not lie inside the photo it was recorded for.
[[nodiscard]] ReplayedPhoto replayEdits(imaging::Bitmap decoded,
                                        const imaging::PhotoEdits& edits,
                                        const imaging::Rect& slotBounds);

}  // namespace tessaly::document
