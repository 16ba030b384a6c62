/*
 * Shrinks or stretches 32-bit pixels from a source rectangle into a destination rectangle in three
 * ways. Block averaging: boxReduceInto drives a BoxRowReducer through clear, one add per source
 * row of a block, then finish, which divides each block's channel sums once. Bilinear filtering
 * uses per-column and per-row taps precomputed in 1/256 pixel. Nearest-pixel copying uses
 * precomputed source indices. Block edges on both axes come from blockBoundary.
 */
#include "imaging/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tessaly::imaging {

namespace {

// Exact floor(sum / count) by one multiplication: with m = floor(2^32 / count) + 1 the product is exact for every
// sum below 2^32 / count; a block mean rounded to the nearest adds count / 2 to a sum of at most 255 * count, so
// sums stay below 256 * count, which is below 2^32 / count for blocks of up to 4096 pixels.
struct BlockDivider {
    std::uint32_t count = 0;
    std::uint64_t multiplier = 0;
    bool exact = false;

    // The recomputation is skipped when the count repeats, as it does for neighbouring blocks of
    // equal size within one finish call.
    void prepare(std::uint32_t newCount) {
        if (newCount == count) {
            return;
        }
        count = newCount;
        exact = count <= 4096;
        multiplier = (std::uint64_t{1} << 32) / count + 1;
    }
    [[nodiscard]] std::uint32_t operator()(std::uint32_t sum) const {
        // Example with count 4: multiplier = 2^30 + 1, and (1023 * multiplier) >> 32 = 255, the
        // same as 1023 / 4. The multiplier's type widens sum to 64 bits, so the product fits.
        return exact ? static_cast<std::uint32_t>((sum * multiplier) >> 32) : sum / count;
    }
};

// Block k spans source columns [bounds[k], bounds[k + 1]) for destination column firstColumn + k.
std::vector<int> evenBlockBounds(int firstColumn, int columns, int destinationWidth, int sourceWidth) {
    std::vector<int> bounds(static_cast<std::size_t>(columns) + 1);
    for (int k = 0; k <= columns; ++k) {
        bounds[static_cast<std::size_t>(k)] = blockBoundary(firstColumn + k, sourceWidth, destinationWidth);
    }
    return bounds;
}

}  // namespace

BoxRowReducer::BoxRowReducer(
    int firstColumn, int columns, int destinationWidth, int sourceWidth, BlockRounding rounding)
    : BoxRowReducer(evenBlockBounds(firstColumn, columns, destinationWidth, sourceWidth), rounding) {}

// bounds needs at least one entry. The bounds are rebased to start at 0, and mSourceStart keeps
// the absolute first column, which the caller adds to every row pointer it passes to add
// (boxReduceInto does this through sourceStart()).
BoxRowReducer::BoxRowReducer(const std::vector<int>& bounds, BlockRounding rounding)
    : mBounds(bounds), mSourceStart(bounds.front()), mRounding(rounding) {
    for (int& bound : mBounds) {
        bound -= mSourceStart;
    }
    const std::size_t columns = mBounds.size() - 1;
    mUsed = static_cast<std::size_t>(mBounds.back());
    // Narrow blocks keep one sum per source column, which vectorises; wide ones (a large reduction) sum each
    // block's run of a row at once, so the sums stay few and in cache.
    mWide = mUsed >= kWideBlock * columns;
    // Wide mode keeps four interleaved sums (B, G, R, A) per block. Narrow mode keeps four planes
    // of mUsed sums, one plane per channel, in that order.
    mSums.resize((mWide ? columns : mUsed) * 4);
}

void BoxRowReducer::clear() {
    std::fill(mSums.begin(), mSums.end(), 0u);
}

// Call once per source row of the block, after clear. sourceRow must point at the first source
// column of the range and hold at least mUsed pixels. Channels are read as bytes from low to high:
// B, G, R, A.
void BoxRowReducer::add(const std::uint32_t* sourceRow) {
    if (mWide) {
        const std::size_t columns = mBounds.size() - 1;
        std::uint32_t* sums = mSums.data();
        for (std::size_t k = 0; k < columns; ++k, sums += 4) {
            std::uint32_t b = 0, g = 0, r = 0, a = 0;
            const auto end = static_cast<std::size_t>(mBounds[k + 1]);
            for (auto c = static_cast<std::size_t>(mBounds[k]); c < end; ++c) {
                const std::uint32_t p = sourceRow[c];
                b += p & 0xFFu;
                g += (p >> 8) & 0xFFu;
                r += (p >> 16) & 0xFFu;
                a += p >> 24;
            }
            sums[0] += b;
            sums[1] += g;
            sums[2] += r;
            sums[3] += a;
        }
        return;
    }
    const std::size_t used = mUsed;
    std::uint32_t* const sumB = mSums.data();
    std::uint32_t* const sumG = sumB + used;
    std::uint32_t* const sumR = sumG + used;
    std::uint32_t* const sumA = sumR + used;
    for (std::size_t c = 0; c < used; ++c) {
        const std::uint32_t p = sourceRow[c];
        sumB[c] += p & 0xFFu;
        sumG[c] += (p >> 8) & 0xFFu;
        sumR[c] += (p >> 16) & 0xFFu;
        sumA[c] += p >> 24;
    }
}

// blockRows must equal the number of add calls since clear, because the divisor is block width
// times blockRows. In narrow mode each block's per-column sums are added up here, once per
// destination row.
void BoxRowReducer::finish(std::uint32_t* out, int blockRows) const {
    const std::size_t used = mUsed;
    const std::uint32_t* const sumB = mSums.data();
    const std::uint32_t* const sumG = sumB + used;
    const std::uint32_t* const sumR = sumG + used;
    const std::uint32_t* const sumA = sumR + used;
    const auto rows = static_cast<std::uint32_t>(blockRows);
    const bool nearest = mRounding == BlockRounding::Nearest;
    const std::size_t columns = mBounds.size() - 1;
    BlockDivider divide;
    for (std::size_t k = 0; k < columns; ++k) {
        const auto c0 = static_cast<std::size_t>(mBounds[k]);
        const auto c1 = static_cast<std::size_t>(mBounds[k + 1]);
        std::uint32_t b = 0, g = 0, r = 0, a = 0;
        if (mWide) {
            const std::uint32_t* sums = mSums.data() + k * 4;
            b = sums[0];
            g = sums[1];
            r = sums[2];
            a = sums[3];
        } else {
            for (std::size_t c = c0; c < c1; ++c) {
                b += sumB[c];
                g += sumG[c];
                r += sumR[c];
                a += sumA[c];
            }
        }
        const std::uint32_t count = static_cast<std::uint32_t>(c1 - c0) * rows;
        divide.prepare(count);
        // Nearest rounding adds half the count before the floor division. Example: a 2 x 2 block
        // with alphas 255, 255, 255 and 254 sums to 1019; with bias 2 this gives 1021 / 4 = 255,
        // while truncation gives 254.
        const std::uint32_t bias = nearest ? count / 2 : 0;
        // Each sum is at most 255 * count and the bias at most count / 2, so every quotient is at
        // most 255 and fits its byte of 0xAARRGGBB.
        out[k] = (divide(a + bias) << 24) | (divide(r + bias) << 16) | (divide(g + bias) << 8) | divide(b + bias);
    }
}

// destinationRect is the whole area the source maps onto, and clip is the part of it to write.
// Block indices are offsets inside destinationRect, so a clipped call writes the same pixels as
// the matching part of an unclipped one.
void boxReduceInto(Bitmap& destination,
                   const Rect& destinationRect,
                   const Rect& clip,
                   const Bitmap& source,
                   const Rect& sourceRect,
                   BlockRounding rounding) {
    const int sourceHeight = sourceRect.height();
    const int destinationHeight = destinationRect.height();
    BoxRowReducer reducer(
        clip.left - destinationRect.left, clip.width(), destinationRect.width(), sourceRect.width(), rounding);
    const int firstSourceColumn = sourceRect.left + reducer.sourceStart();
    for (int y = clip.top; y < clip.bottom; ++y) {
        const int j = y - destinationRect.top;
        const int rowBegin = blockBoundary(j, sourceHeight, destinationHeight);
        const int rowEnd = blockBoundary(j + 1, sourceHeight, destinationHeight);
        reducer.clear();
        for (int r = rowBegin; r < rowEnd; ++r) {
            reducer.add(source.row(sourceRect.top + r) + firstSourceColumn);
        }
        reducer.finish(destination.row(y) + clip.left, rowEnd - rowBegin);
    }
}

Bitmap boxReduced(const Bitmap& source, int width, int height, BlockRounding rounding) {
    // Returns an empty bitmap for a non-positive size or an empty source, and clamps the size to
    // the source's so that it only reduces: a 1000 x 800 source asked for 2000 x 400 gives 1000 x
    // 400.
    if (width <= 0 || height <= 0 || source.isEmpty()) {
        return {};
    }
    width = std::min(width, source.width());
    height = std::min(height, source.height());
    Bitmap reduced(width, height);
    boxReduceInto(reduced,
                  {0, 0, width, height},
                  {0, 0, width, height},
                  source,
                  {0, 0, source.width(), source.height()},
                  rounding);
    return reduced;
}

namespace {

// Where destination pixel k of n samples a source of `length` pixels starting at `start`, in 1/256 pixel,
// clamped to the source bitmap [0, limit).
struct Tap {
    int near = 0;
    int far = 0;
    std::uint32_t weight = 0;  // of `far`, 0..255
};

// first is the index of the first tap among n, and count is how many taps to make. Destination
// pixel centres map onto source pixel centres. Example: length 4, n 8, start 0: k = 0 gives -0.25,
// clamped to near 0 with weight 0; k = 1 gives 0.25, so near 0, far 1, weight 64.
std::vector<Tap> bilinearTaps(int first, int count, int n, int length, int start, int limit) {
    std::vector<Tap> taps(static_cast<std::size_t>(count));
    const double step = static_cast<double>(length) / n;
    const long maxFixed = static_cast<long>(limit - 1) * 256;
    for (int k = 0; k < count; ++k) {
        const double position = (first + k + 0.5) * step + start - 0.5;
        // The clamp is to the bitmap, not to the rectangle, so a tap may use a neighbouring pixel
        // just outside it. At the last pixel, far equals near and the weight is 0.
        const long fixed = std::clamp(static_cast<long>(std::floor(position * 256.0)), 0L, maxFixed);
        Tap& tap = taps[static_cast<std::size_t>(k)];
        tap.near = static_cast<int>(fixed >> 8);
        tap.far = std::min(tap.near + 1, limit - 1);
        tap.weight = static_cast<std::uint32_t>(fixed & 0xFF);
    }
    return taps;
}

}  // namespace

void bilinearStretchInto(
    Bitmap& destination, const Rect& destinationRect, const Rect& clip, const Bitmap& source, const Rect& sourceRect) {
    const std::vector<Tap> xs = bilinearTaps(clip.left - destinationRect.left,
                                             clip.width(),
                                             destinationRect.width(),
                                             sourceRect.width(),
                                             sourceRect.left,
                                             source.width());
    const std::vector<Tap> ys = bilinearTaps(clip.top - destinationRect.top,
                                             clip.height(),
                                             destinationRect.height(),
                                             sourceRect.height(),
                                             sourceRect.top,
                                             source.height());
    for (int y = clip.top; y < clip.bottom; ++y) {
        const Tap& ty = ys[static_cast<std::size_t>(y - clip.top)];
        const std::uint32_t* upper = source.row(ty.near);
        const std::uint32_t* lower = source.row(ty.far);
        const std::uint32_t wy = ty.weight;
        std::uint32_t* out = destination.row(y) + clip.left;
        for (int k = 0; k < clip.width(); ++k) {
            const Tap& tx = xs[static_cast<std::size_t>(k)];
            const std::uint32_t wx = tx.weight;
            const std::uint32_t p00 = upper[tx.near], p01 = upper[tx.far];
            const std::uint32_t p10 = lower[tx.near], p11 = lower[tx.far];
            std::uint32_t pixel = 0;
            // Each channel is blended horizontally and then vertically in fixed point. Both weight
            // pairs sum to 256, so a value stays below 255 * 65536, and adding 32768 before the
            // 16-bit shift rounds it. Example: 100 and 200 with wx 128 and wy 0 give 38400, then
            // (38400 * 256 + 32768) >> 16 = 150.
            for (int shift = 0; shift < 32; shift += 8) {
                const std::uint32_t top = ((p00 >> shift) & 0xFFu) * (256 - wx) + ((p01 >> shift) & 0xFFu) * wx;
                const std::uint32_t bottom = ((p10 >> shift) & 0xFFu) * (256 - wx) + ((p11 >> shift) & 0xFFu) * wx;
                const std::uint32_t value = (top * (256 - wy) + bottom * wy + 32768u) >> 16;
                pixel |= value << shift;
            }
            out[k] = pixel;
        }
    }
}

namespace {

// The source pixel each of n destination pixels copies from a source of `length` pixels: floor(k * step), the
// step held in single precision and the product formed in extended precision, clamped to the last pixel.
std::vector<int> nearestTaps(int n, int length) {
    const float step = static_cast<float>(static_cast<long double>(length) / n);
    std::vector<int> taps(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        // The int cast truncates, which is the floor for these non-negative products. The min
        // keeps the last tap inside the source if the float step has rounded up.
        taps[static_cast<std::size_t>(k)] =
            std::min(length - 1, static_cast<int>(static_cast<long double>(k) * static_cast<long double>(step)));
    }
    return taps;
}

}  // namespace

// Fills every pixel of destinationRect from the whole source bitmap, with no clip, so
// destinationRect must lie inside destination.
void nearestStretchInto(Bitmap& destination, const Rect& destinationRect, const Bitmap& source) {
    // The steps' precision fixes the source pixel each destination pixel copies
    // (OrderThumbnail.CanvasGetsWhiteBandsAboveAndBelow pins them).
    const std::vector<int> columns = nearestTaps(destinationRect.width(), source.width());
    const std::vector<int> rows = nearestTaps(destinationRect.height(), source.height());
    const int* const column = columns.data();
    const std::size_t width = columns.size();
    for (std::size_t j = 0; j < rows.size(); ++j) {
        const std::uint32_t* in = source.row(rows[j]);
        std::uint32_t* out = destination.row(destinationRect.top + static_cast<int>(j)) + destinationRect.left;
        for (std::size_t k = 0; k < width; ++k) {
            out[k] = in[column[k]];
        }
    }
}

}  // namespace tessaly::imaging
