/*
 * Checks how the 2100 x 1500 print canvas is fitted into a view. fitCanvas gives a scale and
 * offsets. toScreen maps canvas rectangles to screen pixels with that fit. slotAtScreen turns a
 * screen click back into a slot index. The canvas is shown 1:1 when it fits, and otherwise shrunk
 * by the tighter axis and centred.
 */
#include "compose/canvas_fit.h"

#include <optional>

#include <gtest/gtest.h>

#include "compose/layout_catalogue.h"

namespace tessaly::compose {
namespace {

using imaging::Rect;

struct FitCase {
    const char* name;
    int viewWidth, viewHeight;
    double scale;
    int offsetX, offsetY;
    Rect shownCanvas;
};

TEST(CanvasFit, OneToOneWhenItFitsElseUniformlyScaledDownAndCentred) {
    const FitCase cases[] = {
        {"exact fit", 2100, 1500, 1.0, 0, 0, {0, 0, 2100, 1500}},
        {"larger view: 1:1, centred", 2200, 1601, 1.0, 50, 50, {50, 50, 2150, 1550}},
        {"half", 1050, 750, 0.5, 0, 0, {0, 0, 1050, 750}},
        {"wide view: height decides", 1280, 750, 0.5, 115, 0, {115, 0, 1165, 750}},
        {"tall view: width decides", 1050, 900, 0.5, 0, 75, {0, 75, 1050, 825}},
        // 1000 / 2100: the canvas is 1000 x 714.29, shown 714 high, 143 above.
        {"fraction", 1000, 1000, 1000.0 / 2100.0, 0, 143, {0, 143, 1000, 857}},
        {"no room", 0, 0, 0.0, 0, 0, {0, 0, 0, 0}},
    };
    for (const FitCase& c : cases) {
        const CanvasFit fit = fitCanvas(c.viewWidth, c.viewHeight);
        EXPECT_DOUBLE_EQ(fit.scale, c.scale) << c.name;
        EXPECT_EQ(fit.offsetX, c.offsetX) << c.name;
        EXPECT_EQ(fit.offsetY, c.offsetY) << c.name;
        // The whole canvas is mapped through the fit. For a 2200 x 1601 view, the spare 100
        // columns and 101 rows both give an offset of 50.
        EXPECT_EQ(fit.toScreen(Rect{0, 0, kCanvasWidth, kCanvasHeight}), c.shownCanvas) << c.name;
    }
}

TEST(CanvasFit, SlotEdgesRoundToTheNearestScreenPixel) {
    // Scale 0.25 with offsets 10 and 20 maps the left edge 100 to 25 + 10 = 35 and the top edge
    // 100 to 25 + 20 = 45.
    const CanvasFit fit{0.25, 10, 20};
    // 1025 * 0.25 = 256.25 -> 256; 1075 * 0.25 = 268.75 -> 269; 538 * 0.25 = 134.5 -> 134 (half to even).
    EXPECT_EQ(fit.toScreen(Rect{100, 100, 1025, 1400}), (Rect{35, 45, 266, 370}));
    EXPECT_EQ(fit.toScreen(Rect{1075, 538, 2000, 1400}), (Rect{279, 154, 510, 370}));
}

TEST(CanvasFit, ClicksHitSlotsAsShownOnScreen) {
    CompositionCanvas canvas;
    canvas.applyLayout(paddedSlotRects(*layoutForPhotoCount(2)));
    const CanvasFit fit = fitCanvas(1050, 760);  // scale 0.5, 5 pixels above the canvas
    // The view has 760 - 750 = 10 spare rows, and 5 of them lie above the canvas.
    ASSERT_EQ(fit.offsetY, 5);
    // Slot 1 is shown at (50, 55, 512, 705) or so: 1025 * 0.5 = 512.5 -> 512; slot 2 from 537.5 -> 538.
    struct Case {
        int x, y;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {50, 55, 0},
        {511, 704, 0},
        {512, 300, std::nullopt},
        {49, 300, std::nullopt},
        {50, 54, std::nullopt},
        {50, 705, std::nullopt},
        {525, 300, std::nullopt},
        {538, 55, 1},
        {999, 704, 1},
        {1000, 300, std::nullopt},
        {0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        // Slot hits use inclusive left and top edges and exclusive right and bottom edges. So 511,
        // 704 is in slot 0, while 512 and 705 are outside it, and 525 falls in the gap between the
        // slots.
        EXPECT_EQ(slotAtScreen(canvas.slotList(), fit, c.x, c.y), c.expected) << c.x << "," << c.y;
    }
}

}  // namespace
}  // namespace tessaly::compose
