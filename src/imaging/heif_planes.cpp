/*
 * Turns 8-bit YCbCr planes into opaque 0xFFRRGGBB bitmaps, either at full size or box-reduced
 * without ever building the full-size RGB picture. ycbcrMatrixFor turns an nclx matrix code and a
 * range flag into the four coefficients that PlanesRowConverter multiplies by. The converter makes
 * one RGB row at a time into buffers it reuses on every call. planesToBitmap and
 * planesToReducedBitmap split the output rows into bands through forEachRowBand, and each band
 * gets its own converter and reducer. Both refuse planes with no size or a null plane before
 * allocating anything.
 */
#include "imaging/heif_planes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "imaging/parallel_items.h"

namespace tessaly::imaging {

YCbCrMatrix ycbcrMatrixFor(int matrixCoefficients, bool fullRange) {
    // Kr and Kb of the matrix; the rest follows from them as in ITU-T H.273.
    float kr = 0.299f;
    float kb = 0.114f;
    switch (matrixCoefficients) {
        case 1:  // BT.709
            kr = 0.2126f;
            kb = 0.0722f;
            break;
        case 4:  // FCC
            kr = 0.30f;
            kb = 0.11f;
            break;
        case 7:  // SMPTE 240M
            kr = 0.212f;
            kb = 0.087f;
            break;
        case 9:  // BT.2020 non-constant luminance
        case 10:
            kr = 0.2627f;
            kb = 0.0593f;
            break;
        default:  // 5, 6 (BT.601) and everything else
            break;
    }
    YCbCrMatrix matrix;
    // Worked for BT.601: kg = 0.587, rCr = 2 × 0.701 = 1.402, gCb = −2 × 0.114 × 0.886 / 0.587 ≈
    // −0.344136, matching the struct's defaults.
    const float kg = 1.0f - kr - kb;
    matrix.rCr = 2.0f * (1.0f - kr);
    matrix.gCb = -2.0f * kb * (1.0f - kb) / kg;
    matrix.gCr = -2.0f * kr * (1.0f - kr) / kg;
    matrix.bCb = 2.0f * (1.0f - kb);
    matrix.fullRange = fullRange;
    return matrix;
}

namespace {

const std::uint8_t* planeRow(const HeifPlanes& planes, int plane, int y) {
    // The row is widened to ptrdiff_t before multiplying, so y × stride is not computed in int.
    return planes.plane[plane] + static_cast<std::ptrdiff_t>(y) * planes.stride[plane];
}

// libheif's rounding of a float sample: add one half, truncate, clamp to [0, 255].
inline std::int32_t roundClamp(float value) {
    // Truncation goes toward zero, so a value such as −0.7 gives −0.2 and then 0; the clamp
    // handles the rest of the negative values and anything over 255.
    const auto truncated = static_cast<std::int32_t>(value + 0.5f);
    return std::clamp(truncated, 0, 255);
}

void checkPlanes(const HeifPlanes& planes) {
    if (planes.width <= 0 || planes.height <= 0 || planes.plane[0] == nullptr || planes.plane[1] == nullptr ||
        planes.plane[2] == nullptr) {
        throw std::invalid_argument("HEIF planes without usable samples");
    }
}

}  // namespace

PlanesRowConverter::PlanesRowConverter(int width)
    : mCb(static_cast<std::size_t>(width)),
      mCr(static_cast<std::size_t>(width)),
      mPixels(static_cast<std::size_t>(width)) {}

// Chroma is taken nearest-neighbour, as libheif does; the chroma row is widened first so that the per-pixel loop runs
// over plain arrays and vectorises.
std::uint32_t* PlanesRowConverter::row(const HeifPlanes& planes, int y) {
    // Capped to the buffers' size, so planes wider than the converter was made for fill only its
    // first mPixels.size() pixels.
    const int width = std::min(planes.width, static_cast<int>(mPixels.size()));
    const std::uint8_t* luma = planeRow(planes, 0, y);
    // With chromaShiftY 1, luma rows 4 and 5 both read chroma row 2.
    const std::uint8_t* blue = planeRow(planes, 1, y >> planes.chromaShiftY);
    const std::uint8_t* red = planeRow(planes, 2, y >> planes.chromaShiftY);
    const int shift = planes.chromaShiftX;
    float* const cb = mCb.data();
    float* const cr = mCr.data();
    // Limited-range samples are stretched by fixed factors, and luma also drops by 16, before the
    // matrix is applied. Full-range samples go in as stored, with chroma centred on 128 in both
    // cases.
    const float chromaScale = planes.matrix.fullRange ? 1.0f : 1.1429f;
    for (int x = 0; x < width; ++x) {
        // Nearest-neighbour: with shift 1, pixels 6 and 7 both take chroma sample 3.
        cb[x] = (static_cast<float>(blue[x >> shift]) - 128.0f) * chromaScale;
        cr[x] = (static_cast<float>(red[x >> shift]) - 128.0f) * chromaScale;
    }
    const float rCr = planes.matrix.rCr;
    const float gCb = planes.matrix.gCb;
    const float gCr = planes.matrix.gCr;
    const float bCb = planes.matrix.bCb;
    const float lumaOffset = planes.matrix.fullRange ? 0.0f : 16.0f;
    const float lumaScale = planes.matrix.fullRange ? 1.0f : 1.1689f;
    std::uint32_t* const out = mPixels.data();
    for (int x = 0; x < width; ++x) {
        const float yv = (static_cast<float>(luma[x]) - lumaOffset) * lumaScale;
        const auto r = static_cast<std::uint32_t>(roundClamp(yv + rCr * cr[x]));
        const auto g = static_cast<std::uint32_t>(roundClamp(yv + gCb * cb[x] + gCr * cr[x]));
        const auto b = static_cast<std::uint32_t>(roundClamp(yv + bCb * cb[x]));
        out[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
    return out;
}

Bitmap planesToBitmap(const HeifPlanes& planes) {
    checkPlanes(planes);
    Bitmap picture(planes.width, planes.height);
    // The converter is made inside each band because every row() call overwrites its buffers, so
    // threads cannot share one.
    forEachRowBand(planes.height, static_cast<std::size_t>(planes.width), [&](int firstRow, int endRow) {
        PlanesRowConverter converter(planes.width);
        for (int y = firstRow; y < endRow; ++y) {
            const std::uint32_t* row = converter.row(planes, y);
            std::copy(row, row + planes.width, picture.row(y));
        }
    });
    return picture;
}

Bitmap planesToReducedBitmap(const HeifPlanes& planes, int width, int height, BlockRounding rounding) {
    checkPlanes(planes);
    // A request of 0 becomes 1, and one larger than the source becomes the source size, which then
    // takes the plain full-size conversion.
    width = std::clamp(width, 1, planes.width);
    height = std::clamp(height, 1, planes.height);
    if (width == planes.width && height == planes.height) {
        return planesToBitmap(planes);
    }
    const int sourceWidth = planes.width;
    const int sourceHeight = planes.height;
    Bitmap reduced(width, height);
    // Estimated work per output row, for example 4000 × 3000 reduced to 750 rows gives 4 source
    // rows × 4000 = 16000 pixels.
    const std::size_t sourcePixelsPerRow =
        static_cast<std::size_t>(sourceWidth) * static_cast<std::size_t>((sourceHeight + height - 1) / height);
    forEachRowBand(height, sourcePixelsPerRow, [&](int firstRow, int endRow) {
        PlanesRowConverter converter(sourceWidth);
        BoxRowReducer reducer(0, width, width, sourceWidth, rounding);
        for (int j = firstRow; j < endRow; ++j) {
            const int rowBegin = blockBoundary(j, sourceHeight, height);
            const int rowEnd = blockBoundary(j + 1, sourceHeight, height);
            reducer.clear();
            for (int y = rowBegin; y < rowEnd; ++y) {
                reducer.add(converter.row(planes, y));
            }
            // Passing the number of rows actually added lets each box average over the rows this
            // output row spans, which can differ from row to row.
            reducer.finish(reduced.row(j), rowEnd - rowBegin);
        }
    });
    return reduced;
}

}  // namespace tessaly::imaging
