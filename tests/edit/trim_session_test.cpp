#include "edit/trim_session.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/brightness.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/quarter_turns.h"
#include "imaging/rect_fitting.h"
#include "support/orientation_oracle.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace tessaly::edit {

using imaging::FloatRect;
using imaging::Rect;
namespace {

// A 925 x 1300 slot: minimum crop 462 x 650.
constexpr float kMinW = 462;
constexpr float kMinH = 650;

TEST(TrimSession, RotationExampleThenCrop) {
    const imaging::Bitmap photo = testing::makePatternBitmap(3000, 2000);
    TrimSession session(photo, {789, 0, 2211, 2000}, kMinW, kMinH, "");
    ASSERT_TRUE(session.rotateClockwise());
    EXPECT_EQ(session.photo().width(), 2000);
    EXPECT_EQ(session.photo().height(), 3000);
    EXPECT_EQ(session.frame(), (FloatRect{0, 93.530235f, 2000, 2906.4697f}));
    EXPECT_EQ(session.cropRect(), (Rect{0, 93, 2000, 2907}));
    EXPECT_EQ(session.photo(), imaging::rotatedClockwise(photo));
}

TEST(TrimSession, TurnBackRestoresPixelsButNotTheFrame) {
    const imaging::Bitmap photo = testing::makePatternBitmap(3000, 2000);
    TrimSession session(photo, {100, 200, 1522, 2000 - 0}, kMinW, kMinH, "");
    ASSERT_TRUE(session.rotateClockwise());
    ASSERT_TRUE(session.rotateCounterClockwise());
    EXPECT_EQ(session.photo(), photo);
    // The full centred fit of the frame's aspect ratio, not the frame before the first turn.
    EXPECT_EQ(session.cropRect().top, 0);
    EXPECT_EQ(session.cropRect().bottom, 2000);
    EXPECT_NEAR(session.frame().left + session.frame().right, 3000.0f, 0.01f);
}

TEST(TrimSession, RotationRefusedBelowMinimumButMirrorsWork) {
    // 600 wide: turned it would be 600 high, under the minimum height 650.
    const imaging::Bitmap photo = testing::makePatternBitmap(600, 900);
    const Rect crop{0, 14, 600, 857};
    TrimSession session(photo, crop, kMinW, kMinH, "");
    EXPECT_TRUE(session.rotationRefused());
    EXPECT_FALSE(session.rotateClockwise());
    EXPECT_FALSE(session.rotateCounterClockwise());
    EXPECT_EQ(session.photo(), photo);
    EXPECT_EQ(session.cropRect(), crop);

    session.flipHorizontal();
    EXPECT_EQ(session.frame(), imaging::toFloatRect(crop));
    EXPECT_EQ(session.photo().pixel(0, 0), photo.pixel(599, 0));
    session.flipVertical();
    EXPECT_EQ(session.frame(), imaging::toFloatRect(crop));
    EXPECT_EQ(session.photo().pixel(0, 0), photo.pixel(599, 899));
}

TEST(TrimSession, RotationAllowedAtExactlyTheMinimum) {
    TrimSession session(testing::makePatternBitmap(650, 700), {0, 0, 462, 650}, kMinW, kMinH, "");
    EXPECT_FALSE(session.rotationRefused());
    TrimSession tooLow(testing::makePatternBitmap(650, 461), {0, 0, 300, 400}, kMinW, kMinH, "");
    EXPECT_TRUE(tooLow.rotationRefused());
}

TEST(TrimSession, BrightnessMatchesTheWholeBitmapStep) {
    const imaging::Bitmap photo = testing::makePatternBitmap(64, 48);
    TrimSession session(photo, {0, 0, 64, 48}, 10, 10, "");
    session.adjustBrightness(imaging::kBrighter);
    session.adjustBrightness(imaging::kDarker);
    imaging::Bitmap expected = photo;
    imaging::adjustBrightnessStepsInPlace(expected, std::array{imaging::kBrighter, imaging::kDarker});
    EXPECT_EQ(session.photo(), expected);
    EXPECT_EQ(session.photo().width(), 64);
}

TEST(TrimSession, DragsMoveAndResizeFromTheStartLocation) {
    TrimSession session(testing::makePatternBitmap(1000, 800), {100, 100, 500, 400}, 200, 150, "");
    session.beginDrag(DragKind::Move);
    EXPECT_TRUE(session.dragBy(10, 10));
    EXPECT_TRUE(session.dragBy(-2000, 20));  // measured from the start, not from the last step
    EXPECT_EQ(session.frame(), (FloatRect{0, 120, 400, 420}));
    EXPECT_FALSE(session.dragBy(-3000, 20));  // same frame: no change reported
    session.endDrag();
    EXPECT_FALSE(session.dragBy(50, 50));  // no drag in progress

    session.beginDrag(DragKind::Resize);
    EXPECT_TRUE(session.dragBy(-1000, -1000));
    EXPECT_EQ(session.frame(), (FloatRect{0, 120, 200, 270}));
    session.endDrag();
    EXPECT_EQ(session.cropRect(), (Rect{0, 120, 200, 270}));
}

TEST(TrimSession, ProposedFrameGoesThroughResizeRules) {
    TrimSession session(testing::makePatternBitmap(1000, 800), {100, 100, 500, 400}, 200, 150, "");
    EXPECT_TRUE(session.proposeFrame({50, 60, 1200, 700}, DragKind::Resize));
    // Right clamped to 1000: 950 x 640 is relatively wider than 4:3, so the width follows the height: 853.33.
    EXPECT_EQ(session.frame().left, 50.0f);
    EXPECT_EQ(session.frame().top, 60.0f);
    EXPECT_FLOAT_EQ(session.frame().right, 903.3333f);
    EXPECT_EQ(session.frame().bottom, 700.0f);
    EXPECT_FALSE(session.proposeFrame(session.frame(), DragKind::Resize));
}

class TrimSessionRevert : public ::testing::Test {
   protected:
    testing::TempDir mDir;
};

TEST_F(TrimSessionRevert, RevertAfterEditsReloadsTheFileAndRefits) {
    const auto path = mDir / "photo.jpg";
    testing::writeTestJpeg(path, testing::makePatternBitmap(1200, 800));
    const imaging::Bitmap file = imaging::decodeJpegFile(path);
    TrimSession session(
        file, imaging::coverFitRect({0, 0, 925, 1300}, {0, 0, 1200, 800}), kMinW / 2, kMinH / 2, path.string());
    const FloatRect before = session.frame();
    session.adjustBrightness(imaging::kBrighter);
    ASSERT_TRUE(session.rotateClockwise());
    session.flipHorizontal();
    session.revert();
    EXPECT_EQ(session.photo(), file);
    EXPECT_EQ(session.frame(), refitFrame(refitFrame(before, 800, 1200), 1200, 800));
    EXPECT_EQ(session.frame().top, 0.0f);
    EXPECT_EQ(session.frame().bottom, 800.0f);
}

// Revert gives back the photo as the slot got it, as a viewer shows it: a file stored sideways with its camera
// tag comes back turned, with the frame refitted to the turned size.
TEST_F(TrimSessionRevert, RevertGivesBackThePhotoAsAViewerShowsIt) {
    const auto path = mDir / "sideways.jpg";
    const std::vector<std::uint8_t> stored = testing::encodeTestJpeg(testing::makePatternBitmap(1200, 800));
    testing::writeBytes(path, testing::withExifOrientation(stored, 6, testing::ExifByteOrder::Motorola));
    const imaging::Bitmap shown = testing::orientedByDefinition(imaging::decodeJpeg(stored), 6);  // 800 x 1200

    TrimSession session(
        shown, imaging::coverFitRect({0, 0, 925, 1300}, {0, 0, 800, 1200}), kMinW / 2, kMinH / 2, path.string());
    const FloatRect before = session.frame();
    ASSERT_TRUE(session.rotateCounterClockwise());
    session.flipVertical();
    session.revert();
    EXPECT_EQ(session.photo(), shown);
    EXPECT_EQ(session.frame(), refitFrame(refitFrame(before, 1200, 800), 800, 1200));
    EXPECT_EQ(session.frame().left, 0.0f);
    EXPECT_EQ(session.frame().right, 800.0f);
}

TEST_F(TrimSessionRevert, FailureKeepsPhotoAndFrame) {
    const auto garbage = mDir / "garbage.jpg";
    testing::writeBytes(garbage, {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
    const auto truncated = mDir / "truncated.jpg";
    std::vector<std::uint8_t> bytes = testing::encodeTestJpeg(testing::makePatternBitmap(300, 200));
    bytes.resize(bytes.size() / 3);
    testing::writeBytes(truncated, bytes);
    const std::string missing = (mDir / "missing.jpg").string();
    for (const std::string& fileName : {missing, garbage.string(), truncated.string(), std::string()}) {
        TrimSession session(testing::makePatternBitmap(300, 200), {0, 0, 300, 200}, 10, 10, fileName);
        ASSERT_TRUE(session.rotateClockwise());
        session.adjustBrightness(imaging::kDarker);
        const imaging::Bitmap photo = session.photo();
        const FloatRect frame = session.frame();
        EXPECT_THROW(session.revert(), std::runtime_error) << fileName;
        EXPECT_EQ(session.photo(), photo) << fileName;
        EXPECT_EQ(session.frame(), frame) << fileName;
    }
}

// Each of the session's own steps is undone and redone back to the very photo, frame and edits it left: turns,
// mirrors, brightness, a drag counted once from press to release, a frame proposed, and a revert, past which the photo
// is made from the file's bytes. Undone past everything, the session is as it began; a new step drops what could be
// redone.
TEST(TrimSession, EveryStepUndoesAndRedoesToWhatItLeft) {
    const std::vector<std::uint8_t> bytes = testing::encodeTestJpeg(testing::makePatternBitmap(1500, 1100));
    const imaging::Bitmap file = imaging::decodeJpeg(bytes);
    // The slot's photo as the dialog opens on it: already turned and brightened by an earlier trimming.
    imaging::Bitmap start = imaging::rotatedClockwise(file);
    imaging::adjustBrightnessInPlace(start, imaging::kBrighter);
    TrimSession session(start, imaging::coverFitRect({0, 0, 925, 1300}, {0, 0, 1100, 1500}), 462, 650, "photo.jpg");
    session.setSourceBytes(std::make_shared<const std::vector<std::uint8_t>>(bytes));
    struct Point {
        imaging::Bitmap photo;
        FloatRect frame;
        imaging::PhotoEdits edits;
    };
    const auto point = [&session] { return Point{session.photo(), session.frame(), session.editsMade()}; };
    std::vector<Point> points{point()};
    const std::vector<std::function<void()>> steps = {
        [&] { session.adjustBrightness(imaging::kDarker); },
        [&] {
            session.beginDrag(DragKind::Move);
            session.dragBy(10, 10);
            session.dragBy(40, 25);  // one drag, one step
            session.endDrag();
        },
        [&] { ASSERT_TRUE(session.rotateCounterClockwise()); },
        [&] { session.flipHorizontal(); },
        [&] { session.revert(); },
        [&] { session.adjustBrightness(imaging::kBrighter); },
        [&] {
            ASSERT_TRUE(session.proposeFrame({50, 60, 800, 700}, DragKind::Resize));
        },
        [&] { session.flipVertical(); },
    };
    for (const auto& step : steps) {
        step();
        points.push_back(point());
    }
    const auto expectAt = [&](std::size_t k) {
        EXPECT_TRUE(session.photo() == points[k].photo) << "at step " << k;
        EXPECT_EQ(session.frame(), points[k].frame) << "at step " << k;
        EXPECT_EQ(session.editsMade(), points[k].edits) << "at step " << k;
    };
    for (std::size_t k = steps.size(); k > 0; --k) {
        ASSERT_TRUE(session.canUndo());
        session.undo();
        expectAt(k - 1);
    }
    EXPECT_FALSE(session.canUndo());
    for (std::size_t k = 1; k <= steps.size(); ++k) {
        ASSERT_TRUE(session.canRedo());
        session.redo();
        expectAt(k);
    }
    EXPECT_FALSE(session.canRedo());
    // A drag that leaves the frame where it was is no step.
    session.beginDrag(DragKind::Move);
    session.endDrag();
    session.undo();
    expectAt(steps.size() - 1);
    session.adjustBrightness(imaging::kDarker);
    EXPECT_FALSE(session.canRedo());
}

}  // namespace
}  // namespace tessaly::edit
