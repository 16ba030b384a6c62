#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "edit/crop_frame.h"
#include "edit/trim_session.h"
#include "imaging/bitmap.h"

namespace tessaly::edit::ui {

inline constexpr QRgb kCheckerLight = 0xFFEEEEEE;
inline constexpr QRgb kCheckerDark = 0xFFAAAAAA;
inline constexpr int kCheckerTile = 13;
inline constexpr QRgb kFrameColour = 0xFFFF0000;
inline constexpr QRgb kHandleColour = 0xFFFFFF00;

// The trimming dialog's picture: the working photo fitted (shrunk when larger than the view, never enlarged),
// centred over a checkerboard, with the red crop frame and its yellow bottom-right handle. Mouse: drag inside
// the frame to move it, drag the handle to resize it. Keyboard: arrows move the frame one screen pixel,
// Shift+arrows grow (right, down) or shrink (left, up) it.
class TrimView : public QWidget {
    Q_OBJECT

   public:
    explicit TrimView(TrimSession& session, QWidget* parent = nullptr);

    // The working photo changed (size or pixels): the screen-scale copy is rebuilt on the next paint.
    void photoChanged();
    // The frame changed outside a drag (rotation, revert): repaint it.
    void frameChanged();
    // Drops the screen-scale copy (the dialog is hidden).
    void releasePhoto();

    // The mapping from photo pixels to the view: scale (<= 1) and the offset of the photo's top-left corner.
    [[nodiscard]] double viewScale() const;
    [[nodiscard]] QPointF viewOffset() const;
    // The photo's and the frame's rectangles on screen, edges rounded half to even: in the widget's logical
    // pixels, and in device pixels, where the photo is drawn and the frame is one pixel wide.
    [[nodiscard]] imaging::Rect photoOnScreen() const;
    [[nodiscard]] imaging::Rect frameOnScreen() const;
    [[nodiscard]] imaging::Rect photoOnDevice() const;
    [[nodiscard]] imaging::Rect frameOnDevice() const;
    // The photo as last drawn: device-sized, tagged with the device pixel ratio.
    [[nodiscard]] const QImage& screenImage() const { return mScreenImage; }

   signals:
    void frameEdited();

   protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

   private:
    void paintStage(QPainter& painter, const QRect& area);
    void rebuildScreenPhoto();
    void updateCursor(const QPointF& position);
    // What a press at a logical position starts, decided in device pixels.
    [[nodiscard]] DragKind dragKindAtPosition(const QPointF& position) const;
    [[nodiscard]] qreal pixelRatio() const { return devicePixelRatioF(); }
    // The photo's and the frame's rectangles in pixels of the given ratio to the widget's (1: logical).
    [[nodiscard]] imaging::Rect photoAt(double ratio) const;
    [[nodiscard]] imaging::Rect frameAt(double ratio) const;
    void applyFrameChange(const imaging::Rect& before);
    [[nodiscard]] QRect frameArea(const imaging::Rect& screenFrame) const;

    TrimSession& mSession;
    bool mScreenPhotoStale = true;
    QImage mScreenImage;        // the photo at screen scale, drawn by draftStretch
    imaging::Rect mScreenRect;  // where mScreenImage was made for (device pixels)
    QImage mCheckerboard;
    QPointF mPressPosition;
};

}  // namespace tessaly::edit::ui
