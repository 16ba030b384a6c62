// PNG, WebP and HEIF photos through the one decoder, pixel for pixel against decoders that are not ours: Pillow,
// libwebp's dwebp and libheif's heif-convert. Each fixture is made here by a library or tool other than the code
// under test.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/heif_photo.h"
#include "imaging/photo_decoder.h"
#include "imaging/webp_photo.h"
#include "support/external_decoders.h"
#include "support/orientation_oracle.h"
#include "support/temp_dir.h"
#include "support/test_heif.h"
#include "support/test_jpeg.h"
#include "support/test_png.h"
#include "support/test_webp.h"

namespace tessaly::imaging {
namespace {

namespace fs = std::filesystem;

// The oracle's picture as a print shows it: each channel round((c * a + 255 * (255 - a)) / 255), opaque.
Bitmap overWhite(const Bitmap& picture) {
    Bitmap out(picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const std::uint32_t p = picture.pixel(x, y);
            const std::uint32_t a = p >> 24;
            std::uint32_t result = 0xFF000000u;
            for (int shift : {0, 8, 16}) {
                const std::uint32_t c = (p >> shift) & 0xFF;
                result |= ((c * a + 255 * (255 - a) + 127) / 255) << shift;
            }
            out.setPixel(x, y, result);
        }
    }
    return out;
}

// The largest difference of one channel between two pictures of one size; 256 when the sizes differ.
int maxDifference(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) {
        return 256;
    }
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            for (int shift : {0, 8, 16, 24}) {
                worst = std::max(worst,
                                 std::abs(static_cast<int>((a.pixel(x, y) >> shift) & 0xFF) -
                                          static_cast<int>((b.pixel(x, y) >> shift) & 0xFF)));
            }
        }
    }
    return worst;
}

bool allOpaque(const Bitmap& picture) {
    for (std::size_t i = 0; i < picture.pixelCount(); ++i) {
        if (picture.data()[i] >> 24 != 0xFF) {
            return false;
        }
    }
    return true;
}

// The test pattern with transparency running from clear (left) to opaque (right), fully clear and fully opaque
// columns included, so that laying over white is seen everywhere in between.
Bitmap translucentPattern(int width, int height) {
    Bitmap picture = testing::makePatternBitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto alpha = static_cast<std::uint32_t>(x * 255 / (width - 1));
            picture.setPixel(x, y, (picture.pixel(x, y) & 0x00FFFFFFu) | alpha << 24);
        }
    }
    return picture;
}

// Decodes the file through the seam (from the file and from its bytes, which must agree) and checks what holds
// for every photo: opaque, its full size that of its pixels, no Exif turn unless expected.
DecodedPhoto decodeBoth(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    DecodedPhoto fromFile = decodePhotoFile(file);
    const DecodedPhoto fromBytes = decodePhoto(bytes);
    EXPECT_EQ(fromFile.pixels, fromBytes.pixels);
    EXPECT_EQ(fromFile.fullSize, fromBytes.fullSize);
    EXPECT_EQ(fromFile.orientation, fromBytes.orientation);
    EXPECT_TRUE(allOpaque(fromFile.pixels));
    EXPECT_EQ(fromFile.fullSize, (PhotoSize{fromFile.pixels.width(), fromFile.pixels.height()}));
    return fromFile;
}

// ---------------------------------------------------------------------------------------------------- PNG

struct PngCase {
    const char* name;
    testing::TestPngRecipe recipe;
    // Pillow cuts 16-bit samples to their high byte, libpng rounds: one step apart at most, two once alpha
    // multiplies it.
    int tolerance = 0;
};

using Samples = std::array<std::uint16_t, 4>;

testing::TestPngRecipe pngRecipe(int colourType, int bitDepth, std::function<Samples(int, int)> sample) {
    testing::TestPngRecipe recipe;
    recipe.width = 37;  // odd sizes leave every Adam7 pass partly filled
    recipe.height = 23;
    recipe.colourType = colourType;
    recipe.bitDepth = bitDepth;
    recipe.sample = std::move(sample);
    return recipe;
}

testing::TestPngRecipe interlaced(testing::TestPngRecipe recipe) {
    recipe.interlaced = true;
    return recipe;
}

std::vector<std::uint8_t> greyPalette(int entries) {
    std::vector<std::uint8_t> palette;
    for (int i = 0; i < entries; ++i) {
        palette.insert(palette.end(),
                       {static_cast<std::uint8_t>(i * 37),
                        static_cast<std::uint8_t>(255 - i * 11),
                        static_cast<std::uint8_t>(i * 5)});
    }
    return palette;
}

std::vector<PngCase> pngCases() {
    const auto rgba8 = [](int x, int y) {
        return Samples{static_cast<std::uint16_t>(x * 7),
                       static_cast<std::uint16_t>(y * 11),
                       static_cast<std::uint16_t>((x + y) * 3),
                       static_cast<std::uint16_t>(x * 255 / 36)};
    };
    const auto rgb16 = [](int x, int y) {
        return Samples{static_cast<std::uint16_t>(x * 1771),
                       static_cast<std::uint16_t>(y * 2851),
                       static_cast<std::uint16_t>(65535 - x * y * 40),
                       0};
    };
    const auto rgba16 = [](int x, int y) {
        return Samples{static_cast<std::uint16_t>(x * 1771),
                       static_cast<std::uint16_t>(y * 2851),
                       static_cast<std::uint16_t>(65535 - x * y * 40),
                       static_cast<std::uint16_t>(y * 65535 / 22)};
    };
    const auto grey = [](int bits) {
        return [bits](int x, int y) { return Samples{static_cast<std::uint16_t>((x + 3 * y) % (1 << bits)), 0, 0, 0}; };
    };
    const auto greyAlpha = [](int x, int y) {
        return Samples{static_cast<std::uint16_t>(x * 7), static_cast<std::uint16_t>(y * 255 / 22), 0, 0};
    };
    const auto index = [](int entries) {
        return [entries](int x, int y) { return Samples{static_cast<std::uint16_t>((x + y) % entries), 0, 0, 0}; };
    };

    std::vector<PngCase> cases;
    cases.push_back({"Rgba8WithAlpha", pngRecipe(6, 8, rgba8)});
    cases.push_back({"Rgb16", pngRecipe(2, 16, rgb16), 1});
    cases.push_back({"Rgba16WithAlpha", pngRecipe(6, 16, rgba16), 2});
    testing::TestPngRecipe palette2 = pngRecipe(3, 2, index(4));
    palette2.palette = greyPalette(4);
    palette2.transparency = {0xFF, 0x80, 0x00};  // entry 3 opaque by omission
    cases.push_back({"Palette2BitWithTransparency", palette2});
    testing::TestPngRecipe palette8 = pngRecipe(3, 8, index(200));
    palette8.palette = greyPalette(200);
    cases.push_back({"Palette8Bit", palette8});
    cases.push_back({"Grey1Bit", pngRecipe(0, 1, grey(1))});
    cases.push_back({"Grey4Bit", pngRecipe(0, 4, grey(4))});
    cases.push_back({"Grey16",
                     pngRecipe(0,
                               16,
                               [](int x, int y) {
                                   return Samples{static_cast<std::uint16_t>(x * 1700 + y * 90), 0, 0, 0};
                               }),
                     1});
    cases.push_back({"GreyAlpha8", pngRecipe(4, 8, greyAlpha)});
    testing::TestPngRecipe greyKey = pngRecipe(0, 8, [](int x, int y) {
        return Samples{static_cast<std::uint16_t>((x * y) % 7 == 0 ? 100 : x * 6), 0, 0, 0};
    });
    greyKey.transparency = {0x00, 100};  // grey 100 is transparent
    cases.push_back({"GreyWithTransparentValue", greyKey});
    testing::TestPngRecipe rgbKey = pngRecipe(2, 8, [](int x, int y) {
        return (x + y) % 5 == 0 ? Samples{10, 20, 30, 0}
                                : Samples{static_cast<std::uint16_t>(x * 6), static_cast<std::uint16_t>(y * 9), 200, 0};
    });
    rgbKey.transparency = {0, 10, 0, 20, 0, 30};  // R 10, G 20, B 30 is transparent
    cases.push_back({"RgbWithTransparentColour", rgbKey});
    cases.push_back({"InterlacedRgba8", interlaced(pngRecipe(6, 8, rgba8))});
    testing::TestPngRecipe interlacedPalette = interlaced(palette2);
    cases.push_back({"InterlacedPalette2Bit", interlacedPalette});
    cases.push_back({"InterlacedRgba16", interlaced(pngRecipe(6, 16, rgba16)), 2});
    return cases;
}

class PngPhoto : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngPhoto, MatchesPillowLaidOverWhite) {
    const PngCase& c = GetParam();
    testing::TempDir dir;
    const std::vector<std::uint8_t> bytes = testing::encodeTestPng(c.recipe);
    testing::writeBytes(dir / "photo.png", bytes);
    const DecodedPhoto photo = decodeBoth(dir / "photo.png", bytes);
    EXPECT_EQ(photo.orientation, 1);
    EXPECT_LE(maxDifference(photo.pixels, overWhite(testing::pillowPixels(dir / "photo.png"))), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PngPhoto, ::testing::ValuesIn(pngCases()), [](const auto& paramInfo) {
    return std::string(paramInfo.param.name);
});

// A fully clear pixel is white and a half-clear one half way to white, whatever colour it hides.
TEST(PngPhotoAlpha, ClearPixelsAreWhiteAndHalfClearOnesHalfWay) {
    testing::TestPngRecipe recipe = pngRecipe(6, 8, [](int x, int) {
        return x < 10 ? Samples{0, 0, 0, 0} : x < 20 ? Samples{0, 0, 0, 128} : Samples{12, 34, 56, 255};
    });
    const DecodedPhoto photo = decodePhoto(testing::encodeTestPng(recipe));
    EXPECT_EQ(photo.pixels.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(photo.pixels.pixel(15, 5), 0xFF7F7F7Fu);  // (0 * 128 + 255 * 127 + 127) / 255 = 127
    EXPECT_EQ(photo.pixels.pixel(30, 5), 0xFF0C2238u);
}

// The eXIf chunk carries the same Exif orientation as a JPEG's APP1 segment, and is honoured the same way.
TEST(PngPhotoExif, IsTurnedAsItsExifChunkSays) {
    testing::TestPngRecipe recipe = pngRecipe(2, 8, [](int x, int y) {
        return Samples{static_cast<std::uint16_t>(x * 7), static_cast<std::uint16_t>(y * 11), 90, 0};
    });
    const std::vector<std::uint8_t> plain = testing::encodeTestPng(recipe);
    const std::vector<std::uint8_t> exif = testing::exifOrientationPayload(6, testing::ExifByteOrder::Motorola);
    recipe.chunksBeforeImage.push_back(
        testing::pngChunk("eXIf", std::vector<std::uint8_t>(exif.begin() + testing::kExifTiffStart, exif.end())));
    const DecodedPhoto photo = decodePhoto(testing::encodeTestPng(recipe));
    EXPECT_EQ(photo.orientation, 6);
    EXPECT_EQ(photo.fullSize, (PhotoSize{23, 37}));
    EXPECT_EQ(photo.pixels, testing::orientedByDefinition(decodePhoto(plain).pixels, 6));
}

// ---------------------------------------------------------------------------------------------------- WebP

struct WebpCase {
    const char* name;
    bool lossless;
    bool alpha;
    // The same libwebp decodes on both sides, but a lossy picture's upsampling is not the file's content.
    int tolerance;
};

class WebpPhoto : public ::testing::TestWithParam<WebpCase> {};

TEST_P(WebpPhoto, MatchesDwebpLaidOverWhite) {
    const WebpCase& c = GetParam();
    testing::TempDir dir;
    const Bitmap picture = c.alpha ? translucentPattern(61, 45) : testing::makePatternBitmap(61, 45);
    const std::vector<std::uint8_t> bytes = testing::encodeTestWebp(picture, {.lossless = c.lossless});
    testing::writeBytes(dir / "photo.webp", bytes);
    const DecodedPhoto photo = decodeBoth(dir / "photo.webp", bytes);
    EXPECT_EQ(photo.orientation, 1);
    const Bitmap oracle = testing::dwebpPixels(dir / "photo.webp");
    EXPECT_LE(maxDifference(photo.pixels, overWhite(oracle)), c.tolerance);
    if (c.lossless) {
        // Lossless is lossless: the encoder's own pixels come back, laid over white.
        EXPECT_EQ(photo.pixels, overWhite(picture));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds,
                         WebpPhoto,
                         ::testing::Values(WebpCase{"Lossy", false, false, 2},
                                           WebpCase{"Lossless", true, false, 0},
                                           WebpCase{"LossyWithAlpha", false, true, 2},
                                           WebpCase{"LosslessWithAlpha", true, true, 0}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Found by webp_photo_fuzzer: a lossless bitstream whose header says it uses no alpha, and whose pixels are
// translucent all the same. They are laid over white like any other, bare as the fuzzer found it or in a file.
TEST(WebpPhotoAlpha, AlphaWithoutTheAlphaFlagIsLaidOverWhiteToo) {
    const std::vector<std::uint8_t> bitstream = {0x2f, 0xa4, 0x49, 0x00, 0x00, 0x8c, 0x8c, 0x8c, 0x8c, 0x8c,
                                                 0x8c, 0x8c, 0x8c, 0x8c, 0x8c, 0x8c, 0x8c, 0x8c, 0x8c, 0x8c,
                                                 0x8c, 0x8c, 0x8c, 0x8c, 0x8c, 0x00, 0x14, 0x5d, 0x00, 0x00,
                                                 0x00, 0x2c, 0x00, 0x44, 0xe6, 0x42, 0x4d, 0x01, 0x00, 0x80};
    std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F', 52,  0,   0,  0, 'W', 'E',
                                      'B', 'P', 'V', 'P', '8', 'L', 40, 0, 0,   0};
    file.insert(file.end(), bitstream.begin(), bitstream.end());
    for (const int bound : {0, 130}) {
        for (const DecodedPhoto& photo :
             {decodeWebPPhoto(bitstream, {.fitBound = bound}), decodePhoto(file, {.fitBound = bound})}) {
            EXPECT_EQ(photo.fullSize, (PhotoSize{2469, 2}));
            EXPECT_TRUE(allOpaque(photo.pixels)) << bound;
        }
    }
}

// An animation shows its first frame, as Pillow composes it, not the last one.
TEST(WebpAnimation, ShowsTheFirstFrame) {
    testing::TempDir dir;
    const Bitmap first = translucentPattern(64, 40);
    const Bitmap second(64, 40, 0xFF2040A0u);
    for (const bool lossless : {true, false}) {
        const std::vector<std::uint8_t> bytes = testing::encodeTestWebpAnimation({first, second}, lossless);
        testing::writeBytes(dir / "animation.webp", bytes);
        const DecodedPhoto photo = decodeBoth(dir / "animation.webp", bytes);
        EXPECT_LE(maxDifference(photo.pixels, overWhite(testing::pillowPixels(dir / "animation.webp", 0))),
                  lossless ? 0 : 2)
            << lossless;
        EXPECT_GT(maxDifference(photo.pixels, overWhite(testing::pillowPixels(dir / "animation.webp", 1))), 100)
            << lossless;
        if (lossless) {
            EXPECT_EQ(photo.pixels, overWhite(first));
        }
    }
}

TEST(WebpExif, IsTurnedAsItsExifChunkSays) {
    const Bitmap picture = testing::makePatternBitmap(50, 30);
    const std::vector<std::uint8_t> bytes = testing::encodeTestWebp(picture, {.lossless = true, .exifOrientation = 8});
    const DecodedPhoto photo = decodePhoto(bytes);
    EXPECT_EQ(photo.orientation, 8);
    EXPECT_EQ(photo.fullSize, (PhotoSize{30, 50}));
    EXPECT_EQ(photo.pixels, testing::orientedByDefinition(picture, 8));
}

// A thumbnail request comes out of libwebp's scaler at the fitted size, for the photo as shown.
TEST(WebpThumbnail, IsDecodedStraightToTheFittedSize) {
    const Bitmap picture = testing::makePatternBitmap(520, 390);
    for (const int orientation : {1, 6}) {
        const std::vector<std::uint8_t> bytes =
            testing::encodeTestWebp(picture, {.lossless = true, .exifOrientation = orientation});
        const DecodedPhoto photo = decodePhoto(bytes, {.fitBound = 130, .fast = true});
        const bool turned = orientation == 6;
        EXPECT_EQ(photo.fullSize, turned ? (PhotoSize{390, 520}) : (PhotoSize{520, 390}));
        EXPECT_EQ((PhotoSize{photo.pixels.width(), photo.pixels.height()}),
                  turned ? (PhotoSize{98, 130}) : (PhotoSize{130, 98}));
        EXPECT_TRUE(allOpaque(photo.pixels));
        // The pattern's gradients survive the reduction: the reduced corners are the original's corners' colours.
        const Bitmap shown = testing::orientedByDefinition(picture, orientation);
        const int right = photo.pixels.width() - 1;
        const int bottom = photo.pixels.height() - 1;
        for (const auto& [x, y, sx, sy] :
             {std::array{0, 0, 0, 0}, {right, bottom, shown.width() - 1, shown.height() - 1}}) {
            const std::uint32_t got = photo.pixels.pixel(x, y);
            const std::uint32_t want = shown.pixel(sx, sy);
            for (int shift : {8, 16}) {
                EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 8)
                    << orientation;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------- HEIF

struct HeifCase {
    const char* name;
    testing::TestHeifOptions options;
};

class HeifPhoto : public ::testing::TestWithParam<HeifCase> {};

// libheif's own converter applies the file's rotation, mirror and crop as a viewer does: the pixels must be its
// pixels (the chroma upsampling of the two paths may round apart by a step).
TEST_P(HeifPhoto, MatchesHeifConvertLaidOverWhite) {
    const HeifCase& c = GetParam();
    testing::TempDir dir;
    const Bitmap picture = c.options.alpha ? translucentPattern(64, 48) : testing::makePatternBitmap(64, 48);
    const std::vector<std::uint8_t> bytes = testing::encodeTestHeif(picture, c.options);
    testing::writeBytes(dir / "photo.heic", bytes);
    const DecodedPhoto photo = decodeBoth(dir / "photo.heic", bytes);
    EXPECT_EQ(photo.orientation, 1);
    EXPECT_LE(maxDifference(photo.pixels, overWhite(testing::heifConvertPixels(dir / "photo.heic"))), 2);
}

INSTANTIATE_TEST_SUITE_P(Files,
                         HeifPhoto,
                         ::testing::Values(HeifCase{"Plain", {}},
                                           HeifCase{"RotatedClockwise", {.orientation = 6}},
                                           HeifCase{"RotatedCounterClockwise", {.orientation = 8}},
                                           HeifCase{"HalfTurn", {.orientation = 3}},
                                           HeifCase{"Mirrored", {.orientation = 2}},
                                           HeifCase{"MirroredUpsideDown", {.orientation = 4}},
                                           HeifCase{"RotatedAndMirrored", {.orientation = 5}},
                                           HeifCase{"WithAlpha", {.alpha = true}},
                                           HeifCase{"WithThumbnail", {.thumbnailBound = 32}},
                                           HeifCase{"Avif", {.avif = true}},
                                           HeifCase{"AvifRotated", {.avif = true, .orientation = 6}}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The rotation and mirror boxes turn the stored picture exactly as the Exif orientation of the same number would
// (libheif's encoder writes them from it); the stored pixels are coded the same either way.
TEST(HeifOrientation, RotationAndMirrorBoxesTurnAsTheirExifEquivalent) {
    const Bitmap picture = testing::makePatternBitmap(64, 48);
    const Bitmap stored = decodePhoto(testing::encodeTestHeif(picture)).pixels;
    for (int orientation = 2; orientation <= 8; ++orientation) {
        const DecodedPhoto photo = decodePhoto(testing::encodeTestHeif(picture, {.orientation = orientation}));
        EXPECT_EQ(photo.pixels, testing::orientedByDefinition(stored, orientation)) << orientation;
        EXPECT_EQ(photo.fullSize, (PhotoSize{photo.pixels.width(), photo.pixels.height()}));
    }
}

// A phone stores a photo taken sideways with a rotation box and an Exif tag saying the same: turned once, not
// twice. An Exif tag without the box turns nothing.
TEST(HeifOrientation, ExifOrientationIsNotAppliedOnTop) {
    const Bitmap picture = testing::makePatternBitmap(64, 48);
    const Bitmap stored = decodePhoto(testing::encodeTestHeif(picture)).pixels;
    const DecodedPhoto phone = decodePhoto(testing::encodeTestHeif(picture, {.orientation = 6, .exifOrientation = 6}));
    EXPECT_EQ(phone.pixels, testing::orientedByDefinition(stored, 6));
    EXPECT_EQ(phone.orientation, 1);
    const DecodedPhoto tagOnly = decodePhoto(testing::encodeTestHeif(picture, {.exifOrientation = 6}));
    EXPECT_EQ(tagOnly.pixels, stored);
    EXPECT_EQ(tagOnly.fullSize, (PhotoSize{64, 48}));
}

struct HeifThumbnailCase {
    const char* name;
    int orientation;
    int thumbnailBound;
    PhotoSize pixels;  // what a fitBound 130 decode gives
    PhotoSize fullSize;
};

class HeifThumbnail : public ::testing::TestWithParam<HeifThumbnailCase> {};

// The embedded thumbnail serves a thumbnail request when it covers the fit (and lies the way the photo does);
// otherwise the photo is decoded whole. Either way the full size is the photo's as shown.
TEST_P(HeifThumbnail, ServesAThumbnailRequestOnlyWhenItCoversTheFit) {
    const HeifThumbnailCase& c = GetParam();
    const Bitmap picture = testing::makePatternBitmap(640, 480);
    const std::vector<std::uint8_t> bytes =
        testing::encodeTestHeif(picture, {.orientation = c.orientation, .thumbnailBound = c.thumbnailBound});
    const DecodedPhoto small = decodePhoto(bytes, {.fitBound = 130, .fast = true});
    EXPECT_EQ((PhotoSize{small.pixels.width(), small.pixels.height()}), c.pixels);
    EXPECT_EQ(small.fullSize, c.fullSize);
    EXPECT_TRUE(allOpaque(small.pixels));
    // The thumbnail shows the photo the same way up: its corners have the photo's corner colours.
    const Bitmap whole = decodePhoto(bytes).pixels;
    ASSERT_EQ((PhotoSize{whole.width(), whole.height()}), c.fullSize);
    const int right = small.pixels.width() - 1;
    const int bottom = small.pixels.height() - 1;
    for (const auto& [x, y, wx, wy] :
         {std::array{2, 2, 2 * whole.width() / small.pixels.width(), 2 * whole.height() / small.pixels.height()},
          {right - 2, bottom - 2, whole.width() - 3, whole.height() - 3}}) {
        for (int shift : {8, 16}) {
            EXPECT_NEAR(static_cast<int>((small.pixels.pixel(x, y) >> shift) & 0xFF),
                        static_cast<int>((whole.pixel(wx, wy) >> shift) & 0xFF),
                        24)
                << c.name << " at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files,
                         HeifThumbnail,
                         ::testing::Values(HeifThumbnailCase{"LargeEnough", 1, 160, {160, 120}, {640, 480}},
                                           HeifThumbnailCase{"LargeEnoughTurned", 6, 160, {120, 160}, {480, 640}},
                                           HeifThumbnailCase{"TooSmall", 1, 96, {640, 480}, {640, 480}},
                                           HeifThumbnailCase{"None", 1, 0, {640, 480}, {640, 480}}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---------------------------------------------------------------------------------------------------- all formats

struct FormatSample {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

std::vector<FormatSample> oneOfEachFormat(const Bitmap& picture) {
    return {{"jpeg", testing::encodeTestJpeg(picture)},
            {"png", testing::encodeTestPngOf(picture)},
            {"webp", testing::encodeTestWebp(picture, {.lossless = true})},
            {"heic", testing::encodeTestHeif(picture)},
            {"avif", testing::encodeTestHeif(picture, {.avif = true})}};
}

// The format is in the bytes, not the name: each format under every other format's name decodes as itself.
TEST(PhotoFormats, TheNameDoesNotDecideTheFormat) {
    testing::TempDir dir;
    const Bitmap picture = testing::makePatternBitmap(48, 32);
    for (const FormatSample& sample : oneOfEachFormat(picture)) {
        const Bitmap expected = decodePhoto(sample.bytes).pixels;
        for (const char* name : {"photo.jpg", "photo.png", "photo.heic", "photo.webp", "photo"}) {
            testing::writeBytes(dir / name, sample.bytes);
            EXPECT_EQ(decodePhotoFile(dir / name).pixels, expected) << sample.name << " as " << name;
        }
    }
    // And a PNG named .jpg is the PNG's own pixels, not a failed JPEG.
    testing::writeBytes(dir / "screenshot.jpg", testing::encodeTestPngOf(picture));
    EXPECT_EQ(decodePhotoFile(dir / "screenshot.jpg").pixels, picture);
}

// The pixel cap holds for every format, judged from the header before the pixels are decoded.
TEST(PhotoFormats, EveryFormatHonoursThePixelCap) {
    const Bitmap picture = testing::makePatternBitmap(48, 32);  // 1536 pixels
    for (const FormatSample& sample : oneOfEachFormat(picture)) {
        EXPECT_NO_THROW((void)decodePhoto(sample.bytes, {.maxPixels = 1536})) << sample.name;
        try {
            (void)decodePhoto(sample.bytes, {.maxPixels = 1535});
            ADD_FAILURE() << sample.name << " decoded past the cap";
        } catch (const ImageDecodeError& error) {
            EXPECT_NE(std::string(error.what()).find("너무 큽니다"), std::string::npos) << error.what();
        }
    }
}

// Formats whose decoders hold the whole picture have ceilings of their own below the cap, so that placing any one
// photo stays within a few hundred megabytes: PNG and WebP 100 megapixels, a HEIF image libheif decodes 50 (and a
// thumbnail's lower ceiling, half of it for libheif). Each is refused from its header, naming its ceiling.
TEST(PhotoFormats, FormatsDecodedWholeHaveCeilingsOfTheirOwn) {
    std::vector<std::uint8_t> png = testing::pngSignature();
    for (const auto& chunk : {testing::pngChunk("IHDR", testing::pngHeaderData(10001, 10000, 8, 2)),
                              testing::pngChunk("IDAT", testing::zlibCompress({0, 0, 0, 0})),
                              testing::pngChunk("IEND", {})}) {
        png.insert(png.end(), chunk.begin(), chunk.end());
    }
    // A lossless bitstream's header: width - 1 and height - 1 in 14 bits each, after the 0x2F signature.
    const std::uint32_t sides = 10000u | (9999u << 14);
    std::vector<std::uint8_t> webp = {'R', 'I', 'F', 'F', 21,  0, 0, 0, 'W', 'E', 'B',
                                      'P', 'V', 'P', '8', 'L', 9, 0, 0, 0,   0x2F};
    for (int shift = 0; shift < 32; shift += 8) {
        webp.push_back(static_cast<std::uint8_t>(sides >> shift));
    }
    webp.resize(webp.size() + 5, 0);
    const std::vector<std::uint8_t> heic =
        testing::withHeifStoredSize(testing::encodeTestHeif(testing::makePatternBitmap(64, 48)), 8000, 7000);
    const std::vector<std::uint8_t> smallHeic =
        testing::withHeifStoredSize(testing::encodeTestHeif(testing::makePatternBitmap(64, 48)), 3000, 2000);
    const struct {
        const char* name;
        const std::vector<std::uint8_t>& bytes;
        std::uint64_t wholeCeiling;
        const char* ceiling;
    } cases[] = {{"png", png, kMaxWholeDecodePixels, "100,000,000"},
                 {"webp", webp, kMaxWholeDecodePixels, "100,000,000"},
                 {"heic", heic, kMaxWholeDecodePixels, "50,000,000"},
                 {"heic of 6 MP for a thumbnail of at most 10", smallHeic, 10'000'000, "5,000,000"}};
    for (const auto& c : cases) {
        try {
            (void)decodePhoto(c.bytes, {.fitBound = 130, .maxWholePixels = c.wholeCeiling});
            ADD_FAILURE() << c.name << " decoded past its ceiling";
        } catch (const ImageDecodeError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find("너무 큽니다"), std::string::npos) << c.name << ": " << text;
            if (std::string_view(c.name) != "png") {  // libpng's refusal names the sides only
                EXPECT_NE(text.find(c.ceiling), std::string::npos) << c.name << ": " << text;
            }
        }
    }
}

struct UnknownCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* found;
};

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// Anything else is refused with a text the user can read after the program's own lead: what it is, if known.
TEST(PhotoFormats, OtherFilesAreRefusedSayingWhatTheyAre) {
    using namespace std::string_view_literals;
    const UnknownCase cases[] = {
        {"empty", {}, "(빈 파일입니다)"},
        {"text", bytesOf("hello\n"), "(처음 바이트: 68 65 6C 6C 6F 0A)"},
        {"gif", bytesOf("GIF89a\x10\0\x10\0"sv), "(GIF 그림입니다)"},
        {"bmp", bytesOf("BM\x36\0\0\0"sv), "(BMP 그림입니다)"},
        {"tiff", bytesOf("II*\0\x08\0\0\0"sv), "(TIFF 그림 또는 카메라 RAW 파일입니다)"},
        {"mov",
         bytesOf("\0\0\0\x14"
                 "ftypqt  \0\0\0\0qt  "sv),
         "(ISO-BMFF 파일 (브랜드 qt  )입니다)"},
        {"avi", bytesOf("RIFF\0\0\0\0AVI LIST"sv), "(RIFF 파일 (AVI )입니다)"},
        {"cut png signature", bytesOf("\x89PNG\r\n\x1a"sv), "(처음 바이트: 89 50 4E 47 0D 0A 1A)"},
    };
    testing::TempDir dir;
    for (const UnknownCase& c : cases) {
        testing::writeBytes(dir / "photo.jpg", c.bytes);
        for (const bool fromFile : {false, true}) {
            try {
                (void)(fromFile ? decodePhotoFile(dir / "photo.jpg") : decodePhoto(c.bytes));
                ADD_FAILURE() << c.name << " decoded";
            } catch (const ImageDecodeError& error) {
                const std::string text = error.what();
                EXPECT_EQ(text.rfind("지원하지 않는 사진 형식입니다 ", 0), 0u) << text;
                EXPECT_NE(text.find(c.found), std::string::npos) << c.name << ": " << text;
            }
        }
    }
}

// Files that claim a format and then break it: a clear error from the bytes and from the file, never a crash, a
// hang or a half-decoded photo.
struct HostileCase {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t keep) {
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

std::vector<std::uint8_t> withByteFlipped(std::vector<std::uint8_t> bytes, std::size_t at) {
    bytes.at(at) ^= 0x5A;
    return bytes;
}

void putLittle(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A WebP with an extended header announcing a canvas of width x height and no picture behind it.
std::vector<std::uint8_t> webpCanvasOnly(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> vp8x = {'V', 'P', '8', 'X'};
    putLittle(vp8x, 10, 4);
    putLittle(vp8x, 0, 4);  // no flags
    putLittle(vp8x, width - 1, 3);
    putLittle(vp8x, height - 1, 3);
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
    putLittle(out, static_cast<std::uint32_t>(4 + vp8x.size()), 4);
    out.insert(out.end(), {'W', 'E', 'B', 'P'});
    out.insert(out.end(), vp8x.begin(), vp8x.end());
    return out;
}

std::vector<HostileCase> hostileCases() {
    const Bitmap picture = testing::makePatternBitmap(64, 48);
    const std::vector<std::uint8_t> png = testing::encodeTestPngOf(picture);
    const std::vector<std::uint8_t> webp = testing::encodeTestWebp(picture);
    const std::vector<std::uint8_t> heic = testing::encodeTestHeif(picture);
    std::vector<std::uint8_t> hugePng = testing::pngSignature();
    for (const auto& chunk : {testing::pngChunk("IHDR", testing::pngHeaderData(20000, 15000, 8, 6)),
                              testing::pngChunk("IDAT", testing::zlibCompress(std::vector<std::uint8_t>(4096))),
                              testing::pngChunk("IEND", {})}) {
        hugePng.insert(hugePng.end(), chunk.begin(), chunk.end());
    }
    std::vector<std::uint8_t> badCrc = png;
    badCrc[badCrc.size() - 13] ^= 0x40;  // the last IDAT's CRC
    return {
        {"png cut in half", cut(png, png.size() / 2)},
        {"png header only", cut(png, 33)},
        {"png of 300 megapixels", hugePng},
        {"png with a bad crc", badCrc},
        {"webp cut in half", cut(webp, webp.size() / 2)},
        {"webp header only", cut(webp, 12)},
        {"webp canvas of 268 megapixels", webpCanvasOnly(16384, 16384)},
        {"webp canvas without a picture", webpCanvasOnly(64, 48)},
        {"webp with a broken bitstream", withByteFlipped(webp, 23)},
        {"heic cut in half", cut(heic, heic.size() / 2)},
        {"heic brand only", cut(heic, 40)},
        {"heic of 208 megapixels", testing::withHeifStoredSize(heic, 16000, 13000)},
        {"heic wider than libheif reads", testing::withHeifStoredSize(heic, 40000, 100)},
    };
}

TEST(PhotoFormats, BrokenFilesOfEveryFormatAreRefusedCleanly) {
    testing::TempDir dir;
    for (const HostileCase& c : hostileCases()) {
        EXPECT_THROW((void)decodePhoto(c.bytes), ImageDecodeError) << c.name;
        EXPECT_THROW((void)decodePhoto(c.bytes, {.fitBound = 130, .fast = true}), ImageDecodeError) << c.name;
        testing::writeBytes(dir / "photo", c.bytes);
        EXPECT_THROW((void)decodePhotoFile(dir / "photo"), ImageDecodeError) << c.name;
    }
}

// Files read whole are bounded before a byte is read: by the caller's limit, and by the format's own ceiling.
TEST(PhotoFormats, FilesReadWholeAreBoundedBeforeReading) {
    testing::TempDir dir;
    const std::vector<std::uint8_t> png = testing::encodeTestPngOf(testing::makePatternBitmap(64, 48));
    testing::writeBytes(dir / "photo.png", png);
    EXPECT_NO_THROW((void)decodePhotoFile(dir / "photo.png", {.maxFileBytes = png.size()}));
    EXPECT_THROW((void)decodePhotoFile(dir / "photo.png", {.maxFileBytes = png.size() - 1}), ImageDecodeError);
    // A sparse file past the ceiling: refused from its size alone, in no time and no memory.
    testing::writeBytes(dir / "huge.png", png);
    ASSERT_EQ(::truncate((dir / "huge.png").c_str(), static_cast<off_t>(kMaxWholePhotoFileBytes + 1)), 0);
    try {
        (void)decodePhotoFile(dir / "huge.png");
        ADD_FAILURE() << "a file past the ceiling was read";
    } catch (const ImageDecodeError& error) {
        EXPECT_NE(std::string(error.what()).find("너무 큽니다"), std::string::npos) << error.what();
    }
}

// Only regular files are read, and nothing waits for a writer: a pipe under a photo's name is refused at once.
TEST(PhotoFormats, APipeOrAFolderUnderAPhotoNameIsRefusedAtOnce) {
    testing::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.heic").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.png");
    for (const char* name : {"pipe.heic", "folder.png"}) {
        try {
            (void)decodePhotoFile(dir / name);
            ADD_FAILURE() << name << " was read";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("파일을 열 수 없습니다"), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace tessaly::imaging
