/*
 * Works out how many thumbnail cells fit across and down the client area, and where a navigation
 * key moves the selection in that grid. The layout helpers give the columns and page size that
 * navigationTarget expects, and navigationTarget stays pure, using only the numbers it is given.
 */
#include "thumbnail_navigation.h"

#include <algorithm>

namespace tessaly::browse {

namespace {
// One cell plus one gap, 134 pixels. A width of 540 gives (540 - 4) / 134 = 4 columns.
constexpr int kPitch = kCellSize + kCellSpacing;
}

int thumbnailColumns(int clientWidth) {
    return std::max(1, (clientWidth - kCellSpacing) / kPitch);
}

int wholeVisibleRows(int clientHeight) {
    return std::max(1, (clientHeight - kCellSpacing) / kPitch);
}

std::optional<int> navigationTarget(NavigationKey key, int current, int count, int columns, int visibleRows) {
    if (count <= 0) {
        return std::nullopt;
    }
    // Zero or negative layout values are raised to one, so Up, Down and paging always step by at
    // least one item.
    columns = std::max(1, columns);
    visibleRows = std::max(1, visibleRows);
    const int last = count - 1;
    if (current < 0 || current > last) {
        return key == NavigationKey::End ? last : 0;
    }
    // For example, 4 columns and 3 rows make a page of 12. PageDown from item 5 of 10 goes to
    // min(9, 17) = 9.
    const int page = columns * visibleRows;
    int target = current;
    switch (key) {
        case NavigationKey::Left:
            target = current - 1;
            break;
        case NavigationKey::Right:
            target = current + 1;
            break;
        case NavigationKey::Up:
            target = current - columns;
            break;
        case NavigationKey::Down:
            target = current + columns;
            break;
        case NavigationKey::Home:
            target = 0;
            break;
        case NavigationKey::End:
            target = last;
            break;
        case NavigationKey::PageUp:
            target = std::max(0, current - page);
            break;
        case NavigationKey::PageDown:
            target = std::min(last, current + page);
            break;
    }
    // Left from item 0 gives -1 and reports no move. PageUp from item 0 clamps back to 0, which
    // equals current, and also reports no move.
    if (target < 0 || target > last || target == current) {
        return std::nullopt;
    }
    return target;
}

}  // namespace tessaly::browse
