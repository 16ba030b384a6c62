#pragma once

#include <cstddef>
#include <functional>

namespace tessaly::imaging {

// Runs work(i) for every i in [0, count) on threadCount threads (0: one per core; never more than count), the
// calling thread among them, and returns when all are done. Each thread takes the next item as it becomes
// free, so one slow item does not hold up a whole share. Fewer threads are used when no more can be started.
// The first exception thrown by an item is rethrown once every thread has finished.
void forEachItemOnAllCores(std::size_t count, const std::function<void(std::size_t)>& work, unsigned threadCount = 0);

}  // namespace tessaly::imaging
