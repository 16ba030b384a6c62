/*
 * Measures the room a control's caption needs at the control's own font, chosen by the control's
 * Qt type, and grows a designed fixed size to at least that. Labels, buttons, then text fields are
 * checked in turn; any other widget needs nothing, so fixDesignSize keeps its design size.
 */
#include "widgets/design_size.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>

namespace tessaly::widgets {

namespace {

// Room between a caption and its control's edges, on each axis together.
constexpr int kCaptionRoom = 6;
constexpr int kLineRoom = 4;

}  // namespace

QSize captionSize(const QWidget& control) {
    const QFontMetrics metrics(control.font());
    // One text line plus vertical room: a font height of 17 gives 21.
    const int lineHeight = metrics.height() + kLineRoom;
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        // A label's box may end within the descent: the letters themselves stay whole.
        const QMargins margins = label->contentsMargins();
        return {label->sizeHint().width(), metrics.ascent() + 2 + margins.top() + margins.bottom()};
    }
    // QToolButton and QCheckBox are QAbstractButtons, so their special cases are handled inside
    // this branch.
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        const int textWidth = button->text().isEmpty() ? 0 : metrics.horizontalAdvance(button->text());
        const QSize icon = button->icon().isNull() ? QSize(0, 0) : button->iconSize();
        const auto* tool = qobject_cast<const QToolButton*>(&control);
        if (tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon) {
            // With the text under the icon, the width is the wider of the two, and the height is
            // the icon plus one line.
            return {std::max(textWidth, icon.width()) + kCaptionRoom, icon.height() + lineHeight};
        }
        if (qobject_cast<const QCheckBox*>(&control) != nullptr) {
            // The indicator, its spacing and the text, which needs no room after it.
            const QStyle* style = control.style();
            const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &control);
            const int spacing = style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &control);
            // With indicator 13, spacing 4 and text 50, the width is 69; the height is the taller
            // of a text line and the indicator, plus 2.
            return {indicator + spacing + textWidth + 2, std::max(metrics.height(), indicator) + 2};
        }
        // The gap between icon and text counts only when both are present.
        const int width = textWidth + icon.width() + (icon.isEmpty() || textWidth == 0 ? 0 : kLineRoom);
        return {width + kCaptionRoom, std::max(lineHeight, icon.height() + kLineRoom)};
    }
    if (qobject_cast<const QLineEdit*>(&control) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(&control) != nullptr ||
        qobject_cast<const QProgressBar*>(&control) != nullptr) {
        return {0, lineHeight};
    }
    // An empty size, so expandedTo leaves the design size as it is.
    return {0, 0};
}

void fixDesignSize(QWidget* control, QSize design) {
    // expandedTo grows each axis on its own: a design of 80×20 with a caption of 95×18 becomes
    // 95×20.
    control->setFixedSize(design.expandedTo(captionSize(*control)));
}

}  // namespace tessaly::widgets
