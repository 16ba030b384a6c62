/*
 * Checks draftStretch, which draws a source rectangle of one bitmap into a destination rectangle
 * of another, against hand-worked pixels and a plain reference reduction. Equal sizes must copy
 * pixels one to one. Reductions where neither side grows must equal an exact, floored block mean
 * per channel. A side that grows switches to bilinear sampling. Every destination starts filled
 * with kBackground, so a write outside the destination rectangle, or past the bitmap's edge after
 * clipping, shows as a changed pixel; further tests cover clipping and the refusal of source
 * rectangles that leave the source.
 */
#include "imaging/draft_stretch.h"

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_jpeg.h"

namespace tessaly::imaging {
namespace {

// Fill for every destination: pixels outside the destination rectangle must still hold it after
// drawing, and a refused or empty call must leave every pixel at it.
constexpr std::uint32_t kBackground = 0x12345678;

// Every pixel, alpha included, comes from a Mersenne Twister seeded by seed, so each run sees the
// same pixels and all four channels vary for the mean checks.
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

// Takes the 8-bit channel at shift 0, 8, 16 or 24; for example channel(0xFF3F0000, 16) is 0x3F.
std::uint32_t channel(std::uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xFFu;
}

// The box filter written the plain way: block boundaries floor(k * source width / destination width), exact
// integer mean.
Bitmap referenceBoxReduce(const Bitmap& source, const Rect& sourceRect, int drw, int drh) {
    // Block (i, j) covers columns c0 to c1 - 1 and rows r0 to r1 - 1 of sourceRect; for 5 columns
    // into 2, i = 0 gives columns 0 to 1 and i = 1 gives 2 to 4. Each block holds at least one
    // pixel only while drw and drh do not exceed the rectangle's sides, which every case here
    // keeps.
    Bitmap out(drw, drh);
    for (int j = 0; j < drh; ++j) {
        const int r0 = j * sourceRect.height() / drh, r1 = (j + 1) * sourceRect.height() / drh;
        for (int i = 0; i < drw; ++i) {
            const int c0 = i * sourceRect.width() / drw, c1 = (i + 1) * sourceRect.width() / drw;
            std::uint32_t pixel = 0;
            // Each channel is summed and divided on its own, four passes per output pixel; the
            // 64-bit sum keeps blocks as large as a whole image from overflowing.
            for (int shift = 0; shift < 32; shift += 8) {
                std::uint64_t sum = 0;
                for (int y = r0; y < r1; ++y) {
                    for (int x = c0; x < c1; ++x) {
                        sum += channel(source.pixel(sourceRect.left + x, sourceRect.top + y), shift);
                    }
                }
                // Integer division floors the mean, the same rounding the single-block tests
                // expect.
                pixel |= static_cast<std::uint32_t>(sum / static_cast<std::uint64_t>((r1 - r0) * (c1 - c0))) << shift;
            }
            out.setPixel(i, j, pixel);
        }
    }
    return out;
}

// Source rectangle {11, 3, 31, 13} and destination rectangle {5, 7, 25, 17} are both 20 x 10, so
// destination pixel (x, y) inside must equal source pixel (x - 5 + 11, y - 7 + 3), and every other
// pixel keeps the fill.
TEST(DraftStretchCopy, EqualSizesCopyPixelsOneToOne) {
    const Bitmap source = testing::makePatternBitmap(40, 30);
    Bitmap destination(50, 50, kBackground);
    draftStretch(destination, {5, 7, 25, 17}, source, {11, 3, 31, 13});
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 50; ++x) {
            const bool inside = x >= 5 && x < 25 && y >= 7 && y < 17;
            const std::uint32_t expected = inside ? source.pixel(x - 5 + 11, y - 7 + 3) : kBackground;
            ASSERT_EQ(destination.pixel(x, y), expected) << x << "," << y;
        }
    }
}

// All four inputs share alpha 0xFF, so alpha averages to 0xFF; only red differs, which isolates
// the floor in the red mean.
TEST(DraftStretchBox, TwoByTwoBlockMeanIsRoundedDown) {
    Bitmap source(2, 2);
    source.setPixel(0, 0, 0xFF000000);
    source.setPixel(1, 0, 0xFF000000);
    source.setPixel(0, 1, 0xFF000000);
    source.setPixel(1, 1, 0xFFFF0000);
    Bitmap destination(1, 1, kBackground);
    draftStretch(destination, {0, 0, 1, 1}, source, {0, 0, 2, 2});
    EXPECT_EQ(destination.pixel(0, 0), 0xFF3F0000u);  // red (0 + 0 + 0 + 255) / 4 = 63.75 -> 63
}

// Two pixels into one with each channel pair summing to 256, so every channel, the top byte
// included, must average to exactly 0x80.
TEST(DraftStretchBox, EveryChannelIsAveragedSeparately) {
    Bitmap source(2, 1);
    source.setPixel(0, 0, 0x01020304);
    source.setPixel(1, 0, 0xFFFEFDFC);
    Bitmap destination(1, 1, kBackground);
    draftStretch(destination, {0, 0, 1, 1}, source, {0, 0, 2, 1});
    EXPECT_EQ(destination.pixel(0, 0), 0x80808080u);  // (1+255)/2, (2+254)/2, ...
}

TEST(DraftStretchBox, BlocksStartOnWholeSourcePixelsAtEqualSteps) {
    // Five columns into two: boundaries floor(k * 5 / 2) = 0, 2, 5, so blocks of two and three columns.
    Bitmap source(5, 1);
    // In the expected values 0x0F is 15 and 0x28 is 40: the second block sums to 121, and 121 / 3
    // floors to 40.
    const std::uint32_t blue[] = {10, 20, 30, 40, 51};
    for (int x = 0; x < 5; ++x) {
        source.setPixel(x, 0, 0xFF000000u | blue[x]);
    }
    Bitmap destination(2, 1, kBackground);
    draftStretch(destination, {0, 0, 2, 1}, source, {0, 0, 5, 1});
    EXPECT_EQ(destination.pixel(0, 0), 0xFF00000Fu);  // (10 + 20) / 2
    EXPECT_EQ(destination.pixel(1, 0), 0xFF000028u);  // (30 + 40 + 51) / 3 = 40.33
}

// One reduction: a sourceWidth x sourceHeight random source, the part of it in sourceRect, and a
// drw x drh result; name labels the instantiated test.
struct ReductionCase {
    const char* name;
    int sourceWidth, sourceHeight;
    Rect sourceRect;
    int drw, drh;
};

class DraftStretchReduction : public ::testing::TestWithParam<ReductionCase> {};

TEST_P(DraftStretchReduction, MatchesThePlainBlockMean) {
    const ReductionCase& c = GetParam();
    const Bitmap source = randomBitmap(c.sourceWidth, c.sourceHeight, 7);
    // The result goes at (2, 2) in a destination two pixels larger on every side, so the loop
    // below also proves that the ring around it keeps kBackground.
    Bitmap destination(c.drw + 4, c.drh + 4, kBackground);
    draftStretch(destination, {2, 2, 2 + c.drw, 2 + c.drh}, source, c.sourceRect);
    const Bitmap expected = referenceBoxReduce(source, c.sourceRect, c.drw, c.drh);
    for (int y = 0; y < c.drh + 4; ++y) {
        for (int x = 0; x < c.drw + 4; ++x) {
            const bool inside = x >= 2 && x < 2 + c.drw && y >= 2 && y < 2 + c.drh;
            ASSERT_EQ(destination.pixel(x, y), inside ? expected.pixel(x - 2, y - 2) : kBackground) << x << "," << y;
        }
    }
}

// Covers even and uneven block splits, one side reducing while the other stays equal (still the
// box path, since nothing grows), crops whose edges lie inside the source, very large blocks, and
// a whole image into one pixel.
INSTANTIATE_TEST_SUITE_P(Ratios,
                         DraftStretchReduction,
                         ::testing::Values(ReductionCase{"Half", 64, 48, {0, 0, 64, 48}, 32, 24},
                                           ReductionCase{"UnevenBlocks", 97, 61, {3, 5, 97, 61}, 41, 23},
                                           ReductionCase{"OnlyWidthShrinks", 50, 20, {0, 0, 50, 20}, 17, 20},
                                           ReductionCase{"OnlyHeightShrinks", 20, 50, {0, 0, 20, 50}, 20, 9},
                                           ReductionCase{"CropOfASlot", 300, 200, {79, 0, 221, 200}, 93, 130},
                                           // 80 x 80 = 6400 pixels per block: beyond the fast exact division.
                                           ReductionCase{"HugeBlocks", 160, 170, {0, 0, 160, 160}, 2, 2},
                                           ReductionCase{"WholeImageToOnePixel", 37, 29, {0, 0, 37, 29}, 1, 1}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// expectedBlue holds the blue byte of each destination pixel; alpha, red and green are checked
// separately against the source's 0xFF, 0 and 0.
struct BilinearCase {
    const char* name;
    Rect sourceRect;
    Rect destRect;
    std::vector<std::uint32_t> expectedBlue;  // row by row
};

class DraftStretchBilinear : public ::testing::TestWithParam<BilinearCase> {};

// Source: blue 0 in the left column, 255 in the right one; rows alike.
TEST_P(DraftStretchBilinear, IsUsedWhenEitherSideGrows) {
    const BilinearCase& c = GetParam();
    Bitmap source(2, 2);
    for (int y = 0; y < 2; ++y) {
        source.setPixel(0, y, 0xFF000000);
        source.setPixel(1, y, 0xFF0000FF);
    }
    // The destination is exactly the size of destRect at the origin, so every pixel is written and
    // compared.
    Bitmap destination(c.destRect.width(), c.destRect.height(), kBackground);
    draftStretch(destination, c.destRect, source, c.sourceRect);
    std::vector<std::uint32_t> blue;
    for (int y = 0; y < destination.height(); ++y) {
        for (int x = 0; x < destination.width(); ++x) {
            // Shifting out blue leaves alpha, red and green, which both source colours hold at
            // 0xFF, 0 and 0, so any blend must keep them.
            EXPECT_EQ(destination.pixel(x, y) >> 8, 0xFF0000u) << x << "," << y;
            blue.push_back(destination.pixel(x, y) & 0xFF);
        }
    }
    // With blue = 255 * x, sample 0.25 gives 63.75 -> 64, 0.75 gives 191.25 -> 191 and 0.5 gives
    // 127.5 -> 128, so the blend rounds to nearest rather than flooring; the clamped samples -0.25
    // and 1.25 give 0 and 255.
    EXPECT_EQ(blue, c.expectedBlue);
}

// Samples at (k + 0.5) * source width / destination width - 0.5, clamped to the source: -0.25, 0.25, 0.75,
// 1.25 for 2 -> 4.
INSTANTIATE_TEST_SUITE_P(
    Directions,
    DraftStretchBilinear,
    ::testing::Values(BilinearCase{"WidthGrowsHeightShrinks", {0, 0, 2, 2}, {0, 0, 4, 1}, {0, 64, 191, 255}},
                      BilinearCase{
                          "BothGrow", {0, 0, 2, 2}, {0, 0, 4, 3}, {0, 64, 191, 255, 0, 64, 191, 255, 0, 64, 191, 255}},
                      // The width shrinks (2 -> 1) but the height grows: still bilinear, sampling x = 0.5.
                      BilinearCase{"HeightGrowsWidthShrinks", {0, 0, 2, 2}, {0, 0, 1, 3}, {128, 128, 128}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(DraftStretchBilinear, SamplesNeighboursOutsideTheSourceRectangle) {
    // Enlarging the single left column samples half way towards the column beside it, as the clamp is to the
    // bitmap, not to the source rectangle.
    Bitmap source(2, 1);
    source.setPixel(0, 0, 0xFF000000);
    source.setPixel(1, 0, 0xFF0000FF);
    Bitmap destination(2, 1, kBackground);
    draftStretch(destination, {0, 0, 2, 1}, source, {0, 0, 1, 1});
    EXPECT_EQ(destination.pixel(0, 0), 0xFF000000u);  // x = -0.25, clamped to 0
    // 0.25 of the way from blue 0 to blue 255 is 63.75, which rounds to 0x40.
    EXPECT_EQ(destination.pixel(1, 0), 0xFF000040u);  // x = 0.25
}

// A rectangle of the 90 x 70 random source and a result size picked so each case takes one path:
// 50 x 40 copied to 50 x 40, 90 x 70 reduced to 41 x 33, 30 x 20 enlarged to 61 x 47.
struct ClipCase {
    const char* name;
    Rect sourceRect;
    int drw, drh;
};

class DraftStretchClipping : public ::testing::TestWithParam<ClipCase> {};

TEST_P(DraftStretchClipping, WritesOnlyInsideTheDestinationWithTheUnclippedPixels) {
    const ClipCase& c = GetParam();
    const Bitmap source = randomBitmap(90, 70, 3);
    // whole is the reference: the full drawing at the origin of a destination of exactly its size.
    Bitmap whole(c.drw, c.drh, kBackground);
    draftStretch(whole, {0, 0, c.drw, c.drh}, source, c.sourceRect);
    // The same drawing shifted so that 7 columns hang off the left and 5 rows off the top, and more off the
    // right and bottom of a small destination.
    Bitmap clipped(c.drw - 12, c.drh - 11, kBackground);
    // The destination rectangle keeps the unclipped size shifted by (-7, -5) and ends 5 columns
    // and 6 rows past the clipped bitmap. Each kept pixel must equal whole at (x + 7, y + 5), so
    // clipping must neither shift nor rescale the sampling.
    draftStretch(clipped, {-7, -5, c.drw - 7, c.drh - 5}, source, c.sourceRect);
    for (int y = 0; y < clipped.height(); ++y) {
        for (int x = 0; x < clipped.width(); ++x) {
            ASSERT_EQ(clipped.pixel(x, y), whole.pixel(x + 7, y + 5)) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths,
                         DraftStretchClipping,
                         ::testing::Values(ClipCase{"Copy", {10, 10, 60, 50}, 50, 40},
                                           ClipCase{"Box", {0, 0, 90, 70}, 41, 33},
                                           ClipCase{"Bilinear", {5, 5, 35, 25}, 61, 47}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(DraftStretchLimits, RefusesSourceRectanglesOutsideTheSource) {
    const Bitmap source = testing::makePatternBitmap(10, 10);
    // Each rectangle reaches one pixel past one edge of the 10 x 10 source: left -1, top -1, right
    // 11 or bottom 11.
    const Rect outside[] = {{-1, 0, 5, 5}, {0, -1, 5, 5}, {5, 5, 11, 10}, {5, 5, 10, 11}};
    for (const Rect& sourceRect : outside) {
        Bitmap destination(4, 4, kBackground);
        // Each must throw std::invalid_argument and leave the destination equal to a freshly
        // filled bitmap.
        EXPECT_THROW(draftStretch(destination, {0, 0, 4, 4}, source, sourceRect), std::invalid_argument);
        EXPECT_EQ(destination, Bitmap(4, 4, kBackground)) << "written before refusing";
    }
}

TEST(DraftStretchLimits, DrawsNothingForEmptySourceOrDestinationOutside) {
    const Bitmap source = testing::makePatternBitmap(10, 10);
    Bitmap destination(4, 4, kBackground);
    // A zero-width source rectangle, destination rectangles wholly right of or above the 4 x 4
    // bitmap, and an empty destination rectangle must each return without throwing and without
    // writing anything.
    draftStretch(destination, {0, 0, 4, 4}, source, {3, 3, 3, 8});
    draftStretch(destination, {4, 0, 8, 4}, source, {0, 0, 10, 10});
    draftStretch(destination, {0, -4, 4, 0}, source, {0, 0, 10, 10});
    draftStretch(destination, {2, 2, 2, 2}, source, {0, 0, 10, 10});
    EXPECT_EQ(destination, Bitmap(4, 4, kBackground));
}

}  // namespace
}  // namespace tessaly::imaging
