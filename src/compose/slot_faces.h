#pragma once

#include <string>
#include <vector>

#include "compose/composition_canvas.h"
#include "imaging/rect.h"

namespace tessaly::compose {

// The faces found in a slot's photo when it was placed, where the slot's edits put them (its turns and mirrors since
// the last Revert), in the edited photo's pixels: the photo its crop is taken from. None for an empty slot.
[[nodiscard]] std::vector<imaging::Rect> facesInSlotPhoto(const PhotoSlot& slot);

// How many of those faces the slot's crop does not hold wholly: a slot with any carries a mark.
[[nodiscard]] int facesCutInSlot(const PhotoSlot& slot);

// What the mark says (its tooltip, and what assistive technology reads), with the number.
[[nodiscard]] std::string facesCutText(int cut);

}  // namespace tessaly::compose
