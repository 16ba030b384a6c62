#include "imaging/quarter_turns.h"

#include <algorithm>
#include <cstdint>

#include "imaging/parallel_items.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tessaly::imaging {

namespace {

// A turn reads along rows and writes along columns; walking in tiles keeps both the source lines and the
// destination lines of one tile in the first-level cache (32 x 32 pixels = 4 KB each side).
constexpr int kTile = 32;

// Destination pixels (dx, dy) for dx in [x0, x1), dy in [y0, y1), one at a time. Clockwise, destination (dx, dy)
// comes from source (dy, H - 1 - dx); counter-clockwise from source (W - 1 - dy, dx).
void turnPixels(const Bitmap& source, Bitmap& destination, bool clockwise, int x0, int x1, int y0, int y1) {
    const int W = source.width();
    const int H = source.height();
    for (int dy = y0; dy < y1; ++dy) {
        std::uint32_t* out = destination.row(dy);
        if (clockwise) {
            for (int dx = x0; dx < x1; ++dx) {
                out[dx] = source.row(H - 1 - dx)[dy];
            }
        } else {
            const int sx = W - 1 - dy;
            for (int dx = x0; dx < x1; ++dx) {
                out[dx] = source.row(dx)[sx];
            }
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

// One 8 x 8 destination block at (x0, y0), read as eight source row pieces and transposed.
__attribute__((target("avx2"))) void turnBlock8(
    const Bitmap& source, Bitmap& destination, bool clockwise, int x0, int y0) {
    __m256i r[8];
    if (clockwise) {
        // Block row j is source row H - 1 - (x0 + j) from column y0; after the transpose row k is destination
        // row y0 + k.
        const int H = source.height();
        for (int j = 0; j < 8; ++j) {
            r[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source.row(H - 1 - x0 - j) + y0));
        }
        transpose8(r);
        for (int k = 0; k < 8; ++k) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination.row(y0 + k) + x0), r[k]);
        }
    } else {
        // Block row j is source row x0 + j from column W - 8 - y0; after the transpose row m holds source column
        // W - 8 - y0 + m, which is destination row y0 + 7 - m.
        const int firstColumn = source.width() - 8 - y0;
        for (int j = 0; j < 8; ++j) {
            r[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source.row(x0 + j) + firstColumn));
        }
        transpose8(r);
        for (int m = 0; m < 8; ++m) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination.row(y0 + 7 - m) + x0), r[m]);
        }
    }
}

__attribute__((target("avx2"))) void turnTileAvx2(
    const Bitmap& source, Bitmap& destination, bool clockwise, int x0, int x1, int y0, int y1) {
    int y = y0;
    for (; y + 8 <= y1; y += 8) {
        int x = x0;
        for (; x + 8 <= x1; x += 8) {
            turnBlock8(source, destination, clockwise, x, y);
        }
        turnPixels(source, destination, clockwise, x, x1, y, y + 8);
    }
    turnPixels(source, destination, clockwise, x0, x1, y, y1);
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

// Writes destination rows [first, end) of a turned copy, tile by tile.
void turnRows(const Bitmap& source, Bitmap& destination, bool clockwise, int first, int end) {
    const int destWidth = destination.width();
    const bool vector = avx2Usable();
    for (int ty = first; ty < end; ty += kTile) {
        const int tyEnd = std::min(ty + kTile, end);
        for (int tx = 0; tx < destWidth; tx += kTile) {
            const int txEnd = std::min(tx + kTile, destWidth);
#ifdef TESSALY_TURN_AVX2
            if (vector) {
                turnTileAvx2(source, destination, clockwise, tx, txEnd, ty, tyEnd);
                continue;
            }
#endif
            turnPixels(source, destination, clockwise, tx, txEnd, ty, tyEnd);
        }
    }
}

Bitmap turned(const Bitmap& source, bool clockwise) {
    Bitmap destination(source.height(), source.width());
    if (source.isEmpty()) {
        return destination;
    }
    // Bands of destination rows on all cores: a single core's strided writes leave memory bandwidth unused
    // (12 MP clockwise, 2 cores: 17.4 ms on one, 10.5 ms on two).
    forEachRowBand(destination.height(), static_cast<std::size_t>(destination.width()), [&](int first, int end) {
        turnRows(source, destination, clockwise, first, end);
    });
    return destination;
}

}  // namespace

Bitmap rotatedClockwise(const Bitmap& source) {
    return turned(source, true);
}

Bitmap rotatedCounterClockwise(const Bitmap& source) {
    return turned(source, false);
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
