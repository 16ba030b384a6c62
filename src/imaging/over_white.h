#pragma once

#include "bitmap.h"

namespace tessaly::imaging {

// Lays every pixel that is not opaque over white, as paper shows it: each channel becomes
// round((channel * alpha + 255 * (255 - alpha)) / 255) and alpha 0xFF. A print has no transparency, and neither
// has anything that shows one.
void layOverWhiteInPlace(Bitmap& picture);

}  // namespace tessaly::imaging
