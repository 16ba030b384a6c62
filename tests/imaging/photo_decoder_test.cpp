/*
 * Tests the photo decoding layer: sizing a photo into a 130-pixel square, choosing the coarsest
 * JPEG reduction, decoding with the Exif orientation applied, and falling back to the stored photo
 * when the APP1 data is unusable. Encoded test photos come from `support/test_jpeg.h`, and
 * `orientedByDefinition` gives the expected oriented pixels from a plain `decodeJpeg`. The
 * quadrant picture turns each orientation into a distinct corner pattern for a coarse check, and
 * an exact comparison follows it. The file paths through `decodePhotoFile` are checked against the
 * byte paths.
 */
#include "imaging/photo_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/jpeg_decoder.h"
#include "support/orientation_oracle.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace tessaly::imaging {
namespace {

using testing::ExifByteOrder;

// `expected` is the size `fitWithin` should give for `width` × `height` in a 130 square.
struct FitCase {
    int width, height;
    PhotoSize expected;
};

class FitWithin : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitWithin, FitsTheSquareKeepingAspectWithoutEnlarging) {
    const FitCase& c = GetParam();
    EXPECT_EQ(fitWithin(c.width, c.height, 130), c.expected) << c.width << " x " << c.height;
}

// The longer side goes to 130 and the other scales with rounding: 3000·130/4000 = 97.5 → 98, and
// 260×130 gives exactly 65. A photo already within the square is unchanged, a side of 1 stays at
// least 1 (5000×1 → 130×1), and a zero side gives 0×0.
INSTANTIATE_TEST_SUITE_P(Sizes,
                         FitWithin,
                         ::testing::Values(FitCase{4000, 3000, {130, 98}},  // 97.5 rounds up
                                           FitCase{3000, 4000, {98, 130}},
                                           FitCase{2000, 1500, {130, 98}},
                                           FitCase{260, 130, {130, 65}},
                                           FitCase{131, 131, {130, 130}},
                                           FitCase{130, 130, {130, 130}},
                                           FitCase{50, 20, {50, 20}},
                                           FitCase{1, 1, {1, 1}},
                                           FitCase{5000, 1, {130, 1}},
                                           FitCase{1, 5000, {1, 130}},
                                           FitCase{0, 10, {0, 0}}));

// `denominator` is the expected reduction factor; the rule test only walks 1, 2, 4 and 8.
struct ScaleCase {
    int width, height, denominator;
};

class CoarsestJpegScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(CoarsestJpegScale, PicksTheCoarsestDecodeThatCoversTheFit) {
    const ScaleCase& c = GetParam();
    EXPECT_EQ(coarsestJpegScale(c.width, c.height, 130), c.denominator) << c.width << " x " << c.height;
}

// Traces: 1040/8 = 130 and ⌈780/8⌉ = 98 cover the fit 130×98 exactly, so 8. For 1000×750, 1000/8 =
// 125 < 130, so 4 (250×188). For 300×200 the fit is 130×87; /4 gives 75, too small, so 2
// (150×100). For 200×150, /2 gives 100 < 130, so 1.
INSTANTIATE_TEST_SUITE_P(Sizes,
                         CoarsestJpegScale,
                         ::testing::Values(ScaleCase{4000, 3000, 8},
                                           ScaleCase{1040, 780, 8},
                                           ScaleCase{1000, 750, 4},
                                           ScaleCase{520, 390, 4},
                                           ScaleCase{300, 200, 2},
                                           ScaleCase{200, 150, 1},
                                           ScaleCase{100, 80, 1},
                                           ScaleCase{3000, 4000, 8}));

TEST(CoarsestJpegScaleRule, CoversTheFitAndNoCoarserScaleWould) {
    // The steps of 37 and 41 sample a spread of widths and heights, both odd and even, up to about
    // 2200.
    for (int w = 1; w < 2200; w += 37) {
        for (int h = 1; h < 2200; h += 41) {
            const PhotoSize t = fitWithin(w, h, 130);
            const int n = coarsestJpegScale(w, h, 130);
            // The reduced side is taken as the ceiling of side/n, the size a scaled JPEG decode is
            // checked to reach here.
            ASSERT_GE((w + n - 1) / n, t.width) << w << "x" << h;
            ASSERT_GE((h + n - 1) / n, t.height) << w << "x" << h;
            if (n < 8) {
                const int m = n * 2;
                // Doubling the factor must fall short on at least one side, which makes n the
                // coarsest covering scale.
                ASSERT_TRUE((w + m - 1) / m < t.width || (h + m - 1) / m < t.height) << w << "x" << h;
            }
            // The stored and the turned photo need the same scale: a photo turned by its camera tag is reduced
            // exactly as far.
            const PhotoSize turned = fitWithin(h, w, 130);
            ASSERT_EQ(turned, (PhotoSize{t.height, t.width})) << w << "x" << h;
            // Swapping width and height must give the swapped fit and the same scale, so a
            // side-swapping orientation does not change how far the decode is reduced.
            ASSERT_EQ(coarsestJpegScale(h, w, 130), n) << w << "x" << h;
        }
    }
}

// 48 x 32 in four flat quadrants, each a whole number of 8 x 8 blocks: red, green / blue, white. Every one of the
// eight orientations puts a different colour in the view's top-left corner or its neighbours.
constexpr std::uint32_t kRed = 0xFFFF0000u;
// The colours keep the top byte at 0xFF; `near` compares only the lower three bytes.
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

Bitmap quadrants() {
    Bitmap picture(48, 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 48; ++x) {
            // Top half red | green and bottom half blue | white, split at x = 24 and y = 16, both
            // multiples of 8.
            picture.setPixel(x, y, y < 16 ? (x < 24 ? kRed : kGreen) : (x < 24 ? kBlue : kWhite));
        }
    }
    return picture;
}

// Quality 100 at full chroma resolution: flat blocks come back within a step or two of their colour.
std::vector<std::uint8_t> quadrantsJpeg() {
    return testing::encodeTestJpeg(quadrants(), {.quality = 100, .fullResolutionChroma = true});
}

// True when each of the lower three bytes differs by at most 3, which allows for JPEG rounding;
// the top byte is not compared.
bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3) {
            return false;
        }
    }
    return true;
}

struct OrientedCase {
    const char* name;
    int orientation;
    ExifByteOrder order;
    // The view's corners: top-left, top-right, bottom-left, bottom-right.
    std::uint32_t corners[4];
};

class DecodesOriented : public ::testing::TestWithParam<OrientedCase> {};

// The corners as a viewer shows them, and every pixel where the tag's definition puts the stored one.
TEST_P(DecodesOriented, ShowsThePhotoAsTheTagSays) {
    const OrientedCase& c = GetParam();
    const std::vector<std::uint8_t> plain = quadrantsJpeg();
    const DecodedPhoto photo = decodePhoto(testing::withExifOrientation(plain, c.orientation, c.order));
    // Values 5 to 8 exchange the sides, so 48×32 stored becomes 32×48.
    const bool swapped = c.orientation >= 5;
    ASSERT_EQ(photo.pixels.width(), swapped ? 32 : 48);
    ASSERT_EQ(photo.pixels.height(), swapped ? 48 : 32);
    // With no bound given, `fullSize` is the oriented size of the photo and equals the decoded
    // pixels.
    EXPECT_EQ(photo.fullSize, (PhotoSize{photo.pixels.width(), photo.pixels.height()}));
    EXPECT_EQ(photo.orientation, c.orientation);
    const int right = photo.pixels.width() - 1;
    const int bottom = photo.pixels.height() - 1;
    EXPECT_TRUE(near(photo.pixels.pixel(0, 0), c.corners[0])) << std::hex << photo.pixels.pixel(0, 0);
    EXPECT_TRUE(near(photo.pixels.pixel(right, 0), c.corners[1])) << std::hex << photo.pixels.pixel(right, 0);
    EXPECT_TRUE(near(photo.pixels.pixel(0, bottom), c.corners[2])) << std::hex << photo.pixels.pixel(0, bottom);
    EXPECT_TRUE(near(photo.pixels.pixel(right, bottom), c.corners[3])) << std::hex << photo.pixels.pixel(right, bottom);
    // The exact match against the oracle applied to the plain decode shows that orientation only
    // reorders pixels the JPEG decoder produced, without a second lossy step.
    EXPECT_EQ(photo.pixels, testing::orientedByDefinition(decodeJpeg(plain), c.orientation));
}

// Each orientation is run with both Exif byte orders. For 6 the stored bottom-left (blue) turns
// clockwise to the top-left and the stored top-left (red) to the top-right, giving {blue, red,
// white, green}.
INSTANTIATE_TEST_SUITE_P(
    ExifValues,
    DecodesOriented,
    ::testing::Values(OrientedCase{"AsStoredIntel", 1, ExifByteOrder::Intel, {kRed, kGreen, kBlue, kWhite}},
                      OrientedCase{"MirroredIntel", 2, ExifByteOrder::Intel, {kGreen, kRed, kWhite, kBlue}},
                      OrientedCase{"HalfTurnIntel", 3, ExifByteOrder::Intel, {kWhite, kBlue, kGreen, kRed}},
                      OrientedCase{"FlippedIntel", 4, ExifByteOrder::Intel, {kBlue, kWhite, kRed, kGreen}},
                      OrientedCase{"TransposedIntel", 5, ExifByteOrder::Intel, {kRed, kBlue, kGreen, kWhite}},
                      OrientedCase{"ClockwiseIntel", 6, ExifByteOrder::Intel, {kBlue, kRed, kWhite, kGreen}},
                      OrientedCase{"TransversedIntel", 7, ExifByteOrder::Intel, {kWhite, kGreen, kBlue, kRed}},
                      OrientedCase{"CounterClockwiseIntel", 8, ExifByteOrder::Intel, {kGreen, kWhite, kRed, kBlue}},
                      OrientedCase{"AsStoredMotorola", 1, ExifByteOrder::Motorola, {kRed, kGreen, kBlue, kWhite}},
                      OrientedCase{"MirroredMotorola", 2, ExifByteOrder::Motorola, {kGreen, kRed, kWhite, kBlue}},
                      OrientedCase{"HalfTurnMotorola", 3, ExifByteOrder::Motorola, {kWhite, kBlue, kGreen, kRed}},
                      OrientedCase{"FlippedMotorola", 4, ExifByteOrder::Motorola, {kBlue, kWhite, kRed, kGreen}},
                      OrientedCase{"TransposedMotorola", 5, ExifByteOrder::Motorola, {kRed, kBlue, kGreen, kWhite}},
                      OrientedCase{"ClockwiseMotorola", 6, ExifByteOrder::Motorola, {kBlue, kRed, kWhite, kGreen}},
                      OrientedCase{"TransversedMotorola", 7, ExifByteOrder::Motorola, {kWhite, kGreen, kBlue, kRed}},
                      OrientedCase{
                          "CounterClockwiseMotorola", 8, ExifByteOrder::Motorola, {kGreen, kWhite, kRed, kBlue}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A damaged or foreign APP1 segment never costs a good photo: it decodes as stored, pixel for pixel.
TEST(PhotoDecoder, DamagedExifBlockLeavesThePhotoAsStored) {
    // `good` is a valid orientation-6 payload; the broken cases either damage a copy of it or
    // replace it.
    const std::vector<std::uint8_t> plain = testing::encodeTestJpeg(testing::makePatternBitmap(40, 24));
    const Bitmap stored = decodeJpeg(plain);
    const std::vector<std::uint8_t> good = testing::exifOrientationPayload(6, ExifByteOrder::Motorola);
    std::vector<std::uint8_t> garbage = {'E', 'x', 'i', 'f', 0, 0};
    for (int i = 0; i < 300; ++i) {
        // A fixed, repeatable byte sequence follows the Exif header, so the test behaves the same
        // on every run.
        garbage.push_back(static_cast<std::uint8_t>(i * 7919 >> 3));
    }
    std::vector<std::uint8_t> outside = good;
    outside[testing::kExifIfd0OffsetField] = 0x7F;  // IFD0 about 2 GB further on
    std::vector<std::uint8_t> countTooLarge = good;
    countTooLarge[testing::kExifIfd0Start] = 0x40;  // 16389 entries
    const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>";
    // Each payload is placed in its own APP1 segment of the same plain photo. Expected result for
    // all of them: no exception, the stored pixels, orientation 1 and the stored size 40×24.
    const struct {
        const char* name;
        std::vector<std::uint8_t> payload;
    } cases[] = {
        {"garbage after the Exif header", garbage},
        {"cut inside IFD0", std::vector<std::uint8_t>(good.begin(), good.begin() + 30)},
        {"IFD0 outside the segment", outside},
        {"entry count past the segment", countTooLarge},
        {"orientation 9", testing::exifPayload(ExifByteOrder::Intel, {{0x0112, 3, 1, 9}})},
        {"XMP instead of Exif", std::vector<std::uint8_t>(xmp.begin(), xmp.end())},
        {"empty segment", {}},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes = testing::withApp1(plain, c.payload);
        // It is declared outside `ASSERT_NO_THROW` so the result can be checked after the macro's
        // statement.
        DecodedPhoto photo;
        ASSERT_NO_THROW(photo = decodePhoto(bytes)) << c.name;
        EXPECT_EQ(photo.pixels, stored) << c.name;
        EXPECT_EQ(photo.orientation, 1) << c.name;
        EXPECT_EQ(photo.fullSize, (PhotoSize{40, 24})) << c.name;
        // The same file is overwritten for each case, so the file path is checked on exactly the
        // bytes just decoded in memory.
        testing::writeBytes(dir / "photo.jpg", bytes);
        EXPECT_EQ(decodePhotoFile(dir / "photo.jpg").pixels, stored) << c.name;
    }
}

// Another APP1 segment (XMP) ahead of the Exif one does not hide the tag; the file and its bytes agree.
TEST(PhotoDecoder, FindsTheExifSegmentBehindOtherApp1SegmentsInFilesToo) {
    const std::vector<std::uint8_t> plain = testing::encodeTestJpeg(testing::makePatternBitmap(40, 24));
    const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>";
    // An XMP APP1 segment is added to a photo that already carries orientation 8; the tag must
    // still be found and applied.
    const std::vector<std::uint8_t> bytes =
        testing::withApp1(testing::withExifOrientation(plain, 8), std::vector<std::uint8_t>(xmp.begin(), xmp.end()));
    const Bitmap expected = testing::orientedByDefinition(decodeJpeg(plain), 8);
    EXPECT_EQ(decodePhoto(bytes).pixels, expected);
    testing::TempDir dir;
    testing::writeBytes(dir / "photo.jpg", bytes);
    const DecodedPhoto fromFile = decodePhotoFile(dir / "photo.jpg");
    EXPECT_EQ(fromFile.pixels, expected);
    EXPECT_EQ(fromFile.orientation, 8);
}

// `pixels` is the decoded, oriented size under a bound of 130; `fullSize` is the unreduced
// oriented size.
struct ReducedCase {
    const char* name;
    int width, height, orientation;
    PhotoSize pixels;
    PhotoSize fullSize;
};

class ReducedDecode : public ::testing::TestWithParam<ReducedCase> {};

// With a bound the photo comes at the coarsest scale of its stored sides that covers the fit, then turned; the
// full size is the turned one, from which the caller takes its target.
TEST_P(ReducedDecode, IsTheCoarsestCoveringScaleTurned) {
    const ReducedCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = testing::withExifOrientation(
        testing::encodeTestJpeg(testing::makePatternBitmap(c.width, c.height)), c.orientation, ExifByteOrder::Motorola);
    // With `fitBound` set, the decode is reduced by the coarsest covering scale of the stored
    // sides before orientation is applied.
    const DecodedPhoto photo = decodePhoto(bytes, {.fitBound = 130, .fast = true});
    EXPECT_EQ((PhotoSize{photo.pixels.width(), photo.pixels.height()}), c.pixels);
    EXPECT_EQ(photo.fullSize, c.fullSize);
    // The caller works out its target from `fullSize` alone, so the reduced pixels must be at
    // least that target on both sides.
    const PhotoSize target = fitWithin(photo.fullSize.width, photo.fullSize.height, 130);
    EXPECT_GE(photo.pixels.width(), target.width);
    EXPECT_GE(photo.pixels.height(), target.height);
}

// Trace for PortraitTurnedBack: 750×1000 stored fits as 98×130. At /8, ⌈750/8⌉ = 94 < 98, so the
// decode uses /4 and gives 188×250; orientation 8 turns it to 250×188, and the full size becomes
// 1000×750. SmallHalfTurn already fits, so it stays 90×60.
INSTANTIATE_TEST_SUITE_P(Sizes,
                         ReducedDecode,
                         ::testing::Values(ReducedCase{"LandscapeAsStored", 1040, 780, 1, {130, 98}, {1040, 780}},
                                           ReducedCase{"LandscapeTurned", 1040, 780, 6, {98, 130}, {780, 1040}},
                                           ReducedCase{"LandscapeTransversed", 1040, 780, 7, {98, 130}, {780, 1040}},
                                           ReducedCase{"PortraitTurnedBack", 750, 1000, 8, {250, 188}, {1000, 750}},
                                           ReducedCase{"SmallHalfTurn", 90, 60, 3, {90, 60}, {90, 60}}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(PhotoDecoder, RefusesWhatTheJpegLayerRefuses) {
    // Four failures must throw: bytes that are not a JPEG, a JPEG cut in half, a header claiming
    // 60000×60000 with no image data, and a missing file. The Exif tag on the first three does not
    // stop the JPEG layer's error from reaching the caller.
    EXPECT_THROW((void)decodePhoto(std::vector<std::uint8_t>{'n', 'o', 't'}), ImageDecodeError);
    std::vector<std::uint8_t> cut =
        testing::withExifOrientation(testing::encodeTestJpeg(testing::makePatternBitmap(64, 64)), 6);
    cut.resize(cut.size() / 2);
    EXPECT_THROW((void)decodePhoto(cut), ImageDecodeError);
    EXPECT_THROW((void)decodePhoto(testing::withExifOrientation(testing::jpegHeaderOnly(60000, 60000), 6)),
                 ImageDecodeError);
    testing::TempDir dir;
    EXPECT_THROW((void)decodePhotoFile(dir / "missing.jpg"), std::runtime_error);
}

}  // namespace
}  // namespace tessaly::imaging
