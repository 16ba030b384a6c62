#include "imaging/parallel_items.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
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

RowBandPipeline::RowBandPipeline(int rowCount, int bandRows, std::function<void(int, int)> work)
    : mRowCount(std::max(rowCount, 0)),
      mBandRows(std::max(bandRows, 1)),
      mBandCount((mRowCount + mBandRows - 1) / mBandRows),
      mWork(std::move(work)) {
    if (tRunningItems || mBandCount < 2 || std::thread::hardware_concurrency() < 2) {
        return;
    }
    try {
        mHelper = std::thread([this] { helperLoop(); });
    } catch (const std::system_error&) {
        // No thread to be had: the calling thread works each band as it is made.
    }
}

RowBandPipeline::~RowBandPipeline() {
    stopHelper();
}

int RowBandPipeline::bandsMadeBy(int endRow) const {
    return endRow >= mRowCount ? mBandCount : std::max(endRow, 0) / mBandRows;
}

void RowBandPipeline::runBand(int band) {
    const int first = band * mBandRows;
    try {
        mWork(first, std::min(first + mBandRows, mRowCount));
    } catch (...) {
        const std::lock_guard<std::mutex> hold(mLock);
        if (!mFirstError) {
            mFirstError = std::current_exception();
        }
    }
}

void RowBandPipeline::rowsMade(int endRow) {
    const int made = bandsMadeBy(endRow);
    if (made <= mBandsToldMade) {
        return;
    }
    if (!mHelper.joinable()) {
        for (int band = mBandsToldMade; band < made; ++band) {
            runBand(band);
        }
        mBandsToldMade = made;
        return;
    }
    mBandsToldMade = made;
    {
        const std::lock_guard<std::mutex> hold(mLock);
        mBandsMade = made;
    }
    mChanged.notify_all();
}

void RowBandPipeline::helperLoop() {
    const RunningItems running;
    std::unique_lock<std::mutex> hold(mLock);
    for (;;) {
        mChanged.wait(hold, [this] { return mStop || mNextBand < mBandsMade || mNextBand >= mBandCount; });
        if (mStop || mNextBand >= mBandCount) {
            return;
        }
        const int band = mNextBand++;
        hold.unlock();
        runBand(band);
        hold.lock();
        ++mBandsDone;
        if (mBandsDone == mBandCount) {
            mChanged.notify_all();
        }
    }
}

void RowBandPipeline::finish() {
    rowsMade(mRowCount);
    if (mHelper.joinable()) {
        // Every band is made: this thread takes bands alongside the helper until none is left, then waits for the
        // helper's last one.
        std::unique_lock<std::mutex> hold(mLock);
        while (mNextBand < mBandCount) {
            const int band = mNextBand++;
            hold.unlock();
            runBand(band);
            hold.lock();
            ++mBandsDone;
        }
        mChanged.wait(hold, [this] { return mBandsDone == mBandCount; });
        hold.unlock();
        stopHelper();
    }
    const std::lock_guard<std::mutex> hold(mLock);
    if (mFirstError) {
        std::rethrow_exception(std::exchange(mFirstError, nullptr));
    }
}

void RowBandPipeline::stopHelper() {
    if (!mHelper.joinable()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> hold(mLock);
        mStop = true;
    }
    mChanged.notify_all();
    mHelper.join();
}

}  // namespace tessaly::imaging
