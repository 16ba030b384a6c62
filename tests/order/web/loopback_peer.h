#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaly::testing {

// A scripted web server on 127.0.0.1 for one test. It accepts connections one after the other, reads each
// request up to its blank line, records the exact bytes, and then does what the script for that connection
// says. Throws from its constructor when it cannot listen.
class LoopbackPeer {
   public:
    struct Script {
        enum class Action {
            Reply,        // wait `delay`, send `reply`, close
            CloseAtOnce,  // close without a byte
            NeverAnswer,  // keep the connection open and silent until the peer stops
            StallAfter,   // send `reply`, then keep the connection open and silent
            EndlessBody,  // send `reply` (the headers), then body bytes until the client goes away
        };
        Action action = Action::Reply;
        std::string reply;
        std::chrono::milliseconds delay{0};
    };

    // Connection i follows scripts[i]; later connections follow the last script.
    explicit LoopbackPeer(std::vector<Script> scripts);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    [[nodiscard]] int port() const { return mPort; }
    // Requests received so far, byte for byte up to and including the blank line.
    [[nodiscard]] std::vector<std::string> requests() const;
    // Bytes of body sent by an EndlessBody script before the client gave up.
    [[nodiscard]] std::size_t bodyBytesSent() const { return mBodyBytesSent; }

    // A reply with the given status line and body, Content-Length set.
    [[nodiscard]] static std::string reply(const std::string& statusLine,
                                           const std::string& body,
                                           const std::string& extraHeaders = {});

   private:
    void serve();
    bool waitReadable(int fd, int timeoutMs) const;
    void handle(int fd, const Script& script);

    std::vector<Script> mScripts;
    int mListenFd = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<std::size_t> mBodyBytesSent{0};
    mutable std::mutex mMutex;
    std::vector<std::string> mRequests;
    std::thread mThread;
};

// A loopback port that is bound but not listening, so a connection to it is refused, and that no other test can
// take while this object lives.
class RefusingPort {
   public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    [[nodiscard]] int port() const { return mPort; }

   private:
    int mFd = -1;
    int mPort = 0;
};

// A loopback port whose accept queue is full (one connection queued, never accepted), so a further connection
// attempt gets no answer at all: its handshake hangs.
class UnansweredPort {
   public:
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    [[nodiscard]] int port() const { return mPort; }

   private:
    int mListenFd = -1;
    int mQueuedFd = -1;
    int mPort = 0;
};

}  // namespace tessaly::testing
