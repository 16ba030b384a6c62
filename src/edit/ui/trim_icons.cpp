/*
 * Draws the trimming toolbar's icons with QPainter. Each public function passes a drawing lambda
 * to drawnIcon, which paints it onto a transparent 16 x 16 pixmap and onto a 32 x 32 pixmap at
 * double scale, then adds both to one QIcon. The turn and mirror icons each have one drawing,
 * which a transform flips or turns for the other direction.
 */
#include "edit/ui/trim_icons.h"

#include <functional>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QTransform>

namespace tessaly::edit::ui {

namespace {

const QColor kInk(0x1F, 0x3A, 0x5F);
const QColor kAccent(0x2E, 0x7D, 0xD1);

// Drawn on a 16 x 16 grid at 1x and 2x, so high-density screens get sharp lines.
QIcon drawnIcon(const std::function<void(QPainter&)>& draw) {
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(16 * scale, 16 * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // With the painter scaled, the same 16-unit coordinates fill the 32-pixel pixmap.
        painter.scale(scale, scale);
        draw(painter);
        painter.end();
        // The ratio marks the 32-pixel pixmap as the 2x version of a 16 x 16 image within the
        // icon.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// A three-quarter circle with an arrowhead at its end; mirrored for the other direction.
void drawTurnArrow(QPainter& p, bool clockwise) {
    if (!clockwise) {
        // Translating by 16 and then scaling x by -1 maps x to 16 - x, which mirrors the arrow
        // inside the 16-unit square.
        p.translate(16, 0);
        p.scale(-1, 1);
    }
    p.setPen(QPen(kInk, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.arcMoveTo(QRectF(2.5, 3.5, 10, 10), 200);
    // The negative span sweeps 250 degrees clockwise from the 200-degree point.
    arc.arcTo(QRectF(2.5, 3.5, 10, 10), 200, -250);
    p.drawPath(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawPolygon(QPolygonF({QPointF(9.0, 0.5), QPointF(14.5, 3.8), QPointF(9.0, 7.5)}));
}

// Two facing triangles either side of a dashed axis; turned a quarter for the vertical mirror.
void drawMirror(QPainter& p, bool horizontal) {
    if (!horizontal) {
        // Translating and then rotating by 90 degrees maps (x, y) to (16 - y, x), so the dashed
        // axis from (8, 1) to (8, 15) becomes the horizontal line from (15, 8) to (1, 8).
        p.translate(16, 0);
        p.rotate(90);
    }
    p.setPen(QPen(kInk, 1.0, Qt::DashLine));
    p.drawLine(QPointF(8, 1), QPointF(8, 15));
    p.setPen(QPen(kInk, 1.0));
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({QPointF(6.5, 3), QPointF(6.5, 13), QPointF(1, 13)}));
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));
    p.drawPolygon(QPolygonF({QPointF(9.5, 3), QPointF(9.5, 13), QPointF(15, 13)}));
}

}  // namespace

QIcon rotateClockwiseIcon() {
    return drawnIcon([](QPainter& p) { drawTurnArrow(p, true); });
}

QIcon rotateCounterClockwiseIcon() {
    return drawnIcon([](QPainter& p) { drawTurnArrow(p, false); });
}

QIcon mirrorHorizontallyIcon() {
    return drawnIcon([](QPainter& p) { drawMirror(p, true); });
}

QIcon mirrorVerticallyIcon() {
    return drawnIcon([](QPainter& p) { drawMirror(p, false); });
}

QIcon okIcon() {
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(0x1E, 0x8E, 0x3E), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
    });
}

QIcon cancelIcon() {
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(0xC6, 0x28, 0x28), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    });
}

}  // namespace tessaly::edit::ui
