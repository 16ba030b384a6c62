/*
 * Runs the data side of active-mode FTP transfers on the shared FtpIoLoop. FtpDataListener listens
 * on the control connection's local IPv4 address with a system-chosen port, reports it through
 * portArgument() for PORT, and accepts until the control peer's address connects; takeSocket()
 * then hands the socket to an FtpDataConnection. That class turns asynchronous reads and writes
 * into blocking loops: it starts one operation and waits on the loop until the handler has stored
 * its result.
 */
#include "order/ftp/ftp_data_connection.h"

#include <algorithm>
#include <array>

#include <boost/asio/write.hpp>

#include "order/ftp/ftp_command.h"
#include "order/ftp/ftp_error.h"

namespace tessaly::order::ftp {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// One read buffer and the largest piece given to one write; sendAll reports progress once per
// piece, so 200 KB goes out as 64 + 64 + 64 + 8 KB, reported at 64, 128, 192 and 200 KB.
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

FtpDataListener::FtpDataListener(FtpIoLoop& loop,
                                 const tcp::endpoint& controlLocal,
                                 const asio::ip::address& controlPeer)
    : mLoop(loop), mAcceptor(loop.context()), mPeer(controlPeer), mState(std::make_shared<State>()) {
    // PORT can carry only an IPv4 address, so an IPv6 control connection is refused before any
    // socket is opened.
    if (!controlLocal.address().is_v4()) {
        throw FtpError("능동 모드 전송에는 IPv4 연결이 필요합니다");
    }
    boost::system::error_code ec;
    mAcceptor.open(tcp::v4(), ec);
    if (!ec) {
        // Port 0 lets the system choose a free port; PORT then announces the address the control
        // connection already uses.
        mAcceptor.bind(tcp::endpoint(controlLocal.address(), 0), ec);
    }
    if (!ec) {
        mAcceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        throw FtpError("데이터 연결을 받을 포트를 열 수 없습니다: " + ec.message());
    }
    // The handler runs only while the caller waits on the loop, so an arriving connection is
    // picked up during a later waitUntil.
    acceptNext();
}

FtpDataListener::~FtpDataListener() {
    // Set before closing so the aborted accept handler, which drain() runs just after, returns
    // before touching this object.
    mState->closed = true;
    boost::system::error_code ignored;
    mAcceptor.close(ignored);
    mLoop.drain();
}

void FtpDataListener::acceptNext() {
    auto state = mState;
    mAcceptor.async_accept([this, state](const boost::system::error_code& error, tcp::socket socket) {
        if (state->closed || error) {
            return;
        }
        boost::system::error_code ec;
        const auto from = socket.remote_endpoint(ec);
        if (ec || from.address() != mPeer) {
            // Someone other than the FTP server: not our data, keep waiting for the server.
            socket.close(ec);
            acceptNext();
            return;
        }
        mLoop.noteActivity();
        state->socket.emplace(std::move(socket));
        // Only the first connection from the peer is kept; closing the acceptor ends accepting,
        // and accepted() now reports true.
        state->closed = true;
        mAcceptor.close(ec);
    });
}

std::string FtpDataListener::portArgument() const {
    boost::system::error_code ec;
    const auto local = mAcceptor.local_endpoint(ec);
    return formatPortArgument(local.address().to_v4().to_bytes(), local.port());
}

tcp::socket FtpDataListener::takeSocket() {
    tcp::socket socket = std::move(*mState->socket);
    mState->socket.reset();
    return socket;
}

FtpDataConnection::FtpDataConnection(FtpIoLoop& loop, tcp::socket socket) : mLoop(loop), mSocket(std::move(socket)) {}

FtpDataConnection::~FtpDataConnection() {
    close();
}

void FtpDataConnection::close() {
    if (mSocket.is_open()) {
        boost::system::error_code ignored;
        mSocket.close(ignored);
        mLoop.drain();
    }
}

std::string FtpDataConnection::receiveAll(std::string& received, std::size_t maxBytes, const FtpProgress& progress) {
    auto buffer = std::make_shared<std::array<char, kChunk>>();
    for (;;) {
        auto result = std::make_shared<std::optional<std::pair<boost::system::error_code, std::size_t>>>();
        mSocket.async_read_some(asio::buffer(*buffer),
                                [result, buffer](const boost::system::error_code& error, std::size_t got) {
                                    *result = std::make_pair(error, got);
                                });
        mLoop.waitUntil([&] { return result->has_value(); }, "목록 받기");
        const auto [error, got] = **result;
        if (got > 0) {
            mLoop.noteActivity();
            // Checked before appending, so `received` never passes maxBytes: with a limit of
            // 100000, 99000 held and 2000 arriving, 101000 exceeds it and the call throws with
            // 99000 kept.
            if (received.size() + got > maxBytes) {
                close();
                throw FtpError("FTP 서버의 목록이 너무 큽니다");
            }
            received.append(buffer->data(), got);
            if (progress.work) {
                progress.work(received.size());
            }
        }
        // The server ends a listing by closing, so end of file means success.
        if (error == asio::error::eof) {
            close();
            return {};
        }
        if (error) {
            close();
            return error.message();
        }
    }
}

std::string FtpDataConnection::sendAll(std::span<const std::uint8_t> bytes, const FtpProgress& progress) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const std::size_t size = std::min(kChunk, bytes.size() - sent);
        auto result = std::make_shared<std::optional<std::pair<boost::system::error_code, std::size_t>>>();
        // async_write finishes only when the whole piece is written or an error occurs.
        asio::async_write(mSocket,
                          asio::buffer(bytes.data() + sent, size),
                          [result](const boost::system::error_code& error, std::size_t written) {
                              *result = std::make_pair(error, written);
                          });
        mLoop.waitUntil([&] { return result->has_value(); }, "파일 보내기");
        const auto [error, written] = **result;
        sent += written;
        if (written > 0) {
            mLoop.noteActivity();
        }
        if (error) {
            close();
            return error.message();
        }
        if (progress.work) {
            progress.work(sent);
        }
    }
    // The end of the file is the end of the connection: shut down sending so the server sees it at once.
    boost::system::error_code ec;
    mSocket.shutdown(tcp::socket::shutdown_send, ec);
    close();
    if (ec) {
        return ec.message();
    }
    return {};
}

}  // namespace tessaly::order::ftp
