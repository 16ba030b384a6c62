#pragma once

#include <optional>

namespace tessaly::browse {

// Thumbnail cells are this size and this far apart, horizontally and vertically.
inline constexpr int kCellSize = 130;
inline constexpr int kCellSpacing = 4;

// Columns of the thumbnail list at a client width: (width - 4) div 134, at least one.
[[nodiscard]] int thumbnailColumns(int clientWidth);
// Rows wholly visible at a client height, at least one (so that paging always moves).
[[nodiscard]] int wholeVisibleRows(int clientHeight);

enum class NavigationKey { Left, Right, Up, Down, Home, End, PageUp, PageDown };

// Where a key moves the selection in a list of count items laid out in columns, with visibleRows whole rows
// on screen. current is -1 when nothing is selected (then every key but End goes to the first item).
// Left/Right/Up/Down do not move when their target lies outside the list; paging clamps to the ends.
// Empty when the selection stays where it is, so only a real move is reported as a choice.
[[nodiscard]] std::optional<int> navigationTarget(
    NavigationKey key, int current, int count, int columns, int visibleRows);

}  // namespace tessaly::browse
