#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

#include "order/ftp/ftp_io_loop.h"
#include "order/ftp/ftp_reply.h"

namespace tessaly::order::ftp {

// The control connection: sends command lines and hands out the server's replies in order. Reading runs all
// the time the connection is open, so a reply that arrives while a data transfer is waited for is seen.
class FtpControlConnection {
   public:
    explicit FtpControlConnection(FtpIoLoop& loop);
    ~FtpControlConnection();
    FtpControlConnection(const FtpControlConnection&) = delete;
    FtpControlConnection& operator=(const FtpControlConnection&) = delete;

    // Connects over IPv4 (active mode needs an IPv4 address for PORT) and starts reading.
    void connect(const std::string& host, std::uint16_t port);
    // Sends one complete command line (with its CRLF).
    void send(std::string_view line);
    // The next reply. Throws FtpError when the connection failed or closed before one arrived, when the reply
    // stream is malformed, on the inactivity time-out, and for a 421 (its text, after closing).
    [[nodiscard]] FtpReply readReply();
    // A reply or a failure is waiting, so readReply() would return or throw without waiting.
    [[nodiscard]] bool replyReady() const;
    // Code of the next waiting reply; call only when a reply is waiting (not just a failure).
    [[nodiscard]] int peekCode() const;
    [[nodiscard]] bool hasReply() const { return !mShared->replies.empty(); }

    [[nodiscard]] bool isOpen() const { return mSocket.is_open(); }
    [[nodiscard]] boost::asio::ip::tcp::endpoint localEndpoint() const { return mLocal; }
    [[nodiscard]] boost::asio::ip::tcp::endpoint remoteEndpoint() const { return mRemote; }
    void close();

   private:
    struct Shared {
        FtpReplyReader reader;
        std::deque<FtpReply> replies;
        std::string failure;  // set once reading stopped; replies before it are still handed out
        std::array<char, 4096> buffer{};
    };
    void readMore();

    FtpIoLoop& mLoop;
    boost::asio::ip::tcp::socket mSocket;
    std::shared_ptr<Shared> mShared;
    boost::asio::ip::tcp::endpoint mLocal;
    boost::asio::ip::tcp::endpoint mRemote;
};

}  // namespace tessaly::order::ftp
