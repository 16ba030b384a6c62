#include "app/main_window.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "app/program_arguments.h"
#include "app/window_commands.h"
#include "app/window_memory.h"
#include "browse/file_uri.h"
#include "browse/ui/folder_tree.h"
#include "browse/ui/photo_browser.h"
#include "browse/ui/photo_list.h"
#include "compose/layout_catalogue.h"
#include "compose/slot_faces.h"
#include "compose/ui/canvas_view.h"
#include "edit/ui/trimming_dialog.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/rect_fitting.h"
#include "order/history/order_history.h"
#include "order/ui/member_login_dialog.h"
#include "order/ui/order_history_model.h"
#include "order/ui/order_history_window.h"
#include "support/hostile_jpegs.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

using tessaly::app::MainWindow;
using tessaly::app::MainWindowSettings;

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

// Runs act on the trimming dialog once it is the modal window; gives up (closing whatever is modal) after five
// seconds, so a test cannot hang.
void onTrimmingDialog(std::function<void(tessaly::edit::ui::TrimmingDialog*)> act) {
    auto* timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* form = qobject_cast<tessaly::edit::ui::TrimmingDialog*>(modal)) {
            timer->stop();
            timer->deleteLater();
            act(form);
        } else if (++*ticks > 500) {
            timer->stop();
            timer->deleteLater();
            if (modal != nullptr) {
                modal->close();
            }
        }
    });
    timer->start(10);
}

void clickButton(QWidget* form, const char* name) {
    auto* button = form->findChild<QAbstractButton*>(QString::fromLatin1(name));
    QVERIFY2(button != nullptr, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

QPoint centreOfItem(tessaly::browse::ui::PhotoList& list, int row) {
    return list.visualRect(list.model()->index(row, 0)).center();
}

// A layout button, found as assistive technology finds it: by its caption.
QAbstractButton* layoutButton(MainWindow& window, int tag) {
    const std::string_view caption =
        tessaly::compose::layoutCatalogue().at(static_cast<std::size_t>(tag)).buttonCaption;
    const QString name = QString::fromUtf8(caption.data(), static_cast<int>(caption.size()));
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == name) {
            return button;
        }
    }
    qFatal("no layout button %d", tag);
}

QString captionOf(const tessaly::compose::Layout& layout) {
    return QString::fromUtf8(layout.buttonCaption.data(), static_cast<int>(layout.buttonCaption.size()));
}

// The toolbar's buttons, each its command's action.
QList<QToolButton*> commandButtons(MainWindow& window) {
    QList<QToolButton*> buttons;
    for (QToolButton* button : window.findChildren<QToolButton*>()) {
        if (button->defaultAction() != nullptr) {
            buttons.append(button);
        }
    }
    return buttons;
}

// A toolbar button, found by its caption as assistive technology finds it.
QToolButton* commandButton(MainWindow& window, const QString& caption) {
    for (QToolButton* button : commandButtons(window)) {
        if (button->accessibleName() == caption) {
            return button;
        }
    }
    return nullptr;
}

// Places the photo at path into the composition's selected slot, as the window does after its decode.
bool placePhoto(tessaly::composition::Composition& composition, const std::string& path) {
    const std::vector<std::pair<int, std::string>> targets = {{composition.selectedSlot().value_or(0), path}};
    return composition.place(targets, tessaly::compose::decodePhotoFiles({path}, composition.slotBoundsOf(targets)))
        .placed();
}

QSplitter* splitter(QWidget& window, const char* name) {
    auto* found = window.findChild<QSplitter*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("no splitter %s", name);
    }
    return found;
}

// Drags the splitter's handle by offset, as the mouse does.
void dragHandle(QSplitter& splitter, QPoint offset) {
    QSplitterHandle* handle = splitter.handle(1);
    const QPoint from = handle->rect().center();
    const QPoint to = from + offset;
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QMouseEvent move(
        QEvent::MouseMove, QPointF(to), handle->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
}

tessaly::browse::ui::PhotoBrowser* photoBrowser(MainWindow& window) {
    auto* browser = window.findChild<tessaly::browse::ui::PhotoBrowser*>();
    if (browser == nullptr) {
        qFatal("no photo browser");
    }
    return browser;
}

// The photo browser starts in an empty folder, not on the desktop of whoever runs the tests.
const tessaly::testing::TempDir& emptyStartFolder() {
    static tessaly::testing::TempDir folder;
    return folder;
}

MainWindowSettings settingsWith(QString argument, std::function<std::optional<QString>(QWidget*)> login) {
    MainWindowSettings settings;
    settings.startFolder = QByteArray::fromStdString(emptyStartFolder().path().string());
    settings.firstArgument = std::move(argument);
    settings.runLogin = std::move(login);
    return settings;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
   private:
    // The user's configuration folder, where the window keeps what it remembers: one of the tests' own.
    QTemporaryDir mConfigHome;

   private slots:
    void initTestCase() {
        QVERIFY(mConfigHome.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(mConfigHome.path()));
    }

    void argumentIsTheUserWithoutLogin() {
        int logins = 0;
        MainWindow window(settingsWith("abc", [&](QWidget*) {
            ++logins;
            return std::optional<QString>("kim");
        }));
        window.show();
        QTRY_COMPARE(window.userId(), QString("abc"));
        QCOMPARE(logins, 0);
        QVERIFY(window.isVisible());
    }

    // An argument the order could never use as an id: its reason in the error box, then the login as without one.
    void refusedArgumentShowsTheReasonThenTheLogin_data() {
        QTest::addColumn<QString>("argument");
        QTest::newRow("slash") << QStringLiteral("kim/../x");
        QTest::newRow("backslash") << QStringLiteral("kim\\x");
        QTest::newRow("dot dot") << QStringLiteral("..");
        QTest::newRow("control character") << QStringLiteral("kim\x1b");
    }
    void refusedArgumentShowsTheReasonThenTheLogin() {
        QFETCH(QString, argument);
        int logins = 0;
        SeenBox box;
        answerNextBox(box, QMessageBox::Ok);
        MainWindow window(settingsWith(argument, [&](QWidget*) {
            ++logins;
            return std::optional<QString>("kim");
        }));
        window.show();
        QTRY_COMPARE(window.userId(), QString("kim"));
        QCOMPARE(logins, 1);
        QVERIFY(box.seen);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY2(box.text.startsWith(QStringLiteral("사용자 아이디")), qPrintable(box.text));
    }

    // The first argument is the id as given, whatever Qt would make of it; Qt sees what follows it.
    void firstArgumentIsKeptFromQt_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("firstArgument");
        QTest::addColumn<QStringList>("forQt");
        QTest::newRow("Qt option as id") << QStringList{"tessaly-collect", "-reverse"} << QByteArray("-reverse")
                                         << QStringList{"tessaly-collect"};
        QTest::newRow("style with its value") << QStringList{"tessaly-collect", "-style", "fusion"}
                                              << QByteArray("-style") << QStringList{"tessaly-collect", "fusion"};
        QTest::newRow("id then Qt options") << QStringList{"tessaly-collect", "kim", "-reverse"} << QByteArray("kim")
                                            << QStringList{"tessaly-collect", "-reverse"};
        QTest::newRow("no argument") << QStringList{"tessaly-collect"} << QByteArray()
                                     << QStringList{"tessaly-collect"};
    }
    void firstArgumentIsKeptFromQt() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, firstArgument);
        QFETCH(QStringList, forQt);
        std::vector<QByteArray> bytes;
        for (const QString& argument : arguments) {
            bytes.push_back(argument.toLocal8Bit());
        }
        std::vector<char*> argv;
        for (QByteArray& argument : bytes) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        tessaly::app::ProgramArguments split(static_cast<int>(arguments.size()), argv.data());
        QCOMPARE(split.firstArgument(), firstArgument);
        QStringList seen;
        for (int i = 0; i < split.qtArgumentCount(); ++i) {
            seen.push_back(QString::fromLocal8Bit(split.qtArguments()[i]));
        }
        QCOMPARE(seen, forQt);
        QCOMPARE(split.qtArguments()[split.qtArgumentCount()], nullptr);
    }

    void emptyArgumentShowsTheLoginOnce() {
        int logins = 0;
        MainWindow window(settingsWith("", [&](QWidget*) {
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
        MainWindow window(settingsWith("", [](QWidget*) { return std::optional<QString>(); }));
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
        MainWindow window(settingsWith("", [&](QWidget* parent) {
            return tessaly::order::ui::runMemberLogin(
                tessaly::order::net::ServerAddress{"127.0.0.1", 9}, dir / "Tessaly.cfg", parent);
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
        MainWindow* shown = nullptr;
        MainWindowSettings settings = settingsWith("", [&](QWidget*) {
            cursorDuringLogin = QApplication::overrideCursor() != nullptr;
            panelDuringLogin = shown->isWaitPanelShown();
            itemsDuringLogin = photoBrowser(*shown)->photoList()->count();
            return std::optional<QString>("guest");
        });
        settings.startFolder = QByteArray::fromStdString(dir.path().string());
        MainWindow window(std::move(settings));
        shown = &window;
        window.show();
        QTRY_COMPARE(window.userId(), QString("guest"));
        QVERIFY(!cursorDuringLogin);
        QVERIFY(!panelDuringLogin);
        QCOMPARE(itemsDuringLogin, 0);
        QTRY_COMPARE(photoBrowser(window)->photoList()->count(), 3);
        QVERIFY(!window.isWaiting());
    }

    // Assistive technology reads every control by its caption, and every control can take the keyboard focus.
    void everyControlIsNamedByItsCaption() {
        MainWindow window(settingsWith("abc", {}));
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

    // Each toolbar button is its command's action: caption, picture, shortcut and accessible name in one object.
    // At the window's first size every one is in sight (none folded behind the toolbar's extension) and the
    // keyboard reaches it.
    void toolbarButtonsAreTheCommandsActions_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QList<QKeySequence>>("shortcuts");
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<bool>("history");  // on the small bar beside the title, greyed out until there are steps
        for (const tessaly::compose::Layout& layout : tessaly::compose::layoutCatalogue()) {
            QTest::newRow(layout.buttonCaption.data()) << captionOf(layout) << QList<QKeySequence>() << true << false;
        }
        QTest::newRow("trim") << QStringLiteral("사진편집") << QList<QKeySequence>() << false << false;
        QTest::newRow("order") << QStringLiteral("주문하기") << QList<QKeySequence>() << false << false;
        QTest::newRow("save") << QStringLiteral("저장") << QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+S"))}
                              << false << false;
        QTest::newRow("open") << QStringLiteral("열기") << QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+O"))}
                              << false << false;
        QTest::newRow("order history") << QStringLiteral("주문내역") << QList<QKeySequence>() << false << false;
        QTest::newRow("undo") << QStringLiteral("실행 취소")
                              << QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Z"))} << false << true;
        QTest::newRow("redo") << QStringLiteral("다시 실행")
                              << QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                                     QKeySequence(QStringLiteral("Ctrl+Y"))}
                              << false << true;
    }
    void toolbarButtonsAreTheCommandsActions() {
        QFETCH(QString, caption);
        QFETCH(QList<QKeySequence>, shortcuts);
        QFETCH(bool, toggle);
        QFETCH(bool, history);
        MainWindow window(settingsWith("abc", {}));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QToolButton* button = commandButton(window, caption);
        QVERIFY(button != nullptr);
        const QAction* action = button->defaultAction();
        QCOMPARE(action->text(), caption);
        QCOMPARE(button->text(), caption);
        QCOMPARE(action->shortcuts(), shortcuts);
        QCOMPARE(action->isCheckable(), toggle);
        QCOMPARE(action->isEnabled(), !history);
        QVERIFY(!action->icon().isNull());
        QCOMPARE(button->toolButtonStyle(), history ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon);
        QCOMPARE(button->iconSize(), history ? QSize(16, 16) : QSize(32, 32));
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
        QVERIFY(button->isVisible());
        QVERIFY(window.rect().contains(QRect(button->mapTo(&window, QPoint(0, 0)), button->size())));
        QCOMPARE(commandButtons(window).size(), 15);
    }

    // Every command but undo can be used whatever the composition holds (each says itself what is missing); undo
    // only once there is a step to take back (the first layout is none; an order ends them). The chosen layout's
    // button, and only that one, shows pressed, as the title shows the layout, after every change, a question
    // answered No and a click on the pressed button alike.
    void toolbarFollowsTheComposition() {
        tessaly::testing::TempDir dir;
        tessaly::testing::writeTestJpeg(dir / "a.jpg", tessaly::testing::makePatternBitmap(1000, 1000));
        MainWindow window(settingsWith("abc", {}));
        window.show();
        const struct {
            const char* step;
            std::function<void()> act;
            bool undoable;
        } steps[] = {
            {"first", [] {}, false},
            {"layout chosen", [&] { layoutButton(window, 2)->click(); }, false},
            {"photo placed", [&] { window.onPhotoChosen(QByteArray::fromStdString((dir / "a.jpg").string())); }, true},
            {"switch answered No",
             [&] {
                 SeenBox box;
                 answerNextBox(box, QMessageBox::No);
                 layoutButton(window, 6)->click();
                 QVERIFY(box.seen);
             },
             true},
            {"pressed layout clicked", [&] { layoutButton(window, 2)->click(); }, true},
            {"ordered", [&] { window.composition().clearAfterOrder(); }, false},
            {"layout chosen by the keyboard",
             [&] {
                 QAbstractButton* button = layoutButton(window, 1);
                 button->setFocus();
                 QTest::keyClick(button, Qt::Key_Space);
             },
             true},
        };
        for (const auto& step : steps) {
            step.act();
            const tessaly::compose::Layout* layout = window.composition().layout();
            QCOMPARE(window.titleText(),
                     layout != nullptr ? QString::fromUtf8(layout->title.data(), static_cast<int>(layout->title.size()))
                                       : QStringLiteral("메뉴에서 분할사진 종류를 선택해주세요"));
            int pressed = 0;
            for (QToolButton* button : commandButtons(window)) {
                const QAction* action = button->defaultAction();
                if (action == window.keepFacesAction()) {
                    continue;  // a setting, not a command of the composition
                }
                const bool chosen = layout != nullptr && action->text() == captionOf(*layout);
                const bool enabled = button == window.undoButton()   ? step.undoable
                                     : button == window.redoButton() ? false
                                                                     : true;
                QVERIFY2(action->isEnabled() == enabled, step.step);
                QVERIFY2(action->isChecked() == chosen, step.step);
                QVERIFY2(button->isChecked() == chosen, step.step);
                pressed += button->isChecked() ? 1 : 0;
            }
            QCOMPARE(pressed, layout != nullptr ? 1 : 0);
        }
        QCOMPARE(window.composition().layout(), tessaly::compose::layoutForPhotoCount(3));
    }

    // A command with rules, as undo is added: enabled only when there is something to undo (here: photos), kept in
    // step after every change of the composition; triggered, it runs once, and a failure goes to the error box.
    void commandsFollowTheirRules() {
        tessaly::testing::TempDir dir;
        tessaly::testing::writeTestJpeg(dir / "a.jpg", tessaly::testing::makePatternBitmap(1000, 1000));
        QWidget window;
        tessaly::composition::Composition composition;
        tessaly::app::WindowCommands commands(window, composition);
        (void)composition.addListener([&](tessaly::composition::Change) { commands.follow(); });
        const tessaly::compose::Layout& four = *tessaly::compose::layoutForPhotoCount(4);
        int undone = 0;
        QAction* undo =
            commands.add({.caption = QStringLiteral("실행 취소"),
                          .icon = {},
                          .run = [&] { ++undone; },
                          .shortcuts = {QKeySequence(QKeySequence::Undo)},
                          .enabledWhen = [](const tessaly::composition::Composition& c) { return c.hasPhotos(); }});
        QAction* layout = commands.add(
            {.caption = QStringLiteral("4장 분할"),
             .icon = {},
             .run = [&] { composition.chooseLayout(four); },
             .checkedWhen = [&](const tessaly::composition::Composition& c) { return c.layout() == &four; }});
        QAction* failing =
            commands.add({.caption = QStringLiteral("실패"),
                          .icon = {},
                          .run = [] { throw std::runtime_error("할 수 없습니다"); },
                          .checkedWhen = [](const tessaly::composition::Composition&) { return false; }});
        QCOMPARE(undo->text(), QStringLiteral("실행 취소"));
        QCOMPARE(undo->toolTip(), QStringLiteral("실행 취소"));
        QCOMPARE(undo->shortcut(), QKeySequence(QKeySequence::Undo));
        QVERIFY(window.actions().contains(undo));
        QVERIFY(!undo->isCheckable());

        const struct {
            const char* step;
            std::function<void()> act;
            bool undoEnabled;
            bool layoutPressed;
        } steps[] = {
            {"new", [] {}, false, false},
            {"layout by its command", [&] { layout->trigger(); }, false, true},
            {"photo placed", [&] { QVERIFY(placePhoto(composition, (dir / "a.jpg").string())); }, true, true},
            {"pressed layout triggered", [&] { layout->trigger(); }, false, true},  // a new layout: no photos
            {"photo placed again", [&] { QVERIFY(placePhoto(composition, (dir / "a.jpg").string())); }, true, true},
            {"ordered", [&] { composition.clearAfterOrder(); }, false, true},
        };
        for (const auto& step : steps) {
            step.act();
            QVERIFY2(undo->isEnabled() == step.undoEnabled, step.step);
            QVERIFY2(layout->isChecked() == step.layoutPressed, step.step);
            // Triggered, an enabled command runs once; a disabled one not at all.
            const int before = undone;
            undo->trigger();
            QVERIFY2(undone == before + (step.undoEnabled ? 1 : 0), step.step);
        }

        SeenBox box;
        answerNextBox(box, QMessageBox::Ok);
        failing->trigger();
        QVERIFY(box.seen);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY2(box.text.startsWith(QStringLiteral("할 수 없습니다")), qPrintable(box.text));
        QVERIFY(!failing->isChecked());  // the click pressed it; its rule releases it again
    }

    // The window's place and size, both splits and the folder photos were last chosen from are kept between runs
    // in the user's configuration folder; a first run looks as the window always did.
    void windowRemembersItsPlaceSplitsAndLastPhotoFolder() {
        tessaly::testing::TempDir dir;
        const QByteArray trip = QByteArray::fromStdString((dir / "\xbf\xa9\xc7\xe0").string());  // 여행 in CP949
        std::filesystem::create_directory(trip.toStdString());
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            tessaly::testing::writeTestJpeg(trip.toStdString() + "/" + name,
                                            tessaly::testing::makePatternBitmap(1000, 1000));
        }
        const auto remembering = [] {
            MainWindowSettings settings = settingsWith("abc", {});
            settings.memory = tessaly::app::applicationSettings();
            return settings;
        };
        const QString kept = mConfigHome.filePath(QStringLiteral("Tessaly/Tessaly.conf"));
        QCOMPARE(remembering().memory->fileName(), kept);
        QFile::remove(kept);

        QRect placed;
        QList<int> browserSplit;
        QList<int> folderSplit;  // the tree's height, the list's
        {
            MainWindow first(remembering());
            first.show();
            QTRY_COMPARE(first.userId(), QString("abc"));
            // A first run: the first size, the narrow pane and its short folder tree, the start folder.
            QCOMPARE(first.size(), QSize(900, 700));
            QCOMPARE(splitter(first, "browserSplitter")->sizes().at(0), 170);
            QCOMPARE(splitter(first, "folderSplitter")->sizes().at(0), 142);
            tessaly::browse::ui::FolderTree& tree = *photoBrowser(first)->folderTree();
            QCOMPARE(tree.folderPath(tree.currentIndex()),
                     QByteArray::fromStdString(emptyStartFolder().path().string()));

            // The user moves and enlarges the window, widens the pane and gives the folder tree more rows by
            // dragging the handles, and chooses a photo from another folder.
            first.setGeometry(QRect(60, 40, 1200, 860));
            dragHandle(*splitter(first, "browserSplitter"), QPoint(230, 0));
            dragHandle(*splitter(first, "folderSplitter"), QPoint(0, 120));
            QCOMPARE(splitter(first, "browserSplitter")->sizes().at(0), 400);
            QCOMPARE(splitter(first, "folderSplitter")->sizes().at(0), 262);
            layoutButton(first, 0)->click();
            photoBrowser(first)->setFolder(trip);
            auto& list = *photoBrowser(first)->photoList();
            QCOMPARE(list.count(), 3);
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centreOfItem(list, 1));
            QVERIFY(first.canvas().slot(0).hasPhoto());
            photoBrowser(first)->setFolder(QByteArray::fromStdString(dir.path().string()));  // looked, chose nothing

            placed = first.geometry();
            browserSplit = splitter(first, "browserSplitter")->sizes();
            folderSplit = splitter(first, "folderSplitter")->sizes();
            QVERIFY(first.close());
        }
        QVERIFY(QFile::exists(kept));

        MainWindow second(remembering());
        second.show();
        QTRY_COMPARE(second.userId(), QString("abc"));
        QCOMPARE(second.geometry(), placed);
        QCOMPARE(splitter(second, "browserSplitter")->sizes(), browserSplit);
        tessaly::browse::ui::FolderTree& tree = *photoBrowser(second)->folderTree();
        QCOMPARE(tree.folderPath(tree.currentIndex()), trip);
        QTRY_COMPARE(photoBrowser(second)->photoList()->count(), 3);
        QCOMPARE(photoBrowser(second)->photoList()->selectedIndex(), 0);
        // The tree's height; the list takes the rest, less the count of thumbnails to come while it shows.
        QCOMPARE(splitter(second, "folderSplitter")->sizes().at(0), folderSplit.at(0));
    }

    // "얼굴 맞춤", on at a first run, frames the next photo placed to keep its faces; off, the centred crop. A slot
    // whose crop cuts a face found says so in the view's description. The choice is kept between runs.
    void keepFacesFramesTheNextPhotoAndIsRemembered() {
        const std::string portrait = std::string(TESSALY_TEST_DATA_DIR) + "/faces/group-portrait.jpg";
        const auto remembering = [] {
            MainWindowSettings settings = settingsWith("abc", {});
            settings.memory = tessaly::app::applicationSettings();
            return settings;
        };
        QFile::remove(mConfigHome.filePath(QStringLiteral("Tessaly/Tessaly.conf")));
        {
            MainWindow first(remembering());
            first.show();
            QTRY_COMPARE(first.userId(), QString("abc"));
            QAction* keepFaces = first.keepFacesAction();
            QVERIFY(keepFaces->isCheckable());
            QVERIFY(keepFaces->isChecked());
            auto* button = first.findChild<QToolButton*>(QStringLiteral("keepFacesButton"));
            QVERIFY(button != nullptr);
            QCOMPARE(button->accessibleName(), QStringLiteral("얼굴 맞춤"));
            QVERIFY(button->focusPolicy() & Qt::TabFocus);

            layoutButton(first, 2)->click();  // "4장 분할": landscape slots
            first.onPhotoChosen(QByteArray::fromStdString(portrait));
            button->click();  // off
            QVERIFY(!keepFaces->isChecked());
            first.onPhotoChosen(QByteArray::fromStdString(portrait));
            const tessaly::compose::PhotoSlot& framed = first.canvas().slot(0);
            const tessaly::compose::PhotoSlot& centred = first.canvas().slot(1);
            QVERIFY(!framed.history.faces.empty());
            QVERIFY(centred.history.faces.empty());
            const tessaly::imaging::Rect cover = tessaly::imaging::coverFitRect(
                framed.bounds(), {0, 0, framed.photoSize.width, framed.photoSize.height});
            QVERIFY(framed.cropRect != cover);
            QCOMPARE(centred.cropRect,
                     tessaly::imaging::coverFitRect(centred.bounds(),
                                                    {0, 0, centred.photoSize.width, centred.photoSize.height}));
            // The first slot still cuts a face (four found, at most three fit): its mark is described.
            const int cut = tessaly::compose::facesCutInSlot(framed);
            auto* view = first.findChild<tessaly::compose::ui::CanvasView*>();
            first.composition().selectSlot(0);
            QCOMPARE(
                view->accessibleDescription().contains(QString::fromStdString(tessaly::compose::facesCutText(cut))),
                cut > 0);
            QVERIFY(first.close());
        }
        MainWindow second(remembering());
        QVERIFY(!second.keepFacesAction()->isChecked());
    }

    // What cannot be used of the kept settings (a damaged file, a folder since removed) leaves the window as a
    // first run has it.
    void unusableMemoryLeavesTheFirstRunLayout() {
        tessaly::testing::TempDir dir;
        const std::shared_ptr<QSettings> memory = tessaly::app::applicationSettings();
        memory->setValue(QStringLiteral("window/geometry"), QByteArray("not a geometry"));
        memory->setValue(QStringLiteral("window/browserSplit"), QByteArray("\x01\x02"));
        memory->setValue(QStringLiteral("window/folderSplit"), 12);
        memory->setValue(QStringLiteral("photos/lastFolder"), QByteArray::fromStdString((dir / "gone").string()));
        memory->sync();
        MainWindowSettings settings = settingsWith("abc", {});
        settings.memory = tessaly::app::applicationSettings();
        MainWindow window(std::move(settings));
        window.show();
        QTRY_COMPARE(window.userId(), QString("abc"));
        QCOMPARE(window.size(), QSize(900, 700));
        QCOMPARE(splitter(window, "browserSplitter")->sizes().at(0), 170);
        QCOMPARE(splitter(window, "folderSplitter")->sizes().at(0), 142);
        tessaly::browse::ui::FolderTree& tree = *photoBrowser(window)->folderTree();
        QCOMPARE(tree.folderPath(tree.currentIndex()), QByteArray::fromStdString(emptyStartFolder().path().string()));
        QFile::remove(memory->fileName());
    }

    void oneEndWaitEndsAnyNumberOfBeginWaits() {
        MainWindow window(settingsWith("abc", {}));
        window.show();
        window.beginWait();
        window.beginWait();
        QVERIFY(window.isWaitPanelShown());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        window.endWait();
        QVERIFY(!window.isWaitPanelShown());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // The wait panel shows in the middle of the window's content, whatever the window's size.
    void waitPanelIsCentredOverTheContent_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("first size") << QSize(900, 700);
        QTest::newRow("smallest") << QSize(800, 600);
        QTest::newRow("wide") << QSize(1400, 700);
        QTest::newRow("tall") << QSize(900, 1000);
    }
    void waitPanelIsCentredOverTheContent() {
        QFETCH(QSize, size);
        MainWindow window(settingsWith("abc", {}));
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.beginWait();
        auto* panel = window.findChild<QWidget*>(QStringLiteral("waitPanel"));
        QVERIFY(panel != nullptr);
        QVERIFY(panel->isVisible());
        const QRect content = window.centralWidget()->geometry();
        QCOMPARE(window.centralWidget()->size(), size);
        const QRect shown(panel->mapTo(&window, QPoint(0, 0)), panel->size());
        QVERIFY2(content.contains(shown), qPrintable(QStringLiteral("%1,%2").arg(shown.x()).arg(shown.y())));
        QVERIFY(qAbs(shown.center().x() - content.center().x()) <= 1);
        QVERIFY(qAbs(shown.center().y() - content.center().y()) <= 1);
        window.endWait();
        QVERIFY(!panel->isVisible());
    }

    void switchingLayoutsAsksOnlyWhenPhotosWouldBeLost() {
        tessaly::testing::TempDir dir;
        tessaly::testing::writeTestJpeg(dir / "a.jpg", tessaly::testing::makePatternBitmap(1000, 1000));
        MainWindow window(settingsWith("abc", {}));
        window.show();

        layoutButton(window, 2)->click();  // 4장 분할: first choice, no question
        QCOMPARE(window.titleText(), QString("4장 분할사진"));
        QCOMPARE(window.canvas().slotList().size(), std::size_t{4});
        QCOMPARE(window.canvas().selectedSlot(), std::optional<int>(0));

        layoutButton(window, 6)->click();  // all slots empty: switches at once
        QCOMPARE(window.canvas().slotList().size(), std::size_t{8});
        layoutButton(window, 2)->click();

        window.onPhotoChosen(QByteArray::fromStdString((dir / "a.jpg").string()));
        QVERIFY(window.canvas().slot(0).hasPhoto());

        SeenBox box;
        answerNextBox(box, QMessageBox::No);
        layoutButton(window, 6)->click();
        QVERIFY(box.seen);
        QCOMPARE(box.title, QString("Warning"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.text, QString("작성중인 분할사진이 취소됩니다.\r\n취소하시겠습니까?"));
        QCOMPARE(window.canvas().slotList().size(), std::size_t{4});
        QVERIFY(window.canvas().slot(0).hasPhoto());
        QVERIFY(layoutButton(window, 2)->isChecked());
        QVERIFY(!layoutButton(window, 6)->isChecked());
        QCOMPARE(window.titleText(), QString("4장 분할사진"));

        // The pressed button of the current layout changes nothing and asks nothing.
        layoutButton(window, 2)->click();
        QVERIFY(window.canvas().slot(0).hasPhoto());

        SeenBox yes;
        answerNextBox(yes, QMessageBox::Yes);
        layoutButton(window, 6)->click();
        QVERIFY(yes.seen);
        QCOMPARE(window.canvas().slotList().size(), std::size_t{8});
        QVERIFY(window.canvas().allSlotsEmpty());
        QCOMPARE(window.titleText(), QString("8장 분할사진"));
        QVERIFY(layoutButton(window, 6)->isChecked());
    }

    void choosingAPhotoBeforeALayoutSaysSo() {
        MainWindow window(settingsWith("abc", {}));
        window.show();
        SeenBox box;
        answerNextBox(box, QMessageBox::Ok);
        window.onPhotoChosen("/nonexistent.jpg");
        QVERIFY(box.seen);
        QCOMPARE(box.text, QString("분할사진 종류를 선택해주세요"));
        QVERIFY(box.title.isEmpty());
        QCOMPARE(box.icon, QMessageBox::NoIcon);
    }

    void undecodablePhotoShowsTheErrorAndEndsTheWait() {
        tessaly::testing::TempDir dir;
        tessaly::testing::writeBytes(dir / "bad.jpg", {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'});
        MainWindow window(settingsWith("abc", {}));
        window.show();
        layoutButton(window, 0)->click();
        SeenBox box;
        answerNextBox(box, QMessageBox::Ok);
        window.onPhotoChosen(QByteArray::fromStdString((dir / "bad.jpg").string()));
        QVERIFY(box.seen);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QString("테살리 분할사진"));
        QVERIFY2(box.text.startsWith(QStringLiteral("사진을 불러올 수 없습니다.\n")), qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("지원하지 않는 사진 형식입니다")), qPrintable(box.text));
        QVERIFY(!window.isWaiting());
        QVERIFY(!window.isWaitPanelShown());
        QVERIFY(!window.canvas().slot(0).hasPhoto());
        QCOMPARE(window.canvas().selectedSlot(), std::optional<int>(0));
    }

    // A close of the window while a photo is decoded is not lost: the window closes once the decode has ended.
    void closeDuringADecodeIsCarriedOutAfterIt() {
        tessaly::testing::TempDir dir;
        // Large and progressive, so the decode is still running when the close comes.
        tessaly::testing::writeBytes(
            dir / "big.jpg",
            tessaly::testing::encodeTestJpeg(tessaly::testing::makePatternBitmap(6000, 4500), {.progressive = true}));
        MainWindow window(settingsWith("abc", {}));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        layoutButton(window, 0)->click();
        bool closedDuringTheWait = true;
        bool sawTheWait = false;
        QTimer::singleShot(0, &window, [&] {
            sawTheWait = window.isWaiting();
            closedDuringTheWait = window.close();
        });
        window.onPhotoChosen(QByteArray::fromStdString((dir / "big.jpg").string()));
        QVERIFY(sawTheWait);
        QVERIFY(!closedDuringTheWait);
        QVERIFY(window.canvas().slot(0).hasPhoto());
        QVERIFY(!window.isVisible());
    }

    void tooSmallPhotoIsRefusedWithTheMessage() {
        tessaly::testing::TempDir dir;
        // 925 x 1300 slot: 461 wide is one pixel under half.
        tessaly::testing::writeTestJpeg(dir / "small.jpg", tessaly::testing::makePatternBitmap(461, 650));
        MainWindow window(settingsWith("abc", {}));
        window.show();
        layoutButton(window, 0)->click();
        SeenBox box;
        answerNextBox(box, QMessageBox::Ok);
        window.onPhotoChosen(QByteArray::fromStdString((dir / "small.jpg").string()));
        QVERIFY(box.seen);
        QCOMPARE(box.text, QString("최소사이즈보다 작은 이미지 입니다."));
        QCOMPARE(box.title, QString("테살리 분할사진"));
        QVERIFY(!window.canvas().slot(0).hasPhoto());
    }

    // Photos named in CP949 and Latin-1, chosen with the mouse as the user does: each is placed from its own
    // bytes, a double click places once, and Revert in the trimming dialog reopens the same file.
    // Files from a file manager: onto a slot the first file goes there and that slot is selected; beside the
    // slots the files fill the empty slots in order; a file that cannot be read changes nothing.
    void filesDroppedOntoTheCanvasArePlaced() {
        tessaly::testing::TempDir dir;
        const std::vector<std::string> names = {"a b.jpg", "\xbb\xe7\xc1\xf8.jpg", "c.jpg", "d.jpg"};
        QByteArray uris;
        for (const std::string& name : names) {
            tessaly::testing::writeTestJpeg(dir / name, tessaly::testing::makePatternBitmap(1000, 1400));
            uris += QByteArray::fromStdString(tessaly::browse::fileUri((dir / name).string())) + "\r\n";
        }
        tessaly::testing::writeBytes(dir / "notes.txt", {'h', 'i'});
        MainWindow window(settingsWith("abc", {}));
        window.show();
        layoutButton(window, 2)->click();  // 4장 분할: slots 0..3

        // Dropped onto the third slot, through the view as a drag would deliver it.
        auto* view = window.findChild<tessaly::compose::ui::CanvasView*>();
        QVERIFY(view != nullptr);
        const tessaly::imaging::Rect third = view->slotScreenRect(2);
        const QPointF onThird((third.left + third.right) / 2.0, (third.top + third.bottom) / 2.0);
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"), uris);
        QDragEnterEvent enter(onThird.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(onThird, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
        QCOMPARE(window.canvas().slot(2).fileName, (dir / names[0]).string());
        QVERIFY(!window.canvas().slot(0).hasPhoto());
        QCOMPARE(window.canvas().selectedSlot(), std::optional<int>(2));

        // Beside the slots: the empty ones fill in order, the fourth file has no slot left.
        window.onFilesDropped(-1, uris);
        QCOMPARE(window.canvas().slot(0).fileName, (dir / names[0]).string());
        QCOMPARE(window.canvas().slot(1).fileName, (dir / names[1]).string());
        QCOMPARE(window.canvas().slot(3).fileName, (dir / names[2]).string());
        QCOMPARE(window.canvas().selectedSlot(), std::optional<int>(3));

        // A file that is no photo: the error box, and nothing changes.
        const auto before = window.canvas().slot(1).fileName;
        SeenBox box;
        answerNextBox(box, QMessageBox::Ok);
        window.onFilesDropped(
            1, QByteArray::fromStdString(tessaly::browse::fileUri((dir / "notes.txt").string())) + "\r\n");
        QVERIFY(box.seen);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(window.canvas().slot(1).fileName, before);
    }

    // A slot's photo dragged onto another: the two change places.
    void slotPhotoDraggedOntoAnotherSwaps() {
        tessaly::testing::TempDir dir;
        tessaly::testing::writeTestJpeg(dir / "a.jpg", tessaly::testing::makePatternBitmap(1000, 1400));
        tessaly::testing::writeTestJpeg(dir / "b.jpg", tessaly::testing::makePatternBitmap(1400, 1000));
        MainWindow window(settingsWith("abc", {}));
        window.show();
        layoutButton(window, 0)->click();
        window.onPhotoChosen(QByteArray::fromStdString((dir / "a.jpg").string()));
        window.onPhotoChosen(QByteArray::fromStdString((dir / "b.jpg").string()));
        window.onSlotDropped(0, 1);
        QCOMPARE(window.canvas().slot(0).fileName, (dir / "b.jpg").string());
        QCOMPARE(window.canvas().slot(1).fileName, (dir / "a.jpg").string());
        QCOMPARE(window.canvas().selectedSlot(), std::optional<int>(1));
    }

    // The list fills in its pictures while the window is used: a thumbnail chosen before its picture came
    // places its photo all the same, and the pictures go on arriving around the placing.
    void photoIsPlacedBeforeItsThumbnailIsMade() {
        tessaly::testing::TempDir dir;
        for (int i = 0; i < 24; ++i) {
            tessaly::testing::writeTestJpeg(dir / ("p" + std::to_string(i) + ".jpg"),
                                            tessaly::testing::makePatternBitmap(1000, 1400));
        }
        MainWindow window(settingsWith("abc", {}));
        window.show();
        layoutButton(window, 0)->click();
        auto* panel = photoBrowser(window);
        panel->setFolder(QByteArray::fromStdString(dir.path().string()));
        auto& list = *panel->photoList();
        QCOMPARE(list.count(), 24);
        QCOMPARE(panel->thumbnailsToCome(), 24);  // nothing made yet: the listing did not wait for any
        QVERIFY(!window.isWaiting());

        list.scrollTo(list.model()->index(23, 0));  // as the user scrolls down to it
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centreOfItem(list, 23));
        QVERIFY(window.canvas().slot(0).hasPhoto());
        QCOMPARE(window.canvas().slot(0).fileName, (dir / "p23.jpg").string());
        QTRY_COMPARE(panel->thumbnailsToCome(), 0);
        QVERIFY(list.hasPicture(23));
    }

    void photosNamedInOtherEncodingsArePlacedAndReverted() {
        tessaly::testing::TempDir dir;
        const std::string cp949 = (dir / "\xbb\xe7\xc1\xf8.jpg").string();  // 사진.jpg
        const std::string latin1 = (dir / "caf\xe9.jpg").string();          // café.jpg
        tessaly::testing::writeTestJpeg(cp949, tessaly::testing::makePatternBitmap(1000, 800));
        tessaly::testing::writeTestJpeg(latin1, tessaly::testing::makePatternBitmap(900, 700));
        MainWindowSettings settings = settingsWith("abc", {});
        settings.startFolder = QByteArray::fromStdString(dir.path().string());
        MainWindow window(std::move(settings));
        window.show();
        auto& list = *photoBrowser(window)->photoList();
        QTRY_COMPARE(list.count(), 2);
        QCOMPARE(list.caption(1), QStringLiteral("사진.jpg"));
        layoutButton(window, 2)->click();  // 4장 분할
        QCOMPARE(window.canvas().selectedSlot(), std::optional<int>(0));

        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centreOfItem(list, 1));
        QVERIFY(window.canvas().slot(0).hasPhoto());
        QCOMPARE(window.canvas().slot(0).fileName, cp949);
        QCOMPARE(window.canvas().selectedSlot(), std::optional<int>(1));

        // press, release, the double click's press, release: one photo, the selection one slot on.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centreOfItem(list, 0));
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, centreOfItem(list, 0));
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, centreOfItem(list, 0));
        QCOMPARE(window.canvas().slot(1).fileName, latin1);
        QVERIFY(!window.canvas().slot(2).hasPhoto());
        QCOMPARE(window.canvas().selectedSlot(), std::optional<int>(2));

        const tessaly::imaging::Bitmap file = tessaly::imaging::decodeJpegFile(cp949);
        window.composition().selectSlot(0);
        bool reverted = false;
        onTrimmingDialog([&](tessaly::edit::ui::TrimmingDialog* form) {
            clickButton(form, "mirrorVerticallyButton");
            QVERIFY(!(form->session().photo() == file));
            clickButton(form, "revertButton");
            reverted = form->session().photo() == file;
            clickButton(form, "okButton");
        });
        window.onTrimClicked();
        QVERIFY(reverted);
        QVERIFY(window.canvas().slotPhoto(0) == file);
        QVERIFY(!window.isWaiting());
    }

    void hostileFolderIsListedAndEachFileIsPlacedOrRefusedCleanly() {
        tessaly::testing::TempDir dir;
        tessaly::testing::writeHostileJpegs(dir.path());
        tessaly::testing::writeTestJpeg(dir / "good.jpg", tessaly::testing::makePatternBitmap(1000, 1400));
        MainWindow window(settingsWith("abc", {}));
        window.show();
        layoutButton(window, 0)->click();
        photoBrowser(window)->setFolder(QByteArray::fromStdString(dir.path().string()));
        auto* list = photoBrowser(window)->photoList();
        const auto hostile = tessaly::testing::hostileJpegs();
        QTRY_COMPARE(list->count(), static_cast<int>(hostile.size()) + 1);
        QVERIFY(!window.isWaiting());

        // A good photo first, so there is something that must survive every refusal.
        window.onPhotoChosen(QByteArray::fromStdString((dir / "good.jpg").string()));
        QVERIFY(window.canvas().slot(0).hasPhoto());
        window.composition().selectSlot(0);
        const tessaly::imaging::Rect keptCrop = window.canvas().slot(0).cropRect;

        for (const auto& file : hostile) {
            const QByteArray path = QByteArray::fromStdString((dir / (file.name + ".jpg")).string());
            if (file.decodable) {
                continue;  // the valid-but-odd kinds are placed by the decoder tests; here only refusals matter
            }
            SeenBox box;
            answerNextBox(box, QMessageBox::Ok);
            window.onPhotoChosen(path);
            QVERIFY2(box.seen, qPrintable(QString::fromStdString(file.name)));
            QCOMPARE(box.icon, QMessageBox::Critical);
            QVERIFY(!window.isWaiting());
            QVERIFY(window.canvas().slot(0).hasPhoto());
            QCOMPARE(window.canvas().slot(0).cropRect, keptCrop);
            QCOMPARE(window.canvas().selectedSlot(), std::optional<int>(0));
        }
    }

    // The "주문내역" button shows the history; ordering one of its orders again opens its composition (asking
    // first when that discards photos; No changes nothing), shows its layout, then runs the order.
    void orderHistoryListsTheOrdersAndOrdersOneAgain() {
        tessaly::testing::TempDir dir;
        const std::string photo = (dir / "a.jpg").string();
        tessaly::testing::writeTestJpeg(photo, tessaly::testing::makePatternBitmap(1000, 1000));
        const std::string other = (dir / "b.jpg").string();
        tessaly::testing::writeTestJpeg(other, tessaly::testing::makePatternBitmap(1100, 1000));
        const tessaly::order::history::OrderHistory history(dir / "orders");
        // Two orders of the 3장 분할 layout: an older one of b.jpg, the newest of a.jpg.
        for (const std::string& ordered : {other, photo}) {
            tessaly::composition::Composition composition;
            composition.chooseLayout(*tessaly::compose::layoutForPhotoCount(3));
            const std::vector<std::pair<int, std::string>> targets = {{0, ordered}};
            QVERIFY(
                composition
                    .place(targets, tessaly::compose::decodePhotoFiles({ordered}, composition.slotBoundsOf(targets)))
                    .placed());
            tessaly::order::history::KeptOrder kept;
            kept.record.userId = "abc";
            kept.record.quantity = 1;
            kept.record.layout = 3;
            kept.compositionDocument = composition.documentText();
            (void)history.add(kept, std::chrono::system_clock::now());
            QTest::qWait(2);  // names by the millisecond: two orders, two times
        }
        std::vector<std::string> ordered;
        int uploads = 0;
        MainWindowSettings settings = settingsWith("abc", {});
        settings.orderHistoryFolder = history.folder();
        settings.autosavePath = dir / "state" / "autosave.tessaly";
        settings.runUpload = [&](QWidget*, tessaly::composition::Composition& composition, const QString& userId) {
            ++uploads;
            QCOMPARE(composition.slotCount(), 3);
            ordered.push_back(composition.slot(0).fileName);
            QCOMPARE(userId, QStringLiteral("abc"));
        };
        MainWindow window(std::move(settings));
        window.show();
        QTRY_COMPARE(window.userId(), QString("abc"));
        layoutButton(window, 2)->click();  // 4장 분할, with a photo that ordering again would discard
        window.onPhotoChosen(QByteArray::fromStdString((dir / "a.jpg").string()));
        QVERIFY(window.canvas().slot(0).hasPhoto());

        QAbstractButton* historyButton = nullptr;
        for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
            if (button->accessibleName() == QStringLiteral("주문내역")) {
                historyButton = button;
            }
        }
        QVERIFY(historyButton != nullptr);
        QCOMPARE(historyButton->text(), QStringLiteral("주문내역"));
        QCOMPARE(historyButton->focusPolicy(), Qt::StrongFocus);

        const auto orderAgainFromTheHistory = [&] {
            historyButton->click();
            const auto windows = window.findChildren<tessaly::order::ui::OrderHistoryWindow*>();
            QCOMPARE(windows.size(), 1);
            QVERIFY(windows[0]->isVisible());
            QCOMPARE(windows[0]->model().rowCount(), 2);
            for (QPushButton* button : windows[0]->findChildren<QPushButton*>()) {
                if (button->accessibleName() == QStringLiteral("다시 주문하기")) {
                    button->click();  // on the newest order, selected at first
                }
            }
        };
        SeenBox no;
        answerNextBox(no, QMessageBox::No);
        orderAgainFromTheHistory();
        QVERIFY(no.seen);
        QCOMPARE(no.text, QString("작성중인 분할사진이 취소됩니다.\r\n취소하시겠습니까?"));
        QCOMPARE(uploads, 0);
        QVERIFY(window.canvas().slot(0).hasPhoto());

        SeenBox yes;
        answerNextBox(yes, QMessageBox::Yes);
        orderAgainFromTheHistory();
        QVERIFY(yes.seen);
        QCOMPARE(ordered, std::vector<std::string>{photo});
        QCOMPARE(uploads, 1);
        QCOMPARE(window.titleText(), QString("3장 분할사진"));
        QVERIFY(layoutButton(window, 1)->isChecked());
        QVERIFY(!layoutButton(window, 2)->isChecked());
        QTRY_VERIFY(window.findChildren<tessaly::order::ui::OrderHistoryWindow*>().isEmpty());
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
