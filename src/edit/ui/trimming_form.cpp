/*
 * Builds the trimming dialog as a fixed 614-by-467 window whose panel, tool bar, buttons and
 * picture sit at absolute positions. It owns one TrimSession that its TrimView also holds by
 * reference, so the buttons and the view edit the same frame. Each button hands an action to
 * runOnWorker, which edits a copy of the session and swaps it in only if no exception escapes,
 * then marks the view's photo stale. BtnOKClick copies the working photo before accept(), since
 * the hide that follows empties the session's photo, and cropRect() then fits the frame to that
 * copy.
 */
#include "edit/ui/trimming_form.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHideEvent>
#include <QPushButton>
#include <QToolButton>

#include "edit/brightness.h"
#include "edit/ui/trim_icons.h"
#include "edit/ui/trim_view.h"
#include "widgets/blocking_work.h"
#include "widgets/message_boxes.h"

namespace tessaly::edit::ui {

namespace {

// The window's client size: 8 + 599 + 7 across and 8 + 450 + 9 down, the panel's offset, its size
// and the margin left past it.
constexpr int kClientWidth = 614;
constexpr int kClientHeight = 467;
// Line width of the tool bar's frame; every button x is shifted by it so the buttons start inside
// the border.
constexpr int kToolbarBorder = 2;
// (40 - 22) / 2 = 9 centres each 22-pixel button in the 40-pixel tool bar; this y is not shifted
// by the border.
constexpr int kButtonTop = (40 - 22) / 2;

}  // namespace

TTrimmingForm::TTrimmingForm(QWidget* parent) : QDialog(parent) {
    FormCreate();
}

TTrimmingForm::~TTrimmingForm() = default;

void TTrimmingForm::FormCreate() {
    setObjectName(QStringLiteral("TTrimmingForm"));
    setWindowTitle(QStringLiteral("트리밍"));
    setAccessibleName(QStringLiteral("트리밍"));
    // A dialog border without title-bar buttons (no close box, no minimise or maximise), not resizable: the
    // dialog ends through its OK and Cancel buttons, or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // All child positions below assume this size; the window can be neither enlarged nor shrunk.
    setFixedSize(kClientWidth, kClientHeight);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(209, 209, 209));
    setPalette(background);

    mPanel = new QFrame(this);
    mPanel->setObjectName(QStringLiteral("sPanel1"));
    mPanel->setFrameShape(QFrame::StyledPanel);
    // At 8, 8 and 599 by 450 the panel leaves 7 pixels at the right and 9 at the bottom of the
    // 614-by-467 window.
    mPanel->setGeometry(8, 8, 599, 450);

    sToolBar1 = new QFrame(mPanel);
    sToolBar1->setObjectName(QStringLiteral("sToolBar1"));
    sToolBar1->setAccessibleName(QStringLiteral("도구 모음"));
    sToolBar1->setFrameShape(QFrame::Panel);
    sToolBar1->setLineWidth(kToolbarBorder);
    // The tool bar sits 1 pixel inside the panel on each side: 1 + 597 + 1 = 599.
    sToolBar1->setGeometry(1, 1, 597, 40);

    auto toolButton = [this](const char* name, const QString& caption, const QIcon& icon, int x) {
        auto* button = new QToolButton(sToolBar1);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(icon);
        button->setIconSize(QSize(16, 16));
        button->setToolTip(caption);
        button->setAccessibleName(caption);
        button->setFocusPolicy(Qt::StrongFocus);
        // x counts from the inside of the tool bar's border, so x = 0 lands at pixel 2.
        button->setGeometry(kToolbarBorder + x, kButtonTop, 23, 22);
        return button;
    };
    auto pushButton = [this](const char* name, const QString& caption, int x, int w) {
        auto* button = new QPushButton(caption, sToolBar1);
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(caption);
        button->setFocusPolicy(Qt::StrongFocus);
        // Keeps a focused push button from becoming the dialog's default, so Enter does not press
        // whichever push button has focus.
        button->setAutoDefault(false);
        button->setGeometry(kToolbarBorder + x, kButtonTop, w, 22);
        return button;
    };
    // Left to right, as the tab order runs.
    btnRotateCW = toolButton("btnRotateCW", QStringLiteral("오른쪽으로 회전"), rotateClockwiseIcon(), 0);
    btnRotateCCW = toolButton("btnRotateCCW", QStringLiteral("왼쪽으로 회전"), rotateCounterClockwiseIcon(), 23);
    // Each x is the previous button's x plus its width plus a gap: 23 + 23 + 8 = 54 and 77 + 23 +
    // 8 = 108 open 8-pixel gaps between groups, 198 + 56 + 24 = 278 sets OK apart, and 278 + 56 +
    // 8 = 342 places Cancel.
    btnFlipHorz = toolButton("btnFlipHorz", QStringLiteral("좌우 반전"), mirrorHorizontallyIcon(), 54);
    FlipVert = toolButton("FlipVert", QStringLiteral("상하 반전"), mirrorVerticallyIcon(), 77);
    btnBrightUp = pushButton("btnBrightUp", QStringLiteral("밝게"), 108, 34);
    btnBrightDown = pushButton("btnBrightDown", QStringLiteral("어둡게"), 142, 48);
    btnRevert = pushButton("btnRevert", QStringLiteral("원래대로"), 198, 56);
    BtnOK = pushButton("BtnOK", QStringLiteral("확인"), 278, 56);
    // The pushButton helper takes no icon, so OK and Cancel get theirs after creation.
    BtnOK->setIcon(okIcon());
    btnCancel = pushButton("btnCancel", QStringLiteral("취소"), 342, 56);
    btnCancel->setIcon(cancelIcon());

    mImgView = new TrimView(mSession, mPanel);
    // y = 1 + 40 + 7 = 48 puts the picture 7 pixels below the tool bar, leaving 599 - 8 - 583 = 8
    // at the right and 450 - 48 - 394 = 8 at the bottom.
    mImgView->setGeometry(8, 48, 583, 394);

    // Every button already exists here, so no connection is made to a null pointer.
    connect(btnRotateCW, &QToolButton::clicked, this, &TTrimmingForm::btnRotateCWClick);
    connect(btnRotateCCW, &QToolButton::clicked, this, &TTrimmingForm::btnRotateCCWClick);
    connect(btnFlipHorz, &QToolButton::clicked, this, &TTrimmingForm::btnFlipHorzClick);
    connect(FlipVert, &QToolButton::clicked, this, &TTrimmingForm::FlipVertClick);
    connect(btnBrightUp, &QPushButton::clicked, this, &TTrimmingForm::btnBrightUpClick);
    connect(btnBrightDown, &QPushButton::clicked, this, &TTrimmingForm::btnBrightDownClick);
    connect(btnRevert, &QPushButton::clicked, this, &TTrimmingForm::btnRevertClick);
    connect(BtnOK, &QPushButton::clicked, this, &TTrimmingForm::BtnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TTrimmingForm::reject);

    // The chain ends on the picture, so Tab reaches it after Cancel.
    QWidget::setTabOrder(btnRotateCW, btnRotateCCW);
    QWidget::setTabOrder(btnRotateCCW, btnFlipHorz);
    QWidget::setTabOrder(btnFlipHorz, FlipVert);
    QWidget::setTabOrder(FlipVert, btnBrightUp);
    QWidget::setTabOrder(btnBrightUp, btnBrightDown);
    QWidget::setTabOrder(btnBrightDown, btnRevert);
    QWidget::setTabOrder(btnRevert, BtnOK);
    QWidget::setTabOrder(BtnOK, btnCancel);
    QWidget::setTabOrder(btnCancel, mImgView);
}

void TTrimmingForm::setPhoto(imaging::Bitmap photo) {
    mSession.setPhoto(std::move(photo));
    mImgView->photoChanged();
}

void TTrimmingForm::setCrop(const imaging::Rect& crop) {
    mSession.setCrop(crop);
    mImgView->frameChanged();
}

void TTrimmingForm::setMinCropSize(float minWidth, float minHeight) {
    mSession.setMinCropSize(minWidth, minHeight);
}

void TTrimmingForm::setFileName(const std::string& fileName) {
    mSession.setFileName(fileName);
}

// mResultBitmap is filled only by BtnOKClick, so the result is meant to be read after OK.
imaging::Rect TTrimmingForm::cropRect() const {
    // The working photo is released when the dialog hides; the result has its size.
    return cropInsidePhoto(mSession.frame(), mResultBitmap.width(), mResultBitmap.height());
}

bool TTrimmingForm::runOnWorker(std::function<void(TrimSession&)> action) {
    widgets::CursorWait wait(mPanel);
    try {
        // The lambda edits its own copy of the session while the view may still paint from
        // mSession; assigning the result back into mSession keeps the view's reference valid.
        mSession = widgets::runWhileWaiting(wait, [action = std::move(action), session = mSession]() mutable {
            action(session);
            return std::move(session);
        });
    } catch (const std::exception& error) {
        // Only Revert can fail for a reason of the file's; turns, mirrors and brightness work in memory.
        widgets::showErrorBox(this, widgets::kPhotoCannotBeRead, QString::fromUtf8(error.what()));
        // Returns before photoChanged, leaving both the session and the view as they were.
        return false;
    }
    // The true result tells a caller that the step took effect.
    mImgView->photoChanged();
    return true;
}

void TTrimmingForm::rotate(bool clockwise) {
    // Checked before any work starts, so a refusal is shown as a plain message and not in the
    // error box under the unreadable-photo heading.
    if (mSession.rotationRefused()) {
        widgets::showPlainMessage(this, QString::fromUtf8(kRotateRefusedMessage));
        return;
    }
    runOnWorker([clockwise](TrimSession& session) {
        // Checked above; a refusal here would only repeat it.
        if (clockwise ? !session.rotateClockwise() : !session.rotateCounterClockwise()) {
            throw std::runtime_error(kRotateRefusedMessage);
        }
    });
}

void TTrimmingForm::btnRotateCWClick() {
    rotate(true);
}

void TTrimmingForm::btnRotateCCWClick() {
    rotate(false);
}

void TTrimmingForm::btnFlipHorzClick() {
    runOnWorker([](TrimSession& session) { session.flipHorizontal(); });
}

void TTrimmingForm::FlipVertClick() {
    runOnWorker([](TrimSession& session) { session.flipVertical(); });
}

void TTrimmingForm::btnBrightUpClick() {
    runOnWorker([](TrimSession& session) { session.adjustBrightness(kBrighter); });
}

void TTrimmingForm::btnBrightDownClick() {
    runOnWorker([](TrimSession& session) { session.adjustBrightness(kDarker); });
}

void TTrimmingForm::btnRevertClick() {
    runOnWorker([](TrimSession& session) { session.revert(); });
}

void TTrimmingForm::BtnOKClick() {
    // Must come before accept(): accept() hides the dialog, FormHide then empties the session's
    // photo, and copying afterwards would leave mResultBitmap empty.
    mResultBitmap = mSession.photo();
    accept();
}

void TTrimmingForm::closeEvent(QCloseEvent* event) {
    // A running step finishes first; its input (Escape, the buttons) is ignored meanwhile.
    if (widgets::isWaitingForWork()) {
        // Ignoring the event keeps the dialog open.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TTrimmingForm::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Spontaneous hides come from the window system, such as minimising, and keep the photo; hides
    // through accept(), reject() or hide() release it.
    if (!event->spontaneous()) {
        FormHide();
    }
}

// Called only from hideEvent, after the base class has handled the hide.
void TTrimmingForm::FormHide() {
    // The photo is no longer shown; OK has already copied it.
    mSession.setPhoto(imaging::Bitmap());
    mImgView->releasePhoto();
}

}  // namespace tessaly::edit::ui
