/*
 * Builds the trimming dialog around one TrimSession that it owns and that its TrimView holds by
 * reference, so the view paints and drags the same frame the buttons edit. Each button and each
 * undo or redo shortcut hands a small action to runOnWorker, which runs it on a copy of the
 * session and swaps the copy in only when no exception escapes, then marks the view's photo stale.
 * The caller fills the session through the setters before running the dialog. OK copies the
 * working photo before accept(), because the hide that follows empties the session's photo, and
 * crop() then fits the frame to that copy's size.
 */
#include "edit/ui/trimming_dialog.h"

#include <cstddef>
#include <exception>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "edit/ui/trim_icons.h"
#include "edit/ui/trim_view.h"
#include "imaging/brightness.h"
#include "widgets/blocking_work.h"
#include "widgets/design_size.h"
#include "widgets/message_boxes.h"

namespace tessaly::edit::ui {

TrimmingDialog::TrimmingDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("trimmingDialog"));
    setWindowTitle(QStringLiteral("트리밍"));
    setAccessibleName(QStringLiteral("트리밍"));
    // A dialog border without title-bar buttons (no close box, no minimise or maximise), not resizable: the
    // dialog ends through its OK and Cancel buttons, or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Without auto-fill the palette's Window colour set below would not be painted behind the
    // children.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(209, 209, 209));
    setPalette(background);

    // A panel holds the tool bar across its top and the picture below it.
    mPanel = new QFrame(this);
    mPanel->setObjectName(QStringLiteral("trimmingPanel"));
    mPanel->setFrameShape(QFrame::StyledPanel);
    QFrame* toolBar = createToolBar(mPanel);
    mView = new TrimView(mSession, mPanel);
    widgets::fixDesignSize(mView, QSize(583, 394));

    const int frame = mPanel->frameWidth();
    auto* panelColumn = new QVBoxLayout(mPanel);
    // The panel's style frame already insets its layout by frame pixels, so subtracting it puts
    // every child exactly 1 pixel inside the panel's outer edge at top and sides and 8 at the
    // bottom, whatever frame width the style uses. With a 583-by-394 view, 7-pixel side margins
    // and a 40-pixel tool bar, the panel comes to 1 + 7 + 583 + 7 + 1 = 599 wide and 1 + 40 + 7 +
    // 394 + 8 = 450 high.
    panelColumn->setContentsMargins(1 - frame, 1 - frame, 1 - frame, 8 - frame);
    panelColumn->setSpacing(7);
    panelColumn->addWidget(toolBar);
    auto* viewRow = new QHBoxLayout;
    viewRow->setContentsMargins(7, 0, 7, 0);
    viewRow->addWidget(mView);
    panelColumn->addLayout(viewRow);

    auto* column = new QVBoxLayout(this);
    // The dialog takes its layout's size and cannot be resized: 8 + 599 + 7 = 614 wide and 8 + 450
    // + 9 = 467 high with the panel above.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(8, 8, 7, 9);
    column->addWidget(mPanel);

    // The buttons exist here because createToolBar stored them in the members above; connecting
    // before that call would connect null pointers.
    connect(mRotateClockwiseButton, &QToolButton::clicked, this, &TrimmingDialog::onRotateClockwiseClicked);
    connect(
        mRotateCounterClockwiseButton, &QToolButton::clicked, this, &TrimmingDialog::onRotateCounterClockwiseClicked);
    connect(mMirrorHorizontallyButton, &QToolButton::clicked, this, &TrimmingDialog::onMirrorHorizontallyClicked);
    connect(mMirrorVerticallyButton, &QToolButton::clicked, this, &TrimmingDialog::onMirrorVerticallyClicked);
    connect(mBrighterButton, &QPushButton::clicked, this, &TrimmingDialog::onBrighterClicked);
    connect(mDarkerButton, &QPushButton::clicked, this, &TrimmingDialog::onDarkerClicked);
    connect(mRevertButton, &QPushButton::clicked, this, &TrimmingDialog::onRevertClicked);
    connect(mOkButton, &QPushButton::clicked, this, &TrimmingDialog::onOkClicked);
    // The dialog's own steps are undone and redone with the keys every editor has (two keys for redo: one shortcut
    // each, so that neither is ambiguous where the platform's redo is one of them).
    connect(
        new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this), &QShortcut::activated, this, &TrimmingDialog::onUndo);
    // Each QShortcut is parented to the dialog, which deletes it, and with the default window
    // context it fires only while the dialog's window is active.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &TrimmingDialog::onRedo);
    }
    // Cancel copies nothing into mResultPhoto; the hide that reject() causes still releases the
    // working photo.
    connect(mCancelButton, &QPushButton::clicked, this, &TrimmingDialog::reject);

    // Tab walks the buttons left to right and ends on the picture.
    QWidget* const tabOrder[] = {mRotateClockwiseButton,
                                 mRotateCounterClockwiseButton,
                                 mMirrorHorizontallyButton,
                                 mMirrorVerticallyButton,
                                 mBrighterButton,
                                 mDarkerButton,
                                 mRevertButton,
                                 mOkButton,
                                 mCancelButton,
                                 mView};
    // Starts at 1 and links element i - 1 to element i, giving nine links for ten widgets.
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
    // Sizes the dialog to its fixed layout before it is first shown.
    adjustSize();
}

TrimmingDialog::~TrimmingDialog() = default;

// Creates all nine buttons as children of the tool bar and stores them in the members, so the
// constructor must call it before its connect and tab-order calls.
QFrame* TrimmingDialog::createToolBar(QWidget* parent) {
    auto* toolBar = new QFrame(parent);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setAccessibleName(QStringLiteral("도구 모음"));
    toolBar->setFrameShape(QFrame::Panel);
    // The 2-pixel border insets the frame's contents, and with the zero layout margins below the
    // first button starts right inside it.
    toolBar->setLineWidth(2);
    toolBar->setMinimumHeight(40);

    auto toolButton = [toolBar](const char* name, const QString& caption, const QIcon& icon) {
        auto* button = new QToolButton(toolBar);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(icon);
        button->setIconSize(QSize(16, 16));
        button->setToolTip(caption);
        button->setAccessibleName(caption);
        // StrongFocus lets both Tab and a click give the button focus, so it takes part in the tab
        // order set in the constructor.
        button->setFocusPolicy(Qt::StrongFocus);
        widgets::fixDesignSize(button, QSize(23, 22));
        return button;
    };
    auto pushButton = [toolBar](const char* name, const QString& caption, int width, const QIcon& icon = {}) {
        auto* button = new QPushButton(icon, caption, toolBar);
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(caption);
        button->setFocusPolicy(Qt::StrongFocus);
        // Keeps a focused push button from becoming the dialog's default, so Enter does not press
        // whichever push button has focus.
        button->setAutoDefault(false);
        widgets::fixDesignSize(button, QSize(width, 22));
        return button;
    };
    mRotateClockwiseButton =
        toolButton("rotateClockwiseButton", QStringLiteral("오른쪽으로 회전"), rotateClockwiseIcon());
    mRotateCounterClockwiseButton =
        toolButton("rotateCounterClockwiseButton", QStringLiteral("왼쪽으로 회전"), rotateCounterClockwiseIcon());
    mMirrorHorizontallyButton =
        toolButton("mirrorHorizontallyButton", QStringLiteral("좌우 반전"), mirrorHorizontallyIcon());
    mMirrorVerticallyButton = toolButton("mirrorVerticallyButton", QStringLiteral("상하 반전"), mirrorVerticallyIcon());
    mBrighterButton = pushButton("brighterButton", QStringLiteral("밝게"), 34);
    mDarkerButton = pushButton("darkerButton", QStringLiteral("어둡게"), 48);
    mRevertButton = pushButton("revertButton", QStringLiteral("원래대로"), 56);
    mOkButton = pushButton("okButton", QStringLiteral("확인"), 56, okIcon());
    mCancelButton = pushButton("cancelButton", QStringLiteral("취소"), 56, cancelIcon());

    // Groups: turns, mirrors, brightness, revert, then OK and Cancel a little apart.
    auto* row = new QHBoxLayout(toolBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Each button follows a gap of gapBefore pixels; with widths 23, 23, 23, 23, 34, 48, 56, 56,
    // 56 and gaps 0, 0, 8, 0, 8, 0, 8, 24, 8 they start at x 0, 23, 54, 77, 108, 142, 198, 278 and
    // 342.
    const auto add = [row](QWidget* button, int gapBefore) {
        row->addSpacing(gapBefore);
        row->addWidget(button, 0, Qt::AlignVCenter);
    };
    add(mRotateClockwiseButton, 0);
    add(mRotateCounterClockwiseButton, 0);
    add(mMirrorHorizontallyButton, 8);
    add(mMirrorVerticallyButton, 0);
    add(mBrighterButton, 8);
    add(mDarkerButton, 0);
    add(mRevertButton, 8);
    add(mOkButton, 24);
    add(mCancelButton, 8);
    // Packs the buttons to the left and leaves the spare width at the right end.
    row->addStretch();
    return toolBar;
}

void TrimmingDialog::setPhoto(imaging::Bitmap photo) {
    // The session takes the bitmap by move; photoChanged makes the view rebuild its screen-scale
    // copy on the next paint.
    mSession.setPhoto(std::move(photo));
    mView->photoChanged();
}

void TrimmingDialog::setCrop(const imaging::Rect& crop) {
    mSession.setCrop(crop);
    mView->frameChanged();
}

void TrimmingDialog::setMinimumCropSize(float minWidth, float minHeight) {
    // Only the session keeps the minimum; nothing is repainted.
    mSession.setMinCropSize(minWidth, minHeight);
}

void TrimmingDialog::setFileName(const std::string& fileName) {
    mSession.setFileName(fileName);
}

void TrimmingDialog::setSourceBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    mSession.setSourceBytes(std::move(bytes));
}

imaging::Rect TrimmingDialog::crop() const {
    // The working photo is released when the dialog hides; the result has its size.
    return cropInsidePhoto(mSession.frame(), mResultPhoto.width(), mResultPhoto.height());
}

bool TrimmingDialog::runOnWorker(std::function<void(TrimSession&)> action) {
    // The wait object lasts the whole call: it puts the wait cursor over the panel and is handed
    // to runWhileWaiting, which returns the lambda's result.
    widgets::CursorWait wait(mPanel);
    try {
        // The lambda captures a copy of the session, so the worker never touches mSession while
        // the view may still paint from it; the edited copy is moved back and assigned into
        // mSession, which keeps the view's reference to it valid.
        mSession = widgets::runWhileWaiting(wait, [action = std::move(action), session = mSession]() mutable {
            action(session);
            return std::move(session);
        });
    } catch (const std::exception& error) {
        // Only Revert can fail for a reason of the file's; turns, mirrors and brightness work in memory.
        widgets::showErrorBox(this, widgets::kPhotoCannotBeRead, QString::fromUtf8(error.what()));
        // Returns before photoChanged, so after a failure both the session and the view stay as
        // they were.
        return false;
    }
    // The true result lets onUndo and onRedo repaint the frame only after a step that succeeded.
    mView->photoChanged();
    return true;
}

void TrimmingDialog::rotate(bool clockwise) {
    // Checked on this thread before any work starts, so a refusal is shown as a plain message and
    // not in runOnWorker's error box under the unreadable-photo heading.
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

void TrimmingDialog::onRotateClockwiseClicked() {
    rotate(true);
}

void TrimmingDialog::onRotateCounterClockwiseClicked() {
    rotate(false);
}

void TrimmingDialog::onMirrorHorizontallyClicked() {
    runOnWorker([](TrimSession& session) { session.flipHorizontal(); });
}

void TrimmingDialog::onMirrorVerticallyClicked() {
    runOnWorker([](TrimSession& session) { session.flipVertical(); });
}

void TrimmingDialog::onBrighterClicked() {
    runOnWorker([](TrimSession& session) { session.adjustBrightness(imaging::kBrighter); });
}

void TrimmingDialog::onDarkerClicked() {
    runOnWorker([](TrimSession& session) { session.adjustBrightness(imaging::kDarker); });
}

void TrimmingDialog::onRevertClicked() {
    runOnWorker([](TrimSession& session) { session.revert(); });
}

void TrimmingDialog::onUndo() {
    // canUndo is asked first so an empty history starts no worker and shows no wait cursor; the &&
    // also skips frameChanged when runOnWorker fails. The frame is repainted because the step
    // undone may be a drag of the frame.
    if (mSession.canUndo() && runOnWorker([](TrimSession& session) { session.undo(); })) {
        mView->frameChanged();
    }
}

void TrimmingDialog::onRedo() {
    // The same order as onUndo: no worker when nothing can be redone, and a frame repaint only
    // after success.
    if (mSession.canRedo() && runOnWorker([](TrimSession& session) { session.redo(); })) {
        mView->frameChanged();
    }
}

void TrimmingDialog::onOkClicked() {
    // Must come before accept(): accept() hides the dialog, hideEvent then empties the session's
    // photo, and copying afterwards would leave mResultPhoto empty.
    mResultPhoto = mSession.photo();
    accept();
}

void TrimmingDialog::closeEvent(QCloseEvent* event) {
    // A running step finishes first; its input (Escape, the buttons) is ignored meanwhile.
    if (widgets::isWaitingForWork()) {
        // Ignoring the event keeps the dialog open.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TrimmingDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Spontaneous hides come from the window system, such as minimising, and keep the photo; hides
    // the application makes, through accept(), reject() or hide(), release it.
    if (!event->spontaneous()) {
        // The photo is no longer shown; OK has already copied it.
        mSession.setPhoto(imaging::Bitmap());
        mView->releasePhoto();
    }
}

}  // namespace tessaly::edit::ui
