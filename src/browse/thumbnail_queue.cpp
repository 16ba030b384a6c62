/*
 * Runs a fixed pool of workers that each loop in run(). A worker takes an index under mMutex,
 * calls the folder's Work outside the lock, and passes the result to mDeliver. start() swaps in a
 * new list and bumps the generation. prioritize() and letGo() steer takeNext() for that generation
 * only.
 */
#include "browse/thumbnail_queue.h"

#include <algorithm>
#include <utility>

#include "imaging/parallel_items.h"

namespace tessaly::browse {

ThumbnailQueue::ThumbnailQueue(Deliver deliver, unsigned threads) : mDeliver(std::move(deliver)) {
    if (threads == 0) {
        // hardware_concurrency() may report 0, so at least one worker is started.
        threads = std::max(1u, std::thread::hardware_concurrency());
    }
    mThreads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        mThreads.emplace_back([this] { run(); });
    }
}

ThumbnailQueue::~ThumbnailQueue() {
    {
        std::lock_guard lock(mMutex);
        // The flag is set under the mutex, so a worker cannot test its wait predicate, miss the
        // flag and then sleep through the notify.
        mQuit = true;
    }
    mWake.notify_all();
    for (std::thread& thread : mThreads) {
        thread.join();
    }
}

std::uint64_t ThumbnailQueue::start(std::vector<std::string> paths, Work work) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mMutex);
        generation = ++mGeneration;
        mPaths = std::move(paths);
        mWork = std::move(work);
        // These vectors are resized to the new list and mFirst is cleared, because the old indices
        // would point into the wrong list or past its end.
        mTaken.assign(mPaths.size(), false);
        mHeld.assign(mPaths.size(), false);
        mNextInOrder = 0;
        mFirst.clear();
    }
    mWake.notify_all();
    return generation;
}

void ThumbnailQueue::prioritize(std::uint64_t generation, const std::vector<std::size_t>& indices) {
    {
        std::lock_guard lock(mMutex);
        // Indices meant for an older list are ignored rather than applied to the current one.
        if (generation != mGeneration) {
            return;
        }
        mFirst.clear();
        for (std::size_t index : indices) {
            // Only in-range indices are queued, which lets takeNext() index mHeld without
            // checking.
            if (index < mPaths.size()) {
                mFirst.push_back(index);
            }
        }
    }
    mWake.notify_all();
}

void ThumbnailQueue::letGo(std::uint64_t generation, std::size_t index) {
    std::lock_guard lock(mMutex);
    if (generation == mGeneration && index < mHeld.size()) {
        mHeld[index] = false;
    }
}

std::optional<std::size_t> ThumbnailQueue::takeNext() {
    while (!mFirst.empty()) {
        const std::size_t index = mFirst.front();
        mFirst.pop_front();
        // An item that was let go is still marked taken, so the in-order pass skips it. Only a
        // prioritize() request can have it made again.
        if (!mHeld[index]) {
            mTaken[index] = true;
            mHeld[index] = true;
            return index;
        }
    }
    // This skips items already taken through mFirst, keeping the invariant that every index below
    // mNextInOrder has been taken.
    while (mNextInOrder < mPaths.size() && mTaken[mNextInOrder]) {
        ++mNextInOrder;
    }
    if (mNextInOrder < mPaths.size()) {
        mTaken[mNextInOrder] = true;
        mHeld[mNextInOrder] = true;
        return mNextInOrder++;
    }
    return std::nullopt;
}

void ThumbnailQueue::run() {
    for (;;) {
        std::uint64_t generation = 0;
        std::string path;
        Work work;
        std::size_t index = 0;
        {
            std::unique_lock lock(mMutex);
            std::optional<std::size_t> next;
            // takeNext() runs inside the predicate, so an item is claimed only when the worker
            // will make it. Once mQuit is set, the || stops the call.
            mWake.wait(lock, [&] { return mQuit || (next = takeNext()).has_value(); });
            if (mQuit) {
                return;
            }
            index = *next;
            generation = mGeneration;
            path = mPaths[index];
            work = mWork;  // a copy: a new folder may replace it while this item is made
        }
        std::optional<imaging::Bitmap> picture;
        {
            // Counted at work while it makes the item, so a pass elsewhere leaves this core to it.
            const imaging::ThreadAtWork atWork;
            picture = work(path);
        }
        {
            std::lock_guard lock(mMutex);
            if (mQuit || generation != mGeneration) {
                continue;  // dropped meanwhile: nobody waits for it any more
            }
        }
        // The callback runs after the lock is released, so it may call letGo() or prioritize()
        // without deadlocking on the non-recursive mutex.
        mDeliver(generation, index, std::move(picture));
    }
}

}  // namespace tessaly::browse
