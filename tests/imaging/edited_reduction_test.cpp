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

TEST(editedPartReduced, RefusesAPartOutsideThePhotoOrSmallerThanTheResult) {
    const Bitmap decoded = randomPhoto(20, 10, 1);
    const PhotoEditPlan turned{6, {}, {}};  // the edited photo is 10 x 20
    EXPECT_NO_THROW((void)editedPartReduced(decoded, turned, {0, 0, 10, 20}, 5, 5));
    EXPECT_THROW((void)editedPartReduced(decoded, turned, {0, 0, 20, 10}, 5, 5), std::invalid_argument);
    EXPECT_THROW((void)editedPartReduced(decoded, turned, {-1, 0, 9, 10}, 5, 5), std::invalid_argument);
    EXPECT_THROW((void)editedPartReduced(decoded, turned, {0, 0, 4, 10}, 5, 5), std::invalid_argument);
    EXPECT_THROW((void)editedPartReduced(decoded, turned, {0, 0, 10, 10}, 0, 5), std::invalid_argument);
}

}  // namespace
}  // namespace tessaly::imaging
