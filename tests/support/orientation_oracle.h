#pragma once

#include "imaging/bitmap.h"

namespace tessaly::testing {

struct ViewPosition {
    int x = 0;
    int y = 0;
};

// Where stored pixel (x, y) of a W x H photo appears when the photo is shown as its EXIF Orientation says,
// written pixel by pixel from the tag's definitions (which stored edge is the top of the view, which the left),
// independently of the code under test. Values outside 1..8 leave the pixel where it is.
[[nodiscard]] ViewPosition viewedPosition(int orientation, int x, int y, int W, int H);

// The whole photo so, one pixel at a time: the oracle for every test of an oriented photo.
[[nodiscard]] imaging::Bitmap orientedByDefinition(const imaging::Bitmap& stored, int orientation);

}  // namespace tessaly::testing
