/*
 * Runs findFacesInPhoto on one background thread that serves a queue. search pushes a request,
 * holding the photo's shared bytes and a promise, under the mutex and wakes the thread. run takes
 * requests in order, searches outside the lock, and settles each promise with the faces or with
 * the exception thrown. The single instance is a function-local static made on the first call. Its
 * destructor sets the stop flag and joins, and the thread serves every queued request before it
 * returns.
 */
#include "faces/face_search_thread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "faces/photo_faces.h"

namespace tessaly::faces {

namespace {

class FaceSearchThread {
   public:
    FaceSearchThread() : mThread([this] { run(); }) {}
    ~FaceSearchThread() {
        {
            std::lock_guard lock(mMutex);
            mStopping = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    FaceSearchThread(const FaceSearchThread&) = delete;
    FaceSearchThread& operator=(const FaceSearchThread&) = delete;

    std::future<std::vector<imaging::Rect>> search(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
        Request request{std::move(bytes), {}};
        std::future<std::vector<imaging::Rect>> found = request.found.get_future();
        {
            std::lock_guard lock(mMutex);
            mRequests.push_back(std::move(request));
        }
        mWake.notify_all();
        return found;
    }

   private:
    struct Request {
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        std::promise<std::vector<imaging::Rect>> found;
    };

    void run() {
        std::unique_lock lock(mMutex);
        for (;;) {
            // Stopping while requests are still queued keeps serving them, so no returned future
            // is left without a value.
            mWake.wait(lock, [this] { return mStopping || !mRequests.empty(); });
            if (mRequests.empty()) {
                return;  // stopping with nothing left
            }
            Request request = std::move(mRequests.front());
            mRequests.pop_front();
            // The lock is released during the search so search can keep queueing requests
            // meanwhile.
            lock.unlock();
            try {
                request.found.set_value(findFacesInPhoto(*request.bytes));
            } catch (...) {
                request.found.set_exception(std::current_exception());
            }
            lock.lock();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Request> mRequests;
    bool mStopping = false;
    std::thread mThread;  // last: it starts once the rest is there
};

}  // namespace

std::future<std::vector<imaging::Rect>> findFacesInPhotoBeside(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    static FaceSearchThread thread;
    return thread.search(std::move(bytes));
}

}  // namespace tessaly::faces
