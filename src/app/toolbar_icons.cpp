#include "app/toolbar_icons.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tessaly::app {

namespace {

constexpr QRgb kOutline = 0xFF5A6A80;

QImage blankPicture(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Draws a 32-unit design at any pixel size.
QIcon iconFrom(const std::function<void(QPainter&)>& draw) {
    QIcon icon;
    for (int size : {32, 64}) {
        QImage image = blankPicture(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 32.0, size / 32.0);
        draw(painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// A curved arrow: an arc over the top that comes down on the right, its head at the left end pointing back.
void drawTurningArrow(QPainter& p) {
    const QColor blue(0x2F, 0x6F, 0xD0);
    QPainterPath arc;
    arc.moveTo(9, 13);
    arc.cubicTo(13, 6, 25, 6, 27, 15);
    arc.cubicTo(28.5, 22, 23, 27, 16, 27);
    p.setPen(QPen(blue, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawPolygon(QPolygonF({QPointF(3, 16.5), QPointF(5.5, 5.5), QPointF(14.5, 12.5)}));
}

}  // namespace

QImage layoutPicture(const compose::Layout& layout, int size) {
    QImage image = blankPicture(size);
    // The paper spans size - 2 pixels across, one pixel of outline around it, and keeps the canvas's proportions.
    const double scale = static_cast<double>(size - 2) / compose::kCanvasWidth;
    const int paperWidth = size - 2;
    const int paperHeight = static_cast<int>(std::lround(compose::kCanvasHeight * scale));
    const int left = 1;
    const int top = (size - paperHeight) / 2;
    auto mapX = [&](int x) { return left + static_cast<int>(std::lround(x * scale)); };
    auto mapY = [&](int y) { return top + static_cast<int>(std::lround(y * scale)); };

    QPainter painter(&image);
    painter.fillRect(QRect(left - 1, top - 1, paperWidth + 2, paperHeight + 2), QColor::fromRgba(kOutline));
    painter.fillRect(QRect(left, top, paperWidth, paperHeight), QColor::fromRgba(kIconPaperColour));
    for (const imaging::Rect& slot : layout.slotRects) {
        // Leave the last pixel column and row to the paper so neighbouring slots stay apart.
        const int x0 = std::max(mapX(slot.left), left + 1);
        const int y0 = std::max(mapY(slot.top), top + 1);
        const int x1 = std::min(mapX(slot.right) - 1, left + paperWidth - 1);
        const int y1 = std::min(mapY(slot.bottom) - 1, top + paperHeight - 1);
        if (x1 > x0 && y1 > y0) {
            painter.fillRect(QRect(x0, y0, x1 - x0, y1 - y0), QColor::fromRgba(kIconSlotColour));
        }
    }
    return image;
}

QIcon layoutIcon(const compose::Layout& layout) {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(layoutPicture(layout, 32)));
    icon.addPixmap(QPixmap::fromImage(layoutPicture(layout, 64)));
    return icon;
}

QIcon trimIcon() {
    return iconFrom([](QPainter& p) {
        // The photo: a landscape print with a hill and a sun.
        p.setPen(QPen(QColor::fromRgba(kOutline), 1.2));
        p.setBrush(QColor(0xDD, 0xEE, 0xFF));
        p.drawRect(QRectF(2.5, 4.5, 22, 17));
        QPainterPath hill;
        hill.moveTo(3, 21);
        hill.lineTo(10, 12);
        hill.lineTo(15, 17);
        hill.lineTo(18, 14);
        hill.lineTo(24, 21);
        hill.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x4C, 0x9A, 0x4C));
        p.drawPath(hill);
        p.setBrush(QColor(0xF2, 0xB8, 0x2E));
        p.drawEllipse(QPointF(19, 9), 2.2, 2.2);
        // The scissors: two crossing blades and two ring handles at the bottom right.
        p.setPen(QPen(QColor(0x30, 0x30, 0x38), 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 12), QPointF(25.5, 25.5));
        p.drawLine(QPointF(26, 12), QPointF(17.5, 25.5));
        p.setPen(QPen(QColor(0xC8, 0x28, 0x28), 2.0));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 27.5), 2.6, 2.6);
        p.drawEllipse(QPointF(27, 27.5), 2.6, 2.6);
    });
}

QIcon orderIcon() {
    return iconFrom([](QPainter& p) {
        // Shoulders and head.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2F, 0x6F, 0xD0));
        QPainterPath body;
        body.moveTo(5, 31);
        body.cubicTo(5, 22, 10, 20, 16, 20);
        body.cubicTo(22, 20, 27, 22, 27, 31);
        body.closeSubpath();
        p.drawPath(body);
        p.setBrush(QColor(0xF1, 0xC2, 0x9A));
        p.drawEllipse(QPointF(16, 12), 6, 6.5);
        // The headset: a band over the head, ear cups and a microphone boom towards the mouth.
        p.setPen(QPen(QColor(0x30, 0x30, 0x38), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(8.5, 3, 15, 16), 0 * 16, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x30, 0x38));
        p.drawRoundedRect(QRectF(7, 10, 3.5, 6), 1.2, 1.2);
        p.drawRoundedRect(QRectF(21.5, 10, 3.5, 6), 1.2, 1.2);
        p.setPen(QPen(QColor(0x30, 0x30, 0x38), 1.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath boom;
        boom.moveTo(9, 16);
        boom.quadTo(10, 20.5, 15, 19.5);
        p.drawPath(boom);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xC8, 0x28, 0x28));
        p.drawEllipse(QPointF(15.5, 19.4), 1.4, 1.4);
    });
}

QIcon historyIcon() {
    return iconFrom([](QPainter& p) {
        // A sheet with lines, each with a small photo square.
        p.setPen(QPen(QColor(kOutline), 1.2));
        p.setBrush(QColor(0xFF, 0xFF, 0xFF));
        p.drawRoundedRect(QRectF(4.5, 2.5, 19, 26), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        for (int line = 0; line < 4; ++line) {
            const double y = 6 + line * 5.5;
            p.setBrush(QColor(0x2F, 0x6F, 0xD0));
            p.drawRect(QRectF(7, y, 3.5, 3.5));
            p.setBrush(QColor(0x90, 0x9A, 0xA8));
            p.drawRect(QRectF(12, y + 1, 9, 1.6));
        }
        // A clock over the corner.
        p.setPen(QPen(QColor(0x30, 0x30, 0x38), 1.4));
        p.setBrush(QColor(0xFF, 0xE0, 0x8A));
        p.drawEllipse(QPointF(23.5, 23.5), 6.5, 6.5);
        p.setPen(QPen(QColor(0x30, 0x30, 0x38), 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(23.5, 23.5), QPointF(23.5, 19.5));
        p.drawLine(QPointF(23.5, 23.5), QPointF(26.5, 23.5));
    });
}

QIcon undoIcon() {
    return iconFrom(drawTurningArrow);
}

QIcon redoIcon() {
    return iconFrom([](QPainter& p) {
        p.translate(32, 0);
        p.scale(-1, 1);
        drawTurningArrow(p);
    });
}

QIcon faceIcon() {
    return iconFrom([](QPainter& p) {
        // The frame's corners, then the face inside it.
        p.setPen(QPen(QColor(0x2F, 0x6F, 0xD0), 2.6, Qt::SolidLine, Qt::RoundCap));
        for (const QPointF& corner : {QPointF(4, 4), QPointF(28, 4), QPointF(28, 28), QPointF(4, 28)}) {
            const qreal dx = corner.x() < 16 ? 6 : -6;
            const qreal dy = corner.y() < 16 ? 6 : -6;
            p.drawLine(corner, corner + QPointF(dx, 0));
            p.drawLine(corner, corner + QPointF(0, dy));
        }
        p.setPen(QPen(QColor(0x8A, 0x5A, 0x20), 1.4));
        p.setBrush(QColor(0xFF, 0xD8, 0xA8));
        p.drawEllipse(QPointF(16, 16), 8, 9.5);
        p.setBrush(QColor(0x30, 0x30, 0x38));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(13, 14), 1.3, 1.3);
        p.drawEllipse(QPointF(19, 14), 1.3, 1.3);
        p.setPen(QPen(QColor(0x30, 0x30, 0x38), 1.3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(12, 15, 8, 6), 200 * 16, 140 * 16);
    });
}

QIcon saveIcon() {
    return iconFrom([](QPainter& p) {
        // The diskette's body with a cut corner.
        QPainterPath body;
        body.moveTo(4.5, 3.5);
        body.lineTo(24, 3.5);
        body.lineTo(28.5, 8);
        body.lineTo(28.5, 28.5);
        body.lineTo(4.5, 28.5);
        body.closeSubpath();
        p.setPen(QPen(QColor(0x1F, 0x4A, 0x8C), 1.2));
        p.setBrush(QColor(0x2F, 0x6F, 0xD0));
        p.drawPath(body);
        // The metal shutter at the top with its window, and the paper label below.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xC8, 0xCE, 0xD8));
        p.drawRect(QRectF(9, 4, 13, 8));
        p.setBrush(QColor(0x30, 0x30, 0x38));
        p.drawRect(QRectF(17, 5.5, 3, 5));
        p.setPen(QPen(QColor(kOutline), 1.0));
        p.setBrush(QColor(0xFF, 0xFF, 0xFF));
        p.drawRoundedRect(QRectF(8.5, 16.5, 16, 11), 1, 1);
        p.setPen(QPen(QColor(0x90, 0x9A, 0xA8), 1.2));
        p.drawLine(QPointF(11, 20), QPointF(22, 20));
        p.drawLine(QPointF(11, 24), QPointF(22, 24));
    });
}

QIcon openIcon() {
    return iconFrom([](QPainter& p) {
        // The folder's back with its tab.
        p.setPen(QPen(QColor(150, 110, 20), 1.2));
        p.setBrush(QColor(226, 178, 56));
        QPainterPath back;
        back.moveTo(2.5, 27.5);
        back.lineTo(2.5, 6.5);
        back.lineTo(10.5, 6.5);
        back.lineTo(13, 9.5);
        back.lineTo(25.5, 9.5);
        back.lineTo(25.5, 27.5);
        back.closeSubpath();
        p.drawPath(back);
        // A print standing in it: a landscape with a hill, as on the trim button.
        p.setPen(QPen(QColor(kOutline), 1.0));
        p.setBrush(QColor(0xDD, 0xEE, 0xFF));
        p.drawRect(QRectF(7.5, 4.5, 17, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x4C, 0x9A, 0x4C));
        p.drawPolygon(QPolygonF({QPointF(8, 17), QPointF(13, 10), QPointF(17, 14), QPointF(19, 12), QPointF(24, 17)}));
        // The front flap, tipped open towards the viewer.
        p.setPen(QPen(QColor(150, 110, 20), 1.2));
        p.setBrush(QColor(240, 200, 80));
        p.drawPolygon(QPolygonF({QPointF(2.5, 27.5), QPointF(6.5, 14.5), QPointF(30.5, 14.5), QPointF(25.5, 27.5)}));
    });
}

}  // namespace tessaly::app
