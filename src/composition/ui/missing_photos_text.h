#pragma once

#include <string>
#include <vector>

#include <QString>

namespace tessaly::composition::ui {

// The message naming photos that could not be brought back into their slots (reopening, undoing): the lead text
// and one name a line, each shown as the file system spells it whatever its encoding.
[[nodiscard]] QString missingPhotosText(const std::vector<std::string>& paths);

}  // namespace tessaly::composition::ui
