#include "imaging/heif_planes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "imaging/over_white.h"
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
    const float kg = 1.0f - kr - kb;
    matrix.rCr = 2.0f * (1.0f - kr);
    matrix.gCb = -2.0f * kb * (1.0f - kb) / kg;
    matrix.gCr = -2.0f * kr * (1.0f - kr) / kg;
    matrix.bCb = 2.0f * (1.0f - kb);
    matrix.fullRange = fullRange;
    return matrix;
}

namespace {

// Rows of one band's work: the converted row and the sample rows widened to 32-bit numbers.
struct RowScratch {
    explicit RowScratch(int width)
        : cb(static_cast<std::size_t>(width)),
          cr(static_cast<std::size_t>(width)),
          pixels(static_cast<std::size_t>(width)) {}
    std::vector<float> cb;
    std::vector<float> cr;
    std::vector<std::uint32_t> pixels;
};

template <typename Sample>
const Sample* planeRow(const HeifPlanes& planes, int plane, int y) {
    return reinterpret_cast<const Sample*>(planes.plane[plane] + static_cast<std::ptrdiff_t>(y) * planes.stride[plane]);
}

// libheif's rounding of a float sample: add one half, truncate, clamp to [0, maximum].
inline std::int32_t roundClamp(float value, std::int32_t maximum) {
    const auto truncated = static_cast<std::int32_t>(value + 0.5f);
    return std::clamp(truncated, 0, maximum);
}

// One row of YCbCr samples of any depth to 0xFFRRGGBB. Chroma is taken nearest-neighbour, as libheif does.
template <typename Sample>
void ycbcrRow(const HeifPlanes& planes, int y, RowScratch& scratch) {
    const int width = planes.width;
    const Sample* luma = planeRow<Sample>(planes, 0, y);
    const Sample* blue = planeRow<Sample>(planes, 1, y >> planes.chromaShiftY);
    const Sample* red = planeRow<Sample>(planes, 2, y >> planes.chromaShiftY);
    const int shift = planes.chromaShiftX;
    const float half = static_cast<float>(1 << (planes.bitDepth - 1));
    float* const cb = scratch.cb.data();
    float* const cr = scratch.cr.data();
    const float chromaScale = planes.matrix.fullRange ? 1.0f : 1.1429f;
    for (int x = 0; x < width; ++x) {
        cb[x] = (static_cast<float>(blue[x >> shift]) - half) * chromaScale;
        cr[x] = (static_cast<float>(red[x >> shift]) - half) * chromaScale;
    }
    const float rCr = planes.matrix.rCr;
    const float gCb = planes.matrix.gCb;
    const float gCr = planes.matrix.gCr;
    const float bCb = planes.matrix.bCb;
    const std::int32_t maximum = (1 << planes.bitDepth) - 1;
    const int drop = planes.bitDepth - 8;
    const float lumaOffset = planes.matrix.fullRange ? 0.0f : static_cast<float>(16 << drop);
    const float lumaScale = planes.matrix.fullRange ? 1.0f : 1.1689f;
    std::uint32_t* const out = scratch.pixels.data();
    for (int x = 0; x < width; ++x) {
        const float yv = (static_cast<float>(luma[x]) - lumaOffset) * lumaScale;
        const auto r = static_cast<std::uint32_t>(roundClamp(yv + rCr * cr[x], maximum)) >> drop;
        const auto g = static_cast<std::uint32_t>(roundClamp(yv + gCb * cb[x] + gCr * cr[x], maximum)) >> drop;
        const auto b = static_cast<std::uint32_t>(roundClamp(yv + bCb * cb[x], maximum)) >> drop;
        out[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

// libheif's integer conversion of 8-bit full-range 4:2:0 without alpha: coefficients in 1/256, chroma terms
// rounded before they are added to luma.
void ycbcr420IntegerRow(const HeifPlanes& planes, int y, RowScratch& scratch) {
    const int width = planes.width;
    const std::uint8_t* luma = planeRow<std::uint8_t>(planes, 0, y);
    const std::uint8_t* blue = planeRow<std::uint8_t>(planes, 1, y >> 1);
    const std::uint8_t* red = planeRow<std::uint8_t>(planes, 2, y >> 1);
    const auto rCr = static_cast<std::int32_t>(std::lround(256 * planes.matrix.rCr));
    const auto gCb = static_cast<std::int32_t>(std::lround(256 * planes.matrix.gCb));
    const auto gCr = static_cast<std::int32_t>(std::lround(256 * planes.matrix.gCr));
    const auto bCb = static_cast<std::int32_t>(std::lround(256 * planes.matrix.bCb));
    std::uint32_t* const out = scratch.pixels.data();
    for (int x = 0; x < width; ++x) {
        const std::int32_t cb = static_cast<std::int32_t>(blue[x >> 1]) - 128;
        const std::int32_t cr = static_cast<std::int32_t>(red[x >> 1]) - 128;
        const std::int32_t yv = luma[x];
        const auto r = static_cast<std::uint32_t>(std::clamp(yv + ((rCr * cr + 128) >> 8), 0, 255));
        const auto g = static_cast<std::uint32_t>(std::clamp(yv + ((gCb * cb + gCr * cr + 128) >> 8), 0, 255));
        const auto b = static_cast<std::uint32_t>(std::clamp(yv + ((bCb * cb + 128) >> 8), 0, 255));
        out[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

template <typename Sample>
void rgbRow(const HeifPlanes& planes, int y, RowScratch& scratch) {
    const Sample* red = planeRow<Sample>(planes, 0, y);
    const Sample* green = planeRow<Sample>(planes, 1, y);
    const Sample* blue = planeRow<Sample>(planes, 2, y);
    const int drop = planes.bitDepth - 8;
    std::uint32_t* const out = scratch.pixels.data();
    for (int x = 0; x < planes.width; ++x) {
        out[x] = 0xFF000000u | (static_cast<std::uint32_t>(red[x]) >> drop) << 16 |
                 (static_cast<std::uint32_t>(green[x]) >> drop) << 8 | static_cast<std::uint32_t>(blue[x]) >> drop;
    }
}

template <typename Sample>
void greyRow(const HeifPlanes& planes, int y, RowScratch& scratch) {
    const Sample* grey = planeRow<Sample>(planes, 0, y);
    const int drop = planes.bitDepth - 8;
    std::uint32_t* const out = scratch.pixels.data();
    for (int x = 0; x < planes.width; ++x) {
        out[x] = 0xFF000000u | (static_cast<std::uint32_t>(grey[x]) >> drop) * 0x010101u;
    }
}

template <typename Sample>
void alphaOverWhite(const HeifPlanes& planes, int y, RowScratch& scratch) {
    const auto* alpha =
        reinterpret_cast<const Sample*>(planes.alpha + static_cast<std::ptrdiff_t>(y) * planes.alphaStride);
    const int drop = planes.alphaBitDepth - 8;
    std::uint32_t* const out = scratch.pixels.data();
    for (int x = 0; x < planes.width; ++x) {
        const std::uint32_t a = static_cast<std::uint32_t>(alpha[x]) >> drop;
        if (a == 0xFFu) {
            continue;
        }
        const std::uint32_t p = out[x];
        std::uint32_t r = (p >> 16) & 0xFFu, g = (p >> 8) & 0xFFu, b = p & 0xFFu;
        if (planes.premultiplied) {
            // Already multiplied by alpha: white shows through by what alpha leaves.
            r = std::min<std::uint32_t>(255, r + 255 - a);
            g = std::min<std::uint32_t>(255, g + 255 - a);
            b = std::min<std::uint32_t>(255, b + 255 - a);
        } else {
            r = channelOverWhite(r, a);
            g = channelOverWhite(g, a);
            b = channelOverWhite(b, a);
        }
        out[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

bool usesIntegerPath(const HeifPlanes& planes) {
    return planes.kind == HeifPlanes::Kind::YCbCr && planes.bitDepth == 8 && planes.chromaShiftX == 1 &&
           planes.chromaShiftY == 1 && planes.matrix.fullRange && planes.alpha == nullptr;
}

// Source row y converted into scratch.pixels.
void convertRow(const HeifPlanes& planes, int y, RowScratch& scratch) {
    const bool wide = planes.bitDepth > 8;
    switch (planes.kind) {
        case HeifPlanes::Kind::YCbCr:
            if (usesIntegerPath(planes)) {
                ycbcr420IntegerRow(planes, y, scratch);
            } else if (wide) {
                ycbcrRow<std::uint16_t>(planes, y, scratch);
            } else {
                ycbcrRow<std::uint8_t>(planes, y, scratch);
            }
            break;
        case HeifPlanes::Kind::Rgb:
            wide ? rgbRow<std::uint16_t>(planes, y, scratch) : rgbRow<std::uint8_t>(planes, y, scratch);
            break;
        case HeifPlanes::Kind::Grey:
            wide ? greyRow<std::uint16_t>(planes, y, scratch) : greyRow<std::uint8_t>(planes, y, scratch);
            break;
    }
    if (planes.alpha != nullptr) {
        planes.alphaBitDepth > 8 ? alphaOverWhite<std::uint16_t>(planes, y, scratch)
                                 : alphaOverWhite<std::uint8_t>(planes, y, scratch);
    }
}

void checkPlanes(const HeifPlanes& planes) {
    const int count = planes.kind == HeifPlanes::Kind::Grey ? 1 : 3;
    bool usable = planes.width > 0 && planes.height > 0 && planes.bitDepth >= 8 && planes.bitDepth <= 16 &&
                  (planes.alpha == nullptr || (planes.alphaBitDepth >= 8 && planes.alphaBitDepth <= 16));
    for (int i = 0; i < count; ++i) {
        usable = usable && planes.plane[i] != nullptr;
    }
    if (!usable) {
        throw std::invalid_argument("HEIF planes without usable samples");
    }
}

}  // namespace

Bitmap planesToBitmap(const HeifPlanes& planes) {
    checkPlanes(planes);
    Bitmap picture(planes.width, planes.height);
    forEachRowBand(planes.height, static_cast<std::size_t>(planes.width), [&](int firstRow, int endRow) {
        RowScratch scratch(planes.width);
        for (int y = firstRow; y < endRow; ++y) {
            convertRow(planes, y, scratch);
            std::copy(scratch.pixels.begin(), scratch.pixels.end(), picture.row(y));
        }
    });
    return picture;
}

Bitmap planesToReducedBitmap(const HeifPlanes& planes, int width, int height, BlockRounding rounding) {
    checkPlanes(planes);
    width = std::clamp(width, 1, planes.width);
    height = std::clamp(height, 1, planes.height);
    if (width == planes.width && height == planes.height) {
        return planesToBitmap(planes);
    }
    const int sourceWidth = planes.width;
    const int sourceHeight = planes.height;
    std::vector<int> columnBounds(static_cast<std::size_t>(width) + 1);
    for (int k = 0; k <= width; ++k) {
        columnBounds[static_cast<std::size_t>(k)] =
            static_cast<int>(static_cast<std::int64_t>(k) * sourceWidth / width);
    }
    Bitmap reduced(width, height);
    const auto rowBoundary = [&](int j) {
        return static_cast<int>(static_cast<std::int64_t>(j) * sourceHeight / height);
    };
    const std::size_t sourcePixelsPerRow =
        static_cast<std::size_t>(sourceWidth) * static_cast<std::size_t>((sourceHeight + height - 1) / height);
    forEachRowBand(height, sourcePixelsPerRow, [&](int firstRow, int endRow) {
        RowScratch scratch(sourceWidth);
        const auto columns = static_cast<std::size_t>(sourceWidth);
        // One running sum per channel and source column over the rows of the current block.
        std::vector<std::uint32_t> sums(columns * 3);
        std::uint32_t* const sumR = sums.data();
        std::uint32_t* const sumG = sumR + columns;
        std::uint32_t* const sumB = sumG + columns;
        for (int j = firstRow; j < endRow; ++j) {
            const int rowBegin = rowBoundary(j);
            const int rowEnd = rowBoundary(j + 1);
            std::fill(sums.begin(), sums.end(), 0u);
            for (int y = rowBegin; y < rowEnd; ++y) {
                convertRow(planes, y, scratch);
                const std::uint32_t* in = scratch.pixels.data();
                for (std::size_t c = 0; c < columns; ++c) {
                    const std::uint32_t p = in[c];
                    sumR[c] += (p >> 16) & 0xFFu;
                    sumG[c] += (p >> 8) & 0xFFu;
                    sumB[c] += p & 0xFFu;
                }
            }
            const auto blockRows = static_cast<std::uint32_t>(rowEnd - rowBegin);
            std::uint32_t* out = reduced.row(j);
            for (int k = 0; k < width; ++k) {
                const auto c0 = static_cast<std::size_t>(columnBounds[static_cast<std::size_t>(k)]);
                const auto c1 = static_cast<std::size_t>(columnBounds[static_cast<std::size_t>(k) + 1]);
                std::uint32_t r = 0, g = 0, b = 0;
                for (std::size_t c = c0; c < c1; ++c) {
                    r += sumR[c];
                    g += sumG[c];
                    b += sumB[c];
                }
                const std::uint32_t count = static_cast<std::uint32_t>(c1 - c0) * blockRows;
                const std::uint32_t bias = rounding == BlockRounding::Nearest ? count / 2 : 0;
                out[k] = 0xFF000000u | ((r + bias) / count) << 16 | ((g + bias) / count) << 8 | ((b + bias) / count);
            }
        }
    });
    return reduced;
}

}  // namespace tessaly::imaging
