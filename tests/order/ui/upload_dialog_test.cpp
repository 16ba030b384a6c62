/*
 * Tests UploadDialog and the uploadComposition entry point with every outside effect supplied
 * through UploadDialog::Services. Those services are a scripted fake network (FakeFtp and FakeWeb
 * behind FakeNetwork) or the real FTP client against a local FtpScriptPeer, plus recording
 * browser, message and yes/no hooks. The hooks write into file-level globals that init() resets
 * before each case, so no case sees another's log, messages or answers. A modal dialog is driven
 * by a zero-delay QTimer that fires inside its event loop, types a quantity and clicks start. The
 * FTP work runs on the dialog's worker, and Script::duringStore hops back to the UI thread in the
 * middle of a transfer to probe the running dialog. Cases then check the dialog's State, its
 * controls, which hooks fired, and whether the composition was emptied or kept.
 */
#include "order/ui/upload_dialog.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "composition/composition.h"
#include "composition/ui/upload_composition.h"
#include "imaging/jpeg_encoder.h"
#include "order/ftp/ftp_client.h"
#include "order/ftp/ftp_script_peer.h"
#include "order/ftp_order_connection.h"
#include "order/history/order_history.h"
#include "order/order_keeping.h"
#include "order/order_naming.h"
#include "order/order_thumbnail.h"
#include "order/ui/quantity_box.h"
#include "support/placed_photos.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

using namespace tessaly;
using order::ui::UploadDialog;

namespace {

// The dialog's controls, found by their object names.
template <typename T>
T* control(QWidget& dialog, const char* name) {
    // A missing name ends the whole test run through qFatal instead of returning null, so every
    // helper below may dereference its result.
    T* found = dialog.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("missing control %s", name);
    }
    return found;
}
QLabel* statusLabel(QWidget& dialog) {
    return control<QLabel>(dialog, "statusLabel");
}
QLabel* speedLabel(QWidget& dialog) {
    return control<QLabel>(dialog, "speedLabel");
}
order::ui::QuantityBox* quantityBox(QWidget& dialog) {
    return control<order::ui::QuantityBox>(dialog, "quantityBox");
}
QProgressBar* progressBar(QWidget& dialog) {
    return control<QProgressBar>(dialog, "progressBar");
}
QPushButton* startButton(QWidget& dialog) {
    return control<QPushButton>(dialog, "startButton");
}

// A network whose steps are scripted: the named step throws with the server's text; stores report progress as a
// real transfer does. It runs on the dialog's worker; duringStore runs on the UI thread, inside the wait, while
// the first store is in the middle of its transfer.
struct Script {
    // Compared exactly against "login" and "MKD"; a value such as "drop" matches neither, so only
    // dropMidStore makes that case fail.
    std::string failAt;  // "login", "MKD", "STOR"
    bool dropMidStore = false;
    // Records each fake call in order ("login", "path ...", "STOR name", "disconnect"), so tests
    // can check the last call or that nothing was sent.
    std::vector<std::string> log;
    std::function<void()> duringStore;  // runs on the UI thread during the first store
};

class FakeFtp : public order::OrderFtpConnection {
   public:
    // Holds the Script by reference, so the global script must outlive every network; progress
    // holds the dialog's transfer handlers.
    FakeFtp(Script& s, order::ftp::FtpProgress progress) : mScript(s), mProgress(std::move(progress)) {}
    // Throws before mConnected is set, so connected() stays false after a refused login.
    void connectAndLogin() override {
        mScript.log.push_back("login");
        if (mScript.failAt == "login") {
            throw std::runtime_error("Login incorrect.");
        }
        mConnected = true;
    }
    bool connected() const override { return mConnected; }
    // Reports a transfer of unknown size with 120 bytes of progress, as a folder listing would,
    // and only then fails when MKD is scripted to. The gauge test shows such a transfer leaves the
    // bar at 0%.
    void ensureRemotePath(const std::string& path) override {
        mScript.log.push_back("path " + path);
        mProgress.workBegin(0);
        mProgress.work(120);
        if (mScript.failAt == "MKD") {
            throw std::runtime_error("Permission denied.");
        }
    }
    // Progress values are cumulative. For 1000 bytes it reports 500, then either hands off, drops
    // or reports 1000, so the gauge goes 50% then 100%.
    void store(std::span<const std::uint8_t> bytes, const std::string& name) override {
        mScript.log.push_back("STOR " + name);
        mProgress.workBegin(bytes.size());
        mProgress.work(bytes.size() / 2);
        if (mScript.duringStore) {
            // Moved out and cleared before the call, so only the first store runs the probe, even
            // if later stores follow.
            auto once = std::move(mScript.duringStore);
            mScript.duringStore = nullptr;
            // BlockingQueuedConnection holds the worker until the UI thread has run the probe, so
            // the probe sees the dialog while this transfer is still unfinished; it relies on
            // store being called off the UI thread.
            QMetaObject::invokeMethod(qApp, once, Qt::BlockingQueuedConnection);
        }
        if (mScript.dropMidStore) {
            // Marked disconnected before throwing, so the dialog sees the connection as gone after
            // the drop.
            mConnected = false;
            throw std::runtime_error("Connection closed by the server during the transfer");
        }
        mProgress.work(bytes.size());
    }
    void disconnect() override {
        mScript.log.push_back("disconnect");
        mConnected = false;
    }

   private:
    Script& mScript;
    order::ftp::FtpProgress mProgress;
    bool mConnected = false;
};

class FakeWeb : public order::OrderWebClient {
   public:
    // Answers every request with the same server time string. That string prefixes the uploaded
    // file and cart record names, and part of it names a folder in the scripted server walk.
    std::string get(const std::string&) override { return "20261211153012"; }
};

class FakeNetwork : public order::OrderNetwork {
   public:
    // Passes the dialog's progress handlers to the fake FTP connection so fake transfers move the
    // gauge.
    FakeNetwork(Script& s, order::ftp::FtpProgress progress) : mFtp(s, std::move(progress)) {}
    order::OrderFtpConnection& ftp() override { return mFtp; }
    order::OrderWebClient& web() override { return mWeb; }
    order::net::ServerAddress webServer() const override { return {"shop.example", 80}; }

   private:
    FakeFtp mFtp;
    FakeWeb mWeb;
};

// The real FTP client, with the dialog's progress handlers, against a scripted server.
class ScriptedServerNetwork : public order::OrderNetwork {
   public:
    // mClient is declared before mFtp, so it is built first and mFtp can be built around it; the
    // five-second inactivity timeout makes a stalled script end in an error instead of hanging the
    // test.
    ScriptedServerNetwork(std::uint16_t port, order::ftp::FtpProgress progress)
        : mClient(options(std::move(progress))), mFtp(mClient, {"127.0.0.1", port}) {}
    order::OrderFtpConnection& ftp() override { return mFtp; }
    order::OrderWebClient& web() override { return mWeb; }
    order::net::ServerAddress webServer() const override { return {"shop.example", 80}; }

   private:
    static order::ftp::FtpClientOptions options(order::ftp::FtpProgress progress) {
        order::ftp::FtpClientOptions o;
        o.inactivityTimeout = std::chrono::seconds(5);
        o.progress = std::move(progress);
        return o;
    }
    order::ftp::FtpClient mClient;
    order::FtpOrderConnection mFtp;
    FakeWeb mWeb;
};

// Whether the browser hand-off finds a browser to start; init() resets it.
bool browserStarts = true;

// Logs each address it is asked to open and answers with the global browserStarts, so a case can
// simulate a machine where no browser starts.
class RecordingBrowser : public order::CartPageBrowser {
   public:
    explicit RecordingBrowser(std::vector<std::string>& out) : mOut(out) {}
    bool navigate(const std::string& address) override {
        mOut.push_back(address);
        return browserStarts;
    }

   private:
    std::vector<std::string>& mOut;
};

// One shown message, with its text and its caption.
struct Shown {
    QString text;
    QString caption;
};

// Shared by all cases; init() resets it.
Script script;
std::vector<Shown> selectable;
// Runs inside selectableMessage, that is, while the message would be on screen, so a case can
// inspect state at that moment.
std::function<void()> duringSelectable;
std::vector<Shown> plain;
std::vector<QString> errors;
std::vector<std::string> navigated;
// Counts calls to the network factory, i.e. orders that got as far as connecting; cases refused
// beforehand expect 0.
int networksCreated = 0;
std::vector<QString> asked;
// What askYesNo answers; init() sets it to Yes.
bool answer = true;

// Builds fresh services for each dialog, but all of them share the globals above. The network
// factory counts itself and builds a FakeNetwork on the global script.
UploadDialog::Services services() {
    UploadDialog::Services s;
    s.network = [](order::ftp::FtpProgress progress) {
        ++networksCreated;
        return std::make_unique<FakeNetwork>(script, std::move(progress));
    };
    // A new browser per order, all appending to navigated.
    s.browser = [](const std::string&) -> std::unique_ptr<order::CartPageBrowser> {
        return std::make_unique<RecordingBrowser>(navigated);
    };
    s.plainMessage = [](QWidget*, const QString& text, const QString& caption) { plain.push_back({text, caption}); };
    s.selectableMessage = [](QWidget*, const QString& text, const QString& caption) {
        selectable.push_back({text, caption});
        if (duringSelectable) {
            duringSelectable();
        }
    };
    s.errorBox = [](QWidget*, const QString& text) { errors.push_back(text); };
    s.askYesNo = [](QWidget*, const QString& text) {
        asked.push_back(text);
        return answer;
    };
    return s;
}

// Chooses the first catalogue layout and fills each of its slots with a 1600x1600 pattern. A
// failed placement throws, so a broken fixture shows up as an error instead of a later, confusing
// failure.
void fillCanvas(composition::Composition& canvas) {
    canvas.chooseLayout(compose::layoutCatalogue()[0]);
    for (int i = 0; i < compose::layoutCatalogue()[0].photoCount; ++i) {
        if (!testing::placeInMemory(canvas, i, testing::makePatternBitmap(1600, 1600), "p.jpg")) {
            throw std::runtime_error("test photo not placed");
        }
    }
}

// Services whose dialog, once shown, gets the quantity 1 and is started, as a user would.
UploadDialog::Services orderingServices() {
    // Scheduled before uploadComposition runs, it fires once that call's modal loop is running. It
    // does nothing if no UploadDialog is the active modal widget then, for instance when the order
    // was refused before the dialog opened.
    QTimer::singleShot(0, [] {
        if (auto* form = qobject_cast<UploadDialog*>(QApplication::activeModalWidget())) {
            quantityBox(*form)->setText(QStringLiteral("1"));
            startButton(*form)->click();
        }
    });
    return services();
}

// Sets only the user id and the print, shared as const; used by cases that build the dialog
// directly instead of going through uploadComposition.
order::OrderRequest requestFor(const QString& userId, const composition::Composition& canvas) {
    order::OrderRequest request;
    request.userId = userId.toStdString();
    request.image = std::make_shared<const imaging::Bitmap>(canvas.print());
    return request;
}

// Clears the box and then types real key events, so the box's input filter applies; setText
// bypasses it, as the "x9" check shows.
void typeQuantity(UploadDialog& form, const QString& text) {
    quantityBox(form)->setText(QString());
    QTest::keyClicks(quantityBox(form), text);
}

}  // namespace

class UploadDialogTest : public QObject {
    Q_OBJECT

   private slots:
    // Runs before each test function and each data row, undoing every global a previous case
    // changed.
    void init() {
        script = Script{};
        plain.clear();
        errors.clear();
        navigated.clear();
        networksCreated = 0;
        asked.clear();
        answer = true;
        browserStarts = true;
        selectable.clear();
        duringSelectable = nullptr;
    }

    void layoutAsStated() {
        UploadDialog form(nullptr, {}, services());
        QCOMPARE(form.windowTitle(), QStringLiteral("사진 업로드"));
        QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
        // The dialog is fixed at 337x100: minimum and maximum equal the size, so the window cannot
        // be resized, and each control sits at a pinned geometry.
        QCOMPARE(form.size(), QSize(337, 100));
        // Its layout keeps it at that size: the window cannot be resized.
        QCOMPARE(form.minimumSize(), form.size());
        QCOMPARE(form.maximumSize(), form.size());
        QCOMPARE(statusLabel(form)->geometry(), QRect(8, 8, 257, 21));
        QCOMPARE(speedLabel(form)->geometry(), QRect(272, 8, 57, 17));
        QCOMPARE(quantityBox(form)->geometry(), QRect(281, 5, 49, 21));
        QCOMPARE(progressBar(form)->geometry(), QRect(8, 32, 321, 25));
        QCOMPARE(startButton(form)->geometry(), QRect(253, 67, 75, 25));
        QCOMPARE(statusLabel(form)->text(), QStringLiteral("수량을 입력해주세요"));
        QCOMPARE(startButton(form)->text(), QStringLiteral("시 작"));
        QCOMPARE(quantityBox(form)->text(), QStringLiteral("0"));
        QVERIFY(speedLabel(form)->text().isEmpty());
        for (QWidget* w : std::initializer_list<QWidget*>{
                 statusLabel(form), speedLabel(form), quantityBox(form), progressBar(form), startButton(form)}) {
            // Each control needs an accessible name; the object name in the message tells which
            // one lacks it.
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        }
        QCOMPARE(startButton(form)->accessibleName(), QStringLiteral("시 작"));
        QCOMPARE(form.state(), UploadDialog::State::Waiting);
    }

    void quantityBoxTakesDigitsOnlyAndKeepsThemAsTyped() {
        UploadDialog form(nullptr, {}, services());
        form.show();
        // Typed key by key, the minus sign, space, letter and plus are dropped while the leading
        // zeros stay, so the box shows "007".
        typeQuantity(form, QStringLiteral("-0 0a7+"));
        QCOMPARE(quantityBox(form)->text(), QStringLiteral("007"));
        quantityBox(form)->setText(QStringLiteral("2"));
        QTest::keyClick(quantityBox(form), Qt::Key_Up);
        QCOMPARE(quantityBox(form)->text(), QStringLiteral("3"));
        quantityBox(form)->setText(QStringLiteral("0"));
        QTest::keyClick(quantityBox(form), Qt::Key_Down);
        // Stepping down from 0 gives -1, because the box has no lower bound; the start button must
        // catch it.
        QCOMPARE(quantityBox(form)->text(), QStringLiteral("-1"));  // no lower bound
        quantityBox(form)->setText(QStringLiteral("x9"));           // pasted text is not filtered
        QCOMPARE(quantityBox(form)->text(), QStringLiteral("x9"));
    }

    // Every way of stepping counts one print at a time: arrows, page keys, the wheel with or without Ctrl.
    void quantityStepsByOne_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("after");
        QTest::newRow("Up") << QStringLiteral("Up") << QStringLiteral("3");
        QTest::newRow("Down") << QStringLiteral("Down") << QStringLiteral("1");
        QTest::newRow("PageUp") << QStringLiteral("PageUp") << QStringLiteral("3");
        QTest::newRow("PageDown") << QStringLiteral("PageDown") << QStringLiteral("1");
        QTest::newRow("wheel up") << QStringLiteral("wheel +") << QStringLiteral("3");
        QTest::newRow("wheel down") << QStringLiteral("wheel -") << QStringLiteral("1");
        QTest::newRow("Ctrl+wheel up") << QStringLiteral("Ctrl+wheel +") << QStringLiteral("3");
        QTest::newRow("Ctrl+wheel down") << QStringLiteral("Ctrl+wheel -") << QStringLiteral("1");
    }
    void quantityStepsByOne() {
        QFETCH(QString, way);
        QFETCH(QString, after);
        UploadDialog form(nullptr, {}, services());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        quantityBox(form)->setFocus();
        quantityBox(form)->setText(QStringLiteral("2"));
        if (way.contains(QStringLiteral("wheel"))) {
            // Wheel events are aimed at the box's centre so the box itself receives them.
            const QPointF centre = QRectF(quantityBox(form)->rect()).center();
            // 120 is one standard wheel notch in Qt's angle delta units; each notch must step by
            // one.
            const int delta = way.endsWith(QLatin1Char('+')) ? 120 : -120;
            const Qt::KeyboardModifiers modifiers =
                way.startsWith(QStringLiteral("Ctrl")) ? Qt::ControlModifier : Qt::NoModifier;
            // Built by hand so the Ctrl modifier can be set; with or without it, the step stays
            // one.
            QWheelEvent wheel(centre,
                              quantityBox(form)->mapToGlobal(centre),
                              QPoint(),
                              QPoint(0, delta),
                              Qt::NoButton,
                              modifiers,
                              Qt::NoScrollPhase,
                              false);
            // sendEvent delivers at once, so the text can be checked right after.
            QApplication::sendEvent(quantityBox(form), &wheel);
        } else {
            const Qt::Key key = way == QStringLiteral("Up")       ? Qt::Key_Up
                                : way == QStringLiteral("Down")   ? Qt::Key_Down
                                : way == QStringLiteral("PageUp") ? Qt::Key_PageUp
                                                                  : Qt::Key_PageDown;
            // Page keys also step by one, not by a page.
            QTest::keyClick(quantityBox(form), key);
        }
        QCOMPARE(quantityBox(form)->text(), after);
    }

    void quantityBelowOneAsksAgainAndSendsNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("negative") << QStringLiteral("-3");
        QTest::newRow("pasted letters") << QStringLiteral("abc");
    }
    void quantityBelowOneAsksAgainAndSendsNothing() {
        QFETCH(QString, text);
        composition::Composition canvas;
        fillCanvas(canvas);
        UploadDialog form(nullptr, requestFor(QStringLiteral("kim"), canvas), services());
        // None of these texts is a quantity of at least 1, so start must show the plain prompt
        // with no caption and create no network.
        quantityBox(form)->setText(text);
        startButton(form)->click();
        QCOMPARE(plain.size(), std::size_t(1));
        QCOMPARE(plain[0].text, QStringLiteral("수량을 입력해주세요"));
        QVERIFY(plain[0].caption.isEmpty());
        QCOMPARE(form.state(), UploadDialog::State::Waiting);
        QVERIFY(startButton(form)->isEnabled());
        QVERIFY(!quantityBox(form)->isHidden());
        QCOMPARE(networksCreated, 0);
        // Typing 2 and starting again proceeds.
        quantityBox(form)->setText(QStringLiteral("2"));
        // The state read right after the click is Done, so with the fake network the whole run
        // finishes before click returns.
        startButton(form)->click();
        QCOMPARE(form.state(), UploadDialog::State::Done);
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    void orderGoesThroughAndEmptiesTheSlots() {
        composition::Composition canvas;
        fillCanvas(canvas);
        QTimer::singleShot(0, [] {
            auto* form = qobject_cast<UploadDialog*>(QApplication::activeModalWidget());
            QVERIFY(form != nullptr);
            // Leading zeros are accepted: "007" counts as seven prints.
            quantityBox(*form)->setText(QStringLiteral("007"));
            startButton(*form)->click();
        });
        QVERIFY(composition::ui::uploadComposition(nullptr, canvas, QStringLiteral("kim"), services()));
        // A successful order empties the slots but keeps the chosen layout.
        QVERIFY(!canvas.hasPhotos());
        QVERIFY(canvas.layout() != nullptr);
        QCOMPARE(navigated.size(), std::size_t(1));
        QVERIFY(errors.empty());
        // The fake connection's last call is disconnect, so the order closes its connection when
        // it is done.
        QCOMPARE(script.log.back(), std::string("disconnect"));
    }

    // No browser could be started: the order is done (the files are on the server), and before the composition is
    // emptied the user is shown the cart page address in a message whose text can be copied.
    void withoutABrowserTheAddressIsShownBeforeTheSlotsEmpty() {
        browserStarts = false;
        composition::Composition canvas;
        fillCanvas(canvas);
        bool filledWhileShown = false;
        // Records whether the slots were still filled while the address message was up, proving
        // the canvas is emptied only after it.
        duringSelectable = [&] { filledWhileShown = canvas.isComplete(); };
        QVERIFY(composition::ui::uploadComposition(nullptr, canvas, QStringLiteral("kim"), orderingServices()));
        QCOMPARE(selectable.size(), std::size_t(1));
        QCOMPARE(selectable[0].caption, QStringLiteral("테살리 분할사진"));
        QCOMPARE(navigated.size(), std::size_t(1));
        // The message starts with the no-browser text and ends with a blank line and the address
        // that was handed to the browser.
        QVERIFY2(selectable[0].text.startsWith(QString::fromUtf8(order::kNoBrowserMessage)),
                 qPrintable(selectable[0].text));
        QVERIFY2(selectable[0].text.endsWith(QStringLiteral("\n\n") + QString::fromStdString(navigated[0])),
                 qPrintable(selectable[0].text));
        QVERIFY(filledWhileShown);
        QVERIFY(!canvas.hasPhotos());
        QVERIFY(errors.empty());

        // With a browser, nothing of the sort.
        browserStarts = true;
        // The slots were emptied by the first order, so they are filled again before the second.
        fillCanvas(canvas);
        QVERIFY(composition::ui::uploadComposition(nullptr, canvas, QStringLiteral("kim"), orderingServices()));
        // Still one message, so a browser that starts brings no address message.
        QCOMPARE(selectable.size(), std::size_t(1));
    }

    // A slot whose photo the print enlarges: the order button asks once; No returns to editing with nothing
    // sent, Yes orders. A composition without such a slot is not asked about.
    void enlargedSlotAsksOnceBeforeOrdering() {
        composition::Composition canvas;
        fillCanvas(canvas);
        // Every slot holds a 1600x1600 photo here, and no question is asked.
        QVERIFY(composition::ui::uploadComposition(nullptr, canvas, QStringLiteral("kim"), orderingServices()));
        QVERIFY(asked.empty());

        fillCanvas(canvas);
        // A 600x800 photo in slot 1 is enlarged by the print, which triggers the question.
        QVERIFY(testing::placeInMemory(canvas, 1, testing::makePatternBitmap(600, 800), "small.jpg"));
        answer = false;
        QVERIFY(!composition::ui::uploadComposition(nullptr, canvas, QStringLiteral("kim"), orderingServices()));
        QCOMPARE(asked.size(), std::size_t(1));
        QVERIFY(asked[0].contains(QStringLiteral("흐리게")));
        // Answering No stops before any connection; the single network is the first order's, and
        // the composition stays complete.
        QCOMPARE(networksCreated, 1);  // only the first order's
        QVERIFY(canvas.isComplete());

        answer = true;
        QVERIFY(composition::ui::uploadComposition(nullptr, canvas, QStringLiteral("kim"), orderingServices()));
        QCOMPARE(asked.size(), std::size_t(2));
        QCOMPARE(networksCreated, 2);
        QVERIFY(!canvas.hasPhotos());
    }

    void unfinishedCompositionIsNotOrdered() {
        composition::Composition canvas;
        // A layout without photos is unfinished, so the order is refused with a plain message
        // before any connection.
        canvas.chooseLayout(compose::layoutCatalogue()[0]);
        QVERIFY(!composition::ui::uploadComposition(nullptr, canvas, QStringLiteral("kim"), services()));
        QCOMPARE(plain.size(), std::size_t(1));
        QCOMPARE(plain[0].text, QStringLiteral("주문전에 편집을 완료하세요"));
        QCOMPARE(plain[0].caption, QStringLiteral("테살리 분할사진"));
        QCOMPARE(networksCreated, 0);
    }

    // Each refusal stops the dialog with its message and keeps the composition.
    void faultsLeaveTheDialogStoppedAndTheCompositionIntact_data() {
        QTest::addColumn<QString>("failAt");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("errorBox");
        QTest::addColumn<QString>("status");  // the last status the worker reported, shown when it stopped
        QTest::newRow("login refused") << "login"
                                       << "FTP 에러"
                                       << "FTP Error : Login incorrect." << false << "서버에 연결 중 입니다.";
        QTest::newRow("MKD refused") << "MKD"
                                     << ""
                                     << "Permission denied." << true << "서버에 연결 중 입니다.";
        QTest::newRow("dropped mid-STOR") << "drop"
                                          << ""
                                          << "Connection closed by the server during the transfer" << true << "전송중";
    }
    void faultsLeaveTheDialogStoppedAndTheCompositionIntact() {
        QFETCH(QString, failAt);
        QFETCH(QString, caption);
        QFETCH(QString, message);
        QFETCH(bool, errorBox);
        QFETCH(QString, status);
        // For the drop row, failAt is "drop", which FakeFtp never tests, so only dropMidStore
        // makes it fail.
        script.failAt = failAt.toStdString();
        script.dropMidStore = failAt == "drop";
        composition::Composition canvas;
        fillCanvas(canvas);
        UploadDialog::State seen = UploadDialog::State::Waiting;
        bool startDisabled = false;
        bool quantityHidden = false;
        QString shownStatus;
        // The values are captured right after click, when the failed run has already stopped;
        // reject() then ends the modal loop as the close box would.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<UploadDialog*>(QApplication::activeModalWidget());
            QVERIFY(form != nullptr);
            quantityBox(*form)->setText(QStringLiteral("2"));
            startButton(*form)->click();
            seen = form->state();
            startDisabled = !startButton(*form)->isEnabled();
            quantityHidden = quantityBox(*form)->isHidden();
            // Login and MKD fail while the status still reads as connecting; the drop happens
            // mid-store, after the status changed to transferring.
            shownStatus = statusLabel(*form)->text();
            form->reject();  // the close box
        });
        QVERIFY(!composition::ui::uploadComposition(nullptr, canvas, QStringLiteral("kim"), services()));
        // The override cursor set for the run must be gone after a failure too.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);  // the wait indication ended with the run
        QCOMPARE(seen, UploadDialog::State::Stopped);
        QVERIFY(startDisabled);
        QVERIFY(quantityHidden);
        QCOMPARE(shownStatus, status);
        QVERIFY(canvas.isComplete());
        QVERIFY(navigated.empty());
        // A refused login goes to a plain message with an FTP caption and prefixed text; the other
        // faults go to the error box with the server's text as is.
        if (errorBox) {
            QCOMPARE(errors.size(), std::size_t(1));
            QCOMPARE(errors[0], message);
            QVERIFY(plain.empty());
        } else {
            QCOMPARE(plain.size(), std::size_t(1));
            QCOMPARE(plain[0].caption, caption);
            QCOMPARE(plain[0].text, message);
            QVERIFY(errors.empty());
        }
    }

    // The same refusals from a real server conversation: the real client, its progress, a real drop.
    void faultsFromAScriptedServer_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("login refused") << 0;
        QTest::newRow("MKD refused") << 1;
        QTest::newRow("dropped mid-STOR") << 2;
        QTest::newRow("STOR aborted, 426 then 226") << 3;
    }
    void faultsFromAScriptedServer() {
        using namespace order::testing;
        QFETCH(int, which);
        using Steps = std::vector<FtpScriptStep>;
        // The login exchange the real client sends before any folder work.
        const Steps login = {greeting(),
                             exchange("USER tessaly_ftp", "331 Password required\r\n"),
                             exchange("PASS mwzqpb~", "230 Logged in\r\n"),
                             exchange("TYPE I", "200 OK\r\n"),
                             exchange("SYST", "215 UNIX Type: L8\r\n")};
        // Each folder in turn is listed (empty), created with MKD and entered with CWD. The first
        // tree has four levels, then the walk returns to the root and builds the second tree of
        // three.
        Steps walk = {exchange("CWD /", "250 OK\r\n")};
        for (const char* folder : {"images", "thumbs", "20261211", "kim"}) {
            walk = walk + listing("") + exchange(std::string("MKD ") + folder, "257 created\r\n") +
                   exchange(std::string("CWD ") + folder, "250 OK\r\n");
        }
        walk = walk + exchange("CWD /", "250 OK\r\n");
        for (const char* folder : {"test_images", "20261211", "kim"}) {
            walk = walk + listing("") + exchange(std::string("MKD ") + folder, "257 created\r\n") +
                   exchange(std::string("CWD ") + folder, "250 OK\r\n");
        }
        // Indexed by which: 0 refuses USER with 530; 1 refuses the first MKD with 550; 2 takes
        // 1000 bytes of the store and then drops the data connection; 3 takes all the data but
        // answers 426 before 226.
        const Steps scripts[] = {
            {greeting(), exchange("USER tessaly_ftp", "530 Login incorrect.\r\n")},
            login + exchange("CWD /", "250 OK\r\n") + listing("") +
                exchange("MKD images", "550 Permission denied.\r\n"),
            login + walk + exchange("PORT", "200 OK\r\n") +
                FtpScriptStep{.expect = "STOR 20261211153012_kim_Collect.jpg",
                              .reply = "150 Ok to send data\r\n",
                              .data = FtpScriptStep::Data::ReceiveThenDrop,
                              .dropAfter = 1000},
            login + walk + exchange("PORT", "200 OK\r\n") +
                FtpScriptStep{.expect = "STOR 20261211153012_kim_Collect.jpg",
                              .reply = "150 Ok to send data\r\n",
                              .data = FtpScriptStep::Data::Receive,
                              .replyAfter = "426 Connection closed; transfer aborted.\r\n226 Closing\r\n"},
        };
        // The peer listens on a local port; the port is copied so the factory lambda can build a
        // network aimed at it.
        FtpScriptPeer peer(scripts[which]);
        UploadDialog::Services s = services();
        const std::uint16_t port = peer.port();
        // Replaces the fake network with the real client, so networksCreated is not counted in
        // this case.
        s.network = [port](order::ftp::FtpProgress progress) {
            return std::make_unique<ScriptedServerNetwork>(port, std::move(progress));
        };
        composition::Composition canvas;
        fillCanvas(canvas);
        UploadDialog::State seen = UploadDialog::State::Waiting;
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<UploadDialog*>(QApplication::activeModalWidget());
            QVERIFY(form != nullptr);
            quantityBox(*form)->setText(QStringLiteral("2"));
            startButton(*form)->click();
            seen = form->state();
            form->reject();
        });
        QVERIFY(!composition::ui::uploadComposition(nullptr, canvas, QStringLiteral("kim"), s));
        peer.finish();
        QCOMPARE(seen, UploadDialog::State::Stopped);
        QVERIFY(canvas.isComplete());
        QVERIFY(navigated.empty());
        // An empty problem list shows the client sent exactly the scripted commands, in order.
        QCOMPARE(peer.problems(), std::vector<std::string>{});
        if (which == 0) {
            QCOMPARE(plain.size(), std::size_t(1));
            QCOMPARE(plain[0].caption, QStringLiteral("FTP 에러"));
            QCOMPARE(plain[0].text, QStringLiteral("FTP Error : Login incorrect."));
        } else {
            QCOMPARE(errors.size(), std::size_t(1));
            // The drop row only pins that one error box appeared; its text is not compared.
            if (which == 1) {
                QCOMPARE(errors[0], QStringLiteral("Permission denied."));
            }
            if (which == 3) {
                // The 426 text is what is shown, without its code, even though a 226 follows it.
                QCOMPARE(errors[0], QStringLiteral("Connection closed; transfer aborted."));
            }
        }
    }

    // No user id, or one that would break a command: the error box, and the dialog stays ready with nothing sent.
    void unusableUserIdIsRefusedAndTheDialogStaysReady_data() {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << QStringLiteral("사용자 아이디가 없어 주문할 수 없습니다");
        QTest::newRow("line break") << QStringLiteral("kim\r\nDELE x") << QStringLiteral("사용자 아이디");
        // A user id that could split a command line or reach another folder is refused like an
        // empty one.
        QTest::newRow("other folder") << QStringLiteral("../images") << QStringLiteral("사용자 아이디에 /");
    }
    void unusableUserIdIsRefusedAndTheDialogStaysReady() {
        QFETCH(QString, userId);
        QFETCH(QString, message);
        composition::Composition canvas;
        fillCanvas(canvas);
        UploadDialog form(nullptr, requestFor(userId, canvas), services());
        quantityBox(form)->setText(QStringLiteral("1"));
        startButton(form)->click();
        QCOMPARE(form.state(), UploadDialog::State::Waiting);
        QVERIFY(startButton(form)->isEnabled());
        QVERIFY(!quantityBox(form)->isHidden());
        QCOMPARE(errors.size(), std::size_t(1));
        QVERIFY2(errors[0].contains(message), qPrintable(errors[0]));
        // The refusal comes before any connection: no network, no fake call, and the dialog stays
        // Waiting.
        QCOMPARE(networksCreated, 0);
        QVERIFY(script.log.empty());
    }

    // Enter in the quantity box does not order; Escape and the close box end a waiting dialog with Cancel.
    void keysWhileWaiting() {
        composition::Composition canvas;
        fillCanvas(canvas);
        UploadDialog form(nullptr, requestFor(QStringLiteral("kim"), canvas), services());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The start button is not the default button, so Return and Enter in the quantity box
        // cannot click it.
        QVERIFY(!startButton(form)->isDefault());
        quantityBox(form)->setFocus();
        typeQuantity(form, QStringLiteral("2"));
        QTest::keyClick(quantityBox(form), Qt::Key_Return);
        QTest::keyClick(quantityBox(form), Qt::Key_Enter);
        QCOMPARE(form.state(), UploadDialog::State::Waiting);
        QCOMPARE(networksCreated, 0);
        QVERIFY(form.isVisible());

        // Escape rejects a waiting dialog and hides it.
        QTest::keyClick(quantityBox(form), Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));

        UploadDialog closed(nullptr, {}, services());
        closed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&closed));
        // close() on a waiting dialog succeeds and also counts as Rejected.
        QVERIFY(closed.close());  // the close box
        QCOMPARE(closed.result(), int(QDialog::Rejected));
        QCOMPARE(networksCreated, 0);
    }

    // Enter (either key) on the focused start button clicks it, as Space does and as on every other button.
    void enterOnTheFocusedStartButtonStarts_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void enterOnTheFocusedStartButtonStarts() {
        QFETCH(int, key);
        composition::Composition canvas;
        fillCanvas(canvas);
        UploadDialog form(nullptr, requestFor(QStringLiteral("kim"), canvas), services());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        typeQuantity(form, QStringLiteral("2"));
        startButton(form)->setFocus();
        // Return, Enter and Space on the focused start button all start the order.
        QTest::keyClick(startButton(form), static_cast<Qt::Key>(key));
        QCOMPARE(networksCreated, 1);
        QCOMPARE(form.state(), UploadDialog::State::Done);
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    // While the order runs, neither Escape nor the close box takes the dialog away from under it; it ends with
    // OK once the order went through.
    void keysWhileRunningDoNotCloseTheDialog() {
        composition::Composition canvas;
        fillCanvas(canvas);
        UploadDialog* running = nullptr;
        bool stayedOpen = false;
        // Runs mid-store on the UI thread. Escape and close() must both fail to close the running
        // dialog: close() returns false and the dialog stays visible.
        script.duringStore = [&] {
            QVERIFY(running != nullptr);
            QCOMPARE(running->state(), UploadDialog::State::Running);
            QTest::keyClick(running, Qt::Key_Escape);
            const bool closedByBox = running->close();
            stayedOpen = running->isVisible() && !closedByBox;
        };
        QTimer::singleShot(0, [&] {
            running = qobject_cast<UploadDialog*>(QApplication::activeModalWidget());
            QVERIFY(running != nullptr);
            quantityBox(*running)->setText(QStringLiteral("1"));
            startButton(*running)->click();
        });
        // The order still completes and the canvas is emptied, so the probe did not disturb the
        // run.
        QVERIFY(composition::ui::uploadComposition(nullptr, canvas, QStringLiteral("kim"), services()));
        QVERIFY(stayedOpen);
        QCOMPARE(navigated.size(), std::size_t(1));
        QVERIFY(!canvas.hasPhotos());
    }

    void closeBoxDuringTheUploadDoesNotInterruptIt() {
        composition::Composition canvas;
        fillCanvas(canvas);
        UploadDialog* running = nullptr;
        script.duringStore = [&] {
            QVERIFY(running != nullptr);
            // reject() during the run is ignored: the dialog stays visible with the wait cursor
            // shown, and the order completes.
            running->reject();  // as the close box would, during the run
            QVERIFY(running->isVisible());
            QVERIFY(QGuiApplication::overrideCursor() != nullptr);  // the wait indication shows
        };
        QTimer::singleShot(0, [&] {
            running = qobject_cast<UploadDialog*>(QApplication::activeModalWidget());
            QVERIFY(running != nullptr);
            quantityBox(*running)->setText(QStringLiteral("1"));
            startButton(*running)->click();
        });
        QVERIFY(composition::ui::uploadComposition(nullptr, canvas, QStringLiteral("kim"), services()));
        QCOMPARE(navigated.size(), std::size_t(1));
        QVERIFY(!canvas.hasPhotos());
    }

    void gaugeAndSpeedFollowTheTransfer() {
        UploadDialog form(nullptr, {}, services());
        // With a total of 0 the bar stays at 0% whatever progress arrives, as for a folder
        // listing.
        form.onTransferBegun(0);  // a listing
        form.onTransferProgress(500);
        QCOMPARE(progressBar(form)->value(), 0);
        QCOMPARE(progressBar(form)->text(), QStringLiteral("0%"));
        form.onTransferBegun(1000);
        // Progress is cumulative: 250 of 1000 bytes reads 25%, and 1000 reads 100%.
        form.onTransferProgress(250);
        QCOMPARE(progressBar(form)->text(), QStringLiteral("25%"));
        // Within the first second of a transfer the speed shows 0.
        QCOMPARE(speedLabel(form)->text(), QStringLiteral("0 kbps"));  // within the first second
        form.onTransferProgress(1000);
        QCOMPARE(progressBar(form)->text(), QStringLiteral("100%"));
    }

    // Only an order that went through is kept in the history, with the layout, the document, the record and the
    // thumbnail as sent; a refused, failed or cancelled one keeps nothing.
    void onlyAnOrderThatWentThroughIsKept_data() {
        QTest::addColumn<QString>("failAt");  // "" orders; "cancel" closes the dialog; "0" types no quantity
        QTest::addColumn<bool>("kept");
        QTest::newRow("went through") << "" << true;
        QTest::newRow("cancelled") << "cancel" << false;
        QTest::newRow("no quantity") << "0" << false;
        QTest::newRow("login refused") << "login" << false;
        QTest::newRow("MKD refused") << "MKD" << false;
        QTest::newRow("dropped mid-STOR") << "drop" << false;
    }
    void onlyAnOrderThatWentThroughIsKept() {
        QFETCH(QString, failAt);
        QFETCH(bool, kept);
        script.failAt = failAt.toStdString();
        script.dropMidStore = failAt == "drop";
        testing::TempDir dir;
        const order::history::OrderHistory history(dir / "orders");
        UploadDialog::Services s = services();
        std::optional<std::string> notKept;  // written on the dialog's worker, read after the dialog
        // keepOrder writes into a real history; whatever keepOrderInHistory returns is held in
        // notKept and must be empty afterwards.
        s.keepOrder = [&](const order::OrderRequest& request, const order::StartResult& result) {
            notKept = order::keepOrderInHistory(history, request, result);
        };
        composition::Composition canvas;
        fillCanvas(canvas);
        // Taken before the order, because a successful order empties the canvas.
        const imaging::Bitmap print = canvas.print();
        const std::string document = canvas.orderRequest().compositionDocument;
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<UploadDialog*>(QApplication::activeModalWidget());
            QVERIFY(form != nullptr);
            if (failAt != "cancel") {
                // "02" is typed so the record can be checked to keep 2 as a number and "02" as
                // typed in the cart record.
                quantityBox(*form)->setText(failAt == "0" ? QStringLiteral("0") : QStringLiteral("02"));
                startButton(*form)->click();
            }
            // A failed or refused run leaves the dialog open, so it is rejected here; a successful
            // run has already closed it.
            if (form->isVisible()) {
                form->reject();
            }
        });
        // Only the row that went through returns true; cancelling, a zero quantity and each fault
        // all return false.
        QCOMPARE(composition::ui::uploadComposition(nullptr, canvas, QStringLiteral("kim"), s), kept);
        QVERIFY2(!notKept, notKept ? notKept->c_str() : "");
        const std::vector<std::string> names = history.entryNames();
        QCOMPARE(names.size(), std::size_t(kept ? 1 : 0));
        if (!kept) {
            return;
        }
        const order::history::OrderRecord record = history.readRecord(names[0]);
        QCOMPARE(record.userId, std::string("kim"));
        QCOMPARE(record.quantity, 2LL);
        // The kept layout is the photo count of the first catalogue layout, the one fillCanvas
        // chose.
        QCOMPARE(record.layout, compose::layoutCatalogue()[0].photoCount);
        // The kept address is the one that was handed to the browser.
        QCOMPARE(record.cartPageAddress, navigated.at(0));
        QCOMPARE(record.serverTime, std::string("20261211153012"));
        QCOMPARE(record.cartRecordFile, std::string("kim[20261211153012]_CartInfo.txt"));
        QCOMPARE(record.cartRecord,
                 order::cartRecord(order::cartTemplate("6"), "20261211153012_kim_Collect.jpg", "02"));
        QCOMPARE(history.readDocument(names[0]), document);
        std::vector<std::uint8_t> thumbnail;
        // The thumbnail is rebuilt from the saved print and must match the kept bytes exactly, so
        // the thumbnail and JPEG encoding must give the same bytes each time.
        imaging::encodeJpeg(order::makeOrderThumbnail(print), thumbnail);
        QVERIFY(history.readThumbnail(names[0]) == thumbnail);
    }

    void speedUsesTheLocalesThousandsSeparator() {
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // German groups with a period, and 1234.6 rounds to 1235, giving "1.235 kbps". The US
        // locale groups with commas, and 0.4 rounds to 0.
        QCOMPARE(UploadDialog::speedText(1234.6f), QStringLiteral("1.235 kbps"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(UploadDialog::speedText(1234567.0f), QStringLiteral("1,234,567 kbps"));
        QCOMPARE(UploadDialog::speedText(0.4f), QStringLiteral("0 kbps"));
        // Restores the default locale so later cases format as before.
        QLocale::setDefault(saved);
    }
};

// QTEST_MAIN provides the QApplication that dialogs and activeModalWidget need and runs each
// private slot; the moc include supplies the Q_OBJECT code for this .cpp class.
QTEST_MAIN(UploadDialogTest)
#include "upload_dialog_test.moc"
