#pragma once

#include <functional>
#include <string>

#include "composition/composition.h"
#include "edit/trim_session.h"
#include "imaging/bitmap.h"

namespace tessaly::testing {

// Places a photo made in memory (no file behind it: the slot keeps the whole photo) into slot `slot` of the
// composition, through its one way of placing. True when placed.
bool placeInMemory(composition::Composition& composition, int slot, imaging::Bitmap photo, const std::string& name);

// Opens a trimming session on slot `index` as the trimming dialog does (its photo, crop, minimum size and bytes),
// makes the presses, and hands the result to the composition as OK does.
void trimSlot(composition::Composition& composition, int index, const std::function<void(edit::TrimSession&)>& presses);

}  // namespace tessaly::testing
