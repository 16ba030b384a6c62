#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap.h"
#include "resample.h"

namespace tessaly::imaging {

// A HEIF image's YCbCr planes (heif_grid.h assembles a phone's tiles into them) converted to opaque 0xFFRRGGBB
// here: row by row in bands on all cores, either at full size or fused with a box reduction, so that a thumbnail
// never holds the whole photo as RGB. The arithmetic is libheif's own for the tiles of a grid (its float route to
// RGB planes, chroma nearest-neighbour), so that the two agree pixel for pixel.

// How YCbCr numbers become RGB: the coefficients of the nclx matrix and whether the samples use the full range.
struct YCbCrMatrix {
    float rCr = 1.402f;  // BT.601, libheif's default when the file says nothing
    float gCb = -0.344136f;
    float gCr = -0.714136f;
    float bCb = 1.772f;
    bool fullRange = true;
};

// The coefficients for an nclx matrix_coefficients code (1 BT.709, 5 and 6 BT.601, 9 BT.2020, ...), as libheif
// takes them; BT.601's for codes it has none for.
[[nodiscard]] YCbCrMatrix ycbcrMatrixFor(int matrixCoefficients, bool fullRange);

// 8-bit YCbCr planes; the chroma planes reduced by chromaShiftX / chromaShiftY (1 each for 4:2:0).
struct HeifPlanes {
    int width = 0;
    int height = 0;
    int chromaShiftX = 1;
    int chromaShiftY = 1;
    const std::uint8_t* plane[3] = {nullptr, nullptr, nullptr};  // Y, Cb, Cr
    std::ptrdiff_t stride[3] = {0, 0, 0};                        // bytes per row
    YCbCrMatrix matrix;
};

// Rows of planes made RGB one at a time, as the two functions below make them: for a caller that takes them as they
// come (a grid's tiles reduced one by one). The rows live until the next call.
class PlanesRowConverter {
   public:
    explicit PlanesRowConverter(int width);
    // Row y of planes (at most width pixels wide) as 0xFFRRGGBB.
    [[nodiscard]] std::uint32_t* row(const HeifPlanes& planes, int y);

   private:
    std::vector<float> mCb;
    std::vector<float> mCr;
    std::vector<std::uint32_t> mPixels;
};

// The whole picture as 0xFFRRGGBB.
[[nodiscard]] Bitmap planesToBitmap(const HeifPlanes& planes);

// The picture reduced to width x height (neither larger than its own) by the box filter of resample.h, rounded
// as asked: exactly boxReduced of planesToBitmap's result (draftStretch's for Down, the thumbnail's for Nearest),
// without making it.
[[nodiscard]] Bitmap planesToReducedBitmap(const HeifPlanes& planes, int width, int height, BlockRounding rounding);

}  // namespace tessaly::imaging
