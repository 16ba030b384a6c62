#include "app/main_window.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "app/toolbar_icons.h"
#include "browse/file_uri.h"
#include "browse/ui/photo_browser.h"
#include "browse/user_folders.h"
#include "compose/layout_catalogue.h"
#include "compose/photo_placement.h"
#include "compose/ui/canvas_view.h"
#include "composition/ui/missing_photos_text.h"
#include "edit/ui/trim_selected_slot.h"
#include "order/history/order_history.h"
#include "order/order_naming.h"
#include "order/ui/order_history_window.h"
#include "widgets/blocking_work.h"
#include "widgets/design_size.h"
#include "widgets/guarded_call.h"
#include "widgets/message_boxes.h"

namespace tessaly::app {

namespace {

constexpr QColor kWindowColour(182, 183, 209);
constexpr QColor kTitleColour(59, 90, 130);
const char kInitialTitle[] = "메뉴에서 분할사진 종류를 선택해주세요";
const char kWaitText[] = "처리중입니다.\n잠시만 기다려 주세요.";
const char kLayoutWillBeLost[] = "작성중인 분할사진이 취소됩니다.\r\n취소하시겠습니까?";
const char kCannotReopen[] = "이 주문의 분할사진을 다시 열 수 없습니다.";

// The composition area: the title and the canvas view over a grey backdrop with a silver outline. The backdrop
// keeps its size when the window grows: the view then reaches beyond it onto the window colour.
class CompositionArea : public QWidget {
   public:
    using QWidget::QWidget;

   protected:
    void paintEvent(QPaintEvent*) override {
        const QRect backdrop(0, -11, 711, 517);
        QPainter painter(this);
        painter.fillRect(backdrop, QColor(128, 128, 128));
        painter.setPen(QColor(192, 192, 192));
        painter.drawRect(backdrop.adjusted(0, 0, -1, -1));
    }
};

QPixmap waitPicture() {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // A folder...
    painter.setPen(QColor(150, 110, 20));
    painter.setBrush(QColor(240, 200, 80));
    painter.drawRoundedRect(QRectF(1.5, 9.5, 22, 16), 2, 2);
    painter.drawRect(QRectF(1.5, 6.5, 9, 4));
    // ...with an hourglass in front of it.
    QPainterPath glass;
    glass.moveTo(17, 12);
    glass.lineTo(30, 12);
    glass.lineTo(23.5, 21);
    glass.lineTo(30, 30);
    glass.lineTo(17, 30);
    glass.lineTo(23.5, 21);
    glass.closeSubpath();
    painter.setPen(QPen(QColor(40, 60, 110), 1.5));
    painter.setBrush(QColor(220, 235, 255));
    painter.drawPath(glass);
    painter.setBrush(QColor(200, 160, 60));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygonF({QPointF(19.5, 29), QPointF(27.5, 29), QPointF(23.5, 24)}));
    return picture;
}

}  // namespace

MainWindow::MainWindow(MainWindowSettings settings, QWidget* parent)
    : QMainWindow(parent), mSettings(std::move(settings)), mCommands(*this, mComposition) {
    const WindowMemory memory = mSettings.memory ? readWindowMemory(*mSettings.memory) : WindowMemory();
    setWindowTitle(QStringLiteral("테살리 분할사진 1.2"));
    setMinimumSize(800, 600);
    resize(900, 700);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - QPoint(450, 350));
    }
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, kWindowColour);
    setPalette(windowPalette);
    setAutoFillBackground(true);

    // The photo browser and the composition side share the width below the banner; the splitter between them
    // moves.
    auto* central = new QWidget(this);
    mSplitter = new QSplitter(Qt::Horizontal, central);
    mSplitter->setObjectName(QStringLiteral("browserSplitter"));
    mSplitter->setAccessibleName(QStringLiteral("사진 선택과 분할사진 경계"));
    mSplitter->setHandleWidth(6);
    mSplitter->setChildrenCollapsible(false);

    mLastPhotoFolder = memory.lastPhotoFolder;
    mKeepFacesFirst = memory.keepFaces;
    mPhotoBrowser =
        new browse::ui::PhotoBrowser(mSplitter,
                                     QByteArray::fromStdString(browse::startFolderAfter(
                                         mLastPhotoFolder.toStdString(), mSettings.startFolder.toStdString())));
    mPhotoBrowser->setMinimumWidth(170);
    mSplitter->addWidget(mPhotoBrowser);

    auto* compositionSide = new QWidget(mSplitter);
    auto* sideColumn = new QVBoxLayout(compositionSide);
    sideColumn->setContentsMargins(2, 2, 2, 2);
    sideColumn->setSpacing(0);
    sideColumn->addWidget(createLayoutBar(compositionSide));
    sideColumn->addWidget(createCompositionArea(compositionSide), 1);
    mSplitter->addWidget(compositionSide);
    mSplitter->setStretchFactor(0, 0);
    mSplitter->setStretchFactor(1, 1);
    mSplitter->setSizes({170, 724});

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(createBanner());
    column->addWidget(mSplitter, 1);

    // The wait panel lies over the window's content, in its middle whatever the window's size.
    auto* stack = new QGridLayout(central);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(column, 0, 0);
    stack->addWidget(createWaitPanel(central), 0, 0, Qt::AlignCenter);
    setCentralWidget(central);

    connect(mCanvasView, &compose::ui::CanvasView::filesDropped, this, [this](int slot, const QByteArray& uriList) {
        widgets::runGuarded(this, [&] { onFilesDropped(slot, uriList); });
    });
    connect(mCanvasView, &compose::ui::CanvasView::slotDropped, this, [this](int from, int to) {
        widgets::runGuarded(this, [&] { onSlotDropped(from, to); });
    });
    connect(mPhotoBrowser, &browse::ui::PhotoBrowser::photoChosen, this, [this](const QByteArray& path) {
        mLastPhotoFolder = QByteArray::fromStdString(std::filesystem::path(path.toStdString()).parent_path().string());
        widgets::runGuarded(this, [&] { onPhotoChosen(path); });
    });
    connect(mCanvasView, &compose::ui::CanvasView::slotActivated, this, [this](int slot) {
        widgets::runGuarded(this, [&] { mComposition.selectSlot(slot); });
    });
    mComposition.setCanvasObserver(mCanvasView);
    (void)mComposition.addListener([this](composition::Change) { showComposition(); });
    if (!mSettings.autosavePath.empty()) {
        mKeeper = std::make_unique<composition::ui::CompositionKeeper>(
            this, mComposition, *this, mSettings.autosavePath, mSettings.keeperDialogs);
    }
    placeAsRemembered(memory);
}

void MainWindow::placeAsRemembered(const WindowMemory& memory) {
    // Each part on its own: one that is empty or cannot be used leaves that part as a first run has it.
    (void)restoreGeometry(memory.geometry);
    (void)mSplitter->restoreState(memory.browserSplit);
    (void)mPhotoBrowser->restoreSplitState(memory.folderSplit);
}

void MainWindow::keepMemory() {
    if (!mSettings.memory) {
        return;
    }
    writeWindowMemory(*mSettings.memory,
                      {.geometry = saveGeometry(),
                       .browserSplit = mSplitter->saveState(),
                       .folderSplit = mPhotoBrowser->splitState(),
                       .lastPhotoFolder = mLastPhotoFolder,
                       .keepFaces = mKeepFacesAction->isChecked()});
}

MainWindow::~MainWindow() {
    // The view goes with the window's children, after the composition: it hears of no change from then on.
    mComposition.setCanvasObserver(nullptr);
}

QWidget* MainWindow::createBanner() {
    if (mSettings.bannerUrl.isEmpty()) {
        auto* blank = new QWidget(this);
        blank->setFixedHeight(97);
        blank->setAccessibleName(QStringLiteral("배너"));
        return blank;
    }
    mBanner = new QWebEngineView(this);
    mBanner->setObjectName(QStringLiteral("banner"));
    mBanner->setFixedHeight(97);
    mBanner->setAccessibleName(QStringLiteral("배너"));
    mBanner->setContextMenuPolicy(Qt::NoContextMenu);
    // Until the banner has loaded, and when it cannot be, the strip is plain window colour: no white page, no
    // browser error page with its broken-page picture.
    mBanner->page()->setBackgroundColor(kWindowColour);
    mBanner->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(mBanner, &QWebEngineView::loadProgress, this, [this](int progress) {
        if (progress == 100) {
            onBannerLoaded();
        }
    });
    connect(mBanner, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (!ok) {
            mBanner->setHtml(QString());  // nothing of a half-loaded page stays either
            return;
        }
        onBannerLoaded();
    });
    return mBanner;
}

QToolBar* MainWindow::createLayoutBar(QWidget* parent) {
    mLayoutBar = new QToolBar(parent);
    mLayoutBar->setObjectName(QStringLiteral("layoutBar"));
    mLayoutBar->setAccessibleName(QStringLiteral("도구 모음"));
    mLayoutBar->setIconSize(QSize(32, 32));
    mLayoutBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    mLayoutBar->setMovable(false);
    mLayoutBar->setFixedHeight(64);
    mLayoutBar->setContentsMargins(2, 2, 2, 2);
    // The groups (the layouts, trimming, ordering, the composition's files, the history) are set apart by
    // separators, which keep the bar narrow enough to show every button at the window's first size.
    for (const compose::Layout& layout : compose::layoutCatalogue()) {
        (void)addToolbarCommand(
            {.caption = QString::fromUtf8(layout.buttonCaption.data(), static_cast<int>(layout.buttonCaption.size())),
             .icon = layoutIcon(layout),
             .run = [this, &layout] { onLayoutChosen(layout); },
             .checkedWhen = [&layout](const composition::Composition& c) { return c.layout() == &layout; }},
            QStringLiteral("layoutButton%1").arg(layout.photoCount));
    }
    mLayoutBar->addSeparator();
    (void)addToolbarCommand(
        {.caption = QStringLiteral("사진편집"), .icon = trimIcon(), .run = [this] { onTrimClicked(); }},
        QStringLiteral("trimButton"));
    mLayoutBar->addSeparator();
    (void)addToolbarCommand(
        {.caption = QStringLiteral("주문하기"), .icon = orderIcon(), .run = [this] { onOrderClicked(); }},
        QStringLiteral("orderButton"));
    mLayoutBar->addSeparator();
    mSaveAction = addToolbarCommand({.caption = QString::fromUtf8(composition::ui::kSaveCaption),
                                     .icon = saveIcon(),
                                     .run = [this] { onSaveClicked(); },
                                     .shortcuts = {QKeySequence(QKeySequence::Save)},
                                     .toolTip = QStringLiteral("작업 저장 (Ctrl+S)")},
                                    QStringLiteral("saveButton"));
    mOpenAction = addToolbarCommand({.caption = QString::fromUtf8(composition::ui::kOpenCaption),
                                     .icon = openIcon(),
                                     .run = [this] { onOpenClicked(); },
                                     .shortcuts = {QKeySequence(QKeySequence::Open)},
                                     .toolTip = QStringLiteral("작업 열기 (Ctrl+O)")},
                                    QStringLiteral("openButton"));
    mLayoutBar->addSeparator();
    (void)addToolbarCommand({.caption = QString::fromUtf8(order::ui::kOrderHistoryCaption),
                             .icon = historyIcon(),
                             .run = [this] { onOrderHistoryClicked(); }},
                            QStringLiteral("orderHistoryButton"));
    return mLayoutBar;
}

QAction* MainWindow::addToolbarCommand(Command command, const QString& buttonName) {
    QToolButton* button = addCommandButton(mLayoutBar, std::move(command), buttonName);
    widgets::fixDesignSize(button, QSize(55, 52));
    return button->defaultAction();
}

QToolButton* MainWindow::addCommandButton(QToolBar* bar, Command command, const QString& buttonName) {
    QAction* action = mCommands.add(std::move(command));
    bar->addAction(action);
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
    button->setObjectName(buttonName);
    // A toolbar keeps its buttons out of the focus chain; here the keyboard reaches each, read out by its caption.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAccessibleName(action->text());
    connect(action, &QAction::changed, button, [button, action] { button->setAccessibleName(action->text()); });
    return button;
}

QToolBar* MainWindow::createHistoryBar(QWidget* parent) {
    auto* bar = new QToolBar(parent);
    bar->setObjectName(QStringLiteral("historyBar"));
    bar->setAccessibleName(QStringLiteral("실행 취소, 다시 실행, 얼굴 맞춤"));
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setMovable(false);
    mUndoButton = addCommandButton(bar,
                                   {.caption = QStringLiteral("실행 취소"),
                                    .icon = undoIcon(),
                                    .run = [this] { onUndoClicked(); },
                                    .shortcuts = {QKeySequence(Qt::CTRL | Qt::Key_Z)},
                                    .toolTip = QStringLiteral("실행 취소 (Ctrl+Z)"),
                                    .enabledWhen = [](const composition::Composition& c) { return c.canUndo(); }},
                                   QStringLiteral("undoButton"));
    mRedoButton = addCommandButton(
        bar,
        {.caption = QStringLiteral("다시 실행"),
         .icon = redoIcon(),
         .run = [this] { onRedoClicked(); },
         .shortcuts = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
         .toolTip = QStringLiteral("다시 실행 (Ctrl+Shift+Z, Ctrl+Y)"),
         .enabledWhen = [](const composition::Composition& c) { return c.canRedo(); }},
        QStringLiteral("redoButton"));
    bar->addSeparator();
    // A setting rather than a command: how the next photos placed are framed. Remembered between runs.
    mKeepFacesAction = new QAction(faceIcon(), QStringLiteral("얼굴 맞춤"), this);
    mKeepFacesAction->setCheckable(true);
    mKeepFacesAction->setChecked(mKeepFacesFirst);
    mKeepFacesAction->setToolTip(QStringLiteral("사진을 넣을 때 얼굴이 잘리지 않게 자리를 잡습니다"));
    bar->addAction(mKeepFacesAction);
    auto* facesButton = qobject_cast<QToolButton*>(bar->widgetForAction(mKeepFacesAction));
    facesButton->setObjectName(QStringLiteral("keepFacesButton"));
    facesButton->setFocusPolicy(Qt::StrongFocus);
    facesButton->setAccessibleName(mKeepFacesAction->text());
    return bar;
}

QWidget* MainWindow::createCompositionArea(QWidget* parent) {
    auto* area = new CompositionArea(parent);
    area->setObjectName(QStringLiteral("compositionArea"));

    mTitleLabel = new QLabel(QString::fromUtf8(kInitialTitle), area);
    mTitleLabel->setObjectName(QStringLiteral("titleLabel"));
    mTitleLabel->setFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    QPalette titlePalette = mTitleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, kTitleColour);
    mTitleLabel->setPalette(titlePalette);
    mTitleLabel->setAccessibleName(mTitleLabel->text());
    // At least its box of the design; a longer title (a larger font) grows to the right.
    mTitleLabel->setMinimumWidth(363);

    mCanvasView = new compose::ui::CanvasView(mComposition.canvas(), area);
    mCanvasView->setObjectName(QStringLiteral("canvasView"));

    // The title at the top left, the view below it indented a little further and reaching to 16 pixels from the
    // right and bottom edges.
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(8, 10, 16, 16);
    grid->setSpacing(0);
    grid->setColumnMinimumWidth(0, 8);
    grid->setRowMinimumHeight(0, 38);
    grid->addWidget(mTitleLabel, 0, 0, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(createHistoryBar(area), 0, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(mCanvasView, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    return area;
}

QWidget* MainWindow::createWaitPanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("waitPanel"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setAutoFillBackground(true);
    panel->setAccessibleName(QString::fromUtf8(kWaitText));
    auto* picture = new QLabel(panel);
    picture->setPixmap(waitPicture());
    auto* text = new QLabel(QString::fromUtf8(kWaitText), panel);
    QPalette textPalette = text->palette();
    textPalette.setColor(QPalette::WindowText, kTitleColour);
    text->setPalette(textPalette);
    widgets::fixDesignSize(text, QSize(125, 34));

    auto* row = new QHBoxLayout(panel);
    const int frame = panel->frameWidth();
    row->setContentsMargins(20 - frame, 12 - frame, 26 - frame, 11 - frame);
    row->setSpacing(14);
    row->addWidget(picture, 0, Qt::AlignVCenter);
    row->addWidget(text);
    // It keeps its place in the layout while hidden, so it shows where it belongs at once.
    QSizePolicy policy = panel->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    panel->setSizePolicy(policy);
    panel->hide();
    mWaitPanel = panel;
    return panel;
}

bool MainWindow::isWaitPanelShown() const {
    return mWaitPanel->isVisible();
}

QToolButton* MainWindow::saveButton() const {
    return qobject_cast<QToolButton*>(mLayoutBar->widgetForAction(mSaveAction));
}

QToolButton* MainWindow::openButton() const {
    return qobject_cast<QToolButton*>(mLayoutBar->widgetForAction(mOpenAction));
}

QString MainWindow::titleText() const {
    return mTitleLabel->text();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Work the user waits for refers to the window's canvas and dialogs: the window closes once it is done.
    if (widgets::isWaitingForWork()) {
        mCloseRequested = true;
        event->ignore();
        return;
    }
    keepMemory();
    QMainWindow::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The identity step runs once, when the window first comes up (after it is drawn).
    if (!mActivated) {
        mActivated = true;
        QTimer::singleShot(0, this, [this] { widgets::runGuarded(this, [&] { settleUser(); }); });
    }
}

void MainWindow::settleUser() {
    if (mBanner != nullptr) {
        mBanner->load(mSettings.bannerUrl);
    }
    mUserId.clear();
    if (!mSettings.firstArgument.isEmpty()) {
        // An id the order could never use is refused now, not after a whole composition: the login follows, as
        // it does without an argument.
        if (const std::optional<std::string> refusal = order::userIdRefusal(mSettings.firstArgument.toStdString())) {
            widgets::showErrorBox(this, QString::fromStdString(*refusal));
        } else {
            mUserId = mSettings.firstArgument;
        }
    }
    if (mUserId.isEmpty() && mSettings.runLogin) {
        try {
            if (std::optional<QString> id = mSettings.runLogin(this)) {
                mUserId = *id;
            }
        } catch (const std::exception& error) {
            // The dialog could not even be shown (its saved-id file cannot be read): the user learns why, and
            // the program ends as it does whenever no id results.
            widgets::showErrorBox(this, QString::fromUtf8(error.what()));
        }
    }
    if (mUserId.isEmpty()) {
        QCoreApplication::quit();
        close();
        return;
    }
    mPhotoBrowser->startBrowsing();
    if (mKeeper) {
        // A file given to open is the composition the user wants; otherwise one left unfinished may be continued.
        if (!mSettings.documentPath.isEmpty()) {
            mKeeper->startKeeping();
            (void)mKeeper->openFile(mSettings.documentPath);
        } else {
            mKeeper->offerRecoveryThenKeep();
        }
    }
}

void MainWindow::onSaveClicked() {
    if (mKeeper) {
        (void)mKeeper->saveToFile();
    }
}

void MainWindow::onOpenClicked() {
    if (mKeeper) {
        (void)mKeeper->openFromFile();
    }
}

void MainWindow::beginWait() {
    mWaitPanel->show();
    mWaitPanel->raise();
    if (!mWaiting) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        mWaiting = true;
    }
}

void MainWindow::endWait() {
    mWaitPanel->hide();
    if (mWaiting) {
        QApplication::restoreOverrideCursor();
        mWaiting = false;
    }
}

void MainWindow::onLayoutChosen(const compose::Layout& layout) {
    if (&layout == mComposition.layout() || !confirmDiscardingPhotos()) {
        return;  // the chosen layout's button stays the pressed one
    }
    mComposition.chooseLayout(layout);
}

bool MainWindow::confirmDiscardingPhotos() {
    return !mComposition.hasPhotos() || widgets::askWarningYesNo(this, QString::fromUtf8(kLayoutWillBeLost));
}

void MainWindow::showComposition() {
    mCommands.follow();
    const compose::Layout* layout = mComposition.layout();
    mTitleLabel->setText(layout != nullptr
                             ? QString::fromUtf8(layout->title.data(), static_cast<int>(layout->title.size()))
                             : QString::fromUtf8(kInitialTitle));
    mTitleLabel->setAccessibleName(mTitleLabel->text());
}

void MainWindow::onTrimClicked() {
    edit::ui::trimSelectedSlot(this, mComposition, this);
}

void MainWindow::onOrderClicked() {
    if (mSettings.runUpload) {
        mSettings.runUpload(this, mComposition, mUserId);
    }
}

void MainWindow::onOrderHistoryClicked() {
    if (mOrderHistoryWindow == nullptr) {
        mOrderHistoryWindow =
            new order::ui::OrderHistoryWindow(order::history::OrderHistory(mSettings.orderHistoryFolder), this);
        mOrderHistoryWindow->setAttribute(Qt::WA_DeleteOnClose);
        connect(mOrderHistoryWindow,
                &order::ui::OrderHistoryWindow::orderAgainRequested,
                this,
                [this](const std::string& document) { widgets::runGuarded(this, [&] { orderAgain(document); }); });
    }
    mOrderHistoryWindow->show();
    mOrderHistoryWindow->raise();
    mOrderHistoryWindow->activateWindow();
}

void MainWindow::onUndoClicked() {
    stepThroughHistory(true);
}

void MainWindow::onRedoClicked() {
    stepThroughHistory(false);
}

void MainWindow::stepThroughHistory(bool back) {
    if (back ? !mComposition.canUndo() : !mComposition.canRedo()) {
        return;
    }
    // The slots the step brings back are remade from their files (a trimming result replayed on its photo), which
    // takes a decode: on a worker, as placing does.
    composition::MadeSlots made;
    try {
        made = widgets::runWhileWaiting(*this, [work = back ? mComposition.undoWork() : mComposition.redoWork()] {
            return composition::makeSlots(work);
        });
    } catch (const std::exception& error) {
        // The step stays where it is, to be tried again once the file is back as it was.
        widgets::showErrorBox(this, widgets::kPhotoCannotBeRead, QString::fromUtf8(error.what()));
        return;
    }
    const std::vector<std::string> missing =
        back ? mComposition.undo(std::move(made)) : mComposition.redo(std::move(made));
    if (mCloseRequested) {
        close();  // asked for while the slots were made
        return;
    }
    if (!missing.empty()) {
        widgets::showPlainMessage(this, composition::ui::missingPhotosText(missing));
    }
}

void MainWindow::orderAgain(const std::string& document) {
    if (!mKeeper) {
        widgets::showPlainMessage(this, QString::fromUtf8(kCannotReopen));
        return;
    }
    if (!confirmDiscardingPhotos()) {
        return;
    }
    if (mOrderHistoryWindow != nullptr) {
        mOrderHistoryWindow->close();  // the canvas and the order dialog come next
    }
    if (mKeeper->openDocumentText(document)) {
        onOrderClicked();
    }
}

void MainWindow::onPhotoChosen(const QByteArray& path) {
    const std::optional<int> selected = mComposition.selectedSlot();
    if (!selected) {
        widgets::showPlainMessage(this, QString::fromUtf8(compose::kChooseLayoutFirstMessage));
        return;
    }
    // The path stays bytes from the listing to the slot, so Revert in the trimming dialog opens the same file
    // whatever its name's encoding. Placed, the selection moves on to the next slot.
    (void)placePhotoFiles({{*selected, path.toStdString()}});
}

bool MainWindow::placePhotoFiles(const std::vector<std::pair<int, std::string>>& targets) {
    const bool placed = decodeAndPlacePhotoFiles(targets);
    // A close asked for while the photos were decoded is carried out now that they are.
    if (mCloseRequested) {
        close();
    }
    return placed;
}

bool MainWindow::decodeAndPlacePhotoFiles(const std::vector<std::pair<int, std::string>>& targets) {
    // Decoded on a worker, straight into their slot pictures, on the cores that are free: a photo takes a moment, a
    // hostile file may take seconds, and the window keeps painting meanwhile.
    std::vector<compose::DecodedPhotoFile> decoded;
    try {
        std::vector<std::string> paths;
        for (const auto& target : targets) {
            paths.push_back(target.second);
        }
        const compose::FirstFraming framing =
            mKeepFacesAction->isChecked() ? compose::FirstFraming::KeepFaces : compose::FirstFraming::Centred;
        decoded = widgets::runWhileWaiting(*this, [paths, bounds = mComposition.slotBoundsOf(targets), framing] {
            return compose::decodePhotoFiles(paths, bounds, framing);
        });
    } catch (const std::exception& error) {
        widgets::showErrorBox(this, widgets::kPhotoCannotBeRead, QString::fromUtf8(error.what()));
        return false;
    }
    const composition::PlaceOutcome outcome = mComposition.place(targets, std::move(decoded));
    switch (outcome.kind) {
        case composition::PlaceOutcome::Kind::Placed:
            return true;
        case composition::PlaceOutcome::Kind::Unreadable:
            widgets::showErrorBox(this, widgets::kPhotoCannotBeRead, QString::fromUtf8(outcome.reason));
            return false;
        case composition::PlaceOutcome::Kind::TooSmall:
            widgets::showPlainMessage(
                this, QString::fromUtf8(compose::kTooSmallMessage), QString::fromUtf8(widgets::kApplicationTitle));
            return false;
    }
    return false;
}

void MainWindow::onFilesDropped(int slot, const QByteArray& uriList) {
    const std::vector<std::string> paths = browse::pathsFromUriList(uriList.toStdString());
    if (paths.empty()) {
        return;
    }
    if (mComposition.layout() == nullptr) {
        widgets::showPlainMessage(this, QString::fromUtf8(compose::kChooseLayoutFirstMessage));
        return;
    }
    const std::vector<std::pair<int, std::string>> targets = mComposition.dropTargets(slot, paths);
    if (!targets.empty() && placePhotoFiles(targets)) {
        mComposition.selectSlot(targets.back().first);  // the slot dropped onto (the last one filled) is selected
    }
}

void MainWindow::onSlotDropped(int from, int to) {
    // The photos trade slots, so each needs a new slot picture: made on a worker from copies of the two slots,
    // which remakes their photos from the files' bytes.
    compose::SwapPictures pictures;
    if (from != to) {
        try {
            pictures = widgets::runWhileWaiting(*this, [a = mComposition.slot(from), b = mComposition.slot(to)] {
                return compose::swappedSlotPictures(a, b);
            });
        } catch (const std::exception& error) {
            widgets::showErrorBox(this, widgets::kPhotoCannotBeRead, QString::fromUtf8(error.what()));
            return;
        }
    }
    if (mComposition.swap(from, to, std::move(pictures)) == compose::PlaceResult::TooSmall) {
        widgets::showPlainMessage(
            this, QString::fromUtf8(compose::kTooSmallMessage), QString::fromUtf8(widgets::kApplicationTitle));
    }
}

void MainWindow::onBannerLoaded() {
    // Scroll bars would eat the 97-pixel strip; errors (no document yet) are of no interest.
    mBanner->page()->runJavaScript(QStringLiteral(
        "try { document.body.style.overflowX = 'hidden'; document.body.style.overflowY = 'hidden'; } catch (e) {}"));
}

}  // namespace tessaly::app
