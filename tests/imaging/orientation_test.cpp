#include "imaging/orientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace tessaly::imaging {
namespace {

struct Position {
    int x;
    int y;
};

// Where stored pixel (x, y) of a W x H photo appears in the photo as a viewer shows it, written from the tag's own
// definitions: which stored edge becomes the top of the view, which the left.
Position asStored(int x, int y, int, int) {
    return {x, y};
}
Position mirroredLeftRight(int x, int y, int W, int) {
    return {W - 1 - x, y};
}
Position halfTurn(int x, int y, int W, int H) {
    return {W - 1 - x, H - 1 - y};
}
Position mirroredTopBottom(int x, int y, int, int H) {
    return {x, H - 1 - y};
}
// Stored row 0 is the view's left column, stored column 0 its top row.
Position transposedView(int x, int y, int, int) {
    return {y, x};
}
// Stored row 0 is the view's right column, stored column 0 its top row.
Position turnedClockwise(int x, int y, int, int H) {
    return {H - 1 - y, x};
}
// Stored row 0 is the view's right column, stored column 0 its bottom row.
Position transversedView(int x, int y, int W, int H) {
    return {H - 1 - y, W - 1 - x};
}
// Stored row 0 is the view's left column, stored column 0 its bottom row.
Position turnedCounterClockwise(int x, int y, int W, int) {
    return {y, W - 1 - x};
}

struct OrientationCase {
    const char* name;
    int orientation;
    bool swapsSides;
    Position (*viewed)(int x, int y, int W, int H);
};

const OrientationCase kCases[] = {
    {"AsStored", 1, false, asStored},
    {"MirroredLeftRight", 2, false, mirroredLeftRight},
    {"HalfTurn", 3, false, halfTurn},
    {"MirroredTopBottom", 4, false, mirroredTopBottom},
    {"Transposed", 5, true, transposedView},
    {"TurnedClockwise", 6, true, turnedClockwise},
    {"Transversed", 7, true, transversedView},
    {"TurnedCounterClockwise", 8, true, turnedCounterClockwise},
};

// Every pixel distinct.
Bitmap numbered(int width, int height) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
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
                const Position p = c.viewed(x, y, W, H);
                ASSERT_EQ(view.pixel(p.x, p.y), stored.pixel(x, y)) << W << "x" << H << " stored " << x << "," << y;
            }
        }
    }
}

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
    EXPECT_TRUE(oriented(Bitmap(), 6).isEmpty());
}

}  // namespace
}  // namespace tessaly::imaging
