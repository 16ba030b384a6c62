// bench_list_folder_ui FOLDER
// Lists FOLDER in the photo browser's own pane (offscreen) and prints how much resident memory the listing
// took above the idle pane: the resident high-water mark is reset once the pane is up, then read after.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "browse/ui/image_select_panel.h"
#include "browse/ui/image_selector.h"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    tessaly::browse::ui::ImageSelectPanel panel(nullptr, QByteArrayLiteral("/nonexistent"));
    panel.resize(400, 700);
    panel.show();
    QApplication::processEvents();

    std::ofstream("/proc/self/clear_refs") << "5";  // resets the resident high-water mark
    const long idleKb = statusKilobytes("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    panel.listFolder(QByteArray(argv[1]));
    QApplication::processEvents();  // the list paints its first screen
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const long peakKb = statusKilobytes("VmHWM");
    const long afterKb = statusKilobytes("VmRSS");

    std::printf("files %d idle_rss_kb %ld peak_rss_kb %ld above_idle_kb %ld held_after_kb %ld ms %lld\n",
                panel.imageSelector()->count(),
                idleKb,
                peakKb,
                peakKb - idleKb,
                afterKb - idleKb,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    return 0;
}
