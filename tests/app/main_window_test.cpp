#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "app/main_window.h"
#include "browse/ui/image_select_panel.h"
#include "browse/ui/image_selector.h"
#include "order/ui/member_login_dialog.h"
#include "support/hostile_jpegs.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

using tessaly::app::MainWindowSettings;
using tessaly::app::TTessaly_Collect;

namespace {

// Answers the next modal message box with the given button and remembers what it said.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
};

void answerNextBox(SeenBox& seen, QMessageBox::StandardButton answer) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        seen = {box->windowTitle(), box->text(), box->icon(), true};
        QAbstractButton* button = box->button(answer);
        if (button == nullptr && !box->buttons().isEmpty()) {
            button = box->buttons().first();
        }
        button->click();
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

// The photo browser starts in an empty folder, not on the desktop of whoever runs the tests.
const tessaly::testing::TempDir& emptyStartFolder() {
    static tessaly::testing::TempDir folder;
    return folder;
}

MainWindowSettings settingsWith(QString argument, std::function<std::optional<QString>(QWidget*)> login) {
    MainWindowSettings settings;
    settings.startFolder = QString::fromStdString(emptyStartFolder().path().string());
    settings.firstArgument = std::move(argument);
    settings.runLogin = std::move(login);
    return settings;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void argumentIsTheUserWithoutLogin() {
        int logins = 0;
        TTessaly_Collect window(settingsWith("abc", [&](QWidget*) {
            ++logins;
            return std::optional<QString>("kim");
        }));
        window.show();
        QTRY_COMPARE(window.userId(), QString("abc"));
        QCOMPARE(logins, 0);
        QVERIFY(window.isVisible());
    }

    void emptyArgumentShowsTheLoginOnce() {
        int logins = 0;
        TTessaly_Collect window(settingsWith("", [&](QWidget*) {
            ++logins;
            return std::optional<QString>("guest");
        }));
        window.show();
        QTRY_COMPARE(window.userId(), QString("guest"));
        // Hiding and showing again (as around a modal dialog) does not ask again.
        window.hide();
        window.show();
        QTest::qWait(20);
        QCOMPARE(logins, 1);
    }

    void cancelledLoginEndsTheProgramQuietly() {
        TTessaly_Collect window(settingsWith("", [](QWidget*) { return std::optional<QString>(); }));
        window.show();
        QTRY_VERIFY(!window.isVisible());
        QVERIFY(window.userId().isEmpty());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // A saved-id file that exists but cannot be read (here a folder of that name): the error box says so, and
    // the program ends as it does whenever no id results. No window is left running without a user.
    void unreadableSavedIdFileEndsTheProgramAfterTheErrorBox() {
        tessaly::testing::TempDir dir;
        QDir().mkpath(QString::fromStdString((dir / "Tessaly.cfg").string()));
        TTessaly_Collect window(settingsWith("", [&](QWidget* parent) {
            return tessaly::order::ui::runMemberLogin(
                tessaly::order::ServerAddress{"127.0.0.1", 9}, dir / "Tessaly.cfg", parent);
        }));
        SeenBox box;
        answerNextBox(box, QMessageBox::Ok);
        window.show();
        QTRY_VERIFY(box.seen);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY2(box.text.contains(QStringLiteral("Tessaly.cfg")), qPrintable(box.text));
        QTRY_VERIFY(!window.isVisible());
        QVERIFY(window.userId().isEmpty());
    }

    // The login dialog never opens inside a listing's wait: no wait cursor, no wait panel, and the first folder
    // is listed once the user is known.
    void loginComesBeforeTheFirstListing() {
        tessaly::testing::TempDir dir;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            tessaly::testing::writeTestJpeg(dir / name, tessaly::testing::makePatternBitmap(800, 600));
        }
        bool cursorDuringLogin = true;
        bool panelDuringLogin = true;
        int itemsDuringLogin = -1;
        TTessaly_Collect* shown = nullptr;
        MainWindowSettings settings = settingsWith("", [&](QWidget*) {
            cursorDuringLogin = QApplication::overrideCursor() != nullptr;
            panelDuringLogin = shown->waitPanel()->isVisible();
            itemsDuringLogin = shown->photoBrowser()->imageSelector()->count();
            return std::optional<QString>("guest");
        });
        settings.startFolder = QString::fromStdString(dir.path().string());
        TTessaly_Collect window(std::move(settings));
        shown = &window;
        window.show();
        QTRY_COMPARE(window.userId(), QString("guest"));
        QVERIFY(!cursorDuringLogin);
        QVERIFY(!panelDuringLogin);
        QCOMPARE(itemsDuringLogin, 0);
        QTRY_COMPARE(window.photoBrowser()->imageSelector()->count(), 3);
        QVERIFY(!window.isWaiting());
    }

    // Assistive technology reads every control by its caption, and every control can take the keyboard focus.
    void everyControlIsNamedByItsCaption() {
        TTessaly_Collect window(settingsWith("abc", {}));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<QAbstractButton*> buttons = window.findChildren<QAbstractButton*>();
        QVERIFY(buttons.size() >= 9);  // seven layouts, trim, order
        for (QAbstractButton* button : buttons) {
            if (!button->isVisible()) {
                continue;
            }
            const QString caption = button->text().remove(QLatin1Char('&'));
            QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(caption));
            if (!caption.isEmpty()) {
                QCOMPARE(button->accessibleName(), caption);
            }
            QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(caption));
        }
        for (const QString& caption : {QStringLiteral("2장 분할"), QStringLiteral("8장 분할")}) {
            bool found = false;
            for (QAbstractButton* button : buttons) {
                found = found || button->accessibleName() == caption;
            }
            QVERIFY2(found, qPrintable(caption));
        }
    }

    void oneEndWaitEndsAnyNumberOfBeginWaits() {
        TTessaly_Collect window(settingsWith("abc", {}));
        window.show();
        window.BeginWait();
        window.BeginWait();
        QVERIFY(window.waitPanel()->isVisible());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        window.EndWait();
        QVERIFY(!window.waitPanel()->isVisible());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void switchingLayoutsAsksOnlyWhenPhotosWouldBeLost() {
        tessaly::testing::TempDir dir;
        tessaly::testing::writeTestJpeg(dir / "a.jpg", tessaly::testing::makePatternBitmap(1000, 1000));
        TTessaly_Collect window(settingsWith("abc", {}));
        window.show();

        window.layoutButton(2)->click();  // 4장 분할: first choice, no question
        QCOMPARE(window.titleText(), QString("4장 분할사진"));
        QCOMPARE(window.canvas().slotList().size(), std::size_t{4});
        QCOMPARE(window.canvas().SelectedSlot(), std::optional<int>(0));

        window.layoutButton(6)->click();  // all slots empty: switches at once
        QCOMPARE(window.canvas().slotList().size(), std::size_t{8});
        window.layoutButton(2)->click();

        window.ImageSelectorImageSelect(QString::fromStdString((dir / "a.jpg").string()));
        QVERIFY(window.canvas().slot(0).hasPhoto());

        SeenBox box;
        answerNextBox(box, QMessageBox::No);
        window.layoutButton(6)->click();
        QVERIFY(box.seen);
        QCOMPARE(box.title, QString("Warning"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.text, QString("작성중인 분할사진이 취소됩니다.\r\n취소하시겠습니까?"));
        QCOMPARE(window.canvas().slotList().size(), std::size_t{4});
        QVERIFY(window.canvas().slot(0).hasPhoto());
        QVERIFY(window.layoutButton(2)->isChecked());
        QVERIFY(!window.layoutButton(6)->isChecked());
        QCOMPARE(window.titleText(), QString("4장 분할사진"));

        // The pressed button of the current layout changes nothing and asks nothing.
        window.layoutButton(2)->click();
        QVERIFY(window.canvas().slot(0).hasPhoto());

        SeenBox yes;
        answerNextBox(yes, QMessageBox::Yes);
        window.layoutButton(6)->click();
        QVERIFY(yes.seen);
        QCOMPARE(window.canvas().slotList().size(), std::size_t{8});
        QVERIFY(window.canvas().AllSlotsEmpty());
        QCOMPARE(window.titleText(), QString("8장 분할사진"));
        QVERIFY(window.layoutButton(6)->isChecked());
    }

    void choosingAPhotoBeforeALayoutSaysSo() {
        TTessaly_Collect window(settingsWith("abc", {}));
        window.show();
        SeenBox box;
        answerNextBox(box, QMessageBox::Ok);
        window.ImageSelectorImageSelect("/nonexistent.jpg");
        QVERIFY(box.seen);
        QCOMPARE(box.text, QString("분할사진 종류를 선택해주세요"));
        QVERIFY(box.title.isEmpty());
        QCOMPARE(box.icon, QMessageBox::NoIcon);
    }

    void undecodablePhotoShowsTheErrorAndEndsTheWait() {
        tessaly::testing::TempDir dir;
        tessaly::testing::writeBytes(dir / "bad.jpg", {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'});
        TTessaly_Collect window(settingsWith("abc", {}));
        window.show();
        window.layoutButton(0)->click();
        SeenBox box;
        answerNextBox(box, QMessageBox::Ok);
        window.ImageSelectorImageSelect(QString::fromStdString((dir / "bad.jpg").string()));
        QVERIFY(box.seen);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QString("테살리 분할사진"));
        QVERIFY2(box.text.startsWith(QStringLiteral("사진을 불러올 수 없습니다.\n")), qPrintable(box.text));
        QVERIFY2(box.text.contains("Not a JPEG file"), qPrintable(box.text));
        QVERIFY(!window.isWaiting());
        QVERIFY(!window.waitPanel()->isVisible());
        QVERIFY(!window.canvas().slot(0).hasPhoto());
        QCOMPARE(window.canvas().SelectedSlot(), std::optional<int>(0));
    }

    void tooSmallPhotoIsRefusedWithTheMessage() {
        tessaly::testing::TempDir dir;
        // 925 x 1300 slot: 461 wide is one pixel under half.
        tessaly::testing::writeTestJpeg(dir / "small.jpg", tessaly::testing::makePatternBitmap(461, 650));
        TTessaly_Collect window(settingsWith("abc", {}));
        window.show();
        window.layoutButton(0)->click();
        SeenBox box;
        answerNextBox(box, QMessageBox::Ok);
        window.ImageSelectorImageSelect(QString::fromStdString((dir / "small.jpg").string()));
        QVERIFY(box.seen);
        QCOMPARE(box.text, QString("최소사이즈보다 작은 이미지 입니다."));
        QCOMPARE(box.title, QString("테살리 분할사진"));
        QVERIFY(!window.canvas().slot(0).hasPhoto());
    }

    void hostileFolderIsListedAndEachFileIsPlacedOrRefusedCleanly() {
        tessaly::testing::TempDir dir;
        tessaly::testing::writeHostileJpegs(dir.path());
        tessaly::testing::writeTestJpeg(dir / "good.jpg", tessaly::testing::makePatternBitmap(1000, 1400));
        TTessaly_Collect window(settingsWith("abc", {}));
        window.show();
        window.layoutButton(0)->click();
        window.photoBrowser()->setFolder(QString::fromStdString(dir.path().string()));
        auto* list = window.photoBrowser()->imageSelector();
        const auto hostile = tessaly::testing::hostileJpegs();
        QTRY_COMPARE(list->count(), static_cast<int>(hostile.size()) + 1);
        QVERIFY(!window.isWaiting());

        // A good photo first, so there is something that must survive every refusal.
        window.ImageSelectorImageSelect(QString::fromStdString((dir / "good.jpg").string()));
        QVERIFY(window.canvas().slot(0).hasPhoto());
        window.canvas().SelectSlot(0);
        const tessaly::imaging::Rect keptCrop = window.canvas().slot(0).CropRect;

        for (const auto& file : hostile) {
            const QString path = QString::fromStdString((dir / (file.name + ".jpg")).string());
            if (file.decodable) {
                continue;  // the valid-but-odd kinds are placed by the decoder tests; here only refusals matter
            }
            SeenBox box;
            answerNextBox(box, QMessageBox::Ok);
            window.ImageSelectorImageSelect(path);
            QVERIFY2(box.seen, qPrintable(QString::fromStdString(file.name)));
            QCOMPARE(box.icon, QMessageBox::Critical);
            QVERIFY(!window.isWaiting());
            QVERIFY(window.canvas().slot(0).hasPhoto());
            QCOMPARE(window.canvas().slot(0).CropRect, keptCrop);
            QCOMPARE(window.canvas().SelectedSlot(), std::optional<int>(0));
        }
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
