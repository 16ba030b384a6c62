#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tessaly::imaging {

// The one way the core spreads work over the cores: threads started for the call, the calling thread among them,
// all joined before it returns. Each thread takes the next item as it becomes free, so one slow item does not
// hold up a whole share. The first exception thrown by an item is rethrown once every thread has finished.
//
// The cores are shared by what is running now, not by who asked: the process keeps one count of the threads at
// work in these functions (callers and the helpers they started), and a call starts helpers only for cores that
// count leaves free. So one photo placed alone decodes its tiles and converts its colours on every core, eight
// photos decoded side by side take one core each and their own passes run on their item's thread, and a helper
// that runs out of items gives its core back at once, to a pass of a photo still being decoded. Fewer threads are
// used when no more can be started.

// The cores this process may run on (its CPU affinity), at least 1.
[[nodiscard]] unsigned usableCores();

// Counts the calling thread among the threads at work for its scope, once however deeply it nests: for a thread of
// its own that works outside the functions above (a thumbnail worker), so that passes run elsewhere leave its core
// to it.
class ThreadAtWork {
   public:
    ThreadAtWork();
    ~ThreadAtWork();
    ThreadAtWork(const ThreadAtWork&) = delete;
    ThreadAtWork& operator=(const ThreadAtWork&) = delete;

   private:
    bool mCounts;
};

// Places on the free cores, up to `wanted`, held for the object's life: for a library that starts threads of its
// own (libheif), which is then told to start no more than count().
class BorrowedCores {
   public:
    explicit BorrowedCores(unsigned wanted);
    ~BorrowedCores();
    BorrowedCores(const BorrowedCores&) = delete;
    BorrowedCores& operator=(const BorrowedCores&) = delete;
    [[nodiscard]] unsigned count() const { return mCount; }

   private:
    ThreadAtWork mCaller;
    unsigned mCount;
};

// Runs work(i) for every i in [0, count) on up to threadCount threads (0: one per core; never more than count nor
// than the free cores and the calling thread). For independent pieces of work of uneven cost: thumbnails, slot
// pictures, photos to decode.
void forEachItemOnAllCores(std::size_t count, const std::function<void(std::size_t)>& work, unsigned threadCount = 0);

// For passes over the pixels of one image: splits rows [0, rowCount) into contiguous bands, one per core, and runs
// work(firstRow, endRow) for each as an item of forEachItemOnAllCores. Small jobs (under minPixelsPerBand per band)
// get fewer bands, down to a single one run on the calling thread alone.
void forEachRowBand(int rowCount,
                    std::size_t pixelsPerRow,
                    const std::function<void(int, int)>& work,
                    std::size_t minPixelsPerBand = 1u << 16);

// For a pass over the rows of a picture that the calling thread makes a few rows at a time (a JPEG as libjpeg
// decodes it, which it does on one core): bands of finished rows go to one helper thread as they are made, so the
// pass overlaps the making instead of following it, and finish() then shares the bands still to do between the
// helper and the calling thread. Where no core is free for a helper (other work holds them all), each band is
// worked on the calling thread as soon as it is made, while its rows are still in the cache. Bands are worked in the
// order they are made, each once, and never before all its rows are.
class RowBandPipeline {
   public:
    // work(firstRow, endRow) for bands of bandRows rows (the last one shorter) of rows [0, rowCount).
    RowBandPipeline(int rowCount, int bandRows, std::function<void(int, int)> work);
    // Waits for a band the helper is working on, and drops the rest: the picture may be going away (a decode that
    // failed half way).
    ~RowBandPipeline();
    RowBandPipeline(const RowBandPipeline&) = delete;
    RowBandPipeline& operator=(const RowBandPipeline&) = delete;

    // Rows [0, endRow) are made. Cheap when no new band is complete: it may be called after every row.
    void rowsMade(int endRow);
    // Every row is made: returns once every band was worked, rethrowing the first exception work threw.
    void finish();

   private:
    [[nodiscard]] int bandsMadeBy(int endRow) const;
    void runBand(int band);
    void helperLoop();
    void stopHelper();

    int mRowCount;
    int mBandRows;
    int mBandCount;
    std::function<void(int, int)> mWork;
    // Bands made so far, as the calling thread last told the helper.
    int mBandsToldMade = 0;

    std::mutex mLock;
    std::condition_variable mChanged;
    int mBandsMade = 0;              // guarded by mLock
    int mNextBand = 0;               // guarded by mLock: the next band to be taken
    int mBandsDone = 0;              // guarded by mLock
    bool mStop = false;              // guarded by mLock
    std::exception_ptr mFirstError;  // guarded by mLock
    std::thread mHelper;             // not joinable when the calling thread works alone
    ThreadAtWork mCaller;            // the calling thread, at work for the pipeline's life
};

}  // namespace tessaly::imaging
