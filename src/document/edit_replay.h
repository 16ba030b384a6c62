#pragma once

#include "imaging/bitmap.h"
#include "imaging/photo_decoder.h"
#include "imaging/photo_history.h"
#include "imaging/rect.h"

namespace tessaly::document {

// What a slot keeps of its photo once the edits are made again: the edited photo's size, the crop and the slot
// picture.
struct ReplayedSlot {
    imaging::PhotoSize photoSize;
    imaging::Rect crop;
    imaging::Bitmap picture;
};

// Replays a slot's edits on the photo as decoded from its file as far as the slot needs them: the crop is the last
// one recorded, or the centred cover crop of slotBounds when there is none, and the picture is
// compose::editedSlotPicture of it (the whole edited photo is not made). Throws DocumentError when a crop does not
// lie inside the photo it was recorded for.
[[nodiscard]] ReplayedSlot replayEdits(imaging::Bitmap decoded,
                                       const imaging::PhotoEdits& edits,
                                       const imaging::Rect& slotBounds);

}  // namespace tessaly::document
