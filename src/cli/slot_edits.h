#pragma once

#include <string>
#include <vector>

#include "compose/composition_canvas.h"

namespace tessaly::cli {

// Applies the `--edit K=OP` values, in the order given, to the composed canvas (K is a slot number from 1).
// Throws CommandError (kExitBadInput) for an edit it cannot apply; an empty list changes nothing.
void applySlotEdits(compose::CompositionCanvas& canvas, const std::vector<std::string>& edits);

}  // namespace tessaly::cli
