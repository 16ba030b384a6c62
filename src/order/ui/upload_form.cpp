/*
 * Builds the fixed-size upload dialog that asks for a print quantity, runs the order when the
 * start button is pressed and tells the user how it ended. The constructor lays the controls out
 * by hand on a grey panel. btnStartClick checks the quantity, switches to Running and hands
 * runOrder to runWhileWaiting, with progress and status callbacks that post back to the dialog as
 * queued calls. FtpClientWorkBegin and FtpClientWork drive the gauge and the speed label from
 * those calls. reject only records a close request while a run is going, and btnStartClick acts on
 * it once the run has ended.
 */
#include "order/ui/upload_form.h"

#include <algorithm>
#include <climits>
#include <exception>

#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

#include "order/order_session.h"
#include "order/service_address.h"
#include "order/transfer_speed.h"
#include "order/ui/quantity_box.h"
#include "order/x11_desktop_windows.h"
#include "widgets/blocking_work.h"
#include "widgets/message_boxes.h"

namespace tessaly::order::ui {

namespace {

// Sets the geometry and the accessible name and returns the same pointer, so each control is
// created, placed and stored in one expression.
template <typename Widget>
Widget* place(Widget* widget, int left, int top, int width, int height, const QString& accessibleName) {
    widget->setGeometry(left, top, width, height);
    widget->setAccessibleName(accessibleName);
    return widget;
}

}  // namespace

TUploadForm::Services TUploadForm::defaultServices() {
    Services services;
    // Each call builds a fresh OrderSession with the progress handlers moved in. The address
    // lookups happen only when btnStartClick calls this, inside its try block.
    services.network = [](ftp::FtpProgress progress) -> std::unique_ptr<OrderNetwork> {
        OrderSessionOptions options;
        options.webServer = webServerAddress();
        options.ftpServer = ftpServerAddress();
        options.progress = std::move(progress);
        return std::make_unique<OrderSession>(options);
    };
    services.browser = x11CartPageBrowserFactory();
    services.plainMessage = [](QWidget* parent, const QString& text, const QString& caption) {
        widgets::showPlainMessage(parent, text, caption);
    };
    services.selectableMessage = [](QWidget* parent, const QString& text, const QString& caption) {
        widgets::showSelectableMessage(parent, text, caption);
    };
    services.errorBox = [](QWidget* parent, const QString& text) { widgets::showErrorBox(parent, text); };
    services.askYesNo = [](QWidget* parent, const QString& text) { return widgets::askWarningYesNo(parent, text); };
    return services;
}

TUploadForm::TUploadForm(QWidget* owner, OrderRequest request, Services services)
    : QDialog(owner,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                  Qt::MSWindowsFixedSizeDialogHint),
      mRequest(std::move(request)),
      mServices(std::move(services)) {
    const QString caption = QStringLiteral("사진 업로드");
    setWindowTitle(caption);
    setAccessibleName(caption);
    // The panel below has the same 337 by 100 size, so its grey background fills the whole client
    // area.
    setFixedSize(337, 100);

    auto* panel = new QFrame(this);
    panel->setGeometry(0, 0, 337, 100);
    panel->setAutoFillBackground(true);
    QPalette colours = panel->palette();
    colours.setColor(QPalette::Window, QColor(209, 209, 209));
    panel->setPalette(colours);

    // The label starts with the quantity prompt. Its accessible name is copied from that text, and
    // showStatus keeps the two in step afterwards.
    lblMessage = place(new QLabel(QString::fromUtf8(kQuantityMessage), panel), 8, 8, 257, 21, QString());
    lblMessage->setAccessibleName(lblMessage->text());
    lblSpeed = place(new QLabel(panel), 272, 8, 57, 17, QStringLiteral("전송 속도"));
    lblSpeed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The box spans x 281 to 330, which lies inside the speed label's 272 to 329, so the two
    // controls overlap.
    txtQty = place(new QuantityBox(panel), 281, 5, 49, 21, QStringLiteral("수량"));
    txtQty->raise();  // lies over the speed label until it is hidden
    FileGauge = place(new QProgressBar(panel), 8, 32, 321, 25, QStringLiteral("전송 진행률"));
    // A range of 0 to 1 with value 0 shows "0%" before any transfer. A 0 to 0 range would make
    // QProgressBar show a busy indicator instead.
    FileGauge->setRange(0, 1);
    FileGauge->setValue(0);
    FileGauge->setFormat(QStringLiteral("%p%"));
    btnStart = place(new QPushButton(QStringLiteral("시 작"), panel), 253, 67, 75, 25, QStringLiteral("시 작"));
    // Not the default button: Enter in the quantity box must not send an order. Enter on the focused button
    // clicks it, as Space does (eventFilter).
    btnStart->setAutoDefault(false);
    btnStart->setDefault(false);
    btnStart->installEventFilter(this);
    connect(btnStart, &QPushButton::clicked, this, &TUploadForm::btnStartClick);
    setTabOrder(txtQty, btnStart);
    txtQty->setFocus();

    // Centres the dialog on its owner. Without an owner, the window system picks the position.
    if (owner != nullptr) {
        move(owner->geometry().center() - rect().center());
    }
}

TUploadForm::~TUploadForm() = default;

bool TUploadForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == btnStart && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is masked off so that the number-pad Enter also counts. Enter with
        // Shift, Ctrl or Alt falls through to QDialog.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plain) {
            btnStart->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TUploadForm::showStatus(const QString& text) {
    lblMessage->setText(text);
    lblMessage->setAccessibleName(text);
}

void TUploadForm::reject() {
    // A close request during a run is only recorded here. btnStartClick checks mCloseRequested
    // after setting Stopped.
    if (mState == State::Running) {
        mCloseRequested = true;  // the run goes on; the dialog closes when it ends
        return;
    }
    QDialog::reject();
}

void TUploadForm::FtpClientWorkBegin(std::uint64_t size) {
    // A listing announces no size: the gauge then shows 0 %, not a busy bar.
    const int maximum = static_cast<int>(std::min<std::uint64_t>(size, INT_MAX));
    FileGauge->setRange(0, std::max(maximum, 1));
    FileGauge->setValue(0);
    // The divisor scales sizes above INT_MAX down into the gauge's int range. For example,
    // 5,000,000,000 bytes gives 5,000,000,000 / 2,147,483,647 = 2, plus 1 = 3, so the range
    // becomes 0 to 1,666,666,666. This overrides the clamped range set just above.
    mGaugeDivisor = size > static_cast<std::uint64_t>(INT_MAX) ? size / INT_MAX + 1 : 1;
    if (mGaugeDivisor > 1) {
        FileGauge->setRange(0, static_cast<int>(size / mGaugeDivisor));
    }
    // A zero-size transfer leaves the gauge alone in FtpClientWork, so it stays at 0 of 1.
    mGaugeEmpty = size == 0;
    // The clock restarts with each transfer, so the speed shown is that of the current file only.
    TransferStart = std::chrono::steady_clock::now();
}

void TUploadForm::FtpClientWork(std::uint64_t bytesSoFar) {
    if (!mGaugeEmpty) {
        // Uses the same divisor as the range, then clamps to the maximum, because the integer
        // division can round the range below the scaled position.
        const std::uint64_t position = bytesSoFar / mGaugeDivisor;
        FileGauge->setValue(
            static_cast<int>(std::min<std::uint64_t>(position, static_cast<std::uint64_t>(FileGauge->maximum()))));
    }
    // The elapsed time is truncated to whole seconds before transferSpeedKbps sees it.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - TransferStart).count();
    const float speed = transferSpeedKbps(bytesSoFar, seconds);
    lblSpeed->setText(speedText(speed));
}

QString TUploadForm::speedText(float kbps) {
    // Uses the 'f' format with 0 decimals, so the value is rounded. For example, 1234.6 becomes
    // "1,235 kbps" in a locale that groups digits with commas.
    return QLocale().toString(static_cast<double>(kbps), 'f', 0) + QStringLiteral(" kbps");
}

void TUploadForm::btnStartClick() {
    // The state only moves forward (Waiting, Running, then Done or Stopped), so a dialog runs at
    // most one order.
    if (mState != State::Waiting) {
        return;
    }
    // Works on a copy so that mRequest keeps its own quantity. The copy is captured by value into
    // the worker lambda.
    OrderRequest request = mRequest;
    request.quantityText = txtQty->text().toStdString();
    // Checks the input before any network object is created. On refusal the state stays Waiting
    // and the button stays enabled, so the user can correct the quantity and press start again.
    if (const std::optional<StartResult> refusal = refusedOrderInput(request)) {
        if (refusal->outcome == StartOutcome::NoQuantity) {
            mServices.plainMessage(this, QString::fromUtf8(refusal->message), QString());
        } else {
            mServices.errorBox(this, QString::fromUtf8(refusal->message));
        }
        return;  // still waiting, nothing sent
    }
    btnStart->setEnabled(false);
    txtQty->hide();
    mState = State::Running;
    // Reported on the worker, shown here: queued to this dialog, which outlives the run.
    ftp::FtpProgress progress;
    // The lambdas run on the worker and capture this. invokeMethod with a queued connection moves
    // each call onto the dialog's thread.
    progress.workBegin = [this](std::uint64_t size) {
        QMetaObject::invokeMethod(
            this, [this, size] { FtpClientWorkBegin(size); }, Qt::QueuedConnection);
    };
    progress.work = [this](std::uint64_t bytes) {
        QMetaObject::invokeMethod(
            this, [this, bytes] { FtpClientWork(bytes); }, Qt::QueuedConnection);
    };
    const auto status = [this](const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, shown = QString::fromStdString(text)] { showStatus(shown); }, Qt::QueuedConnection);
    };

    StartResult result;
    try {
        // Kept in a member so that a connection a failed run left open lives until the dialog is
        // destroyed.
        mNetwork = mServices.network(std::move(progress));
        const UploadServices services = makeUploadServices(*mNetwork, mServices.browser, status);
        widgets::CursorWait wait;
        // The request and the services are copied into the lambda that runs the order.
        result = widgets::runWhileWaiting(wait, [request, services] { return runOrder(request, services); });
    } catch (const std::exception& error) {
        // Only the set-up (server addresses) throws here; the start's own failures come back as its result.
        result.outcome = StartOutcome::UploadFailed;
        result.message = error.what();
    }
    // What the worker reported was posted before its end was, and so is already shown.

    switch (result.outcome) {
        case StartOutcome::Done:
            // The files are on the server, so the order is done; without a browser the user is given the address
            // to open, while the composition is still there.
            if (result.cartPageAddress && !result.browserStarted && mServices.browser) {
                mServices.selectableMessage(this,
                                            QString::fromUtf8(kNoBrowserMessage) + QStringLiteral("\n\n") +
                                                QString::fromStdString(*result.cartPageAddress),
                                            QString::fromUtf8(widgets::kApplicationTitle));
            }
            mState = State::Done;
            // Closes with Accepted. The return skips the Stopped handling below.
            accept();
            return;
        case StartOutcome::NoQuantity:
            break;  // refused above
        case StartOutcome::FtpError:
            mServices.plainMessage(this,
                                   QString::fromUtf8(kFtpErrorPrefix) + QString::fromStdString(result.message),
                                   QString::fromUtf8(kFtpErrorCaption));
            break;
        case StartOutcome::NetworkError:
            mServices.plainMessage(
                this, QString::fromUtf8(kNetworkErrorMessage), QString::fromUtf8(kNetworkErrorCaption));
            break;
        case StartOutcome::InvalidInput:
        case StartOutcome::UploadFailed:
            mServices.errorBox(this, QString::fromStdString(result.message));
            break;
    }
    // After a failure the dialog stays open in Stopped, with the start button disabled and the
    // quantity box hidden. Closing is the only thing left to do.
    mState = State::Stopped;
    if (mCloseRequested) {
        // Calls the base reject directly, since the run that deferred the close has now ended.
        QDialog::reject();
    }
}

}  // namespace tessaly::order::ui
