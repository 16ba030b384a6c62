#pragma once

#include <QImage>

#include "imaging/bitmap.h"

namespace tessaly::widgets {

// The bitmap as a QImage without copying its pixels: 0xAARRGGBB words are QImage's 32-bit layout, and the image
// takes over the bitmap. RGB32, since every photo and slot picture is opaque.
[[nodiscard]] QImage toQImage(imaging::Bitmap bitmap);

}  // namespace tessaly::widgets
