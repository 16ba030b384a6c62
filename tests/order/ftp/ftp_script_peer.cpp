/*
 * Plays a fixed script as a fake FTP server on loopback so client tests can check the exact
 * command sequence. The constructor binds a listener to a port the system picks and starts a
 * thread that accepts one control connection and walks the steps. For each step the thread reads
 * the expected command and sends the reply. It can then connect to the data port the client gave
 * in PORT to send or receive bytes, send the follow-up reply, and continue, close or stall.
 * Commands, problems and received data are collected under mMutex and copied out by the accessors;
 * every wait polls in 50 ms slices within a 10-second deadline, so mStop is seen promptly.
 */
#include "order/ftp/ftp_script_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tessaly::order::testing {
namespace {

// Bounds every wait of the peer, so a broken client cannot hang the test run.
constexpr int kPollMs = 50;
constexpr auto kMaxWait = std::chrono::seconds(10);

// Owns one descriptor and closes it on reset or destruction; copying is deleted so two owners
// never close the same number.
class Fd {
   public:
    explicit Fd(int fd = -1) : mFd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return mFd; }
    void reset() {
        if (mFd >= 0) {
            ::close(mFd);
            mFd = -1;
        }
    }

   private:
    int mFd;
};

// Port 0 lets the system pick the port when the address is bound.
sockaddr_in loopback(const char* address, std::uint16_t port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &in.sin_addr);
    return in;
}

// Loops until everything is sent, since send may take only part; with tiny set, each call carries
// a single byte and TCP_NODELAY keeps it from being merged. MSG_NOSIGNAL turns writing to a closed
// peer into an error return instead of SIGPIPE, and false reports any failure.
bool sendAll(int fd, std::string_view bytes, bool tiny) {
    if (tiny) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    while (!bytes.empty()) {
        const std::size_t size = tiny ? 1 : bytes.size();
        const ssize_t sent = ::send(fd, bytes.data(), size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
        if (tiny) {
            // Lets each byte leave as its own segment; only shapes the traffic, nothing is measured.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
    return true;
}

// Connects to 127.0.0.1:port, from `from` when given.
int connectTo(std::uint16_t port, const char* from = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding the source first makes the connection come from that loopback address, as the
    // intruder case needs; any failure closes the socket and returns -1.
    if (from != nullptr) {
        const auto source = loopback(from, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
            ::close(fd);
            return -1;
        }
    }
    const auto target = loopback("127.0.0.1", port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// An empty expect means the step does not wait for a command, which suits the greeting sent on
// connect.
FtpScriptStep greeting(std::string reply) {
    return FtpScriptStep{.expect = "", .reply = std::move(reply)};
}

FtpScriptStep exchange(std::string command, std::string reply) {
    return FtpScriptStep{.expect = std::move(command), .reply = std::move(reply)};
}

// The listing goes over the connection to the client's PORT address, between the 150 and 226
// replies.
std::vector<FtpScriptStep> listing(std::string bytes) {
    return {exchange("PORT", "200 PORT command successful\r\n"),
            FtpScriptStep{.expect = "LIST",
                          .reply = "150 Here comes the directory listing\r\n",
                          .data = FtpScriptStep::Data::Send,
                          .dataBytes = std::move(bytes),
                          .replyAfter = "226 Directory send OK\r\n"}};
}

// a is taken by value, so an lvalue passed in is left as it was and scripts can be chained.
std::vector<FtpScriptStep> operator+(std::vector<FtpScriptStep> a, const std::vector<FtpScriptStep>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<FtpScriptStep> operator+(std::vector<FtpScriptStep> a, const FtpScriptStep& b) {
    a.push_back(b);
    return a;
}

FtpScriptPeer::FtpScriptPeer(std::vector<FtpScriptStep> script) : FtpScriptPeer(std::move(script), Options{}) {}

// The listener is bound to port 0, and getsockname reads the chosen port back into mPort before
// the thread starts, so run never sees it unset; any failing call throws with the errno text.
FtpScriptPeer::FtpScriptPeer(std::vector<FtpScriptStep> script, Options options)
    : mScript(std::move(script)), mOptions(options) {
    mListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto address = loopback("127.0.0.1", 0);
    socklen_t length = sizeof address;
    if (mListener < 0 || ::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(mListener, 4) != 0 || ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error(std::string("scripted FTP peer cannot listen: ") + std::strerror(errno));
    }
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { run(); });
}

// mStop ends the thread's polling loops within one 50 ms slice; the join comes before closing the
// listener so the thread never polls a closed descriptor.
FtpScriptPeer::~FtpScriptPeer() {
    mStop = true;
    if (mThread.joinable()) {
        mThread.join();
    }
    if (mListener >= 0) {
        ::close(mListener);
    }
}

// Waits for the script to finish without setting mStop, so the peer plays to its end or its
// deadline.
void FtpScriptPeer::finish() {
    if (mThread.joinable()) {
        mThread.join();
    }
}

// Accessors return copies under the lock, so they can be read while the thread still runs.
std::vector<std::string> FtpScriptPeer::commands() {
    std::lock_guard lock(mMutex);
    return mCommands;
}

std::vector<std::string> FtpScriptPeer::problems() {
    std::lock_guard lock(mMutex);
    return mProblems;
}

std::vector<std::string> FtpScriptPeer::received() {
    std::lock_guard lock(mMutex);
    return mReceived;
}

void FtpScriptPeer::problem(std::string text) {
    std::lock_guard lock(mMutex);
    mProblems.push_back(std::move(text));
}

// Serves one connection only: after the first accept, the thread plays it and ends, and the
// control socket closes when play returns. If nothing connects before the deadline or mStop, a
// problem is recorded.
void FtpScriptPeer::run() {
    const auto deadline = std::chrono::steady_clock::now() + kMaxWait;
    pollfd pfd{mListener, POLLIN, 0};
    while (!mStop && std::chrono::steady_clock::now() < deadline) {
        if (::poll(&pfd, 1, kPollMs) > 0) {
            Fd control(::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC));
            if (control.get() >= 0) {
                play(control.get());
            }
            return;
        }
    }
    problem("the client never connected");
}

void FtpScriptPeer::play(int control) {
    // Replies often go out in pairs (150, then 226): without this, Nagle holds the second back for an ACK.
    int one = 1;
    ::setsockopt(control, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Holds bytes received past the last complete line, so commands split across reads and
    // commands sent together are both handled.
    std::string pending;
    // Stays 0 until a PORT command arrives; each PORT replaces it.
    std::uint16_t dataPort = 0;
    bool clientClosed = false;
    // One deadline for the whole session, not one per step; only CRLF ends a command line below.
    const auto deadline = std::chrono::steady_clock::now() + kMaxWait;

    // The next command line, or false when the client closed (or the wait ran out).
    auto readLine = [&](std::string& line) {
        for (;;) {
            const auto end = pending.find("\r\n");
            if (end != std::string::npos) {
                line = pending.substr(0, end);
                pending.erase(0, end + 2);
                return true;
            }
            if (clientClosed || mStop || std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            pollfd pfd{control, POLLIN, 0};
            if (::poll(&pfd, 1, kPollMs) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::recv(control, buffer, sizeof buffer, 0);
            if (got <= 0) {
                // Loops once more so a complete line already buffered is still returned before the
                // close is reported.
                clientClosed = true;
                continue;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
        }
    };
    auto say = [&](const std::string& bytes) {
        if (!bytes.empty()) {
            sendAll(control, bytes, mOptions.tinyPackets);
        }
    };

    for (std::size_t i = 0; i < mScript.size(); ++i) {
        const FtpScriptStep& step = mScript[i];
        if (!step.expect.empty()) {
            std::string line;
            if (!readLine(line)) {
                problem("step " + std::to_string(i) + ": expected \"" + step.expect +
                        "\", the client sent nothing more");
                return;
            }
            // The %c catches anything after the sixth number, making sscanf return 7; a good line
            // such as PORT 127,0,0,1,18,52 gives data port 18 * 256 + 52 = 4660. The line is then
            // recorded as plain PORT so the comparison ignores the client's chosen port; a bad
            // argument is logged but play goes on.
            if (step.expect == "PORT" && line.rfind("PORT ", 0) == 0) {
                unsigned a = 0, b = 0, c = 0, d = 0, p1 = 0, p2 = 0;
                char tail = 0;
                if (std::sscanf(line.c_str(), "PORT %u,%u,%u,%u,%u,%u%c", &a, &b, &c, &d, &p1, &p2, &tail) != 6 ||
                    a != 127 || b != 0 || c != 0 || d != 1 || p1 > 255 || p2 > 255) {
                    problem("bad PORT argument: " + line);
                }
                dataPort = static_cast<std::uint16_t>(p1 * 256 + p2);
                line = "PORT";
            }
            {
                std::lock_guard lock(mMutex);
                // Recorded before the comparison, so a wrong command still shows in commands().
                mCommands.push_back(line);
            }
            if (line != step.expect) {
                problem("step " + std::to_string(i) + ": expected \"" + step.expect + "\", got \"" + line + "\"");
                return;
            }
        }
        say(step.reply);

        switch (step.data) {
            case FtpScriptStep::Data::None:
                break;
            case FtpScriptStep::Data::SendAfterIntruder: {
                Fd intruder(connectTo(dataPort, "127.0.0.2"));
                if (intruder.get() < 0) {
                    problem("could not connect from 127.0.0.2");
                } else {
                    sendAll(intruder.get(), "intruder\r\n", false);
                }
                // Give the client time to turn the intruder away before the server's own connection comes.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                [[fallthrough]];
            }
            case FtpScriptStep::Data::Send: {
                // Active mode: the peer connects to the client, and the data socket closes when
                // the case block ends, which marks the end of the data.
                Fd data(connectTo(dataPort));
                if (data.get() < 0) {
                    problem("could not connect to the data port " + std::to_string(dataPort));
                    break;
                }
                sendAll(data.get(), step.dataBytes, false);
                break;
            }
            case FtpScriptStep::Data::Receive:
            case FtpScriptStep::Data::ReceiveThenDrop: {
                Fd data(connectTo(dataPort));
                if (data.get() < 0) {
                    problem("could not connect to the data port " + std::to_string(dataPort));
                    break;
                }
                const bool drop = step.data == FtpScriptStep::Data::ReceiveThenDrop;
                std::string bytes;
                char buffer[65536];
                while (!mStop && std::chrono::steady_clock::now() < deadline) {
                    // Stops once at least dropAfter bytes came; one read may take up to 64 KB, so
                    // more than dropAfter can arrive.
                    if (drop && bytes.size() >= step.dropAfter) {
                        break;
                    }
                    pollfd pfd{data.get(), POLLIN, 0};
                    if (::poll(&pfd, 1, kPollMs) <= 0) {
                        continue;
                    }
                    const ssize_t got = ::recv(data.get(), buffer, sizeof buffer, 0);
                    if (got <= 0) {
                        break;
                    }
                    bytes.append(buffer, static_cast<std::size_t>(got));
                }
                {
                    std::lock_guard lock(mMutex);
                    // Stored even when empty, so each receive step adds one entry to received().
                    mReceived.push_back(bytes);
                }
                // Both sockets get the setting; the control socket is closed by run once play
                // returns.
                if (drop) {
                    // Abort both connections, as a server that dies does (reset rather than orderly close).
                    linger hard{1, 0};
                    ::setsockopt(data.get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                    ::setsockopt(control, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                    return;
                }
                break;
            }
        }
        // Sent after the data socket has closed, so a 226 follows the end of the transfer.
        say(step.replyAfter);

        if (step.then == FtpScriptStep::Then::Close) {
            return;
        }
        // Stall keeps reading and discarding commands without replying until the client closes or
        // the deadline passes.
        if (step.then == FtpScriptStep::Then::Stall) {
            std::string ignored;
            while (readLine(ignored)) {
            }
            return;
        }
    }
    // The script is played out: anything further the client sends is a departure from it.
    std::string line;
    // Runs until the client closes or the deadline passes; each extra command is both recorded and
    // reported.
    while (readLine(line)) {
        {
            std::lock_guard lock(mMutex);
            mCommands.push_back(line);
        }
        problem("unexpected command after the script: \"" + line + "\"");
    }
}

}  // namespace tessaly::order::testing
