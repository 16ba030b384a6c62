#pragma once

#include <QFontMetrics>
#include <QStyledItemDelegate>

namespace tessaly::browse::ui {

// Text cut at its front to fit width: "..." followed by as much of the end as fits, so the end of a file name
// stays visible. Text that fits is returned unchanged.
[[nodiscard]] QString elideCaptionFront(const QString& text, const QFontMetrics& metrics, int width);

// Where the parts of a thumbnail cell go.
struct ThumbnailCellGeometry {
    QRect picture;  // the box the picture is fitted into
    QRect caption;  // the caption line below it
};
[[nodiscard]] ThumbnailCellGeometry thumbnailCellGeometry(const QRect& cell, int captionLineHeight);

// Paints one thumbnail cell in the flat style: a 1-pixel frame (inactive-border colour, or the active caption
// colour when selected), the picture 5 pixels below the top, or a large question mark when there is none, and
// the caption centred on the line below without a background.
class ThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
   public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace tessaly::browse::ui
