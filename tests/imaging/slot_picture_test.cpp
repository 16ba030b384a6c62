#include "imaging/slot_picture.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_bytes.h"
#include "imaging/brightness.h"
#include "imaging/draft_stretch.h"
#include "imaging/heif_photo.h"
#include "imaging/orientation.h"
#include "imaging/photo_edit_replay.h"
#include "imaging/rect_fitting.h"
#include "support/external_decoders.h"
#include "support/temp_dir.h"
#include "support/test_heif.h"
#include "support/test_jpeg.h"
#include "support/test_png.h"

namespace tessaly::imaging {
namespace {

TEST(ReductionScale, IsTheLargestWhoseSquaresFitTheBlocksOnBothSides) {
    struct Case {
        Rect crop;
        int width;
        int height;
        int scale;
    };
    const Case cases[] = {
        {{0, 0, 4000, 2800}, 500, 350, 8},    // exactly eight times
        {{0, 0, 3999, 2800}, 500, 350, 4},    // a pixel short of it on one side
        {{0, 0, 2134, 3000}, 1010, 1420, 2},  // the 2-photo layout's slot, a 12 MP photo
        {{5, 5, 1005, 705}, 1000, 700, 1},    // 1:1
        {{0, 0, 900, 700}, 1000, 700, 1},     // enlarged one way
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reductionScale(c.crop, c.width, c.height), c.scale) << c.crop.width() << " x " << c.crop.height();
    }
}

// Each pixel of a scaled decode repeated over its square of the width x height photo, cut at the edges.
Bitmap repeated(const Bitmap& small, int scale, int width, int height) {
    Bitmap whole(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            whole.row(y)[x] = small.row(y / scale)[x / scale];
        }
    }
    return whole;
}

struct JpegCase {
    const char* name;
    int width;  // as stored
    int height;
    int exifOrientation;
    std::vector<PhotoEdit> edits;
    int slotWidth;
    int slotHeight;
    std::optional<Rect> crop;  // the cover crop when none
    int scale;                 // what the slot needs
};

// The picture against libjpeg-turbo's own djpeg at the scale the slot needs: each of its pixels repeated over its
// square of the whole photo (photos whose sides the scale does not divide included), turned as the Exif tag says,
// edited, and the crop drawn into the slot by the draft rule. Brightness, turns and mirrors of the trimming dialog on
// top of a camera's own orientation; reductions of 2, 4 and 8, and crops the slot enlarges (a whole decode).
TEST(DecodeSlotPicture, IsTheCropOfTheJpegDecodedAtTheScaleTheSlotNeeds) {
    using Kind = PhotoEditKind;
    const JpegCase cases[] = {
        {"cover crop at 1/4, squares cut at both edges", 1203, 907, 1, {}, 300, 200, std::nullopt, 4},
        {"at 1/2, half turn by the camera", 803, 601, 3, {}, 390, 290, std::nullopt, 2},
        {"at 1/8, camera quarter turn, darker", 1600, 1203, 8, {{Kind::Darker, {}}}, 140, 190, std::nullopt, 8},
        {"trimmed crop at 1/2 on a turned and mirrored photo",
         1203,
         907,
         6,
         {{Kind::TurnClockwise, {}}, {Kind::MirrorHorizontal, {}}, {Kind::Brighter, {}}},
         300,
         200,
         Rect{13, 101, 663, 534},
         2},
        {"enlarged: the whole photo", 500, 403, 5, {{Kind::MirrorVertical, {}}}, 600, 450, std::nullopt, 1},
        {"enlarged one way only", 700, 300, 1, {}, 600, 400, std::nullopt, 1},
    };
    for (const JpegCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::filesystem::path file = dir / "photo.jpg";
        testing::writeBytes(
            file,
            testing::withExifOrientation(testing::encodeTestJpeg(testing::makePatternBitmap(c.width, c.height)),
                                         c.exifOrientation));
        const PhotoEditPlan plan = planPhotoEdits(c.edits);

        std::optional<PhotoSize> offered;
        const SlotPicture made = decodeSlotPicture(
            files::readFileBytes(file),
            plan,
            [&](PhotoSize size) {
                offered = size;
                return c.crop ? *c.crop
                              : coverFitRect({0, 0, c.slotWidth, c.slotHeight}, {0, 0, size.width, size.height});
            },
            c.slotWidth,
            c.slotHeight);

        const bool cameraTurns = orientationSwapsSides(c.exifOrientation);
        const PhotoSize shown = cameraTurns ? PhotoSize{c.height, c.width} : PhotoSize{c.width, c.height};
        const PhotoSize edited = orientationSwapsSides(plan.orientation) ? PhotoSize{shown.height, shown.width} : shown;
        ASSERT_EQ(offered, edited);
        EXPECT_EQ(made.photoSize, edited);
        ASSERT_EQ(reductionScale(made.crop, c.slotWidth, c.slotHeight), c.scale);

        const Bitmap whole = editedPhoto(
            oriented(repeated(testing::djpegPixels(file, c.scale), c.scale, c.width, c.height), c.exifOrientation),
            plan);
        Bitmap expected(c.slotWidth, c.slotHeight);
        draftStretch(expected, {0, 0, c.slotWidth, c.slotHeight}, whole, made.crop);
        EXPECT_TRUE(made.picture == expected);
    }
}

// Formats without a scaled decode, PNG here, are decoded whole: the picture is the draft stretch of the crop of the
// whole photo, as Pillow reads it.
TEST(DecodeSlotPicture, APngIsDecodedWhole) {
    const Bitmap pattern = testing::makePatternBitmap(641, 480);
    const std::vector<std::uint8_t> png = testing::encodeTestPngOf(pattern);
    testing::TempDir dir;
    testing::writeBytes(dir / "photo.png", png);
    const PhotoEditPlan plan = planPhotoEdits(std::vector<PhotoEdit>{{PhotoEditKind::TurnCounterClockwise, {}}});
    const SlotPicture made = decodeSlotPicture(
        png,
        plan,
        [](PhotoSize size) {
            return Rect{7, 9, size.width - 3, size.height - 20};
        },
        100,
        150);
    EXPECT_EQ(made.photoSize, (PhotoSize{480, 641}));
    Bitmap expected(100, 150);
    draftStretch(expected, {0, 0, 100, 150}, editedPhoto(testing::pillowPixels(dir / "photo.png"), plan), made.crop);
    EXPECT_TRUE(made.picture == expected);
}

const std::vector<std::uint8_t>& phonePhoto() {
    static const std::vector<std::uint8_t> bytes =
        files::readFileBytes(std::filesystem::path(TESSALY_TEST_DATA_DIR) / "heic-iphone7.heic");
    return bytes;
}

// A phone's HEIC grid goes into the slot tile by tile, never assembled, and gives the very bytes of the whole photo
// decoded (its Display P3 brought to sRGB), turned by its irot, edited and drawn into the slot: grids of six tiles
// from the iPhone's photo, with and without a turn of their own, the trimming dialog's turns, mirrors and brightness on
// top, crops at the edges and inside, reductions that do not divide evenly.
TEST(DecodeSlotPicture, APhonesGridGoesStraightIntoTheSlotWithTheWholePhotosBytes) {
    using Kind = PhotoEditKind;
    const std::vector<std::uint8_t> grid =
        testing::withHeifItemEdits(phonePhoto(), {"grid=2x3:18,19,20,26,27,28", "compact"});
    const std::vector<std::uint8_t> turnedGrid = testing::withHeifTransforms(grid, {"irot=1"});
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>* file;
        std::vector<PhotoEdit> edits;
        int slotWidth;
        int slotHeight;
        std::optional<Rect> crop;
    };
    const Case cases[] = {
        {"cover crop", &grid, {}, 301, 200, std::nullopt},
        {"turned by its irot", &turnedGrid, {}, 200, 301, std::nullopt},
        {"turned and mirrored in the dialog, brighter",
         &grid,
         {{Kind::TurnCounterClockwise, {}}, {Kind::MirrorHorizontal, {}}, {Kind::Brighter, {}}, {Kind::Brighter, {}}},
         170,
         250,
         Rect{13, 201, 690, 1194}},
        {"irot and the dialog's turn together, darker",
         &turnedGrid,
         {{Kind::TurnClockwise, {}}, {Kind::Darker, {}}},
         333,
         222,
         Rect{0, 7, 1499, 1007}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PhotoEditPlan plan = planPhotoEdits(c.edits);
        const auto cropFor = [&](PhotoSize size) {
            return c.crop ? *c.crop : coverFitRect({0, 0, c.slotWidth, c.slotHeight}, {0, 0, size.width, size.height});
        };
        const std::optional<SlotPicture> straight =
            decodeHeifSlotPicture(*c.file, plan, cropFor, c.slotWidth, c.slotHeight);
        ASSERT_TRUE(straight.has_value()) << "not taken as a grid";
        const SlotPicture made = decodeSlotPicture(*c.file, plan, cropFor, c.slotWidth, c.slotHeight);
        EXPECT_TRUE(made.picture == straight->picture);

        const Bitmap whole = editedPhoto(decodePhoto(*c.file).pixels, plan);
        EXPECT_EQ(made.photoSize, (PhotoSize{whole.width(), whole.height()}));
        Bitmap expected(c.slotWidth, c.slotHeight);
        draftStretch(expected, {0, 0, c.slotWidth, c.slotHeight}, whole, made.crop);
        EXPECT_TRUE(made.picture == expected);
    }
}

// A crop outside the edited photo or empty is refused before any pixel is decoded, as is what the crop choice throws.
TEST(DecodeSlotPicture, RefusesACropOutsideThePhoto) {
    const std::vector<std::uint8_t> jpeg = testing::encodeTestJpeg(testing::makePatternBitmap(200, 100));
    const PhotoEditPlan turned = planPhotoEdits(std::vector<PhotoEdit>{{PhotoEditKind::TurnClockwise, {}}});
    EXPECT_NO_THROW((void)decodeSlotPicture(
        jpeg,
        turned,
        [](PhotoSize) {
            return Rect{0, 0, 100, 200};
        },
        50,
        100));
    for (const Rect crop : {Rect{0, 0, 200, 100}, Rect{-1, 0, 50, 50}, Rect{10, 10, 10, 50}}) {
        EXPECT_THROW((void)decodeSlotPicture(
                         jpeg, turned, [crop](PhotoSize) { return crop; }, 50, 100),
                     std::invalid_argument);
    }
    EXPECT_THROW((void)decodeSlotPicture(
                     jpeg, {}, [](PhotoSize) -> Rect { throw std::runtime_error("no"); }, 50, 100),
                 std::runtime_error);
}

}  // namespace
}  // namespace tessaly::imaging
