#include "composition/composition.h"

#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compose/layout_catalogue.h"
#include "compose/messages.h"
#include "compose/photo_placement.h"
#include "document/composition_document.h"
#include "document/composition_restore.h"
#include "edit/trim_session.h"
#include "imaging/brightness.h"
#include "support/placed_photos.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace tessaly::composition {
namespace {

// A composition with its changes counted, and JPEG files to place into it.
class CompositionTest : public ::testing::Test {
   public:
    void SetUp() override {
        (void)mComposition.addListener([this](Change change) { mChanges.push_back(change); });
    }

    std::string photo(const std::string& name, int width, int height) {
        const std::filesystem::path path = mDir / name;
        testing::writeTestJpeg(path, testing::makePatternBitmap(width, height));
        return path.string();
    }

    PlaceOutcome place(const std::vector<std::pair<int, std::string>>& targets) {
        std::vector<std::string> paths;
        for (const auto& target : targets) {
            paths.push_back(target.second);
        }
        return mComposition.place(targets, compose::decodePhotoFiles(paths, mComposition.slotBoundsOf(targets)));
    }

    testing::TempDir mDir;
    Composition mComposition;
    std::vector<Change> mChanges;
};

// Each change a user makes is one change of the composition, whatever number of slots it touches: the autosave
// writes once per drop of several files, and a change that is refused is no change.
TEST_F(CompositionTest, EveryChangeIsHeardOnceAndARefusalNotAtAll) {
    mComposition.chooseLayout(*compose::layoutForPhotoCount(4));
    const std::string a = photo("a.jpg", 1000, 700);
    const std::string b = photo("b.jpg", 1100, 700);
    ASSERT_TRUE(place({{0, a}, {1, b}, {3, a}}).placed());
    mComposition.selectSlot(2);
    mComposition.selectSlot(2);  // already selected: nothing changes
    ASSERT_EQ(mComposition.swap(0, 2, compose::swappedSlotPictures(mComposition.slot(0), mComposition.slot(2))),
              compose::PlaceResult::Placed);
    ASSERT_FALSE(place({{1, photo("small.jpg", 100, 100)}}).placed());
    const std::string text = mComposition.documentText();
    (void)mComposition.open(document::restoreComposition(document::readDocument(text)));
    mComposition.clearAfterOrder();
    EXPECT_EQ(mChanges,
              (std::vector<Change>{
                  Change::Layout, Change::Photos, Change::Selection, Change::Photos, Change::Opened, Change::Cleared}));
}

// Placing is all or nothing, and the photo named is the first, in the order given, that cannot go where it is meant
// to: too small before a later unreadable one, unreadable before a later too small one.
TEST_F(CompositionTest, PlacingNamesTheFirstPhotoThatCannotBePlacedAndPlacesNone) {
    const std::string good = photo("good.jpg", 1000, 700);
    const std::string small = photo("small.jpg", 200, 150);
    const std::string broken = (mDir / "broken.jpg").string();
    testing::writeBytes(broken, {0xFF, 0xD8, 0xFF, 0xE0, 0x00});
    struct Case {
        std::vector<std::pair<int, std::string>> targets;
        PlaceOutcome::Kind kind;
        std::size_t index;
    };
    const Case cases[] = {
        {{{0, good}, {1, small}, {2, broken}}, PlaceOutcome::Kind::TooSmall, 1},
        {{{0, good}, {1, broken}, {2, small}}, PlaceOutcome::Kind::Unreadable, 1},
        {{{0, broken}, {1, good}}, PlaceOutcome::Kind::Unreadable, 0},
    };
    for (const Case& c : cases) {
        mComposition.chooseLayout(*compose::layoutForPhotoCount(4));
        const PlaceOutcome outcome = place(c.targets);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.index, c.index);
        EXPECT_FALSE(mComposition.hasPhotos());
        EXPECT_EQ(mComposition.selectedSlot(), std::optional<int>(0));
    }
}

// The order of a composition opened from its document carries the document's layout, the print and the document,
// as the order of one composed by hand does.
TEST_F(CompositionTest, AnOrderCarriesThePrintTheLayoutAndTheDocumentHoweverTheCompositionCameToBe) {
    mComposition.chooseLayout(*compose::layoutForPhotoCount(2));
    ASSERT_FALSE(mComposition.isComplete());
    ASSERT_TRUE(place({{0, photo("a.jpg", 1000, 1400)}, {1, photo("b.jpg", 1000, 1400)}}).placed());
    ASSERT_TRUE(mComposition.isComplete());

    Composition reopened;
    EXPECT_EQ(reopened.layout(), nullptr);
    EXPECT_TRUE(reopened.documentText().empty());
    EXPECT_TRUE(
        reopened.open(document::restoreComposition(document::readDocument(mComposition.documentText()))).empty());
    order::OrderRequest who;
    who.userId = "kim";
    who.quantityText = "3";
    for (const Composition* composition : {&mComposition, &reopened}) {
        const order::OrderRequest request = composition->orderRequest(who);
        EXPECT_EQ(request.userId, "kim");
        EXPECT_EQ(request.quantityText, "3");
        EXPECT_EQ(request.layout, 2);
        // The record of the print: its slots as the document has them, without the steps that led there.
        document::CompositionDocument ordered = document::readDocument(request.compositionDocument);
        EXPECT_TRUE(ordered.undoSteps.empty() && ordered.redoSteps.empty());
        ordered.undoSteps = mComposition.document()->undoSteps;
        EXPECT_EQ(ordered, *mComposition.document());
        ASSERT_NE(request.image, nullptr);
        EXPECT_TRUE(*request.image == mComposition.print());
    }
    mComposition.clearAfterOrder();
    EXPECT_FALSE(mComposition.hasPhotos());
    EXPECT_EQ(mComposition.layout(), compose::layoutForPhotoCount(2));
}

// One change a user makes, as the window makes it: a drop of photos, a trimming dialog's presses then OK, a swap, a
// layout chosen.
struct Action {
    const char* name;
    std::function<void(CompositionTest&, Composition&)> make;
};

// Every kind of step, one after another, then every one undone and redone: at each point the print is byte for byte
// what it was there, the slots hold what they held, and a step that discarded photos brings them back with their
// edits. Undone and redone from a document reopened in between, too: the history outlives the composition.
TEST_F(CompositionTest, EveryStepIsUndoneAndRedoneToTheVeryPrintItLeft) {
    const std::string a = photo("a.jpg", 2400, 1700);
    const std::string b = photo("b.jpg", 1900, 2600);
    const std::string c = photo("c.jpg", 2000, 1500);
    const std::string d = photo("d.jpg", 2200, 1600);
    const Action actions[] = {
        {"three photos dropped",
         [&](CompositionTest& t, Composition&) {
             ASSERT_TRUE(t.place({{0, a}, {1, b}, {2, c}}).placed());
         }},
        {"turned, brightened, frame moved",
         [](CompositionTest&, Composition& composition) {
             testing::trimSlot(composition, 0, [](edit::TrimSession& s) {
                 ASSERT_TRUE(s.rotateClockwise());
                 s.adjustBrightness(imaging::kBrighter);
                 s.beginDrag(edit::DragKind::Move);
                 s.dragBy(30.0f, 20.0f);
                 s.endDrag();
             });
         }},
        {"darker twice, mirrored",
         [](CompositionTest&, Composition& composition) {
             testing::trimSlot(composition, 1, [](edit::TrimSession& s) {
                 s.adjustBrightness(imaging::kDarker);
                 s.adjustBrightness(imaging::kDarker);
                 s.flipVertical();
             });
         }},
        {"swapped onto an empty slot",
         [](CompositionTest&, Composition& composition) {
             ASSERT_EQ(composition.swap(1, 3, compose::swappedSlotPictures(composition.slot(1), composition.slot(3))),
                       compose::PlaceResult::Placed);
         }},
        {"reverted after edits",
         [](CompositionTest&, Composition& composition) {
             testing::trimSlot(composition, 0, [](edit::TrimSession& s) {
                 s.flipHorizontal();
                 s.revert();
             });
         }},
        {"a photo placed over another",
         [&](CompositionTest& t, Composition&) {
             ASSERT_TRUE(t.place({{2, d}}).placed());
         }},
        {"another layout, the photos discarded",
         [](CompositionTest&, Composition& composition) {
             composition.chooseLayout(*compose::layoutForPhotoCount(2));
         }},
        {"a photo into the new layout",
         [&](CompositionTest& t, Composition&) {
             ASSERT_TRUE(t.place({{1, b}}).placed());
         }},
    };
    mComposition.chooseLayout(*compose::layoutForPhotoCount(4));
    std::vector<imaging::Bitmap> prints{mComposition.print()};
    std::vector<std::optional<document::CompositionDocument>> states{document::documentOf(mComposition.canvas())};
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        action.make(*this, mComposition);
        ASSERT_FALSE(HasFatalFailure());
        prints.push_back(mComposition.print());
        states.push_back(document::documentOf(mComposition.canvas()));
        ASSERT_FALSE(prints.back() == prints[prints.size() - 2]) << "the step changed nothing";
    }
    ASSERT_EQ(mComposition.undoCount(), std::size(actions));

    const auto walk = [&](Composition& composition, const char* where) {
        for (std::size_t k = std::size(actions); k > 0; --k) {
            SCOPED_TRACE(std::string(where) + ": undoing " + actions[k - 1].name);
            EXPECT_TRUE(composition.undo(makeSlots(composition.undoWork())).empty());
            EXPECT_EQ(document::documentOf(composition.canvas()), states[k - 1]);
            EXPECT_TRUE(composition.print() == prints[k - 1]);
        }
        EXPECT_FALSE(composition.canUndo());
        for (std::size_t k = 1; k <= std::size(actions); ++k) {
            SCOPED_TRACE(std::string(where) + ": redoing " + actions[k - 1].name);
            EXPECT_TRUE(composition.redo(makeSlots(composition.redoWork())).empty());
            EXPECT_EQ(document::documentOf(composition.canvas()), states[k]);
            EXPECT_TRUE(composition.print() == prints[k]);
        }
        EXPECT_FALSE(composition.canRedo());
    };
    walk(mComposition, "in place");

    // Reopened from its document (as after a crash), the composition can be walked back and forth all the same.
    const std::string text = mComposition.documentText();
    Composition reopened;
    ASSERT_TRUE(reopened.open(document::restoreComposition(document::readDocument(text))).empty());
    EXPECT_EQ(reopened.documentText(), text);
    walk(reopened, "reopened");
}

// A new change after undoing drops what could be redone; emptying the slots after an order is no step and leaves no
// history (the order is sent).
TEST_F(CompositionTest, ANewChangeDropsTheRedoAndAnOrderClearsTheHistory) {
    mComposition.chooseLayout(*compose::layoutForPhotoCount(2));
    ASSERT_TRUE(place({{0, photo("a.jpg", 1000, 1400)}}).placed());
    ASSERT_TRUE(place({{1, photo("b.jpg", 1000, 1400)}}).placed());
    (void)mComposition.undo(makeSlots(mComposition.undoWork()));
    ASSERT_TRUE(mComposition.canRedo());
    mComposition.selectSlot(0);  // a selection is no change of the history
    EXPECT_TRUE(mComposition.canRedo());
    testing::trimSlot(mComposition, 0, [](edit::TrimSession& s) { s.adjustBrightness(imaging::kBrighter); });
    EXPECT_FALSE(mComposition.canRedo());
    EXPECT_EQ(mComposition.undoCount(), 2u);
    mComposition.clearAfterOrder();
    EXPECT_FALSE(mComposition.canUndo());
    EXPECT_FALSE(mComposition.canRedo());
}

// A photo whose file changed or vanished since its step cannot be brought back by an undo: its slot stays empty and
// it is named, as reopening names it.
TEST_F(CompositionTest, AnUndoNamesAPhotoWhoseFileChanged) {
    mComposition.chooseLayout(*compose::layoutForPhotoCount(2));
    const std::string a = photo("a.jpg", 1000, 1400);
    ASSERT_TRUE(place({{0, a}}).placed());
    mComposition.chooseLayout(*compose::layoutForPhotoCount(3));  // a is no longer in memory
    testing::writeTestJpeg(a, testing::makePatternBitmap(1100, 1400));
    EXPECT_EQ(mComposition.undo(makeSlots(mComposition.undoWork())), std::vector<std::string>{a});
    EXPECT_EQ(mComposition.layout(), compose::layoutForPhotoCount(2));
    EXPECT_FALSE(mComposition.hasPhotos());
}

}  // namespace
}  // namespace tessaly::composition
