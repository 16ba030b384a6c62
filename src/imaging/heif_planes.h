#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap.h"

namespace tessaly::imaging {

// A decoded HEIF image's planes as libheif hands them over in their own form (YCbCr at the image's own chroma,
// RGB planes, or grey), and their conversion to opaque 0xFFRRGGBB done here: row by row in bands on all cores,
// either at full size or fused with a box reduction, so that a thumbnail never holds the whole photo as RGB.
// The arithmetic is libheif's own (heif_decode_image to interleaved 8-bit RGB), so that the two agree.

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

struct HeifPlanes {
    enum class Kind {
        YCbCr,  // plane 0 Y, 1 Cb, 2 Cr; chroma planes reduced by chromaShiftX / chromaShiftY
        Rgb,    // planes 0, 1, 2: R, G, B
        Grey,   // plane 0
    };
    Kind kind = Kind::YCbCr;
    int width = 0;
    int height = 0;
    // 8 to 16. Over 8 bits every sample is a 16-bit word in the machine's order, as libheif keeps them; they are
    // brought to 8 bits by dropping the low bits, as libheif does for 8-bit output.
    int bitDepth = 8;
    int chromaShiftX = 0;  // 1 for 4:2:0 and 4:2:2
    int chromaShiftY = 0;  // 1 for 4:2:0
    const std::uint8_t* plane[3] = {nullptr, nullptr, nullptr};
    std::ptrdiff_t stride[3] = {0, 0, 0};  // bytes per row
    // Optional: transparency laid over white (channelOverWhite), or, when premultiplied, white added by what
    // alpha leaves.
    const std::uint8_t* alpha = nullptr;
    std::ptrdiff_t alphaStride = 0;
    int alphaBitDepth = 8;
    bool premultiplied = false;
    YCbCrMatrix matrix;
};

// How a block's mean is rounded in a reduction: down (the draft box filter, before a colour conversion) or to the
// nearest (the thumbnail's box filter).
enum class BlockRounding { Down, Nearest };

// The whole picture as 0xFFRRGGBB.
[[nodiscard]] Bitmap planesToBitmap(const HeifPlanes& planes);

// The picture reduced to width x height (neither larger than its own) by the box filter: pixel (i, j) is the mean
// of the source block between column boundaries floor(i * W / width) and floor((i + 1) * W / width) and the same
// for rows, of the pixels planesToBitmap would make. Exactly DraftStretch (Down) or the thumbnail's boxReduce
// (Nearest) of planesToBitmap's result, without making it.
[[nodiscard]] Bitmap planesToReducedBitmap(const HeifPlanes& planes, int width, int height, BlockRounding rounding);

}  // namespace tessaly::imaging
