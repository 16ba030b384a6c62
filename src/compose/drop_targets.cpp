/*
 * Turns files dropped on the canvas into the (slot, file) pairs to be placed, leaving the canvas
 * untouched. A drop on a valid slot gets only the first file; a drop beside the slots hands the
 * files out in order to the empty slots.
 */
#include "compose/drop_targets.h"

#include <cstddef>

#include "compose/composition_canvas.h"

namespace tessaly::compose {

std::vector<std::pair<int, std::string>> dropTargets(const CompositionCanvas& canvas,
                                                     int slot,
                                                     const std::vector<std::string>& files) {
    std::vector<std::pair<int, std::string>> targets;
    if (!canvas.hasLayout() || files.empty()) {
        return targets;
    }
    const int slotCount = static_cast<int>(canvas.slotList().size());
    if (slot >= 0) {
        if (slot < slotCount) {
            targets.emplace_back(slot, files.front());
        }
        return targets;
    }
    std::size_t next = 0;
    // Example: slot 0 holds a photo and slots 1 and 2 are empty, with three files: the result is
    // (1, f0), (2, f1), and f2 is left out.
    for (int i = 0; i < slotCount && next < files.size(); ++i) {
        if (!canvas.slot(i).hasPhoto()) {
            targets.emplace_back(i, files[next++]);
        }
    }
    return targets;
}

}  // namespace tessaly::compose
