#pragma once

#include "bitmap.h"

namespace tessaly::imaging {

// Clockwise quarter turn: pixel (x, y) of a W x H bitmap goes to (H - 1 - y, x) of the new H x W bitmap.
[[nodiscard]] Bitmap rotatedClockwise(const Bitmap& source);
// Counter-clockwise quarter turn: pixel (x, y) goes to (y, W - 1 - x).
[[nodiscard]] Bitmap rotatedCounterClockwise(const Bitmap& source);

// Mirrors left to right in place: each row reversed.
void mirrorHorizontallyInPlace(Bitmap& bitmap);
// Mirrors top to bottom in place: rows swapped.
void mirrorVerticallyInPlace(Bitmap& bitmap);

}  // namespace tessaly::imaging
