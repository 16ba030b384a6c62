#pragma once

#include <string>
#include <vector>

#include "composition/composition.h"

namespace tessaly::cli {

// Applies the `--edit K=OP` values to the composition (K is a slot number from 1) as the trimming dialog would:
// one opening per slot, its presses in the order given, then OK. Throws CommandError (kExitBadInput) for an edit it
// cannot apply, before any slot changes; an empty list changes nothing.
void applySlotEdits(composition::Composition& composition, const std::vector<std::string>& edits);

}  // namespace tessaly::cli
