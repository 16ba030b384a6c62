#include "compose/composition_canvas.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compose/layout_catalogue.h"
#include "imaging/draft_stretch.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/photo_decoder.h"
#include "imaging/rect_fitting.h"
#include "support/orientation_oracle.h"
#include "support/temp_dir.h"
#include "support/test_heif.h"
#include "support/test_jpeg.h"
#include "support/test_png.h"
#include "support/test_webp.h"

namespace tessaly::compose {
namespace {

using imaging::Bitmap;
using imaging::Rect;

// What the window does with a chosen file: decode it as a viewer shows it, then place it.
PlaceResult placeFile(CompositionCanvas& canvas, const std::filesystem::path& path) {
    return canvas.placePhoto(imaging::decodePhotoFile(path).pixels, path.string());
}

class RecordingObserver : public CanvasObserver {
   public:
    std::vector<std::string> events;
    void layoutApplied() override { events.push_back("layout"); }
    void selectionChanged(std::optional<int> previous, std::optional<int> current) override {
        events.push_back("select " + std::to_string(previous.value_or(-1)) + "->" +
                         std::to_string(current.value_or(-1)));
    }
    void slotChanged(int index) override { events.push_back("slot " + std::to_string(index)); }
};

// The print as the two-step rule makes it: each slot's image, rendered afresh, copied onto its rectangle.
Bitmap composedFromSlotImages(const CompositionCanvas& canvas) {
    Bitmap composed(kCanvasWidth, kCanvasHeight, kCanvasColour);
    for (int i = 0; i < static_cast<int>(canvas.slotList().size()); ++i) {
        const Bitmap slotImage = canvas.renderSlot(i);
        const Rect where = canvas.slot(i).bounds();
        EXPECT_EQ(slotImage.width(), where.width());
        EXPECT_EQ(slotImage.height(), where.height());
        for (int y = 0; y < slotImage.height(); ++y) {
            for (int x = 0; x < slotImage.width(); ++x) {
                composed.setPixel(where.left + x, where.top + y, slotImage.pixel(x, y));
            }
        }
    }
    return composed;
}

// A canvas with the layout of `photos` photos applied and an observer that records what it is told.
class CanvasTest : public ::testing::Test {
   protected:
    void applyLayout(int photos) {
        canvas.applyLayout(paddedSlotRects(*layoutForPhotoCount(photos)));
        observer.events.clear();
    }
    void SetUp() override { canvas.setObserver(&observer); }

    CompositionCanvas canvas;
    RecordingObserver observer;
};

TEST_F(CanvasTest, BeforeAnyLayoutNothingIsSelectedAndPlacingDoesNothing) {
    EXPECT_FALSE(canvas.hasLayout());
    EXPECT_FALSE(canvas.selectedSlot());
    EXPECT_FALSE(canvas.allSlotsFilled());
    EXPECT_TRUE(canvas.allSlotsEmpty());
    EXPECT_TRUE(canvas.flattenCanvas().isEmpty());
    // Returns before opening the file.
    EXPECT_EQ(canvas.placePhoto(Bitmap(1000, 1000, 0xFFFFFFFFu), "photo.jpg"), PlaceResult::NoSlotSelected);
    EXPECT_EQ(canvas.placePhoto(Bitmap(4000, 3000, 0xFF000000), "x.jpg"), PlaceResult::NoSlotSelected);
    EXPECT_TRUE(observer.events.empty());
}

TEST_F(CanvasTest, ApplyLayoutMakesEmptySlotsAndSelectsTheFirst) {
    std::array<Rect, kMaxSlots> rects{};
    rects[0] = {100, 100, 1025, 1400};
    rects[2] = {1075, 100, 2000, 1400};  // empty rectangles are skipped wherever they are
    rects[3] = {5, 5, 5, 50};
    canvas.applyLayout(rects);
    ASSERT_EQ(canvas.slotList().size(), 2u);
    EXPECT_EQ(canvas.slot(0).location, (imaging::FloatRect{100, 100, 1025, 1400}));
    EXPECT_EQ(canvas.slot(1).bounds(), (Rect{1075, 100, 2000, 1400}));
    EXPECT_EQ(canvas.slot(0).cropRect, (Rect{0, 0, 0, 0}));
    EXPECT_TRUE(canvas.slot(0).fileName.empty());
    EXPECT_EQ(canvas.selectedSlot(), 0);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"layout", "select -1->0"}));
}

TEST_F(CanvasTest, NewLayoutDiscardsPhotosAndStartsAtTheFirstSlot) {
    applyLayout(2);
    ASSERT_EQ(canvas.placePhoto(Bitmap(925, 1300, 0xFF112233), "a.jpg"), PlaceResult::Placed);
    applyLayout(3);
    EXPECT_EQ(canvas.slotList().size(), 3u);
    EXPECT_TRUE(canvas.allSlotsEmpty());
    EXPECT_EQ(canvas.selectedSlot(), 0);
}

// Placing photos one after another fills the slots in the layout's order.
struct OrderCase {
    int photos;
    std::vector<Rect> expectedOrder;
};

TEST_F(CanvasTest, PlacedPhotosFollowTheLayoutOrder) {
    const OrderCase cases[] = {
        {4, {{100, 100, 1025, 725}, {100, 775, 1025, 1400}, {1075, 100, 2000, 725}, {1075, 775, 2000, 1400}}},
        {8,
         {{100, 100, 538, 725},
          {587, 100, 1025, 725},
          {1075, 100, 1513, 725},
          {1562, 100, 2000, 725},
          {100, 775, 538, 1400},
          {587, 775, 1025, 1400},
          {1075, 775, 1513, 1400},
          {1562, 775, 2000, 1400}}},
    };
    for (const OrderCase& c : cases) {
        applyLayout(c.photos);
        for (std::size_t n = 0; n < c.expectedOrder.size(); ++n) {
            const std::optional<int> before = canvas.selectedSlot();
            ASSERT_TRUE(before);
            EXPECT_EQ(canvas.slot(*before).bounds(), c.expectedOrder[n]) << c.photos << " photos, photo " << n + 1;
            ASSERT_EQ(canvas.placePhoto(Bitmap(1000, 1000, 0xFF000000u + static_cast<std::uint32_t>(n)),
                                        "p" + std::to_string(n) + ".jpg"),
                      PlaceResult::Placed);
            EXPECT_EQ(canvas.slot(*before).fileName, "p" + std::to_string(n) + ".jpg");
        }
        // The last slot stays selected: no wrap-around.
        EXPECT_EQ(canvas.selectedSlot(), c.photos - 1);
        EXPECT_TRUE(canvas.allSlotsFilled());
    }
}

TEST_F(CanvasTest, TwoPhotoLayoutReplacesAndReselects) {
    applyLayout(2);
    ASSERT_EQ(canvas.placePhoto(Bitmap(925, 1300, 0xFF000001), "1.jpg"), PlaceResult::Placed);
    EXPECT_EQ(canvas.selectedSlot(), 1);
    ASSERT_EQ(canvas.placePhoto(Bitmap(925, 1300, 0xFF000002), "2.jpg"), PlaceResult::Placed);
    EXPECT_EQ(canvas.selectedSlot(), 1);
    // A third photo replaces the second slot's photo without a question.
    ASSERT_EQ(canvas.placePhoto(Bitmap(925, 1300, 0xFF000003), "3.jpg"), PlaceResult::Placed);
    EXPECT_EQ(canvas.slot(1).fileName, "3.jpg");
    EXPECT_EQ(canvas.slot(1).photo.pixel(0, 0), 0xFF000003u);
    // A click on slot 1 selects it; the next photo replaces slot 1 and the selection moves on.
    canvas.selectSlot(0);
    ASSERT_EQ(canvas.placePhoto(Bitmap(925, 1300, 0xFF000004), "4.jpg"), PlaceResult::Placed);
    EXPECT_EQ(canvas.slot(0).fileName, "4.jpg");
    EXPECT_EQ(canvas.selectedSlot(), 1);
}

TEST_F(CanvasTest, SelectionIsReportedOnlyWhenItChanges) {
    applyLayout(3);
    canvas.selectSlot(0);
    canvas.selectSlot(2);
    canvas.selectNextSlot();
    EXPECT_EQ(canvas.selectedSlot(), 2);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"select 0->2"}));
    EXPECT_THROW(canvas.selectSlot(3), std::out_of_range);
    EXPECT_THROW(canvas.selectSlot(-1), std::out_of_range);
    EXPECT_EQ(canvas.selectedSlot(), 2);
}

TEST_F(CanvasTest, SlotAtUsesInclusiveLeftTopAndExclusiveRightBottom) {
    applyLayout(2);
    struct Case {
        int x, y;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {100, 100, 0},
        {1024, 1399, 0},
        {1025, 700, std::nullopt},
        {99, 700, std::nullopt},
        {1050, 700, std::nullopt},
        {1075, 100, 1},
        {1999, 1399, 1},
        {2000, 700, std::nullopt},
        {700, 1400, std::nullopt},
        {700, 99, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canvas.slotAt(c.x, c.y), c.expected) << c.x << "," << c.y;
    }
}

struct MinimumCase {
    int photos;  // layout
    int slot;
    int width, height;
    bool accepted;
};

TEST_F(CanvasTest, MinimumSizeIsHalfTheSlotByIntegerDivision) {
    const MinimumCase cases[] = {
        {2, 0, 462, 650, true},
        {2, 0, 461, 650, false},
        {2, 0, 462, 649, false},
        {2, 0, 4000, 3000, true},
        {6, 2, 219, 274, false},
        {6, 2, 219, 275, true},  // 438 x 550 slot
        {8, 0, 219, 312, true},
        {8, 0, 218, 312, false},
        {8, 0, 219, 311, false},
        {8, 0, 0, 0, false},
    };
    for (const MinimumCase& c : cases) {
        applyLayout(c.photos);
        canvas.selectSlot(c.slot);
        // A photo already there must survive a refused one.
        if (!c.accepted) {
            ASSERT_EQ(canvas.placePhoto(Bitmap(2000, 2000, 0xFF445566), "kept.jpg"), PlaceResult::Placed);
            canvas.selectSlot(c.slot);
        }
        const PhotoSlot before = canvas.slot(c.slot);
        observer.events.clear();
        const PlaceResult result =
            canvas.placePhoto(c.width > 0 ? Bitmap(c.width, c.height, 0xFF010203) : Bitmap(), "new.jpg");
        const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
        if (c.accepted) {
            EXPECT_EQ(result, PlaceResult::Placed) << what;
            EXPECT_EQ(canvas.slot(c.slot).fileName, "new.jpg");
        } else {
            EXPECT_EQ(result, PlaceResult::TooSmall) << what;
            EXPECT_EQ(canvas.slot(c.slot).fileName, "kept.jpg") << what;
            EXPECT_EQ(canvas.slot(c.slot).photo, before.photo) << what;
            EXPECT_EQ(canvas.slot(c.slot).cropRect, before.cropRect) << what;
            EXPECT_EQ(canvas.selectedSlot(), c.slot) << what;
            EXPECT_TRUE(observer.events.empty()) << what;
        }
    }
    applyLayout(6);
    EXPECT_EQ(canvas.minimumPhotoSize(2), (Rect{0, 0, 219, 275}));
}

TEST_F(CanvasTest, InitialCropIsTheCentredCoverFit) {
    applyLayout(2);
    ASSERT_EQ(canvas.placePhoto(Bitmap(4000, 3000, 0xFF000000), "big.jpg"), PlaceResult::Placed);
    EXPECT_EQ(canvas.slot(0).cropRect, (Rect{933, 0, 3067, 3000}));
    applyLayout(6);  // slot 1 is 1169 x 700: wider than a 2000 x 3000 photo
    ASSERT_EQ(canvas.placePhoto(Bitmap(2000, 3000, 0xFF000000), "tall.jpg"), PlaceResult::Placed);
    EXPECT_EQ(canvas.slot(0).cropRect, coverFitRect(Rect{100, 100, 1269, 800}, Rect{0, 0, 2000, 3000}));
    EXPECT_EQ(canvas.slot(0).cropRect, (Rect{0, 902, 2000, 2098}));
}

TEST_F(CanvasTest, FilledAndEmptyQueriesAndClearing) {
    applyLayout(8);
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(canvas.placePhoto(Bitmap(438, 625, 0xFF202020), "p" + std::to_string(i)), PlaceResult::Placed);
    }
    EXPECT_FALSE(canvas.allSlotsFilled());
    EXPECT_FALSE(canvas.allSlotsEmpty());
    ASSERT_EQ(canvas.placePhoto(Bitmap(438, 625, 0xFF202020), "p7"), PlaceResult::Placed);
    EXPECT_TRUE(canvas.allSlotsFilled());
    canvas.selectSlot(3);
    observer.events.clear();
    canvas.clearSlots();
    EXPECT_TRUE(canvas.allSlotsEmpty());
    EXPECT_FALSE(canvas.allSlotsFilled());
    // Crops, file names, the layout and the selection stay.
    EXPECT_EQ(canvas.slot(5).fileName, "p5");
    EXPECT_EQ(canvas.slot(5).cropRect, (Rect{0, 0, 438, 625}));
    EXPECT_EQ(canvas.selectedSlot(), 3);
    EXPECT_EQ(canvas.slotList().size(), 8u);
    EXPECT_EQ(observer.events.size(), 8u);
}

TEST_F(CanvasTest, TrimmedCropAndPhotoAreTakenOrRefusedWhole) {
    applyLayout(2);
    ASSERT_EQ(canvas.placePhoto(Bitmap(925, 1300, 0xFF000000), "a.jpg"), PlaceResult::Placed);
    observer.events.clear();
    canvas.setSlotCropAndPhoto(0, {10, 20, 472, 670}, Bitmap(500, 700, 0xFFFFFF00), {});
    EXPECT_EQ(canvas.slot(0).cropRect, (Rect{10, 20, 472, 670}));
    EXPECT_EQ(canvas.slot(0).photo.width(), 500);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"slot 0"}));
    EXPECT_THROW(canvas.setSlotCropAndPhoto(0, {10, 20, 501, 670}, Bitmap(500, 700, 0xFF000000), {}),
                 std::invalid_argument);
    EXPECT_THROW(canvas.setSlotCropAndPhoto(0, {10, 20, 10, 670}, Bitmap(500, 700, 0xFF000000), {}),
                 std::invalid_argument);
    EXPECT_EQ(canvas.slot(0).cropRect, (Rect{10, 20, 472, 670}));
    EXPECT_EQ(canvas.slot(0).photo.pixel(0, 0), 0xFFFFFF00u);
}

// Bad files: the error names the fault and nothing changes, neither the slot, its old photo nor the selection.
struct BadFileCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool create = true;
};

std::vector<std::uint8_t> truncatedJpeg() {
    auto bytes = testing::encodeTestJpeg(testing::makePatternBitmap(600, 700));
    bytes.resize(bytes.size() * 2 / 3);
    return bytes;
}

std::vector<std::uint8_t> cutToTwoThirds(std::vector<std::uint8_t> bytes) {
    bytes.resize(bytes.size() * 2 / 3);
    return bytes;
}

// A PNG of the pattern, its alpha by column as alphaOf says (opaque without it).
std::vector<std::uint8_t> patternPng(int width, int height, const std::function<std::uint32_t(int x)>& alphaOf = {}) {
    Bitmap pattern = testing::makePatternBitmap(width, height);
    for (int y = 0; alphaOf && y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pattern.setPixel(x, y, (pattern.pixel(x, y) & 0x00FFFFFFu) | alphaOf(x) << 24);
        }
    }
    return testing::encodeTestPngOf(pattern);
}

TEST_F(CanvasTest, BadFilesThrowBeforeAnythingChanges) {
    testing::TempDir dir;
    const BadFileCase cases[] = {
        {"missing", {}, false},
        {"empty", {}},
        {"not-a-jpeg", {'P', 'K', 3, 4, 'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}},
        {"truncated", truncatedJpeg()},
        {"huge-header", testing::jpegHeaderOnly(60000, 60000)},
        {"truncated-png", cutToTwoThirds(patternPng(600, 700))},
        {"truncated-webp", cutToTwoThirds(testing::encodeTestWebp(testing::makePatternBitmap(600, 700)))},
        {"truncated-heic", cutToTwoThirds(testing::encodeTestHeif(testing::makePatternBitmap(600, 700)))},
        {"heic-of-300-megapixels",
         testing::withHeifStoredSize(testing::encodeTestHeif(testing::makePatternBitmap(64, 48)), 15000, 15000)},
        {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}},
    };
    for (const BadFileCase& c : cases) {
        applyLayout(2);
        testing::writeTestJpeg(dir / "good.jpg", testing::makePatternBitmap(925, 1300));
        ASSERT_EQ(placeFile(canvas, dir / "good.jpg"), PlaceResult::Placed);
        canvas.selectSlot(0);
        const PhotoSlot before = canvas.slot(0);
        observer.events.clear();
        const std::filesystem::path path = dir / (std::string(c.name) + ".jpg");
        if (c.create) {
            testing::writeBytes(path, c.bytes);
        }
        EXPECT_THROW(placeFile(canvas, path), std::runtime_error) << c.name;
        EXPECT_EQ(canvas.slot(0).photo, before.photo) << c.name;
        EXPECT_EQ(canvas.slot(0).cropRect, before.cropRect) << c.name;
        EXPECT_EQ(canvas.slot(0).fileName, before.fileName) << c.name;
        EXPECT_EQ(canvas.selectedSlot(), 0) << c.name;
        EXPECT_TRUE(observer.events.empty()) << c.name;
    }
}

TEST_F(CanvasTest, LoadsAJpegFileWithItsPath) {
    testing::TempDir dir;
    const Bitmap picture = testing::makePatternBitmap(1000, 1400);
    testing::writeTestJpeg(dir / "photo.jpg", picture);
    applyLayout(2);
    ASSERT_EQ(placeFile(canvas, dir / "photo.jpg"), PlaceResult::Placed);
    EXPECT_EQ(canvas.slot(0).fileName, (dir / "photo.jpg").string());
    EXPECT_EQ(canvas.slot(0).photo, imaging::decodeJpegFile(dir / "photo.jpg"));
    EXPECT_EQ(canvas.slot(0).cropRect, coverFitRect(Rect{100, 100, 1025, 1400}, Rect{0, 0, 1000, 1400}));
    EXPECT_EQ(canvas.selectedSlot(), 1);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"slot 0", "select 0->1"}));
}

// A screenshot with transparency is placed opaque, laid over white as paper shows it, and printed so.
TEST_F(CanvasTest, TransparentPngIsPlacedOpaqueOverWhite) {
    testing::TempDir dir;
    // Clear on the left, half clear in the middle, opaque on the right; the slot's own size, so printed one for one.
    testing::writeBytes(dir / "screenshot.png", patternPng(925, 1300, [](int x) -> std::uint32_t {
                            return x < 300 ? 0 : x < 600 ? 128 : 255;
                        }));
    applyLayout(2);
    ASSERT_EQ(placeFile(canvas, dir / "screenshot.png"), PlaceResult::Placed);
    const Bitmap& photo = canvas.slot(0).photo;
    const Bitmap pattern = testing::makePatternBitmap(925, 1300);
    for (std::size_t i = 0; i < photo.pixelCount(); ++i) {
        ASSERT_EQ(photo.data()[i] >> 24, 0xFFu) << i;
    }
    const auto halfWay = [](std::uint32_t p) {
        std::uint32_t out = 0xFF000000u;
        for (int shift : {0, 8, 16}) {
            out |= ((((p >> shift) & 0xFF) * 128 + 255 * 127 + 127) / 255) << shift;
        }
        return out;
    };
    const Bitmap print = canvas.flattenCanvas();
    for (const auto& [x, y] : {std::pair{0, 0}, {299, 1299}, {300, 0}, {599, 640}, {600, 0}, {924, 1299}}) {
        const std::uint32_t expected = x < 300   ? 0xFFFFFFFFu
                                       : x < 600 ? halfWay(pattern.pixel(x, y))
                                                 : pattern.pixel(x, y);
        EXPECT_EQ(photo.pixel(x, y), expected) << x << "," << y;
        EXPECT_EQ(print.pixel(100 + x, 100 + y), expected) << x << "," << y;
    }
}

// A photo stored sideways with its camera tag is placed as a viewer shows it: the minimum-size check and the
// centred crop see the turned size, and the slot (so the print) holds the turned pixels. The slots are 925 x 1300
// (minimum 462 x 650): 700 x 500 stored, turned to 500 x 700, fits where it would not as stored; 500 x 700 stored,
// turned to 700 x 500, is too small where it would fit as stored.
TEST_F(CanvasTest, TaggedPhotoIsPlacedAsAViewerShowsIt) {
    testing::TempDir dir;
    const std::vector<std::uint8_t> sideways = testing::encodeTestJpeg(testing::makePatternBitmap(700, 500));
    testing::writeBytes(dir / "sideways.jpg", testing::withExifOrientation(sideways, 6));
    applyLayout(2);
    ASSERT_EQ(placeFile(canvas, dir / "sideways.jpg"), PlaceResult::Placed);
    EXPECT_EQ(canvas.slot(0).photo, testing::orientedByDefinition(imaging::decodeJpeg(sideways), 6));
    EXPECT_EQ(canvas.slot(0).cropRect, coverFitRect(Rect{100, 100, 1025, 1400}, Rect{0, 0, 500, 700}));
    EXPECT_EQ(canvas.selectedSlot(), 1);

    const std::vector<std::uint8_t> upright = testing::encodeTestJpeg(testing::makePatternBitmap(500, 700));
    testing::writeBytes(dir / "upright-tagged.jpg",
                        testing::withExifOrientation(upright, 8, testing::ExifByteOrder::Motorola));
    EXPECT_EQ(placeFile(canvas, dir / "upright-tagged.jpg"), PlaceResult::TooSmall);
    EXPECT_FALSE(canvas.slot(1).hasPhoto());
    testing::writeBytes(dir / "upright.jpg", upright);
    EXPECT_EQ(placeFile(canvas, dir / "upright.jpg"), PlaceResult::Placed);
}

// Flattening: white canvas, each slot's crop stretched to exactly the slot, empty slots grey, no frame.
TEST_F(CanvasTest, FlattenPlacesEachSlotExactly) {
    applyLayout(2);
    // Slot 1 gets a photo of its own size: the print holds it pixel for pixel. Slot 2 stays empty.
    const Bitmap exact = testing::makePatternBitmap(925, 1300);
    ASSERT_EQ(canvas.placePhoto(exact, "exact.jpg"), PlaceResult::Placed);
    const Bitmap print = canvas.flattenCanvas();
    ASSERT_EQ(print.width(), 2100);
    ASSERT_EQ(print.height(), 1500);
    for (int y = 0; y < 1500; ++y) {
        for (int x = 0; x < 2100; ++x) {
            std::uint32_t expected = kCanvasColour;
            if (Rect{100, 100, 1025, 1400}.contains(x, y)) {
                expected = exact.pixel(x - 100, y - 100);
            } else if (Rect{1075, 100, 2000, 1400}.contains(x, y)) {
                expected = kEmptySlotColour;
            }
            ASSERT_EQ(print.pixel(x, y), expected) << x << "," << y;
        }
    }
    // Flattening leaves the selection as it was.
    EXPECT_EQ(canvas.selectedSlot(), 1);
}

TEST_F(CanvasTest, FlattenReducesByTheBlockMean) {
    applyLayout(2);
    // Twice the slot's size, every 2 x 2 block red 0, 0, 0, 255: each print pixel is red 63.
    Bitmap doubled(1850, 2600);
    for (int y = 0; y < 2600; ++y) {
        for (int x = 0; x < 1850; ++x) {
            doubled.setPixel(x, y, (x % 2 == 1 && y % 2 == 1) ? 0xFFFF0000u : 0xFF000000u);
        }
    }
    ASSERT_EQ(canvas.placePhoto(std::move(doubled), "doubled.jpg"), PlaceResult::Placed);
    EXPECT_EQ(canvas.slot(0).cropRect, (Rect{0, 0, 1850, 2600}));
    const Bitmap print = canvas.flattenCanvas();
    for (const auto& [x, y] : {std::pair{100, 100}, {600, 700}, {1024, 1399}}) {
        EXPECT_EQ(print.pixel(x, y), 0xFF3F0000u) << x << "," << y;
    }
    EXPECT_EQ(print.pixel(1025, 700), kCanvasColour);
    EXPECT_EQ(print.pixel(99, 700), kCanvasColour);
}

// The slot pictures kept for the view and the print are made anew after every change of a photo or crop.
TEST_F(CanvasTest, KeptSlotPicturesFollowEveryChange) {
    applyLayout(4);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(canvas.placePhoto(testing::makePatternBitmap(1200 + 100 * i, 900), "first"), PlaceResult::Placed);
    }
    const Bitmap before = canvas.flattenCanvas();  // every slot's picture is kept from here on
    EXPECT_EQ(before, composedFromSlotImages(canvas));

    canvas.selectSlot(0);
    ASSERT_EQ(canvas.placePhoto(testing::makePatternBitmap(2000, 700), "again"), PlaceResult::Placed);
    EXPECT_EQ(canvas.slotPrint(0), canvas.renderSlot(0));
    const Bitmap replaced = canvas.flattenCanvas();
    EXPECT_NE(replaced, before);
    EXPECT_EQ(replaced, composedFromSlotImages(canvas));

    canvas.setSlotCropAndPhoto(1, {10, 20, 810, 620}, testing::makePatternBitmap(1300, 900), {});  // trimmed
    EXPECT_EQ(canvas.flattenCanvas(), composedFromSlotImages(canvas));

    canvas.clearSlots();
    EXPECT_EQ(canvas.flattenCanvas(), composedFromSlotImages(canvas));
    EXPECT_EQ(canvas.slotPrint(2),
              Bitmap(canvas.slot(2).bounds().width(), canvas.slot(2).bounds().height(), kEmptySlotColour));

    applyLayout(2);
    ASSERT_EQ(canvas.placePhoto(testing::makePatternBitmap(1500, 2000), "new layout"), PlaceResult::Placed);
    EXPECT_EQ(canvas.flattenCanvas(), composedFromSlotImages(canvas));
}

TEST_F(CanvasTest, FlattenEqualsEachSlotImageCopiedOntoItsRectangle) {
    applyLayout(5);
    // Reduction, copy, enlargement in one direction, a slot emptied again and one never filled.
    const Bitmap big = testing::makePatternBitmap(1700, 2500);
    ASSERT_EQ(canvas.placePhoto(big, "reduce"), PlaceResult::Placed);
    ASSERT_EQ(canvas.placePhoto(testing::makePatternBitmap(925, 625), "copy"), PlaceResult::Placed);
    ASSERT_EQ(canvas.placePhoto(testing::makePatternBitmap(300, 700), "enlarge"), PlaceResult::Placed);
    ASSERT_EQ(canvas.placePhoto(testing::makePatternBitmap(350, 288), "emptied"), PlaceResult::Placed);
    canvas.setSlotCropAndPhoto(2, {0, 0, 299, 626}, testing::makePatternBitmap(300, 700), {});  // width grows
    canvas.setSlotCropAndPhoto(3, {}, Bitmap(), {});
    EXPECT_EQ(canvas.flattenCanvas(), composedFromSlotImages(canvas));
    EXPECT_EQ(canvas.renderSlot(3), Bitmap(350, 288, kEmptySlotColour));
    EXPECT_EQ(canvas.renderSlot(4), Bitmap(350, 288, kEmptySlotColour));
    // The reduced slot is the crop through the box filter, nothing else.
    Bitmap reduced(925, 1300);
    imaging::draftStretch(reduced, {0, 0, 925, 1300}, big, canvas.slot(0).cropRect);
    EXPECT_EQ(canvas.renderSlot(0), reduced);
}

// A slot's photo dragged onto another: the photos change places with their edits, each with a fresh centred cover
// crop for its new slot; a photo too small for its new slot changes nothing.
TEST_F(CanvasTest, DraggedSlotPhotosChangePlacesWithFreshCrops) {
    applyLayout(3);  // slot 1: 925 x 1300, slots 2 and 3: 925 x 625
    const Bitmap tall = testing::makePatternBitmap(2000, 3000);
    Bitmap wide = testing::makePatternBitmap(1400, 1000);
    canvas.placePhoto(tall, "tall.jpg");
    canvas.placePhoto(wide, "wide.jpg");
    // The wide photo was edited (mirrored) in the trimming dialog: the edit goes along.
    for (int y = 0; y < wide.height(); ++y) {
        std::reverse(wide.row(y), wide.row(y) + wide.width());
    }
    canvas.setSlotCropAndPhoto(1, Rect{0, 0, 1400, 946}, wide, {});
    observer.events.clear();

    ASSERT_EQ(canvas.swapSlotPhotos(1, 0), PlaceResult::Placed);
    EXPECT_EQ(canvas.slot(0).photo, wide);
    EXPECT_EQ(canvas.slot(0).fileName, "wide.jpg");
    EXPECT_EQ(canvas.slot(0).cropRect, imaging::coverFitRect(Rect{100, 100, 1025, 1400}, Rect{0, 0, 1400, 1000}));
    EXPECT_EQ(canvas.slot(1).photo, tall);
    EXPECT_EQ(canvas.slot(1).fileName, "tall.jpg");
    EXPECT_EQ(canvas.slot(1).cropRect, imaging::coverFitRect(Rect{1075, 100, 2000, 725}, Rect{0, 0, 2000, 3000}));
    EXPECT_EQ(canvas.selectedSlot(), std::optional<int>(0));
    EXPECT_EQ(observer.events, (std::vector<std::string>{"slot 1", "slot 0", "select 2->0"}));

    // Onto an empty slot the photo moves, leaving its slot empty.
    ASSERT_EQ(canvas.swapSlotPhotos(1, 2), PlaceResult::Placed);
    EXPECT_FALSE(canvas.slot(1).hasPhoto());
    EXPECT_EQ(canvas.slot(2).photo, tall);
    EXPECT_EQ(canvas.selectedSlot(), std::optional<int>(2));

    // 470 x 330 fits a 925 x 625 slot but not the 925 x 1300 one (half: 462 x 650).
    applyLayout(3);
    canvas.selectSlot(1);
    canvas.placePhoto(testing::makePatternBitmap(470, 330), "small.jpg");
    canvas.selectSlot(0);
    canvas.placePhoto(tall, "tall.jpg");
    const Rect crops[] = {canvas.slot(0).cropRect, canvas.slot(1).cropRect};
    observer.events.clear();
    EXPECT_EQ(canvas.swapSlotPhotos(1, 0), PlaceResult::TooSmall);
    EXPECT_EQ(canvas.slot(0).photo, tall);
    EXPECT_EQ(canvas.slot(0).cropRect, crops[0]);
    EXPECT_EQ(canvas.slot(1).cropRect, crops[1]);
    EXPECT_TRUE(observer.events.empty());
}

// A slot that keeps bytes is handed what it keeps ready made; what does not fit it is refused and changes nothing.
TEST(KeptPhotos, WhatDoesNotFitTheSlotIsRefusedAndChangesNothing) {
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
    struct Case {
        const char* name;
        std::function<void(CompositionCanvas&)> act;
    };
    const auto picture = [](const CompositionCanvas& c, int i) {
        return Bitmap(c.slot(i).bounds().width(), c.slot(i).bounds().height(), 0xFF123456);
    };
    const Case cases[] = {
        {"PlacedWithAPictureOfAnotherSize",
         [&](CompositionCanvas& c) {
             c.selectSlot(1);
             (void)c.placeKeptPhoto({{2000, 2000}, bytes, Bitmap(10, 10, 0xFF000000)}, "a.jpg", {});
         }},
        {"PlacedWithoutBytes",
         [&](CompositionCanvas& c) {
             c.selectSlot(1);
             (void)c.placeKeptPhoto({{2000, 2000}, nullptr, picture(c, 1)}, "a.jpg", {});
         }},
        {"RestoredWithACropOutsideThePhoto",
         [&](CompositionCanvas& c) {
             c.restoreSlot(1, {{500, 500}, bytes, picture(c, 1)}, {0, 0, 501, 400}, "a", {});
         }},
        {"SwappedWithoutThePicturesItsPhotosNeed",
         [&](CompositionCanvas& c) { (void)c.swapSlotPhotos(0, 1, SwapPictures{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompositionCanvas canvas;
        canvas.applyLayout(paddedSlotRects(*layoutForPhotoCount(3)));
        ASSERT_EQ(canvas.placeKeptPhoto({{2000, 2000}, bytes, picture(canvas, 0)}, "kept.jpg", {}),
                  PlaceResult::Placed);
        const std::vector<PhotoSlot> before = canvas.slotList();
        const Bitmap print = canvas.flattenCanvas();
        EXPECT_THROW(c.act(canvas), std::invalid_argument);
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(canvas.slotList()[i].photoSize, before[i].photoSize) << i;
            EXPECT_EQ(canvas.slotList()[i].sourceBytes, before[i].sourceBytes) << i;
            EXPECT_EQ(canvas.slotList()[i].fileName, before[i].fileName) << i;
        }
        EXPECT_EQ(canvas.flattenCanvas(), print);
    }
}

}  // namespace
}  // namespace tessaly::compose
