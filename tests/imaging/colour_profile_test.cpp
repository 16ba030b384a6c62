// Photos described in another colour space than sRGB, through the one decoder: each format's description found and
// applied, compared with conversions that are not ours, Little CMS's jpgicc for JPEG and Pillow's ImageCms for the
// rest, of the same file. Fixtures are small and made here; their pictures are smooth, so that what a lossy
// format's round trip changes stays below the tolerances, which are stated with each table.
#include "imaging/colour_profile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/image_decode_error.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/parallel_items.h"
#include "imaging/photo_decoder.h"
#include "support/external_decoders.h"
#include "support/temp_dir.h"
#include "support/test_colour.h"
#include "support/test_heif.h"
#include "support/test_jpeg.h"
#include "support/test_png.h"
#include "support/test_webp.h"

namespace tessaly::imaging {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

int maxDifference(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) {
        return 256;
    }
    int worst = 0;
    for (std::size_t i = 0; i < a.pixelCount(); ++i) {
        for (int shift : {0, 8, 16, 24}) {
            worst = std::max(worst,
                             std::abs(static_cast<int>((a.data()[i] >> shift) & 0xFF) -
                                      static_cast<int>((b.data()[i] >> shift) & 0xFF)));
        }
    }
    return worst;
}

Bitmap picture() {
    return testing::makeColourfulBitmap(64, 48);
}

Bytes jpegOf(const Bitmap& pixels, bool grey = false) {
    return testing::encodeTestJpeg(pixels, {.quality = 95, .greyscale = grey, .fullResolutionChroma = true});
}

void putBig(Bytes& out, std::uint32_t value) {
    for (int shift : {24, 16, 8, 0}) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

Bytes iccpChunkData(const Bytes& profile) {
    Bytes data = {'I', 'C', 'C', ' ', 'P', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
    const Bytes packed = testing::zlibCompress(profile);
    data.insert(data.end(), packed.begin(), packed.end());
    return data;
}

// A lossless 8-bit RGB PNG of pixels with these chunks ahead of its pixels.
Bytes pngOf(const Bitmap& pixels, std::vector<Bytes> chunks) {
    testing::TestPngRecipe recipe;
    recipe.width = pixels.width();
    recipe.height = pixels.height();
    recipe.colourType = 2;
    recipe.bitDepth = 8;
    recipe.chunksBeforeImage = std::move(chunks);
    recipe.sample = [&pixels](int x, int y) {
        const std::uint32_t p = pixels.pixel(x, y);
        return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>((p >> 16) & 0xFF),
                                            static_cast<std::uint16_t>((p >> 8) & 0xFF),
                                            static_cast<std::uint16_t>(p & 0xFF),
                                            0};
    };
    return testing::encodeTestPng(recipe);
}

// cHRM of Display P3's chromaticities with gAMA 1/2.2.
std::vector<Bytes> p3ChromaticityChunks() {
    Bytes chrm;
    for (double value : {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060}) {
        putBig(chrm, static_cast<std::uint32_t>(value * 100000 + 0.5));
    }
    Bytes gama;
    putBig(gama, 45455);
    return {testing::pngChunk("cHRM", chrm), testing::pngChunk("gAMA", gama)};
}

// A DCF camera's Exif block saying Adobe RGB: IFD0 points to the Exif IFD, whose ColorSpace is 0xFFFF and whose
// interoperability IFD has the index "R03".
Bytes adobeRgbExif(const char* index = "R03", std::uint16_t colourSpace = 0xFFFF) {
    Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put16 = [&tiff](std::uint32_t v) {
        tiff.push_back(static_cast<std::uint8_t>(v));
        tiff.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        put16(tag);
        put16(type);
        put32(count);
        put32(value);
    };
    // IFD0 at 8 (one entry), the Exif IFD at 26 (two entries), the interoperability IFD at 56.
    put16(1);
    entry(0x8769, 4, 1, 26);
    put32(0);
    put16(2);
    entry(0xA001, 3, 1, colourSpace);
    entry(0xA005, 4, 1, 56);
    put32(0);
    put16(1);
    put16(0x0001);
    put16(2);
    put32(4);
    tiff.insert(tiff.end(), index, index + 3);
    tiff.push_back(0);
    put32(0);
    static constexpr std::uint8_t kHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    Bytes payload(sizeof kHeader + tiff.size());
    std::copy(std::begin(kHeader), std::end(kHeader), payload.begin());
    std::copy(tiff.begin(), tiff.end(), payload.begin() + sizeof kHeader);
    return payload;
}

// ---------------------------------------------------------------------------------------------- found and applied

enum class Oracle { Jpgicc, PillowEmbedded, PillowWithProfile, HeifConvertWithProfile };

struct ConvertedCase {
    const char* name;
    const char* fileName;
    std::function<Bytes()> file;
    Oracle oracle;
    // The profile the oracle converts from when the file does not embed one it can read.
    std::function<Bytes()> oracleProfile;
    // Largest difference of a channel from the oracle, in steps of 255: jpgicc's quality-100 re-encoding moves a
    // step or two; heif-convert's chroma upsampling differs from libheif's RGB by up to two.
    int tolerance;
};

std::vector<ConvertedCase> convertedCases() {
    const auto p3 = [] { return testing::displayP3Profile(); };
    const auto heic = [](testing::TestHeifOptions options) {
        return [options] { return testing::encodeTestHeif(picture(), options); };
    };
    return {
        {"JpegDisplayP3",
         "photo.jpg",
         [] { return testing::withIccProfile(jpegOf(picture()), testing::displayP3Profile()); },
         Oracle::Jpgicc,
         nullptr,
         3},
        {"JpegAdobeRgbInSevenSegmentsBackwards",
         "photo.jpg",
         [] { return testing::withIccProfile(jpegOf(picture()), testing::adobeRgbProfile(), 90, true); },
         Oracle::Jpgicc,
         nullptr,
         3},
        {"JpegAdobeRgbSaidOnlyByExif",
         "photo.jpg",
         [] { return testing::withApp1(jpegOf(picture()), adobeRgbExif()); },
         Oracle::Jpgicc,
         [] { return testing::adobeRgbProfile(); },
         3},
        {"JpegGreyWithGreyProfile",
         "photo.jpg",
         [] { return testing::withIccProfile(jpegOf(picture(), true), testing::greyProfile(1.8)); },
         Oracle::Jpgicc,
         nullptr,
         3},
        {"JpegCmykWithPressProfile",
         "photo.jpg",
         [] {
             return testing::withIccProfile(testing::encodeCmykJpeg(64, 48, testing::CmykJpegKind::Plain),
                                            testing::pressProfile());
         },
         Oracle::Jpgicc,
         nullptr,
         3},
        {"JpegAdobeInvertedCmykWithPressProfile",
         "photo.jpg",
         [] {
             return testing::withIccProfile(testing::encodeCmykJpeg(64, 48, testing::CmykJpegKind::AdobeInverted),
                                            testing::pressProfile());
         },
         Oracle::Jpgicc,
         nullptr,
         3},
        {"JpegAdobeYcckWithPressProfile",
         "photo.jpg",
         [] {
             return testing::withIccProfile(testing::encodeCmykJpeg(64, 48, testing::CmykJpegKind::AdobeYcck),
                                            testing::pressProfile());
         },
         Oracle::Jpgicc,
         nullptr,
         3},
        {"PngIccpDisplayP3",
         "photo.png",
         [] { return pngOf(picture(), {testing::pngChunk("iCCP", iccpChunkData(testing::displayP3Profile()))}); },
         Oracle::PillowEmbedded,
         nullptr,
         1},
        {"PngChrmAndGama",
         "photo.png",
         [] { return pngOf(picture(), p3ChromaticityChunks()); },
         Oracle::PillowWithProfile,
         [] { return testing::rgbGammaProfile(0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 1 / 0.45455); },
         1},
        {"WebpIccpDisplayP3",
         "photo.webp",
         [] {
             return testing::encodeTestWebp(picture(), {.lossless = true, .iccProfile = testing::displayP3Profile()});
         },
         Oracle::PillowEmbedded,
         nullptr,
         1},
        {"HeicProfDisplayP3",
         "photo.heic",
         heic({.iccProfile = testing::displayP3Profile()}),
         Oracle::HeifConvertWithProfile,
         p3,
         3},
        {"HeicNclxDisplayP3",
         "photo.heic",
         heic({.nclxPrimaries = 12, .nclxTransfer = 13}),
         Oracle::HeifConvertWithProfile,
         p3,
         3},
        {"HeicNclxBt2020Sdr",
         "photo.heic",
         heic({.nclxPrimaries = 9, .nclxTransfer = 14}),
         Oracle::HeifConvertWithProfile,
         [] { return testing::bt2020Profile(); },
         3},
        {"AvifNclxDisplayP3",
         "photo.avif",
         heic({.avif = true, .nclxPrimaries = 12, .nclxTransfer = 13}),
         Oracle::HeifConvertWithProfile,
         p3,
         3},
    };
}

Bitmap oraclePixels(const ConvertedCase& c, const fs::path& file, const fs::path& dir) {
    fs::path profile;
    if (c.oracleProfile) {
        profile = dir / "oracle.icc";
        testing::writeBytes(profile, c.oracleProfile());
    }
    switch (c.oracle) {
        case Oracle::Jpgicc:
            return testing::jpgiccPixels(file, profile);
        case Oracle::PillowEmbedded:
        case Oracle::PillowWithProfile:
            return testing::pillowSrgbPixels(file, profile);
        case Oracle::HeifConvertWithProfile:
            break;
    }
    // heif-convert's pixels as stored, then Pillow converts them.
    const fs::path stored = dir / "stored.png";
    testing::writeBytes(stored, testing::encodeTestPngOf(testing::heifConvertPixels(file)));
    return testing::pillowSrgbPixels(stored, profile);
}

class ColourConverted : public ::testing::TestWithParam<ConvertedCase> {};

TEST_P(ColourConverted, MatchesLittleCmsThroughAnotherProgram) {
    const ConvertedCase& c = GetParam();
    const testing::TempDir dir;
    const Bytes bytes = c.file();
    const fs::path file = dir / c.fileName;
    testing::writeBytes(file, bytes);

    const DecodedPhoto photo = decodePhotoFile(file);
    EXPECT_EQ(photo.colour, ColourHandling::Converted);
    EXPECT_EQ(decodePhoto(bytes).pixels, photo.pixels);
    const Bitmap oracle = oraclePixels(c, file, dir.path());
    EXPECT_LE(maxDifference(photo.pixels, oracle), c.tolerance);
    const testing::ColourDifference difference = testing::colourDifference(photo.pixels, oracle);
    EXPECT_LT(difference.mean, 0.5) << "p95 " << difference.p95;
    // The fixture is one whose conversion shows: its numbers read as sRGB are far from the oracle's.
    if (c.oracle == Oracle::Jpgicc && std::string(c.name).find("Cmyk") == std::string::npos) {
        EXPECT_GT(maxDifference(decodeJpeg(bytes), oracle), 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ColourConverted, ::testing::ValuesIn(convertedCases()), [](const auto& paramInfo) {
    return std::string(paramInfo.param.name);
});

// A thumbnail is converted too, after the reduced decode: its colours are the whole photo's.
TEST(ColourConverted, AThumbnailDecodeIsConvertedAfterTheReduction) {
    const Bitmap large = testing::makeColourfulBitmap(640, 480);
    for (const Bytes& bytes :
         {testing::withIccProfile(jpegOf(large), testing::displayP3Profile()),
          testing::encodeTestHeif(large, {.thumbnailBound = 160, .nclxPrimaries = 12, .nclxTransfer = 13})}) {
        const DecodedPhoto whole = decodePhoto(bytes);
        const DecodedPhoto small = decodePhoto(bytes, {.fitBound = 130, .fast = true});
        EXPECT_EQ(small.colour, ColourHandling::Converted);
        ASSERT_LT(small.pixels.width(), whole.pixels.width());
        for (const auto& [fx, fy] : {std::pair{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.5}, {0.1, 0.9}, {0.9, 0.9}}) {
            const std::uint32_t a = small.pixels.pixel(static_cast<int>(fx * small.pixels.width()),
                                                       static_cast<int>(fy * small.pixels.height()));
            const std::uint32_t b = whole.pixels.pixel(static_cast<int>(fx * whole.pixels.width()),
                                                       static_cast<int>(fy * whole.pixels.height()));
            for (int shift : {0, 8, 16}) {
                EXPECT_NEAR(static_cast<int>((a >> shift) & 0xFF), static_cast<int>((b >> shift) & 0xFF), 6);
            }
        }
    }
}

// A whole JPEG is converted band by band while libjpeg decodes the rows below, on two threads, and colours met
// before are taken from Little CMS's earlier results: every pixel comes out as one conversion of the whole decoded
// picture by Little CMS gives it, to the bit, whatever the kind of JPEG and however its rows fall into bands (the
// sides are not multiples of a band or of an MCU; the photo is above the million pixels that the remembered results
// need).
TEST(ColourConverted, BandsConvertedDuringTheDecodeEqualOneWholeConversion) {
    constexpr int kWidth = 1283;
    constexpr int kHeight = 819;
    const Bitmap large = testing::makeColourfulBitmap(kWidth, kHeight);
    struct Case {
        const char* name;
        Bytes file;
        Bytes profile;
        SampleLayout layout;
    };
    const Case cases[] = {
        {"Display P3, 4:2:0",
         testing::withIccProfile(testing::encodeTestJpeg(large, {.quality = 90}), testing::displayP3Profile()),
         testing::displayP3Profile(),
         SampleLayout::Rgb},
        {"Adobe RGB, progressive 4:4:4",
         testing::withIccProfile(
             testing::encodeTestJpeg(large, {.quality = 90, .progressive = true, .fullResolutionChroma = true}),
             testing::adobeRgbProfile()),
         testing::adobeRgbProfile(),
         SampleLayout::Rgb},
        {"grey",
         testing::withIccProfile(jpegOf(large, true), testing::greyProfile(1.8)),
         testing::greyProfile(1.8),
         SampleLayout::Grey},
        {"CMYK",
         testing::withIccProfile(testing::encodeCmykJpeg(kWidth, kHeight, testing::CmykJpegKind::Plain),
                                 testing::pressProfile()),
         testing::pressProfile(),
         SampleLayout::Cmyk},
        {"YCCK, Adobe-inverted",
         testing::withIccProfile(testing::encodeCmykJpeg(kWidth, kHeight, testing::CmykJpegKind::AdobeYcck),
                                 testing::pressProfile()),
         testing::pressProfile(),
         SampleLayout::CmykInverted},
    };
    for (const Case& c : cases) {
        // The raw decoder's samples, CMYK kept as stored, converted afterwards in one piece.
        JpegDecodeOptions raw;
        raw.onColour = [](SampleLayout, std::span<const std::uint8_t>) { return true; };
        const Bitmap expected = testing::convertedWhole(decodeJpeg(c.file, raw), c.profile, c.layout);
        const testing::TempDir dir;
        testing::writeBytes(dir / "photo.jpg", c.file);
        for (const DecodedPhoto& photo : {decodePhoto(c.file), decodePhotoFile(dir / "photo.jpg")}) {
            EXPECT_EQ(photo.colour, ColourHandling::Converted) << c.name;
            EXPECT_TRUE(photo.pixels == expected)
                << c.name << ": largest difference " << maxDifference(photo.pixels, expected);
        }
        // Decoded side by side, the photos' bands are converted on their own threads: the same pixels.
        std::vector<Bitmap> sideBySide(3);
        forEachItemOnAllCores(sideBySide.size(), [&](std::size_t i) { sideBySide[i] = decodePhoto(c.file).pixels; });
        for (const Bitmap& pixels : sideBySide) {
            EXPECT_TRUE(pixels == expected) << c.name << " side by side";
        }
    }
}

// A tagged JPEG cut short fails half way through its rows while the other thread converts those above: the decode
// reports the fault, and no band is converted after the picture is gone (the sanitizer build would see it).
TEST(ColourConverted, AJpegCutShortFailsWhileItsBandsAreConverted) {
    const Bytes whole =
        testing::withIccProfile(jpegOf(testing::makeColourfulBitmap(1283, 819)), testing::displayP3Profile());
    for (const double kept : {0.3, 0.7, 0.95}) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(kept * whole.size()));
        EXPECT_THROW((void)decodePhoto(cut), ImageDecodeError) << kept;
    }
}

// ---------------------------------------------------------------------------------------------- sRGB costs nothing

struct SrgbCase {
    const char* name;
    Bytes tagged;
    Bytes untagged;
};

// sRGB said any way leaves the numbers as stored, byte for byte, and runs no conversion.
TEST(ColourAsStored, SrgbSaidAnyWayRunsNoConversion) {
    const Bytes jpeg = jpegOf(picture());
    const Bytes png = pngOf(picture(), {});
    const Bytes heic = testing::encodeTestHeif(picture());
    const SrgbCase cases[] = {
        {"jpeg with Little CMS's sRGB", testing::withIccProfile(jpeg, testing::srgbProfile()), jpeg},
        {"jpeg with a tabulated sRGB", testing::withIccProfile(jpeg, testing::tabulatedSrgbProfile()), jpeg},
        {"grey jpeg with an sRGB-curve grey profile",
         testing::withIccProfile(jpegOf(picture(), true), testing::greyProfile(1.0)),
         {}},
        {"png with the sRGB chunk", pngOf(picture(), {testing::pngChunk("sRGB", {0})}), png},
        {"png with an sRGB iCCP",
         pngOf(picture(), {testing::pngChunk("iCCP", iccpChunkData(testing::srgbProfile()))}),
         png},
        {"heic with an sRGB nclx", testing::encodeTestHeif(picture(), {.nclxPrimaries = 1, .nclxTransfer = 13}), heic},
    };
    for (const SrgbCase& c : cases) {
        if (c.untagged.empty()) {
            continue;
        }
        const ColourCounters before = colourCounters();
        const DecodedPhoto photo = decodePhoto(c.tagged);
        EXPECT_EQ(photo.colour, ColourHandling::AsStored) << c.name;
        EXPECT_EQ(colourCounters().picturesConverted, before.picturesConverted) << c.name;
        EXPECT_EQ(photo.pixels, decodePhoto(c.untagged).pixels) << c.name;
    }
    // A grey profile of another curve than sRGB's is not sRGB: the check looks at the curve.
    EXPECT_EQ(decodePhoto(cases[2].tagged).colour, ColourHandling::Converted);
}

TEST(ColourAsStored, SrgbProfilesAreRecognisedAndOthersAreNot) {
    const auto handlingOf = [](const Bytes& profile) {
        PhotoColour colour;
        colour.kind = PhotoColour::Kind::IccProfile;
        colour.iccProfile = profile;
        return prepareColour(colour, SampleLayout::Rgb).handling;
    };
    EXPECT_EQ(handlingOf(testing::srgbProfile()), ColourHandling::AsStored);
    EXPECT_EQ(handlingOf(testing::tabulatedSrgbProfile()), ColourHandling::AsStored);
    EXPECT_EQ(handlingOf(testing::displayP3Profile()), ColourHandling::Converted);
    EXPECT_EQ(handlingOf(testing::adobeRgbProfile()), ColourHandling::Converted);
    EXPECT_EQ(handlingOf(testing::rgbGammaProfile(0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 2.2)),
              ColourHandling::Converted);
    EXPECT_NE(handlingOf(testing::pressProfile()), ColourHandling::AsStored);
    const Bytes srgb = testing::srgbProfile();
    EXPECT_NE(handlingOf(Bytes(srgb.begin(), srgb.begin() + 200)), ColourHandling::AsStored);
}

// A folder of photos with one profile builds one conversion, however many threads decode them at once.
TEST(ColourConverted, PhotosOfOneProfileShareOneConversion) {
    const Bytes bytes = testing::withIccProfile(jpegOf(picture()), testing::displayP3ProfileWithWhite(0.3128, 0.3291));
    const ColourCounters before = colourCounters();
    std::vector<Bitmap> decoded(24);
    forEachItemOnAllCores(decoded.size(), [&](std::size_t i) { decoded[i] = decodePhoto(bytes).pixels; });
    const ColourCounters after = colourCounters();
    EXPECT_EQ(after.conversionsBuilt - before.conversionsBuilt, 1u);
    EXPECT_EQ(after.picturesConverted - before.picturesConverted, decoded.size());
    for (const Bitmap& pixels : decoded) {
        EXPECT_EQ(pixels, decoded.front());
    }
}

// ---------------------------------------------------------------------------------------------- unusable: as sRGB

struct UnusableCase {
    const char* name;
    Bytes tagged;
    Bytes untagged;
    ColourHandling handling;
};

std::vector<UnusableCase> unusableCases() {
    const Bytes jpeg = jpegOf(picture());
    const Bytes png = pngOf(picture(), {});
    const Bytes webp = testing::encodeTestWebp(picture(), {.lossless = true});
    const Bytes heic = testing::encodeTestHeif(picture());
    const Bytes p3 = testing::displayP3Profile();
    Bytes garbage(600);
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    // Every entry of the tag table (its count at 128, then signature, offset and size) points past the end.
    Bytes tagsOutside = p3;
    const std::size_t tags = static_cast<std::size_t>(tagsOutside[130]) << 8 | tagsOutside[131];
    for (std::size_t i = 0; i < tags; ++i) {
        tagsOutside[132 + 12 * i + 4] = 0x7F;
    }
    const std::vector<Bytes> parts = testing::iccSegments(p3, 200);
    Bytes damagedStream = iccpChunkData(p3);
    damagedStream[damagedStream.size() / 2] ^= 0xFF;
    Bytes bomb = {'b', 0, 0};
    const Bytes zeros = testing::zlibCompress(Bytes(kMaxColourProfileBytes + 1));
    bomb.insert(bomb.end(), zeros.begin(), zeros.end());
    return {
        {"jpeg profile cut short",
         testing::withIccProfile(jpeg, Bytes(p3.begin(), p3.begin() + 300)),
         jpeg,
         ColourHandling::Unusable},
        {"jpeg profile of garbage", testing::withIccProfile(jpeg, garbage), jpeg, ColourHandling::Unusable},
        {"jpeg profile whose tags lie outside it",
         testing::withIccProfile(jpeg, tagsOutside),
         jpeg,
         ColourHandling::Unusable},
        {"jpeg of RGB with a CMYK profile",
         testing::withIccProfile(jpeg, testing::pressProfile()),
         jpeg,
         ColourHandling::Unusable},
        {"jpeg with a profile segment missing",
         testing::withSegments(jpeg, {parts[0], parts[2]}),
         jpeg,
         ColourHandling::AsStored},
        {"jpeg with a profile segment twice",
         testing::withSegments(jpeg, {parts[0], parts[1], parts[1], parts[2]}),
         jpeg,
         ColourHandling::AsStored},
        {"jpeg whose Exif says R98", testing::withApp1(jpeg, adobeRgbExif("R98")), jpeg, ColourHandling::AsStored},
        {"png iCCP of garbage",
         pngOf(picture(), {testing::pngChunk("iCCP", iccpChunkData(garbage))}),
         png,
         ColourHandling::Unusable},
        {"png iCCP with a damaged stream",
         pngOf(picture(), {testing::pngChunk("iCCP", damagedStream)}),
         png,
         ColourHandling::Unusable},
        {"png iCCP inflating past the cap",
         pngOf(picture(), {testing::pngChunk("iCCP", bomb)}),
         png,
         ColourHandling::Unusable},
        {"webp ICCP of garbage",
         testing::encodeTestWebp(picture(), {.lossless = true, .iccProfile = garbage}),
         webp,
         ColourHandling::Unusable},
        {"heic prof of garbage",
         testing::encodeTestHeif(picture(), {.iccProfile = garbage}),
         heic,
         ColourHandling::Unusable},
        // Found by heif_photo_fuzzer (a leak): libheif refuses primaries it does not know and still hands over the
        // nclx box it read.
        {"heic nclx of unknown primaries",
         testing::encodeTestHeif(picture(), {.nclxPrimaries = 200, .nclxTransfer = 13}),
         heic,
         ColourHandling::Unusable},
        {"heic nclx of an unknown transfer",
         testing::encodeTestHeif(picture(), {.nclxPrimaries = 12, .nclxTransfer = 99}),
         heic,
         ColourHandling::Unusable},
    };
}

// A description that cannot be used leaves the photo as sRGB: never an error, the untagged file's very pixels.
TEST(ColourUnusable, ThePhotoIsUsedAsSrgb) {
    for (const UnusableCase& c : unusableCases()) {
        DecodedPhoto photo;
        ASSERT_NO_THROW(photo = decodePhoto(c.tagged)) << c.name;
        EXPECT_EQ(photo.colour, c.handling) << c.name;
        EXPECT_EQ(photo.pixels, decodePhoto(c.untagged).pixels) << c.name;
        EXPECT_EQ(decodePhoto(c.tagged, {.fitBound = 16, .fast = true}).colour, c.handling) << c.name;
    }
}

// A CMYK JPEG without a profile comes out through the plain formula, inverted as Adobe's marker says.
TEST(ColourCmyk, WithoutAProfileThePlainFormulaServes) {
    const Bytes plain = testing::encodeCmykJpeg(32, 24, testing::CmykJpegKind::Plain);
    const Bytes inverted = testing::encodeCmykJpeg(32, 24, testing::CmykJpegKind::AdobeInverted);
    const DecodedPhoto a = decodePhoto(plain);
    const DecodedPhoto b = decodePhoto(inverted);
    EXPECT_EQ(a.colour, ColourHandling::AsStored);
    // Both hold the same ink: the same colours come out, a step or two apart for the coding.
    EXPECT_LE(maxDifference(a.pixels, b.pixels), 4);
    // No ink at the top left corner is white; full cyan, no magenta, yellow or black at the top right is cyan.
    EXPECT_EQ(a.pixels.pixel(0, 0) | 0x030303u, 0xFFFFFFFFu);
    EXPECT_LE(static_cast<int>((a.pixels.pixel(31, 0) >> 16) & 0xFF), 40);
}

// ---------------------------------------------------------------------------------------------- HDR

// A PQ photo is converted by its primaries with its light taken relative to a 203 cd/m2 white: that white prints
// white, brighter light clips to it, black stays black.
TEST(ColourHdr, PqLightClipsAtReferenceWhite) {
    Bitmap ramp(64, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 64; ++x) {
            const auto v = static_cast<std::uint32_t>(x * 4);
            ramp.setPixel(x, y, 0xFF000000u | v << 16 | v << 8 | v);
        }
    }
    for (const int transfer : {16, 18}) {
        const DecodedPhoto photo =
            decodePhoto(testing::encodeTestHeif(ramp, {.quality = 100, .nclxPrimaries = 9, .nclxTransfer = transfer}));
        EXPECT_EQ(photo.colour, ColourHandling::Converted);
        const auto grey = [&photo](int x) { return static_cast<int>((photo.pixels.pixel(x, 8) >> 8) & 0xFF); };
        EXPECT_LE(grey(0), 3) << transfer;
        EXPECT_GE(grey(62), 250) << transfer;  // signal 0.97: far above white
        // PQ's white is signal 0.58, HLG's 0.75: just under it, not yet white; over it, white.
        const int whiteAt = transfer == 16 ? 37 : 48;
        EXPECT_LT(grey(whiteAt - 6), 240) << transfer;
        EXPECT_GE(grey(whiteAt + 3), 250) << transfer;
    }
}

}  // namespace
}  // namespace tessaly::imaging
