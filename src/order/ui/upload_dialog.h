#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QDialog>
#include <QString>

#include "imaging/bitmap.h"
#include "order/ftp/ftp_client.h"
#include "order/order_request.h"
#include "order/upload_order.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessaly::order::ui {

class QuantityBox;

// The upload dialog "사진 업로드": asks for the number of prints and runs the order on start. The order runs on a
// worker while the dialog keeps painting and ignores the user's input; its status texts and transfer progress
// arrive as queued calls. The close box during a run closes the dialog once the run has ended.
//
// The controls carry object names for tests and accessibility tools: statusLabel, speedLabel, quantityBox,
// progressBar, startButton.
class UploadDialog : public QDialog {
    Q_OBJECT
   public:
    enum class State { Waiting, Running, Done, Stopped };

    // What the dialog needs from outside; the defaults are the real ones.
    struct Services {
        // Creates the network side for one start, given the FTP progress handlers (called on the worker).
        std::function<std::unique_ptr<OrderNetwork>(ftp::FtpProgress progress)> network;
        CartPageBrowserFactory browser;
        std::function<void(QWidget*, const QString& text, const QString& caption)> plainMessage;
        // A plain message whose text can be selected and copied (the cart page address when no browser started).
        std::function<void(QWidget*, const QString& text, const QString& caption)> selectableMessage;
        std::function<void(QWidget*, const QString& text)> errorBox;
        std::function<bool(QWidget*, const QString& text)> askYesNo;  // true for Yes
        // Keeps an order that went through in the order history; called on the worker after every run, it keeps
        // nothing for a run that did not go through (keepOrderInHistory). Empty: nothing is kept.
        std::function<void(const OrderRequest& request, const StartResult& result)> keepOrder;
    };
    [[nodiscard]] static Services defaultServices();

    // The request carries the user and the print; the quantity is the box's text at the start.
    UploadDialog(QWidget* owner, OrderRequest request, Services services = defaultServices());
    ~UploadDialog() override;

    [[nodiscard]] State state() const { return mState; }
    // The speed label's text: the speed rounded to a whole number with the locale's thousands separator.
    [[nodiscard]] static QString speedText(float kbps);

    // The start button's work: checks the quantity, then runs the order.
    void onStartClicked();
    // A file transfer of size bytes begins (0 for a listing); bytesSoFar of it have gone.
    void onTransferBegun(std::uint64_t size);
    void onTransferProgress(std::uint64_t bytesSoFar);

   public slots:
    // The close box and Escape: during a run the dialog closes once the run has ended.
    void reject() override;

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

   private:
    void createControls();
    // The status text and, in the corner, the quantity box over the speed label; the gauge; the start button.
    void arrangeControls();
    void showStatus(const QString& text);
    // What the user is told of a finished run. True when the order went through.
    [[nodiscard]] bool showOutcome(const StartResult& result);

    QLabel* mStatusLabel = nullptr;
    QLabel* mSpeedLabel = nullptr;
    QuantityBox* mQuantityBox = nullptr;
    QProgressBar* mProgressBar = nullptr;
    QPushButton* mStartButton = nullptr;

    OrderRequest mRequest;
    Services mServices;
    std::unique_ptr<OrderNetwork> mNetwork;  // open until the dialog goes, as a failed run may leave it
    State mState = State::Waiting;
    bool mCloseRequested = false;
    std::uint64_t mGaugeDivisor = 1;  // sizes beyond the gauge's int range are scaled down
    bool mGaugeEmpty = true;
    std::chrono::steady_clock::time_point mTransferStart;
};

}  // namespace tessaly::order::ui
