#include "order/web/loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tessaly::testing {

// An empty list becomes one default Script (Reply, empty reply, no delay). This keeps the index
// clamp in serve, mScripts.size() - 1, from underflowing.
LoopbackPeer::LoopbackPeer(std::vector<Script> scripts) : mScripts(std::move(scripts)) {
    if (mScripts.empty()) {
        mScripts.push_back(Script{});
    }
    mListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick any free port; getsockname below reads back the one it gave.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (mListenFd < 0 || ::bind(mListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(mListenFd, 8) != 0 || ::getsockname(mListenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The message is taken from errno before close runs, because close may change errno.
        const std::string reason = std::strerror(errno);
        if (mListenFd >= 0) {
            ::close(mListenFd);
        }
        throw std::runtime_error("loopback peer cannot listen: " + reason);
    }
    mPort = ntohs(address.sin_port);
    // The thread starts last, after mPort is set, and it captures this, so the object must stay in
    // place; copying is deleted.
    mThread = std::thread([this] { serve(); });
}

LoopbackPeer::~LoopbackPeer() {
    // The thread's loops check mStop at least every second (20 ms polls, 5 to 10 ms sleeps, 1000
    // ms in the Reply drain), so join returns within about that time.
    mStop = true;
    mThread.join();
    ::close(mListenFd);
}

std::vector<std::string> LoopbackPeer::requests() const {
    std::lock_guard lock(mMutex);
    return mRequests;
}

std::string LoopbackPeer::reply(const std::string& statusLine,
                                const std::string& body,
                                const std::string& extraHeaders) {
    // Example: reply("HTTP/1.1 200 OK", "hi") gives "HTTP/1.1 200 OK\r\nContent-Length:
    // 2\r\n\r\nhi". Each extra header must end in its own \r\n.
    return statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

bool LoopbackPeer::waitReadable(int fd, int timeoutMs) const {
    pollfd pfd{fd, POLLIN, 0};
    // True only when poll reports an event before the timeout; a timeout (0) and an error (-1)
    // both give false.
    return ::poll(&pfd, 1, timeoutMs) > 0;
}

void LoopbackPeer::serve() {
    // Counts accepted connections to pick the script. With scripts {A, B}, connections 0, 1 and 2
    // get A, B and B.
    std::size_t connection = 0;
    while (!mStop) {
        // The short timeout lets the loop see mStop about every 20 ms.
        if (!waitReadable(mListenFd, 20)) {
            continue;
        }
        const int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // handle runs on this thread, so the next connection is accepted only after the current
        // one is finished and closed.
        handle(fd, mScripts[std::min(connection, mScripts.size() - 1)]);
        ++connection;
        ::close(fd);
    }
}

void LoopbackPeer::handle(int fd, const Script& script) {
    std::string request;
    // Stops once the gathered bytes contain a blank line, when the client closes or fails (recv at
    // most 0), or on stop. Whatever was gathered is recorded even if incomplete.
    while (!mStop && request.find("\r\n\r\n") == std::string::npos) {
        if (!waitReadable(fd, 20)) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        request.append(buffer, static_cast<std::size_t>(got));
    }
    {
        std::lock_guard lock(mMutex);
        mRequests.push_back(request);
    }
    const auto sendAll = [&](const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size() && !mStop) {
            // MSG_NOSIGNAL makes a closed client an error return instead of a SIGPIPE that would
            // end the test process.
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        // False on a send error or when stop interrupts partway through.
        return sent == bytes.size();
    };
    switch (script.action) {
        case Script::Action::Reply: {
            // The delay is served in 5 ms steps so that stop can cut it short.
            const auto until = std::chrono::steady_clock::now() + script.delay;
            while (!mStop && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            sendAll(script.reply);
            ::shutdown(fd, SHUT_WR);
            // Let the client read everything before the socket goes away.
            char sink[256];
            // Ends when the client closes, when nothing arrives for a second, or on stop.
            while (!mStop && waitReadable(fd, 1000) && ::recv(fd, sink, sizeof sink, 0) > 0) {
            }
            break;
        }
        // Returning at once lets serve close the socket with nothing sent.
        case Script::Action::CloseAtOnce:
            break;
        case Script::Action::StallAfter:
            sendAll(script.reply);
            // StallAfter sends its reply, then shares NeverAnswer's idle loop, which keeps the
            // socket open until the destructor stops the peer.
            [[fallthrough]];
        case Script::Action::NeverAnswer:
            while (!mStop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            break;
        case Script::Action::EndlessBody: {
            // If the headers cannot be sent, no body follows.
            if (!sendAll(script.reply)) {
                break;
            }
            const std::string chunk(64 * 1024, 'x');
            // Only fully sent 64 KiB chunks are counted, so bodyBytesSent is always a multiple of
            // 65536.
            while (!mStop && sendAll(chunk)) {
                mBodyBytesSent += chunk.size();
            }
            break;
        }
    }
}

RefusingPort::RefusingPort() {
    // Bound without listen: no other socket can take the port while this object lives, and
    // connects to it are refused.
    mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (mFd < 0 || ::bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const std::string reason = std::strerror(errno);
        if (mFd >= 0) {
            ::close(mFd);
        }
        throw std::runtime_error("cannot reserve a loopback port: " + reason);
    }
    mPort = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
    ::close(mFd);
}

UnansweredPort::UnansweredPort() {
    mListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Backlog 0 keeps the accept queue as small as possible.
    if (mListenFd < 0 || ::bind(mListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(mListenFd, 0) != 0 || ::getsockname(mListenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error(std::string("cannot listen on loopback: ") + std::strerror(errno));
    }
    mPort = ntohs(address.sin_port);
    mQueuedFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // This queued connection is never accepted; the header relies on it to fill the accept queue.
    if (mQueuedFd < 0 || ::connect(mQueuedFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error(std::string("cannot fill the accept queue: ") + std::strerror(errno));
    }
}

UnansweredPort::~UnansweredPort() {
    ::close(mQueuedFd);
    ::close(mListenFd);
}

}  // namespace tessaly::testing
