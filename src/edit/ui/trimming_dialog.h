#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "edit/trim_session.h"
#include "imaging/bitmap.h"
#include "imaging/rect.h"

class QFrame;
class QPushButton;
class QToolButton;

namespace tessaly::edit::ui {

class TrimView;

// The trimming dialog "트리밍": crop frame, quarter turns, mirrors, brighter/darker and revert on a copy of a
// slot's photo. The caller sets photo, crop, minimum size and file name, runs it modally and, after OK, reads
// crop() and resultPhoto(). Long steps run on a worker while the dialog shows the wait cursor and ignores
// input, so the window keeps painting.
//
// Ctrl+Z undoes the dialog's own steps one at a time (a turn, a mirror, a brightness step, a revert, a drag of the
// frame), and Ctrl+Shift+Z or Ctrl+Y redoes them; Cancel leaves the slot as it was whatever was done.
//
// The buttons carry object names for tests and accessibility tools, in tab order: rotateClockwiseButton,
// rotateCounterClockwiseButton, mirrorHorizontallyButton, mirrorVerticallyButton, brighterButton, darkerButton,
// revertButton, okButton, cancelButton; the picture follows them.
class TrimmingDialog : public QDialog {
    Q_OBJECT

   public:
    explicit TrimmingDialog(QWidget* parent = nullptr);
    ~TrimmingDialog() override;

    void setPhoto(imaging::Bitmap photo);
    void setCrop(const imaging::Rect& crop);
    void setMinimumCropSize(float minWidth, float minHeight);
    void setFileName(const std::string& fileName);
    // The file's bytes the slot was filled from, which Revert decodes (TrimSession::setSourceBytes).
    void setSourceBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
    [[nodiscard]] const std::string& fileName() const { return mSession.fileName(); }

    // After OK: the frame on whole pixels within the photo, and the edited photo.
    [[nodiscard]] imaging::Rect crop() const;
    [[nodiscard]] const imaging::Bitmap& resultPhoto() const { return mResultPhoto; }

    [[nodiscard]] const TrimSession& session() const { return mSession; }
    // The picture with the crop frame.
    [[nodiscard]] TrimView* view() const { return mView; }

   public slots:
    void onRotateClockwiseClicked();
    void onRotateCounterClockwiseClicked();
    void onMirrorHorizontallyClicked();
    void onMirrorVerticallyClicked();
    void onBrighterClicked();
    void onDarkerClicked();
    void onRevertClicked();
    // Ctrl+Z, and Ctrl+Shift+Z or Ctrl+Y: the dialog's own last step taken back, or made again.
    void onUndo();
    void onRedo();
    void onOkClicked();

   protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

   private:
    // The row of buttons above the picture, left to right as the tab order runs.
    QFrame* createToolBar(QWidget* parent);
    void rotate(bool clockwise);
    // Runs action on a copy of the session on a worker thread, with the wait cursor and input ignored; the
    // result replaces the session. An error is shown with its text and leaves the session as it was.
    bool runOnWorker(std::function<void(TrimSession&)> action);

    TrimSession mSession;
    imaging::Bitmap mResultPhoto;

    QFrame* mPanel = nullptr;
    TrimView* mView = nullptr;
    QToolButton* mRotateClockwiseButton = nullptr;
    QToolButton* mRotateCounterClockwiseButton = nullptr;
    QToolButton* mMirrorHorizontallyButton = nullptr;
    QToolButton* mMirrorVerticallyButton = nullptr;
    QPushButton* mBrighterButton = nullptr;
    QPushButton* mDarkerButton = nullptr;
    QPushButton* mRevertButton = nullptr;
    QPushButton* mOkButton = nullptr;
    QPushButton* mCancelButton = nullptr;
};

}  // namespace tessaly::edit::ui
