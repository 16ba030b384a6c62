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

using tessaly::order::ServerAddress;
using tessaly::order::ui::TfrmLogin;
using tessaly::testing::DemoService;
using tessaly::testing::LoopbackPeer;
using tessaly::testing::TempDir;

namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every message box that opens while it lives is recorded and closed with its first button.
class MessageBoxCatcher {
   public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };
    MessageBoxCatcher() {
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            mBoxes.push_back({box->windowTitle(), box->text(), box->icon()});
            if (mDuringBox) {
                mDuringBox();
            }
            box->buttons().first()->click();
        });
        mTimer.start(10);
    }
    [[nodiscard]] const std::vector<Box>& boxes() const { return mBoxes; }
    void onBox(std::function<void()> action) { mDuringBox = std::move(action); }

   private:
    QTimer mTimer;
    std::vector<Box> mBoxes;
    std::function<void()> mDuringBox;
};

template <typename T>
T* child(QWidget& dialog, const char* name) {
    T* found = dialog.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("missing control %s", name);
    }
    return found;
}

}  // namespace

class LoginFrmTest : public QObject {
    Q_OBJECT

   private:
    std::unique_ptr<DemoService> mService;
    std::unique_ptr<TempDir> mFolder;
    std::filesystem::path mSavedIdFile;

    [[nodiscard]] ServerAddress web() const {
        return ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(mService->webPort())};
    }

    // Shows the dialog (FormShow runs) and makes it the active window.
    static void showAndActivate(TfrmLogin& dialog) {
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }

   private slots:
    void initTestCase() { mService = std::make_unique<DemoService>(DemoService::Options{false, "20261211153012"}); }

    void init() {
        mFolder = std::make_unique<TempDir>();
        mSavedIdFile = *mFolder / tessaly::order::web::kSavedIdFileName;
    }

    void layoutCaptionsAndTabOrder() {
        TfrmLogin dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("로그인 1.2"));
        QCOMPARE(dialog.size(), QSize(282, 120));
        auto* edtID = child<QLineEdit>(dialog, "edtID");
        auto* edtPW = child<QLineEdit>(dialog, "edtPW");
        auto* cbSave = child<QCheckBox>(dialog, "cbSave");
        auto* btnLogin = child<QPushButton>(dialog, "btnLogin");
        auto* btnGuest = child<QPushButton>(dialog, "btnGuest");
        QCOMPARE(edtID->accessibleName(), QStringLiteral("아  이  디"));
        QCOMPARE(edtPW->accessibleName(), QStringLiteral("패스워드"));
        QCOMPARE(cbSave->accessibleName(), QStringLiteral("ID저장"));
        QCOMPARE(btnLogin->accessibleName(), QStringLiteral("로 그 인"));
        QCOMPARE(btnGuest->accessibleName(), QStringLiteral("비회원 주문"));
        QCOMPARE(edtPW->echoMode(), QLineEdit::Password);
        QCOMPARE(btnLogin->mapTo(&dialog, QPoint(0, 0)), QPoint(120, 88));
        QCOMPARE(edtID->mapTo(&dialog, QPoint(0, 0)), QPoint(72, 10));
        QCOMPARE(cbSave->mapTo(&dialog, QPoint(0, 0)), QPoint(192, 10));
        QVERIFY(!cbSave->isChecked());
        // No saved id: the focus starts in edtID and Tab walks the stated order.
        QCOMPARE(dialog.focusWidget(), edtID);
        const QWidget* expected[] = {edtPW, cbSave, btnLogin, btnGuest, edtID};
        for (const QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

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
        TfrmLogin dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        QCOMPARE(child<QLineEdit>(dialog, "edtID")->text(), shown);
        QCOMPARE(child<QCheckBox>(dialog, "cbSave")->isChecked(), !shown.isEmpty());
        QCOMPARE(dialog.focusWidget(),
                 shown.isEmpty() ? child<QLineEdit>(dialog, "edtID") : child<QLineEdit>(dialog, "edtPW"));
    }

    void memberLoginTrimsSendsAndSaves() {
        writeAll(mSavedIdFile, "Skin=Blue\nuserid=old\n");
        const std::size_t before = mService->requestLines().size();
        TfrmLogin dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        QCOMPARE(child<QLineEdit>(dialog, "edtID")->text(), QStringLiteral("old"));
        child<QLineEdit>(dialog, "edtID")->setText(QStringLiteral("  kim \t"));
        QTest::keyClicks(child<QLineEdit>(dialog, "edtPW"), QStringLiteral(" 1234 "));
        QTest::keyClick(child<QLineEdit>(dialog, "edtPW"), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.userId(), QStringLiteral("kim"));
        QCOMPARE(readAll(mSavedIdFile), std::string("Skin=Blue\r\nUserID=kim\r\n"));
        const std::vector<std::string> lines = mService->requestLines();
        QCOMPARE(lines.size(), before + 1);
        QCOMPARE(QString::fromStdString(lines.back()),
                 QStringLiteral("GET /app_login.php?userid=kim&pass=1234 HTTP/1.1"));
    }

    void loginWithoutSaveLeavesTheFileAlone() {
        TfrmLogin dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        child<QLineEdit>(dialog, "edtID")->setText(QStringLiteral("demo"));
        child<QLineEdit>(dialog, "edtPW")->setText(QStringLiteral("demo"));
        QTest::mouseClick(child<QPushButton>(dialog, "btnLogin"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.userId(), QStringLiteral("demo"));
        QVERIFY(!std::filesystem::exists(mSavedIdFile));
    }

    void wrongPasswordShowsTheMessageAndStaysOpen() {
        MessageBoxCatcher catcher;
        TfrmLogin dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        child<QLineEdit>(dialog, "edtID")->setText(QStringLiteral("kim"));
        child<QLineEdit>(dialog, "edtPW")->setText(QStringLiteral("4321"));
        child<QCheckBox>(dialog, "cbSave")->setChecked(true);
        child<QPushButton>(dialog, "btnLogin")->setFocus();
        QTest::keyClick(child<QPushButton>(dialog, "btnLogin"), Qt::Key_Return);
        QCOMPARE(catcher.boxes().size(), std::size_t(1));
        QCOMPARE(catcher.boxes()[0].text, QStringLiteral("아이디 또는 패스워드 를 찾을 수 없습니다."));
        QCOMPARE(catcher.boxes()[0].title, QStringLiteral("테살리 분할사진"));
        QCOMPARE(catcher.boxes()[0].icon, QMessageBox::NoIcon);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.userId(), QString());
        QCOMPARE(dialog.focusWidget(), child<QLineEdit>(dialog, "edtID"));
        QCOMPARE(child<QLineEdit>(dialog, "edtID")->text(), QStringLiteral("kim"));
        QCOMPARE(child<QLineEdit>(dialog, "edtPW")->text(), QStringLiteral("4321"));
        QVERIFY(!std::filesystem::exists(mSavedIdFile));
    }

    // An id the order could never use, typed or from the saved-id file, is refused with its reason before any
    // request; the dialog stays open for another id or a guest order.
    void unusableIdIsRefusedWithNothingSent_data() {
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
        TfrmLogin dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        if (!typed.isEmpty()) {
            child<QLineEdit>(dialog, "edtID")->setText(typed);
        }
        child<QLineEdit>(dialog, "edtPW")->setText(QStringLiteral("1234"));
        QTest::mouseClick(child<QPushButton>(dialog, "btnLogin"), Qt::LeftButton);
        QCOMPARE(catcher.boxes().size(), std::size_t(1));
        QCOMPARE(catcher.boxes()[0].icon, QMessageBox::Critical);
        QVERIFY2(catcher.boxes()[0].text.startsWith(message), qPrintable(catcher.boxes()[0].text));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.userId(), QString());
        QCOMPARE(dialog.focusWidget(), child<QLineEdit>(dialog, "edtID"));
        QCOMPARE(mService->requestLines().size(), before);
    }

    void guestIgnoresIdAndFile() {
        TfrmLogin dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        child<QLineEdit>(dialog, "edtID")->setText(QStringLiteral("kim"));
        child<QCheckBox>(dialog, "cbSave")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(dialog, "btnGuest"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.userId(), QStringLiteral("guest"));
        QVERIFY(!std::filesystem::exists(mSavedIdFile));
    }

    void escapeCancels_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("in edtID") << QStringLiteral("edtID");
        QTest::newRow("in edtPW") << QStringLiteral("edtPW");
        QTest::newRow("on cbSave") << QStringLiteral("cbSave");
        QTest::newRow("on btnGuest") << QStringLiteral("btnGuest");
    }

    void escapeCancels() {
        QFETCH(QString, focus);
        TfrmLogin dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        auto* control = dialog.findChild<QWidget*>(focus);
        QVERIFY(control != nullptr);
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.userId(), QString());
    }

    void enterWithEmptyIdOrPasswordSendsNothing() {
        const std::size_t before = mService->requestLines().size();
        TfrmLogin dialog(web(), mSavedIdFile);
        showAndActivate(dialog);
        auto* edtID = child<QLineEdit>(dialog, "edtID");
        auto* edtPW = child<QLineEdit>(dialog, "edtPW");
        edtPW->setFocus();
        QTest::keyClicks(edtPW, QStringLiteral("1234"));
        edtID->setText(QStringLiteral("   "));
        QTest::keyClick(edtPW, Qt::Key_Return);
        QCOMPARE(dialog.focusWidget(), edtID);
        QVERIFY(dialog.isVisible());

        edtID->setText(QStringLiteral("kim"));
        edtPW->setText(QStringLiteral(" \t"));
        QTest::keyClick(edtID, Qt::Key_Enter);
        QCOMPARE(dialog.focusWidget(), edtPW);
        QVERIFY(dialog.isVisible());
        QCOMPARE(mService->requestLines().size(), before);
    }

    void transportFailureGoesToTheErrorBox() {
        tessaly::testing::RefusingPort refusing;
        MessageBoxCatcher catcher;
        TfrmLogin dialog(ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(refusing.port())}, mSavedIdFile);
        showAndActivate(dialog);
        child<QLineEdit>(dialog, "edtID")->setText(QStringLiteral("kim"));
        child<QLineEdit>(dialog, "edtPW")->setText(QStringLiteral("1234"));
        QTest::mouseClick(child<QPushButton>(dialog, "btnLogin"), Qt::LeftButton);
        QCOMPARE(catcher.boxes().size(), std::size_t(1));
        QCOMPARE(catcher.boxes()[0].icon, QMessageBox::Critical);
        QCOMPARE(catcher.boxes()[0].text,
                 QStringLiteral("웹 서버 127.0.0.1:%1에 연결할 수 없습니다: Connection refused.").arg(refusing.port()));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.userId(), QString());
        QVERIFY(!tessaly::widgets::isWaitingForWork());
    }

    void serverErrorAndRedirectGoToTheErrorBox() {
        LoopbackPeer peer(
            {{LoopbackPeer::Script::Action::Reply, LoopbackPeer::reply("HTTP/1.1 500 Internal Server Error", "OK"), {}},
             {LoopbackPeer::Script::Action::Reply,
              LoopbackPeer::reply("HTTP/1.1 302 Found", "", "Location: /x\r\n"),
              {}}});
        MessageBoxCatcher catcher;
        TfrmLogin dialog(ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(peer.port())}, mSavedIdFile);
        showAndActivate(dialog);
        child<QLineEdit>(dialog, "edtID")->setText(QStringLiteral("kim"));
        child<QLineEdit>(dialog, "edtPW")->setText(QStringLiteral("1234"));
        QTest::mouseClick(child<QPushButton>(dialog, "btnLogin"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(dialog, "btnLogin"), Qt::LeftButton);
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
        TfrmLogin dialog(ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(peer.port())}, mSavedIdFile);
        dialog.httpLogin().setInactivityTimeout(std::chrono::milliseconds(300));
        showAndActivate(dialog);
        child<QLineEdit>(dialog, "edtID")->setText(QStringLiteral("kim"));
        child<QLineEdit>(dialog, "edtPW")->setText(QStringLiteral("1234"));
        QTest::mouseClick(child<QPushButton>(dialog, "btnLogin"), Qt::LeftButton);
        QCOMPARE(catcher.boxes().size(), std::size_t(1));
        QCOMPARE(catcher.boxes()[0].text, QStringLiteral("웹 서버가 응답하지 않습니다 (응답 시간 초과)"));
        QVERIFY(dialog.isVisible());
    }

    void inputIsIgnoredWhileTheRequestRuns() {
        LoopbackPeer peer({{LoopbackPeer::Script::Action::Reply,
                            LoopbackPeer::reply("HTTP/1.1 200 OK", "OK"),
                            std::chrono::milliseconds(400)}});
        TfrmLogin dialog(ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(peer.port())}, mSavedIdFile);
        showAndActivate(dialog);
        child<QLineEdit>(dialog, "edtID")->setText(QStringLiteral("kim"));
        child<QLineEdit>(dialog, "edtPW")->setText(QStringLiteral("1234"));
        bool sawRunning = false;
        QString typedDuringRequest;
        QTimer::singleShot(100, &dialog, [&] {
            sawRunning = tessaly::widgets::isWaitingForWork();
            // A second click, Escape, a guest click and the close box: all ignored while the request runs.
            QTest::mouseClick(child<QPushButton>(dialog, "btnLogin"), Qt::LeftButton);
            QTest::keyClick(child<QLineEdit>(dialog, "edtPW"), Qt::Key_Escape);
            QTest::mouseClick(child<QPushButton>(dialog, "btnGuest"), Qt::LeftButton);
            dialog.close();
            QVERIFY(dialog.isVisible());
            // Typing does not change what is being sent.
            QTest::keyClicks(child<QLineEdit>(dialog, "edtID"), QStringLiteral("xyz"));
            typedDuringRequest = child<QLineEdit>(dialog, "edtID")->text();
        });
        QTest::mouseClick(child<QPushButton>(dialog, "btnLogin"), Qt::LeftButton);
        QVERIFY(sawRunning);
        QCOMPARE(typedDuringRequest, QStringLiteral("kim"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.userId(), QStringLiteral("kim"));
        QCOMPARE(peer.requests().size(), std::size_t(1));
        QVERIFY(!tessaly::widgets::isWaitingForWork());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void failedSaveKeepsTheDialogOpen() {
        const std::filesystem::path blocked = *mFolder / "not-a-folder";
        writeAll(blocked, "x");
        MessageBoxCatcher catcher;
        TfrmLogin dialog(web(), blocked / tessaly::order::web::kSavedIdFileName);
        showAndActivate(dialog);
        child<QLineEdit>(dialog, "edtID")->setText(QStringLiteral("kim"));
        child<QLineEdit>(dialog, "edtPW")->setText(QStringLiteral("1234"));
        child<QCheckBox>(dialog, "cbSave")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(dialog, "btnLogin"), Qt::LeftButton);
        QCOMPARE(catcher.boxes().size(), std::size_t(1));
        QCOMPARE(catcher.boxes()[0].icon, QMessageBox::Critical);
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(child<QPushButton>(dialog, "btnGuest"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.userId(), QStringLiteral("guest"));
    }

    void execLoadsTheSavedIdAndReportsAnUnreadableFile() {
        writeAll(mSavedIdFile, "UserID=kim\r\n");
        {
            TfrmLogin dialog(web(), mSavedIdFile);
            QTimer::singleShot(0, &dialog, [&] {
                QCOMPARE(child<QLineEdit>(dialog, "edtID")->text(), QStringLiteral("kim"));
                QVERIFY(child<QCheckBox>(dialog, "cbSave")->isChecked());
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
            });
            QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        }
        const std::filesystem::path folder = *mFolder / "folder.cfg";
        std::filesystem::create_directory(folder);
        TfrmLogin dialog(web(), folder);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, dialog.exec());
        QVERIFY(!dialog.isVisible());
    }

    void cleanupTestCase() { mService.reset(); }
};

QTEST_MAIN(LoginFrmTest)
#include "member_login_dialog_test.moc"
