/*
 * Checks the Bitmap quarter turns, half turn, diagonal mirrors and in-place horizontal and
 * vertical mirrors. Each is compared pixel by pixel against a coordinate formula on a numbered
 * source. The sizes are chosen so they do not divide into the 8 x 8 blocks or 32 x 32 tiles. It
 * also checks that each operation and its inverse compose back to the source, and that an empty
 * bitmap passes through every operation unchanged.
 */
#include "imaging/quarter_turns.h"

#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

#include "imaging/bitmap.h"

namespace tessaly::imaging {
namespace {

// Every pixel distinct and the picture unlike any of its turns or mirrors.
Bitmap numbered(int width, int height) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each value is y * 1000 + x with alpha forced to 255; for example pixel (2, 1) holds
            // 0xFF000000 | 1002.
            bitmap.setPixel(x, y, 0xFF000000u | static_cast<std::uint32_t>(y * 1000 + x));
        }
    }
    return bitmap;
}

TEST(QuarterTurns, TinyAsymmetricImage) {
    // 3 x 2:   a b c
    //          d e f
    const Bitmap source = numbered(3, 2);
    // These values are read before any transform, so every later expectation refers to the
    // source's own pixels.
    const auto a = source.pixel(0, 0), b = source.pixel(1, 0), c = source.pixel(2, 0);
    const auto d = source.pixel(0, 1), e = source.pixel(1, 1), f = source.pixel(2, 1);

    const Bitmap cw = rotatedClockwise(source);  // d a / e b / f c
    ASSERT_EQ(cw.width(), 2);
    ASSERT_EQ(cw.height(), 3);
    const std::uint32_t expectedCw[3][2] = {{d, a}, {e, b}, {f, c}};
    const Bitmap ccw = rotatedCounterClockwise(source);  // c f / b e / a d
    ASSERT_EQ(ccw.width(), 2);
    ASSERT_EQ(ccw.height(), 3);
    const std::uint32_t expectedCcw[3][2] = {{c, f}, {b, e}, {a, d}};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(cw.pixel(x, y), expectedCw[y][x]) << x << "," << y;
            EXPECT_EQ(ccw.pixel(x, y), expectedCcw[y][x]) << x << "," << y;
        }
    }

    Bitmap h = source;
    mirrorHorizontallyInPlace(h);  // c b a / f e d
    EXPECT_EQ(h.pixel(0, 0), c);
    EXPECT_EQ(h.pixel(2, 0), a);
    EXPECT_EQ(h.pixel(1, 1), e);
    EXPECT_EQ(h.pixel(0, 1), f);
    Bitmap v = source;
    mirrorVerticallyInPlace(v);  // d e f / a b c
    EXPECT_EQ(v.pixel(0, 0), d);
    EXPECT_EQ(v.pixel(2, 1), c);
}

// Sizes that are not multiples of the 8 x 8 blocks or the 32 x 32 tiles, against the formulas.
TEST(QuarterTurns, MatchFormulaAcrossTilesAndEdges) {
    for (const auto& [W, H] :
         {std::pair{1, 1}, std::pair{1, 57}, std::pair{57, 1}, std::pair{333, 517}, std::pair{1031, 70}}) {
        const Bitmap source = numbered(W, H);
        const Bitmap cw = rotatedClockwise(source);
        const Bitmap ccw = rotatedCounterClockwise(source);
        ASSERT_EQ(cw.width(), H);
        ASSERT_EQ(cw.height(), W);
        ASSERT_EQ(ccw.width(), H);
        ASSERT_EQ(ccw.height(), W);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                // A clockwise turn sends source (x, y) to (H - 1 - y, x); in the 3 x 2 case, a at
                // (0, 0) lands at (1, 0), matching the row d a.
                ASSERT_EQ(cw.pixel(H - 1 - y, x), source.pixel(x, y)) << W << "x" << H << " at " << x << "," << y;
                // A counter-clockwise turn sends (x, y) to (y, W - 1 - x); a at (0, 0) lands at
                // (0, 2), the start of the last row a d.
                ASSERT_EQ(ccw.pixel(y, W - 1 - x), source.pixel(x, y)) << W << "x" << H << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(rotatedCounterClockwise(cw), source);
        // Three clockwise turns must equal one counter-clockwise turn, so both routines agree on
        // orientation.
        EXPECT_EQ(rotatedClockwise(rotatedClockwise(cw)), ccw);
    }
}

// The diagonal mirrors (one pass each) and the half turn, against their formulas on sizes that are not multiples
// of the 8 x 8 blocks or the 32 x 32 tiles; each is its own inverse.
TEST(QuarterTurns, DiagonalMirrorsAndHalfTurnMatchTheFormula) {
    for (const auto& [W, H] : {std::pair{1, 1},
                               std::pair{1, 57},
                               std::pair{57, 1},
                               std::pair{8, 8},
                               std::pair{333, 517},
                               std::pair{1031, 70}}) {
        const Bitmap source = numbered(W, H);
        const Bitmap transpose = transposed(source);
        const Bitmap transverse = transversed(source);
        Bitmap halfTurn = source;
        rotate180InPlace(halfTurn);
        ASSERT_EQ(transpose.width(), H);
        ASSERT_EQ(transpose.height(), W);
        ASSERT_EQ(transverse.width(), H);
        ASSERT_EQ(transverse.height(), W);
        ASSERT_EQ(halfTurn.width(), W);
        ASSERT_EQ(halfTurn.height(), H);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                // The transpose swaps coordinates, mirroring across the main diagonal.
                ASSERT_EQ(transpose.pixel(y, x), source.pixel(x, y)) << W << "x" << H << " at " << x << "," << y;
                // The transverse mirrors across the other diagonal, sending (x, y) to (H - 1 - y,
                // W - 1 - x).
                ASSERT_EQ(transverse.pixel(H - 1 - y, W - 1 - x), source.pixel(x, y))
                    << W << "x" << H << " at " << x << "," << y;
                // The half turn keeps the size and reverses both axes.
                ASSERT_EQ(halfTurn.pixel(W - 1 - x, H - 1 - y), source.pixel(x, y))
                    << W << "x" << H << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(transposed(transpose), source);
        EXPECT_EQ(transversed(transverse), source);
        // Applied again in place, the half turn must restore the source exactly.
        rotate180InPlace(halfTurn);
        EXPECT_EQ(halfTurn, source);
    }
}

TEST(QuarterTurns, MirrorsAreTheirOwnInverseAndMatchTheFormula) {
    for (const auto& [W, H] : {std::pair{1, 1}, std::pair{4, 3}, std::pair{5, 7}, std::pair{700, 301}}) {
        const Bitmap source = numbered(W, H);
        Bitmap h = source;
        Bitmap v = source;
        mirrorHorizontallyInPlace(h);
        mirrorVerticallyInPlace(v);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                // Only the row index changes under the horizontal mirror and only the column under
                // the vertical one; the odd widths and heights leave a middle column or row that
                // must stay in place.
                ASSERT_EQ(h.pixel(W - 1 - x, y), source.pixel(x, y));
                ASSERT_EQ(v.pixel(x, H - 1 - y), source.pixel(x, y));
            }
        }
        mirrorHorizontallyInPlace(h);
        mirrorVerticallyInPlace(v);
        EXPECT_EQ(h, source);
        EXPECT_EQ(v, source);
    }
}

TEST(QuarterTurns, EmptyBitmapStaysEmpty) {
    Bitmap empty;
    EXPECT_TRUE(rotatedClockwise(empty).isEmpty());
    EXPECT_TRUE(rotatedCounterClockwise(empty).isEmpty());
    EXPECT_TRUE(transposed(empty).isEmpty());
    EXPECT_TRUE(transversed(empty).isEmpty());
    // The in-place operations on an empty bitmap must return without touching any pixels and leave
    // it empty.
    rotate180InPlace(empty);
    mirrorHorizontallyInPlace(empty);
    mirrorVerticallyInPlace(empty);
    EXPECT_TRUE(empty.isEmpty());
}

}  // namespace
}  // namespace tessaly::imaging
