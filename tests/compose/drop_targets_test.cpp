/*
 * Checks dropTargets, which pairs dropped file names with slot indices. A drop on a slot sends
 * only the first file there, replacing any photo. A drop beside the slots fills the empty slots in
 * layout order and leaves surplus files out. Without a layout, without files, or on a slot index
 * the layout lacks, the result is empty.
 */
#include "compose/drop_targets.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "support/test_jpeg.h"

namespace tessaly::compose {
namespace {

using Targets = std::vector<std::pair<int, std::string>>;

struct DropCase {
    const char* name;
    int layoutTag;                 // -1: no layout chosen
    std::vector<int> filledSlots;  // slots holding a photo before the drop
    int droppedOnto;               // -1: beside the slots
    std::vector<std::string> files;
    Targets expected;
};

class DropTargetsTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropTargetsTest, FilesGoWhereTheDropSays) {
    const DropCase& c = GetParam();
    CompositionCanvas canvas;
    if (c.layoutTag >= 0) {
        canvas.applyLayout(paddedSlotRects(layoutCatalogue().at(static_cast<std::size_t>(c.layoutTag))));
        for (int slot : c.filledSlots) {
            // placePhoto fills the selected slot, so each listed slot is selected first. A 1600 x
            // 1600 photo passes the minimum-size check for these slots, as the assertion requires.
            canvas.selectSlot(slot);
            ASSERT_EQ(canvas.placePhoto(testing::makePatternBitmap(1600, 1600), "old.jpg"), PlaceResult::Placed);
        }
    }
    // The expected pairs are (slot, file) in order. With slots 0 and 2 filled and three files
    // dropped beside the slots, only slots 1 and 3 are empty, so file c gets no slot.
    EXPECT_EQ(dropTargets(canvas, c.droppedOnto, c.files), c.expected);
}

// Layout tag 2 is "4장 분할": slots 0..3.
INSTANTIATE_TEST_SUITE_P(
    Drops,
    DropTargetsTest,
    ::testing::Values(
        DropCase{"OntoASlotTheFirstFileGoesThere", 2, {}, 2, {"a", "b"}, {{2, "a"}}},
        DropCase{"OntoAFilledSlotItIsReplaced", 2, {1}, 1, {"a"}, {{1, "a"}}},
        DropCase{"BesideTheSlotsTheEmptyOnesFillInOrder", 2, {0, 2}, -1, {"a", "b", "c"}, {{1, "a"}, {3, "b"}}},
        DropCase{"BesideAnEmptyLayoutEveryFileHasASlot", 2, {}, -1, {"a", "b"}, {{0, "a"}, {1, "b"}}},
        DropCase{"BesideAFullLayoutNothing", 2, {0, 1, 2, 3}, -1, {"a"}, {}},
        DropCase{"WithoutALayoutNothing", -1, {}, -1, {"a"}, {}},
        DropCase{"WithoutFilesNothing", 2, {}, 0, {}, {}},
        DropCase{"OntoASlotTheLayoutDoesNotHaveNothing", 2, {}, 4, {"a"}, {}}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaly::compose
