#pragma once

#include <QSize>

class QWidget;

namespace tessaly::widgets {

// What a control's caption needs to be read whole at the control's own font: the text (and the icon, and a check
// box's indicator) with a little room around it. A line edit, spin box or progress bar needs one line's height.
[[nodiscard]] QSize captionSize(const QWidget& control);

// Fixes a control at its size in the window's design, in logical pixels (so a scale factor applies to it), grown
// to its caption size where that is larger. Layouts then place it as designed, and a larger font or a longer
// caption widens the control, and through the layouts the window, instead of clipping the text. Called once the
// control has its caption, icon and font.
void fixDesignSize(QWidget* control, QSize design);

}  // namespace tessaly::widgets
