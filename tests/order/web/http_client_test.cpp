/*
 * Tests the web layer in three parts: the request text built by normalizeRequestTarget and
 * formatGetRequest, full exchanges with a LoopbackPeer that plays back a script of replies and
 * records every request byte for byte, and transport faults such as refusals, timeouts, oversize
 * bodies and unresolvable hosts. One HttpClient keeps its cookies across get calls, which the
 * later-request test relies on. Error texts are compared whole, so any change of wording means
 * changing these tables.
 */
#include "order/web/http_client.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "order/web/http_request.h"
#include "order/web/loopback_peer.h"

namespace tessaly::order::web {
namespace {

using testing::LoopbackPeer;
using Action = LoopbackPeer::Script::Action;

net::ServerAddress loopback(int port) {
    return net::ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(port)};
}

// Every GET carries these four headers in this fixed order; the Cookie line appears only for a
// non-empty cookie, and a blank line ends the request with no body.
std::string expectedRequest(const std::string& target, const std::string& host, const std::string& cookie = {}) {
    return "GET " + target +
           " HTTP/1.1\r\n"
           "Content-Type: text/html\r\n"
           "Host: " +
           host +
           "\r\n"
           "Accept: text/html, */*\r\n"
           "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n" +
           (cookie.empty() ? std::string() : "Cookie: " + cookie + "\r\n") + "\r\n";
}

// --- Request text -------------------------------------------------------------------------------------------

TEST(HttpRequestText, TargetNormalization) {
    // Backslashes become slashes anywhere, even inside the query, everything from the first hash
    // on is cut, and blanks and percent escapes pass through unchanged.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/b?x=1", "/a/b?x=1"},
        {"\\clients\\top.html", "/clients/top.html"},
        {"/p?pass=a\\b", "/p?pass=a/b"},
        {"/p?pass=ab#cd", "/p?pass=ab"},
        {"/p?pass=#", "/p?pass="},
        {"/p?a=1#x#y\\z", "/p?a=1"},
        {"/p?a=b c&d=e%41", "/p?a=b c&d=e%41"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizeRequestTarget(c.in), c.out) << c.in;
    }
}

// Port 80 is left out of Host; any other port is appended, and an IPv6 literal is bracketed first,
// so ::1 on 81 becomes [::1]:81.
TEST(HttpRequestText, HostCarriesThePortOnlyWhenItIsNot80) {
    EXPECT_EQ(formatGetRequest({"www.example.com", 80}, "/x", ""), expectedRequest("/x", "www.example.com"));
    EXPECT_EQ(formatGetRequest({"www.example.com", 8080}, "/x", ""), expectedRequest("/x", "www.example.com:8080"));
    EXPECT_EQ(formatGetRequest({"::1", 81}, "/x", "a=1"), expectedRequest("/x", "[::1]:81", "a=1"));
}

// CR, LF and NUL are refused in the target, the cookie and the host alike with UnsafeRequestError;
// a target not starting with a slash is a plain HttpError.
TEST(HttpRequestText, RefusesLineBreaksAndNul) {
    const net::ServerAddress server{"h", 80};
    for (const std::string& bad :
         {std::string("/a\r\nX-Evil: 1"), std::string("/a\n"), std::string("/a\rb"), std::string("/a\0b", 4)}) {
        EXPECT_TRUE(hasUnsafeRequestCharacter(bad));
        EXPECT_THROW((void)formatGetRequest(server, bad, ""), UnsafeRequestError);
    }
    EXPECT_THROW((void)formatGetRequest(server, "/a", "c=1\r\nX: y"), UnsafeRequestError);
    EXPECT_THROW((void)formatGetRequest({"h\r\nX: 1", 80}, "/a", ""), UnsafeRequestError);
    EXPECT_THROW((void)formatGetRequest(server, "no-slash", ""), HttpError);
}

// --- Exchanges with a scripted peer ---------------------------------------------------------------------------

TEST(HttpClientExchange, SendsExactBytesAndReturnsTheBody) {
    LoopbackPeer peer({{Action::Reply, LoopbackPeer::reply("HTTP/1.1 200 OK", "hello\r\n"), {}}});
    HttpClient client(loopback(peer.port()));
    // The target is normalized before sending, backslashes to slashes and fragment cut, but the
    // blank in the query goes out as is; the body keeps its trailing CR LF.
    EXPECT_EQ(client.get("\\dir\\page.html?q=a b#frag"), "hello\r\n");
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0], expectedRequest("/dir/page.html?q=a b", "127.0.0.1:" + std::to_string(peer.port())));
}

TEST(HttpClientExchange, SendsCookiesBackOnLaterRequests) {
    // The first reply sets SID and lang; the second changes lang and removes SID with Max-Age=0,
    // so the third request carries only lang.
    LoopbackPeer peer({
        {Action::Reply,
         LoopbackPeer::reply(
             "HTTP/1.1 200 OK", "one", "Set-Cookie: SID=abc123; Path=/; HttpOnly\r\nSet-Cookie: lang=ko\r\n"),
         {}},
        {Action::Reply,
         LoopbackPeer::reply("HTTP/1.1 200 OK", "two", "Set-Cookie: lang=en\r\nSet-Cookie: SID=; Max-Age=0\r\n"),
         {}},
        {Action::Reply, LoopbackPeer::reply("HTTP/1.1 200 OK", "three"), {}},
    });
    HttpClient client(loopback(peer.port()));
    EXPECT_EQ(client.get("/a"), "one");
    EXPECT_EQ(client.get("/b"), "two");
    EXPECT_EQ(client.get("/c"), "three");
    const std::string host = "127.0.0.1:" + std::to_string(peer.port());
    const std::vector<std::string> requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], expectedRequest("/a", host));
    // Cookies go back in the order first set, and the first request, sent before any reply,
    // carries no Cookie line.
    EXPECT_EQ(requests[1], expectedRequest("/b", host, "SID=abc123; lang=ko"));
    EXPECT_EQ(requests[2], expectedRequest("/c", host, "lang=en"));
}

struct ReplyCase {
    const char* name;
    std::string reply;
    bool succeeds;
    std::string bodyOrError;
};

class HttpClientReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(HttpClientReplies, BodyOrReadableError) {
    const ReplyCase& c = GetParam();
    LoopbackPeer peer({{Action::Reply, c.reply, {}}});
    HttpClient client(loopback(peer.port()));
    if (c.succeeds) {
        EXPECT_EQ(client.get("/x"), c.bodyOrError);
    } else {
        try {
            (void)client.get("/x");
            ADD_FAILURE() << "no error";
        } catch (const HttpError& error) {
            EXPECT_EQ(std::string(error.what()), c.bodyOrError);
        }
    }
    // Redirections are not followed: exactly one request went out.
    EXPECT_EQ(peer.requests().size(), 1u);
}

// Success covers 200 and 204, chunked bodies, bodies read to connection close and HTTP/1.0. Any
// other status, 302 included, is an error quoting the status line, with a standard reason filled
// in when the peer sent none. A reply not starting with an HTTP version is refused, and a body
// shorter than its Content-Length counts as the server closing early.
INSTANTIATE_TEST_SUITE_P(
    Table,
    HttpClientReplies,
    ::testing::Values(
        ReplyCase{"Ok", LoopbackPeer::reply("HTTP/1.1 200 OK", "OK"), true, "OK"},
        ReplyCase{"EmptyBody", LoopbackPeer::reply("HTTP/1.1 200 OK", ""), true, ""},
        ReplyCase{"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", true, ""},
        ReplyCase{"Chunked",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nO\r\n1\r\nK\r\n0\r\n\r\n",
                  true,
                  "OK"},
        ReplyCase{"UntilClose", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nOK", true, "OK"},
        ReplyCase{"Http10", "HTTP/1.0 200 OK\r\n\r\nclock", true, "clock"},
        ReplyCase{"ServerError",
                  LoopbackPeer::reply("HTTP/1.1 500 Internal Server Error", "OK"),
                  false,
                  "웹 서버가 요청을 받아들이지 않았습니다: HTTP/1.1 500 Internal Server Error"},
        ReplyCase{"NotFound",
                  LoopbackPeer::reply("HTTP/1.1 404 Not Found", "<h1>404</h1>"),
                  false,
                  "웹 서버가 요청을 받아들이지 않았습니다: HTTP/1.1 404 Not Found"},
        ReplyCase{"RedirectNotFollowed",
                  LoopbackPeer::reply("HTTP/1.1 302 Found", "OK", "Location: /app_login.php?userid=kim&pass=1234\r\n"),
                  false,
                  "웹 서버가 요청을 받아들이지 않았습니다: HTTP/1.1 302 Found"},
        ReplyCase{"EmptyReason",
                  LoopbackPeer::reply("HTTP/1.1 503 ", ""),
                  false,
                  "웹 서버가 요청을 받아들이지 않았습니다: HTTP/1.1 503 Service Unavailable"},
        ReplyCase{"Garbage", "SSH-2.0-OpenSSH\r\n\r\n", false, "웹 서버의 응답이 올바르지 않습니다 (bad version)"},
        ReplyCase{"ClosedInBody",
                  "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nOK",
                  false,
                  "웹 서버가 응답을 마치기 전에 연결을 끊었습니다"}),
    [](const auto& param) { return std::string(param.param.name); });

// --- Transport faults -----------------------------------------------------------------------------------------

std::string errorOf(HttpClient& client, const std::string& target = "/x") {
    // Turns the outcome into text so EXPECT_EQ prints it; the sentinel marks a call that
    // unexpectedly succeeded.
    try {
        (void)client.get(target);
    } catch (const HttpError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(HttpClientFaults, ConnectionRefused) {
    testing::RefusingPort refusing;
    HttpClient client(loopback(refusing.port()));
    EXPECT_EQ(errorOf(client),
              "웹 서버 127.0.0.1:" + std::to_string(refusing.port()) + "에 연결할 수 없습니다: Connection refused");
}

TEST(HttpClientFaults, ClosedBeforeHeaders) {
    LoopbackPeer peer({{Action::CloseAtOnce, {}, {}}});
    HttpClient client(loopback(peer.port()));
    EXPECT_EQ(errorOf(client), "웹 서버가 응답을 마치기 전에 연결을 끊었습니다");
}

// A 300 ms inactivity timeout keeps the test short; a peer that accepts but never answers gets the
// reply-timeout wording.
TEST(HttpClientFaults, SilentServerTimesOut) {
    LoopbackPeer peer({{Action::NeverAnswer, {}, {}}});
    HttpClient client(loopback(peer.port()));
    client.setInactivityTimeout(std::chrono::milliseconds(300));
    EXPECT_EQ(errorOf(client), "웹 서버가 응답하지 않습니다 (응답 시간 초과)");
}

// Here the connect itself never completes, which gets its own connect-timeout wording under the
// same setting.
TEST(HttpClientFaults, UnansweredConnectTimesOut) {
    testing::UnansweredPort unanswered;
    HttpClient client(loopback(unanswered.port()));
    client.setInactivityTimeout(std::chrono::milliseconds(300));
    EXPECT_EQ(errorOf(client), "웹 서버가 응답하지 않습니다 (연결 시간 초과)");
}

// The peer sends 2 of the 5 promised body bytes and stalls with the connection open, so this is a
// reply timeout rather than the early-close error.
TEST(HttpClientFaults, ServerThatStopsInTheMiddleOfTheBodyTimesOut) {
    LoopbackPeer peer({{Action::StallAfter, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nOK", {}}});
    HttpClient client(loopback(peer.port()));
    client.setInactivityTimeout(std::chrono::milliseconds(300));
    EXPECT_EQ(errorOf(client), "웹 서버가 응답하지 않습니다 (응답 시간 초과)");
}

// With no length and no end, reading stops once the body passes 1048576 bytes, one MiB.
TEST(HttpClientFaults, EndlessBodyIsCutAtTheLimit) {
    LoopbackPeer peer({{Action::EndlessBody, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", {}}});
    HttpClient client(loopback(peer.port()));
    EXPECT_EQ(errorOf(client), "웹 서버의 응답이 너무 큽니다 (1048576 바이트 초과)");
}

TEST(HttpClientFaults, TenMegabyteBodyFailsCleanly) {
    // Both framings ask for ten MiB: Content-Length 10485760 directly, and a chunk header of hex
    // a00000, which is 10 × 16^5 = 10485760; each fails at the one-MiB limit.
    for (const std::string& headers : {std::string("HTTP/1.1 200 OK\r\nContent-Length: 10485760\r\n\r\n"),
                                       std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                   "a00000\r\n")}) {
        LoopbackPeer peer({{Action::EndlessBody, headers, {}}});
        HttpClient client(loopback(peer.port()));
        EXPECT_EQ(errorOf(client), "웹 서버의 응답이 너무 큽니다 (1048576 바이트 초과)");
    }
}

TEST(HttpClientFaults, UnresolvableHost) {
    // The .invalid domain never resolves; only the host name's presence in the message is checked,
    // since the rest of the text comes from the system resolver.
    HttpClient client(net::ServerAddress{"no-such-host.invalid", 80});
    const std::string error = errorOf(client);
    EXPECT_NE(error, "(no error)");
    EXPECT_NE(error.find("no-such-host.invalid"), std::string::npos) << error;
}

TEST(HttpClientFaults, UnsafeTargetIsRefusedWithNothingSent) {
    LoopbackPeer peer({{Action::Reply, LoopbackPeer::reply("HTTP/1.1 200 OK", "OK"), {}}});
    HttpClient client(loopback(peer.port()));
    // Each unsafe target throws before any connection is made, so the peer's single scripted reply
    // is still there for the valid request that follows.
    for (const std::string& bad : {std::string("/p?a=1\r\nX-Injected: yes"),
                                   std::string("/p?a=\n"),
                                   std::string("/p?a=\r"),
                                   std::string("/p?a=\0", 6)}) {
        EXPECT_THROW((void)client.get(bad), UnsafeRequestError);
    }
    // A connection made by any of those would have been accepted before this one.
    EXPECT_EQ(client.get("/ok"), "OK");
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0].substr(0, 12), "GET /ok HTTP");
}

// --- Waiting ------------------------------------------------------------------------------------------------

TEST(HttpClientWaiting, UsableAgainAfterAFailure) {
    // A failed exchange leaves the client usable: the next get is answered by the peer's second
    // scripted reply.
    LoopbackPeer peer(
        {{Action::CloseAtOnce, {}, {}}, {Action::Reply, LoopbackPeer::reply("HTTP/1.1 200 OK", "back"), {}}});
    HttpClient client(loopback(peer.port()));
    EXPECT_THROW((void)client.get("/a"), HttpError);
    EXPECT_EQ(client.get("/b"), "back");
}

}  // namespace
}  // namespace tessaly::order::web
