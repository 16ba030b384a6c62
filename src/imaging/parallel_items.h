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
// hold up a whole share. Fewer threads are used when no more can be started. The first exception thrown by an
// item is rethrown once every thread has finished. Called from inside an item, either function runs everything on
// that item's thread: the outer call has the cores already.

// Runs work(i) for every i in [0, count) on threadCount threads (0: one per core; never more than count). For
// independent pieces of work of uneven cost: thumbnails, slot pictures, photos to decode.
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
// helper and the calling thread. Where no helper can be started, or inside an item of forEachItemOnAllCores (the
// cores are taken already), each band is worked on the calling thread as soon as it is made, while its rows are
// still in the cache. Bands are worked in the order they are made, each once, and never before all its rows are.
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
};

// Whether this thread is running an item of forEachItemOnAllCores: the cores are taken already, and a library's
// own threads would only make them take turns.
[[nodiscard]] bool runningAsItem();

}  // namespace tessaly::imaging
