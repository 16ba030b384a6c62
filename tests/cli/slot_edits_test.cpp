/*
 * Tests the compose command's --edit K=OP option by running runCompose in-process with the 2-photo
 * layout and checking its PNG and its --json slot sizes and crops. Successful edits are compared
 * with a Composition built through TrimSession, the same presses on the same slot in the same
 * order, followed by applyTrim. A parameterised table checks that each refused edit exits with
 * kExitBadInput, prints its message on stderr, prints nothing on stdout and writes no output file.
 * A last test checks that applySlotEdits with an empty list sends no change notifications.
 */
#include "cli/slot_edits.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/command_error.h"
#include "cli/compose_command.h"
#include "compose/layout_catalogue.h"
#include "compose/photo_placement.h"
#include "composition/composition.h"
#include "edit/trim_session.h"
#include "files/file_bytes.h"
#include "imaging/brightness.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/png_codec.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"
#include "support/test_png.h"

namespace tessaly::cli {
namespace {

// The 2-photo layout: slot 1 is 925 x 1300 (minimum crop 462 x 650); a 3000 x 2000 photo and a 600 x 900 one,
// which cannot be turned in such a slot.
class SlotEditsCli : public ::testing::Test {
   protected:
    void SetUp() override {
        testing::writeTestJpeg(mWide, testing::makePatternBitmap(3000, 2000));
        testing::writeTestJpeg(mNarrow, testing::makePatternBitmap(600, 900));
    }

    // Builds the compose arguments as layout, output, --json, then one --edit pair per edit and
    // the photos last; both streams are cleared first, so each call's output stands alone.
    int run(const std::vector<std::string>& edits, const std::vector<std::string>& photos) {
        std::vector<std::string> args = {"--layout", "2", "--out", mOut.string(), "--json"};
        for (const std::string& edit : edits) {
            args.push_back("--edit");
            args.push_back(edit);
        }
        for (const std::string& photo : photos) {
            args.push_back(photo);
        }
        mStdoutText.str("");
        mStderrText.str("");
        return runCompose(args, mStdoutText, mStderrText);
    }

    // What the dialog gives for the same presses: the photos placed as a drop places them, one session per slot on
    // the photo the dialog shows, OK.
    std::unique_ptr<composition::Composition> expectedComposition(
        const std::vector<std::pair<int, std::function<void(edit::TrimSession&)>>>& presses) {
        // The K in K=OP is one-based, while the slot indexes here are zero-based, so slot 1 is
        // index 0.
        auto made = std::make_unique<composition::Composition>();
        made->chooseLayout(*compose::layoutForPhotoCount(2));
        const std::vector<std::pair<int, std::string>> targets = {{0, mWide.string()}, {1, mNarrow.string()}};
        EXPECT_TRUE(
            made->place(targets,
                        compose::decodePhotoFiles({mWide.string(), mNarrow.string()}, made->slotBoundsOf(targets)))
                .placed());
        for (int index : {0, 1}) {
            const auto& slot = made->slot(index);
            // The minimum crop is half of the slot bounds by integer division: 925 / 2 gives 462
            // and 1300 / 2 gives 650.
            edit::TrimSession session(made->canvas().slotPhoto(index),
                                      slot.cropRect,
                                      static_cast<float>(slot.bounds().width() / 2),
                                      static_cast<float>(slot.bounds().height() / 2),
                                      slot.fileName);
            // Presses for one slot run in list order, and presses for the other slot are skipped,
            // just as the CLI keeps per-slot order when slots are interleaved.
            for (const auto& [k, press] : presses) {
                if (k == index) {
                    press(session);
                }
            }
            made->applyTrim(index, session.cropRect(), session.photo(), session.editsMade());
        }
        return made;
    }

    testing::TempDir mDir;
    std::filesystem::path mWide = mDir / "wide.jpg";
    std::filesystem::path mNarrow = mDir / "narrow.jpg";
    std::filesystem::path mOut = mDir / "print.png";
    std::ostringstream mStdoutText;
    std::ostringstream mStderrText;
};

TEST_F(SlotEditsCli, RotationExampleShowsInJson) {
    ASSERT_EQ(run({"1=cw"}, {mWide.string(), mNarrow.string()}), kExitDone) << mStderrText.str();
    const nlohmann::json turned = nlohmann::json::parse(mStdoutText.str())["slots"][0];
    // Turning the 3000 × 2000 photo clockwise swaps its size to 2000 × 3000.
    EXPECT_EQ(turned["size"], nlohmann::json({2000, 3000})) << mStdoutText.str();
    // The crop keeps the full width and cuts the height to the slot's ratio, centred, with 93 rows
    // off the top and 3000 − 2907 = 93 rows off the bottom.
    EXPECT_EQ(turned["crop"], nlohmann::json({0, 93, 2000, 2907})) << mStdoutText.str();
}

TEST_F(SlotEditsCli, PressesPerSlotInOrderGiveTheDialogsPrint) {
    // Interleaved slots; slot 1's presses in the order given (a turn before a brightening differs in the crop
    // the proposal meets).
    const std::vector<std::string> edits = {
        "1=brighter", "2=hflip", "1=ccw", "1=crop:10,20,1500,1800", "2=darker", "1=vflip", "2=crop:5,5,500,700"};
    ASSERT_EQ(run(edits, {mWide.string(), mNarrow.string()}), kExitDone) << mStderrText.str();
    const std::unique_ptr<composition::Composition> expected = expectedComposition({
        {0, [](edit::TrimSession& s) { s.adjustBrightness(imaging::kBrighter); }},
        {1, [](edit::TrimSession& s) { s.flipHorizontal(); }},
        {0, [](edit::TrimSession& s) { ASSERT_TRUE(s.rotateCounterClockwise()); }},
        {0,
         [](edit::TrimSession& s) {
             s.proposeFrame({10, 20, 1500, 1800}, edit::DragKind::Resize);
         }},
        {1, [](edit::TrimSession& s) { s.adjustBrightness(imaging::kDarker); }},
        {0, [](edit::TrimSession& s) { s.flipVertical(); }},
        {1,
         [](edit::TrimSession& s) {
             s.proposeFrame({5, 5, 500, 700}, edit::DragKind::Resize);
         }},
    });
    const imaging::Bitmap print = testing::decodePng(files::readFileBytes(mOut));
    // The PNG written by compose must equal, pixel for pixel, the print of the composition built
    // through the dialog's sessions.
    EXPECT_TRUE(print == expected->print());
    // The crop went through the resize rules: top-left as given, the slot's aspect ratio restored.
    const imaging::Rect crop = expected->slot(0).cropRect;
    EXPECT_EQ(crop.left, 10);
    EXPECT_EQ(crop.top, 20);
    EXPECT_EQ(nlohmann::json::parse(mStdoutText.str())["slots"][0]["crop"],
              nlohmann::json({10, 20, crop.right, crop.bottom}))
        << mStdoutText.str();
}

// Revert drops the brightening, turn and flip, so the slot holds the file's 3000 × 2000 pixels
// again with a centred crop: 789 columns off each side, since 3000 − 2211 = 789.
TEST_F(SlotEditsCli, RevertAfterEditsGivesTheFile) {
    ASSERT_EQ(run({"1=brighter", "1=cw", "1=hflip", "1=revert"}, {mWide.string(), mNarrow.string()}), kExitDone)
        << mStderrText.str();
    const nlohmann::json reverted = nlohmann::json::parse(mStdoutText.str())["slots"][0];
    EXPECT_EQ(reverted["size"], nlohmann::json({3000, 2000})) << mStdoutText.str();
    EXPECT_EQ(reverted["crop"], nlohmann::json({789, 0, 2211, 2000})) << mStdoutText.str();
}

struct Refusal {
    const char* name;
    std::vector<std::string> edits;
    int photoCount;
    std::string message;
};

// Prints a parameter by its name alone, so a failing case shows the name instead of the whole
// struct.
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class SlotEditRefusals : public SlotEditsCli, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SlotEditRefusals, ExitTwoWithMessageAndNoOutput) {
    const Refusal& r = GetParam();
    std::vector<std::string> photos = {mWide.string(), mNarrow.string()};
    // A photoCount of 1 drops the narrow photo, so slot 2 is left empty.
    photos.resize(static_cast<std::size_t>(r.photoCount));
    EXPECT_EQ(run(r.edits, photos), kExitBadInput);
    EXPECT_NE(mStderrText.str().find(r.message), std::string::npos) << mStderrText.str();
    EXPECT_EQ(mStdoutText.str(), "");
    // A refusal that comes after good edits still writes nothing, so edits are all checked before
    // any output.
    EXPECT_FALSE(std::filesystem::exists(mOut));
}

const std::string kUsage = "expected K=OP";

INSTANTIATE_TEST_SUITE_P(
    Table,
    SlotEditRefusals,
    ::testing::Values(
        Refusal{"RotationBelowMinimum", {"1=brighter", "2=cw"}, 2, "회전하면 최소사이즈보다 작아집니다"},
        Refusal{"CounterRotationBelowMinimum", {"2=ccw"}, 2, "회전하면 최소사이즈보다 작아집니다"},
        Refusal{"CropBelowMinimumWidth", {"1=crop:0,0,461,2000"}, 2, "smaller than the minimum crop size 462x650"},
        Refusal{"CropBelowMinimumHeight", {"1=crop:0,0,3000,649.5"}, 2, "smaller than the minimum crop size"},
        Refusal{"CropInsideOut", {"1=crop:900,900,0,0"}, 2, "smaller than the minimum crop size"},
        Refusal{"EmptySlot", {"2=hflip"}, 1, "이미지를 적용하신 후 다시 시도하세요"},
        Refusal{"SlotZero", {"0=cw"}, 2, kUsage},
        Refusal{"SlotBeyondLayout", {"3=cw"}, 2, kUsage},
        Refusal{"SlotNotANumber", {"x=cw"}, 2, kUsage},
        Refusal{"NoEquals", {"1cw"}, 2, kUsage},
        Refusal{"UnknownOperation", {"1=sharpen"}, 2, kUsage},
        Refusal{"CropThreeEdges", {"1=crop:0,0,900"}, 2, kUsage},
        Refusal{"CropFiveEdges", {"1=crop:0,0,900,900,1"}, 2, kUsage},
        Refusal{"CropNotANumber", {"1=crop:0,0,nan,900"}, 2, kUsage},
        Refusal{"CropInfinite", {"1=crop:0,0,inf,900"}, 2, kUsage},
        Refusal{"CropTrailingText", {"1=crop:0,0,900,900px"}, 2, kUsage},
        Refusal{"LaterRefusalAfterGoodEdits", {"1=cw", "1=darker", "2=cw"}, 2, "회전하면"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(ApplySlotEdits, EmptyListChangesNothing) {
    composition::Composition composition;
    composition.chooseLayout(*compose::layoutForPhotoCount(2));
    int changes = 0;
    (void)composition.addListener([&changes](composition::Change) { ++changes; });
    applySlotEdits(composition, {});
    EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace tessaly::cli
