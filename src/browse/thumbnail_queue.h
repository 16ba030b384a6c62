#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "imaging/bitmap.h"

namespace tessaly::browse {

// Makes the thumbnails of one folder at a time on worker threads, one item per thread at a time, so memory does
// not grow with the folder: items go in the order listed, except those asked for first (the ones on screen). A
// new folder drops the old one's pending items at once; an item already in flight for it finishes, and its
// result is not delivered.
class ThumbnailQueue {
   public:
    // Makes one item's picture (empty for the placeholder). Runs on a worker; must not throw.
    using Work = std::function<std::optional<imaging::Bitmap>(const std::string& path)>;
    // Receives each result, on the worker that made it, tagged with its folder's generation and its index.
    using Deliver =
        std::function<void(std::uint64_t generation, std::size_t index, std::optional<imaging::Bitmap> picture)>;

    // threads: 0 for one per core.
    explicit ThumbnailQueue(Deliver deliver, unsigned threads = 0);
    // Drops everything pending and waits for the items in flight.
    ~ThumbnailQueue();
    ThumbnailQueue(const ThumbnailQueue&) = delete;
    ThumbnailQueue& operator=(const ThumbnailQueue&) = delete;

    // Starts a new folder's items, dropping the previous folder's pending ones. Returns its generation.
    std::uint64_t start(std::vector<std::string> paths, Work work);
    // Items of the current generation to make before any other, first the first: on-screen items without a
    // picture. One made or in flight already is not made again unless its picture was let go since (letGo).
    // Replaces the previous such list.
    void prioritize(std::uint64_t generation, const std::vector<std::size_t>& indices);
    // The picture of an item of the current generation was dropped: asked for again, it is made again.
    void letGo(std::uint64_t generation, std::size_t index);

    [[nodiscard]] unsigned threadCount() const { return static_cast<unsigned>(mThreads.size()); }

   private:
    void run();
    // The next item to make, under the lock; empty when there is none.
    std::optional<std::size_t> takeNext();

    Deliver mDeliver;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mQuit = false;
    std::uint64_t mGeneration = 0;
    std::vector<std::string> mPaths;
    Work mWork;
    std::vector<bool> mTaken;        // made or in flight once: the listed order passes it
    std::vector<bool> mHeld;         // made or in flight, its picture not let go since
    std::size_t mNextInOrder = 0;    // below it, every item has been taken
    std::deque<std::size_t> mFirst;  // asked for first
    std::vector<std::thread> mThreads;
};

}  // namespace tessaly::browse
