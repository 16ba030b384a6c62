#pragma once

#include <string>

#include "composition/composition.h"
#include "imaging/bitmap.h"

namespace tessaly::testing {

// Places a photo made in memory (no file behind it: the slot keeps the whole photo) into slot `slot` of the
// composition, through its one way of placing. True when placed.
bool placeInMemory(composition::Composition& composition, int slot, imaging::Bitmap photo, const std::string& name);

}  // namespace tessaly::testing
