/*
 * Drives the member login dialog through its widgets against a demo web service started once for
 * the whole run, or against a scripted loopback peer or a refusing port for the failure cases.
 * Each test gets a fresh temporary folder, so the saved-id file exists only when the test writes
 * it, and compares the service's request log before and after to tell whether a request was sent.
 * MessageBoxCatcher polls for modal message boxes, records them and clicks them away, so the
 * dialog's blocking calls return and the test can check what was shown. The tests cover captions,
 * layout and tab order, reading and rewriting the saved-id file, checks made before any request,
 * error texts, and input being ignored while a request runs.
 */
#include "order/ui/member_login_dialog.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "order/order_naming.h"
#include "order/web/loopback_peer.h"
#include "order/web/saved_id.h"
#include "support/demo_service.h"
#include "support/temp_dir.h"
#include "widgets/blocking_work.h"

using tessaly::order::net::ServerAddress;
using tessaly::order::ui::MemberLoginDialog;
using tessaly::testing::DemoService;
using tessaly::testing::LoopbackPeer;
using tessaly::testing::TempDir;

namespace {

// Read in binary so CR and LF come back exactly as written; the CRLF check on the rewritten file
// depends on it.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Binary, so rows with a lone CR or bytes that are not UTF-8 reach the file unchanged; an existing
// file is replaced.
void writeAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every message box that opens while it lives is recorded and closed with its first button.
class MessageBoxCatcher {
   public:
    // What the box showed when it was caught, kept after the box itself is gone.
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };
    // The timer fires on the GUI thread; a message box runs its own modal event loop, so the timer
    // keeps firing while it is open and can close it, letting the code that opened it return.
    MessageBoxCatcher() {
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box not yet visible is left for the next tick, so it is recorded only once it is
            // really shown.
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            mBoxes.push_back({box->windowTitle(), box->text(), box->icon()});
            // The optional action runs while the box is still open, before it is dismissed.
            if (mDuringBox) {
                mDuringBox();
            }
            // The first button is clicked whatever its role, so a box with several buttons always
            // gets the same answer.
            box->buttons().first()->click();
        });
        // Polling starts in the constructor, so the catcher has to exist before the step that
        // opens a box; every test creates it before the click.
        mTimer.start(10);
    }
    [[nodiscard]] const std::vector<Box>& boxes() const { return mBoxes; }
    void onBox(std::function<void()> action) { mDuringBox = std::move(action); }

   private:
    QTimer mTimer;
    std::vector<Box> mBoxes;
    std::function<void()> mDuringBox;
};

// qFatal stops the whole run with the missing control's name instead of letting a null pointer be
// used later.
template <typename T>
T* child(QWidget& dialog, const char* name) {
    T* found = dialog.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("missing control %s", name);
    }
    return found;
}

}  // namespace

class MemberLoginDialogTest : public QObject {
    Q_OBJECT

   private:
    // One service for the whole run; its request log only grows, so tests count lines before and
    // after rather than expecting a fixed number.
    std::unique_ptr<DemoService> mService;
    std::unique_ptr<TempDir> mFolder;
    // Points into the current test's temporary folder and does not exist until a test writes it or
    // the dialog saves to it.
    std::filesystem::path mSavedIdFile;

    [[nodiscard]] ServerAddress web() const {
        return ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(mService->webPort())};
    }

    // Shows the dialog (the saved id is filled in) and makes it the active window.
    static void showAndActivate(MemberLoginDialog& dialog) {
        dialog.show();
        dialog.activateWindow();
        // QVERIFY in a helper only returns from the helper, so the calling test carries on even if
        // the window was never exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }

   private slots:
    void initTestCase() { mService = std::make_unique<DemoService>(DemoService::Options{false, "20261211153012"}); }

    // Replacing the previous folder object removes that test's folder, so no saved-id file carries
    // over.
    void init() {
        mFolder = std::make_unique<TempDir>();
        mSavedIdFile = *mFolder / tessaly::order::web::kSavedIdFileName;
    }

    void layoutCaptionsAndTabOrder() {
        MemberLoginDialog dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("로그인 1.2"));
        // Size and positions are fixed pixel values, compared exactly.
        QCOMPARE(dialog.size(), QSize(282, 120));
        auto* idEdit = child<QLineEdit>(dialog, "idEdit");
        auto* passwordEdit = child<QLineEdit>(dialog, "passwordEdit");
        auto* saveIdCheck = child<QCheckBox>(dialog, "saveIdCheck");
        auto* loginButton = child<QPushButton>(dialog, "loginButton");
        auto* guestButton = child<QPushButton>(dialog, "guestButton");
        QCOMPARE(idEdit->accessibleName(), QStringLiteral("아  이  디"));
        QCOMPARE(passwordEdit->accessibleName(), QStringLiteral("패스워드"));
        QCOMPARE(saveIdCheck->accessibleName(), QStringLiteral("ID저장"));
        QCOMPARE(loginButton->accessibleName(), QStringLiteral("로 그 인"));
        QCOMPARE(guestButton->accessibleName(), QStringLiteral("비회원 주문"));
        QCOMPARE(passwordEdit->echoMode(), QLineEdit::Password);
        QCOMPARE(loginButton->mapTo(&dialog, QPoint(0, 0)), QPoint(120, 88));
        QCOMPARE(idEdit->mapTo(&dialog, QPoint(0, 0)), QPoint(72, 10));
        QCOMPARE(saveIdCheck->mapTo(&dialog, QPoint(0, 0)), QPoint(192, 10));
        // With no saved-id file the save box starts unticked.
        QVERIFY(!saveIdCheck->isChecked());
        // No saved id: the focus starts in idEdit and Tab walks the stated order.
        QCOMPARE(dialog.focusWidget(), idEdit);
        // Five Tab presses walk the whole cycle and end back in idEdit.
        const QWidget* expected[] = {passwordEdit, saveIdCheck, loginButton, guestButton, idEdit};
        for (const QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    // Rows show the key found whatever its case, a lone CR ending a line, an empty value shown as
    // nothing, a file without the key, and bytes that are not UTF-8 shown as QString::fromUtf8
    // turns them.
    void savedIdFillsTheIdBox_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lower-case name") << QByteArray("userid=kim") << QStringLiteral("kim");
        QTest::newRow("second line, CR ends") << QByteArray("Skin=1\rUserID=lee\r") << QStringLiteral("lee");
        QTest::newRow("empty value") << QByteArray("UserID=\r\n") << QString();
        QTest::newRow("no UserID line") << QByteArray("Other=kim\r\n") << QString();
        QTest::newRow("invalid UTF-8") << QByteArray("UserID=\xff\xfe") << QString::fromUtf8("\xff\xfe");
    }

    void savedIdFillsTheIdBox() {
        QFETCH(QByteArray, file);
        QFETCH(QString, shown);
        writeAll(mSavedIdFile, file.toStdString());
        MemberLoginDialog dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        QCOMPARE(child<QLineEdit>(dialog, "idEdit")->text(), shown);
        // The save box is ticked exactly when an id was shown, and focus then starts in the
        // password field instead of the id field.
        QCOMPARE(child<QCheckBox>(dialog, "saveIdCheck")->isChecked(), !shown.isEmpty());
        QCOMPARE(dialog.focusWidget(),
                 shown.isEmpty() ? child<QLineEdit>(dialog, "idEdit") : child<QLineEdit>(dialog, "passwordEdit"));
    }

    void memberLoginTrimsSendsAndSaves() {
        // A file with another key and LF endings; after a saving login it must keep that key,
        // spell the key UserID and end every line with CRLF.
        writeAll(mSavedIdFile, "Skin=Blue\nuserid=old\n");
        const std::size_t before = mService->requestLines().size();
        MemberLoginDialog dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        QCOMPARE(child<QLineEdit>(dialog, "idEdit")->text(), QStringLiteral("old"));
        // Both fields are trimmed of spaces and tabs before sending, so "  kim \t" goes as kim and
        // " 1234 " as 1234.
        child<QLineEdit>(dialog, "idEdit")->setText(QStringLiteral("  kim \t"));
        QTest::keyClicks(child<QLineEdit>(dialog, "passwordEdit"), QStringLiteral(" 1234 "));
        // Return in the password field submits; the save box is ticked because an id was loaded,
        // so the file is rewritten.
        QTest::keyClick(child<QLineEdit>(dialog, "passwordEdit"), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.userId(), QStringLiteral("kim"));
        QCOMPARE(readAll(mSavedIdFile), std::string("Skin=Blue\r\nUserID=kim\r\n"));
        const std::vector<std::string> lines = mService->requestLines();
        // Exactly one request for one login.
        QCOMPARE(lines.size(), before + 1);
        QCOMPARE(QString::fromStdString(lines.back()),
                 QStringLiteral("GET /app_login.php?userid=kim&pass=1234 HTTP/1.1"));
    }

    // No file and an unticked box: a successful login must not create the file.
    void loginWithoutSaveLeavesTheFileAlone() {
        MemberLoginDialog dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        child<QLineEdit>(dialog, "idEdit")->setText(QStringLiteral("demo"));
        child<QLineEdit>(dialog, "passwordEdit")->setText(QStringLiteral("demo"));
        QTest::mouseClick(child<QPushButton>(dialog, "loginButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.userId(), QStringLiteral("demo"));
        QVERIFY(!std::filesystem::exists(mSavedIdFile));
    }

    // A refused login shows a box without an icon, keeps both texts, returns focus to idEdit and
    // writes no file even though the save box is ticked.
    void wrongPasswordShowsTheMessageAndStaysOpen() {
        MessageBoxCatcher catcher;
        MemberLoginDialog dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        child<QLineEdit>(dialog, "idEdit")->setText(QStringLiteral("kim"));
        child<QLineEdit>(dialog, "passwordEdit")->setText(QStringLiteral("4321"));
        child<QCheckBox>(dialog, "saveIdCheck")->setChecked(true);
        child<QPushButton>(dialog, "loginButton")->setFocus();
        // Return on the focused button presses it, the same as a click.
        QTest::keyClick(child<QPushButton>(dialog, "loginButton"), Qt::Key_Return);
        QCOMPARE(catcher.boxes().size(), std::size_t(1));
        QCOMPARE(catcher.boxes()[0].text, QStringLiteral("아이디 또는 패스워드 를 찾을 수 없습니다."));
        QCOMPARE(catcher.boxes()[0].title, QStringLiteral("테살리 분할사진"));
        QCOMPARE(catcher.boxes()[0].icon, QMessageBox::NoIcon);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.userId(), QString());
        QCOMPARE(dialog.focusWidget(), child<QLineEdit>(dialog, "idEdit"));
        QCOMPARE(child<QLineEdit>(dialog, "idEdit")->text(), QStringLiteral("kim"));
        QCOMPARE(child<QLineEdit>(dialog, "passwordEdit")->text(), QStringLiteral("4321"));
        QVERIFY(!std::filesystem::exists(mSavedIdFile));
    }

    // An id the order could never use, typed or from the saved-id file, is refused with its reason before any
    // request; the dialog stays open for another id or a guest order.
    void unusableIdIsRefusedWithNothingSent_data() {
        // An empty savedFile means no file is written; an empty typed value leaves the id loaded
        // from the file in place.
        QTest::addColumn<QByteArray>("savedFile");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("line break") << QByteArray() << QStringLiteral("kim\r\nX-Evil: 1")
                                    << QStringLiteral("사용자 아이디에 줄바꿈");
        QTest::newRow("slash") << QByteArray() << QStringLiteral("../../images")
                               << QString::fromUtf8(tessaly::order::kUserIdCharacterMessage);
        QTest::newRow("backslash") << QByteArray() << QStringLiteral("kim\\lee")
                                   << QString::fromUtf8(tessaly::order::kUserIdCharacterMessage);
        QTest::newRow("dot dot") << QByteArray() << QStringLiteral(" .. ")
                                 << QString::fromUtf8(tessaly::order::kUserIdDotsMessage);
        QTest::newRow("saved id with slash") << QByteArray("UserID=kim/x\r\n") << QString()
                                             << QString::fromUtf8(tessaly::order::kUserIdCharacterMessage);
    }
    void unusableIdIsRefusedWithNothingSent() {
        QFETCH(QByteArray, savedFile);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        if (!savedFile.isEmpty()) {
            writeAll(mSavedIdFile, savedFile.toStdString());
        }
        MessageBoxCatcher catcher;
        const std::size_t before = mService->requestLines().size();
        MemberLoginDialog dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        // Typed text replaces whatever was loaded; otherwise the loaded id is the one checked.
        if (!typed.isEmpty()) {
            child<QLineEdit>(dialog, "idEdit")->setText(typed);
        }
        child<QLineEdit>(dialog, "passwordEdit")->setText(QStringLiteral("1234"));
        QTest::mouseClick(child<QPushButton>(dialog, "loginButton"), Qt::LeftButton);
        QCOMPARE(catcher.boxes().size(), std::size_t(1));
        QCOMPARE(catcher.boxes()[0].icon, QMessageBox::Critical);
        // Only the start is compared, since the box may add more after the message.
        QVERIFY2(catcher.boxes()[0].text.startsWith(message), qPrintable(catcher.boxes()[0].text));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.userId(), QString());
        QCOMPARE(dialog.focusWidget(), child<QLineEdit>(dialog, "idEdit"));
        // The check happens before any request, so the service logs nothing new.
        QCOMPARE(mService->requestLines().size(), before);
    }

    // The guest button accepts with the fixed id guest, ignoring the typed id and the ticked box,
    // and writes no file.
    void guestIgnoresIdAndFile() {
        MemberLoginDialog dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        child<QLineEdit>(dialog, "idEdit")->setText(QStringLiteral("kim"));
        child<QCheckBox>(dialog, "saveIdCheck")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(dialog, "guestButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.userId(), QStringLiteral("guest"));
        QVERIFY(!std::filesystem::exists(mSavedIdFile));
    }

    // Escape is pressed with focus in each of these four controls in turn.
    void escapeCancels_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("in idEdit") << QStringLiteral("idEdit");
        QTest::newRow("in passwordEdit") << QStringLiteral("passwordEdit");
        QTest::newRow("on saveIdCheck") << QStringLiteral("saveIdCheck");
        QTest::newRow("on guestButton") << QStringLiteral("guestButton");
    }

    void escapeCancels() {
        QFETCH(QString, focus);
        MemberLoginDialog dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        // Looked up by object name, the same names child() uses.
        auto* control = dialog.findChild<QWidget*>(focus);
        QVERIFY(control != nullptr);
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.userId(), QString());
    }

    // A blank id or password sends nothing and moves focus to the blank field; the first half
    // checks the id, the second the password.
    void enterWithEmptyIdOrPasswordSendsNothing() {
        const std::size_t before = mService->requestLines().size();
        MemberLoginDialog dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        auto* idEdit = child<QLineEdit>(dialog, "idEdit");
        auto* passwordEdit = child<QLineEdit>(dialog, "passwordEdit");
        passwordEdit->setFocus();
        QTest::keyClicks(passwordEdit, QStringLiteral("1234"));
        // Set after the password is typed, so only the id is blank; spaces alone count as blank.
        idEdit->setText(QStringLiteral("   "));
        QTest::keyClick(passwordEdit, Qt::Key_Return);
        QCOMPARE(dialog.focusWidget(), idEdit);
        QVERIFY(dialog.isVisible());

        idEdit->setText(QStringLiteral("kim"));
        passwordEdit->setText(QStringLiteral(" \t"));
        // The keypad Enter key submits the same way as Return.
        QTest::keyClick(idEdit, Qt::Key_Enter);
        QCOMPARE(dialog.focusWidget(), passwordEdit);
        QVERIFY(dialog.isVisible());
        QCOMPARE(mService->requestLines().size(), before);
    }

    // A refused connection shows a Critical box naming host and port with the system's reason, and
    // the waiting state has ended when the test checks.
    void transportFailureGoesToTheErrorBox() {
        tessaly::testing::RefusingPort refusing;
        MessageBoxCatcher catcher;
        MemberLoginDialog dialog(ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(refusing.port())}, mSavedIdFile);
        showAndActivate(dialog);
        child<QLineEdit>(dialog, "idEdit")->setText(QStringLiteral("kim"));
        child<QLineEdit>(dialog, "passwordEdit")->setText(QStringLiteral("1234"));
        QTest::mouseClick(child<QPushButton>(dialog, "loginButton"), Qt::LeftButton);
        QCOMPARE(catcher.boxes().size(), std::size_t(1));
        QCOMPARE(catcher.boxes()[0].icon, QMessageBox::Critical);
        QCOMPARE(catcher.boxes()[0].text,
                 QStringLiteral("웹 서버 127.0.0.1:%1에 연결할 수 없습니다: Connection refused.").arg(refusing.port()));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.userId(), QString());
        QVERIFY(!tessaly::widgets::isWaitingForWork());
    }

    // The peer answers two requests in turn, one per click; a 500 and a 302 are both shown as
    // errors, and the 302 is not followed, since the peer sees only two requests.
    void serverErrorAndRedirectGoToTheErrorBox() {
        LoopbackPeer peer(
            {{LoopbackPeer::Script::Action::Reply, LoopbackPeer::reply("HTTP/1.1 500 Internal Server Error", "OK"), {}},
             {LoopbackPeer::Script::Action::Reply,
              LoopbackPeer::reply("HTTP/1.1 302 Found", "", "Location: /x\r\n"),
              {}}});
        MessageBoxCatcher catcher;
        MemberLoginDialog dialog(ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(peer.port())}, mSavedIdFile);
        showAndActivate(dialog);
        child<QLineEdit>(dialog, "idEdit")->setText(QStringLiteral("kim"));
        child<QLineEdit>(dialog, "passwordEdit")->setText(QStringLiteral("1234"));
        QTest::mouseClick(child<QPushButton>(dialog, "loginButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(dialog, "loginButton"), Qt::LeftButton);
        QCOMPARE(catcher.boxes().size(), std::size_t(2));
        QCOMPARE(catcher.boxes()[0].text,
                 QStringLiteral("웹 서버가 요청을 받아들이지 않았습니다: HTTP/1.1 500 Internal Server Error."));
        QCOMPARE(catcher.boxes()[1].text,
                 QStringLiteral("웹 서버가 요청을 받아들이지 않았습니다: HTTP/1.1 302 Found."));
        QVERIFY(dialog.isVisible());
        QCOMPARE(peer.requests().size(), std::size_t(2));
    }

    void silentServerTimesOutIntoTheErrorBox() {
        LoopbackPeer peer({{LoopbackPeer::Script::Action::NeverAnswer, {}, {}}});
        MessageBoxCatcher catcher;
        MemberLoginDialog dialog(ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(peer.port())}, mSavedIdFile);
        // A 300 ms limit, set before the click, makes the silent peer time out quickly.
        dialog.loginClient().setInactivityTimeout(std::chrono::milliseconds(300));
        showAndActivate(dialog);
        child<QLineEdit>(dialog, "idEdit")->setText(QStringLiteral("kim"));
        child<QLineEdit>(dialog, "passwordEdit")->setText(QStringLiteral("1234"));
        QTest::mouseClick(child<QPushButton>(dialog, "loginButton"), Qt::LeftButton);
        QCOMPARE(catcher.boxes().size(), std::size_t(1));
        QCOMPARE(catcher.boxes()[0].text, QStringLiteral("웹 서버가 응답하지 않습니다 (응답 시간 초과)"));
        QVERIFY(dialog.isVisible());
    }

    // The peer holds its reply for 400 ms; the timer at 100 ms fires while the click below has not
    // yet returned, so its checks run during the request.
    void inputIsIgnoredWhileTheRequestRuns() {
        LoopbackPeer peer({{LoopbackPeer::Script::Action::Reply,
                            LoopbackPeer::reply("HTTP/1.1 200 OK", "OK"),
                            std::chrono::milliseconds(400)}});
        MemberLoginDialog dialog(ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(peer.port())}, mSavedIdFile);
        showAndActivate(dialog);
        child<QLineEdit>(dialog, "idEdit")->setText(QStringLiteral("kim"));
        child<QLineEdit>(dialog, "passwordEdit")->setText(QStringLiteral("1234"));
        bool sawRunning = false;
        QString typedDuringRequest;
        // Runs inside the event loop that keeps turning while the click waits for the request.
        QTimer::singleShot(100, &dialog, [&] {
            sawRunning = tessaly::widgets::isWaitingForWork();
            // A second click, Escape, a guest click and the close box: all ignored while the request runs.
            QTest::mouseClick(child<QPushButton>(dialog, "loginButton"), Qt::LeftButton);
            QTest::keyClick(child<QLineEdit>(dialog, "passwordEdit"), Qt::Key_Escape);
            QTest::mouseClick(child<QPushButton>(dialog, "guestButton"), Qt::LeftButton);
            dialog.close();
            QVERIFY(dialog.isVisible());
            // Typing does not change what is being sent.
            QTest::keyClicks(child<QLineEdit>(dialog, "idEdit"), QStringLiteral("xyz"));
            // The id text is read back after typing to show the keystrokes did not reach the
            // field.
            typedDuringRequest = child<QLineEdit>(dialog, "idEdit")->text();
        });
        QTest::mouseClick(child<QPushButton>(dialog, "loginButton"), Qt::LeftButton);
        QVERIFY(sawRunning);
        QCOMPARE(typedDuringRequest, QStringLiteral("kim"));
        // After all the ignored input the first login still completes: accepted as kim with only
        // one request seen.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.userId(), QStringLiteral("kim"));
        QCOMPARE(peer.requests().size(), std::size_t(1));
        QVERIFY(!tessaly::widgets::isWaitingForWork());
        // The busy cursor set for the request has been removed.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // The saved-id path lies under a regular file, so saving must fail; the box is Critical, the
    // dialog stays open and a guest order still works afterwards.
    void failedSaveKeepsTheDialogOpen() {
        const std::filesystem::path blocked = *mFolder / "not-a-folder";
        writeAll(blocked, "x");
        MessageBoxCatcher catcher;
        MemberLoginDialog dialog(web(), blocked / tessaly::order::web::kSavedIdFileName);
        showAndActivate(dialog);
        child<QLineEdit>(dialog, "idEdit")->setText(QStringLiteral("kim"));
        child<QLineEdit>(dialog, "passwordEdit")->setText(QStringLiteral("1234"));
        child<QCheckBox>(dialog, "saveIdCheck")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(dialog, "loginButton"), Qt::LeftButton);
        QCOMPARE(catcher.boxes().size(), std::size_t(1));
        QCOMPARE(catcher.boxes()[0].icon, QMessageBox::Critical);
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(child<QPushButton>(dialog, "guestButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.userId(), QStringLiteral("guest"));
    }

    // The id is loaded once exec() starts its modal loop; the zero-delay timer runs inside that
    // loop, checks the loaded id and presses Escape to end it.
    void execLoadsTheSavedIdAndReportsAnUnreadableFile() {
        writeAll(mSavedIdFile, "UserID=kim\r\n");
        {
            MemberLoginDialog dialog(web(), mSavedIdFile);
            QTimer::singleShot(0, &dialog, [&] {
                QCOMPARE(child<QLineEdit>(dialog, "idEdit")->text(), QStringLiteral("kim"));
                QVERIFY(child<QCheckBox>(dialog, "saveIdCheck")->isChecked());
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
            });
            QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        }
        const std::filesystem::path folder = *mFolder / "folder.cfg";
        std::filesystem::create_directory(folder);
        // The saved-id path is a folder, so reading it fails inside exec().
        MemberLoginDialog dialog(web(), folder);
        // The failure leaves exec() as a std::runtime_error, and the dialog is not left showing.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, dialog.exec());
        QVERIFY(!dialog.isVisible());
    }

    // Stops the shared service after the last test.
    void cleanupTestCase() { mService.reset(); }
};

// QTEST_MAIN creates the application object and runs the private slots as tests; the moc include
// is needed because the Q_OBJECT class lives in this source file.
QTEST_MAIN(MemberLoginDialogTest)
#include "member_login_dialog_test.moc"
