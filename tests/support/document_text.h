#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compose/composition_canvas.h"

namespace tessaly::testing {

// The canvas's document text, and a text opened into a canvas (restored, then laid on it), as the composition model
// does them: the document layer alone, without a composition around it.
[[nodiscard]] std::string compositionText(const compose::CompositionCanvas& canvas);
std::vector<std::string> openCompositionText(std::string_view text, compose::CompositionCanvas& canvas);

}  // namespace tessaly::testing
