#pragma once

#include <cstdint>
#include <optional>
#include <vector>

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

// Replays a slot's edits on the photo its file's bytes hold, as far as the slot needs them: the crop is the last one
// recorded, or the centred cover crop of slotBounds when there is none, and the picture is the slot picture of it
// (compose::keptSlotPicture; the whole edited photo is not made). nullopt when the photo as decoded is under half the
// slot either way: it cannot be the photo that was placed there. Throws DocumentError when a crop does not lie inside
// the photo it was recorded for, and what the decoder throws.
[[nodiscard]] std::optional<ReplayedSlot> replayEdits(const std::vector<std::uint8_t>& bytes,
                                                      const imaging::PhotoEdits& edits,
                                                      const imaging::Rect& slotBounds);

}  // namespace tessaly::document
