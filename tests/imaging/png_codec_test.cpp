#include "imaging/png_codec.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_jpeg.h"

namespace tessaly::imaging {
namespace {

// The colour type byte of the IHDR chunk: 2 is RGB, 6 is RGBA.
int colourType(const std::vector<std::uint8_t>& png) { return png.at(25); }

TEST(PngCodec, OpaqueImagesRoundTripExactlyAsRgb) {
    const Bitmap image = testing::makePatternBitmap(123, 45);
    const std::vector<std::uint8_t> png = encodePng(image);
    EXPECT_EQ(colourType(png), 2);
    EXPECT_EQ(decodePng(png), image);
}

TEST(PngCodec, TranslucentPixelsKeepTheirAlpha) {
    Bitmap image = testing::makePatternBitmap(20, 10);
    image.setPixel(3, 4, 0x80FF0000);
    image.setPixel(19, 9, 0x00FFFFFF);
    const std::vector<std::uint8_t> png = encodePng(image);
    EXPECT_EQ(colourType(png), 6);
    const Bitmap decoded = decodePng(png);
    ASSERT_EQ(decoded.width(), 20);
    // libpng's simplified reader un-premultiplies nothing for 8-bit sRGB data; fully transparent pixels may
    // come back with any colour, so compare alpha there.
    EXPECT_EQ(decoded.pixel(3, 4), 0x80FF0000u);
    EXPECT_EQ(decoded.pixel(19, 9) >> 24, 0u);
    EXPECT_EQ(decoded.pixel(0, 0), image.pixel(0, 0));
}

TEST(PngCodec, RefusesEmptyImagesAndBadData) {
    EXPECT_THROW((void)encodePng(Bitmap()), PngError);
    const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    EXPECT_THROW((void)decodePng(garbage), PngError);
    std::vector<std::uint8_t> cut = encodePng(testing::makePatternBitmap(64, 64));
    cut.resize(cut.size() / 2);
    EXPECT_THROW((void)decodePng(cut), PngError);
}

}  // namespace
}  // namespace tessaly::imaging
