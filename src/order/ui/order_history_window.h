#pragma once

#include <functional>
#include <string>

#include <QDialog>
#include <QString>

#include "order/history/order_history.h"

class QLabel;
class QListView;
class QPushButton;

namespace tessaly::order::ui {

class OrderHistoryModel;

inline constexpr char kOrderHistoryCaption[] = "주문내역";
inline constexpr char kOpenCartPageCaption[] = "장바구니 열기";
inline constexpr char kOrderAgainCaption[] = "다시 주문하기";
inline constexpr char kCloseCaption[] = "닫기";
inline constexpr char kNoOrdersText[] = "아직 주문내역이 없습니다.";
inline constexpr char kSkippedEntriesLead[] = "읽을 수 없는 주문내역은 건너뛰었습니다: ";
inline constexpr char kCartPageNoBrowserMessage[] =
    "장바구니를 열 웹 브라우저를 실행할 수 없습니다.\n아래 주소를 웹 브라우저에서 열어 주세요.";
inline constexpr char kNoCompositionMessage[] = "이 주문에는 다시 열 수 있는 작업이 남아 있지 않습니다.";
inline constexpr char kEntryUnreadableLead[] = "주문내역을 읽을 수 없습니다.";

// The order history window: the orders kept on this machine, newest first, each with its thumbnail, date, layout
// and quantity. "장바구니 열기" opens the selected order's cart page again in the user's browser (as the order
// did); "다시 주문하기" hands its composition's document to whoever connected orderAgainRequested, which opens it
// and starts the usual order.
class OrderHistoryWindow : public QDialog {
    Q_OBJECT
   public:
    struct Services {
        // Hands the address to the user's browser; false when no browser could be started.
        std::function<bool(const std::string& address)> openCartPage;
        std::function<void(QWidget*, const QString& text, const QString& caption)> selectableMessage;
        std::function<void(QWidget*, const QString& text)> plainMessage;
        std::function<void(QWidget*, const QString& text)> errorBox;
    };
    [[nodiscard]] static Services defaultServices();

    OrderHistoryWindow(history::OrderHistory history, QWidget* parent = nullptr, Services services = defaultServices());
    ~OrderHistoryWindow() override;

    [[nodiscard]] OrderHistoryModel& model() const { return *mModel; }

   signals:
    // The selected order's composition document, to be opened and ordered again.
    void orderAgainRequested(const std::string& document);

   private:
    void openCartPageOfSelected();
    void orderSelectedAgain();
    void updateButtons();
    void showSkippedEntries();
    [[nodiscard]] int selectedRow() const;

    Services mServices;
    OrderHistoryModel* mModel = nullptr;
    QListView* mOrderList = nullptr;
    QLabel* mEmptyLabel = nullptr;
    QLabel* mSkippedLabel = nullptr;
    QPushButton* mOpenCartPageButton = nullptr;
    QPushButton* mOrderAgainButton = nullptr;
    QPushButton* mCloseButton = nullptr;
};

}  // namespace tessaly::order::ui
