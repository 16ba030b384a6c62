#pragma once

#include "bitmap.h"
#include "rect.h"

namespace tessaly::imaging {

// Cameras store a photo as the sensor read it and record, in the EXIF Orientation tag, how a viewer must turn or
// mirror it: 1 as stored, 2 mirrored left to right, 3 half turn, 4 mirrored top to bottom, 5 transposed,
// 6 quarter turn clockwise, 7 transversed, 8 quarter turn counter-clockwise.
inline constexpr int kOrientationAsStored = 1;

// Whether the orientation makes a W x H photo H x W (5 to 8).
[[nodiscard]] constexpr bool orientationSwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// The photo as a viewer shows it. Values outside 1..8 leave it as stored. 2, 3 and 4 work in the photo's own
// pixels; 5 to 8 make a new bitmap.
[[nodiscard]] Bitmap oriented(Bitmap photo, int orientation);

// Where a rectangle of a width x height photo as stored lies in the photo as the orientation shows it: the pixels it
// covers are the ones oriented() puts there. Values outside 1..8 leave it as it is.
[[nodiscard]] Rect orientedRect(const Rect& rect, int width, int height, int orientation);

}  // namespace tessaly::imaging
