/*
 * Tests the login helpers: trimLoginText, isLoginAccepted, and checkLogin, which sends the user id
 * and password as a percent-encoded GET to the login page and reports whether the body is exactly
 * OK. Exchanges run against a LoopbackPeer that records raw request bytes, or a DemoService that
 * decodes queries and logs request lines. Non-success statuses surface as HttpError rather than as
 * a refused login, and the clock page is read through the same client and comes back unchanged.
 */
#include "order/web/login_request.h"

#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "order/net/service_address.h"
#include "order/web/http_client.h"
#include "order/web/loopback_peer.h"
#include "support/demo_service.h"

namespace tessaly::order::web {
namespace {

using testing::LoopbackPeer;
using Action = LoopbackPeer::Script::Action;

// Same header block as any client GET, with Host always the loopback address plus the peer's port
// and no Cookie line.
std::string loginRequestBytes(const std::string& target, int port) {
    return "GET " + target +
           " HTTP/1.1\r\n"
           "Content-Type: text/html\r\n"
           "Host: 127.0.0.1:" +
           std::to_string(port) +
           "\r\n"
           "Accept: text/html, */*\r\n"
           "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
}

// Blanks, tabs and other control bytes are stripped from both ends only; interior ones, even a
// line break, stay, and a string of nothing else trims to empty.
TEST(LoginText, TrimsBlanksAndControlCharactersAtBothEndsOnly) {
    EXPECT_EQ(trimLoginText("  kim \t"), "kim");
    EXPECT_EQ(trimLoginText("\r\n\x01kim\x1f "), "kim");
    EXPECT_EQ(trimLoginText(" a b "), "a b");
    EXPECT_EQ(trimLoginText("a\nb"), "a\nb");
    EXPECT_EQ(trimLoginText(" \t "), "");
    EXPECT_EQ(trimLoginText("\xea\xb9\x80 "), "\xea\xb9\x80");  // bytes above 0x7f are text, not control
}

// The comparison is exact: a different case, surrounding whitespace, a byte order mark or a
// trailing NUL all make it a refusal.
TEST(LoginText, AcceptedOnlyForTheTwoBytesOK) {
    EXPECT_TRUE(isLoginAccepted("OK"));
    for (const std::string& body : {std::string(""),
                                    std::string("ok"),
                                    std::string("OK\r\n"),
                                    std::string(" OK"),
                                    std::string("OK\n"),
                                    std::string("\xef\xbb\xbfOK"),
                                    std::string("OK\0", 3),
                                    std::string("FAIL")}) {
        EXPECT_FALSE(isLoginAccepted(body)) << body;
    }
}

struct LoginWireCase {
    const char* name;
    const char* id;
    const char* password;
    const char* target;
};

class LoginOnTheWire : public ::testing::TestWithParam<LoginWireCase> {};

TEST_P(LoginOnTheWire, RequestBytesAsReceived) {
    const LoginWireCase& c = GetParam();
    LoopbackPeer peer({{Action::Reply, LoopbackPeer::reply("HTTP/1.1 200 OK", "OK"), {}}});
    HttpClient client(net::ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(peer.port())});
    EXPECT_TRUE(checkLogin(client, c.id, c.password));
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0], loginRequestBytes(c.target, peer.port()));
}

// Letters, digits and - . _ ~ stay as they are; every other byte becomes %XX in uppercase hex, so
// a blank is %20, a percent sign is %25, turning %20 into %2520, and each byte of a multibyte
// UTF-8 character is encoded separately.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    LoginOnTheWire,
    ::testing::Values(
        LoginWireCase{"Plain", "kim", "1234", "/app_login.php?userid=kim&pass=1234"},
        LoginWireCase{"UnreservedKept", "Kim-1._~", "Ab9z", "/app_login.php?userid=Kim-1._~&pass=Ab9z"},
        LoginWireCase{"Backslash", "kim", "a\\b", "/app_login.php?userid=kim&pass=a%5Cb"},
        LoginWireCase{"HashInPassword", "kim", "ab#cd", "/app_login.php?userid=kim&pass=ab%23cd"},
        LoginWireCase{"HashInId", "k#m", "1234", "/app_login.php?userid=k%23m&pass=1234"},
        LoginWireCase{"Reserved", "a b&c=d", "%20+?/", "/app_login.php?userid=a%20b%26c%3Dd&pass=%2520%2B%3F%2F"},
        LoginWireCase{"KoreanBytes", "\xea\xb9\x80", "\xed\x95\x9c", "/app_login.php?userid=%EA%B9%80&pass=%ED%95%9C"}),
    [](const auto& param) { return std::string(param.param.name); });

// The demo service decodes the query as the service does: a password holding "+", "%", "&", "#" and blanks logs
// in exactly when it is the account's, so nothing of it is lost or changed on the way.
TEST(LoginAgainstTheDemoService, PasswordsWithReservedCharactersRoundTrip) {
    testing::DemoService demo(testing::DemoService::Options{false, {}});
    HttpClient client(net::parseServerAddress(demo.webServer(), 80));
    const struct {
        const char* id;
        const char* password;
        bool accepted;
    } cases[] = {
        {"lee", "a+b %20&c#d e", true},
        {"lee", "a+b %20&c", false},       // what an unencoded "&" would have cut it to
        {"lee", "a+b %20", false},         // ... and an unencoded "#"
        {"lee", "a b  &c#d e", false},     // "+" taken for a blank, "%20" decoded twice
        {"lee", "a+b %20&c#d e ", false},  // one blank more
        {"kim", "1234", true},
        {"kim", "1234&pass=1234", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkLogin(client, c.id, c.password), c.accepted) << c.id << " / " << c.password;
    }
    const std::vector<std::string> lines = demo.requestLines();
    ASSERT_EQ(lines.size(), std::size(cases));
    // The accepted password's request line shows every reserved character encoded: + as %2B, blank
    // as %20, % as %25, & as %26 and # as %23.
    EXPECT_EQ(lines[0], "GET /app_login.php?userid=lee&pass=a%2Bb%20%2520%26c%23d%20e HTTP/1.1");
}

struct LoginReplyCase {
    const char* name;
    std::string reply;
    bool accepted;
};

class LoginReplies : public ::testing::TestWithParam<LoginReplyCase> {};

TEST_P(LoginReplies, AcceptedExactlyForOK) {
    LoopbackPeer peer({{Action::Reply, GetParam().reply, {}}});
    HttpClient client(net::ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(peer.port())});
    // Only a 200 whose decoded body is exactly OK counts; chunked framing is removed before the
    // compare.
    EXPECT_EQ(checkLogin(client, "kim", "1234"), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    LoginReplies,
    ::testing::Values(
        LoginReplyCase{"OK", LoopbackPeer::reply("HTTP/1.1 200 OK", "OK"), true},
        LoginReplyCase{"OKWithLineBreak", LoopbackPeer::reply("HTTP/1.1 200 OK", "OK\r\n"), false},
        LoginReplyCase{"LowerCase", LoopbackPeer::reply("HTTP/1.1 200 OK", "ok"), false},
        LoginReplyCase{"Empty", LoopbackPeer::reply("HTTP/1.1 200 OK", ""), false},
        LoginReplyCase{"Fail", LoopbackPeer::reply("HTTP/1.1 200 OK", "FAIL"), false},
        LoginReplyCase{
            "ChunkedOK", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nO\r\n1\r\nK\r\n0\r\n\r\n", true}),
    [](const auto& param) { return std::string(param.param.name); });

// A 500 or a 302 throws HttpError quoting the status line instead of returning false, so a server
// fault never reads as a wrong password, even when the body says OK.
TEST(LoginFailures, NonSuccessStatusesAreErrorsNotWrongPasswords) {
    const struct {
        std::string reply;
        const char* text;
    } cases[] = {
        {LoopbackPeer::reply("HTTP/1.1 500 Internal Server Error", "OK"), "HTTP/1.1 500 Internal Server Error"},
        {LoopbackPeer::reply("HTTP/1.1 302 Found", "OK", "Location: /elsewhere\r\n"), "HTTP/1.1 302 Found"},
    };
    for (const auto& c : cases) {
        LoopbackPeer peer({{Action::Reply, c.reply, {}}});
        HttpClient client(net::ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(peer.port())});
        try {
            (void)checkLogin(client, "kim", "1234");
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const HttpError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("웹 서버가 요청을 받아들이지 않았습니다: ") + c.text);
        }
        EXPECT_EQ(peer.requests().size(), 1u) << "a redirection must not be followed";
    }
}

// A line break or NUL in what was typed cannot reach the request line raw: it travels encoded like any other byte.
TEST(LoginOnTheWireEncoded, LineBreaksAndNulCannotSplitTheRequest) {
    LoopbackPeer peer({{Action::Reply, LoopbackPeer::reply("HTTP/1.1 200 OK", "FAIL"), {}},
                       {Action::Reply, LoopbackPeer::reply("HTTP/1.1 200 OK", "FAIL"), {}}});
    HttpClient client(net::ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(peer.port())});
    EXPECT_FALSE(checkLogin(client, "kim\r\nX-Evil: 1", "1234"));
    EXPECT_FALSE(checkLogin(client, "kim", std::string("1\0\n2", 4)));
    ASSERT_EQ(peer.requests().size(), 2u);
    // CR LF goes out as %0D%0A, and the colon and blank as %3A and %20, so the request line stays
    // one line.
    EXPECT_EQ(peer.requests()[0],
              loginRequestBytes("/app_login.php?userid=kim%0D%0AX-Evil%3A%201&pass=1234", peer.port()));
    // NUL and LF inside the password become %00 and %0A.
    EXPECT_EQ(peer.requests()[1], loginRequestBytes("/app_login.php?userid=kim&pass=1%00%0A2", peer.port()));
}

TEST(DemoServiceWeb, LoginAccountsAndClock) {
    testing::DemoService service(testing::DemoService::Options{false, "20261211153012"});
    HttpClient client(net::ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(service.webPort())});
    // Known accounts accept their passwords; a wrong password or unknown id gets a non-OK body, so
    // checkLogin returns false without throwing.
    EXPECT_TRUE(checkLogin(client, "kim", "1234"));
    EXPECT_TRUE(checkLogin(client, "demo", "demo"));
    EXPECT_FALSE(checkLogin(client, "kim", "4321"));
    EXPECT_FALSE(checkLogin(client, "nobody", "1234"));
    // A blank goes out encoded; the server answers (not accepted).
    EXPECT_FALSE(checkLogin(client, "kim", "12 34"));
    EXPECT_EQ(client.get("/OneClick/NowDateTime.html"), "20261211153012");
    const std::vector<std::string> lines = service.requestLines();
    // Five logins and one clock request make six lines; the fifth shows the blank in the password
    // encoded as %20.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "GET /app_login.php?userid=kim&pass=1234 HTTP/1.1");
    EXPECT_EQ(lines[4], "GET /app_login.php?userid=kim&pass=12%2034 HTTP/1.1");
    EXPECT_EQ(lines[5], "GET /OneClick/NowDateTime.html HTTP/1.1");
}

// The clock page's body comes back as it was sent; what the order makes of it is the order's business.
TEST(ServerClock, BodyIsTakenWholeAndFailuresAreErrors) {
    // The first body's trailing CR LF comes back untouched, and the 404 throws even though it
    // carries a body.
    LoopbackPeer peer({{Action::Reply, LoopbackPeer::reply("HTTP/1.1 200 OK", "20261211 153012\r\n"), {}},
                       {Action::Reply, LoopbackPeer::reply("HTTP/1.1 404 Not Found", "20261211"), {}}});
    HttpClient client(net::ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(peer.port())});
    EXPECT_EQ(client.get("/OneClick/NowDateTime.html"), "20261211 153012\r\n");
    EXPECT_THROW((void)client.get("/OneClick/NowDateTime.html"), HttpError);
    EXPECT_EQ(peer.requests()[0], loginRequestBytes("/OneClick/NowDateTime.html", peer.port()));
}

}  // namespace
}  // namespace tessaly::order::web
