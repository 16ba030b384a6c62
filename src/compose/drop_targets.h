#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tessaly::compose {

class CompositionCanvas;

// Where files dropped onto the canvas go, as (slot, file) pairs in slot order: dropped onto a slot (slot >= 0),
// the first file goes there; dropped beside the slots (slot < 0), the files fill the empty slots in layout
// order, extra files left out. Empty without a layout or without files.
[[nodiscard]] std::vector<std::pair<int, std::string>> dropTargets(const CompositionCanvas& canvas,
                                                                   int slot,
                                                                   const std::vector<std::string>& files);

}  // namespace tessaly::compose
