#pragma once

#include <cstddef>
#include <functional>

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

// Whether this thread is running an item of forEachItemOnAllCores: the cores are taken already, and a library's
// own threads would only make them take turns.
[[nodiscard]] bool runningAsItem();

}  // namespace tessaly::imaging
