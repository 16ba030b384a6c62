/*
 * Paints the cells of the thumbnail list. thumbnailCellGeometry splits each cell into a picture
 * box and a caption line whose height follows the item's own caption point size. paint reads the
 * picture, state, caption and point size from the model's roles. It then draws the picture fitted
 * into the box, a light placeholder while the state is Pending or Released, or a question mark
 * otherwise. The front-elided caption and a 1-pixel frame, coloured by selection, come last. Every
 * cell reports the same square size, kCellSize.
 */
#include "thumbnail_delegate.h"

#include <algorithm>

#include <QPainter>

#include "browse/thumbnail_navigation.h"
#include "browse/ui/thumbnail_list_model.h"

namespace tessaly::browse::ui {

namespace {

// Pixels from the cell top to the picture, the smallest gap below the picture (which holds the
// caption), and the picture's inset on each side.
constexpr int kGapAbovePicture = 5;
constexpr int kGapBelowPicture = 5;
constexpr int kSideInset = 4;

QColor inactiveBorderColour(const QPalette& palette) {
    return palette.color(QPalette::Inactive, QPalette::Mid);
}
QColor activeCaptionColour(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Highlight);
}

}  // namespace

// Example: a caption too wide for the cell, such as a long file name ending in "_0042.jpg",
// becomes "..." plus the longest tail that fits, such as "...0042.jpg". When not even one
// character fits after the dots, "..." alone is returned, even if it is wider than width.
QString elideCaptionFront(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    const QString dots = QStringLiteral("...");
    // The longest tail that fits after the dots: widths grow with the tail, so a binary search finds it.
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low < high) {
        // mid rounds up, so low = mid always moves forward; rounding down would loop forever once
        // high is low + 1.
        const qsizetype mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(dots + text.right(mid)) <= width) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    qsizetype keep = low;
    // The tail starts at text.size() - keep. Dropping one more code unit can only make the tail
    // narrower, so it still fits.
    if (keep > 0 && text.at(text.size() - keep).isLowSurrogate()) {
        --keep;  // never half a character
    }
    return dots + text.right(keep);
}

ThumbnailCellGeometry thumbnailCellGeometry(const QRect& cell, int captionLineHeight) {
    // The gap below the picture grows with the caption. A 12-pixel line needs 14 pixels, more than
    // the 5-pixel minimum, so a 130-pixel cell leaves 130 - 5 - 14 = 111 pixels of picture height,
    // never less than 1, and 130 - 8 = 122 of width.
    const int gapBelow = std::max(kGapBelowPicture, captionLineHeight + 2);
    const int pictureTop = cell.top() + kGapAbovePicture;
    const int pictureHeight = std::max(1, cell.height() - kGapAbovePicture - gapBelow);
    ThumbnailCellGeometry g;
    g.picture = QRect(cell.left() + kSideInset, pictureTop, cell.width() - 2 * kSideInset, pictureHeight);
    // The caption is centred in the gap: with a 14-pixel gap and a 12-pixel line, it starts one
    // pixel below the gap's top and spans the cell less 2 pixels on each side.
    g.caption = QRect(cell.left() + 2,
                      g.picture.bottom() + 1 + (gapBelow - captionLineHeight) / 2,
                      cell.width() - 4,
                      captionLineHeight);
    return g;
}

// The same size for every item, as the list's uniform item sizes setting expects.
QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {kCellSize, kCellSize};
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // save and restore keep the fonts, pens, brush and render hint set below from carrying over
    // into the next cell the view paints.
    painter->save();
    const QRect cell = option.rect;
    const QPalette& palette = option.palette;

    QFont captionFont = option.font;
    // Each item carries its own caption point size, so the caption line, and with it the picture
    // box, can differ from cell to cell.
    captionFont.setPointSize(index.data(ThumbnailListModel::CaptionPointSizeRole).toInt());
    const QFontMetrics metrics(captionFont);
    const ThumbnailCellGeometry geometry = thumbnailCellGeometry(cell, metrics.height());

    const QImage picture = index.data(Qt::DecorationRole).value<QImage>();
    const auto state =
        static_cast<ThumbnailListModel::PictureState>(index.data(ThumbnailListModel::PictureStateRole).toInt());
    if (!picture.isNull()) {
        // In logical pixels: a picture made for a denser screen is drawn at its own resolution there.
        const QSize size = picture.deviceIndependentSize().toSize();
        const QSize shown = size.boundedTo(geometry.picture.size()) == size
                                ? size
                                : size.scaled(geometry.picture.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), shown);
        // Centred across the box but held to its top, so pictures of different heights line up
        // along their upper edge.
        target.moveCenter(geometry.picture.center());
        target.moveTop(geometry.picture.top());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, picture);
    } else if (state == ThumbnailListModel::PictureState::Pending ||
               state == ThumbnailListModel::PictureState::Released) {
        // Still being made: a light box where the picture will come, so the list does not flicker with marks.
        const QRect box = geometry.picture.adjusted(geometry.picture.width() / 8,
                                                    geometry.picture.height() / 8,
                                                    -geometry.picture.width() / 8,
                                                    -geometry.picture.height() / 8);
        painter->fillRect(box, palette.color(QPalette::Active, QPalette::AlternateBase));
    } else {
        // Failed, or Shown with a null picture: a bold question mark three quarters of the box
        // height, at least 8 pixels, in the disabled text colour.
        QFont mark = option.font;
        mark.setBold(true);
        mark.setPixelSize(std::max(8, geometry.picture.height() * 3 / 4));
        painter->setFont(mark);
        painter->setPen(palette.color(QPalette::Disabled, QPalette::Text));
        painter->drawText(geometry.picture, Qt::AlignCenter, QStringLiteral("?"));
    }

    painter->setFont(captionFont);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(geometry.caption,
                      Qt::AlignHCenter | Qt::AlignVCenter,
                      elideCaptionFront(index.data(Qt::DisplayRole).toString(), metrics, geometry.caption.width()));

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->setPen(selected ? activeCaptionColour(palette) : inactiveBorderColour(palette));
    painter->setBrush(Qt::NoBrush);
    // A 1-pixel outline covers the right and bottom edges of its rect, one pixel past the rect's
    // width and height, so the rect is shrunk by one to keep the frame inside the cell.
    painter->drawRect(cell.adjusted(0, 0, -1, -1));
    painter->restore();
}

}  // namespace tessaly::browse::ui
