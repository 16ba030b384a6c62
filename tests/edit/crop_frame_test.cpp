#include "edit/crop_frame.h"

#include <cstdio>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "imaging/rect_fitting.h"

namespace tessaly::imaging {
// Found by argument-dependent lookup from gtest's printers.
std::ostream& operator<<(std::ostream& os, const FloatRect& r) {
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace tessaly::imaging

namespace tessaly::edit {

using imaging::FloatRect;
using imaging::Rect;

namespace {

void expectFrame(const FloatRect& actual, const FloatRect& expected) {
    EXPECT_FLOAT_EQ(actual.left, expected.left) << actual;
    EXPECT_FLOAT_EQ(actual.top, expected.top) << actual;
    EXPECT_FLOAT_EQ(actual.right, expected.right) << actual;
    EXPECT_FLOAT_EQ(actual.bottom, expected.bottom) << actual;
}

// A 1000 x 800 photo, a 400 x 300 frame at (100, 100), minimum 200 x 150.
constexpr FloatRect kStart{100, 100, 500, 400};
constexpr int kW = 1000;
constexpr int kH = 800;
constexpr float kMinW = 200;
constexpr float kMinH = 150;

struct DragCase {
    std::string name;
    DragKind kind;
    float dx;
    float dy;
    FloatRect expected;
};

void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.name;
}

class DragClamping : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragClamping, ProposalThroughRBResizing) {
    const DragCase& c = GetParam();
    const FloatRect proposed =
        c.kind == DragKind::Move ? proposeMove(kStart, c.dx, c.dy) : proposeResize(kStart, c.dx, c.dy, kMinW, kMinH);
    const FloatRect result = frameFromProposal(kStart, proposed, c.kind, kW, kH);
    expectFrame(result, c.expected);
    EXPECT_GE(result.left, 0.0f);
    EXPECT_GE(result.top, 0.0f);
    EXPECT_LE(result.right, static_cast<float>(kW));
    EXPECT_LE(result.bottom, static_cast<float>(kH));
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    DragClamping,
    ::testing::Values(
        DragCase{"MoveInside", DragKind::Move, 50, 25, {150, 125, 550, 425}},
        DragCase{"MovePastLeftStopsAtZero", DragKind::Move, -300, 10, {0, 110, 400, 410}},
        DragCase{"MovePastRightStopsAtWidth", DragKind::Move, 700, 0, {600, 100, 1000, 400}},
        DragCase{"MovePastTopStopsAtZero", DragKind::Move, 0, -250, {100, 0, 500, 300}},
        DragCase{"MovePastBottomStopsAtHeight", DragKind::Move, 20, 900, {120, 500, 520, 800}},
        DragCase{"MovePastTopLeftCorner", DragKind::Move, -1000, -1000, {0, 0, 400, 300}},
        DragCase{"MovePastBottomRightCorner", DragKind::Move, 5000, 5000, {600, 500, 1000, 800}},
        DragCase{"ResizeInsideKeepsAspect", DragKind::Resize, 40, 30, {100, 100, 540, 430}},
        DragCase{"ResizeWiderRestoresWidth", DragKind::Resize, 200, 0, {100, 100, 500, 400}},
        // Right edge stops at the photo's width; the bottom is pulled up from 780 to keep 4:3.
        DragCase{"ResizePastRightPullsBottomUp", DragKind::Resize, 800, 380, {100, 100, 1000, 775}},
        // Bottom stops at the photo's height; the proposal is then taller, so the bottom follows the width.
        DragCase{"ResizePastBottom", DragKind::Resize, 50, 1000, {100, 100, 550, 437.5f}},
        DragCase{"ResizePastBothEdges", DragKind::Resize, 5000, 5000, {100, 100, 1000, 775}},
        DragCase{"ResizeFarInwardsStopsAtMinimum", DragKind::Resize, -1000, -1000, {100, 100, 300, 250}},
        // Only the width reaches its minimum: the height follows the aspect ratio.
        DragCase{"ResizeInwardsWidthAtMinimum", DragKind::Resize, -1000, -100, {100, 100, 300, 250}}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

TEST(frameFromProposal, MinimumHeightDecidesWhenTheMinimaDisagreeWithTheAspect) {
    // Minimum 200 x 100 on a 4:3 frame: the height stops at 100 and the width follows it below 200.
    const FloatRect proposed = proposeResize(kStart, -1000, -1000, 200, 100);
    expectFrame(proposed, {100, 100, 300, 200});
    expectFrame(frameFromProposal(kStart, proposed, DragKind::Resize, kW, kH), {100, 100, 233.33333f, 200});
}

TEST(DragKindAt, HandleZoneInsideAndOutside) {
    const Rect frame{10, 20, 110, 95};
    struct Case {
        int x;
        int y;
        DragKind expected;
    };
    const Case cases[] = {
        {110, 95, DragKind::Resize},
        {104, 89, DragKind::Resize},
        {116, 101, DragKind::Resize},
        {117, 95, DragKind::None},
        {110, 102, DragKind::None},
        {103, 88, DragKind::Move},
        {10, 20, DragKind::Move},
        {9, 20, DragKind::None},
        {50, 19, DragKind::None},
        {109, 50, DragKind::Move},
        {60, 94, DragKind::Move},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dragKindAt(frame, c.x, c.y), c.expected) << c.x << "," << c.y;
    }
}

TEST(RefitFrame, RotationExample) {
    const FloatRect frame = refitFrame({789, 0, 2211, 2000}, 2000, 3000);
    // The top is the float nearest -d = 93.5302391 (93.530235, shown as 93.53024 with seven digits).
    EXPECT_EQ(frame, (FloatRect{0, 93.530235f, 2000, 2906.4697f})) << frame;
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.7g %.8g", frame.top, frame.bottom);
    EXPECT_STREQ(shown, "93.53024 2906.4697");
    EXPECT_EQ(cropInsidePhoto(frame, 2000, 3000), (Rect{0, 93, 2000, 2907}));
}

// Frames with the photo's aspect ratio: the float fit can land an edge a rounding error outside the photo
// (-6.9e-18 for a 201 x 134 photo), which whole pixels turn into -1. The crop handed back must still lie inside
// the photo and not be empty.
TEST(CropInsidePhoto, EqualAspectFitsStayInside) {
    int outsideBeforeClamp = 0;
    int checked = 0;
    for (int W = 20; W <= 1200; ++W) {
        for (const int H : {W * 3 / 4, W * 2 / 3, W * 4 / 3, W * 9 / 16}) {
            for (const float scale : {0.37f, 0.5f, 0.81f, 1.0f}) {
                const FloatRect frame =
                    refitFrame({0, 0, static_cast<float>(W) * scale, static_cast<float>(H) * scale}, W, H);
                const Rect raw = imaging::floatRectToRect(frame);
                if (raw.left < 0 || raw.top < 0 || raw.right > W || raw.bottom > H) {
                    ++outsideBeforeClamp;
                }
                const Rect crop = cropInsidePhoto(frame, W, H);
                ++checked;
                ASSERT_GE(crop.left, 0) << W << "x" << H << " scale " << scale;
                ASSERT_GE(crop.top, 0) << W << "x" << H << " scale " << scale;
                ASSERT_LE(crop.right, W) << W << "x" << H << " scale " << scale;
                ASSERT_LE(crop.bottom, H) << W << "x" << H << " scale " << scale;
                ASSERT_FALSE(crop.isEmpty()) << W << "x" << H << " scale " << scale;
                // The fit spans one side whole and the other to within the aspect rounding.
                EXPECT_TRUE(crop.width() == W || crop.height() == H) << W << "x" << H << " scale " << scale;
            }
        }
    }
    // The sweep must contain frames that land outside, or it proves nothing.
    EXPECT_GT(outsideBeforeClamp, 0) << "of " << checked;
}

TEST(CropInsidePhoto, DegenerateFramesGiveOnePixelInside) {
    EXPECT_EQ(cropInsidePhoto({-5, -5, -1, -1}, 10, 10), (Rect{0, 0, 1, 1}));
    EXPECT_EQ(cropInsidePhoto({20, 20, 30, 30}, 10, 10), (Rect{9, 9, 10, 10}));
    EXPECT_EQ(cropInsidePhoto({4.5f, 4.5f, 4.5f, 4.5f}, 10, 10), (Rect{4, 4, 5, 5}));
    EXPECT_EQ(cropInsidePhoto({0.2f, 0.7f, 10.2f, 10.7f}, 20, 20), (Rect{0, 0, 11, 11}));
    EXPECT_EQ(cropInsidePhoto({1, 1, 5, 5}, 0, 0), (Rect{}));
}

}  // namespace
}  // namespace tessaly::edit
