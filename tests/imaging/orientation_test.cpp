/*
 * Checks `oriented`, `orientedRect` and `orientationSwapsSides` for each of the eight Exif
 * orientation values against the oracle in `support/orientation_oracle.h`. The parameterised suite
 * runs every case from `kCases`. Photos built by `numbered` give every pixel its own value, so any
 * misplaced pixel shows up. The rectangle test paints a white block and requires the oriented
 * white area to match `orientedRect` both ways. Values outside one to eight must return the photo
 * unchanged.
 */
#include "imaging/orientation.h"

#include <cstdint>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "support/orientation_oracle.h"

namespace tessaly::imaging {
namespace {

// `swapsSides` is true for 5 to 8, the values whose view has width and height exchanged.
struct OrientationCase {
    const char* name;
    int orientation;
    bool swapsSides;
};

const OrientationCase kCases[] = {
    {"AsStored", 1, false},
    {"MirroredLeftRight", 2, false},
    {"HalfTurn", 3, false},
    {"MirroredTopBottom", 4, false},
    {"Transposed", 5, true},
    {"TurnedClockwise", 6, true},
    {"Transversed", 7, true},
    {"TurnedCounterClockwise", 8, true},
};

// Every pixel distinct.
Bitmap numbered(int width, int height) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The value is unique while x < 4096 and y < 4096: (2, 1) gives 0xFF001002. The top
            // byte is fixed, so a sum can never reach into it.
            bitmap.setPixel(x, y, 0xFF000000u | static_cast<std::uint32_t>(y * 4096 + x));
        }
    }
    return bitmap;
}

class Orientations : public ::testing::TestWithParam<OrientationCase> {};

// A tiny photo and one that spans several tiles with ragged edges, each checked pixel by pixel.
TEST_P(Orientations, ShowEveryStoredPixelWhereTheTagPutsIt) {
    const OrientationCase& c = GetParam();
    for (const auto& [W, H] : {std::pair{5, 3}, std::pair{333, 70}}) {
        const Bitmap stored = numbered(W, H);
        const Bitmap view = oriented(stored, c.orientation);
        EXPECT_EQ(orientationSwapsSides(c.orientation), c.swapsSides);
        ASSERT_EQ(view.width(), c.swapsSides ? H : W);
        ASSERT_EQ(view.height(), c.swapsSides ? W : H);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                // Walking every stored pixel and checking its mapped spot, together with the size
                // asserts, shows the view is the stored pixels reordered.
                const testing::ViewPosition p = testing::viewedPosition(c.orientation, x, y, W, H);
                ASSERT_EQ(view.pixel(p.x, p.y), stored.pixel(x, y)) << W << "x" << H << " stored " << x << "," << y;
            }
        }
    }
}

// A rectangle of the stored photo, painted into it, is where orientedRect says once the photo is oriented: the
// painted pixels of the view are exactly the rectangle's.
TEST_P(Orientations, PutARectangleWhereItsPixelsGo) {
    const OrientationCase& c = GetParam();
    const int W = 9;
    const int H = 5;
    // Rectangles are half-open (`right` and `bottom` excluded, as the paint loops show): an inner
    // block, the whole photo, the bottom-right corner, and one column three rows tall.
    for (const Rect& rect : {Rect{1, 0, 4, 2}, Rect{0, 0, 9, 5}, Rect{7, 3, 9, 5}, Rect{2, 1, 3, 4}}) {
        Bitmap stored(W, H, 0xFF000000u);
        for (int y = rect.top; y < rect.bottom; ++y) {
            for (int x = rect.left; x < rect.right; ++x) {
                stored.setPixel(x, y, 0xFFFFFFFFu);
            }
        }
        const Bitmap view = oriented(stored, c.orientation);
        const Rect moved = orientedRect(rect, W, H, c.orientation);
        for (int y = 0; y < view.height(); ++y) {
            for (int x = 0; x < view.width(); ++x) {
                // The comparison runs both ways: a white pixel outside `moved`, or a black one
                // inside it, fails.
                ASSERT_EQ(view.pixel(x, y) == 0xFFFFFFFFu, moved.contains(x, y)) << x << "," << y;
            }
        }
    }
}

// The case name becomes the test suffix, for example
// `ExifValues/Orientations.PutARectangleWhereItsPixelsGo/HalfTurn`.
INSTANTIATE_TEST_SUITE_P(ExifValues, Orientations, ::testing::ValuesIn(kCases), [](const auto& paramInfo) {
    return std::string(paramInfo.param.name);
});

// A value no camera writes leaves the photo as stored.
TEST(Orientation, ValueOutsideOneToEightLeavesThePhotoAsStored) {
    const Bitmap stored = numbered(7, 4);
    for (const int value : {0, 9, -1, 65535}) {
        EXPECT_EQ(oriented(stored, value), stored) << value;
        EXPECT_FALSE(orientationSwapsSides(value)) << value;
    }
    // An empty bitmap stays empty even under 6, a value that swaps sides.
    EXPECT_TRUE(oriented(Bitmap(), 6).isEmpty());
}

}  // namespace
}  // namespace tessaly::imaging
