#include "imaging/edited_reduction.h"

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/bitmap.h"
#include "imaging/brightness.h"
#include "imaging/photo_edit_replay.h"
#include "imaging/resample.h"

namespace tessaly::imaging {
namespace {

Bitmap randomPhoto(int width, int height, unsigned seed) {
    Bitmap photo(width, height);
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < photo.pixelCount(); ++i) {
        photo.data()[i] = random() | 0xFF000000u;
    }
    return photo;
}

// What the slot picture was made of before: the whole edited photo, then the part of it box-reduced.
Bitmap throughTheWholePhoto(const Bitmap& decoded, const PhotoEditPlan& plan, const Rect& part, int width, int height) {
    const Bitmap edited = editedPhoto(decoded, plan);
    Bitmap reduced(width, height);
    boxReduceInto(reduced, {0, 0, width, height}, {0, 0, width, height}, edited, part, BlockRounding::Down);
    return reduced;
}

// Every orientation with and without brightness steps, parts at the edges and inside, and reductions whose blocks
// do not divide the part evenly (so that a block counted from the wrong end shows), down to one pixel and 1:1.
TEST(editedPartReduced, EqualsReducingThePartOfTheWholeEditedPhoto) {
    const Bitmap decoded = randomPhoto(97, 61, 5);
    const std::vector<std::vector<int>> stepLists{{}, {kBrighter}, {kDarker, kBrighter, kBrighter}};
    struct Case {
        Rect part;  // in the edited photo; the 61 x 97 one when turned
        int width;
        int height;
    };
    const std::vector<Case> plain{
        {{0, 0, 97, 61}, 13, 7}, {{3, 5, 90, 58}, 29, 22}, {{40, 1, 97, 60}, 57, 59}, {{10, 10, 21, 17}, 1, 1}};
    const std::vector<Case> turned{
        {{0, 0, 61, 97}, 7, 13}, {{5, 3, 58, 90}, 22, 29}, {{1, 40, 60, 97}, 59, 57}, {{10, 10, 17, 21}, 7, 11}};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (const std::vector<int>& steps : stepLists) {
            const PhotoEditPlan plan{orientation, steps, {}};
            for (const Case& c : orientationSwapsSides(orientation) ? turned : plain) {
                const std::string where = "orientation " + std::to_string(orientation) + ", " +
                                          std::to_string(steps.size()) + " steps, part at " +
                                          std::to_string(c.part.left) + "," + std::to_string(c.part.top) + " to " +
                                          std::to_string(c.width) + " x " + std::to_string(c.height);
                ASSERT_EQ(editedPartReduced(decoded, plan, c.part, c.width, c.height),
                          throughTheWholePhoto(decoded, plan, c.part, c.width, c.height))
                    << where;
            }
        }
    }
}

// Each pixel repeated over its scale x scale square of a width x height photo: the whole photo a decode at 1/scale
// stands for.
Bitmap repeated(const Bitmap& small, int scale, int width, int height) {
    Bitmap whole(width, height);
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            whole.row(y)[x] = small.row(y / scale)[x / scale];
        }
    }
    return whole;
}

// A photo decoded at 1/2, 1/4 or 1/8 reduces as the whole photo its pixels stand for would: every orientation, with
// brightness steps, parts starting and ending inside a square, blocks wider and narrower than a square, and photos
// whose sides the scale does not divide (the last square cut short).
TEST(editedPartReduced, AScaledDecodeReducesAsThePhotoItsPixelsStandFor) {
    const Bitmap small = randomPhoto(13, 9, 7);
    const std::vector<std::vector<int>> stepLists{{}, {kDarker, kBrighter, kBrighter}};
    struct Case {
        int scale;
        PhotoSize whole;  // as decoded (unturned)
        Rect part;        // in the edited whole photo, as if unturned; swapped below for a turn
        int width;
        int height;
    };
    const Case cases[] = {
        {2, {26, 18}, {0, 0, 26, 18}, 13, 9},   // 1:1 with the scaled pixels
        {2, {26, 18}, {3, 1, 25, 17}, 7, 5},    // part inside squares, blocks of 3 and 4
        {2, {25, 17}, {0, 0, 25, 17}, 12, 8},   // last squares one pixel wide
        {4, {52, 36}, {5, 2, 50, 35}, 11, 8},   // blocks narrower than a square at places
        {4, {50, 35}, {1, 3, 50, 35}, 40, 30},  // blocks of one or two pixels: a square feeds several
        {8, {101, 70}, {9, 7, 101, 70}, 6, 4},  // the part ends in the cut squares
        {8, {104, 72}, {0, 0, 104, 72}, 13, 9},
    };
    for (const Case& c : cases) {
        const Bitmap whole = repeated(small, c.scale, c.whole.width, c.whole.height);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const bool swaps = orientationSwapsSides(orientation);
            const Rect part = swaps ? Rect{c.part.top, c.part.left, c.part.bottom, c.part.right} : c.part;
            const int width = swaps ? c.height : c.width;
            const int height = swaps ? c.width : c.height;
            for (const std::vector<int>& steps : stepLists) {
                const PhotoEditPlan plan{orientation, steps, {}};
                ASSERT_EQ(editedPartReduced(small, plan, part, width, height, c.scale, c.whole),
                          throughTheWholePhoto(whole, plan, part, width, height))
                    << "scale " << c.scale << ", orientation " << orientation << ", " << steps.size()
                    << " steps, part at " << part.left << "," << part.top << " to " << width << " x " << height;
            }
        }
    }
}

TEST(editedPartReduced, RefusesAPartOutsideThePhotoOrSmallerThanTheResult) {
    const Bitmap decoded = randomPhoto(20, 10, 1);
    const PhotoEditPlan turned{6, {}, {}};  // the edited photo is 10 x 20
    EXPECT_NO_THROW((void)editedPartReduced(decoded, turned, {0, 0, 10, 20}, 5, 5));
    EXPECT_THROW((void)editedPartReduced(decoded, turned, {0, 0, 20, 10}, 5, 5), std::invalid_argument);
    EXPECT_THROW((void)editedPartReduced(decoded, turned, {-1, 0, 9, 10}, 5, 5), std::invalid_argument);
    EXPECT_THROW((void)editedPartReduced(decoded, turned, {0, 0, 4, 10}, 5, 5), std::invalid_argument);
    EXPECT_THROW((void)editedPartReduced(decoded, turned, {0, 0, 10, 10}, 0, 5), std::invalid_argument);
    // At 1/2 the same decode stands for a 20 x 40 photo, and a part outside that is refused.
    EXPECT_NO_THROW((void)editedPartReduced(decoded, turned, {0, 0, 20, 40}, 5, 5, 2));
    EXPECT_THROW((void)editedPartReduced(decoded, turned, {0, 0, 21, 40}, 5, 5, 2), std::invalid_argument);
    EXPECT_THROW((void)editedPartReduced(decoded, turned, {0, 0, 10, 20}, 5, 5, 3), std::invalid_argument);
    // 1/2 of a 22 x 10 photo is 11 x 5, not this 20 x 10.
    EXPECT_THROW((void)editedPartReduced(decoded, turned, {0, 0, 10, 20}, 5, 5, 2, {22, 10}), std::invalid_argument);
}

}  // namespace
}  // namespace tessaly::imaging
