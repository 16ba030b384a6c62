#include "imaging/rect_fitting.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace tessaly::imaging {
namespace {

struct FitCase {
    const char* name;
    Rect target;
    Rect source;
    Rect expected;
};

class CoverFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(CoverFit, GivesTheExactRectangle) {
    const FitCase& c = GetParam();
    EXPECT_EQ(coverFitRect(c.target, c.source), c.expected);
    // The output may be one of the inputs.
    Rect aliased = c.source;
    coverFitRect(c.target, aliased, aliased);
    EXPECT_EQ(aliased, c.expected);
    aliased = c.target;
    coverFitRect(aliased, c.source, aliased);
    EXPECT_EQ(aliased, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples,
    CoverFit,
    ::testing::Values(
        // Target relatively taller: left and right move in; Floor(-788.46) = -789.
        FitCase{"SlotTallerThanPhoto", {100, 100, 1025, 1400}, {0, 0, 3000, 2000}, {789, 0, 2211, 2000}},
        // Target relatively wider: top and bottom move in; Floor(-901.2) = -902.
        FitCase{"SlotWiderThanPhoto", {100, 100, 1269, 800}, {0, 0, 2000, 3000}, {0, 902, 2000, 2098}},
        // Contain: the canvas into the 96 x 96 thumbnail box.
        FitCase{"CanvasIntoThumbnailBox", {0, 0, 2100, 1500}, {0, 0, 96, 96}, {0, 14, 96, 82}},
        // A 12 MP photo into the tall slot of the 2-photo layout.
        FitCase{"TwelveMegapixelsIntoTallSlot", {100, 100, 1025, 1400}, {0, 0, 4000, 3000}, {933, 0, 3067, 3000}},
        // Equal aspect ratios: step 4 applies; 2600 / 1300 is exact, so the whole photo.
        FitCase{"EqualRatioExact", {100, 100, 1025, 1400}, {0, 0, 1850, 2600}, {0, 0, 1850, 2600}},
        // Equal aspect ratios where (2704 / 1300) x 925 comes out a rounding error below 1924.
        FitCase{"EqualRatioRoundingError", {100, 100, 1025, 1400}, {0, 0, 1924, 2704}, {1, 0, 1923, 2704}},
        // An excess under one pixel still costs one pixel on each side.
        FitCase{"ExcessBelowOnePixel", {100, 100, 1025, 1400}, {0, 0, 1424, 2000}, {1, 0, 1423, 2000}},
        FitCase{"ExcessOfAboutTwoPixels", {100, 100, 1025, 1400}, {0, 0, 1425, 2000}, {1, 0, 1424, 2000}},
        FitCase{"ExcessOfAboutThreePixels", {100, 100, 1025, 1400}, {0, 0, 1426, 2000}, {2, 0, 1424, 2000}},
        // The source's position carries into the result; only the target's size matters.
        FitCase{"OffsetSource", {-50, 7, 875, 1307}, {10, 20, 3010, 2020}, {799, 20, 2221, 2020}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(CoverFitFloat, RotatedCropFrameExample) {
    const FloatRect result = coverFitFloatRect({789, 0, 2211, 2000}, {0, 0, 2000, 3000});
    EXPECT_EQ(result.left, 0.0f);
    EXPECT_EQ(result.right, 2000.0f);
    // d = -93.530239099... in extended precision, stored as the single nearest to it, 93.53023529...; both it and
    // the bottom edge read 93.53024 and 2906.4697 to seven digits.
    EXPECT_EQ(result.top, 93.53023529052734375f);
    EXPECT_EQ(result.bottom, 2906.4697f);
    char text[32];
    std::snprintf(text, sizeof text, "%.7g %.8g", result.top, result.bottom);
    EXPECT_STREQ(text, "93.53024 2906.4697");
    EXPECT_EQ(floatRectToRect(result), (Rect{0, 93, 2000, 2907}));
}

TEST(CoverFitFloat, WiderTargetMovesLeftAndRightOfATallerSource) {
    // Target 1:1 into a 200 x 100 source: the source is wider, so left and right come in by 50.
    FloatRect result{1, 2, 3, 4};
    coverFitFloatRect({0, 0, 10, 10}, {0, 0, 200, 100}, result);
    EXPECT_EQ(result, (FloatRect{50, 0, 150, 100}));
    // Aliased output.
    FloatRect aliased{0, 0, 200, 100};
    coverFitFloatRect({0, 0, 10, 20}, aliased, aliased);
    EXPECT_EQ(aliased, (FloatRect{75, 0, 125, 100}));
}

struct ToRectCase {
    const char* name;
    FloatRect input;
    Rect expected;
};

TEST(floatRectToRect, FloorsLeftAndTopAndCeilsRightAndBottom) {
    const ToRectCase cases[] = {
        {"whole numbers stay", {3, 4, 10, 12}, {3, 4, 10, 12}},
        {"fractions grow outwards", {0.2f, 0.7f, 10.2f, 10.7f}, {0, 0, 11, 11}},
        {"negative fractions go further out", {-0.25f, -1.5f, -0.25f, 2.0f}, {-1, -2, 0, 2}},
    };
    for (const ToRectCase& c : cases) {
        EXPECT_EQ(floatRectToRect(c.input), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tessaly::imaging
