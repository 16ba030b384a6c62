#pragma once

#include <optional>
#include <vector>

#include <QImage>
#include <QWidget>

#include "compose/canvas_fit.h"
#include "compose/composition_canvas.h"
#include "imaging/bitmap.h"

class QPainter;

namespace tessaly::compose::ui {

// The canvas on screen: a grey background, the white 2100 x 1500 canvas fitted into the view (1:1 when it fits,
// uniformly scaled down otherwise, centred), the slots, and a one-screen-pixel red frame around the selected
// slot. A click (any button) on a slot selects it; the arrow keys move the selection to the neighbouring slot
// and Tab / Shift+Tab step through the slots in layout order before leaving the view. A slot whose photo the
// print enlarges carries a small warning mark, with the numbers in its tooltip and in the view's description; one
// whose crop cuts a face found in its photo carries another, in the opposite corner, said the same ways.
// Drag and drop: a slot's photo dragged onto another slot, files dropped onto a slot or beside the slots; the slot
// under the pointer is highlighted while dragging. The view reports drops; the window does the placing.
//
// Each slot is drawn from two kept pictures: the slot as printed (its crop stretched to the slot's canvas size,
// kept by the canvas, which the print copies too) and that picture stretched to the slot's screen size, kept
// here, so a repaint only blits small images and a resize only rescales print-sized ones.
class CanvasView : public QWidget, public compose::CanvasObserver {
    Q_OBJECT

   public:
    // Shows canvas; its owner makes the view the canvas's observer (and takes it away before the view goes), so that
    // it repaints what changes.
    explicit CanvasView(const compose::CompositionCanvas& canvas, QWidget* parent = nullptr);
    ~CanvasView() override = default;
    CanvasView(const CanvasView&) = delete;
    CanvasView& operator=(const CanvasView&) = delete;

    // Where the canvas sits, in device pixels of this widget.
    [[nodiscard]] compose::CanvasFit fit() const;
    // A slot's rectangle on screen, in device pixels; the selection frame lies on its outermost pixels.
    [[nodiscard]] imaging::Rect slotScreenRect(int index) const;
    // Where a slot's print-quality mark is drawn (device pixels), given the slot's rectangle on screen.
    [[nodiscard]] QRect markRect(const imaging::Rect& slotOnScreen) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    static constexpr QRgb kBackgroundColour = 0xFF6B6B6B;
    static constexpr QRgb kFrameColour = 0xFFFF0000;
    // The print-quality mark's side, in logical pixels.
    static constexpr int kMarkSize = 18;

    // The drag and drop formats: a slot's photo dragged within the view, and files (a thumbnail of the photo
    // list, or a file manager's selection).
    static constexpr char kSlotMimeType[] = "application/x-tessaly-slot";
    static constexpr char kUriListMimeType[] = "text/uri-list";
    // The slot a drag hovers over, highlighted; none outside the slots or when nothing is dragged.
    [[nodiscard]] std::optional<int> dropTarget() const { return mDropTarget; }

   Q_SIGNALS:
    // A slot was chosen with the mouse or the keyboard: the owner selects it.
    void slotActivated(int index);
    // Files were dropped onto a slot (index) or onto the canvas outside the slots (-1); uriList is the drag's
    // text/uri-list as it came.
    void filesDropped(int index, const QByteArray& uriList);
    // One slot's photo was dragged onto another slot.
    void slotDropped(int from, int to);

   protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Starts dragging a slot's photo (a QDrag of kSlotMimeType); a separate step so tests can stand in for it.
    virtual void startSlotDrag(int index);
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

    // CanvasObserver
    void layoutApplied() override;
    void selectionChanged(std::optional<int> previous, std::optional<int> current) override;
    void slotChanged(int index) override;

   private:
    struct SlotCache {
        QImage screen;  // the slot as printed (kept by the canvas) stretched to the slot's screen size
    };

    [[nodiscard]] qreal pixelRatio() const;
    // The slot under a point in logical (widget) coordinates, exact to the device pixel.
    [[nodiscard]] std::optional<int> slotAtLogical(const QPointF& position) const;
    static void drawEnlargementMark(QPainter& painter, const QRect& where);
    // Where a slot's faces-cut mark is drawn: beside the other, in the top-left corner.
    [[nodiscard]] QRect facesMarkRect(const imaging::Rect& slotOnScreen) const;
    static void drawFacesCutMark(QPainter& painter, const QRect& where);
    // What the slot's marks say, one a line (its tooltip); empty when it carries none.
    [[nodiscard]] static QString marksText(const PhotoSlot& slot);
    [[nodiscard]] QRect logicalRect(const imaging::Rect& deviceRect) const;
    const QImage& screenImage(int index, const imaging::Rect& onScreen);
    void activate(int index);
    void updateSlotArea(std::optional<int> index);
    void describeSelection();

    void setDropTarget(std::optional<int> index);

    const compose::CompositionCanvas& mCanvas;
    std::vector<SlotCache> mCache;
    std::optional<int> mPressedSlot;  // the slot a left press landed on, which a drag may start from
    QPointF mPressPosition;
    std::optional<int> mDropTarget;
};

}  // namespace tessaly::compose::ui
