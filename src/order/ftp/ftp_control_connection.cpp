/*
 * Runs the FTP control socket on the shared FtpIoLoop. connect takes a dotted IPv4 address as
 * given or resolves the name, waits for the connection, and starts a read loop that feeds the
 * reply reader and queues complete replies in a Shared block. send and readReply block in the loop
 * until their condition holds. close records a failure, then shuts and closes the socket. Each
 * connect starts a fresh Shared, so handlers still queued from an earlier socket see their own
 * block's failure and stop.
 */
#include "order/ftp/ftp_control_connection.h"

#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>

#include "order/ftp/ftp_error.h"

namespace tessaly::order::ftp {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

const char* const kConnectionClosed = "FTP 서버와의 연결이 끊어졌습니다";

}  // namespace

FtpControlConnection::FtpControlConnection(FtpIoLoop& loop)
    : mLoop(loop), mSocket(loop.context()), mShared(std::make_shared<Shared>()) {}

FtpControlConnection::~FtpControlConnection() {
    close();
}

void FtpControlConnection::connect(const std::string& host, std::uint16_t port) {
    // Closing first and then replacing Shared leaves any handler still queued for the old socket
    // with the old block, whose failure is set, so it returns at once.
    close();
    mShared = std::make_shared<Shared>();
    const std::string where = host + ":" + std::to_string(port);

    std::vector<tcp::endpoint> endpoints;
    boost::system::error_code ec;
    // A dotted IPv4 text is used directly. Any other name goes through the resolver, which is
    // limited to IPv4.
    const auto numeric = asio::ip::make_address_v4(host, ec);
    if (!ec) {
        endpoints.emplace_back(numeric, port);
    } else {
        tcp::resolver resolver(mLoop.context());
        auto result = std::make_shared<std::optional<boost::system::error_code>>();
        auto found = std::make_shared<std::vector<tcp::endpoint>>();
        resolver.async_resolve(tcp::v4(),
                               host,
                               std::to_string(port),
                               [result, found](const boost::system::error_code& error, tcp::resolver::results_type r) {
                                   for (const auto& entry : r) {
                                       found->push_back(entry.endpoint());
                                   }
                                   *result = error;
                               });
        try {
            mLoop.waitUntil([&] { return result->has_value(); }, "이름 찾기");
        } catch (...) {
            // On a time-out or any other throw, the pending resolve is cancelled and the loop
            // drained before the local resolver goes out of scope.
            resolver.cancel();
            mLoop.drain();
            throw;
        }
        if (**result || found->empty()) {
            throw FtpError("FTP 서버 " + where + "의 주소를 찾을 수 없습니다");
        }
        endpoints = *found;
    }

    auto connected = std::make_shared<std::optional<boost::system::error_code>>();
    asio::async_connect(mSocket, endpoints, [connected](const boost::system::error_code& error, const tcp::endpoint&) {
        *connected = error;
    });
    try {
        mLoop.waitUntil([&] { return connected->has_value(); }, "연결");
    } catch (...) {
        close();
        throw;
    }
    if (**connected) {
        close();
        throw FtpError("FTP 서버 " + where + "에 연결할 수 없습니다: " + (*connected)->message());
    }
    // Errors here are ignored. The local endpoint is what the PORT argument is later built from.
    mLocal = mSocket.local_endpoint(ec);
    mRemote = mSocket.remote_endpoint(ec);
    // Reading starts as soon as the connection is up, so the greeting and every later reply are
    // queued even while no readReply call is waiting.
    readMore();
}

void FtpControlConnection::readMore() {
    // The handler holds this copy of the pointer, which keeps the block alive and ties the handler
    // to its own connection rather than to whatever mShared holds later.
    auto shared = mShared;
    mSocket.async_read_some(asio::buffer(shared->buffer),
                            [this, shared](const boost::system::error_code& error, std::size_t got) {
                                if (!shared->failure.empty()) {
                                    return;  // closed meanwhile: this object may be reconnected or gone
                                }
                                // Bytes that arrived together with an error are fed first, so
                                // replies completed before the connection dropped are still handed
                                // out.
                                if (got > 0) {
                                    mLoop.noteActivity();
                                    try {
                                        shared->reader.feed(std::string_view(shared->buffer.data(), got));
                                    } catch (const FtpError& e) {
                                        // A malformed reply stream stops reading; replies queued
                                        // before it stay available.
                                        shared->failure = e.what();
                                    }
                                    while (shared->reader.hasReply()) {
                                        shared->replies.push_back(shared->reader.takeReply());
                                    }
                                }
                                if (!shared->failure.empty()) {
                                    return;
                                }
                                if (error) {
                                    shared->failure = kConnectionClosed;
                                    return;
                                }
                                // A new read is scheduled only when nothing has failed, so a
                                // failed or closed connection reads no further.
                                readMore();
                            });
}

void FtpControlConnection::send(std::string_view line) {
    if (!mSocket.is_open()) {
        throw FtpError("FTP 서버에 연결되어 있지 않습니다");
    }
    auto done = std::make_shared<std::optional<boost::system::error_code>>();
    // The line is copied: on a time-out the write may still be pending when the caller's text is gone.
    auto bytes = std::make_shared<std::string>(line);
    asio::async_write(mSocket,
                      asio::buffer(*bytes),
                      [done, bytes](const boost::system::error_code& error, std::size_t) { *done = error; });
    mLoop.waitUntil([&] { return done->has_value(); }, "명령 보내기");
    if (**done) {
        throw FtpError(kConnectionClosed);
    }
}

bool FtpControlConnection::replyReady() const {
    return !mShared->replies.empty() || !mShared->failure.empty();
}

int FtpControlConnection::peekCode() const {
    return mShared->replies.front().code;
}

FtpReply FtpControlConnection::readReply() {
    // With the socket closed and nothing queued there is nothing to wait for, so the recorded
    // failure, or a not-connected message, is thrown at once.
    if (!mSocket.is_open() && mShared->replies.empty()) {
        throw FtpError(mShared->failure.empty() ? "FTP 서버에 연결되어 있지 않습니다" : mShared->failure);
    }
    mLoop.waitUntil([&] { return replyReady(); }, "응답 기다리기");
    // Only a failure is waiting: the connection is closed before its text is thrown.
    if (mShared->replies.empty()) {
        const std::string failure = mShared->failure;
        close();
        throw FtpError(failure);
    }
    FtpReply reply = std::move(mShared->replies.front());
    mShared->replies.pop_front();
    if (reply.code == 421) {
        // Service closing: the server ends the conversation, and so does this step.
        close();
        throw FtpError(reply.text(), reply.code);
    }
    return reply;
}

void FtpControlConnection::close() {
    // Setting the failure first makes any read handler that runs later return without touching
    // this object.
    if (mShared->failure.empty()) {
        mShared->failure = kConnectionClosed;
    }
    if (mSocket.is_open()) {
        boost::system::error_code ignored;
        mSocket.shutdown(tcp::socket::shutdown_both, ignored);
        mSocket.close(ignored);
        mLoop.drain();
    }
}

}  // namespace tessaly::order::ftp
