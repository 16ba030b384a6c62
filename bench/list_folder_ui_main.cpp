// bench_list_folder_ui FOLDER [--cache DIR]
// Lists FOLDER in the photo browser's own pane (offscreen) as the user meets it, and prints:
//   items_ms         from choosing the folder until every item (name and placeholder) is on screen
//   first_screen_ms  until every item on screen shows its thumbnail
//   all_ms           until every thumbnail of the folder has been made
//   max_stall_ms     the longest time the window's event loop went without turning, from the choice to the end
//   above_idle_kb    the resident memory's high-water mark above the idle pane's
// Thumbnails go through the freedesktop.org cache in DIR (default: a fresh temporary folder, so a cold run);
// run twice with the same DIR for a revisit.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "browse/thumbnail_cache.h"
#include "browse/ui/photo_browser.h"
#include "browse/ui/photo_list.h"

namespace {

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

bool firstScreenShown(tessaly::browse::ui::PhotoList& list) {
    const auto [first, last] = list.visibleRange();
    if (last < first) {
        return false;
    }
    for (int i = first; i <= last; ++i) {
        if (list.pictureState(i) == tessaly::browse::ui::ThumbnailListModel::PictureState::Pending ||
            list.pictureState(i) == tessaly::browse::ui::ThumbnailListModel::PictureState::Released) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--cache DIR]\n", argv[0]);
        return 2;
    }
    std::filesystem::path cacheRoot;
    std::filesystem::path temporary;
    if (argc >= 4 && std::string(argv[2]) == "--cache") {
        cacheRoot = argv[3];
    } else {
        temporary = std::filesystem::temp_directory_path() / ("tessaly-bench-cache-" + std::to_string(::getpid()));
        cacheRoot = temporary;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    auto cache = std::make_shared<const tessaly::browse::ThumbnailCache>(cacheRoot / "thumbnails");
    tessaly::browse::ui::PhotoBrowser panel(nullptr, QByteArrayLiteral("/nonexistent"), cache);
    panel.resize(170, 600);  // the pane at the window's first size
    panel.show();
    QApplication::processEvents();
    tessaly::browse::ui::PhotoList& list = *panel.photoList();

    std::ofstream("/proc/self/clear_refs") << "5";  // resets the resident high-water mark
    const long idleKb = statusKilobytes("VmRSS");

    QElapsedTimer clock;
    qint64 lastTurn = 0;
    qint64 maxStall = 0;
    qint64 firstScreen = -1;
    qint64 all = -1;
    QTimer turns;
    turns.setTimerType(Qt::PreciseTimer);
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        maxStall = std::max(maxStall, now - lastTurn);
        lastTurn = now;
        if (firstScreen < 0 && firstScreenShown(list)) {
            firstScreen = now;
        }
    });
    QObject::connect(&panel, &tessaly::browse::ui::PhotoBrowser::thumbnailsDone, [&] {
        all = clock.nsecsElapsed();
        if (firstScreen < 0) {
            firstScreen = all;
        }
        QTimer::singleShot(0, &application, &QCoreApplication::quit);
    });

    clock.start();
    panel.listFolder(QByteArray(argv[1]));
    list.viewport()->repaint();  // the items as the user sees them
    const qint64 items = clock.nsecsElapsed();
    maxStall = items;
    lastTurn = items;
    turns.start();
    if (panel.thumbnailsToCome() > 0) {
        QApplication::exec();
    } else {
        all = firstScreen = items;
    }
    const long peakKb = statusKilobytes("VmHWM");

    std::printf("files %d items_ms %.1f first_screen_ms %.1f all_ms %.1f max_stall_ms %.1f above_idle_kb %ld\n",
                list.count(),
                items / 1e6,
                firstScreen / 1e6,
                all / 1e6,
                maxStall / 1e6,
                peakKb - idleKb);
    if (!temporary.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(temporary, ignored);
    }
    return 0;
}
