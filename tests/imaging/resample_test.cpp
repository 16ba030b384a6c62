/*
 * Checks boxReduced against a straightforward reference reduction on seeded random bitmaps, for
 * every size case paired with both roundings, then pins the halfway rounding on a hand-built
 * two-pixel block. The reference averages each 8-bit channel of a block on its own, so any
 * difference in block boundaries or rounding shows up as a mismatched pixel.
 */
#include "imaging/resample.h"

#include <cstdint>
#include <random>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

namespace tessaly::imaging {
namespace {

// A fixed seed gives the same bitmap on each run; each pixel takes a full 32-bit draw, so all four
// byte channels vary.
Bitmap randomBitmap(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    Bitmap image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, static_cast<std::uint32_t>(random()));
        }
    }
    return image;
}

// The box filter written the plain way: block boundaries floor(k * W / w), the exact mean in 64 bits, halves up
// when rounded to the nearest.
Bitmap referenceBoxReduce(const Bitmap& source, int width, int height, BlockRounding rounding) {
    Bitmap out(width, height);
    for (int j = 0; j < height; ++j) {
        // Integer division spreads the rows unevenly: a source height of 23 into 6 gives
        // boundaries 0, 3, 7, 11, 15, 19, 23, so blocks of 3 or 4 rows.
        const int r0 = j * source.height() / height, r1 = (j + 1) * source.height() / height;
        for (int i = 0; i < width; ++i) {
            const int c0 = i * source.width() / width, c1 = (i + 1) * source.width() / width;
            // Every case keeps or shrinks the size, so each block holds at least one pixel and the
            // count is never zero.
            const auto count = static_cast<std::uint64_t>((r1 - r0) * (c1 - c0));
            std::uint32_t pixel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                std::uint64_t sum = 0;
                for (int y = r0; y < r1; ++y) {
                    for (int x = c0; x < c1; ++x) {
                        sum += (source.pixel(x, y) >> shift) & 0xFFu;
                    }
                }
                const std::uint64_t mean =
                    rounding == BlockRounding::Nearest ? (2 * sum + count) / (2 * count) : sum / count;
                pixel |= static_cast<std::uint32_t>(mean) << shift;
            }
            out.setPixel(i, j, pixel);
        }
    }
    return out;
}

struct BoxCase {
    const char* name;
    int sourceWidth, sourceHeight;
    int width, height;
};

// Blocks of one pixel (a copy), uneven blocks, blocks of exactly 4096 pixels (the largest the fast division
// serves) and larger ones (plain division), each with both roundings.
const BoxCase kBoxCases[] = {
    {"SameSize", 9, 7, 9, 7},
    {"UnevenBlocks", 37, 23, 10, 6},
    {"OneColumn", 31, 17, 1, 5},
    {"Blocks4096", 128, 128, 2, 2},
    {"Blocks4160", 130, 128, 2, 2},
    {"WholePictureOneBlock", 150, 120, 1, 1},
};

class BoxReduction : public ::testing::TestWithParam<std::tuple<BoxCase, BlockRounding>> {};

TEST_P(BoxReduction, MatchesThePlainBlockMean) {
    const auto& [c, rounding] = GetParam();
    const Bitmap source = randomBitmap(c.sourceWidth, c.sourceHeight, 11);
    EXPECT_EQ(boxReduced(source, c.width, c.height, rounding), referenceBoxReduce(source, c.width, c.height, rounding));
}

INSTANTIATE_TEST_SUITE_P(Sizes,
                         BoxReduction,
                         ::testing::Combine(::testing::ValuesIn(kBoxCases),
                                            ::testing::Values(BlockRounding::Down, BlockRounding::Nearest)),
                         [](const auto& testCase) {
                             return std::string(std::get<0>(testCase.param).name) +
                                    (std::get<1>(testCase.param) == BlockRounding::Down ? "Down" : "Nearest");
                         });

TEST(BoxReduction, AHalfIsRoundedUpToTheNearestAndDroppedDown) {
    // Blue 0 and 1, green 0 and 255 in one two-pixel block: means 0.5 and 127.5.
    Bitmap source(2, 1);
    source.setPixel(0, 0, 0xFF000000u);
    source.setPixel(1, 0, 0xFF00FF01u);
    // Green sums to 255 over two pixels: Down gives 127 (0x7F) and Nearest (510 + 2) / 4 = 128
    // (0x80); the equal alpha bytes stay 0xFF.
    EXPECT_EQ(boxReduced(source, 1, 1, BlockRounding::Down).pixel(0, 0), 0xFF007F00u);
    EXPECT_EQ(boxReduced(source, 1, 1, BlockRounding::Nearest).pixel(0, 0), 0xFF008001u);
}

}  // namespace
}  // namespace tessaly::imaging
