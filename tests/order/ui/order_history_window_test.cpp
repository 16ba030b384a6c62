/*
 * Tests the order-history window against a real order history kept in a temporary directory. The
 * window's outside effects (opening a cart page, plain, selectable and error messages) are routed
 * into a Shown record instead of real dialogs and browsers. orderOf builds a kept order whose text
 * fields all derive from the user name, and history.add stores it under a chosen moment and
 * returns the entry name that the model later reports. Each test fills the history first, because
 * the window reads it when built. It then shows the window and waits for it to be exposed before
 * it checks focus, visibility or selection.
 */
#include "order/ui/order_history_window.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "imaging/jpeg_decoder.h"
#include "imaging/jpeg_encoder.h"
#include "order/order_thumbnail.h"
#include "order/ui/order_history_model.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"
#include "widgets/bitmap_image.h"

using namespace tessaly;
using order::ui::OrderHistoryModel;
using order::ui::OrderHistoryWindow;
using std::chrono::milliseconds;

// Lets QVariant carry std::string, so QSignalSpy can store the std::string argument of
// orderAgainRequested and the test can read it back with value<std::string>(); initTestCase
// registers the same type at run time.
Q_DECLARE_METATYPE(std::string)

namespace {

namespace fs = std::filesystem;

// 2026-12-13 07:50:12.123 UTC.
const std::chrono::system_clock::time_point kMoment(milliseconds(1'797'148'212'123LL));

// Every record field is built from user, so entries of different users differ in every text,
// including the cart page address the buttons test expects. The thumbnail is made from the same
// 210x150 pattern each time, so all orders carry identical thumbnail bytes. layout and quantity
// are the two numbers the model shows on each row's second line.
order::history::KeptOrder orderOf(const std::string& user, int layout, long long quantity, std::string document) {
    order::history::KeptOrder order;
    order.record.serverTime = "20261213165012";
    order.record.userId = user;
    order.record.quantity = quantity;
    order.record.layout = layout;
    order.record.cartPageAddress = "http://shop.example/cart?id=" + user;
    order.record.cartRecordFile = user + "[20261213165012]_CartInfo.txt";
    order.record.cartRecord = "20261213165012_" + user + "_Collect.jpg:2";
    order.record.imageFileName = "20261213165012_" + user + "_Collect.jpg";
    order.thumbnailJpeg = imaging::encodeJpeg(order::makeOrderThumbnail(testing::makePatternBitmap(210, 150)));
    order.compositionDocument = std::move(document);
    return order;
}

// Matches on the accessible name, not the visible text, and returns nullptr when no button has
// that name; the empty-history test dereferences the result directly, so there a missing button
// crashes instead of failing.
QPushButton* button(QWidget& window, const char* caption) {
    for (QPushButton* found : window.findChildren<QPushButton*>()) {
        if (found->accessibleName() == QString::fromUtf8(caption)) {
            return found;
        }
    }
    return nullptr;
}

// Returns whichever QListView findChild meets first; the tests treat it as the window's one order
// list.
QListView* orderList(QWidget& window) {
    return window.findChild<QListView*>();
}

// Collects each service call in the order it happens; browserStarts is what openCartPage answers,
// true unless a test sets it false to take the no-browser path.
struct Shown {
    std::vector<std::string> opened;
    std::vector<QString> selectable;
    std::vector<QString> plain;
    std::vector<QString> errors;
    bool browserStarts = true;
};

// The lambdas capture shown by reference, so the Shown must outlive the window; every test
// declares it before the window for that reason.
OrderHistoryWindow::Services servicesInto(Shown& shown) {
    OrderHistoryWindow::Services services;
    services.openCartPage = [&shown](const std::string& address) {
        shown.opened.push_back(address);
        return shown.browserStarts;
    };
    services.selectableMessage = [&shown](QWidget*, const QString& text, const QString&) {
        shown.selectable.push_back(text);
    };
    services.plainMessage = [&shown](QWidget*, const QString& text) { shown.plain.push_back(text); };
    services.errorBox = [&shown](QWidget*, const QString& text) { shown.errors.push_back(text); };
    return services;
}

}  // namespace

class OrderHistoryWindowTest : public QObject {
    Q_OBJECT

   private slots:
    // Run-time registration of std::string, so queued signals and QSignalSpy can handle the type.
    void initTestCase() { qRegisterMetaType<std::string>(); }

    // Kept out of order, with a damaged entry among them: the window lists the others newest first, each with
    // its thumbnail, date, layout and quantity, and names the damaged one.
    void listsNewestFirstAndNamesTheDamaged() {
        testing::TempDir dir;
        const order::history::OrderHistory history(dir / "orders");
        // Added out of time order: this one at +60 s, then first at the base moment, damaged at
        // +90 s and third at +120 s. Newest first, without the damaged one, gives third, second,
        // first.
        const std::string second = history.add(orderOf("b", 3, 1, "doc b"), kMoment + milliseconds(60'000));
        const std::string first = history.add(orderOf("a", 2, 5, "doc a"), kMoment);
        const std::string damaged = history.add(orderOf("x", 4, 1, "doc x"), kMoment + milliseconds(90'000));
        const std::string third = history.add(orderOf("c", 8, 12, "doc c"), kMoment + milliseconds(120'000));
        // Truncates the damaged entry's order.json and writes a JSON object that is never closed,
        // so reading it fails and the window has to skip the entry and name it.
        std::ofstream(dir / "orders" / damaged / "order.json", std::ios::trunc) << "{\"format\": 1,";

        Shown shown;
        OrderHistoryWindow window(history, nullptr, servicesInto(shown));
        QCOMPARE(window.windowTitle(), QStringLiteral("주문내역"));
        QCOMPARE(window.accessibleName(), QStringLiteral("주문내역"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const OrderHistoryModel& model = window.model();
        // Four entries were added and one is damaged, so three rows remain.
        QCOMPARE(model.rowCount(), 3);
        const std::string expectedNames[] = {third, second, first};
        const char* expectedLines[] = {"8장 분할 · 수량 12", "3장 분할 · 수량 1", "2장 분할 · 수량 5"};
        for (int row = 0; row < 3; ++row) {
            const QModelIndex index = model.index(row);
            QCOMPARE(model.data(index, OrderHistoryModel::EntryNameRole).toString().toStdString(), expectedNames[row]);
            const QString text = model.data(index, Qt::DisplayRole).toString();
            const QDateTime when = model.data(index, OrderHistoryModel::OrderedAtRole).toDateTime();
            // Row 0 is third at +120 s, so addSecs(60 * (2 - 0)) adds 120; row 1 adds 60; row 2
            // adds 0. The milliseconds of the base moment must survive in OrderedAtRole.
            QCOMPARE(when.toUTC(),
                     QDateTime::fromString(QStringLiteral("2026-12-13T07:50:12.123Z"), Qt::ISODateWithMs)
                         .addSecs(60 * (2 - row)));
            // The first display line is the ordering time in the QDateTime's own zone, to the
            // minute; the second line gives layout and quantity.
            QCOMPARE(text.section(QLatin1Char('\n'), 0, 0), when.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
            QCOMPARE(text.section(QLatin1Char('\n'), 1, 1), QString::fromUtf8(expectedLines[row]));
        }
        // The thumbnail as it was sent, decoded by an independent reader.
        const QPixmap shownThumbnail = model.data(model.index(0), Qt::DecorationRole).value<QPixmap>();
        QImage expected;
        // Qt's own JPEG reader decodes the stored thumbnail bytes. Comparing with it checks that
        // the model shows exactly what was kept, not a re-encoded image.
        QVERIFY(expected.loadFromData(
            QByteArray::fromStdString(std::string(reinterpret_cast<const char*>(history.readThumbnail(third).data()),
                                                  history.readThumbnail(third).size())),
            "JPEG"));
        // Both sides are converted to RGB32 before the pixel comparison, so a difference in pixel
        // format alone does not fail it.
        QCOMPARE(shownThumbnail.size(), QSize(96, 96));
        QCOMPARE(shownThumbnail.toImage().convertToFormat(QImage::Format_RGB32),
                 expected.convertToFormat(QImage::Format_RGB32));

        QList<QLabel*> skipped;
        // Only visible labels count, and exactly one of them may mention the damaged entry's name,
        // starting with the skipped-entries lead text.
        for (QLabel* label : window.findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains(QString::fromStdString(damaged))) {
                skipped << label;
            }
        }
        QCOMPARE(skipped.size(), 1);
        QVERIFY(skipped[0]->text().startsWith(QString::fromUtf8(order::ui::kSkippedEntriesLead)));
        // After loading, the newest order is selected.
        QCOMPARE(orderList(window)->currentIndex().row(), 0);
    }

    // Each button acts on the selected order, reached with the keyboard: Down to the second order, Tab to the
    // button, Space.
    void buttonsActOnTheSelectedOrder_data() {
        QTest::addColumn<QString>("caption");
        // "-" stores the order with a placeholder document and then deletes the document file, so
        // reading it fails.
        QTest::addColumn<QString>("document");  // of the second order; "-" removes its file
        QTest::addColumn<bool>("browserStarts");
        // Each outcome decides which single Shown list or signal may receive something; every
        // other one must stay empty.
        QTest::addColumn<QString>("outcome");  // opened, address shown, order again, no composition, unreadable
        QTest::newRow("open the cart page") << "장바구니 열기"
                                            << "doc" << true << "opened";
        QTest::newRow("no browser: the address to copy") << "장바구니 열기"
                                                         << "doc" << false << "address shown";
        QTest::newRow("order again") << "다시 주문하기"
                                     << "{\"format\": 1}" << true << "order again";
        QTest::newRow("order again without a document") << "다시 주문하기"
                                                        << "" << true << "no composition";
        QTest::newRow("order again, its document gone") << "다시 주문하기"
                                                        << "-" << true << "unreadable";
    }
    void buttonsActOnTheSelectedOrder() {
        QFETCH(QString, caption);
        QFETCH(QString, document);
        QFETCH(bool, browserStarts);
        QFETCH(QString, outcome);
        testing::TempDir dir;
        const order::history::OrderHistory history(dir / "orders");
        (void)history.add(orderOf("newer", 2, 1, "newer doc"), kMoment + milliseconds(1000));
        const std::string older =
            history.add(orderOf("older", 3, 2, document == "-" ? "x" : document.toStdString()), kMoment);
        if (document == "-") {
            // Removing the composition file makes "order again" fail to read the document, which
            // must produce one error box naming the entry.
            fs::remove(dir / "orders" / older / "composition.tessaly");
        }
        Shown shown;
        shown.browserStarts = browserStarts;
        OrderHistoryWindow window(history, nullptr, servicesInto(shown));
        QSignalSpy again(&window, &OrderHistoryWindow::orderAgainRequested);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QListView* list = orderList(window);
        // The list takes focus when shown, which is why Down reaches it without clicking.
        QVERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        QPushButton* target = button(window, caption.toUtf8().constData());
        QVERIFY(target != nullptr);
        // At most four Tab presses from whatever widget has focus, stopping once the wanted button
        // is reached; the check after the loop fails if the tab order never gets there.
        for (int tabs = 0; tabs < 4 && !target->hasFocus(); ++tabs) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QVERIFY2(target->hasFocus(), "the button is not reached with Tab");
        QTest::keyClick(target, Qt::Key_Space);

        const std::string address = "http://shop.example/cart?id=older";
        // Only the open-cart button calls openCartPage, once, with the older order's address as
        // orderOf built it from "older".
        QCOMPARE(shown.opened,
                 (caption == "장바구니 열기" ? std::vector<std::string>{address} : std::vector<std::string>{}));
        // When the browser does not start, one copyable message is shown, and it ends with a blank
        // line and the address.
        QCOMPARE(shown.selectable.size(), std::size_t(outcome == "address shown" ? 1 : 0));
        if (outcome == "address shown") {
            QVERIFY(shown.selectable[0].endsWith(QStringLiteral("\n\n") + QString::fromStdString(address)));
        }
        // A readable, non-empty document is emitted once, unchanged. An empty one gives the
        // no-composition plain message instead, and a missing file gives one error box.
        QCOMPARE(again.size(), outcome == "order again" ? 1 : 0);
        if (outcome == "order again") {
            QCOMPARE(again[0][0].value<std::string>(), document.toStdString());
        }
        QCOMPARE(
            shown.plain,
            (outcome == "no composition" ? std::vector<QString>{QString::fromUtf8(order::ui::kNoCompositionMessage)}
                                         : std::vector<QString>{}));
        QCOMPARE(shown.errors.size(), std::size_t(outcome == "unreadable" ? 1 : 0));
        if (outcome == "unreadable") {
            QVERIFY(shown.errors[0].contains(QString::fromStdString(older)));
        }
    }

    void anEmptyHistorySaysSoAndItsButtonsAreOff() {
        testing::TempDir dir;
        Shown shown;
        // The history points at a folder that was never created, and the window must treat it as
        // empty.
        OrderHistoryWindow window(order::history::OrderHistory(dir / "none"), nullptr, servicesInto(shown));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.model().rowCount(), 0);
        bool saysSo = false;
        for (QLabel* label : window.findChildren<QLabel*>()) {
            saysSo = saysSo || (label->isVisible() && label->text() == QString::fromUtf8(order::ui::kNoOrdersText));
        }
        QVERIFY(saysSo);
        // With no order to act on, both action buttons are disabled while Close stays usable.
        QVERIFY(!button(window, order::ui::kOpenCartPageCaption)->isEnabled());
        QVERIFY(!button(window, order::ui::kOrderAgainCaption)->isEnabled());
        QVERIFY(button(window, order::ui::kCloseCaption)->isEnabled());
    }

    // A long history is read a batch at a time as the list scrolls; every order is reached.
    void aLongHistoryIsReadAsItScrolls() {
        testing::TempDir dir;
        const order::history::OrderHistory history(dir / "orders");
        // Two full batches plus five, so loading everything needs three fetches and the last one
        // is partial.
        const int count = OrderHistoryModel::kBatch * 2 + 5;
        for (int i = 0; i < count; ++i) {
            (void)history.add(orderOf("u" + std::to_string(i), 2, 1, ""), kMoment + milliseconds(i));
        }
        Shown shown;
        OrderHistoryWindow window(history, nullptr, servicesInto(shown));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Only the first batch is read before any scrolling.
        QCOMPARE(window.model().rowCount(), OrderHistoryModel::kBatch);
        QListView* list = orderList(window);
        // Each End press scrolls to the bottom, and processEvents lets the list ask the model for
        // more. Ten tries is more than the three batches need, and the loop stops once everything
        // is loaded.
        for (int i = 0; i < 10 && window.model().rowCount() < count; ++i) {
            QTest::keyClick(list, Qt::Key_End);
            QCoreApplication::processEvents();
        }
        QCOMPARE(window.model().rowCount(), count);
        // The last row must be the last of entryNames(), showing the model keeps the history's own
        // order across batches.
        QCOMPARE(window.model().data(window.model().index(count - 1), OrderHistoryModel::EntryNameRole).toString(),
                 QString::fromStdString(history.entryNames().back()));
    }
};

// QTEST_MAIN creates the QApplication that the widgets need and runs every private slot; the moc
// include supplies the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(OrderHistoryWindowTest)
#include "order_history_window_test.moc"
