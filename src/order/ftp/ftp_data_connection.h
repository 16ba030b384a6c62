#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "order/ftp/ftp_client.h"
#include "order/ftp/ftp_io_loop.h"

namespace tessaly::order::ftp {

// The listening side of one active-mode transfer. It listens on the control connection's local address and
// accepts from the moment it is made, so a server that connects as soon as it reads PORT finds it ready.
// Connections from any address other than the control peer's are closed and waiting goes on.
class FtpDataListener {
   public:
    FtpDataListener(FtpIoLoop& loop,
                    const boost::asio::ip::tcp::endpoint& controlLocal,
                    const boost::asio::ip::address& controlPeer);
    ~FtpDataListener();
    FtpDataListener(const FtpDataListener&) = delete;
    FtpDataListener& operator=(const FtpDataListener&) = delete;

    // "a,b,c,d,p1,p2" for PORT.
    [[nodiscard]] std::string portArgument() const;
    [[nodiscard]] bool accepted() const { return mState->socket.has_value(); }
    // The accepted data connection; call only when accepted().
    [[nodiscard]] boost::asio::ip::tcp::socket takeSocket();

   private:
    struct State {
        std::optional<boost::asio::ip::tcp::socket> socket;
        bool closed = false;
    };
    void acceptNext();

    FtpIoLoop& mLoop;
    boost::asio::ip::tcp::acceptor mAcceptor;
    boost::asio::ip::address mPeer;
    std::shared_ptr<State> mState;
};

// One accepted data connection, moving bytes in one direction and then closed.
class FtpDataConnection {
   public:
    FtpDataConnection(FtpIoLoop& loop, boost::asio::ip::tcp::socket socket);
    ~FtpDataConnection();
    FtpDataConnection(const FtpDataConnection&) = delete;
    FtpDataConnection& operator=(const FtpDataConnection&) = delete;

    // Reads until the server closes. Returns the empty text on success, else the reason the data stopped;
    // the bytes that arrived are in `received` either way. Throws FtpError when more than maxBytes arrive.
    [[nodiscard]] std::string receiveAll(std::string& received, std::size_t maxBytes, const FtpProgress& progress);
    // Sends everything and closes. Returns the empty text on success, else the reason the send stopped.
    [[nodiscard]] std::string sendAll(std::span<const std::uint8_t> bytes, const FtpProgress& progress);
    void close();

   private:
    FtpIoLoop& mLoop;
    boost::asio::ip::tcp::socket mSocket;
};

}  // namespace tessaly::order::ftp
