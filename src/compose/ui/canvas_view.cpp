/*
 * Draws the composition canvas and its slots in device pixels, and turns mouse, keyboard and drag
 * input into signals for the owner. A paint first asks the canvas to make its slot prints. It then
 * blits each dirty slot from a per-slot cache, which holds the print stretched to the slot's
 * screen size. The marks, the drop highlight and the selection frame are drawn on top. Observer
 * calls clear cache entries, repaint the affected slot areas and refresh the accessible
 * description. Selecting and placing are left to the owner.
 */
#include "canvas_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QAccessible>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStringList>
#include <QToolTip>

#include "compose/print_quality.h"
#include "compose/slot_faces.h"
#include "compose/slot_navigation.h"
#include "imaging/draft_stretch.h"
#include "widgets/bitmap_image.h"

namespace tessaly::compose::ui {

CanvasView::CanvasView(const compose::CompositionCanvas& canvas, QWidget* parent) : QWidget(parent), mCanvas(canvas) {
    setAccessibleName(QStringLiteral("분할사진"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    // The cache starts at one entry per current slot, and describeSelection gives the accessible
    // description its first value.
    mCache.resize(mCanvas.slotList().size());
    describeSelection();
}

QSize CanvasView::sizeHint() const {
    return {680, 441};
}

QSize CanvasView::minimumSizeHint() const {
    return {105, 75};
}

qreal CanvasView::pixelRatio() const {
    return devicePixelRatioF();
}

// The fit is taken for the widget's size in device pixels, rounded. For example, a 680 × 441
// widget at ratio 1.5 becomes 1020 × 662, since 661.5 rounds up.
compose::CanvasFit CanvasView::fit() const {
    const qreal ratio = pixelRatio();
    return compose::fitCanvas(static_cast<int>(std::lround(width() * ratio)),
                              static_cast<int>(std::lround(height() * ratio)));
}

imaging::Rect CanvasView::slotScreenRect(int index) const {
    return fit().toScreen(mCanvas.slot(index).location);
}

// Rounds outward so the logical rectangle covers every device pixel of r, and update() misses no
// edge pixel. For example, at ratio 1.5, left 10 and right 20 become 6 and 14.
QRect CanvasView::logicalRect(const imaging::Rect& r) const {
    const qreal ratio = pixelRatio();
    const int left = static_cast<int>(std::floor(r.left / ratio));
    const int top = static_cast<int>(std::floor(r.top / ratio));
    const int right = static_cast<int>(std::ceil(r.right / ratio));
    const int bottom = static_cast<int>(std::ceil(r.bottom / ratio));
    return QRect(left, top, right - left, bottom - top);
}

// The picture is rebuilt only when the cached image's size differs from the slot's current screen
// size. A plain repaint reuses it, and a resize rescales from the print. slotChanged and
// layoutApplied clear entries so the next paint rebuilds them. The index must be within mCache,
// which paintEvent ensures.
const QImage& CanvasView::screenImage(int index, const imaging::Rect& onScreen) {
    SlotCache& cache = mCache[static_cast<std::size_t>(index)];
    const QSize size(onScreen.width(), onScreen.height());
    if (cache.screen.size() == size) {
        return cache.screen;
    }
    const imaging::Bitmap& print = mCanvas.slotPrint(index);
    imaging::Bitmap scaled(size.width(), size.height());
    // The whole print is stretched onto the whole target.
    imaging::draftStretch(scaled, {0, 0, size.width(), size.height()}, print, {0, 0, print.width(), print.height()});
    cache.screen = widgets::toQImage(std::move(scaled));
    return cache.screen;
}

void CanvasView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The whole widget is filled first, because WA_OpaquePaintEvent tells Qt the widget paints
    // every pixel itself.
    painter.fillRect(rect(), QColor::fromRgb(kBackgroundColour));
    if (!mCanvas.hasLayout()) {
        return;
    }
    // Work in device pixels so the frame is one screen pixel wide at any scale and any pixel ratio.
    const qreal ratio = pixelRatio();
    painter.scale(1.0 / ratio, 1.0 / ratio);
    const compose::CanvasFit where = fit();
    // The canvas rectangle is mapped by the same fit as the slots, so the slots land inside the
    // white area.
    const imaging::Rect canvasRect = where.toScreen(imaging::Rect{0, 0, kCanvasWidth, kCanvasHeight});
    painter.fillRect(QRect(canvasRect.left, canvasRect.top, canvasRect.width(), canvasRect.height()), Qt::white);

    // Slots changed since the last paint get their printed pictures on all cores at once.
    mCanvas.makeSlotPrints();
    // The event's region is in logical pixels, so each slot's device rectangle is rounded outward
    // before the test. Slots outside the region keep what was painted before.
    const QRegion dirty = event->region();
    const auto& slotList = mCanvas.slotList();
    // Protects screenImage's indexing: when the slot count differs from the cache's, every cached
    // picture is dropped.
    if (mCache.size() != slotList.size()) {
        mCache.assign(slotList.size(), SlotCache{});
    }
    for (int i = 0; i < static_cast<int>(slotList.size()); ++i) {
        const imaging::Rect onScreen = where.toScreen(slotList[static_cast<std::size_t>(i)].location);
        // Slots whose screen rectangle is empty are skipped.
        if (onScreen.isEmpty() || !dirty.intersects(logicalRect(onScreen))) {
            continue;
        }
        const QRect target(onScreen.left, onScreen.top, onScreen.width(), onScreen.height());
        if (!slotList[static_cast<std::size_t>(i)].hasPhoto()) {
            painter.fillRect(target, QColor::fromRgba(kEmptySlotColour));
        } else {
            painter.drawImage(target.topLeft(), screenImage(i, onScreen));
        }
    }

    // Marks are drawn for every slot, not only the dirty ones, because the painter clips anything
    // outside the update region.
    for (int i = 0; i < static_cast<int>(slotList.size()); ++i) {
        const PhotoSlot& slot = slotList[static_cast<std::size_t>(i)];
        if (printEnlargement(slot)) {
            drawEnlargementMark(painter, markRect(where.toScreen(slot.location)));
        }
        if (facesCutInSlot(slot) > 0) {
            drawFacesCutMark(painter, facesMarkRect(where.toScreen(slot.location)));
        }
    }

    // The bound check ignores a drop target index that lies past the current slots.
    if (mDropTarget && *mDropTarget < static_cast<int>(slotList.size())) {
        // Where a drop would land: a tinted slot with a broad outline, in device pixels.
        const imaging::Rect r = where.toScreen(slotList[static_cast<std::size_t>(*mDropTarget)].location);
        const QRect target(r.left, r.top, r.width(), r.height());
        painter.fillRect(target, QColor(40, 110, 220, 70));
        // The pen is 3 logical pixels wide, expressed in device pixels. The rectangle is inset by
        // half the width so the whole stroke stays inside the slot. For example, at ratio 1.5 the
        // border is 5, which insets 2 at the top-left and 3 at the bottom-right.
        const int border = static_cast<int>(std::lround(3 * ratio));
        painter.setPen(QPen(QColor(40, 110, 220), border));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(target.adjusted(border / 2, border / 2, -(border + 1) / 2, -(border + 1) / 2));
    }

    if (const std::optional<int> selected = mCanvas.selectedSlot()) {
        // Four one-pixel fills are used rather than a pen, so the frame lies exactly on the slot's
        // outermost device pixels. Right and bottom are exclusive edges, hence the minus one.
        const imaging::Rect r = where.toScreen(slotList[static_cast<std::size_t>(*selected)].location);
        if (!r.isEmpty()) {
            const QColor red = QColor::fromRgba(kFrameColour);
            painter.fillRect(QRect(r.left, r.top, r.width(), 1), red);
            painter.fillRect(QRect(r.left, r.bottom - 1, r.width(), 1), red);
            painter.fillRect(QRect(r.left, r.top, 1, r.height()), red);
            painter.fillRect(QRect(r.right - 1, r.top, 1, r.height()), red);
        }
    }
}

QRect CanvasView::markRect(const imaging::Rect& slotOnScreen) const {
    // A small mark in the slot's top-right corner, the same size on every screen; inside the slot, so it never
    // covers a neighbour, and drawn by the view only: the print never carries it.
    const int side = static_cast<int>(std::lround(kMarkSize * pixelRatio()));
    const int inset = static_cast<int>(std::lround(3 * pixelRatio()));
    const int size = std::min({side, slotOnScreen.width() - 2 * inset, slotOnScreen.height() - 2 * inset});
    if (size <= 0) {
        return {};
    }
    return QRect(slotOnScreen.right - inset - size, slotOnScreen.top + inset, size, size);
}

QRect CanvasView::facesMarkRect(const imaging::Rect& slotOnScreen) const {
    // The same size in the top-left corner, so both marks can show at once.
    const QRect beside = markRect(slotOnScreen);
    if (beside.isEmpty()) {
        return {};
    }
    // Uses the same inset as markRect and takes its top and size from markRect, so both marks line
    // up.
    const int inset = static_cast<int>(std::lround(3 * pixelRatio()));
    return QRect(slotOnScreen.left + inset, beside.top(), beside.width(), beside.height());
}

void CanvasView::drawFacesCutMark(QPainter& painter, const QRect& where) {
    if (where.isEmpty()) {
        return;
    }
    // A face on an orange disc, a line cutting through it.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(where);
    // The stroke and the eyes scale with the mark but are never thinner than one pixel.
    const qreal stroke = std::max(1.0, box.width() / 12);
    painter.setPen(QPen(QColor(90, 40, 0), stroke));
    painter.setBrush(QColor(255, 150, 40));
    painter.drawEllipse(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
    painter.setBrush(QColor(40, 20, 0));
    const qreal eye = std::max(1.0, box.width() / 10);
    painter.drawEllipse(QPointF(box.left() + box.width() * 0.36, box.top() + box.height() * 0.4), eye / 2, eye / 2);
    painter.drawEllipse(QPointF(box.left() + box.width() * 0.64, box.top() + box.height() * 0.4), eye / 2, eye / 2);
    painter.setBrush(Qt::NoBrush);
    // QPainter takes angles in sixteenths of a degree. This arc runs 140° from 200°, the lower
    // part of a circle, which draws the mouth.
    painter.drawArc(box.adjusted(box.width() * 0.3, box.height() * 0.3, -box.width() * 0.3, -box.height() * 0.22),
                    200 * 16,
                    140 * 16);
    painter.setPen(QPen(QColor(200, 0, 0), stroke * 1.5, Qt::SolidLine, Qt::RoundCap));
    // The cut runs from top-right to bottom-left, pulled in by one stroke so its round caps stay
    // inside the box.
    painter.drawLine(box.topRight() + QPointF(-stroke, stroke), box.bottomLeft() + QPointF(stroke, -stroke));
    painter.restore();
}

void CanvasView::drawEnlargementMark(QPainter& painter, const QRect& where) {
    if (where.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(where);
    // A triangle with its apex at the top centre, with a bar and a dot below it forming an
    // exclamation mark.
    const QPolygonF triangle({QPointF(box.center().x(), box.top()), box.bottomRight(), box.bottomLeft()});
    painter.setPen(QPen(QColor(90, 60, 0), std::max(1.0, box.width() / 16)));
    painter.setBrush(QColor(255, 200, 0));
    painter.drawPolygon(triangle);
    const qreal stroke = std::max(1.0, box.width() / 8);
    painter.setPen(QPen(QColor(40, 30, 0), stroke, Qt::SolidLine, Qt::RoundCap));
    const qreal x = box.center().x();
    painter.drawLine(QPointF(x, box.top() + box.height() * 0.38), QPointF(x, box.top() + box.height() * 0.66));
    painter.drawPoint(QPointF(x, box.top() + box.height() * 0.82));
    painter.restore();
}

// The lines are joined with newlines for the tooltip; describeSelection turns them into commas.
QString CanvasView::marksText(const PhotoSlot& slot) {
    QStringList lines;
    if (const std::optional<PrintEnlargement> enlarged = printEnlargement(slot)) {
        lines << QString::fromStdString(printEnlargementText(*enlarged));
    }
    if (const int cut = facesCutInSlot(slot); cut > 0) {
        lines << QString::fromStdString(facesCutText(cut));
    }
    return lines.join(QLatin1Char('\n'));
}

// Converts the point to device pixels and floors it, so the hit test works on the device pixel
// that holds the point.
std::optional<int> CanvasView::slotAtLogical(const QPointF& position) const {
    const qreal ratio = pixelRatio();
    return compose::slotAtScreen(mCanvas.slotList(),
                                 fit(),
                                 static_cast<int>(std::floor(position.x() * ratio)),
                                 static_cast<int>(std::floor(position.y() * ratio)));
}

// Tooltips are handled here. Over a slot with marks, their text is shown; anywhere else, any
// tooltip is hidden and the event ignored. Both cases return true so QWidget does not handle the
// tooltip again.
bool CanvasView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<int> slot = slotAtLogical(help->pos());
        const QString text = slot ? marksText(mCanvas.slot(*slot)) : QString();
        if (!text.isEmpty()) {
            QToolTip::showText(help->globalPos(), text, this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

// The last press is forgotten first, so a press outside the slots arms no drag. Any button
// activates the slot that was hit, but only a left press can start a drag.
void CanvasView::mousePressEvent(QMouseEvent* event) {
    mPressedSlot.reset();
    if (const std::optional<int> hit = slotAtLogical(event->position())) {
        activate(*hit);
        if (event->button() == Qt::LeftButton) {
            mPressedSlot = hit;
            mPressPosition = event->position();
        }
    }
    event->accept();
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    // A drag starts once the pointer has moved the platform's drag distance with the left button
    // held, and only from a slot with a photo. The press is cleared first, so one press starts at
    // most one drag.
    if (mPressedSlot && (event->buttons() & Qt::LeftButton) &&
        (event->position() - mPressPosition).manhattanLength() >= QApplication::startDragDistance() &&
        mCanvas.slot(*mPressedSlot).hasPhoto()) {
        const int from = *mPressedSlot;
        mPressedSlot.reset();
        startSlotDrag(from);
    }
    event->accept();
}

void CanvasView::startSlotDrag(int index) {
    auto* mime = new QMimeData;
    // The payload is the source index as decimal text; dropEvent parses it and checks its range.
    mime->setData(QString::fromLatin1(kSlotMimeType), QByteArray::number(index));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The drag picture is the cached screen image scaled to fit 96 × 96. It is left out when that
    // slot has no cached picture yet.
    if (index < static_cast<int>(mCache.size()) && !mCache[static_cast<std::size_t>(index)].screen.isNull()) {
        QImage picture = mCache[static_cast<std::size_t>(index)].screen.scaled(
            96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        drag->setPixmap(QPixmap::fromImage(picture));
    }
    drag->exec(Qt::MoveAction);
}

// Repaints only when the target changes, and repaints both the old and the new slot so the
// highlight moves.
void CanvasView::setDropTarget(std::optional<int> index) {
    if (index == mDropTarget) {
        return;
    }
    const std::optional<int> previous = mDropTarget;
    mDropTarget = index;
    updateSlotArea(previous);
    updateSlotArea(mDropTarget);
}

void CanvasView::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    // Only drags with a slot payload or a uri-list, over a canvas with a layout, are accepted. Qt
    // sends no move or drop events for the rest.
    if (mCanvas.hasLayout() && (mime->hasFormat(QString::fromLatin1(kSlotMimeType)) ||
                                mime->hasFormat(QString::fromLatin1(kUriListMimeType)))) {
        event->acceptProposedAction();
        setDropTarget(slotAtLogical(event->position()));
    }
}

void CanvasView::dragMoveEvent(QDragMoveEvent* event) {
    const std::optional<int> slot = slotAtLogical(event->position());
    setDropTarget(slot);
    // A slot's photo goes onto a slot only; files may also land beside the slots, filling the empty ones.
    if (slot || !event->mimeData()->hasFormat(QString::fromLatin1(kSlotMimeType))) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void CanvasView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTarget(std::nullopt);
    QWidget::dragLeaveEvent(event);
}

void CanvasView::dropEvent(QDropEvent* event) {
    const std::optional<int> slot = slotAtLogical(event->position());
    // The highlight is cleared before the payload is looked at, so it is gone whatever the
    // outcome.
    setDropTarget(std::nullopt);
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(QString::fromLatin1(kSlotMimeType))) {
        bool valid = false;
        const int from = mime->data(QString::fromLatin1(kSlotMimeType)).toInt(&valid);
        // Refused: a payload that does not parse, an index outside the slots, or a drop beside the
        // slots.
        if (!valid || !slot || from < 0 || from >= static_cast<int>(mCanvas.slotList().size())) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        Q_EMIT slotDropped(from, *slot);
        return;
    }
    // Any other drag that got this far carries a uri-list. It is passed on unparsed, with -1 for a
    // drop outside the slots.
    event->acceptProposedAction();
    Q_EMIT filesDropped(slot.value_or(-1), mime->data(QString::fromLatin1(kUriListMimeType)));
}

// Without a selection, keys go to QWidget as usual. With one, an arrow that finds no neighbour
// still accepts the key, so it goes no further.
void CanvasView::keyPressEvent(QKeyEvent* event) {
    const std::optional<int> selected = mCanvas.selectedSlot();
    if (!selected) {
        QWidget::keyPressEvent(event);
        return;
    }
    std::optional<int> target;
    switch (event->key()) {
        case Qt::Key_Left:
            target = compose::neighbourSlot(mCanvas.slotList(), *selected, compose::Direction::Left);
            break;
        case Qt::Key_Right:
            target = compose::neighbourSlot(mCanvas.slotList(), *selected, compose::Direction::Right);
            break;
        case Qt::Key_Up:
            target = compose::neighbourSlot(mCanvas.slotList(), *selected, compose::Direction::Up);
            break;
        case Qt::Key_Down:
            target = compose::neighbourSlot(mCanvas.slotList(), *selected, compose::Direction::Down);
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            // The selection exists, so the list holds at least one slot and this index is at least
            // 0.
            target = static_cast<int>(mCanvas.slotList().size()) - 1;
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    if (target) {
        activate(*target);
    }
    event->accept();
}

bool CanvasView::focusNextPrevChild(bool next) {
    // Tab walks the slots in layout order; past the last (or before the first) it leaves the view as usual.
    if (const std::optional<int> selected = mCanvas.selectedSlot(); selected && hasFocus()) {
        // Steps one slot from the selection. For example, Shift+Tab on slot 0 gives -1, which is
        // out of range, so focus leaves the view.
        const int target = *selected + (next ? 1 : -1);
        if (target >= 0 && target < static_cast<int>(mCanvas.slotList().size())) {
            activate(target);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

// Only reports the slot; the frame and description change when the canvas calls selectionChanged.
void CanvasView::activate(int index) {
    Q_EMIT slotActivated(index);
}

// Indexes that are absent or out of range are ignored. The slot's device rectangle is rounded
// outward to logical pixels for update().
void CanvasView::updateSlotArea(std::optional<int> index) {
    if (index && *index >= 0 && static_cast<std::size_t>(*index) < mCanvas.slotList().size()) {
        update(logicalRect(slotScreenRect(*index)));
    }
}

// Builds the accessible description from the slot count, the selected slot's 1-based position,
// whether it holds a photo, and its marks' texts joined by commas. Without a selection it holds a
// prompt instead. Assistive technology is notified only while it is active.
void CanvasView::describeSelection() {
    QString text;
    if (const std::optional<int> selected = mCanvas.selectedSlot()) {
        text = QStringLiteral("%1칸 중 %2번째 칸 선택").arg(mCanvas.slotList().size()).arg(*selected + 1);
        if (mCanvas.slot(*selected).hasPhoto()) {
            text += QStringLiteral(", 사진 있음");
            const QString marks = marksText(mCanvas.slot(*selected));
            if (!marks.isEmpty()) {
                text += QStringLiteral(", ") + QString(marks).replace(QLatin1Char('\n'), QStringLiteral(", "));
            }
        } else {
            text += QStringLiteral(", 빈 칸");
        }
    } else {
        text = QStringLiteral("분할 형식을 고르세요");
    }
    setAccessibleDescription(text);
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void CanvasView::layoutApplied() {
    // A new layout drops every cached picture and sizes the cache to the new slot count before
    // everything is repainted.
    mCache.assign(mCanvas.slotList().size(), SlotCache{});
    describeSelection();
    update();
}

void CanvasView::selectionChanged(std::optional<int> previous, std::optional<int> current) {
    // The old and the new slot are repainted so the frame moves.
    updateSlotArea(previous);
    updateSlotArea(current);
    describeSelection();
}

void CanvasView::slotChanged(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < mCache.size()) {
        // That slot's cached screen picture is dropped, so the next paint rebuilds it from the
        // canvas's print. An index outside the cache only has its repaint skipped.
        mCache[static_cast<std::size_t>(index)] = SlotCache{};
    }
    updateSlotArea(index);
    describeSelection();
}

}  // namespace tessaly::compose::ui
