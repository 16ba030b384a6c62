#include "imaging/parallel_items.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tessaly::imaging {

namespace {

// Whether this thread is running items. Work that asks for all cores from inside an item (a photo turned by its
// camera tag while the CLI decodes eight photos side by side) runs on that item's thread: the cores are taken
// already, and starting cores x cores threads would only make them take turns.
thread_local bool tRunningItems = false;

class RunningItems {
   public:
    RunningItems() : mOuter(tRunningItems) { tRunningItems = true; }
    ~RunningItems() { tRunningItems = mOuter; }
    RunningItems(const RunningItems&) = delete;
    RunningItems& operator=(const RunningItems&) = delete;

   private:
    bool mOuter;
};

}  // namespace

bool runningAsItem() {
    return tRunningItems;
}

void forEachItemOnAllCores(std::size_t count, const std::function<void(std::size_t)>& work, unsigned threadCount) {
    if (count == 0) {
        return;
    }
    if (threadCount == 0) {
        threadCount = std::max(1u, std::thread::hardware_concurrency());
    }
    threadCount = tRunningItems ? 1u : static_cast<unsigned>(std::min<std::size_t>(threadCount, count));

    std::atomic<std::size_t> next{0};
    std::mutex errorLock;
    std::exception_ptr firstError;
    const auto run = [&] {
        const RunningItems running;
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(errorLock);
                if (!firstError) {
                    firstError = std::current_exception();
                }
            }
        }
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(threadCount - 1);
    try {
        for (unsigned t = 1; t < threadCount; ++t) {
            helpers.emplace_back(run);
        }
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one share the rest.
    }
    run();
    for (std::jthread& helper : helpers) {
        helper.join();
    }
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

void forEachRowBand(int rowCount,
                    std::size_t pixelsPerRow,
                    const std::function<void(int, int)>& work,
                    std::size_t minPixelsPerBand) {
    if (rowCount <= 0) {
        return;
    }
    const std::size_t totalPixels = static_cast<std::size_t>(rowCount) * std::max<std::size_t>(pixelsPerRow, 1);
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t bySize = std::max<std::size_t>(1, totalPixels / std::max<std::size_t>(minPixelsPerBand, 1));
    const std::size_t bands = tRunningItems ? 1 : std::min({cores, bySize, static_cast<std::size_t>(rowCount)});
    if (bands == 1) {
        work(0, rowCount);
        return;
    }
    // As many bands as threads: the pixel passes cost the same per row, so equal shares finish together.
    forEachItemOnAllCores(
        bands,
        [&](std::size_t band) {
            const auto rows = static_cast<std::size_t>(rowCount);
            work(static_cast<int>(rows * band / bands), static_cast<int>(rows * (band + 1) / bands));
        },
        static_cast<unsigned>(bands));
}

}  // namespace tessaly::imaging
