#include "imaging/quarter_turns.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "imaging/parallel_items.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tessaly::imaging {

namespace {

// The quarter turns and the two diagonal mirrors all write a W x H source as an H x W destination whose pixel
// (dx, dy) comes from source column dy (or W - 1 - dy when ReverseColumns) of source row dx (or H - 1 - dx when
// ReverseRows): clockwise reverses the rows, counter-clockwise the columns, the transverse both, the transpose
// neither. One template, so the four share the tiling and the vector blocks and none pays for a second pass.

// A transposition reads along rows and writes along columns; walking in tiles keeps both the source lines and the
// destination lines of one tile in the first-level cache (32 x 32 pixels = 4 KB each side).
constexpr int kTile = 32;

// Destination pixels (dx, dy) for dx in [x0, x1), dy in [y0, y1), one at a time.
template <bool ReverseRows, bool ReverseColumns>
void transposePixels(const Bitmap& source, Bitmap& destination, int x0, int x1, int y0, int y1) {
    const int W = source.width();
    const int H = source.height();
    for (int dy = y0; dy < y1; ++dy) {
        std::uint32_t* out = destination.row(dy);
        const int sx = ReverseColumns ? W - 1 - dy : dy;
        for (int dx = x0; dx < x1; ++dx) {
            out[dx] = source.row(ReverseRows ? H - 1 - dx : dx)[sx];
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TESSALY_TURN_AVX2 1

// Transposes an 8 x 8 block of 32-bit pixels held in eight registers (row k becomes column k).
__attribute__((target("avx2"))) inline void transpose8(__m256i (&r)[8]) {
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]);
    const __m256i t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]);
    const __m256i t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]);
    const __m256i t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]);
    const __m256i t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
    const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
    const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
    const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
    const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
    r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// One 8 x 8 destination block at (x0, y0). Block row j is the source row of destination column x0 + j, read from
// the first of the eight source columns the block's rows come from; after the transpose, register m holds source
// column firstColumn + m, which is destination row y0 + m (y0 + 7 - m when the columns are reversed).
template <bool ReverseRows, bool ReverseColumns>
__attribute__((target("avx2"))) void transposeBlock8(const Bitmap& source, Bitmap& destination, int x0, int y0) {
    const int H = source.height();
    const int firstColumn = ReverseColumns ? source.width() - 8 - y0 : y0;
    __m256i r[8];
    for (int j = 0; j < 8; ++j) {
        const int sourceRow = ReverseRows ? H - 1 - x0 - j : x0 + j;
        r[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source.row(sourceRow) + firstColumn));
    }
    transpose8(r);
    for (int m = 0; m < 8; ++m) {
        const int destinationRow = ReverseColumns ? y0 + 7 - m : y0 + m;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination.row(destinationRow) + x0), r[m]);
    }
}

template <bool ReverseRows, bool ReverseColumns>
__attribute__((target("avx2"))) void transposeTileAvx2(
    const Bitmap& source, Bitmap& destination, int x0, int x1, int y0, int y1) {
    int y = y0;
    for (; y + 8 <= y1; y += 8) {
        int x = x0;
        for (; x + 8 <= x1; x += 8) {
            transposeBlock8<ReverseRows, ReverseColumns>(source, destination, x, y);
        }
        transposePixels<ReverseRows, ReverseColumns>(source, destination, x, x1, y, y + 8);
    }
    transposePixels<ReverseRows, ReverseColumns>(source, destination, x0, x1, y, y1);
}
#endif

bool avx2Usable() {
#ifdef TESSALY_TURN_AVX2
    static const bool usable = __builtin_cpu_supports("avx2");
    return usable;
#else
    return false;
#endif
}

// Writes destination rows [first, end), tile by tile.
template <bool ReverseRows, bool ReverseColumns>
void transposeRows(const Bitmap& source, Bitmap& destination, int first, int end) {
    const int destWidth = destination.width();
    [[maybe_unused]] const bool vector = avx2Usable();
    for (int ty = first; ty < end; ty += kTile) {
        const int tyEnd = std::min(ty + kTile, end);
        for (int tx = 0; tx < destWidth; tx += kTile) {
            const int txEnd = std::min(tx + kTile, destWidth);
#ifdef TESSALY_TURN_AVX2
            if (vector) {
                transposeTileAvx2<ReverseRows, ReverseColumns>(source, destination, tx, txEnd, ty, tyEnd);
                continue;
            }
#endif
            transposePixels<ReverseRows, ReverseColumns>(source, destination, tx, txEnd, ty, tyEnd);
        }
    }
}

template <bool ReverseRows, bool ReverseColumns>
Bitmap transposition(const Bitmap& source) {
    Bitmap destination(source.height(), source.width());
    if (source.isEmpty()) {
        return destination;
    }
    // Bands of destination rows on all cores: a single core's strided writes leave memory bandwidth unused
    // (bench_edit's quarter turn measures it).
    forEachRowBand(destination.height(), static_cast<std::size_t>(destination.width()), [&](int first, int end) {
        transposeRows<ReverseRows, ReverseColumns>(source, destination, first, end);
    });
    return destination;
}

}  // namespace

Bitmap rotatedClockwise(const Bitmap& source) {
    return transposition<true, false>(source);
}

Bitmap rotatedCounterClockwise(const Bitmap& source) {
    return transposition<false, true>(source);
}

Bitmap transposed(const Bitmap& source) {
    return transposition<false, false>(source);
}

Bitmap transversed(const Bitmap& source) {
    return transposition<true, true>(source);
}

void rotate180InPlace(Bitmap& bitmap) {
    const int W = bitmap.width();
    const int H = bitmap.height();
    // Row y trades places with row H - 1 - y, each reversed on the way; the middle row of an odd height reverses
    // on its own.
    forEachRowBand((H + 1) / 2, static_cast<std::size_t>(W), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            std::uint32_t* top = bitmap.row(y);
            std::uint32_t* bottom = bitmap.row(H - 1 - y);
            if (top == bottom) {
                std::reverse(top, top + W);
                continue;
            }
            for (int x = 0; x < W; ++x) {
                std::swap(top[x], bottom[W - 1 - x]);
            }
        }
    });
}

void mirrorHorizontallyInPlace(Bitmap& bitmap) {
    forEachRowBand(bitmap.height(), static_cast<std::size_t>(bitmap.width()), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            std::reverse(bitmap.row(y), bitmap.row(y) + bitmap.width());
        }
    });
}

void mirrorVerticallyInPlace(Bitmap& bitmap) {
    const int half = bitmap.height() / 2;
    forEachRowBand(half, static_cast<std::size_t>(bitmap.width()), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            std::swap_ranges(bitmap.row(y), bitmap.row(y) + bitmap.width(), bitmap.row(bitmap.height() - 1 - y));
        }
    });
}

}  // namespace tessaly::imaging
