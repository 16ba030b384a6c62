// bench_click_latency click FOLDER NAME
// bench_click_latency undo FOLDER NAME
// bench_click_latency list FOLDER [--watch PREFIX]
// The real main window on the X server of $DISPLAY (bench/peers-placing.sh runs it under Xvfb), as the user meets
// it:
//   click  chooses the 2-photo layout, lists FOLDER, waits until the thumbnail of the file NAME is shown, clicks it
//          with the mouse (through the X server, as a real mouse's events come) and reads the first slot's pixels
//          back from the X server until they show the photo. Prints click_ms: from the button's release until the
//          slot was seen painted.
//   undo   places the file NAME of FOLDER in the first slot of the 2-photo layout, takes a trimming result on it (a
//          quarter turn, a brightness step, the frame moved), then types Ctrl+Z and, once that is on the screen,
//          Ctrl+Shift+Z through the X server. Prints undo_ms and redo_ms: from the keys until the slot was seen
//          repainted.
//   list   lists FOLDER in the settled, idle window and prints, from the choice of the folder: watched_ms until
//          the thumbnails of the files whose names start with PREFIX (default: every file) have come, all_ms until
//          every thumbnail has, peak_above_idle_kb the resident memory's high-water mark above the idle window's
//          meanwhile, and done_above_idle_kb the resident memory above idle once every thumbnail is made.
// The window is built as the program builds it: the user id given (kim), the banner from TESSALY_WEB_SERVER, the
// autosave in XDG_STATE_HOME, the thumbnails through the cache in XDG_CACHE_HOME. Run it with those folders in a
// temporary place and the service addresses pointing nowhere.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTest>
#include <QUrl>
#include <QWebEngineView>

#include "app/main_window.h"
#include "app/tessaly_application.h"
#include "browse/ui/photo_browser.h"
#include "browse/ui/photo_list.h"
#include "compose/ui/canvas_view.h"
#include "document/autosave.h"
#include "edit/trim_session.h"
#include "imaging/brightness.h"
#include "order/net/service_address.h"
#include "x_screen.h"

namespace {

using tessaly::bench::ScreenArea;
using tessaly::bench::XScreen;
using tessaly::browse::ui::PhotoList;
using tessaly::browse::ui::ThumbnailListModel;
using Clock = std::chrono::steady_clock;

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
        }
    }
    return -1;
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bench_click_latency: %s\n", why.c_str());
    std::exit(1);
}

tessaly::app::MainWindowSettings windowSettings(const std::filesystem::path& startFolder) {
    const tessaly::order::net::ServerAddress web = tessaly::order::net::webServerAddress();
    tessaly::app::MainWindowSettings settings;
    settings.firstArgument = QStringLiteral("kim");
    settings.startFolder = QByteArray::fromStdString(startFolder.string());
    settings.bannerUrl = QUrl(
        QStringLiteral("http://%1:%2/clients/collect_top.html").arg(QString::fromStdString(web.host)).arg(web.port));
    settings.autosavePath = tessaly::document::autosavePath();
    return settings;
}

// The window up on the screen, its user settled and its banner's one load over (it fails at once on the address
// that points nowhere), so neither competes with what is measured.
void showSettled(tessaly::app::MainWindow& window) {
    bool bannerDone = false;
    if (auto* banner = window.findChild<QWebEngineView*>()) {
        QObject::connect(banner, &QWebEngineView::loadFinished, &window, [&bannerDone] { bannerDone = true; });
    } else {
        bannerDone = true;
    }
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 20000) || !QTest::qWaitFor([&] { return !window.userId().isEmpty(); })) {
        fail("the main window did not come up");
    }
    (void)QTest::qWaitFor([&] { return bannerDone; }, 20000);
    if (window.devicePixelRatio() != 1.0) {
        fail("the screen's scale must be 1: the X server's pixels are read at widget coordinates");
    }
}

tessaly::browse::ui::PhotoBrowser& photoBrowser(tessaly::app::MainWindow& window) {
    auto* browser = window.findChild<tessaly::browse::ui::PhotoBrowser*>();
    if (browser == nullptr) {
        fail("no photo browser in the window");
    }
    return *browser;
}

ScreenArea screenArea(const QWidget& widget, const QRect& rect) {
    const QPoint topLeft = widget.mapToGlobal(rect.topLeft());
    return {topLeft.x(), topLeft.y(), rect.width(), rect.height()};
}

// What the probe thread is given and gives back.
struct ClickProbe {
    // What the user does, on the probe's connection: get ready (the pointer onto the thumbnail, the button pressed),
    // then the act the time is measured from (the button released, a key chord typed).
    std::function<void(XScreen&)> prepare;
    std::function<void(XScreen&)> act;
    // Strips across the slot's inside, on the screen: read every millisecond, the whole slot would cost the X
    // server and this thread a good share of a core, taken from the work measured.
    std::vector<ScreenArea> strips;
    QRect ignored;  // the wait panel, which shows over the slot while the photo is decoded
    std::atomic<bool> done = false;
    double clickMs = -1;
    std::string error;
};

using StripPixels = std::vector<std::vector<std::uint32_t>>;

StripPixels grabStrips(XScreen& screen, const ClickProbe& probe) {
    StripPixels pixels;
    for (const ScreenArea& strip : probe.strips) {
        pixels.push_back(screen.grab(strip));
    }
    return pixels;
}

// The share of the strips' pixels (outside the ignored rectangle) that differ from before.
double changedShare(const ClickProbe& probe, const StripPixels& before, const StripPixels& now) {
    std::size_t compared = 0;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < probe.strips.size(); ++i) {
        const ScreenArea& strip = probe.strips[i];
        for (int y = 0; y < strip.height; ++y) {
            for (int x = 0; x < strip.width; ++x) {
                if (probe.ignored.contains(strip.x + x, strip.y + y)) {
                    continue;
                }
                const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(strip.width) + x;
                ++compared;
                changed += before[i][at] != now[i][at] ? 1 : 0;
            }
        }
    }
    return compared == 0 ? 0.0 : static_cast<double>(changed) / static_cast<double>(compared);
}

// On a thread of its own with a connection of its own, so it reads the screen while the window's thread is busy:
// the user's act, then the slot read every millisecond until most of it has changed.
void actAndWatch(ClickProbe& probe) {
    try {
        XScreen screen;
        probe.prepare(screen);
        const StripPixels before = grabStrips(screen, probe);
        const Clock::time_point released = Clock::now();
        probe.act(screen);
        while (Clock::now() - released < std::chrono::seconds(30)) {
            const StripPixels now = grabStrips(screen, probe);
            if (changedShare(probe, before, now) > 0.5) {
                probe.clickMs = std::chrono::duration<double, std::milli>(Clock::now() - released).count();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (probe.clickMs < 0) {
            probe.error = "the slot did not change within 30 s of the act";
        }
    } catch (const std::exception& error) {
        probe.error = error.what();
    }
    probe.done = true;
}

// Runs the probe's act on the first slot's pixels: strips across its inside, the wait panel (which shows over the
// slot while the work runs) left out. Fails the run when the slot did not change.
void watchFirstSlot(tessaly::app::MainWindow& window, ClickProbe& probe) {
    auto* view = window.findChild<tessaly::compose::ui::CanvasView*>();
    auto* waitPanel = window.findChild<QWidget*>(QStringLiteral("waitPanel"));
    if (view == nullptr || waitPanel == nullptr) {
        fail("no canvas view or wait panel in the window");
    }
    const tessaly::imaging::Rect slot = view->slotScreenRect(0);
    // Inside the selection frame, which moves on to the next slot with the same repaint.
    const QRect inside = QRect(slot.left, slot.top, slot.width(), slot.height()).adjusted(3, 3, -3, -3);
    for (const int quarter : {1, 2, 3}) {
        probe.strips.push_back(screenArea(
            *view, QRect(inside.left(), inside.top() + inside.height() * quarter / 4 - 2, inside.width(), 4)));
    }
    probe.ignored = QRect(waitPanel->parentWidget()->mapToGlobal(waitPanel->pos()), waitPanel->size());

    std::thread watcher(actAndWatch, std::ref(probe));
    (void)QTest::qWaitFor([&] { return probe.done.load(); }, 60000);
    watcher.join();
    if (!probe.error.empty()) {
        fail(probe.error);
    }
}

void chooseTwoPhotoLayout(tessaly::app::MainWindow& window) {
    auto* twoPhotos = window.findChild<QAbstractButton*>(QStringLiteral("layoutButton2"));
    if (twoPhotos == nullptr) {
        fail("no 2-photo layout button");
    }
    twoPhotos->click();
}

int runClick(const std::filesystem::path& folder, const std::string& name, const std::filesystem::path& empty) {
    tessaly::app::MainWindow window(windowSettings(empty));
    showSettled(window);
    chooseTwoPhotoLayout(window);

    tessaly::browse::ui::PhotoBrowser& browser = photoBrowser(window);
    browser.setFolder(QByteArray::fromStdString(folder.string()));
    PhotoList& list = *browser.photoList();
    int row = -1;
    for (int i = 0; i < list.count(); ++i) {
        if (std::filesystem::path(list.filePath(i).toStdString()).filename() == name) {
            row = i;
        }
    }
    if (row < 0) {
        fail("no " + name + " listed in " + folder.string());
    }
    const QModelIndex index = list.model()->index(row, 0);
    list.scrollTo(index);
    if (!QTest::qWaitFor([&] { return list.pictureState(row) == ThumbnailListModel::PictureState::Shown; }, 120000)) {
        fail("the thumbnail of " + name + " did not come");
    }
    QTest::qWait(500);  // painted and settled on the server

    const QPoint item = list.viewport()->mapToGlobal(list.visualRect(index).center());
    ClickProbe probe;
    probe.prepare = [item](XScreen& screen) {
        // The pointer onto the thumbnail, a press and, a moment later as a hand does it, the release that chooses
        // the photo.
        screen.movePointer(item.x(), item.y());
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        screen.pressButton();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    };
    probe.act = [](XScreen& screen) { screen.releaseButton(); };
    watchFirstSlot(window, probe);
    if (!window.canvas().slot(0).hasPhoto()) {
        fail("the slot changed, but holds no photo");
    }
    std::printf("click_ms %.1f\n", probe.clickMs);
    return 0;
}

// A trimming result on the photo in the first slot (a quarter turn, a brightness step, the frame moved), taken back
// with Ctrl+Z and brought back with Ctrl+Shift+Z, typed through the X server.
int runUndo(const std::filesystem::path& folder, const std::string& name, const std::filesystem::path& empty) {
    tessaly::app::MainWindow window(windowSettings(empty));
    showSettled(window);
    chooseTwoPhotoLayout(window);
    window.onPhotoChosen(QByteArray::fromStdString((folder / name).string()));
    tessaly::composition::Composition& composition = window.composition();
    if (!composition.slot(0).hasPhoto()) {
        fail("the photo " + name + " was not placed");
    }
    {
        const tessaly::compose::PhotoSlot& slot = composition.slot(0);
        tessaly::edit::TrimSession session(composition.canvas().slotPhoto(0),
                                           slot.cropRect,
                                           static_cast<float>(slot.bounds().width() / 2),
                                           static_cast<float>(slot.bounds().height() / 2),
                                           slot.fileName);
        (void)session.rotateClockwise();
        session.adjustBrightness(tessaly::imaging::kBrighter);
        session.beginDrag(tessaly::edit::DragKind::Move);
        session.dragBy(40.0f, 30.0f);
        session.endDrag();
        composition.applyTrim(0, session.cropRect(), session.photo(), session.editsMade());
    }
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window, 10000)) {
        fail("the main window did not become active");
    }
    double times[2] = {-1, -1};
    for (const bool back : {true, false}) {
        QTest::qWait(500);  // painted and settled on the server
        ClickProbe probe;
        probe.prepare = [](XScreen&) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
        probe.act = [back](XScreen& screen) { screen.typeChord(XK_z, true, !back); };
        watchFirstSlot(window, probe);
        if (composition.canRedo() != back) {
            fail(back ? "Ctrl+Z changed the slot but left the step"
                      : "Ctrl+Shift+Z changed the slot but left the step");
        }
        times[back ? 0 : 1] = probe.clickMs;
    }
    std::printf("undo_ms %.1f redo_ms %.1f\n", times[0], times[1]);
    return 0;
}

int runList(const std::filesystem::path& folder, const std::string& prefix, const std::filesystem::path& empty) {
    tessaly::app::MainWindow window(windowSettings(empty));
    showSettled(window);
    // Idle: the resident memory steady within 1 MB for two seconds (at most thirty).
    long last = statusKilobytes("VmRSS");
    for (int steady = 0, turns = 0; steady < 4 && turns < 60; ++turns) {
        QTest::qWait(500);
        const long now = statusKilobytes("VmRSS");
        steady = std::abs(now - last) < 1024 ? steady + 1 : 0;
        last = steady == 0 ? now : last;
    }
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the resident high-water mark
    const long idleKb = statusKilobytes("VmRSS");

    tessaly::browse::ui::PhotoBrowser& browser = photoBrowser(window);
    PhotoList& list = *browser.photoList();
    QElapsedTimer clock;
    qint64 allNs = -1;
    long doneKb = -1;
    QObject::connect(&browser, &tessaly::browse::ui::PhotoBrowser::thumbnailsDone, &window, [&] {
        allNs = clock.nsecsElapsed();
        doneKb = statusKilobytes("VmRSS");
    });
    clock.start();
    browser.setFolder(QByteArray::fromStdString(folder.string()));

    // The watched files' thumbnails have come when each has left Pending (shown, or made and let go off screen).
    std::vector<bool> watched(static_cast<std::size_t>(list.count()));
    int toCome = 0;
    for (int i = 0; i < list.count(); ++i) {
        const std::string file = std::filesystem::path(list.filePath(i).toStdString()).filename().string();
        watched[static_cast<std::size_t>(i)] = file.rfind(prefix, 0) == 0;
        toCome += watched[static_cast<std::size_t>(i)] ? 1 : 0;
    }
    const int watchedCount = toCome;
    qint64 watchedNs = toCome == 0 ? 0 : -1;
    QObject::connect(
        list.model(), &QAbstractItemModel::dataChanged, &window, [&](const QModelIndex& from, const QModelIndex& to) {
            for (int i = from.row(); i <= to.row() && i < list.count(); ++i) {
                auto at = static_cast<std::size_t>(i);
                if (watched[at] && list.pictureState(i) != ThumbnailListModel::PictureState::Pending) {
                    watched[at] = false;
                    if (--toCome == 0) {
                        watchedNs = clock.nsecsElapsed();
                    }
                }
            }
        });
    if (browser.thumbnailsToCome() == 0) {
        allNs = clock.nsecsElapsed();
        doneKb = statusKilobytes("VmRSS");
    }
    (void)QTest::qWaitFor([&] { return allNs >= 0; }, 600000);
    const long peakKb = statusKilobytes("VmHWM");
    std::printf(
        "files %d watched %d watched_ms %.1f all_ms %.1f idle_kb %ld peak_above_idle_kb %ld done_above_idle_kb %ld\n",
        list.count(),
        watchedCount,
        watchedNs < 0 ? -1.0 : watchedNs / 1e6,
        allNs < 0 ? -1.0 : allNs / 1e6,
        idleKb,
        peakKb - idleKb,
        doneKb < 0 ? -1 : doneKb - idleKb);
    return allNs < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 2 ? argv[1] : "";
    const bool click = mode == "click" && argc == 4;
    const bool undo = mode == "undo" && argc == 4;
    const bool list = mode == "list" && (argc == 3 || (argc == 5 && std::string(argv[3]) == "--watch"));
    if (!click && !undo && !list) {
        std::fprintf(
            stderr,
            "usage: %s click FOLDER NAME\n       %s undo FOLDER NAME\n       %s list FOLDER [--watch PREFIX]\n",
            argv[0],
            argv[0],
            argv[0]);
        return 2;
    }
    // As the program starts: the web engine's sandbox refuses root, and its contexts are shared.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int qtArgc = 1;  // the folder and names are the driver's, not Qt's
    tessaly::app::TessalyApplication application(qtArgc, argv);

    // The browser starts in an empty folder of its own, so what is measured is the folder chosen after.
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("tessaly-click-latency-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    const int status = click  ? runClick(argv[2], argv[3], empty)
                       : undo ? runUndo(argv[2], argv[3], empty)
                              : runList(argv[2], argc == 5 ? argv[4] : "", empty);
    std::error_code ignored;
    std::filesystem::remove_all(empty, ignored);
    return status;
}
