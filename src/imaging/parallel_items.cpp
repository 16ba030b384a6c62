#include "imaging/parallel_items.h"

#include <sched.h>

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

// The threads at work in these functions now: callers and the helpers they started. A helper's place is taken
// before it starts and given back as soon as it runs out of work.
std::atomic<unsigned> gAtWork{0};
// Whether this thread is counted in gAtWork already, so that a nested call does not count it twice.
thread_local bool tCounted = false;

// Takes up to `wanted` places for helpers on the cores gAtWork leaves free; returns how many it took.
unsigned takeHelperPlaces(unsigned wanted) {
    const unsigned cores = usableCores();
    unsigned atWork = gAtWork.load();
    for (;;) {
        const unsigned take = std::min(wanted, atWork >= cores ? 0u : cores - atWork);
        if (take == 0 || gAtWork.compare_exchange_weak(atWork, atWork + take)) {
            return take;
        }
    }
}

void giveBackHelperPlaces(unsigned places) {
    gAtWork.fetch_sub(places);
}

// Runs work(i) for every i in [0, count) on the calling thread and on up to `places` helpers whose places are
// taken already; each helper gives its place back when it finds no more items.
void runItems(std::size_t count, const std::function<void(std::size_t)>& work, unsigned places) {
    std::atomic<std::size_t> next{0};
    std::mutex errorLock;
    std::exception_ptr firstError;
    const auto run = [&] {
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
    helpers.reserve(places);
    try {
        for (; places > 0; --places) {
            helpers.emplace_back([&run] {
                tCounted = true;
                run();
                tCounted = false;
                giveBackHelperPlaces(1);
            });
        }
    } catch (const std::system_error&) {
        // No more threads to be had: the places not used go back, the ones started and this one share the rest.
        giveBackHelperPlaces(places);
    }
    run();
    if (!helpers.empty()) {
        // Out of items, this thread only waits for the helpers' last ones: its core is free meanwhile.
        giveBackHelperPlaces(1);
        for (std::jthread& helper : helpers) {
            helper.join();
        }
        gAtWork.fetch_add(1);
    }
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

}  // namespace

unsigned usableCores() {
    static const unsigned cores = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
            return static_cast<unsigned>(CPU_COUNT(&set));
        }
        return std::max(1u, std::thread::hardware_concurrency());
    }();
    return cores;
}

ThreadAtWork::ThreadAtWork() : mCounts(!tCounted) {
    if (mCounts) {
        gAtWork.fetch_add(1);
        tCounted = true;
    }
}

ThreadAtWork::~ThreadAtWork() {
    if (mCounts) {
        tCounted = false;
        gAtWork.fetch_sub(1);
    }
}

BorrowedCores::BorrowedCores(unsigned wanted) : mCount(takeHelperPlaces(wanted)) {}

BorrowedCores::~BorrowedCores() {
    giveBackHelperPlaces(mCount);
}

void forEachItemOnAllCores(std::size_t count, const std::function<void(std::size_t)>& work, unsigned threadCount) {
    if (count == 0) {
        return;
    }
    const ThreadAtWork caller;
    const std::size_t threads = std::min<std::size_t>(threadCount == 0 ? usableCores() : threadCount, count);
    runItems(count, work, takeHelperPlaces(static_cast<unsigned>(threads) - 1));
}

void forEachRowBand(int rowCount,
                    std::size_t pixelsPerRow,
                    const std::function<void(int, int)>& work,
                    std::size_t minPixelsPerBand) {
    if (rowCount <= 0) {
        return;
    }
    const std::size_t totalPixels = static_cast<std::size_t>(rowCount) * std::max<std::size_t>(pixelsPerRow, 1);
    const std::size_t bySize = std::max<std::size_t>(1, totalPixels / std::max<std::size_t>(minPixelsPerBand, 1));
    const std::size_t wanted = std::min({std::size_t{usableCores()}, bySize, static_cast<std::size_t>(rowCount)});
    const ThreadAtWork caller;
    const unsigned places = wanted > 1 ? takeHelperPlaces(static_cast<unsigned>(wanted - 1)) : 0u;
    if (places == 0) {
        work(0, rowCount);
        return;
    }
    // As many bands as threads: the pixel passes cost the same per row, so equal shares finish together.
    const std::size_t bands = places + 1;
    runItems(
        bands,
        [&](std::size_t band) {
            const auto rows = static_cast<std::size_t>(rowCount);
            work(static_cast<int>(rows * band / bands), static_cast<int>(rows * (band + 1) / bands));
        },
        places);
}

RowBandPipeline::RowBandPipeline(int rowCount, int bandRows, std::function<void(int, int)> work)
    : mRowCount(std::max(rowCount, 0)),
      mBandRows(std::max(bandRows, 1)),
      mBandCount((mRowCount + mBandRows - 1) / mBandRows),
      mWork(std::move(work)) {
    if (mBandCount < 2 || takeHelperPlaces(1) == 0) {
        return;
    }
    try {
        mHelper = std::thread([this] {
            tCounted = true;
            helperLoop();
            tCounted = false;
            giveBackHelperPlaces(1);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the calling thread works each band as it is made.
        giveBackHelperPlaces(1);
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
