/*
 * Checks the fixed 96 by 96 thumbnail made from an order image. The picture is scaled by nearest
 * neighbour to fit while keeping its proportions, centred, and the rest is filled with opaque
 * white. The tests cover wide, tall, square and empty images.
 */
#include "order/order_thumbnail.h"

#include <gtest/gtest.h>

#include "support/test_jpeg.h"

namespace tessaly::order {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

bool rowIsWhite(const imaging::Bitmap& b, int y) {
    for (int x = 0; x < b.width(); ++x) {
        if (b.pixel(x, y) != kWhite) {
            return false;
        }
    }
    return true;
}

TEST(OrderThumbnail, CanvasGetsWhiteBandsAboveAndBelow) {
    // Every pixel distinct from white and from its neighbours' rows, so a wrong band or row shows.
    imaging::Bitmap image(2100, 1500);
    for (int y = 0; y < 1500; ++y) {
        for (int x = 0; x < 2100; ++x) {
            // x stays below 4096, so it fits in the low 12 bits and never overlaps y shifted by
            // 12, which gives each pixel a value of its own.
            image.setPixel(x, y, 0xFF000000u | static_cast<std::uint32_t>(y) << 12 | static_cast<std::uint32_t>(x));
        }
    }
    const imaging::Bitmap thumb = makeOrderThumbnail(image);
    ASSERT_EQ(thumb.width(), 96);
    ASSERT_EQ(thumb.height(), 96);
    // A 2100 by 1500 image becomes 96 wide and 96*1500/2100 = 68.57, cut to 68 rows high, which
    // leaves (96 - 68) / 2 = 14 white rows above (0..13) and 14 below (82..95).
    for (int y = 0; y < 14; ++y) {
        EXPECT_TRUE(rowIsWhite(thumb, y)) << y;
    }
    for (int y = 82; y < 96; ++y) {
        EXPECT_TRUE(rowIsWhite(thumb, y)) << y;
    }
    // Picture rows 14..81 (68 rows): nearest neighbour with ratios 2100/96 and 1500/68 held as floats.
    const float rx = 2100.0f / 96.0f;
    const float ry = static_cast<float>(1500.0 / 68.0);
    for (int y = 14; y < 82; ++y) {
        for (int x = 0; x < 96; ++x) {
            const int sx = static_cast<int>(static_cast<double>(x) * static_cast<double>(rx));
            const int sy = static_cast<int>(static_cast<double>(y - 14) * static_cast<double>(ry));
            ASSERT_EQ(thumb.pixel(x, y), image.pixel(sx, sy)) << x << "," << y;
        }
    }
    EXPECT_EQ(thumb.pixel(0, 14), image.pixel(0, 0));
    // The last picture pixel maps to 95 * 21.875 = 2078.1 and 67 * 22.06 = 1477.9, both truncated.
    EXPECT_EQ(thumb.pixel(95, 81), image.pixel(2078, 1477));
}

TEST(OrderThumbnail, PixelsCopiedAsTheyAreAlphaIncluded) {
    // A square image fills the whole thumbnail with no bands, and a colour with zero alpha must
    // come through unchanged rather than mixed with white.
    const imaging::Bitmap image(10, 10, 0x00123456u);
    const imaging::Bitmap thumb = makeOrderThumbnail(image);
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 96; ++x) {
            ASSERT_EQ(thumb.pixel(x, y), 0x00123456u);
        }
    }
}

TEST(OrderThumbnail, TallImageGetsSideBands) {
    const imaging::Bitmap image = testing::makePatternBitmap(100, 400);
    const imaging::Bitmap thumb = makeOrderThumbnail(image);
    // 96 high, 24 wide, centred: columns 36..59.
    for (int y = 0; y < 96; ++y) {
        EXPECT_EQ(thumb.pixel(35, y), kWhite);
        EXPECT_EQ(thumb.pixel(60, y), kWhite);
        const float ratio = 400.0f / 96.0f;  // held in single precision, multiplied wider
        EXPECT_EQ(thumb.pixel(36, y), image.pixel(0, static_cast<int>(static_cast<double>(y) * ratio))) << y;
    }
}

// An image with no pixels leaves only the white background.
TEST(OrderThumbnail, EmptyImageGivesWhite) {
    const imaging::Bitmap thumb = makeOrderThumbnail(imaging::Bitmap());
    EXPECT_EQ(thumb, imaging::Bitmap(96, 96, kWhite));
}

}  // namespace
}  // namespace tessaly::order
