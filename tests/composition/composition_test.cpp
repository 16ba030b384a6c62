#include "composition/composition.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compose/layout_catalogue.h"
#include "compose/messages.h"
#include "compose/photo_placement.h"
#include "document/composition_document.h"
#include "document/composition_restore.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace tessaly::composition {
namespace {

// A composition with its changes counted, and JPEG files to place into it.
class CompositionTest : public ::testing::Test {
   protected:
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
        EXPECT_EQ(request.compositionDocument, mComposition.documentText());
        ASSERT_NE(request.image, nullptr);
        EXPECT_TRUE(*request.image == mComposition.print());
    }
    mComposition.clearAfterOrder();
    EXPECT_FALSE(mComposition.hasPhotos());
    EXPECT_EQ(mComposition.layout(), compose::layoutForPhotoCount(2));
}

}  // namespace
}  // namespace tessaly::composition
