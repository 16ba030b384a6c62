/*
 * Checks the grid arithmetic of the thumbnail list: how many columns and whole rows fit a given
 * client size, and which index each navigation key moves the selection to. Every key case goes
 * through one parameterized fixture, where an empty optional means the selection stays put.
 */
#include "browse/thumbnail_navigation.h"

#include <optional>

#include <gtest/gtest.h>

namespace tessaly::browse {
namespace {

// The boundaries fit a pitch of 134 after taking off four: 272 gives (272 − 4) / 134 = 2 columns,
// while 271 gives 267 / 134, which floors to 1; 1000 gives 996 / 134 = 7. Widths too small for one
// cell, even zero, still give one column.
TEST(ThumbnailColumns, AreClientWidthLessFourDividedByTheCellPitch) {
    const struct {
        int width, columns;
    } cases[] = {{0, 1}, {137, 1}, {138, 1}, {271, 1}, {272, 2}, {405, 2}, {406, 3}, {1000, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(thumbnailColumns(c.width), c.columns) << c.width;
    }
    // Rows follow the same boundary as columns: 272 fits two whole rows and 271 one, and 100, less
    // than a cell, still counts as one.
    EXPECT_EQ(wholeVisibleRows(100), 1);
    EXPECT_EQ(wholeVisibleRows(272), 2);
    EXPECT_EQ(wholeVisibleRows(271), 1);
}

struct NavCase {
    const char* label;
    NavigationKey key;
    int current, count, columns, rows;
    // The index the key should select, or none when the selection must not change.
    std::optional<int> target;
};

class Navigation : public ::testing::TestWithParam<NavCase> {};

TEST_P(Navigation, MovesOnlyWithinTheList) {
    const NavCase& c = GetParam();
    EXPECT_EQ(navigationTarget(c.key, c.current, c.count, c.columns, c.rows), c.target);
}

using K = NavigationKey;
// An empty target: the key moves nowhere, either because it would leave the list or because it
// lands on the item already selected.
constexpr std::optional<int> kStay = std::nullopt;

// Most cases use ten items in three columns with two visible rows, so rows start at 0, 3, 6 and 9.
// Down from 6 goes to 9 in the short last row, and a page is 2 × 3 = 6 items, so PageDown from 16
// clamps 22 to 19. A current of −1 means nothing is selected.
INSTANTIATE_TEST_SUITE_P(Keys,
                         Navigation,
                         ::testing::Values(NavCase{"LeftOnFirst", K::Left, 0, 10, 3, 2, kStay},
                                           NavCase{"LeftMovesOne", K::Left, 4, 10, 3, 2, 3},
                                           NavCase{"RightMovesOne", K::Right, 0, 10, 3, 2, 1},
                                           NavCase{"RightOnLast", K::Right, 9, 10, 3, 2, kStay},
                                           NavCase{"UpMovesARow", K::Up, 7, 10, 3, 2, 4},
                                           NavCase{"UpInFirstRow", K::Up, 2, 10, 3, 2, kStay},
                                           NavCase{"DownMovesARow", K::Down, 2, 10, 3, 2, 5},
                                           NavCase{"DownPastTheEnd", K::Down, 7, 10, 3, 2, kStay},  // 10 does not exist
                                           NavCase{"DownIntoShortLastRow", K::Down, 6, 10, 3, 2, 9},
                                           NavCase{"HomeGoesToFirst", K::Home, 7, 10, 3, 2, 0},
                                           NavCase{"HomeOnFirst", K::Home, 0, 10, 3, 2, kStay},
                                           NavCase{"EndGoesToLast", K::End, 2, 10, 3, 2, 9},
                                           NavCase{"EndOnLast", K::End, 9, 10, 3, 2, kStay},
                                           NavCase{"PageDownMovesRowsTimesColumns", K::PageDown, 1, 20, 3, 2, 7},
                                           NavCase{"PageDownClampsToLast", K::PageDown, 16, 20, 3, 2, 19},
                                           NavCase{"PageDownOnLast", K::PageDown, 19, 20, 3, 2, kStay},
                                           NavCase{"PageUpMovesRowsTimesColumns", K::PageUp, 13, 20, 3, 2, 7},
                                           NavCase{"PageUpClampsToFirst", K::PageUp, 4, 20, 3, 2, 0},
                                           NavCase{"PageUpOnFirst", K::PageUp, 0, 20, 3, 2, kStay},
                                           NavCase{"OneColumnUpDownAreOneStep", K::Down, 3, 10, 1, 4, 4},
                                           NavCase{"EmptyList", K::End, -1, 0, 3, 2, kStay},
                                           NavCase{"SingleItemRight", K::Right, 0, 1, 1, 1, kStay},
                                           NavCase{"NothingSelectedRightGoesFirst", K::Right, -1, 5, 2, 2, 0},
                                           NavCase{"NothingSelectedEndGoesLast", K::End, -1, 5, 2, 2, 4}),
                         [](const ::testing::TestParamInfo<NavCase>& p) { return std::string(p.param.label); });

}  // namespace
}  // namespace tessaly::browse
