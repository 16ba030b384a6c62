#include "compose/slot_navigation.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "compose/layout_catalogue.h"

namespace tessaly::compose {
namespace {

struct MoveCase {
    int photos;
    int from;
    Direction direction;
    std::optional<int> expected;
};

TEST(SlotNavigation, ArrowsMoveToTheNeighbourOnScreenNotInLayoutOrder) {
    const MoveCase cases[] = {
        // 4 photos, ordered by columns: 0 top left, 1 bottom left, 2 top right, 3 bottom right.
        {4, 0, Direction::Right, 2},
        {4, 0, Direction::Down, 1},
        {4, 1, Direction::Right, 3},
        {4, 3, Direction::Up, 2},
        {4, 3, Direction::Left, 1},
        {4, 0, Direction::Left, std::nullopt},
        {4, 0, Direction::Up, std::nullopt},
        // 8 photos, ordered by rows.
        {8, 0, Direction::Right, 1},
        {8, 0, Direction::Down, 4},
        {8, 3, Direction::Right, std::nullopt},
        {8, 6, Direction::Up, 2},
        // 5 photos: right of the tall left slot is the wide top one; the 525-wide slot has nothing below it.
        {5, 0, Direction::Right, 1},
        {5, 2, Direction::Right, 3},
        {5, 3, Direction::Down, 4},
        {5, 4, Direction::Left, 2},
        {5, 2, Direction::Down, std::nullopt},
        // 7 photos: up from the first slot of the bottom row reaches the large slot.
        {7, 3, Direction::Up, 0},
        {7, 6, Direction::Up, 2},
    };
    for (const MoveCase& c : cases) {
        CompositionCanvas canvas;
        canvas.applyLayout(paddedSlotRects(*layoutForPhotoCount(c.photos)));
        EXPECT_EQ(neighbourSlot(canvas.slotList(), c.from, c.direction), c.expected)
            << c.photos << " photos, from " << c.from << " direction " << static_cast<int>(c.direction);
    }
}

TEST(SlotNavigation, NoSlotsOrBadStartGoNowhere) {
    CompositionCanvas canvas;
    EXPECT_EQ(neighbourSlot(canvas.slotList(), 0, Direction::Right), std::nullopt);
    canvas.applyLayout(paddedSlotRects(*layoutForPhotoCount(2)));
    EXPECT_EQ(neighbourSlot(canvas.slotList(), 5, Direction::Left), std::nullopt);
    EXPECT_EQ(neighbourSlot(canvas.slotList(), 1, Direction::Left), 0);
}

}  // namespace
}  // namespace tessaly::compose
