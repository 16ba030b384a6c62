#include "thumbnail_batch.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "thumbnail.h"

namespace tessaly::browse {

std::vector<std::optional<imaging::Bitmap>> makeThumbnails(const std::vector<std::string>& paths,
                                                           unsigned threadCount) {
    std::vector<std::optional<imaging::Bitmap>> results(paths.size());
    if (paths.empty()) {
        return results;
    }
    if (threadCount == 0) {
        threadCount = std::max(1u, std::thread::hardware_concurrency());
    }
    threadCount = static_cast<unsigned>(std::min<std::size_t>(threadCount, paths.size()));

    // Each worker takes the next file as it becomes free, so one slow photo does not hold up a whole share.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < paths.size(); i = next.fetch_add(1)) {
            results[i] = makeThumbnail(paths[i]);
        }
    };
    std::vector<std::jthread> workers;
    workers.reserve(threadCount - 1);
    try {
        for (unsigned t = 1; t < threadCount; ++t) {
            workers.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one share the rest.
    }
    work();
    for (std::jthread& worker : workers) {
        worker.join();
    }
    return results;
}

}  // namespace tessaly::browse
