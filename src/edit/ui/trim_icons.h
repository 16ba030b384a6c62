#pragma once

#include <QIcon>

namespace tessaly::edit::ui {

// The trimming toolbar's 16 x 16 pictures, drawn in code so they scale and need no image files.
[[nodiscard]] QIcon rotateClockwiseIcon();
[[nodiscard]] QIcon rotateCounterClockwiseIcon();
[[nodiscard]] QIcon mirrorHorizontallyIcon();
[[nodiscard]] QIcon mirrorVerticallyIcon();
[[nodiscard]] QIcon okIcon();
[[nodiscard]] QIcon cancelIcon();

}  // namespace tessaly::edit::ui
