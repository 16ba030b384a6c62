/*
 * Tests the PNG encoder and the decoder with text chunks: round trips of opaque and translucent
 * bitmaps, refusal of empty, garbled and cut data, and decoding of many PNG layouts to the same
 * ARGB pixels. Layout cases are built as recipes by the test helpers, encoded with their own
 * writer and passed through decodePngWithText, so the decoder is checked against files the codec
 * itself never wrote. Text tests check that keywords and values survive in order, before and after
 * the image data. The limit tests check that PngReadLimits refuses oversized headers, drops
 * oversized or surplus text, and that every truncation and a pixel CRC error throw PngError.
 */
#include "imaging/png_codec.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_jpeg.h"
#include "support/test_png.h"

namespace tessaly::imaging {
namespace {

// The colour type byte of the IHDR chunk: 2 is RGB, 6 is RGBA.
int colourType(const std::vector<std::uint8_t>& png) {
    // Offset 25 is the signature's 8 bytes plus the IHDR length and type (4 each), width and
    // height (4 each) and the bit depth byte, so 8 + 4 + 4 + 4 + 4 + 1 = 25; at() throws rather
    // than reading past a short buffer.
    return png.at(25);
}

TEST(PngCodec, OpaqueImagesRoundTripExactlyAsRgb) {
    const Bitmap image = testing::makePatternBitmap(123, 45);
    const std::vector<std::uint8_t> png = encodePng(image);
    // An image with no alpha below 255 must be written without an alpha channel.
    EXPECT_EQ(colourType(png), 2);
    EXPECT_EQ(testing::decodePng(png), image);
}

TEST(PngCodec, TranslucentPixelsKeepTheirAlpha) {
    Bitmap image = testing::makePatternBitmap(20, 10);
    // Half-transparent red and a fully transparent pixel; a single alpha below 255 is enough to
    // switch the file to RGBA.
    image.setPixel(3, 4, 0x80FF0000);
    image.setPixel(19, 9, 0x00FFFFFF);
    const std::vector<std::uint8_t> png = encodePng(image);
    EXPECT_EQ(colourType(png), 6);
    const Bitmap decoded = testing::decodePng(png);
    ASSERT_EQ(decoded.width(), 20);
    // libpng's simplified reader un-premultiplies nothing for 8-bit sRGB data; fully transparent pixels may
    // come back with any colour, so compare alpha there.
    EXPECT_EQ(decoded.pixel(3, 4), 0x80FF0000u);
    EXPECT_EQ(decoded.pixel(19, 9) >> 24, 0u);
    // Pixel (0, 0) is untouched pattern data and must still match exactly after the switch to
    // RGBA.
    EXPECT_EQ(decoded.pixel(0, 0), image.pixel(0, 0));
}

TEST(PngCodec, RefusesEmptyImagesAndBadData) {
    // An empty bitmap has no valid PNG form, so encoding must throw rather than write a zero-sized
    // header.
    EXPECT_THROW((void)encodePng(Bitmap()), PngError);
    const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    EXPECT_THROW((void)testing::decodePng(garbage), PngError);
    std::vector<std::uint8_t> cut = encodePng(testing::makePatternBitmap(64, 64));
    // Halving a 64 x 64 file cuts into the image data and always drops the closing IEND chunk.
    cut.resize(cut.size() / 2);
    EXPECT_THROW((void)testing::decodePng(cut), PngError);
}

using Samples = std::array<std::uint16_t, 4>;

std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // Packs 8-bit channels as 0xAARRGGBB; for example argb(255, 1, 2, 3) is 0xFF010203.
    return a << 24 | r << 16 | g << 8 | b;
}

struct LayoutCase {
    const char* name;
    testing::TestPngRecipe recipe;
    // Gives the ARGB value the decoder must produce at (x, y), worked out independently of the
    // recipe's raw samples.
    std::function<std::uint32_t(int x, int y)> expected;
};

class PngLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PngLayouts, DecodeToTheSameArgbPixels) {
    const LayoutCase& c = GetParam();
    const DecodedPng decoded = decodePngWithText(testing::encodeTestPng(c.recipe), PngReadLimits{});
    ASSERT_EQ(decoded.image.width(), c.recipe.width);
    ASSERT_EQ(decoded.image.height(), c.recipe.height);
    for (int y = 0; y < c.recipe.height; ++y) {
        for (int x = 0; x < c.recipe.width; ++x) {
            // ASSERT stops at the first wrong pixel, so a broken layout reports one coordinate
            // rather than all 77.
            ASSERT_EQ(decoded.image.pixel(x, y), c.expected(x, y)) << "at " << x << ", " << y;
        }
    }
}

// Sizes that are not multiples of 8 leave partial bytes and partial Adam7 passes.
testing::TestPngRecipe layout(int colourType, int bitDepth, bool interlaced, std::function<Samples(int, int)> sample) {
    testing::TestPngRecipe recipe;
    // At 11 pixels a 1-bit row is 2 bytes with 5 padding bits, and a 2-bit row is 3 bytes with 2
    // pixels of padding.
    recipe.width = 11;
    recipe.height = 7;
    recipe.colourType = colourType;
    recipe.bitDepth = bitDepth;
    recipe.interlaced = interlaced;
    recipe.sample = std::move(sample);
    return recipe;
}

std::uint16_t level(int x, int y) {
    // Spreads values across 0 to 255, for example x = 10, y = 6 gives (230 + 222) % 256 = 196.
    return static_cast<std::uint16_t>((x * 23 + y * 37) % 256);
}

testing::TestPngRecipe palette(int bitDepth) {
    testing::TestPngRecipe recipe =
        layout(3, bitDepth, false, [](int x, int y) { return Samples{static_cast<std::uint16_t>((x + y) % 3)}; });
    // Three RGB triplets: pure red, pure green and pure blue.
    recipe.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    recipe.transparency = {255, 128};  // the third entry stays opaque
    return recipe;
}

std::uint32_t paletteColour(int x, int y) {
    // Palette entry i plus its tRNS alpha, with 128 being 0x80; the same (x + y) % 3 as the
    // samples picks it.
    static constexpr std::uint32_t kColours[] = {0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu};
    return kColours[(x + y) % 3];
}

INSTANTIATE_TEST_SUITE_P(
    AnyProgram,
    PngLayouts,
    ::testing::Values(
        LayoutCase{"Rgba8",
                   layout(6,
                          8,
                          false,
                          [](int x, int y) {
                              // Alpha x * 20 reaches at most 200 at x = 10, so it fits in 8 bits
                              // with no scaling.
                              return Samples{level(x, y), 10, 200, static_cast<std::uint16_t>(x * 20)};
                          }),
                   [](int x, int y) { return argb(static_cast<std::uint32_t>(x * 20), level(x, y), 10, 200); }},
        LayoutCase{"Rgb8",
                   layout(2,
                          8,
                          false,
                          [](int x, int y) {
                              // Values 1 and 254 sit next to the channel limits to catch
                              // off-by-one scaling.
                              return Samples{1, level(x, y), 254};
                          }),
                   [](int x, int y) { return argb(255, 1, level(x, y), 254); }},
        LayoutCase{"Rgb8Interlaced",
                   layout(2,
                          8,
                          true,
                          [](int x, int y) {
                              return Samples{level(x, y), level(y, x), 7};
                          }),
                   [](int x, int y) { return argb(255, level(x, y), level(y, x), 7); }},
        LayoutCase{"Palette8WithTransparency", palette(8), paletteColour},
        LayoutCase{"Palette2WithTransparency", palette(2), paletteColour},
        LayoutCase{"Grey1",
                   layout(0, 1, false, [](int x, int y) { return Samples{static_cast<std::uint16_t>((x ^ y) & 1)}; }),
                   [](int x, int y) { return ((x ^ y) & 1) != 0 ? 0xFFFFFFFFu : 0xFF000000u; }},
        // Multiples of 257 scale to 8 bits exactly.
        LayoutCase{
            "Grey16",
            layout(0, 16, false, [](int x, int y) { return Samples{static_cast<std::uint16_t>(level(x, y) * 257)}; }),
            [](int x, int y) { return argb(255, level(x, y), level(x, y), level(x, y)); }},
        LayoutCase{"GreyAlpha8",
                   layout(4,
                          8,
                          false,
                          [](int x, int y) {
                              // Constant alpha 77 with grey replicated into all three colour
                              // channels.
                              return Samples{level(x, y), 77};
                          }),
                   [](int x, int y) { return argb(77, level(x, y), level(x, y), level(x, y)); }},
        LayoutCase{"Rgba16Interlaced",
                   layout(6,
                          16,
                          true,
                          [](int x, int y) {
                              // 65535 must come back as 255, and x * 20 * 257 peaks at 51400,
                              // still inside 16 bits.
                              return Samples{static_cast<std::uint16_t>(level(x, y) * 257),
                                             0,
                                             65535,
                                             static_cast<std::uint16_t>(x * 20 * 257)};
                          }),
                   [](int x, int y) { return argb(static_cast<std::uint32_t>(x * 20), level(x, y), 0, 255); }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PngText, WrittenChunksComeBackWithThePixels) {
    const Bitmap image = testing::makePatternBitmap(40, 30);
    // Two entries in a set order; the comparison below also demands that order is kept.
    const std::vector<PngTextEntry> text = {{"Thumb::URI", "file:///a%20b.jpg"}, {"Thumb::MTime", "1700000000"}};
    const DecodedPng decoded = decodePngWithText(encodePng(image, text), PngReadLimits{});
    EXPECT_EQ(decoded.image, image);
    EXPECT_EQ(decoded.text, text);
}

TEST(PngText, ChunksAfterThePixelsAreReadToo) {
    testing::TestPngRecipe recipe;
    recipe.colourType = 2;
    recipe.sample = [](int, int) { return Samples{1, 2, 3}; };
    // The recipe puts this entry before the image data and the next after it; the expected list
    // shows the decoder returns them in file order.
    recipe.text = {{"Software", "Other"}};
    recipe.textAfterImage = {{"Thumb::URI", "file:///x.jpg"}};
    const DecodedPng decoded = decodePngWithText(testing::encodeTestPng(recipe), PngReadLimits{});
    const std::vector<PngTextEntry> expected = {{"Software", "Other"}, {"Thumb::URI", "file:///x.jpg"}};
    EXPECT_EQ(decoded.text, expected);
}

TEST(PngText, RefusesKeywordsPngCannotHold) {
    const Bitmap image(1, 1, 0xFF000000u);
    // PNG keywords must be 1 to 79 bytes without NUL, so an empty key and an 80-byte key are both
    // one past the limits; a NUL in the key or the value would break the NUL-separated chunk
    // layout.
    for (const PngTextEntry& bad : {PngTextEntry{"", "x"},
                                    PngTextEntry{std::string(80, 'k'), "x"},
                                    PngTextEntry{std::string("a\0b", 3), "x"},
                                    PngTextEntry{"Key", std::string("a\0b", 3)}}) {
        const std::vector<PngTextEntry> text = {bad};
        EXPECT_THROW((void)encodePng(image, text), PngError) << bad.key;
    }
}

// Builds a file whose IDAT holds only 5 compressed bytes, far too few for any of the sizes tried,
// so only the header values can be judged.
std::vector<std::uint8_t> headerOnlyPng(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png = testing::pngSignature();
    for (const auto& chunk : {testing::pngChunk("IHDR", testing::pngHeaderData(width, height, 8, 6)),
                              testing::pngChunk("IDAT", testing::zlibCompress({0, 1, 2, 3, 4})),
                              testing::pngChunk("IEND", {})}) {
        png.insert(png.end(), chunk.begin(), chunk.end());
    }
    return png;
}

TEST(PngLimits, DimensionsOverTheLimitAreRefusedFromTheHeader) {
    // Decoding any of these would need gigabytes; refusing them from the header needs none (ASan would
    // report an allocation that large).
    for (const auto& [width, height] :
         {std::pair<std::uint32_t, std::uint32_t>{1025, 1}, {1, 1025}, {100000, 100000}, {0x7FFFFFFFu, 0x7FFFFFFFu}}) {
        EXPECT_THROW((void)decodePngWithText(headerOnlyPng(width, height), PngReadLimits{}), PngError)
            << width << " x " << height;
    }
    PngReadLimits wide;
    wide.maxWidth = 2048;
    testing::TestPngRecipe recipe;
    recipe.width = 1025;
    recipe.colourType = 0;
    recipe.sample = [](int, int) { return Samples{9}; };
    // Only the width limit is raised here, so this also shows each dimension is checked against
    // its own limit.
    EXPECT_EQ(decodePngWithText(testing::encodeTestPng(recipe), wide).image.width(), 1025);
}

std::vector<std::uint8_t> compressedTextChunk(const std::string& key, const std::string& text) {
    std::vector<std::uint8_t> data(key.begin(), key.end());
    // The NUL ends the keyword; the following byte is the compression method, and the zlib stream
    // follows it.
    data.push_back(0);
    data.push_back(0);  // deflate
    const std::vector<std::uint8_t> packed = testing::zlibCompress(std::vector<std::uint8_t>(text.begin(), text.end()));
    data.insert(data.end(), packed.begin(), packed.end());
    return testing::pngChunk("zTXt", data);
}

TEST(PngLimits, OversizedAndSurplusTextChunksAreDropped) {
    testing::TestPngRecipe recipe;
    recipe.colourType = 2;
    recipe.sample = [](int, int) { return Samples{1, 2, 3}; };
    // The 70000-byte comment is larger than the 65536 chunk limit set below, so it must be dropped
    // rather than stop the decode.
    recipe.text = {{"Thumb::URI", "file:///x.jpg"}, {"Comment", std::string(70000, 'z')}, {"Thumb::MTime", "5"}};
    // A megabyte of text in about a kilobyte: libpng must stop inflating it at the limit.
    recipe.chunksBeforeImage = {compressedTextChunk("Bomb", std::string(1 << 20, 'b')),
                                compressedTextChunk("Thumb::Size", "42")};
    // Twenty extra entries after the image go past the cap of 8 ancillary chunks, so the result
    // may hold at most 8 entries.
    for (int i = 0; i < 20; ++i) {
        recipe.textAfterImage.push_back({"Filler", std::to_string(i)});
    }
    PngReadLimits limits;
    limits.maxChunkBytes = 65536;
    limits.maxAncillaryChunks = 8;
    const DecodedPng decoded = decodePngWithText(testing::encodeTestPng(recipe), limits);
    // The pixels must still decode in full even though text was dropped.
    EXPECT_EQ(decoded.image.pixel(0, 0), 0xFF010203u);
    ASSERT_GE(decoded.text.size(), 3u);
    EXPECT_LE(decoded.text.size(), 8u);
    // The kept entries keep file order: first the plain text chunks, then the compressed
    // Thumb::Size chunk; the dropped Comment and Bomb leave no gaps.
    EXPECT_EQ(decoded.text[0], (PngTextEntry{"Thumb::URI", "file:///x.jpg"}));
    EXPECT_EQ(decoded.text[1], (PngTextEntry{"Thumb::MTime", "5"}));
    EXPECT_EQ(decoded.text[2], (PngTextEntry{"Thumb::Size", "42"}));
}

TEST(PngLimits, EveryTruncationAndAnyCrcErrorInThePixelsIsRefused) {
    testing::TestPngRecipe recipe;
    recipe.width = 5;
    recipe.height = 4;
    recipe.sample = [](int x, int y) {
        return Samples{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 3, 255};
    };
    recipe.text = {{"Thumb::URI", "file:///x.jpg"}};
    const std::vector<std::uint8_t> whole = testing::encodeTestPng(recipe);
    ASSERT_NO_THROW((void)decodePngWithText(whole, PngReadLimits{}));
    // Every prefix from 0 bytes up to one byte short is tried, including cuts inside the final
    // IEND chunk, and each must throw.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THROW((void)decodePngWithText(cut, PngReadLimits{}), PngError) << size << " bytes";
    }
    // The IDAT chunk's CRC is the 4 bytes before IEND's 12.
    std::vector<std::uint8_t> corrupt = whole;
    // The text sits before the image, so the chunk just before IEND is the image data; size - 13
    // is the last byte of its CRC, and a one-bit flip must be caught.
    corrupt[corrupt.size() - 13] ^= 0x01;
    EXPECT_THROW((void)decodePngWithText(corrupt, PngReadLimits{}), PngError);
}

}  // namespace
}  // namespace tessaly::imaging
