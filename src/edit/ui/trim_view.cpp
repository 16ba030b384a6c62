/*
 * Shows the session's photo and crop frame, and turns mouse and arrow-key input into frame drags
 * on the TrimSession it holds by reference. viewScale and viewOffset fit the photo into the widget
 * without enlarging it and centre it. One routine gives the photo and frame rectangles in logical
 * or in device pixels. A device-sized copy of the photo is cached and rebuilt when it is marked
 * stale or its device rectangle moves. Painting puts it on screen 1:1 and draws the frame and
 * handle in device pixels. frameEdited is emitted when the view itself changes the frame.
 */
#include "edit/ui/trim_view.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "imaging/draft_stretch.h"
#include "widgets/bitmap_image.h"

namespace tessaly::edit::ui {

namespace {

// Round half to even, as the frame and the photo edges are placed.
int roundEdge(double value) {
    // std::nearbyint uses the current rounding mode, round to nearest even by default, so 2.5
    // becomes 2 and 3.5 becomes 4.
    return static_cast<int>(std::nearbyint(value));
}

}  // namespace

TrimView::TrimView(TrimSession& session, QWidget* parent) : QWidget(parent), mSession(session) {
    setObjectName(QStringLiteral("trimView"));
    setAccessibleName(QStringLiteral("트리밍 영역"));
    setAccessibleDescription(
        QStringLiteral("사진과 자르기 틀. 화살표 키로 틀을 옮기고, Shift+화살표 키로 크기를 바꿉니다."));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Everything is painted, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TrimView::photoChanged() {
    // Only marks the cached copy stale; the next paintEvent rebuilds it.
    mScreenPhotoStale = true;
    update();
}

void TrimView::frameChanged() {
    update();
}

void TrimView::releasePhoto() {
    mScreenImage = QImage();
    mScreenPhotoStale = true;
}

double TrimView::viewScale() const {
    const imaging::Bitmap& photo = mSession.photo();
    // Example: a 2000 x 1000 photo in an 800 x 600 view gives min(0.4, 0.6) = 0.4 and is shown 800
    // x 400; a photo that fits stays at 1:1.
    if (photo.isEmpty() || (photo.width() <= width() && photo.height() <= height())) {
        return 1.0;
    }
    return std::min(static_cast<double>(width()) / photo.width(), static_cast<double>(height()) / photo.height());
}

QPointF TrimView::viewOffset() const {
    const double scale = viewScale();
    // With the example above, the offset is ((800 - 800) / 2, (600 - 400) / 2) = (0, 100), which
    // centres the photo.
    return {(width() - mSession.photo().width() * scale) / 2, (height() - mSession.photo().height() * scale) / 2};
}

imaging::Rect TrimView::photoAt(double ratio) const {
    // Scale and offset are both multiplied by the ratio, so device rectangles are rounded from
    // exact device coordinates rather than scaled up from rounded logical ones.
    const double scale = viewScale() * ratio;
    const QPointF offset = viewOffset() * ratio;
    return {roundEdge(offset.x()),
            roundEdge(offset.y()),
            roundEdge(offset.x() + mSession.photo().width() * scale),
            roundEdge(offset.y() + mSession.photo().height() * scale)};
}

imaging::Rect TrimView::frameAt(double ratio) const {
    const double scale = viewScale() * ratio;
    const QPointF offset = viewOffset() * ratio;
    const imaging::FloatRect& frame = mSession.frame();
    return {roundEdge(frame.left * scale + offset.x()),
            roundEdge(frame.top * scale + offset.y()),
            roundEdge(frame.right * scale + offset.x()),
            roundEdge(frame.bottom * scale + offset.y())};
}

imaging::Rect TrimView::photoOnScreen() const {
    return photoAt(1.0);
}

imaging::Rect TrimView::frameOnScreen() const {
    return frameAt(1.0);
}

imaging::Rect TrimView::photoOnDevice() const {
    return photoAt(pixelRatio());
}

imaging::Rect TrimView::frameOnDevice() const {
    return frameAt(pixelRatio());
}

DragKind TrimView::dragKindAtPosition(const QPointF& position) const {
    // The pointer is floored to the device pixel it falls in, and the grab zone is rounded to
    // device pixels, so hit testing uses the same pixels as painting.
    const qreal ratio = pixelRatio();
    return dragKindAt(frameOnDevice(),
                      static_cast<int>(std::floor(position.x() * ratio)),
                      static_cast<int>(std::floor(position.y() * ratio)),
                      static_cast<int>(std::lround(kGrabZone * ratio)));
}

void TrimView::rebuildScreenPhoto() {
    // releasePhoto below sets the flag again, so it is cleared once more after it; otherwise an
    // empty photo would be rebuilt on every paint.
    mScreenPhotoStale = false;
    mScreenRect = photoOnDevice();
    const imaging::Bitmap& photo = mSession.photo();
    if (photo.isEmpty() || mScreenRect.isEmpty()) {
        releasePhoto();
        mScreenPhotoStale = false;
        return;
    }
    imaging::Bitmap scaled(mScreenRect.width(), mScreenRect.height());
    imaging::draftStretch(
        scaled, {0, 0, mScreenRect.width(), mScreenRect.height()}, photo, {0, 0, photo.width(), photo.height()});
    mScreenImage = widgets::toQImage(std::move(scaled));
    mScreenImage.setDevicePixelRatio(pixelRatio());
}

void TrimView::paintStage(QPainter& painter, const QRect& area) {
    // The checkerboard is rebuilt only when the widget's size changes; each paint then copies just
    // the damaged area.
    if (mCheckerboard.size() != size()) {
        mCheckerboard = QImage(size(), QImage::Format_RGB32);
        for (int y = 0; y < mCheckerboard.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(mCheckerboard.scanLine(y));
            // A pixel is light when its tile column and tile row add up to an even number, so the
            // top-left tile is light.
            const int j = y / kCheckerTile;
            for (int x = 0; x < mCheckerboard.width(); ++x) {
                const int i = x / kCheckerTile;
                line[x] = (i + j) % 2 == 0 ? kCheckerLight : kCheckerDark;
            }
        }
    }
    painter.drawImage(area.topLeft(), mCheckerboard, area);
}

void TrimView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    paintStage(painter, area);
    if (mSession.photo().isEmpty()) {
        return;
    }
    // Comparing rectangles also catches a change of scale, offset or pixel ratio that went through
    // neither photoChanged nor resizeEvent.
    if (mScreenPhotoStale || !(photoOnDevice() == mScreenRect)) {
        rebuildScreenPhoto();
    }
    // The photo, the frame and the handle in device pixels: sharp at any pixel ratio, the frame one pixel wide.
    const qreal ratio = pixelRatio();
    // After this, one painter unit is one device pixel.
    painter.scale(1.0 / ratio, 1.0 / ratio);
    // Left and top are floored, and the inclusive right and bottom become the exclusive edge times
    // the ratio, rounded up, minus one. Example at ratio 1.5: logical x 3 to 4 gives device x 4 to
    // 7.
    const QRect deviceArea(
        QPoint(static_cast<int>(std::floor(area.left() * ratio)), static_cast<int>(std::floor(area.top() * ratio))),
        QPoint(static_cast<int>(std::ceil((area.right() + 1) * ratio)) - 1,
               static_cast<int>(std::ceil((area.bottom() + 1) * ratio)) - 1));
    if (!mScreenImage.isNull()) {
        const QRect target(mScreenRect.left, mScreenRect.top, mScreenRect.width(), mScreenRect.height());
        // Only the damaged part is drawn; the source rectangle is that same part in the image's
        // own coordinates.
        const QRect visible = target.intersected(deviceArea);
        // Source and target rectangles of one size: the image's pixels go 1:1 onto device pixels.
        painter.drawImage(visible, mScreenImage, visible.translated(-target.topLeft()));
    }

    // One red pixel just inside the frame's rectangle, whatever the scale.
    const imaging::Rect f = frameOnDevice();
    const QColor red = QColor::fromRgba(kFrameColour);
    if (f.width() > 0 && f.height() > 0) {
        painter.fillRect(QRect(f.left, f.top, f.width(), 1), red);
        painter.fillRect(QRect(f.left, f.bottom - 1, f.width(), 1), red);
        painter.fillRect(QRect(f.left, f.top, 1, f.height()), red);
        painter.fillRect(QRect(f.right - 1, f.top, 1, f.height()), red);
    }
    // The handle: 10 x 10 (logical pixels) around the bottom-right corner point, yellow with a red outline.
    const int handle = static_cast<int>(std::lround(kHandleSize * ratio));
    // The red square is 2 * handle device pixels wide and centred on the corner point; the fill is
    // inset one pixel on each side, which leaves a one-pixel red outline.
    painter.fillRect(QRect(f.right - handle, f.bottom - handle, 2 * handle, 2 * handle), red);
    painter.fillRect(QRect(f.right - handle + 1, f.bottom - handle + 1, 2 * handle - 2, 2 * handle - 2),
                     QColor::fromRgba(kHandleColour));
}

void TrimView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only marks the copy stale; paintEvent rebuilds it at the new size.
    mScreenPhotoStale = true;
}

QRect TrimView::frameArea(const imaging::Rect& f) const {
    return QRect(QPoint(f.left, f.top), QPoint(f.right, f.bottom))
        .adjusted(-kGrabZone, -kGrabZone, kGrabZone, kGrabZone);
}

void TrimView::applyFrameChange(const imaging::Rect& before) {
    // Only the old and the new frame need repainting; the rest of the picture is unchanged.
    update(frameArea(before));
    update(frameArea(frameOnScreen()));
    emit frameEdited();
}

void TrimView::updateCursor(const QPointF& position) {
    switch (dragKindAtPosition(position)) {
        case DragKind::Resize:
            setCursor(Qt::SizeFDiagCursor);
            break;
        case DragKind::Move:
            setCursor(Qt::SizeAllCursor);
            break;
        case DragKind::None:
            unsetCursor();
            break;
    }
}

void TrimView::mousePressEvent(QMouseEvent* event) {
    if (mSession.photo().isEmpty()) {
        return;
    }
    const QPointF position = event->position();
    const DragKind kind = dragKindAtPosition(position);
    // A press outside any grab zone starts no drag, so the moves that follow only update the
    // cursor.
    if (kind != DragKind::None) {
        mPressPosition = position;
        mSession.beginDrag(kind);
    }
}

void TrimView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF position = event->position();
    if (mSession.dragKind() == DragKind::None) {
        updateCursor(position);
        return;
    }
    const double scale = viewScale();
    const imaging::Rect before = frameOnScreen();
    // The pointer's distance from the press point, divided by viewScale, is in photo pixels: at
    // scale 0.4, a 10-pixel move is 25 photo pixels.
    if (mSession.dragBy(static_cast<float>((position.x() - mPressPosition.x()) / scale),
                        static_cast<float>((position.y() - mPressPosition.y()) / scale))) {
        applyFrameChange(before);
    }
}

void TrimView::mouseReleaseEvent(QMouseEvent* event) {
    mSession.endDrag();
    updateCursor(event->position());
}

void TrimView::keyPressEvent(QKeyEvent* event) {
    int dx = 0;
    int dy = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            dx = -1;
            break;
        case Qt::Key_Right:
            dx = 1;
            break;
        case Qt::Key_Up:
            dy = -1;
            break;
        case Qt::Key_Down:
            dy = 1;
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // Keys are ignored during a mouse drag, so keys and the mouse never interleave beginDrag and
    // endDrag.
    if (mSession.photo().isEmpty() || mSession.dragKind() != DragKind::None) {
        return;
    }
    // At scale 0.4, one key press is 2.5 photo pixels.
    const double step = 1.0 / viewScale();  // one screen pixel in photo pixels
    const imaging::Rect before = frameOnScreen();
    bool changed = false;
    if (event->modifiers() & Qt::ShiftModifier) {
        // Grow or shrink both sides in proportion; the frame keeps its aspect ratio either way.
        const imaging::FloatRect& frame = mSession.frame();
        // Example: a 200 x 100 frame with step 1 and Shift+Right calls dragBy(1, 0.5), so the
        // longer side moves one step and the shorter side its share.
        const double longer = std::max(frame.width(), frame.height());
        const double amount = (dx + dy) * step;
        // Each key press is a whole drag from beginDrag to endDrag, so each press that changes the
        // frame becomes one undo step.
        mSession.beginDrag(DragKind::Resize);
        changed = mSession.dragBy(static_cast<float>(amount * frame.width() / longer),
                                  static_cast<float>(amount * frame.height() / longer));
    } else {
        mSession.beginDrag(DragKind::Move);
        changed = mSession.dragBy(static_cast<float>(dx * step), static_cast<float>(dy * step));
    }
    mSession.endDrag();
    if (changed) {
        applyFrameChange(before);
    }
}

}  // namespace tessaly::edit::ui
