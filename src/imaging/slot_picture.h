#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "imaging/bitmap.h"
#include "imaging/photo_decoder.h"
#include "imaging/photo_edit_replay.h"
#include "imaging/rect.h"

namespace tessaly::imaging {

// The picture a slot shows of a photo file: the part of the edited photo its crop takes, stretched to the slot by
// the draft rule (draft_stretch.h). This is the one way every slot picture is made, when a photo is placed, swapped,
// trimmed or brought back from a document, so that each of them prints the same bytes.
//
// A crop at least as large as the slot is box-reduced without the whole photo ever being made: a JPEG is decoded at
// the largest of 1/2, 1/4 and 1/8 whose pixels are still no larger than the slot's blocks, and each of its pixels
// counts as the square of the photo it stands for (editedPartReduced); a phone's HEIC grid is reduced into the slot
// tile by tile without ever being assembled (heif_photo.h). Other photos, and crops the slot enlarges, are decoded
// whole.

struct SlotPicture {
    PhotoSize photoSize;  // the whole edited photo's size
    Rect crop;            // the part shown, in the edited photo
    Bitmap picture;       // width x height
};

// The largest n of 1, 2, 4 and 8 for which crop is at least n times the slot's size on both sides: the scale of a
// JPEG decode whose pixels are no larger than the reduction's blocks.
[[nodiscard]] int reductionScale(const Rect& crop, int width, int height);

// The slot picture, width x height, of the photo in bytes with the plan's edits made. cropFor, given the edited
// photo's size, returns the part to show, which must lie inside it and not be empty (std::invalid_argument
// otherwise, or what cropFor throws); it is called before any pixel is decoded. Throws what decodePhoto throws.
[[nodiscard]] SlotPicture decodeSlotPicture(std::span<const std::uint8_t> bytes,
                                            const PhotoEditPlan& plan,
                                            const std::function<Rect(PhotoSize edited)>& cropFor,
                                            int width,
                                            int height);

}  // namespace tessaly::imaging
