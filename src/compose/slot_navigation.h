#pragma once

#include <optional>
#include <vector>

#include "compose/composition_canvas.h"

namespace tessaly::compose {

enum class Direction { Left, Right, Up, Down };

// The slot an arrow key moves to from slot `from`: the nearest slot lying wholly beyond `from`'s edge in that
// direction, preferring slots that share rows (or columns) with it; none at the edge of the layout.
[[nodiscard]] std::optional<int> neighbourSlot(const std::vector<PhotoSlot>& slotList, int from, Direction direction);

}  // namespace tessaly::compose
