#pragma once

#include "imaging/bitmap.h"

namespace tessaly::edit {

// Clockwise quarter turn: pixel (x, y) of a W x H bitmap goes to (H - 1 - y, x) of the new H x W bitmap.
[[nodiscard]] imaging::Bitmap rotatedClockwise(const imaging::Bitmap& source);
// Counter-clockwise quarter turn: pixel (x, y) goes to (y, W - 1 - x).
[[nodiscard]] imaging::Bitmap rotatedCounterClockwise(const imaging::Bitmap& source);

// Mirrors left to right in place: each row reversed.
void mirrorHorizontallyInPlace(imaging::Bitmap& bitmap);
// Mirrors top to bottom in place: rows swapped.
void mirrorVerticallyInPlace(imaging::Bitmap& bitmap);

}  // namespace tessaly::edit
