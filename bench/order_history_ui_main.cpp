// bench_order_history_ui [--runs R] [ORDERS...]
// Keeps ORDERS orders (default: 10 and 1000) in fresh order histories, each with a thumbnail as an order sends it
// and a composition document of a few KB, then opens the order history window on each (offscreen) R times
// (default 7, after one run that is not counted: the first window of a process loads fonts and styles) and
// prints, per history, the time from the window's construction until its list has painted its
// first screen (the thumbnails of the rows shown included): the median, the fastest and the slowest run; and,
// beside it, the time readHistory takes to read every record at once. The
// histories are read from the page cache, as a history the user opens again is.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListView>
#include <QTimer>

#include "imaging/jpeg_encoder.h"
#include "order/history/order_history.h"
#include "order/order_thumbnail.h"
#include "order/ui/order_history_window.h"

namespace {

namespace fs = std::filesystem;

// A picture that differs from order to order, so no two thumbnails are alike.
tessaly::imaging::Bitmap printOf(int order) {
    tessaly::imaging::Bitmap print(420, 300);
    for (int y = 0; y < print.height(); ++y) {
        for (int x = 0; x < print.width(); ++x) {
            const auto r = static_cast<std::uint32_t>((x + order * 7) & 0xFF);
            const auto g = static_cast<std::uint32_t>((y * 2 + order * 3) & 0xFF);
            const auto b = static_cast<std::uint32_t>(((x ^ y) + order) & 0xFF);
            print.setPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
        }
    }
    return print;
}

void keepOrders(const tessaly::order::history::OrderHistory& history, int count) {
    const auto start = std::chrono::system_clock::now() - std::chrono::hours(24 * 365);
    const std::string document(4096, ' ');
    for (int i = 0; i < count; ++i) {
        tessaly::order::history::KeptOrder order;
        const std::string user = "user" + std::to_string(i % 17);
        order.record.serverTime = "20261213165012";
        order.record.userId = user;
        order.record.quantity = 1 + i % 9;
        order.record.layout = 2 + i % 7;
        order.record.cartPageAddress =
            "http://www.example.com/mymenu/newp_bsprocess_test.html?cartinfo=" + user + "%5B20261213165012%5D";
        order.record.cartRecordFile = user + "[20261213165012]_CartInfo.txt";
        order.record.cartRecord = "20261213165012_" + user + "_Collect.jpg:0:0:0:0:0:0:1:0:0:0:Y:N:N:Y:N:N:N";
        order.record.imageFileName = "20261213165012_" + user + "_Collect.jpg";
        tessaly::imaging::encodeJpeg(tessaly::order::makeOrderThumbnail(printOf(i)), order.thumbnailJpeg);
        order.compositionDocument = document;
        (void)history.add(order, start + std::chrono::minutes(i));
    }
}

// Paint events of the list's viewport: the first one ends the run once it has been handled.
class FirstPaint : public QObject {
   public:
    bool painted = false;

   protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);  // after this paint has been drawn
        }
        return false;
    }
};

double firstScreenMilliseconds(const tessaly::order::history::OrderHistory& history) {
    QElapsedTimer clock;
    clock.start();
    tessaly::order::ui::OrderHistoryWindow window(history);
    FirstPaint first;
    window.findChild<QListView*>()->viewport()->installEventFilter(&first);
    window.show();
    QApplication::exec();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int runs = 7;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            counts.push_back(std::max(0, std::atoi(argv[i])));
        }
    }
    if (counts.empty()) {
        counts = {10, 1000};
    }
    const fs::path root = fs::temp_directory_path() / ("tessaly-bench-history-" + std::to_string(::getpid()));
    std::vector<tessaly::order::history::OrderHistory> histories;
    for (const int count : counts) {
        histories.emplace_back(root / std::to_string(count));
        keepOrders(histories.back(), count);
    }
    // The first window of a process loads fonts and styles: a run not counted.
    (void)firstScreenMilliseconds(histories.front());
    for (std::size_t h = 0; h < histories.size(); ++h) {
        const int count = counts[h];
        const tessaly::order::history::OrderHistory& history = histories[h];
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            times.push_back(firstScreenMilliseconds(history));
        }
        // For comparison: reading every record at once, as a window that is not lazy would before showing any.
        QElapsedTimer eager;
        eager.start();
        const std::size_t records = tessaly::order::history::readHistory(history).entries.size();
        const double eagerMs = static_cast<double>(eager.nsecsElapsed()) / 1e6;
        std::sort(times.begin(), times.end());
        std::printf(
            "orders=%-5d first_screen_ms median=%.1f fastest=%.1f slowest=%.1f (runs=%d)  all_%zu_records_ms=%.1f\n",
            count,
            times[times.size() / 2],
            times.front(),
            times.back(),
            runs,
            records,
            eagerMs);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
