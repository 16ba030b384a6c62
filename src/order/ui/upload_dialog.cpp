/*
 * Runs one photo order from a modal dialog. The user enters a quantity, and Start checks it; the
 * order then runs off the GUI thread while progress, speed and status text are posted back to this
 * dialog. Start acts only while mState is Waiting. A click moves it to Running and then to Done or
 * Stopped, so one dialog sends at most one order, and a close asked for during the run waits until
 * the run ends. Networking, the browser, message boxes and keeping the order in the history all
 * come from Services. An Accepted result from exec means the order went through.
 */
#include "order/ui/upload_dialog.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "order/net/service_address.h"
#include "order/order_keeping.h"
#include "order/order_session.h"
#include "order/platform/x11_cart_page_browser.h"
#include "order/transfer_speed.h"
#include "order/ui/quantity_box.h"
#include "widgets/blocking_work.h"
#include "widgets/design_size.h"
#include "widgets/message_boxes.h"

namespace tessaly::order::ui {

UploadDialog::Services UploadDialog::defaultServices() {
    Services services;
    // Each call builds a fresh session with the given progress callbacks. An exception thrown
    // while building it is caught in onStartClicked and reported as an upload failure.
    services.network = [](ftp::FtpProgress progress) -> std::unique_ptr<OrderNetwork> {
        OrderSessionOptions options;
        options.webServer = net::webServerAddress();
        options.ftpServer = net::ftpServerAddress();
        options.progress = std::move(progress);
        return std::make_unique<OrderSession>(options);
    };
    services.browser = platform::x11CartPageBrowserFactory();
    services.plainMessage = [](QWidget* parent, const QString& text, const QString& caption) {
        widgets::showPlainMessage(parent, text, caption);
    };
    services.selectableMessage = [](QWidget* parent, const QString& text, const QString& caption) {
        widgets::showSelectableMessage(parent, text, caption);
    };
    services.errorBox = [](QWidget* parent, const QString& text) { widgets::showErrorBox(parent, text); };
    services.askYesNo = [](QWidget* parent, const QString& text) { return widgets::askWarningYesNo(parent, text); };
    // Called on the worker with every run's result, successful or not; keepOrderInHistory decides
    // what is kept.
    services.keepOrder = [](const OrderRequest& request, const StartResult& result) {
        // The order is done whatever becomes of its entry: no message box for a full disk, a line on stderr.
        if (const std::optional<std::string> notKept =
                keepOrderInHistory(history::OrderHistory(history::orderHistoryFolderOfProcess()), request, result)) {
            std::fprintf(
                stderr, "tessaly-collect: the order could not be kept in the order history: %s\n", notKept->c_str());
        }
    };
    return services;
}

// The window stays on top of other windows, with only a title and close button.
UploadDialog::UploadDialog(QWidget* owner, OrderRequest request, Services services)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      mRequest(std::move(request)),
      mServices(std::move(services)) {
    const QString caption = QStringLiteral("사진 업로드");
    setObjectName(QStringLiteral("uploadDialog"));
    setWindowTitle(caption);
    setAccessibleName(caption);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(209, 209, 209));
    setPalette(colours);

    createControls();
    arrangeControls();

    // Not the default button: Enter in the quantity box must not send an order. Enter on the focused button
    // clicks it, as Space does (eventFilter).
    mStartButton->setAutoDefault(false);
    mStartButton->setDefault(false);
    mStartButton->installEventFilter(this);
    connect(mStartButton, &QPushButton::clicked, this, &UploadDialog::onStartClicked);
    setTabOrder(mQuantityBox, mStartButton);
    mQuantityBox->setFocus();

    adjustSize();  // the layout's size from the start, so the centring below and callers see it
    if (owner != nullptr) {
        // Centres over the owner: the owner's centre minus this dialog's own centre gives the
        // top-left corner. For example, owner centre (500, 400) and a 340×90 dialog (centre 169,
        // 44) give (331, 356).
        move(owner->geometry().center() - rect().center());
    }
}

void UploadDialog::createControls() {
    mStatusLabel = new QLabel(QString::fromUtf8(kQuantityMessage), this);
    mStatusLabel->setObjectName(QStringLiteral("statusLabel"));
    mStatusLabel->setAccessibleName(mStatusLabel->text());
    widgets::fixDesignSize(mStatusLabel, QSize(257, 21));
    mSpeedLabel = new QLabel(this);
    mSpeedLabel->setObjectName(QStringLiteral("speedLabel"));
    mSpeedLabel->setAccessibleName(QStringLiteral("전송 속도"));
    mSpeedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    widgets::fixDesignSize(mSpeedLabel, QSize(57, 17));
    mQuantityBox = new QuantityBox(this);
    mQuantityBox->setObjectName(QStringLiteral("quantityBox"));
    mQuantityBox->setAccessibleName(QStringLiteral("수량"));
    widgets::fixDesignSize(mQuantityBox, QSize(49, 21));
    mProgressBar = new QProgressBar(this);
    mProgressBar->setObjectName(QStringLiteral("progressBar"));
    mProgressBar->setAccessibleName(QStringLiteral("전송 진행률"));
    // A 0..1 range at value 0 shows the gauge as 0 % before any transfer, rather than Qt's busy
    // indicator for a 0..0 range.
    mProgressBar->setRange(0, 1);
    mProgressBar->setValue(0);
    mProgressBar->setFormat(QStringLiteral("%p%"));
    widgets::fixDesignSize(mProgressBar, QSize(321, 25));
    mStartButton = new QPushButton(QStringLiteral("시 작"), this);
    mStartButton->setObjectName(QStringLiteral("startButton"));
    mStartButton->setAccessibleName(mStartButton->text());
    widgets::fixDesignSize(mStartButton, QSize(75, 25));
}

void UploadDialog::arrangeControls() {
    // Top row: the status text, and in the corner the quantity box lying over the speed label (which shows once
    // the box is hidden, during the run); the gauge below; the start button bottom right.
    auto* statusBox = new QVBoxLayout;
    statusBox->setContentsMargins(0, 3, 0, 0);
    statusBox->addWidget(mStatusLabel);
    auto* speedBox = new QVBoxLayout;
    speedBox->setContentsMargins(0, 3, 1, 0);
    speedBox->addWidget(mSpeedLabel);
    auto* corner = new QGridLayout;
    corner->addLayout(speedBox, 0, 0, Qt::AlignTop | Qt::AlignRight);
    // The box and the speed label share cell 0,0. The quantity box covers the label until
    // onStartClicked hides it.
    corner->addWidget(mQuantityBox, 0, 0, Qt::AlignTop | Qt::AlignRight);
    auto* topRow = new QHBoxLayout;
    topRow->setSpacing(7);
    topRow->addLayout(statusBox);
    topRow->addLayout(corner);
    auto* startRow = new QHBoxLayout;
    startRow->addStretch();
    startRow->addWidget(mStartButton);
    startRow->addSpacing(2);
    auto* column = new QVBoxLayout(this);
    // The dialog takes its layout's size and cannot be resized.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(8, 5, 7, 8);
    column->setSpacing(0);
    column->addLayout(topRow);
    column->addSpacing(3);
    column->addWidget(mProgressBar, 0, Qt::AlignLeft);
    column->addSpacing(10);
    column->addLayout(startRow);
    // Keeps the quantity box above the speed label where the two overlap.
    mQuantityBox->raise();
}

UploadDialog::~UploadDialog() = default;

bool UploadDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mStartButton && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad Enter carries the keypad modifier, so that modifier is masked off. Shift+Enter or
        // Ctrl+Enter fall through unchanged.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plain) {
            mStartButton->click();
            // Consumed here, so the button's own key handling never sees Enter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void UploadDialog::showStatus(const QString& text) {
    mStatusLabel->setText(text);
    mStatusLabel->setAccessibleName(text);
}

void UploadDialog::reject() {
    // Covers Escape and the title-bar close button alike, since closing a QDialog goes through
    // reject.
    if (mState == State::Running) {
        mCloseRequested = true;  // the run goes on; the dialog closes when it ends
        return;
    }
    QDialog::reject();
}

void UploadDialog::onTransferBegun(std::uint64_t size) {
    // A listing announces no size: the gauge then shows 0 %, not a busy bar.
    const int maximum = static_cast<int>(std::min<std::uint64_t>(size, INT_MAX));
    mProgressBar->setRange(0, std::max(maximum, 1));
    mProgressBar->setValue(0);
    // Sizes past INT_MAX are scaled down. For example, 5,000,000,000 bytes gives 5,000,000,000 /
    // 2,147,483,647 + 1 = 3, so the range becomes 0..1,666,666,666 with one step per 3 bytes.
    mGaugeDivisor = size > static_cast<std::uint64_t>(INT_MAX) ? size / INT_MAX + 1 : 1;
    if (mGaugeDivisor > 1) {
        mProgressBar->setRange(0, static_cast<int>(size / mGaugeDivisor));
    }
    // With no announced size, the gauge stays at 0 and onTransferProgress only updates the speed.
    mGaugeEmpty = size == 0;
    // Timing restarts with each transfer, so the speed covers only the current one.
    mTransferStart = std::chrono::steady_clock::now();
}

void UploadDialog::onTransferProgress(std::uint64_t bytesSoFar) {
    if (!mGaugeEmpty) {
        // Clamped to the bar's maximum, so a count beyond the announced size shows a full bar
        // instead of an out-of-range value.
        const std::uint64_t position = bytesSoFar / mGaugeDivisor;
        mProgressBar->setValue(
            static_cast<int>(std::min<std::uint64_t>(position, static_cast<std::uint64_t>(mProgressBar->maximum()))));
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - mTransferStart).count();
    const float speed = transferSpeedKbps(bytesSoFar, seconds);
    mSpeedLabel->setText(speedText(speed));
}

QString UploadDialog::speedText(float kbps) {
    // Rounded to a whole number in the user's locale, e.g. 812.6 gives "813 kbps".
    return QLocale().toString(static_cast<double>(kbps), 'f', 0) + QStringLiteral(" kbps");
}

void UploadDialog::onStartClicked() {
    if (mState != State::Waiting) {
        return;
    }
    // Works on a copy, so the stored request never takes this text, and a refused attempt can be
    // made again with new text.
    OrderRequest request = mRequest;
    request.quantityText = mQuantityBox->text().toStdString();
    if (const std::optional<StartResult> refusal = refusedOrderInput(request)) {
        // A missing quantity gets a plain notice with no caption; every other refusal gets an
        // error box.
        if (refusal->outcome == StartOutcome::NoQuantity) {
            mServices.plainMessage(this, QString::fromUtf8(refusal->message), QString());
        } else {
            mServices.errorBox(this, QString::fromUtf8(refusal->message));
        }
        return;  // still waiting, nothing sent
    }
    // Hiding the box reveals the speed label beneath it for the run. The button is never enabled
    // again, and only Waiting accepts another start.
    mStartButton->setEnabled(false);
    mQuantityBox->hide();
    mState = State::Running;
    // Reported on the worker, shown here: queued to this dialog, which outlives the run.
    ftp::FtpProgress progress;
    // Each callback posts to this dialog's event loop, so widgets are touched only on the GUI
    // thread, never from the worker.
    progress.workBegin = [this](std::uint64_t size) {
        QMetaObject::invokeMethod(
            this, [this, size] { onTransferBegun(size); }, Qt::QueuedConnection);
    };
    progress.work = [this](std::uint64_t bytes) {
        QMetaObject::invokeMethod(
            this, [this, bytes] { onTransferProgress(bytes); }, Qt::QueuedConnection);
    };
    const auto status = [this](const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, shown = QString::fromStdString(text)] { showStatus(shown); }, Qt::QueuedConnection);
    };

    StartResult result;
    try {
        // Kept as a member so the session lives as long as the dialog, not only for this call.
        mNetwork = mServices.network(std::move(progress));
        const UploadServices services = makeUploadServices(*mNetwork, mServices.browser, status);
        widgets::CursorWait wait;
        // The lambda captures the request, services and keeping callback by value, so the work
        // reads no dialog member. Keeping runs on the worker after the order, with the order's
        // result.
        result = widgets::runWhileWaiting(wait, [request, services, keep = mServices.keepOrder] {
            StartResult ran = runOrder(request, services);
            if (keep) {
                keep(request, ran);
            }
            return ran;
        });
    } catch (const std::exception& error) {
        // Only the set-up (server addresses) throws here; the start's own failures come back as its result.
        result.outcome = StartOutcome::UploadFailed;
        result.message = error.what();
    }
    // What the worker reported was posted before its end was, and so is already shown.

    if (showOutcome(result)) {
        // Only a finished order accepts the dialog, ending exec with Accepted.
        mState = State::Done;
        accept();
        return;
    }
    // Any other outcome leaves the dialog open with its message shown and Start disabled. A close
    // asked for during the run is carried out now.
    mState = State::Stopped;
    if (mCloseRequested) {
        QDialog::reject();
    }
}

bool UploadDialog::showOutcome(const StartResult& result) {
    switch (result.outcome) {
        case StartOutcome::Done:
            // The files are on the server, so the order is done; without a browser the user is given the address
            // to open, while the composition is still there.
            if (result.cartPageAddress && !result.browserStarted && mServices.browser) {
                // Shown only when the run produced a cart page address, the browser did not start,
                // and a browser factory was supplied at all.
                mServices.selectableMessage(this,
                                            QString::fromUtf8(kNoBrowserMessage) + QStringLiteral("\n\n") +
                                                QString::fromStdString(*result.cartPageAddress),
                                            QString::fromUtf8(widgets::kApplicationTitle));
            }
            return true;
        case StartOutcome::NoQuantity:
            break;  // refused before the run
        case StartOutcome::FtpError:
            // FTP errors show the server's text after a fixed prefix, under their own caption.
            mServices.plainMessage(this,
                                   QString::fromUtf8(kFtpErrorPrefix) + QString::fromStdString(result.message),
                                   QString::fromUtf8(kFtpErrorCaption));
            break;
        case StartOutcome::NetworkError:
            // Network errors use a fixed text; result.message is not shown.
            mServices.plainMessage(
                this, QString::fromUtf8(kNetworkErrorMessage), QString::fromUtf8(kNetworkErrorCaption));
            break;
        case StartOutcome::InvalidInput:
        case StartOutcome::UploadFailed:
            // The message is shown as is, including the exception text that onStartClicked stores
            // for a failed set-up.
            mServices.errorBox(this, QString::fromStdString(result.message));
            break;
    }
    // Every outcome but Done ends here, so false means the order did not go through.
    return false;
}

}  // namespace tessaly::order::ui
