/*
 * Builds the order history dialog around an OrderHistoryModel: a list of orders (or a text when
 * there are none), a label naming skipped entries, and buttons to reopen an order's cart page or
 * order it again. The selected row is the view's current index, and both action buttons are
 * enabled only while there is one. Every outside effect (starting a browser, showing a message)
 * goes through the Services callbacks, whose defaults come from defaultServices. The dialog itself
 * only reads the history and emits orderAgainRequested with the chosen document.
 */
#include "order/ui/order_history_window.h"

#include <exception>
#include <memory>
#include <utility>

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include "order/order_thumbnail.h"
#include "order/platform/x11_cart_page_browser.h"
#include "order/ui/order_history_model.h"
#include "order/upload_order.h"
#include "widgets/message_boxes.h"

namespace tessaly::order::ui {

OrderHistoryWindow::Services OrderHistoryWindow::defaultServices() {
    Services services;
    services.openCartPage = [](const std::string& address) {
        // A new browser is made for each request. The call reports false when the factory gives
        // none or navigation fails, and the caller then shows the address instead.
        const std::unique_ptr<CartPageBrowser> browser = platform::x11CartPageBrowserFactory()(kBrowserTitleText);
        return browser != nullptr && browser->navigate(address);
    };
    services.selectableMessage = [](QWidget* parent, const QString& text, const QString& caption) {
        widgets::showSelectableMessage(parent, text, caption);
    };
    services.plainMessage = [](QWidget* parent, const QString& text) {
        widgets::showPlainMessage(parent, text, QString::fromUtf8(widgets::kApplicationTitle));
    };
    services.errorBox = [](QWidget* parent, const QString& text) { widgets::showErrorBox(parent, text); };
    return services;
}

OrderHistoryWindow::OrderHistoryWindow(history::OrderHistory history, QWidget* parent, Services services)
    : QDialog(parent, Qt::Window), mServices(std::move(services)) {
    const QString caption = QString::fromUtf8(kOrderHistoryCaption);
    setWindowTitle(caption);
    setAccessibleName(caption);

    // Parented to the dialog, so the model and the history it holds are destroyed with it.
    mModel = new OrderHistoryModel(std::move(history), this);
    mOrderList = new QListView(this);
    mOrderList->setAccessibleName(QStringLiteral("주문 목록"));
    mOrderList->setModel(mModel);
    // Rows of one height: the view asks only the rows it shows for their text and thumbnail.
    mOrderList->setUniformItemSizes(true);
    mOrderList->setIconSize(QSize(kThumbnailSize, kThumbnailSize));
    mOrderList->setSelectionMode(QAbstractItemView::SingleSelection);
    mOrderList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mOrderList->setSpacing(2);

    mEmptyLabel = new QLabel(QString::fromUtf8(kNoOrdersText), this);
    mEmptyLabel->setAccessibleName(mEmptyLabel->text());
    mEmptyLabel->setAlignment(Qt::AlignCenter);
    mSkippedLabel = new QLabel(this);
    mSkippedLabel->setWordWrap(true);
    mSkippedLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    mOpenCartPageButton = new QPushButton(QString::fromUtf8(kOpenCartPageCaption), this);
    mOpenCartPageButton->setAccessibleName(mOpenCartPageButton->text());
    mOrderAgainButton = new QPushButton(QString::fromUtf8(kOrderAgainCaption), this);
    mOrderAgainButton->setAccessibleName(mOrderAgainButton->text());
    mCloseButton = new QPushButton(QString::fromUtf8(kCloseCaption), this);
    mCloseButton->setAccessibleName(mCloseButton->text());
    // With auto-default off, no button becomes the dialog's default, so Enter in the list does not
    // press one.
    for (QPushButton* button : {mOpenCartPageButton, mOrderAgainButton, mCloseButton}) {
        button->setAutoDefault(false);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mOpenCartPageButton);
    buttons->addWidget(mOrderAgainButton);
    buttons->addStretch(1);
    buttons->addWidget(mCloseButton);
    auto* column = new QVBoxLayout(this);
    column->addWidget(mOrderList, 1);
    column->addWidget(mEmptyLabel, 1);
    column->addWidget(mSkippedLabel);
    column->addLayout(buttons);
    setTabOrder(mOrderList, mOpenCartPageButton);
    setTabOrder(mOpenCartPageButton, mOrderAgainButton);
    setTabOrder(mOrderAgainButton, mCloseButton);
    resize(420, 560);

    connect(mOpenCartPageButton, &QPushButton::clicked, this, &OrderHistoryWindow::openCartPageOfSelected);
    connect(mOrderAgainButton, &QPushButton::clicked, this, &OrderHistoryWindow::orderSelectedAgain);
    connect(mCloseButton, &QPushButton::clicked, this, &QDialog::close);
    // Tracks the current index, not the selection, to match selectedRow, which reads the current
    // index.
    connect(
        mOrderList->selectionModel(), &QItemSelectionModel::currentChanged, this, &OrderHistoryWindow::updateButtons);
    connect(mModel, &OrderHistoryModel::skippedEntriesChanged, this, &OrderHistoryWindow::showSkippedEntries);

    // Decided once, after the model's first batch. That batch reads until it has rows or the names
    // run out, and rows are only ever added, so a model empty at this point stays empty.
    const bool empty = mModel->rowCount() == 0;
    mOrderList->setVisible(!empty);
    mEmptyLabel->setVisible(empty);
    if (!empty) {
        // Starting with the newest order as current makes both buttons usable at once.
        mOrderList->setCurrentIndex(mModel->index(0));
    }
    mOrderList->setFocus();
    // The model may have skipped entries while it was being constructed, before the connection
    // above existed, so the label is filled here explicitly.
    showSkippedEntries();
    updateButtons();
}

OrderHistoryWindow::~OrderHistoryWindow() = default;

int OrderHistoryWindow::selectedRow() const {
    const QModelIndex current = mOrderList->currentIndex();
    // -1 means no current row; both actions then return without doing anything.
    return current.isValid() ? current.row() : -1;
}

void OrderHistoryWindow::updateButtons() {
    const bool selected = selectedRow() >= 0;
    mOpenCartPageButton->setEnabled(selected);
    mOrderAgainButton->setEnabled(selected);
}

void OrderHistoryWindow::showSkippedEntries() {
    QStringList names;
    for (const history::HistoryEntryError& skipped : mModel->skippedEntries()) {
        names << QString::fromStdString(skipped.entryName());
    }
    // The whole list is rebuilt each time: skipped names a and b show as the lead text followed by
    // "a, b". With none, the label is emptied and hidden.
    const QString text = names.isEmpty() ? QString() : QString::fromUtf8(kSkippedEntriesLead) + names.join(", ");
    mSkippedLabel->setText(text);
    mSkippedLabel->setAccessibleName(text);
    mSkippedLabel->setVisible(!names.isEmpty());
}

void OrderHistoryWindow::openCartPageOfSelected() {
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    // The address comes through the model's role, the same text the row's tooltip shows.
    const QString address = mModel->data(mModel->index(row), OrderHistoryModel::CartPageAddressRole).toString();
    if (!mServices.openCartPage(address.toStdString())) {
        // On failure the address goes into a selectable message, so the user can copy it into a
        // browser by hand.
        mServices.selectableMessage(this,
                                    QString::fromUtf8(kCartPageNoBrowserMessage) + QStringLiteral("\n\n") + address,
                                    QString::fromUtf8(widgets::kApplicationTitle));
    }
}

void OrderHistoryWindow::orderSelectedAgain() {
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    std::string document;
    try {
        // Only the document is read now; the row's record was already read when its batch was
        // fetched.
        document = mModel->history().readDocument(mModel->entryName(row));
    } catch (const std::exception& error) {
        mServices.errorBox(
            this,
            QString::fromUtf8(kEntryUnreadableLead) + QStringLiteral("\n") + QString::fromStdString(error.what()));
        return;
    }
    // An entry can be readable yet hold no composition document; that case gets a plain notice
    // rather than an error box.
    if (document.empty()) {
        mServices.plainMessage(this, QString::fromUtf8(kNoCompositionMessage));
        return;
    }
    // Whatever receives this opens the document; the dialog itself stays open.
    emit orderAgainRequested(document);
}

}  // namespace tessaly::order::ui
