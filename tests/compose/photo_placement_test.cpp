/*
 * Exercises decoding photo files and placing them into slots of a three-photo canvas. The
 * parameterised test writes one file per target, sized against that slot's minimum, and decodes
 * them all. It then expects placePhotos either to fill every target or, when any photo is too
 * small, to fill none and report the first such target. Another test shows that a slot keeps the
 * decoded bytes, so changing the files afterwards leaves printing and swapping unchanged. A third
 * shows that a target without a decoded entry is refused before any slot changes.
 */
#include "compose/photo_placement.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "imaging/rect_fitting.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace tessaly::compose {
namespace {

// The file written for a target: large enough for its slot, exactly its minimum size, one pixel short of it
// across or down, or not a photo at all.
enum class Kind { Fits, AtMinimum, NarrowByOne, ShortByOne, Unreadable };

// One scenario: the files to write, where they go, and what decoding and placing should report.
struct PlacementCase {
    const char* name;
    std::vector<std::pair<int, Kind>> targets;  // (slot of the three-photo layout, file)
    std::optional<std::size_t> unreadable;      // firstFailedPhoto
    // Only checked when no file failed to decode, since the test stops after the decode checks
    // otherwise.
    std::optional<std::size_t> tooSmall;        // placePhotos, when every file decoded
    std::vector<bool> filled;                   // the slots holding a photo afterwards
    // The slot selected after placing; in the cases where placing is refused it is 0.
    int selectedAfter;
};

class PhotoPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PhotoPlacementTest, DecodesChecksAllThenPlacesInOrder) {
    const PlacementCase& c = GetParam();
    CompositionCanvas canvas;
    canvas.applyLayout(paddedSlotRects(*layoutForPhotoCount(3)));
    testing::TempDir dir;
    std::vector<std::pair<int, std::string>> targets;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < c.targets.size(); ++i) {
        const auto [slot, kind] = c.targets[i];
        // minimumPhotoSize returns a rectangle whose right and bottom are used here as the
        // smallest width and height the slot accepts.
        const imaging::Rect minimum = canvas.minimumPhotoSize(slot);
        const std::string path = (dir / ("photo" + std::to_string(i) + ".jpg")).string();
        int width = minimum.right;
        int height = minimum.bottom;
        switch (kind) {
            case Kind::Fits:
                // Well above the minimum, with odd extras so the size is not an exact multiple of
                // it.
                width = minimum.right * 2 + 7;
                height = minimum.bottom * 2 + 3;
                break;
            case Kind::AtMinimum:
                break;
            case Kind::NarrowByOne:
                width -= 1;
                break;
            case Kind::ShortByOne:
                height -= 1;
                break;
            case Kind::Unreadable:
                // Plain text under a .jpg name, so the decoder rejects it.
                testing::writeBytes(path, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'h', 'o', 't', 'o'});
                break;
        }
        if (kind != Kind::Unreadable) {
            testing::writeTestJpeg(path, testing::makePatternBitmap(width, height));
        }
        targets.emplace_back(slot, path);
        paths.push_back(path);
    }

    std::vector<DecodedPhotoFile> decoded = decodePhotoFiles(paths);
    ASSERT_EQ(decoded.size(), paths.size());
    // firstFailedPhoto gives the index of the first entry that failed to decode, or nothing when
    // all decoded; with files 1 and 2 unreadable it gives 1.
    EXPECT_EQ(firstFailedPhoto(decoded), c.unreadable);
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        // A file that cannot be read fails alone, with the decoder's reason.
        EXPECT_EQ(decoded[i].failed, c.targets[i].second == Kind::Unreadable) << i;
        EXPECT_EQ(decoded[i].failed, !decoded[i].error.empty()) << i;
        EXPECT_EQ(decoded[i].failed, decoded[i].photo.isEmpty()) << i;
        EXPECT_FALSE(decoded[i].outOfMemory) << i;
    }
    if (c.unreadable) {
        return;
    }
    std::vector<imaging::Rect> photoRects;
    std::vector<imaging::FileStamp> stamps;
    // The photo sizes and file stamps are read from the decoded entries before placePhotos is
    // given them, so they can be compared with what the slots hold afterwards.
    for (const DecodedPhotoFile& d : decoded) {
        photoRects.push_back({0, 0, d.photo.width(), d.photo.height()});
        stamps.push_back(d.stamp);
    }

    // placePhotos returns the index of the first target whose photo is below its slot's minimum,
    // or nothing when all were placed; with a one-pixel-narrow file at target 1 it returns 1 and,
    // as filled shows, leaves even target 0 empty.
    EXPECT_EQ(placePhotos(canvas, targets, decoded), c.tooSmall);
    ASSERT_EQ(canvas.slotList().size(), c.filled.size());
    for (std::size_t s = 0; s < c.filled.size(); ++s) {
        EXPECT_EQ(canvas.slotList()[s].hasPhoto(), c.filled[s]) << "slot " << s;
    }
    EXPECT_EQ(canvas.selectedSlot(), c.selectedAfter);
    if (c.tooSmall) {
        return;
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const PhotoSlot& slot = canvas.slot(targets[i].first);
        EXPECT_EQ(slot.fileName, targets[i].second);
        EXPECT_EQ(slot.cropRect, imaging::coverFitRect(slot.bounds(), photoRects[i])) << i;
        EXPECT_EQ(slot.history.source, stamps[i]) << i;
        // The slot's source stamp matches both the stamp taken at decoding and a fresh stamp of
        // the unchanged file.
        EXPECT_EQ(slot.history.source, imaging::stampFile(targets[i].second)) << i;
    }
}

// In OutOfOrderTargetsAdvanceFromTheLast, slot 2 is filled first and slot 0 last, and the
// selection ends on slot 1, the one after the last target; with all three slots filled it stays on
// slot 2.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    PhotoPlacementTest,
    ::testing::Values(
        PlacementCase{"AllFitInLayoutOrder",
                      {{0, Kind::Fits}, {1, Kind::Fits}, {2, Kind::Fits}},
                      std::nullopt,
                      std::nullopt,
                      {true, true, true},
                      2},  // the selection stays on the last slot
        PlacementCase{"OutOfOrderTargetsAdvanceFromTheLast",
                      {{2, Kind::Fits}, {0, Kind::AtMinimum}},
                      std::nullopt,
                      std::nullopt,
                      {true, false, true},
                      1},
        PlacementCase{"ExactMinimumFits", {{1, Kind::AtMinimum}}, std::nullopt, std::nullopt, {false, true, false}, 2},
        PlacementCase{"OnePixelNarrowChangesNothing",
                      {{0, Kind::Fits}, {1, Kind::NarrowByOne}, {2, Kind::Fits}},
                      std::nullopt,
                      1,
                      {false, false, false},
                      0},
        PlacementCase{"OnePixelShortReportsTheFirst",
                      {{0, Kind::ShortByOne}, {1, Kind::NarrowByOne}},
                      std::nullopt,
                      0,
                      {false, false, false},
                      0},
        PlacementCase{"UnreadableFileFailsAlone",
                      {{0, Kind::Fits}, {1, Kind::Unreadable}, {2, Kind::Unreadable}},
                      1,
                      std::nullopt,
                      {false, false, false},
                      0}),
    [](const ::testing::TestParamInfo<PlacementCase>& param) { return std::string(param.param.name); });

// A slot keeps its file's bytes, not the file: once placed, the file may be rewritten, truncated or removed, and
// the slot still prints, swaps and remakes its photo as a slot keeping the whole photo would.
TEST(PhotoPlacement, SlotsKeepTheirPhotosWhateverBecomesOfTheFiles) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
    };
    // Each change is made to both files after placing: deleting them, overwriting them with a
    // different 1500 x 1500 photo, or cutting them to 100 bytes.
    const Case cases[] = {
        {"Removed", [](const std::filesystem::path& p) { std::filesystem::remove(p); }},
        {"RewrittenWithAnotherPhoto",
         [](const std::filesystem::path& p) { testing::writeTestJpeg(p, testing::makePatternBitmap(1500, 1500)); }},
        {"Truncated", [](const std::filesystem::path& p) { std::filesystem::resize_file(p, 100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::vector<std::string> paths{(dir / "a.jpg").string(), (dir / "b.jpg").string()};
        testing::writeTestJpeg(paths[0], testing::makePatternBitmap(1100, 1400));
        testing::writeTestJpeg(paths[1], testing::makePatternBitmap(1300, 900));
        const std::vector<std::pair<int, std::string>> targets{{0, paths[0]}, {1, paths[1]}};

        CompositionCanvas whole;  // each slot keeps its decoded photo
        whole.applyLayout(paddedSlotRects(*layoutForPhotoCount(3)));
        std::vector<DecodedPhotoFile> decoded = decodePhotoFiles(paths);
        for (DecodedPhotoFile& d : decoded) {
            // With its bytes dropped, a slot of this canvas is not remade from bytes, as asserted
            // below.
            d.bytes.reset();
        }
        ASSERT_EQ(placePhotos(whole, targets, decoded), std::nullopt);
        CompositionCanvas kept;
        kept.applyLayout(paddedSlotRects(*layoutForPhotoCount(3)));
        // Decoded again, this time with the slot bounds; the slots of this canvas then report
        // remadeFromBytes and those of the other canvas do not.
        decoded = decodePhotoFiles(paths, {kept.slot(0).bounds(), kept.slot(1).bounds()});
        ASSERT_EQ(placePhotos(kept, targets, decoded), std::nullopt);
        ASSERT_TRUE(kept.slot(0).remadeFromBytes());
        ASSERT_FALSE(whole.slot(0).remadeFromBytes());

        for (const std::string& path : paths) {
            c.change(path);
        }
        // The print and each slot's photo must match the whole-photo canvas even though the files
        // no longer hold what was decoded.
        EXPECT_TRUE(kept.flattenCanvas() == whole.flattenCanvas());
        for (int i : {0, 1}) {
            EXPECT_TRUE(kept.slotPhoto(i) == whole.slot(i).photo) << i;
        }
        // A swap remakes both photos for their new slot pictures; the empty third slot takes one.
        ASSERT_EQ(kept.swapSlotPhotos(0, 1), PlaceResult::Placed);
        ASSERT_EQ(whole.swapSlotPhotos(0, 1), PlaceResult::Placed);
        // Slot 2 is empty, so swapping 1 with 2 moves the photo into slot 2 and leaves slot 1
        // empty; the swap still reports Placed.
        ASSERT_EQ(kept.swapSlotPhotos(1, 2), PlaceResult::Placed);
        ASSERT_EQ(whole.swapSlotPhotos(1, 2), PlaceResult::Placed);
        for (int i : {0, 1, 2}) {
            EXPECT_EQ(kept.slot(i).cropRect, whole.slot(i).cropRect) << i;
            EXPECT_TRUE(kept.slotPhoto(i) == whole.slot(i).photo) << i;
        }
        EXPECT_FALSE(kept.slot(1).hasPhoto());
        EXPECT_TRUE(kept.flattenCanvas() == whole.flattenCanvas());
    }
}

TEST(PhotoPlacement, RefusesTargetsWithoutTheirPhotos) {
    CompositionCanvas canvas;
    canvas.applyLayout(paddedSlotRects(*layoutForPhotoCount(2)));
    std::vector<DecodedPhotoFile> decoded(1);
    // One decoded entry for two targets: placePhotos throws invalid_argument, and slot 0 staying
    // empty shows that the check comes before any slot is filled.
    EXPECT_THROW((void)placePhotos(canvas, {{0, "a.jpg"}, {1, "b.jpg"}}, decoded), std::invalid_argument);
    EXPECT_FALSE(canvas.slot(0).hasPhoto());
}

}  // namespace
}  // namespace tessaly::compose
