#pragma once

#include <functional>
#include <string>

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
// cropRect() and ResultBitmap(). Long steps run on a worker while the dialog shows the wait cursor and ignores
// input, so the window keeps painting.
class TTrimmingForm : public QDialog {
    Q_OBJECT

   public:
    explicit TTrimmingForm(QWidget* parent = nullptr);
    ~TTrimmingForm() override;

    void setPhoto(imaging::Bitmap photo);
    void setCrop(const imaging::Rect& crop);
    void setMinCropSize(float minWidth, float minHeight);
    void setFileName(const std::string& fileName);
    [[nodiscard]] const std::string& fileName() const { return mSession.fileName(); }

    // After OK: the frame on whole pixels within the photo, and the edited photo.
    [[nodiscard]] imaging::Rect cropRect() const;
    [[nodiscard]] const imaging::Bitmap& ResultBitmap() const { return mResultBitmap; }

    [[nodiscard]] const TrimSession& session() const { return mSession; }
    [[nodiscard]] TrimView* ImgView() const { return mImgView; }

   public slots:
    void btnRotateCWClick();
    void btnRotateCCWClick();
    void btnFlipHorzClick();
    void FlipVertClick();
    void btnBrightUpClick();
    void btnBrightDownClick();
    void btnRevertClick();
    void BtnOKClick();

   protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

   private:
    void FormCreate();
    void FormHide();
    void rotate(bool clockwise);
    // Runs action on a copy of the session on a worker thread, with the wait cursor and input ignored; the
    // result replaces the session. An error is shown with its text and leaves the session as it was.
    bool runOnWorker(std::function<void(TrimSession&)> action);

    TrimSession mSession;
    imaging::Bitmap mResultBitmap;

    QFrame* mPanel = nullptr;
    QFrame* sToolBar1 = nullptr;
    TrimView* mImgView = nullptr;
    QToolButton* btnRotateCW = nullptr;
    QToolButton* btnRotateCCW = nullptr;
    QToolButton* btnFlipHorz = nullptr;
    QToolButton* FlipVert = nullptr;
    QPushButton* btnBrightUp = nullptr;
    QPushButton* btnBrightDown = nullptr;
    QPushButton* btnRevert = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

}  // namespace tessaly::edit::ui
