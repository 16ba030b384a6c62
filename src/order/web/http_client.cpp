/*
 * Performs one blocking GET per call on a new TCP connection, with its own io_context, resolver
 * and socket. Resolving, connecting, writing and each read_some run through StepRunner. Every
 * handler writes the shared locals error and done, which are reset before each step. StepRunner
 * runs the loop until done is set or the inactivity deadline passes. The reply is parsed under a
 * body limit, and its Set-Cookie fields go to the jar before the status is checked, so a non-2xx
 * reply still updates the cookies. Every failure becomes an HttpError with text for the user.
 */
#include "order/web/http_client.h"

#include <functional>
#include <optional>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include "order/net/deadline_loop.h"
#include "order/web/http_request.h"

namespace tessaly::order::web {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = net::DeadlineLoop::Clock;

constexpr char kConnectTimedOut[] = "웹 서버가 응답하지 않습니다 (연결 시간 초과)";
constexpr char kReadTimedOut[] = "웹 서버가 응답하지 않습니다 (응답 시간 초과)";
constexpr char kClosedEarly[] = "웹 서버가 응답을 마치기 전에 연결을 끊었습니다";

// Selects the time-out text: resolving and connecting report a connect time-out, while sending and
// reading report a reply time-out.
enum class Phase { Connect, Exchange };

// Runs one asynchronous step to its end on this thread, with the inactivity time-out as its deadline. A step past
// it is aborted by cancel(), run until its handler has seen the abort, and reported as a time-out.
class StepRunner {
   public:
    StepRunner(asio::io_context& io, std::chrono::milliseconds timeout) : mLoop(io), mTimeout(timeout) {}

    void run(const bool& done, const std::function<void()>& cancel, Phase phase) {
        // The deadline is taken afresh for each step, so a reply that keeps arriving in separate
        // reads gets a new full time-out for every read.
        const Clock::time_point deadline = Clock::now() + mTimeout;
        const auto isDone = [&done] { return done; };
        if (mLoop.runUntil(isDone, [deadline] { return deadline; }) == net::DeadlineLoop::Outcome::Done) {
            return;
        }
        // Cancelling makes the pending operation finish with an abort error; its handler then sets
        // done before the time-out is thrown.
        cancel();
        // The aborted operation's handler ends the step; the deadline never passes here.
        (void)mLoop.runUntil(isDone, [this] { return Clock::now() + mTimeout; });
        throw HttpError(phase == Phase::Connect ? kConnectTimedOut : kReadTimedOut);
    }

   private:
    net::DeadlineLoop mLoop;
    std::chrono::milliseconds mTimeout;
};

std::string readErrorText(const boost::system::error_code& error, std::size_t bodyLimit) {
    // A peer that closes before the reply is complete shows up as any of these three codes; all
    // three are reported the same way.
    if (error == http::error::end_of_stream || error == http::error::partial_message || error == asio::error::eof) {
        return kClosedEarly;
    }
    if (error == http::error::body_limit) {
        return "웹 서버의 응답이 너무 큽니다 (" + std::to_string(bodyLimit) + " 바이트 초과)";
    }
    if (error == http::error::header_limit) {
        return "웹 서버의 응답 머리글이 너무 큽니다";
    }
    // Any other Beast HTTP error, such as a malformed status line or header, belongs to the same
    // category as end_of_stream and is reported as an invalid reply.
    if (error.category() == http::make_error_code(http::error::end_of_stream).category()) {
        return "웹 서버의 응답이 올바르지 않습니다 (" + error.message() + ")";
    }
    return "웹 서버와의 연결이 끊어졌습니다: " + error.message();
}

// Beast stores the version as major times ten plus minor, so 11 gives "HTTP/1.1". An empty reason
// phrase is replaced by the standard one, so 404 gives "Not Found".
std::string statusLine(const http::response<http::string_body>& reply) {
    std::string reason(reply.reason());
    if (reason.empty()) {
        reason = std::string(http::obsolete_reason(reply.result()));
    }
    return "HTTP/" + std::to_string(reply.version() / 10) + '.' + std::to_string(reply.version() % 10) + ' ' +
           std::to_string(reply.result_int()) + ' ' + reason;
}

}  // namespace

HttpClient::HttpClient(net::ServerAddress server) : mServer(std::move(server)) {}

std::string HttpClient::get(std::string_view target) {
    // Formed before anything is opened, so an unsafe target never reaches the network.
    const std::string request = formatGetRequest(mServer, normalizeRequestTarget(target), mCookies.cookieHeader());

    // Nothing is kept between calls, so every request opens and closes its own connection.
    asio::io_context io;
    tcp::resolver resolver(io);
    tcp::socket socket(io);
    StepRunner runner(io, mInactivityTimeout);
    boost::system::error_code error;
    // done is set by whichever handler is pending; StepRunner only reads it.
    bool done = false;

    tcp::resolver::results_type endpoints;
    resolver.async_resolve(mServer.host,
                           std::to_string(mServer.port),
                           [&](const boost::system::error_code& e, tcp::resolver::results_type results) {
                               error = e;
                               endpoints = std::move(results);
                               done = true;
                           });
    runner.run(
        done, [&] { resolver.cancel(); }, Phase::Connect);
    if (error) {
        throw HttpError("웹 서버 " + mServer.host + "의 주소를 찾을 수 없습니다: " + error.message());
    }

    done = false;
    // async_connect tries the resolved endpoints in order and reports success at the first one
    // that accepts.
    asio::async_connect(socket, endpoints, [&](const boost::system::error_code& e, const tcp::endpoint&) {
        error = e;
        done = true;
    });
    runner.run(
        done, [&] { socket.close(); }, Phase::Connect);
    if (error) {
        throw HttpError("웹 서버 " + mServer.host + ":" + std::to_string(mServer.port) +
                        "에 연결할 수 없습니다: " + error.message());
    }

    done = false;
    // The request string is a local of this call and stays alive until the write finishes or is
    // aborted.
    asio::async_write(socket, asio::buffer(request), [&](const boost::system::error_code& e, std::size_t) {
        error = e;
        done = true;
    });
    runner.run(
        done, [&] { socket.close(); }, Phase::Exchange);
    if (error) {
        throw HttpError("웹 서버에 요청을 보낼 수 없습니다: " + error.message());
    }

    // The parser collects the reply across every read_some. A body over kBodyLimit ends the read
    // with body_limit, which readErrorText turns into a size message.
    http::response_parser<http::string_body> parser;
    parser.body_limit(kBodyLimit);
    boost::beast::flat_buffer buffer;
    // Each read gets its own inactivity deadline, so a large reply may take longer than the
    // time-out as a whole.
    while (!parser.is_done()) {
        done = false;
        http::async_read_some(socket, buffer, parser, [&](const boost::system::error_code& e, std::size_t) {
            error = e;
            done = true;
        });
        runner.run(
            done, [&] { socket.close(); }, Phase::Exchange);
        if (error) {
            throw HttpError(readErrorText(error, kBodyLimit));
        }
    }
    // The reply is already complete, so errors while shutting the socket down are ignored.
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);

    http::response<http::string_body> reply = parser.release();
    // Every Set-Cookie field is stored in header order, so a later field for the same name
    // overwrites an earlier one.
    const auto [cookieBegin, cookieEnd] = reply.equal_range(http::field::set_cookie);
    for (auto field = cookieBegin; field != cookieEnd; ++field) {
        const auto value = field->value();
        mCookies.storeFromSetCookie(std::string_view(value.data(), value.size()));
    }
    // Any status outside 200 to 299 throws, including 3xx, because redirections are not followed.
    if (reply.result_int() < 200 || reply.result_int() > 299) {
        throw HttpError("웹 서버가 요청을 받아들이지 않았습니다: " + statusLine(reply));
    }
    return std::move(reply.body());
}

}  // namespace tessaly::order::web
