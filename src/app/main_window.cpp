#include "app/main_window.h"

#include <string>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "browse/file_uri.h"
#include "browse/ui/image_select_panel.h"
#include "compose/layout_catalogue.h"
#include "compose/ui/canvas_view.h"
#include "compose/ui/toolbar_icons.h"
#include "edit/ui/trim_selected_slot.h"
#include "imaging/parallel_items.h"
#include "imaging/photo_decoder.h"
#include "order/history/order_history.h"
#include "order/order_naming.h"
#include "order/ui/order_history_window.h"
#include "widgets/blocking_work.h"
#include "widgets/guarded_call.h"
#include "widgets/message_boxes.h"

namespace tessaly::app {

namespace {

constexpr QColor kWindowColour(182, 183, 209);
constexpr QColor kTitleColour(59, 90, 130);
const char kInitialTitle[] = "메뉴에서 분할사진 종류를 선택해주세요";
const char kWaitText[] = "처리중입니다.\n잠시만 기다려 주세요.";
const char kChooseLayoutFirst[] = "분할사진 종류를 선택해주세요";
const char kLayoutWillBeLost[] = "작성중인 분할사진이 취소됩니다.\r\n취소하시겠습니까?";
const char kCannotReopen[] = "이 주문의 분할사진을 다시 열 수 없습니다.";

// Keeps a child at fixed distances from all four edges of its parent, as an anchored control does.
class AnchoredPanel : public QWidget {
   public:
    using QWidget::QWidget;
    void setAnchored(QWidget* anchored) { mAnchored = anchored; }

   protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (mAnchored != nullptr) {
            mAnchored->setGeometry(
                16, 48, std::max(0, width() - 16 - kRightMargin), std::max(0, height() - 48 - kBottomMargin));
        }
    }

   private:
    static constexpr int kRightMargin = 16;
    static constexpr int kBottomMargin = 16;
    QWidget* mAnchored = nullptr;
};

// The dark backdrop behind title and view: grey fill, silver outline; it keeps its size.
class ShapeBackdrop : public QWidget {
   public:
    using QWidget::QWidget;

   protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 128, 128));
        painter.setPen(QColor(192, 192, 192));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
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

TTessaly_Collect::TTessaly_Collect(MainWindowSettings settings, QWidget* parent)
    : QMainWindow(parent), mSettings(std::move(settings)) {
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

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(createBanner());

    sSplitter1 = new QSplitter(Qt::Horizontal, central);
    sSplitter1->setHandleWidth(6);
    sSplitter1->setChildrenCollapsible(false);
    sSplitter1->setAccessibleName(QStringLiteral("sSplitter1"));

    ImageSelectPanel = new browse::ui::ImageSelectPanel(sSplitter1, mSettings.startFolder);
    ImageSelectPanel->setMinimumWidth(170);
    sSplitter1->addWidget(ImageSelectPanel);

    MainPanel = new QWidget(sSplitter1);
    auto* mainColumn = new QVBoxLayout(MainPanel);
    mainColumn->setContentsMargins(2, 2, 2, 2);
    mainColumn->setSpacing(0);
    mainColumn->addWidget(createToolBar());

    auto* anchoredPanel = new AnchoredPanel(MainPanel);
    Panel1 = anchoredPanel;
    Shape = new ShapeBackdrop(Panel1);
    Shape->setGeometry(0, -11, 711, 517);
    lblTitle = new QLabel(QString::fromUtf8(kInitialTitle), Panel1);
    lblTitle->setGeometry(8, 10, 363, 30);
    QFont titleFont(QStringLiteral("Arial"), 14, QFont::Bold);
    lblTitle->setFont(titleFont);
    QPalette titlePalette = lblTitle->palette();
    titlePalette.setColor(QPalette::WindowText, kTitleColour);
    lblTitle->setPalette(titlePalette);
    lblTitle->setAccessibleName(lblTitle->text());
    // The title may be longer than its box with a large font; let it grow to the right.
    lblTitle->setMinimumWidth(363);
    lblTitle->adjustSize();

    ImgView = new compose::ui::CanvasView(mCanvas, Panel1);
    ImgView->setGeometry(16, 48, 680, 441);
    anchoredPanel->setAnchored(ImgView);
    mainColumn->addWidget(Panel1, 1);
    sSplitter1->addWidget(MainPanel);
    sSplitter1->setStretchFactor(0, 0);
    sSplitter1->setStretchFactor(1, 1);
    sSplitter1->setSizes({170, 724});
    column->addWidget(sSplitter1, 1);
    setCentralWidget(central);

    WaitPanel = createWaitPanel(central);

    connect(ImgView, &compose::ui::CanvasView::filesDropped, this, [this](int slot, const QByteArray& uriList) {
        widgets::runGuarded(this, [&] { ImgViewFilesDropped(slot, uriList); });
    });
    connect(ImgView, &compose::ui::CanvasView::slotDropped, this, [this](int from, int to) {
        widgets::runGuarded(this, [&] { ImgViewSlotDropped(from, to); });
    });
    connect(ImageSelectPanel, &browse::ui::ImageSelectPanel::photoChosen, this, [this](const QByteArray& path) {
        widgets::runGuarded(this, [&] { ImageSelectorImageSelect(path); });
    });
    FormCreate();
}

TTessaly_Collect::~TTessaly_Collect() = default;

void TTessaly_Collect::FormCreate() {
    // The view fits the canvas when larger, the list shows captions; no layout is chosen yet.
    CurrentLayoutButton = nullptr;
}

QWidget* TTessaly_Collect::createBanner() {
    if (mSettings.bannerUrl.isEmpty()) {
        auto* blank = new QWidget(this);
        blank->setFixedHeight(97);
        blank->setAccessibleName(QStringLiteral("WebBanner"));
        return blank;
    }
    WebBanner = new QWebEngineView(this);
    WebBanner->setFixedHeight(97);
    WebBanner->setAccessibleName(QStringLiteral("WebBanner"));
    WebBanner->setContextMenuPolicy(Qt::NoContextMenu);
    // Until the banner has loaded, and when it cannot be, the strip is plain window colour: no white page, no
    // browser error page with its broken-page picture.
    WebBanner->page()->setBackgroundColor(kWindowColour);
    WebBanner->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(WebBanner, &QWebEngineView::loadProgress, this, [this](int progress) {
        WebBannerProgressChange(progress, 100);
    });
    connect(WebBanner, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (!ok) {
            WebBanner->setHtml(QString());  // nothing of a half-loaded page stays either
            return;
        }
        WebBannerProgressChange(100, 100);
    });
    return WebBanner;
}

QWidget* TTessaly_Collect::createToolBar() {
    ToolBar = new QToolBar(MainPanel);
    ToolBar->setAccessibleName(QStringLiteral("ToolBar"));
    ToolBar->setIconSize(QSize(32, 32));
    ToolBar->setMovable(false);
    ToolBar->setFixedHeight(64);
    ToolBar->setContentsMargins(2, 2, 2, 2);
    mLayoutButtons = new QButtonGroup(this);
    mLayoutButtons->setExclusive(true);

    auto makeButton = [this](const QString& caption, const QIcon& icon) {
        auto* button = new QToolButton(ToolBar);
        button->setText(caption);
        button->setAccessibleName(caption);
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFixedSize(55, 52);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        ToolBar->addWidget(button);
        return button;
    };
    auto addDivider = [this](int width) {
        auto* divider = new QWidget(ToolBar);
        divider->setFixedWidth(width);
        ToolBar->addWidget(divider);
    };

    for (const compose::Layout& layout : compose::LayoutCatalogue()) {
        QToolButton* button =
            makeButton(QString::fromUtf8(layout.buttonCaption.data(), static_cast<int>(layout.buttonCaption.size())),
                       compose::ui::layoutIcon(layout));
        button->setCheckable(true);
        mLayoutButtons->addButton(button, layout.tag);
    }
    // Exclusive groups do not let a pressed button be released by a click: a click on it reports again.
    connect(mLayoutButtons, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* sender) {
        widgets::runGuarded(this, [&] { TypeSelected(sender); });
    });
    addDivider(22);
    btnTrim = makeButton(QStringLiteral("사진편집"), compose::ui::trimIcon());
    connect(btnTrim, &QToolButton::clicked, this, [this] { widgets::runGuarded(this, [&] { btnTrimClick(); }); });
    addDivider(23);
    btnUpload = makeButton(QStringLiteral("주문하기"), compose::ui::orderIcon());
    connect(btnUpload, &QToolButton::clicked, this, [this] { widgets::runGuarded(this, [&] { btnUploadClick(); }); });
    btnHistory = makeButton(QString::fromUtf8(order::ui::kOrderHistoryCaption), compose::ui::historyIcon());
    connect(btnHistory, &QToolButton::clicked, this, [this] { widgets::runGuarded(this, [&] { btnHistoryClick(); }); });
    return ToolBar;
}

QWidget* TTessaly_Collect::createWaitPanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setAutoFillBackground(true);
    panel->setGeometry(328, 288, 217, 57);
    panel->setAccessibleName(QString::fromUtf8(kWaitText));
    auto* image = new QLabel(panel);
    image->setPixmap(waitPicture());
    image->setGeometry(20, 13, 32, 32);
    auto* label = new QLabel(QString::fromUtf8(kWaitText), panel);
    label->setGeometry(66, 12, 125, 34);
    QPalette labelPalette = label->palette();
    labelPalette.setColor(QPalette::WindowText, kTitleColour);
    label->setPalette(labelPalette);
    panel->hide();
    return panel;
}

QToolButton* TTessaly_Collect::layoutButton(int tag) const {
    return qobject_cast<QToolButton*>(mLayoutButtons->button(tag));
}

void TTessaly_Collect::closeEvent(QCloseEvent* event) {
    // Work the user waits for refers to the window's canvas and dialogs: the window closes once it is done.
    if (widgets::isWaitingForWork()) {
        mCloseRequested = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TTessaly_Collect::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The identity step runs once, when the window first comes up (after it is drawn).
    if (!mActivated) {
        mActivated = true;
        QTimer::singleShot(0, this, [this] { widgets::runGuarded(this, [&] { FormActivate(); }); });
    }
}

void TTessaly_Collect::FormActivate() {
    if (WebBanner != nullptr) {
        WebBanner->load(mSettings.bannerUrl);
    }
    UserID.clear();
    if (!mSettings.firstArgument.isEmpty()) {
        // An id the order could never use is refused now, not after a whole composition: the login follows, as
        // it does without an argument.
        if (const std::optional<std::string> refusal = order::userIdRefusal(mSettings.firstArgument.toStdString())) {
            widgets::showErrorBox(this, QString::fromStdString(*refusal));
        } else {
            UserID = mSettings.firstArgument;
        }
    }
    if (UserID.isEmpty() && mSettings.runLogin) {
        try {
            if (std::optional<QString> id = mSettings.runLogin(this)) {
                UserID = *id;
            }
        } catch (const std::exception& error) {
            // The dialog could not even be shown (its saved-id file cannot be read): the user learns why, and
            // the program ends as it does whenever no id results.
            widgets::showErrorBox(this, QString::fromUtf8(error.what()));
        }
    }
    if (UserID.isEmpty()) {
        QCoreApplication::quit();
        close();
        return;
    }
    ImageSelectPanel->startBrowsing();
}

void TTessaly_Collect::BeginWait() {
    WaitPanel->show();
    WaitPanel->raise();
    if (!mWaiting) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        mWaiting = true;
    }
}

void TTessaly_Collect::EndWait() {
    WaitPanel->hide();
    if (mWaiting) {
        QApplication::restoreOverrideCursor();
        mWaiting = false;
    }
}

void TTessaly_Collect::TypeSelected(QAbstractButton* sender) {
    if (sender == CurrentLayoutButton) {
        return;
    }
    if (CurrentLayoutButton != nullptr && !mCanvas.AllSlotsEmpty()) {
        if (!widgets::AskWarningYesNo(this, QString::fromUtf8(kLayoutWillBeLost))) {
            CurrentLayoutButton->setChecked(true);
            return;
        }
    }
    CurrentLayoutButton = sender;
    const compose::Layout& layout = compose::LayoutCatalogue().at(static_cast<std::size_t>(mLayoutButtons->id(sender)));
    lblTitle->setText(QString::fromUtf8(layout.title.data(), static_cast<int>(layout.title.size())));
    lblTitle->setAccessibleName(lblTitle->text());
    mCanvas.ApplyLayout(compose::paddedSlotRects(layout));
}

void TTessaly_Collect::btnTrimClick() {
    edit::ui::trimSelectedSlot(this, mCanvas);
}

void TTessaly_Collect::btnUploadClick() {
    if (mSettings.runUpload) {
        mSettings.runUpload(this, mCanvas, UserID);
    }
}

void TTessaly_Collect::btnHistoryClick() {
    if (mHistoryWindow == nullptr) {
        mHistoryWindow =
            new order::ui::OrderHistoryWindow(order::history::OrderHistory(mSettings.orderHistoryFolder), this);
        mHistoryWindow->setAttribute(Qt::WA_DeleteOnClose);
        connect(mHistoryWindow,
                &order::ui::OrderHistoryWindow::orderAgainRequested,
                this,
                [this](const std::string& document) { widgets::runGuarded(this, [&] { orderAgain(document); }); });
    }
    mHistoryWindow->show();
    mHistoryWindow->raise();
    mHistoryWindow->activateWindow();
}

void TTessaly_Collect::orderAgain(const std::string& document) {
    if (!mSettings.openComposition) {
        widgets::ShowPlainMessage(this, QString::fromUtf8(kCannotReopen));
        return;
    }
    if (!mCanvas.AllSlotsEmpty() && !widgets::AskWarningYesNo(this, QString::fromUtf8(kLayoutWillBeLost))) {
        return;
    }
    if (mHistoryWindow != nullptr) {
        mHistoryWindow->close();  // the canvas and the order dialog come next
    }
    const bool opened = mSettings.openComposition(this, mCanvas, document);
    showCanvasLayout();
    if (opened) {
        btnUploadClick();
    }
}

void TTessaly_Collect::showCanvasLayout() {
    const compose::Layout* layout =
        mCanvas.hasLayout() ? compose::layoutForPhotoCount(static_cast<int>(mCanvas.slotList().size())) : nullptr;
    if (layout == nullptr) {
        return;
    }
    CurrentLayoutButton = mLayoutButtons->button(layout->tag);
    CurrentLayoutButton->setChecked(true);
    lblTitle->setText(QString::fromUtf8(layout->title.data(), static_cast<int>(layout->title.size())));
    lblTitle->setAccessibleName(lblTitle->text());
}

void TTessaly_Collect::ImageSelectorImageSelect(const QByteArray& path) {
    if (!mCanvas.SelectedSlot()) {
        widgets::ShowPlainMessage(this, QString::fromUtf8(kChooseLayoutFirst));
        return;
    }
    // The path stays bytes from the listing to the slot, so Revert in the trimming dialog opens the same file
    // whatever its name's encoding.
    LoadPhotoIntoSlot(path.toStdString());
}

void TTessaly_Collect::LoadPhotoIntoSlot(const std::string& path) {
    if (!mCanvas.SelectedSlot()) {
        return;
    }
    // Placed, the selection moves on to the next slot.
    (void)placePhotoFiles({{*mCanvas.SelectedSlot(), path}});
}

bool TTessaly_Collect::placePhotoFiles(const std::vector<std::pair<int, std::string>>& targets) {
    const bool placed = decodeAndPlacePhotoFiles(targets);
    // A close asked for while the photos were decoded is carried out now that they are.
    if (mCloseRequested) {
        close();
    }
    return placed;
}

bool TTessaly_Collect::decodeAndPlacePhotoFiles(const std::vector<std::pair<int, std::string>>& targets) {
    // Decoded on a worker, all cores for several: a photo takes a moment, a hostile file (thousands of scans)
    // may take seconds, and the window keeps painting meanwhile.
    std::vector<imaging::Bitmap> photos(targets.size());
    try {
        photos = widgets::runWhileWaiting(*this, [targets] {
            std::vector<imaging::Bitmap> decoded(targets.size());
            imaging::forEachItemOnAllCores(targets.size(), [&](std::size_t i) {
                decoded[i] = imaging::decodePhotoFile(targets[i].second).pixels;
            });
            return decoded;
        });
    } catch (const std::exception& error) {
        widgets::showErrorBox(this, widgets::kPhotoCannotBeRead, QString::fromUtf8(error.what()));
        return false;
    }
    // All or nothing: a photo too small for its slot leaves every slot as it was.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (!mCanvas.fitsSlot(photos[i], targets[i].first)) {
            widgets::ShowPlainMessage(
                this, QString::fromUtf8(compose::kTooSmallMessage), QString::fromUtf8(widgets::kApplicationTitle));
            return false;
        }
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        mCanvas.SelectSlot(targets[i].first);
        (void)mCanvas.placePhoto(std::move(photos[i]), targets[i].second);
    }
    return true;
}

void TTessaly_Collect::ImgViewFilesDropped(int slot, const QByteArray& uriList) {
    const std::vector<std::string> paths = browse::pathsFromUriList(uriList.toStdString());
    if (paths.empty()) {
        return;
    }
    if (!mCanvas.hasLayout()) {
        widgets::ShowPlainMessage(this, QString::fromUtf8(kChooseLayoutFirst));
        return;
    }
    std::vector<std::pair<int, std::string>> targets;
    if (slot >= 0) {
        targets.emplace_back(slot, paths.front());  // onto a slot: the first file goes there
    } else {
        // Beside the slots: the files fill the empty slots in order.
        std::size_t next = 0;
        for (int i = 0; i < static_cast<int>(mCanvas.slotList().size()) && next < paths.size(); ++i) {
            if (!mCanvas.slot(i).hasPhoto()) {
                targets.emplace_back(i, paths[next++]);
            }
        }
        if (targets.empty()) {
            return;
        }
    }
    if (placePhotoFiles(targets)) {
        mCanvas.SelectSlot(targets.back().first);  // the slot dropped onto (the last one filled) is selected
    }
}

void TTessaly_Collect::ImgViewSlotDropped(int from, int to) {
    if (mCanvas.swapSlotPhotos(from, to) == compose::PlaceResult::TooSmall) {
        widgets::ShowPlainMessage(
            this, QString::fromUtf8(compose::kTooSmallMessage), QString::fromUtf8(widgets::kApplicationTitle));
    }
}

void TTessaly_Collect::WebBannerProgressChange(int progress, int progressMax) {
    if (progress != progressMax || WebBanner == nullptr) {
        return;
    }
    // Scroll bars would eat the 97-pixel strip; errors (no document yet) are of no interest.
    WebBanner->page()->runJavaScript(QStringLiteral(
        "try { document.body.style.overflowX = 'hidden'; document.body.style.overflowY = 'hidden'; } catch (e) {}"));
}

}  // namespace tessaly::app
