#pragma once

#include "imaging/bitmap.h"
#include "imaging/photo_history.h"
#include "imaging/rect.h"

namespace tessaly::document {

struct ReplayedPhoto {
    imaging::Bitmap photo;
    imaging::Rect crop;
};

// Replays a slot's edits on the photo as decoded from its file: from the last Revert on (a Revert is the decoded
// photo again), the turns, mirrors and brightness steps in order; the crop is the last Crop edit, or the centred
// cover crop of slotBounds when the slot was never trimmed since it was filled. The same presses in the trimming
// dialog give the same pixels, since both run the same functions. Throws DocumentError when a crop does not lie
// inside the photo it was recorded for.
[[nodiscard]] ReplayedPhoto replayEdits(imaging::Bitmap decoded,
                                        const imaging::PhotoEdits& edits,
                                        const imaging::Rect& slotBounds);

}  // namespace tessaly::document
