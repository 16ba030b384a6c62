/*
 * Checks when a slot is marked as enlarged on the print, namely when its crop has fewer pixels
 * than the slot across or down, and checks the text that reports both sizes.
 */
#include "compose/print_quality.h"

#include <optional>

#include <gtest/gtest.h>

#include "compose/layout_catalogue.h"
#include "support/test_jpeg.h"

namespace tessaly::compose {
namespace {

// Slot 1 of the 2-photo layout is 925 x 1300 on the print; placing sets the centred cover crop, the trimming
// dialog any crop inside the photo.
struct Case {
    const char* name;
    int photoWidth;
    int photoHeight;
    std::optional<imaging::Rect> crop;  // after placing, as the trimming dialog would set it
    std::optional<PrintEnlargement> expected;
};

TEST(PrintEnlargement, MarksACropWithFewerPixelsThanItsSlot) {
    // A 924 x 1300 photo gives a cover crop of 924 x 1298 for the 925 x 1300 slot, narrower and
    // shorter than the slot, so it is marked; a 925 x 1300 crop, placed or trimmed, is not.
    const Case cases[] = {
        {"photo much larger", 4000, 3000, std::nullopt, std::nullopt},
        {"crop exactly the slot", 925, 1300, std::nullopt, std::nullopt},
        {"one pixel narrower", 924, 1300, std::nullopt, PrintEnlargement{924, 1298, 925, 1300}},
        {"half the slot, the smallest accepted", 462, 650, std::nullopt, PrintEnlargement{462, 648, 925, 1300}},
        {"trimmed down to a small crop",
         4000,
         3000,
         imaging::Rect{0, 0, 800, 1125},
         PrintEnlargement{800, 1125, 925, 1300}},
        {"trimmed, but still as large as the slot", 4000, 3000, imaging::Rect{10, 10, 935, 1310}, std::nullopt},
    };
    for (const Case& c : cases) {
        CompositionCanvas canvas;
        // layoutCatalogue()[0] is the two-photo layout; placePhoto fills slot 0, the one checked
        // below.
        canvas.applyLayout(paddedSlotRects(layoutCatalogue()[0]));
        ASSERT_EQ(canvas.placePhoto(testing::makePatternBitmap(c.photoWidth, c.photoHeight), "p.jpg"),
                  PlaceResult::Placed)
            << c.name;
        if (c.crop) {
            canvas.setSlotCropAndPhoto(0, *c.crop, testing::makePatternBitmap(c.photoWidth, c.photoHeight), {});
        }
        EXPECT_EQ(printEnlargement(canvas.slot(0)), c.expected) << c.name;
        // anySlotEnlargedOnPrint here depends on slot 0 alone, since slot 1 stays empty.
        EXPECT_EQ(anySlotEnlargedOnPrint(canvas), c.expected.has_value()) << c.name;
        EXPECT_FALSE(printEnlargement(canvas.slot(1))) << "an empty slot carries no mark";
    }
}

TEST(PrintEnlargement, TextGivesBothSizes) {
    // The text holds the crop's size and then the slot's, each written as width × height in
    // pixels.
    EXPECT_EQ(printEnlargementText({462, 648, 925, 1300}),
              "해상도가 낮아 인쇄하면 확대됩니다: 사진 462 × 648 픽셀, 인쇄 칸 925 × 1300 픽셀");
}

}  // namespace
}  // namespace tessaly::compose
