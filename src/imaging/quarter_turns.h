#pragma once

#include "bitmap.h"

namespace tessaly::imaging {

// Turns and mirrors of a W x H bitmap, pixel for pixel (no resampling), on all cores.

// Clockwise quarter turn: pixel (x, y) goes to (H - 1 - y, x) of the new H x W bitmap.
[[nodiscard]] Bitmap rotatedClockwise(const Bitmap& source);
// Counter-clockwise quarter turn: pixel (x, y) goes to (y, W - 1 - x).
[[nodiscard]] Bitmap rotatedCounterClockwise(const Bitmap& source);
// Mirrored across the main diagonal: pixel (x, y) goes to (y, x). A clockwise turn mirrored left to right, in one
// pass.
[[nodiscard]] Bitmap transposed(const Bitmap& source);
// Mirrored across the other diagonal: pixel (x, y) goes to (H - 1 - y, W - 1 - x). A counter-clockwise turn
// mirrored left to right, in one pass.
[[nodiscard]] Bitmap transversed(const Bitmap& source);

// Half turn in place: pixel (x, y) goes to (W - 1 - x, H - 1 - y).
void rotate180InPlace(Bitmap& bitmap);
// Mirrors left to right in place: each row reversed.
void mirrorHorizontallyInPlace(Bitmap& bitmap);
// Mirrors top to bottom in place: rows swapped.
void mirrorVerticallyInPlace(Bitmap& bitmap);

}  // namespace tessaly::imaging
