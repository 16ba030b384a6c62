// The window keeps its composition: autosaved after each change, continued after the client was killed, saved to
// and opened from .tessaly files through the toolbar and the keyboard.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include "app/main_window.h"
#include "app/program_arguments.h"
#include "compose/layout_catalogue.h"
#include "document/autosave.h"
#include "document/composition_document.h"
#include "document/composition_restore.h"
#include "edit/trim_session.h"
#include "files/durable_write.h"
#include "files/file_bytes.h"
#include "imaging/brightness.h"
#include "imaging/jpeg_encoder.h"
#include "support/placed_photos.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace {

namespace fs = std::filesystem;
using tessaly::app::MainWindow;
using tessaly::app::MainWindowSettings;

// What the fake dialogs were asked and answer.
struct Dialogs {
    std::vector<QString> questions;
    bool answer = true;
    QString savePath;
    QString openPath;
    int savePathsAsked = 0;
    int openPathsAsked = 0;
    std::vector<QString> messages;
    std::vector<QString> errors;
};

MainWindowSettings settingsFor(const fs::path& startFolder, const fs::path& autosave, Dialogs& dialogs) {
    MainWindowSettings settings;
    settings.startFolder = QByteArray::fromStdString(startFolder.string());
    settings.firstArgument = QStringLiteral("kim");
    settings.autosavePath = autosave;
    settings.keeperDialogs.askYesNo = [&dialogs](QWidget*, const QString& question) {
        dialogs.questions.push_back(question);
        return dialogs.answer;
    };
    settings.keeperDialogs.chooseSavePath = [&dialogs](QWidget*) {
        ++dialogs.savePathsAsked;
        return dialogs.savePath;
    };
    settings.keeperDialogs.chooseOpenPath = [&dialogs](QWidget*) {
        ++dialogs.openPathsAsked;
        return dialogs.openPath;
    };
    settings.keeperDialogs.showMessage = [&dialogs](QWidget*, const QString& text) {
        dialogs.messages.push_back(text);
    };
    settings.keeperDialogs.showError = [&dialogs](QWidget*, const char* lead, const QString& reason) {
        dialogs.errors.push_back(QString::fromUtf8(lead) + QLatin1Char('\n') + reason);
    };
    return settings;
}

// A layout button, found by its caption as assistive technology finds it.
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

std::vector<std::string> writePhotos(const fs::path& folder, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const fs::path path = folder / ("photo" + std::to_string(i) + ".jpg");
        tessaly::testing::writeTestJpeg(path, tessaly::testing::makePatternBitmap(1000 + 30 * i, 1300 - 20 * i));
        paths.push_back(path.string());
    }
    return paths;
}

// What a user does in the window: a layout, photos chosen one after another, two slots trimmed, a swap.
void work(MainWindow& window, const std::vector<std::string>& photos) {
    layoutButton(window, 2)->click();  // "4장 분할"
    for (const std::string& p : photos) {
        window.onPhotoChosen(QByteArray::fromStdString(p));
    }
    for (int index : {0, 3}) {
        tessaly::testing::trimSlot(window.composition(), index, [](tessaly::edit::TrimSession& session) {
            (void)session.rotateClockwise();
            session.adjustBrightness(tessaly::imaging::kBrighter);
            session.flipVertical();
            session.beginDrag(tessaly::edit::DragKind::Move);
            session.dragBy(12.0f, 7.0f);
        });
    }
    window.onSlotDropped(1, 2);
}

std::vector<std::uint8_t> printOf(const tessaly::compose::CompositionCanvas& canvas) {
    return tessaly::imaging::encodeJpeg(canvas.flattenCanvas());
}

// The client killed in the middle of its work: run as a child of the test, it works, writes its print and says
// so, then keeps running until the test kills it.
int runKilledClient(const fs::path& folder) {
    Dialogs dialogs;
    MainWindow window(settingsFor(folder, folder / "state/autosave.tessaly", dialogs));
    window.show();
    while (window.userId() != QStringLiteral("kim")) {
        QTest::qWait(10);
    }
    work(window, writePhotos(folder, 4));
    const std::vector<std::uint8_t> print = printOf(window.canvas());
    window.keeper()->keepNow();
    window.keeper()->waitForAutosave();
    tessaly::files::writeFileAtomically(folder / "print.jpg", print.data(), print.size());
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}

fs::path printFile(const fs::path& folder, int step) {
    return folder / ("print" + std::to_string(step) + ".jpg");
}

// The client killed after the user's steps, each of which can be undone: a layout, four photos dropped at once,
// one photo trimmed, another brightened, and a switch to another layout that discards them (answered 예). The
// print after each step goes to a file for the test to compare with.
int runHistoryClient(const fs::path& folder) {
    Dialogs dialogs;
    MainWindow window(settingsFor(folder, folder / "state/autosave.tessaly", dialogs));
    window.show();
    while (window.userId() != QStringLiteral("kim")) {
        QTest::qWait(10);
    }
    tessaly::composition::Composition& composition = window.composition();
    QByteArray uriList;
    for (const std::string& path : writePhotos(folder, 4)) {
        uriList += QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded() + "\r\n";
    }
    const std::function<void()> steps[] = {
        [&] { layoutButton(window, 2)->click(); },  // "4장 분할"
        [&] { window.onFilesDropped(-1, uriList); },
        [&] {
            tessaly::testing::trimSlot(composition, 0, [](tessaly::edit::TrimSession& session) {
                (void)session.rotateClockwise();
                session.beginDrag(tessaly::edit::DragKind::Move);
                session.dragBy(12.0f, 7.0f);
            });
        },
        [&] {
            tessaly::testing::trimSlot(composition, 1, [](tessaly::edit::TrimSession& session) {
                session.adjustBrightness(tessaly::imaging::kBrighter);
                session.adjustBrightness(tessaly::imaging::kBrighter);
            });
        },
        [&] {
            QTimer::singleShot(0, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    box->button(QMessageBox::Yes)->click();
                }
            });
            layoutButton(window, 0)->click();  // "2장 분할", its question answered 예
        },
    };
    int step = 0;
    for (const std::function<void()>& act : steps) {
        act();
        const std::vector<std::uint8_t> print = printOf(window.canvas());
        tessaly::files::writeFileAtomically(printFile(folder, step++), print.data(), print.size());
    }
    window.keeper()->keepNow();
    window.keeper()->waitForAutosave();
    std::printf("ready %zu\n", composition.undoCount());
    std::fflush(stdout);
    return QApplication::exec();
}

// Starts the test's own program as the client `mode` names, in folder, and kills it with SIGKILL once it says it is
// ready. What it said.
QByteArray killWhenReady(const char* mode, const fs::path& folder) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(mode), QString::fromStdString(folder.string()));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted()) {
        return {};
    }
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (!said.contains('\n') && waited.elapsed() < 60000) {
        (void)child.waitForReadyRead(100);
        said += child.readAllStandardOutput();
    }
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    (void)child.waitForFinished();
    return child.exitStatus() == QProcess::CrashExit ? said : QByteArray();
}
}  // namespace

class CompositionFilesTest : public QObject {
    Q_OBJECT
   private Q_SLOTS:
    // kill -9 after placing and trimming photos; the next start asks once, 예 brings back the composition exactly.
    void aKilledClientsWorkIsContinuedAfterYes() {
        tessaly::testing::TempDir dir;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TESSALY_TEST_KILLED_CLIENT"), QString::fromStdString(dir.path().string()));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("ready"), 60000);
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        Dialogs dialogs;
        MainWindow window(settingsFor(dir.path(), dir / "state/autosave.tessaly", dialogs));
        window.show();
        QTRY_COMPARE(dialogs.questions.size(), std::size_t{1});
        QCOMPARE(dialogs.questions[0], QString::fromUtf8(tessaly::document::kRecoveryQuestion));
        QVERIFY(window.canvas().allSlotsFilled());
        QCOMPARE(window.titleText(), QStringLiteral("4장 분할사진"));
        QVERIFY(layoutButton(window, 2)->isChecked());
        QVERIFY(printOf(window.canvas()) == tessaly::files::readFileBytes(dir / "print.jpg"));
        QVERIFY(dialogs.messages.empty());
        QVERIFY(dialogs.errors.empty());
    }

    // After kill -9 and a restart the history is there: Ctrl+Z takes the composition back step by step to the first
    // print, the discarded photos returning with their edits, and Ctrl+Shift+Z and Ctrl+Y forward again, the buttons,
    // title and layout button following.
    void theHistorySurvivesAKill() {
        tessaly::testing::TempDir dir;
        QCOMPARE(killWhenReady("TESSALY_TEST_HISTORY_CLIENT", dir.path()), QByteArray("ready 4\n"));

        Dialogs dialogs;
        MainWindow window(settingsFor(dir.path(), dir / "state/autosave.tessaly", dialogs));
        window.show();
        QTRY_COMPARE(dialogs.questions.size(), std::size_t{1});
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto showsStep = [&](int step) {
            const bool switched = step == 4;
            return printOf(window.canvas()) == tessaly::files::readFileBytes(printFile(dir.path(), step)) &&
                   window.titleText() == (switched ? QStringLiteral("2장 분할사진") : QStringLiteral("4장 분할사진")) &&
                   layoutButton(window, switched ? 0 : 2)->isChecked() &&
                   window.undoButton()->isEnabled() == (step > 0) && window.redoButton()->isEnabled() == (step < 4);
        };
        QVERIFY(showsStep(4));
        QCOMPARE(window.undoButton()->accessibleName(), QStringLiteral("실행 취소"));
        QCOMPARE(window.redoButton()->accessibleName(), QStringLiteral("다시 실행"));
        for (int step = 3; step >= 0; --step) {
            QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
            QVERIFY2(showsStep(step), qPrintable(QStringLiteral("undone to step %1").arg(step)));
        }
        QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);  // nothing left to undo
        QVERIFY(showsStep(0));
        for (int step = 1; step <= 4; ++step) {
            QTest::keyClick(&window,
                            step % 2 == 0 ? Qt::Key_Y : Qt::Key_Z,
                            step % 2 == 0 ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
            QVERIFY2(showsStep(step), qPrintable(QStringLiteral("redone to step %1").arg(step)));
        }
        window.undoButton()->click();
        QVERIFY(showsStep(3));
        QVERIFY(dialogs.messages.empty());
        QVERIFY(dialogs.errors.empty());
    }

    // 아니요 forgets the composition left behind: the next start does not ask again.
    void noForgetsTheCompositionLeftBehind() {
        tessaly::testing::TempDir dir;
        const fs::path autosave = dir / "state/autosave.tessaly";
        {
            Dialogs dialogs;
            MainWindow window(settingsFor(dir.path(), autosave, dialogs));
            window.show();
            QTRY_COMPARE(window.userId(), QStringLiteral("kim"));
            work(window, writePhotos(dir.path(), 4));
            QTRY_VERIFY(fs::exists(autosave));
        }
        QVERIFY(fs::exists(autosave));  // closing the window keeps the work
        Dialogs dialogs;
        dialogs.answer = false;
        {
            MainWindow window(settingsFor(dir.path(), autosave, dialogs));
            window.show();
            QTRY_COMPARE(dialogs.questions.size(), std::size_t{1});
            QVERIFY(window.canvas().allSlotsEmpty());
        }
        QVERIFY(!fs::exists(autosave));
    }

    // Ordering (the slots emptied, the history ended) clears the autosave; photos discarded through the layout
    // question can still be brought back, so their steps stay in it.
    void orderingClearsTheAutosaveDiscardingKeepsTheSteps() {
        for (const bool ordered : {true, false}) {
            tessaly::testing::TempDir dir;
            const fs::path autosave = dir / "state/autosave.tessaly";
            Dialogs dialogs;
            MainWindow window(settingsFor(dir.path(), autosave, dialogs));
            window.show();
            QTRY_COMPARE(window.userId(), QStringLiteral("kim"));
            work(window, writePhotos(dir.path(), 4));
            QTRY_VERIFY(fs::exists(autosave));
            if (ordered) {
                window.composition().clearAfterOrder();  // what a successful order does
                QTRY_VERIFY(!fs::exists(autosave));
                continue;
            }
            QTimer::singleShot(0, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    box->button(QMessageBox::Yes)->click();
                }
            });
            layoutButton(window, 0)->click();
            window.keeper()->waitForAutosave();
            const std::optional<std::string> text = tessaly::document::readDocumentFile(autosave);
            QVERIFY(text.has_value());
            const tessaly::document::CompositionDocument kept = tessaly::document::readDocument(*text);
            QCOMPARE(kept.layoutPhotoCount, 2);
            QCOMPARE(kept.undoSteps.size(), window.composition().undoCount());
            QCOMPARE(kept.undoSteps.back().layoutBefore, 4);
        }
    }

    // Ctrl+S writes the composition to the chosen file and the toolbar's 열기 opens it again, to the same print;
    // a damaged file is named in an error and changes nothing. A key press or a click is one command: one dialog.
    void saveAndOpenThroughTheToolbarAndKeyboard() {
        tessaly::testing::TempDir dir;
        Dialogs dialogs;
        MainWindow window(settingsFor(dir.path(), dir / "state/autosave.tessaly", dialogs));
        window.show();
        QTRY_COMPARE(window.userId(), QStringLiteral("kim"));
        QCOMPARE(window.saveButton()->accessibleName(), QStringLiteral("저장"));
        QCOMPARE(window.openButton()->accessibleName(), QStringLiteral("열기"));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        work(window, writePhotos(dir.path(), 4));
        const std::vector<std::uint8_t> print = printOf(window.canvas());

        dialogs.savePath = QString::fromStdString((dir / "work.tessaly").string());
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(fs::exists(dir / "work.tessaly"));
        QCOMPARE(dialogs.savePathsAsked, 1);

        layoutButton(window, 0)->setChecked(true);
        dialogs.openPath = dialogs.savePath;
        dialogs.answer = true;
        window.openButton()->click();
        QCOMPARE(dialogs.openPathsAsked, 1);
        QCOMPARE(dialogs.questions,
                 std::vector<QString>{QString::fromUtf8(tessaly::composition::ui::kOpenDiscardsQuestion)});
        QVERIFY(printOf(window.canvas()) == print);
        QVERIFY(layoutButton(window, 2)->isChecked());

        tessaly::testing::writeBytes(dir / "bad.tessaly", {'{', '"'});
        dialogs.openPath = QString::fromStdString((dir / "bad.tessaly").string());
        QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(dialogs.openPathsAsked, 2);
        QCOMPARE(dialogs.errors.size(), std::size_t{1});
        QVERIFY(dialogs.errors[0].contains(QString::fromUtf8(tessaly::compose::kDocumentDamagedMessage)));
        QVERIFY(printOf(window.canvas()) == print);
    }

    // A .tessaly file given to the program (a double-click in a file manager) opens once the user is known, in
    // place of the question about an autosave.
    void aDocumentGivenAtStartIsOpened() {
        tessaly::testing::TempDir dir;
        const fs::path autosave = dir / "state/autosave.tessaly";
        std::vector<std::uint8_t> print;
        {
            Dialogs dialogs;
            dialogs.savePath = QString::fromStdString((dir / "work.tessaly").string());
            MainWindow window(settingsFor(dir.path(), autosave, dialogs));
            window.show();
            QTRY_COMPARE(window.userId(), QStringLiteral("kim"));
            work(window, writePhotos(dir.path(), 4));
            print = printOf(window.canvas());
            QVERIFY(window.keeper()->saveToFile());
        }
        Dialogs dialogs;
        MainWindowSettings settings = settingsFor(dir.path(), autosave, dialogs);
        settings.documentPath = QString::fromStdString((dir / "work.tessaly").string());
        MainWindow window(std::move(settings));
        window.show();
        QTRY_VERIFY(window.canvas().allSlotsFilled());
        QVERIFY(dialogs.questions.empty());
        QCOMPARE(window.titleText(), QStringLiteral("4장 분할사진"));
        QVERIFY(printOf(window.canvas()) == print);
    }

    // A first argument naming an existing .tessaly file is a document; anything else is a user id.
    void aTessalyFileArgumentIsADocument() {
        tessaly::testing::TempDir dir;
        tessaly::testing::writeBytes(dir / "work.TESSALY", {'{', '}'});
        QVERIFY(tessaly::app::namesCompositionFile(QByteArray::fromStdString((dir / "work.TESSALY").string())));
        QVERIFY(!tessaly::app::namesCompositionFile(QByteArray::fromStdString((dir / "none.tessaly").string())));
        QVERIFY(!tessaly::app::namesCompositionFile(QByteArray::fromStdString(dir.path().string())));
        QVERIFY(!tessaly::app::namesCompositionFile("kim"));
        fs::create_directory(dir / "folder.tessaly");
        QVERIFY(!tessaly::app::namesCompositionFile(QByteArray::fromStdString((dir / "folder.tessaly").string())));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (const char* folder = std::getenv("TESSALY_TEST_KILLED_CLIENT")) {
        return runKilledClient(folder);
    }
    if (const char* folder = std::getenv("TESSALY_TEST_HISTORY_CLIENT")) {
        return runHistoryClient(folder);
    }
    CompositionFilesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "composition_files_test.moc"
