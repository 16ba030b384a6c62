/*
 * Checks that brightness presses brighten by a tenth or darken by a tenth with results rounded
 * down, clipped at 255 and always opaque. The table cases pin the per-pixel definition
 * adjustPixelBrightness, and the same cases run through adjustBrightnessInPlace on a whole bitmap.
 * Other tests show every fast path the processor offers matching that definition for all 2^24
 * colours. They also cover how rgbToHsv and hsvToRgb break ties and round, that step values other
 * than kBrighter and kDarker are refused, and that adjustBrightnessStepsInPlace equals pressing
 * the steps one by one.
 */
#include "imaging/brightness.h"

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/bitmap.h"

namespace tessaly::imaging {
namespace {

// Packs channels as 0xAARRGGBB with alpha forced to 0xFF, the layout the expected values in this
// file use.
constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}
constexpr std::uint32_t grey(std::uint32_t v) {
    return rgb(v, v, v);
}

struct BrightnessCase {
    std::string name;
    std::uint32_t input;
    // Each step is applied to the previous result, so Grey100BrighterThenDarker goes 100 → 110 →
    // 99 (110 × 0.9), not back to 100.
    std::vector<int> steps;  // presses in order
    std::uint32_t expected;
};

// Lets gtest print a failing case by its name instead of as raw bytes.
void PrintTo(const BrightnessCase& c, std::ostream* os) {
    *os << c.name;
}

// Expected values follow from scaling and rounding down: white darkened is 255 × 0.9 = 229.5 →
// 229, and 231 brightened is 254.1 → 254.
std::vector<BrightnessCase> brightnessCases() {
    std::vector<BrightnessCase> cases = {
        {"Grey100Brighter", grey(100), {kBrighter}, grey(110)},
        {"Grey100Darker", grey(100), {kDarker}, grey(90)},
        {"Grey100BrighterThenDarker", grey(100), {kBrighter, kDarker}, grey(99)},
        {"Grey100DarkerThenBrighter", grey(100), {kDarker, kBrighter}, grey(99)},
        {"Grey10Brighter", grey(10), {kBrighter}, grey(11)},
        {"Grey231Brighter", grey(231), {kBrighter}, grey(254)},
        {"WhiteDarker", grey(255), {kDarker}, grey(229)},
        {"WhiteDarkerTwice", grey(255), {kDarker, kDarker}, grey(206)},
        {"Grey206Brighter", grey(206), {kBrighter}, grey(226)},
        {"Grey206BrighterTwice", grey(206), {kBrighter, kBrighter}, grey(248)},
        {"RedBrighterStays", rgb(255, 0, 0), {kBrighter}, rgb(255, 0, 0)},
        {"RedDarker", rgb(255, 0, 0), {kDarker}, rgb(229, 0, 0)},
        {"MagentaDarker", rgb(255, 0, 255), {kDarker}, rgb(229, 0, 229)},
        {"OrangeBrighter", rgb(200, 100, 50), {kBrighter}, rgb(220, 110, 55)},
        {"OrangeDarker", rgb(200, 100, 50), {kDarker}, rgb(180, 90, 45)},
        {"BlueBrighterGreenRoundsDown", rgb(50, 100, 200), {kBrighter}, rgb(55, 109, 220)},
        {"BlueDarker", rgb(50, 100, 200), {kDarker}, rgb(45, 89, 180)},
        {"BlueBrighterThenDarker", rgb(50, 100, 200), {kBrighter, kDarker}, rgb(49, 98, 198)},
        {"HalfAlphaComesOutOpaque", 0x80646464u, {kBrighter}, grey(110)},
        {"TransparentComesOutOpaque", 0x00FF0000u, {kDarker}, rgb(229, 0, 0)},
    };
    // For v ≤ 9, v × 1.1 stays below v + 1, so rounding down gives v back.
    for (std::uint32_t v = 0; v <= 9; ++v) {
        cases.push_back({"Grey" + std::to_string(v) + "BrighterUnchanged", grey(v), {kBrighter}, grey(v)});
    }
    // 232 × 1.1 = 255.2 is the first grey past 255, so it and everything above clip to white.
    for (std::uint32_t v = 232; v <= 255; ++v) {
        cases.push_back({"Grey" + std::to_string(v) + "BrighterLimited", grey(v), {kBrighter}, grey(255)});
    }
    return cases;
}

class BrightnessExamples : public ::testing::TestWithParam<BrightnessCase> {};

TEST_P(BrightnessExamples, PerPixelDefinition) {
    const BrightnessCase& c = GetParam();
    std::uint32_t pixel = c.input;
    for (int step : c.steps) {
        pixel = adjustPixelBrightness(pixel, step);
    }
    EXPECT_EQ(pixel, c.expected) << std::hex << "got 0x" << pixel << ", expected 0x" << c.expected;
}

// Pixel (0,0) holds another colour so a vector mixes values. (18,1) is the tail's last pixel, and
// (1,0) and (3,0) sit in the first vector beside it.
TEST_P(BrightnessExamples, WholeBitmapPresses) {
    const BrightnessCase& c = GetParam();
    // Two vectors of sixteen and a tail, with another colour among them, so lanes and the tail are both used.
    imaging::Bitmap bitmap(19, 2, c.input);
    bitmap.setPixel(0, 0, rgb(12, 34, 56));
    for (int step : c.steps) {
        adjustBrightnessInPlace(bitmap, step);
    }
    EXPECT_EQ(bitmap.pixel(18, 1), c.expected);
    EXPECT_EQ(bitmap.pixel(3, 0), c.expected);
    EXPECT_EQ(bitmap.pixel(1, 0), c.expected);
}

// Test names come from the table; the generated Grey names are distinct, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Table, BrightnessExamples, ::testing::ValuesIn(brightnessCases()), [](const auto& paramInfo) {
    return paramInfo.param.name;
});

// Hue is sector × 60 plus a fraction. For (255,0,128), red's sector gives (0 − 128)/255 × 60 =
// −30.117647, so hues left negative are expected, not wrapped to 300.
TEST(rgbToHsv, HuesAndTies) {
    struct Case {
        std::uint32_t pixel;
        float h;
    };
    const Case cases[] = {
        {rgb(255, 0, 255), -60.0f},  // red and blue tie at the top: red's test wins, (g - b) / delta
        {rgb(255, 0, 0), 0.0f},
        {rgb(255, 255, 0), 60.0f},  // red and green tie: green's test wins
        {rgb(0, 255, 0), 120.0f},
        {rgb(0, 255, 255), 180.0f},  // green and blue tie: blue's test wins
        {rgb(0, 0, 255), 240.0f},
        {rgb(255, 0, 128), -30.117647f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(rgbToHsv(c.pixel).h, c.h) << std::hex << c.pixel;
    }
    const Hsv greyHsv = rgbToHsv(grey(100));
    EXPECT_EQ(greyHsv.h, 0.0f);
    EXPECT_EQ(greyHsv.s, 0.0f);
    // The test wants exactly 100/255 rounded once to float, so v must not carry a second rounding.
    EXPECT_EQ(greyHsv.v, static_cast<float>(100.0L / 255));
    EXPECT_EQ(rgbToHsv(0u).v, 0.0f);
}

TEST(hsvToRgb, NegativeHueIsTheMagentaSector) {
    // Output channels are rounded down: −30° gives blue 127.5 → 127, and value 0.5 gives grey 127.
    EXPECT_EQ(hsvToRgb(-60.0f, 1.0f, 1.0f), rgb(255, 0, 255));
    EXPECT_EQ(hsvToRgb(-30.0f, 1.0f, 1.0f), rgb(255, 0, 127));
    EXPECT_EQ(hsvToRgb(0.0f, 0.0f, 0.5f), grey(127));
}

// Round trips must be exact, so no conversion step may lose a unit on these ramps.
TEST(hsvToRgb, RoundTripOfEveryGreyAndPrimaryRamp) {
    for (std::uint32_t v = 0; v < 256; ++v) {
        for (const std::uint32_t pixel : {grey(v), rgb(v, 0, 0), rgb(0, v, 0), rgb(0, 0, v)}) {
            const Hsv hsv = rgbToHsv(pixel);
            EXPECT_EQ(hsvToRgb(hsv.h, hsv.s, hsv.v), pixel) << std::hex << pixel;
        }
    }
}

TEST(adjustBrightnessInPlace, EmptyBitmapStaysEmptyAndBadStepIsRefused) {
    imaging::Bitmap empty;
    adjustBrightnessInPlace(empty, kBrighter);
    EXPECT_TRUE(empty.isEmpty());
    imaging::Bitmap one(1, 1, grey(100));
    // Both 2 and 0 are refused, and the check leaves the pixel as it was.
    EXPECT_THROW(adjustBrightnessInPlace(one, 2), std::invalid_argument);
    EXPECT_THROW(adjustBrightnessInPlace(one, 0), std::invalid_argument);
    EXPECT_EQ(one.pixel(0, 0), grey(100));
}

// Every 24-bit colour once, with scattered alpha values: every fast path this processor can run (one, eight or
// sixteen pixels at a time, in double and float instead of extended precision) must give exactly the per-pixel
// definition. This is the proof that the faster arithmetic is the same arithmetic.
TEST(adjustBrightnessInPlace, FastPathsAreBitIdenticalForEveryColour) {
    // 4096 × 4096 is exactly 2^24 pixels, so pixel i holds colour i.
    imaging::Bitmap all(4096, 4096);
    std::mt19937 random(7);
    for (std::uint32_t i = 0; i < (1u << 24); ++i) {
        // About one pixel in four gets a random alpha; the rest are opaque, and each case must
        // come out opaque.
        const std::uint32_t alpha = (random() & 3) == 0 ? (random() & 0xFFu) : 0xFFu;
        all.data()[i] = (alpha << 24) | i;
    }
    const std::vector<detail::BrightnessPath> paths = detail::availableBrightnessPaths();
    for (int step : {kBrighter, kDarker}) {
        std::vector<imaging::Bitmap> results;
        for (const detail::BrightnessPath path : paths) {
            results.push_back(detail::brightnessAdjustedCopyOn(path, all, step));
        }
        // Mismatches are counted rather than asserted per pixel, so a faulty path reports one
        // number instead of millions of failures.
        std::vector<std::size_t> mismatches(paths.size(), 0);
        for (std::size_t i = 0; i < all.pixelCount(); ++i) {
            const std::uint32_t expected = adjustPixelBrightness(all.data()[i], step);
            for (std::size_t k = 0; k < paths.size(); ++k) {
                mismatches[k] += results[k].data()[i] != expected ? 1 : 0;
            }
        }
        for (std::size_t k = 0; k < paths.size(); ++k) {
            EXPECT_EQ(mismatches[k], 0u) << "step " << step << ", path " << static_cast<int>(paths[k]);
        }
        // The path adjustBrightnessInPlace itself takes is one of those.
        imaging::Bitmap inPlace = all;
        adjustBrightnessInPlace(inPlace, step);
        // The test requires the last path in the list to give what adjustBrightnessInPlace gives.
        EXPECT_TRUE(inPlace == results.back());
    }
}

TEST(adjustBrightnessInPlace, EveryPixelOfAnOddSizedPictureIsTheDefinitions) {
    // Odd sides, with random alpha and colours, leave a partial vector at the end of the pixel
    // array.
    imaging::Bitmap photo(257, 131);
    std::mt19937 random(11);
    for (std::size_t i = 0; i < photo.pixelCount(); ++i) {
        photo.data()[i] = random();
    }
    const imaging::Bitmap original = photo;
    adjustBrightnessInPlace(photo, kDarker);
    for (std::size_t i = 0; i < photo.pixelCount(); ++i) {
        // ASSERT stops at the first wrong pixel and reports its index.
        ASSERT_EQ(photo.data()[i], adjustPixelBrightness(original.data()[i], kDarker)) << i;
    }
}

TEST(adjustBrightnessStepsInPlace, EqualsTheStepsOneAfterAnotherAndRefusesABadStepBeforeChangingAnything) {
    // Wider than one block of the pass and of an odd size, so blocks end inside rows and bands.
    imaging::Bitmap photo(389, 217);
    std::mt19937 random(5);
    for (std::size_t i = 0; i < photo.pixelCount(); ++i) {
        photo.data()[i] = random();
    }
    // The empty list must leave the photo unchanged.
    const std::vector<std::vector<int>> stepLists{
        {}, {kBrighter}, {kDarker, kDarker}, {kBrighter, kDarker, kBrighter, kBrighter, kDarker}};
    for (const std::vector<int>& steps : stepLists) {
        imaging::Bitmap oneByOne = photo;
        for (const int step : steps) {
            adjustBrightnessInPlace(oneByOne, step);
        }
        imaging::Bitmap together = photo;
        adjustBrightnessStepsInPlace(together, steps);
        EXPECT_EQ(together, oneByOne) << steps.size() << " steps";
    }
    imaging::Bitmap untouched = photo;
    // The first step is valid, so an unchanged photo shows the whole list is checked before any
    // pixel is written.
    const std::vector<int> bad{kBrighter, 2};
    EXPECT_THROW(adjustBrightnessStepsInPlace(untouched, bad), std::invalid_argument);
    EXPECT_EQ(untouched, photo);
}

}  // namespace
}  // namespace tessaly::imaging
