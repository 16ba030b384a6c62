/*
 * Tests the FTP client against a scripted peer on the loopback address: each FtpScriptPeer plays a
 * list of steps, each giving the command it expects, the reply it sends, what it does on the data
 * connection and whether it then closes or stalls. playAgainst builds a client, runs the test's
 * action against the peer's port, destroys the client, then has the peer finish and report any
 * deviation from its script. failureOf turns a thrown FtpError into its text, so each case can
 * compare "" for success or the server's words for failure. The cases cover login replies, faults
 * in mid-session, how a store's final reply is judged, replies split into tiny packets, re-entry
 * from progress handlers, time-outs, unsafe arguments, and a full session cut off at each step in
 * turn.
 */
#include "order/ftp/ftp_client.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "order/ftp/ftp_error.h"
#include "order/ftp/ftp_script_peer.h"
#include "order/ftp/remote_path.h"

namespace tessaly::order::ftp {
namespace {

using testing::exchange;
using testing::FtpScriptPeer;
using testing::FtpScriptStep;
using testing::greeting;
using testing::listing;
using Names = std::vector<std::string>;
using namespace std::chrono_literals;

// Used only by the time-out tests, so each one waits a fraction of a second; the slow-handler test
// sleeps twice this to overrun it.
constexpr auto kShortTimeout = 300ms;

// The 5 s default is long enough that ordinary cases never fail on timing, yet bounded so a client
// stuck waiting still ends the test.
FtpClientOptions quickOptions(std::chrono::milliseconds timeout = 5s, FtpProgress progress = {}) {
    return FtpClientOptions{.inactivityTimeout = timeout, .progress = std::move(progress)};
}

// Each byte depends on its position: (i * 131) wraps every 256 bytes and the i / 251 term shifts
// that cycle, so a lost or shifted chunk changes the comparison; for example i = 1 gives 131 and i
// = 2 gives 262 & 0xFF = 6.
std::vector<std::uint8_t> patternBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 251) & 0xFF);
    }
    return bytes;
}

// Byte-for-byte copy into a string, matching the form in which the peer hands back what it
// received.
std::string asText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Runs `action` against a peer playing `script`, then checks that the peer saw exactly its script.
template <class Action>
void playAgainst(std::vector<FtpScriptStep> script, Action action, FtpScriptPeer::Options options = {}) {
    // The peer is built before the client so its listening port is known when the action runs.
    FtpScriptPeer peer(std::move(script), options);
    {
        // The client lives in an inner scope so its destructor runs, and whatever it does to the
        // connection has happened, before the peer is told to finish.
        FtpClient client(quickOptions());
        action(client, peer.port());
    }
    // finish must come before problems() so the peer has seen the whole conversation, including
    // steps the client never reached.
    peer.finish();
    EXPECT_EQ(peer.problems(), Names{});
}

// What a call threw: its text, or "" when it did not throw.
template <class Call>
std::string failureOf(Call call) {
    // Only FtpError is caught; any other exception escapes and fails the test, so a returned ""
    // always means the call completed.
    try {
        call();
    } catch (const FtpError& e) {
        return e.what();
    }
    return "";
}

// The greeting, USER and PASS steps shared by cases that fail after login and by fullSession.
const std::vector<FtpScriptStep> kLoginScript = {
    greeting(),
    exchange("USER tessaly_ftp", "331 Password required\r\n"),
    exchange("PASS mwzqpb~", "230 Logged in\r\n"),
};

// ---- Connecting and logging in ------------------------------------------------------------------------------

struct LoginCase {
    const char* name;
    std::vector<FtpScriptStep> script;
    // Compared with the thrown text, which is the reply's text without its three-digit code.
    std::string error;  // "" when connectAndLogin succeeds
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const LoginCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class FtpLogin : public ::testing::TestWithParam<LoginCase> {};

// Each case runs the same login against its own script; the peer also checks that no command
// beyond the script was sent, so a failed step must stop the login there.
TEST_P(FtpLogin, FollowsTheReplies) {
    playAgainst(GetParam().script, [&](FtpClient& client, std::uint16_t port) {
        const std::string error =
            failureOf([&] { client.connectAndLogin("127.0.0.1", port, "tessaly_ftp", "mwzqpb~"); });
        EXPECT_EQ(error, GetParam().error);
        // A failed login step closes the connection before it reports.
        EXPECT_EQ(client.connected(), GetParam().error.empty());
    });
}

// USER may be answered 230, skipping PASS; SYST answered 215, 500 or 200 is accepted but 502 fails
// the login; multi-line replies use "code-" lines ending in a "code " line; a greeting other than
// 220 fails with its text. The lambda makes each case's name its test name.
INSTANTIATE_TEST_SUITE_P(
    Replies,
    FtpLogin,
    ::testing::Values(
        LoginCase{"PasswordThenTypeAndSyst215",
                  {greeting(),
                   exchange("USER tessaly_ftp", "331 Password required\r\n"),
                   exchange("PASS mwzqpb~", "230 Logged in\r\n"),
                   exchange("TYPE I", "200 Type set to I\r\n"),
                   exchange("SYST", "215 UNIX Type: L8\r\n")},
                  ""},
        LoginCase{"NoPasswordNeededAndSyst500",
                  {greeting(),
                   exchange("USER tessaly_ftp", "230 Already in\r\n"),
                   exchange("TYPE I", "200 OK\r\n"),
                   exchange("SYST", "500 Unknown command\r\n")},
                  ""},
        LoginCase{"MultiLineGreetingAndSyst200",
                  {greeting("220-Welcome\r\n220-to the test\r\n220 Ready\r\n"),
                   exchange("USER tessaly_ftp", "331-Password\r\n331 please\r\n"),
                   exchange("PASS mwzqpb~", "230 Logged in\r\n"),
                   exchange("TYPE I", "200 OK\r\n"),
                   exchange("SYST", "200 OK\r\n")},
                  ""},
        LoginCase{"GreetingRefusedWith421",
                  {FtpScriptStep{.reply = "421 Too many users, try later\r\n", .then = FtpScriptStep::Then::Close}},
                  "Too many users, try later"},
        LoginCase{"GreetingOtherThan220", {greeting("120 Ready in 5 minutes\r\n")}, "Ready in 5 minutes"},
        LoginCase{"UserRefused", {greeting(), exchange("USER tessaly_ftp", "530 Not allowed\r\n")}, "Not allowed"},
        LoginCase{"PasswordRefused",
                  {greeting(),
                   exchange("USER tessaly_ftp", "331 Password required\r\n"),
                   exchange("PASS mwzqpb~", "530 Login incorrect.\r\n")},
                  "Login incorrect."},
        LoginCase{"TypeRefused",
                  {kLoginScript[0], kLoginScript[1], kLoginScript[2], exchange("TYPE I", "504 Not for you\r\n")},
                  "Not for you"},
        LoginCase{"SystAnsweredWith502",
                  {kLoginScript[0],
                   kLoginScript[1],
                   kLoginScript[2],
                   exchange("TYPE I", "200 OK\r\n"),
                   exchange("SYST", "502 Not implemented\r\n")},
                  "Not implemented"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A host name goes through the resolver (IPv4 only, as PORT needs); the data connection still works.
TEST(FtpClient, ConnectsByHostName) {
    // The listing bytes come back on the data connection, so this checks that the resolved address
    // also serves for the data side.
    const std::string bytes = "drwxr-xr-x 2 u g 4096 Dec 11 14:55 images\r\n";
    // The vector + listing(...) form appends the steps for one listing after the greeting.
    playAgainst(std::vector<FtpScriptStep>{greeting()} + listing(bytes), [&](FtpClient& client, std::uint16_t port) {
        client.connect("localhost", port);
        EXPECT_EQ(client.list(), bytes);
    });
}

TEST(FtpClient, ConnectionRefusedIsAFailureWithAText) {
    // The probe binds a free port and releases it when its scope ends, leaving a port with no
    // listener for the connect attempt.
    std::uint16_t port = 0;
    {
        // A port that was free a moment ago: nobody listens there.
        FtpScriptPeer probe({});
        port = probe.port();
    }
    FtpClient client(quickOptions());
    const std::string error = failureOf([&] { client.connect("127.0.0.1", port); });
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << error;
    EXPECT_FALSE(client.connected());
}

// ---- Faults in the middle of a session ----------------------------------------------------------------------

TEST(FtpClient, RefusedCommandKeepsTheConnectionInStep) {
    playAgainst({greeting(),
                 exchange("MKD kim", "550 Permission denied\r\n"),
                 exchange("CWD kim", "550-No such folder\r\n550 here\r\n"),
                 exchange("CWD /", "250 OK\r\n")},
                [](FtpClient& client, std::uint16_t port) {
                    client.connect("127.0.0.1", port);
                    try {
                        client.makeDirectory("kim");
                        ADD_FAILURE() << "MKD was refused";
                    } catch (const FtpError& e) {
                        EXPECT_EQ(std::string(e.what()), "Permission denied");
                        // code() keeps the numeric reply code, while what() holds only the text.
                        EXPECT_EQ(e.code(), 550);
                    }
                    // A multi-line reply's text joins its lines with "\n" and drops the "550-" and
                    // "550 " prefixes.
                    EXPECT_EQ(failureOf([&] { client.changeDirectory("kim"); }), "No such folder\nhere");
                    EXPECT_TRUE(client.connected());
                    EXPECT_NO_THROW(client.changeDirectory("/"));
                });
}

// Unlike the 550s above, a 421 at any command closes the connection on the client's side too.
TEST(FtpClient, Code421AnywhereEndsTheStepAndTheConnection) {
    playAgainst({greeting(),
                 FtpScriptStep{.expect = "CWD /",
                               .reply = "421 Timeout, closing control connection\r\n",
                               .then = FtpScriptStep::Then::Close}},
                [](FtpClient& client, std::uint16_t port) {
                    client.connect("127.0.0.1", port);
                    EXPECT_EQ(failureOf([&] { client.changeDirectory("/"); }), "Timeout, closing control connection");
                    EXPECT_FALSE(client.connected());
                });
}

TEST(FtpClient, MalformedOrOverlongRepliesAreFailuresNotReadOn) {
    // Three bad replies: a line with no code, a 9000-character line, and 20000 dashes with no line
    // end; each is followed or ended so that a client reading on would find "250 OK".
    for (const std::string& reply : {std::string("hello there\r\n250 OK\r\n"),
                                     "250 " + std::string(9000, 'x') + "\r\n250 OK\r\n",
                                     "250" + std::string(20000, '-')}) {
        playAgainst({greeting(), exchange("CWD a", reply)}, [](FtpClient& client, std::uint16_t port) {
            client.connect("127.0.0.1", port);
            const std::string error = failureOf([&] { client.changeDirectory("a"); });
            EXPECT_NE(error, "");
            // Finding "OK" in the error would mean the client skipped past the bad reply and took
            // the next one.
            EXPECT_EQ(error.find("OK"), std::string::npos) << "the reply after the bad one was taken: " << error;
            EXPECT_FALSE(client.connected());
        });
    }
}

TEST(FtpClient, VeryLongGreetingLineIsRefused) {
    // A 10000-character greeting line is refused during connect itself, leaving no connection.
    playAgainst({greeting("220 " + std::string(10000, 'w') + "\r\n")}, [](FtpClient& client, std::uint16_t port) {
        EXPECT_THROW(client.connect("127.0.0.1", port), FtpError);
        EXPECT_FALSE(client.connected());
    });
}

TEST(FtpClient, ServerThatStopsAnsweringTimesOut) {
    // Stall makes the peer read CWD a and never answer, so only the client's inactivity time-out
    // can end the call.
    FtpScriptPeer peer({greeting(), FtpScriptStep{.expect = "CWD a", .then = FtpScriptStep::Then::Stall}});
    {
        FtpClient client(quickOptions(kShortTimeout));
        client.connect("127.0.0.1", peer.port());
        const std::string error = failureOf([&] { client.changeDirectory("a"); });
        // The text checked is the client's own wording for a server that stopped answering, not a
        // server reply.
        EXPECT_NE(error.find("응답하지 않습니다"), std::string::npos) << error;
        EXPECT_FALSE(client.connected());
    }
    peer.finish();
    EXPECT_EQ(peer.problems(), Names{});
}

TEST(FtpClient, DataConnectionNeverOpenedTimesOut) {
    // The peer answers 150 but never connects to the port the client offered, so the client waits
    // on its listening socket until the time-out.
    FtpScriptPeer peer({greeting(),
                        exchange("PORT", "200 OK\r\n"),
                        FtpScriptStep{.expect = "LIST", .reply = "150 Here it comes\r\n"}});
    {
        FtpClient client(quickOptions(kShortTimeout));
        client.connect("127.0.0.1", peer.port());
        const std::string error = failureOf([&] { (void)client.list(); });
        // The check is for the client's wording about the data connection, which tells this
        // time-out apart from a silent control connection.
        EXPECT_NE(error.find("데이터 연결"), std::string::npos) << error;
        EXPECT_FALSE(client.connected());
    }
    peer.finish();
    EXPECT_EQ(peer.problems(), Names{});
}

TEST(FtpClient, RefusalInsteadOfTheDataConnectionIsReportedAtOnce) {
    // 425 arrives right after 150 on the control connection while no data connection ever comes;
    // the client must read it instead of waiting out its time-out, and stay in step for CWD /.
    playAgainst({greeting(),
                 exchange("PORT", "200 OK\r\n"),
                 exchange("LIST", "150 Opening\r\n425 Can't open data connection\r\n"),
                 exchange("CWD /", "250 OK\r\n")},
                [](FtpClient& client, std::uint16_t port) {
                    client.connect("127.0.0.1", port);
                    EXPECT_EQ(failureOf([&] { (void)client.list(); }), "Can't open data connection");
                    EXPECT_TRUE(client.connected());
                    EXPECT_NO_THROW(client.changeDirectory("/"));
                });
}

TEST(FtpClient, ListRefusedBeforeTheData) {
    // The 550 answers LIST before any data connection; the script has nothing after it, so any
    // later command would show up as a peer problem.
    playAgainst({greeting(), exchange("PORT", "200 OK\r\n"), exchange("LIST", "550 No access\r\n")},
                [](FtpClient& client, std::uint16_t port) {
                    client.connect("127.0.0.1", port);
                    EXPECT_EQ(failureOf([&] { (void)client.list(); }), "No access");
                });
}

TEST(FtpClient, PortRefused) {
    // The script ends at the refused PORT, so the peer would report a STOR had the client sent one
    // after the refusal.
    playAgainst({greeting(), exchange("PORT", "500 Illegal PORT command\r\n")},
                [](FtpClient& client, std::uint16_t port) {
                    client.connect("127.0.0.1", port);
                    EXPECT_EQ(failureOf([&] { client.store("a.jpg", patternBytes(10)); }), "Illegal PORT command");
                });
}

TEST(FtpClient, ListingArrivesAndGarbageIsReturnedAsIs) {
    // An embedded NUL, a 0xff byte and empty lines; sizeof - 1 keeps the NUL inside the literal
    // and drops only the terminator.
    static const char kGarbage[] = "\x00\x01 not a listing \xff\r\n\r\nimages\r\n";
    const std::string garbage(kGarbage, sizeof kGarbage - 1);
    playAgainst(std::vector<FtpScriptStep>{greeting()} + listing(garbage), [&](FtpClient& client, std::uint16_t port) {
        client.connect("127.0.0.1", port);
        EXPECT_EQ(client.list(), garbage);
    });
}

// A listing the server cuts short (426, then 226) is still used as far as it came, and the conversation stays in
// step for the next command; a stored file is judged differently (FtpStore).
TEST(FtpClient, ListingCutShortByTheServerGivesWhatArrived) {
    const std::string listed = "drwxr-xr-x 2 u g 4096 Dec 11 14:55 images\r\n";
    // Both pairs are a 426 followed by a second reply (226 or 225); both must be consumed, or CWD
    // images would be paired with the leftover reply.
    for (const char* replies : {"426 Connection closed\r\n226 Closing\r\n", "426 Aborted\r\n225 Closing\r\n"}) {
        playAgainst({greeting(),
                     exchange("PORT", "200 OK\r\n"),
                     FtpScriptStep{.expect = "LIST",
                                   .reply = "150 Opening\r\n",
                                   .data = FtpScriptStep::Data::Send,
                                   .dataBytes = listed,
                                   .replyAfter = replies},
                     exchange("CWD images", "250 OK\r\n")},
                    [&](FtpClient& client, std::uint16_t port) {
                        client.connect("127.0.0.1", port);
                        EXPECT_EQ(client.list(), listed) << replies;
                        EXPECT_NO_THROW(client.changeDirectory("images")) << replies;
                    });
    }
}

TEST(FtpClient, DataConnectionFromAnotherAddressIsTurnedAway) {
    // The peer first connects to the data port from another address, then sends these bytes from
    // the expected one; only the genuine bytes may come back.
    const std::string genuine = "drwxr-xr-x 2 u g 4096 Dec 11 14:55 images\r\n";
    playAgainst({greeting(),
                 exchange("PORT", "200 OK\r\n"),
                 FtpScriptStep{.expect = "LIST",
                               .reply = "150 Opening\r\n",
                               .data = FtpScriptStep::Data::SendAfterIntruder,
                               .dataBytes = genuine,
                               .replyAfter = "226 Done\r\n"}},
                [&](FtpClient& client, std::uint16_t port) {
                    client.connect("127.0.0.1", port);
                    EXPECT_EQ(client.list(), genuine);
                });
}

// Some servers connect as soon as they read PORT, before answering it: the client must already be listening.
TEST(FtpClient, ServerThatConnectsRightAfterPort) {
    // The peer sends the listing on the data connection before its 200 reply to PORT, then answers
    // LIST with both 150 and 226.
    const std::string bytes = "-rw-r--r-- 1 u g 1 Dec 11 14:55 a\r\n";
    playAgainst(
        {greeting(),
         FtpScriptStep{
             .expect = "PORT", .data = FtpScriptStep::Data::Send, .dataBytes = bytes, .replyAfter = "200 OK\r\n"},
         exchange("LIST", "150 Opening\r\n226 Done\r\n")},
        [&](FtpClient& client, std::uint16_t port) {
            client.connect("127.0.0.1", port);
            EXPECT_EQ(client.list(), bytes);
        });
}

// ---- Storing files ------------------------------------------------------------------------------------------

struct StoreCase {
    // The test name the case is printed and instantiated under.
    const char* name;
    // Everything the peer sends on the control connection after the data has arrived, possibly two
    // replies.
    std::string replyAfter;
    std::string error;    // empty: stored
    bool stillConnected;  // after the store
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const StoreCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class FtpStore : public ::testing::TestWithParam<StoreCase> {};

// Only 225, 226 and 250 say the file arrived whole. Any other reply after the data is a failed upload with the
// server's text, also when a 226 follows it; after 426 and 450, which may or may not be followed by a second
// reply, the connection is closed instead of read out of step.
TEST_P(FtpStore, SendsTheBytesAndJudgesTheFinalReply) {
    // 300000 bytes, so the upload is far larger than a single small write.
    const auto bytes = patternBytes(300000);
    // The file name with its spaces must reach the server unchanged as the STOR argument.
    FtpScriptPeer peer({greeting(),
                        exchange("PORT", "200 OK\r\n"),
                        FtpScriptStep{.expect = "STOR 20261211 1_kim lee_Collect.jpg",
                                      .reply = "150 Ok to send data\r\n",
                                      .data = FtpScriptStep::Data::Receive,
                                      .replyAfter = GetParam().replyAfter}});
    {
        FtpClient client(quickOptions());
        client.connect("127.0.0.1", peer.port());
        EXPECT_EQ(failureOf([&] { client.store("20261211 1_kim lee_Collect.jpg", bytes); }), GetParam().error);
        EXPECT_EQ(client.connected(), GetParam().stillConnected);
    }
    peer.finish();
    EXPECT_EQ(peer.problems(), Names{});
    // Exactly one data connection delivered bytes, whatever the final reply said.
    ASSERT_EQ(peer.received().size(), 1u);
    // EXPECT_TRUE on == keeps a mismatch from printing 300000 bytes; the message gives the
    // received size instead.
    EXPECT_TRUE(peer.received()[0] == asText(bytes)) << "bytes differ; got " << peer.received()[0].size();
}

// stillConnected is false only for the 426 and 450 cases; 451, 452, 552, 550 and a positive but
// non-completing 200 fail the store and keep the connection.
INSTANTIATE_TEST_SUITE_P(
    Replies,
    FtpStore,
    ::testing::Values(
        StoreCase{"Complete226", "226 Transfer complete\r\n", "", true},
        StoreCase{"Complete225", "225 Data connection open\r\n", "", true},
        StoreCase{"Complete250", "250 OK\r\n", "", true},
        StoreCase{"Aborted426Then226",
                  "426 Connection closed; transfer aborted\r\n226 Closing\r\n",
                  "Connection closed; transfer aborted",
                  false},
        StoreCase{
            "Aborted426Alone", "426 Failure writing network stream.\r\n", "Failure writing network stream.", false},
        StoreCase{"Busy450Then225", "450 Busy\r\n225 Closing\r\n", "Busy", false},
        StoreCase{"Aborted426Then550", "426 Aborted\r\n550 Gone\r\n", "Aborted", false},
        StoreCase{"LocalError451", "451 Failure writing to local file.\r\n", "Failure writing to local file.", true},
        StoreCase{"DiskFull452", "452 Insufficient storage\r\n", "Insufficient storage", true},
        StoreCase{"QuotaExceeded552", "552 Quota exceeded\r\n", "Quota exceeded", true},
        StoreCase{"Refused550", "550 Permission denied\r\n", "Permission denied", true},
        StoreCase{"PositiveButNotStored200", "200 Whatever\r\n", "Whatever", true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// 553 answers STOR before any data, so no data connection is used and the conversation stays
// usable.
TEST(FtpClient, StoreRefusedBeforeTheData) {
    playAgainst(
        {greeting(), exchange("PORT", "200 OK\r\n"), exchange("STOR /images/thumbs/x/y.jpg", "553 No such folder\r\n")},
        [](FtpClient& client, std::uint16_t port) {
            client.connect("127.0.0.1", port);
            EXPECT_EQ(failureOf([&] { client.store("/images/thumbs/x/y.jpg", patternBytes(5)); }), "No such folder");
            EXPECT_TRUE(client.connected());
        });
}

TEST(FtpClient, ConnectionDroppedInTheMiddleOfStore) {
    // ReceiveThenDrop has the peer take 100000 bytes of the 8 MiB upload and then drop, so the
    // client fails while still sending.
    FtpScriptPeer peer({greeting(),
                        exchange("PORT", "200 OK\r\n"),
                        FtpScriptStep{.expect = "STOR big.jpg",
                                      .reply = "150 Ok to send data\r\n",
                                      .data = FtpScriptStep::Data::ReceiveThenDrop,
                                      .dropAfter = 100000}});
    {
        FtpClient client(quickOptions());
        client.connect("127.0.0.1", peer.port());
        // Any text will do; the check is that the store fails rather than hangs, and then the
        // connection is closed.
        EXPECT_NE(failureOf([&] { client.store("big.jpg", patternBytes(8 * 1024 * 1024)); }), "");
        EXPECT_FALSE(client.connected());
    }
    peer.finish();
    EXPECT_EQ(peer.problems(), Names{});
}

TEST(FtpClient, ReportsProgressOfAStore) {
    // begins collects each workBegin call and works each work call, both driven by the client
    // during the store.
    const auto bytes = patternBytes(200000);
    std::vector<std::uint64_t> begins;
    std::vector<std::uint64_t> works;
    FtpScriptPeer peer({greeting(),
                        exchange("PORT", "200 OK\r\n"),
                        FtpScriptStep{.expect = "STOR a.jpg",
                                      .reply = "150 Ok\r\n",
                                      .data = FtpScriptStep::Data::Receive,
                                      .replyAfter = "226 Done\r\n"}});
    {
        FtpClient client(quickOptions(5s,
                                      {.workBegin = [&](std::uint64_t size) { begins.push_back(size); },
                                       .work = [&](std::uint64_t done) { works.push_back(done); }}));
        client.connect("127.0.0.1", peer.port());
        client.store("a.jpg", bytes);
    }
    peer.finish();
    // workBegin runs once, with the whole size before sending.
    EXPECT_EQ(begins, std::vector<std::uint64_t>{bytes.size()});
    ASSERT_FALSE(works.empty());
    // Reported totals never go down and end at the full 200000 bytes.
    EXPECT_TRUE(std::is_sorted(works.begin(), works.end()));
    EXPECT_EQ(works.back(), bytes.size());
}

// ---- Packets, re-entry, slow handlers, unsafe arguments ----------------------------------------------------------

TEST(FtpClient, RepliesSplitIntoTinyPacketsAreReadInStep) {
    // tinyPackets makes the peer send its bytes in small pieces, so every reply line, multi-line
    // continuation and data stream must be assembled across many reads.
    const auto bytes = patternBytes(5000);
    const std::string listed = "drwxr-xr-x 2 u g 4096 Dec 11 14:55 images\r\n";
    playAgainst(
        {greeting("220-Hello\r\n220 Ready\r\n"),
         exchange("USER tessaly_ftp", "331 Password\r\n"),
         exchange("PASS mwzqpb~", "230-Welcome\r\n230-to\r\n230 the server\r\n"),
         exchange("TYPE I", "200 OK\r\n"),
         exchange("SYST", "215 UNIX Type: L8\r\n"),
         exchange("PORT", "200 OK\r\n"),
         FtpScriptStep{.expect = "LIST",
                       .reply = "150 Here\r\n",
                       .data = FtpScriptStep::Data::Send,
                       .dataBytes = listed,
                       .replyAfter = "226-Done\r\n226 really\r\n"},
         exchange("PORT", "200 OK\r\n"),
         FtpScriptStep{.expect = "STOR a.jpg",
                       .reply = "150 Ok\r\n",
                       .data = FtpScriptStep::Data::Receive,
                       .replyAfter = "226-Stored\r\n226 Fine\r\n"}},
        [&](FtpClient& client, std::uint16_t port) {
            client.connectAndLogin("127.0.0.1", port, "tessaly_ftp", "mwzqpb~");
            EXPECT_EQ(client.list(), listed);
            client.store("a.jpg", bytes);
        },
        FtpScriptPeer::Options{.tinyPackets = true});
}

// A progress handler runs inside a transfer: a command sent from there would cut into the conversation.
TEST(FtpClient, CallFromAProgressHandlerIsRefused) {
    // The handler tries MKD during the store; the script has no MKD step, so a command that
    // reached the peer would appear among its problems.
    FtpScriptPeer peer({greeting(),
                        exchange("PORT", "200 OK\r\n"),
                        FtpScriptStep{.expect = "STOR a.jpg",
                                      .reply = "150 Ok\r\n",
                                      .data = FtpScriptStep::Data::Receive,
                                      .replyAfter = "226 Done\r\n"}});
    std::string reentryError;
    {
        FtpClient client(quickOptions(5s, {.work = [&](std::uint64_t) {
                                          // Only the first report tries re-entry; later reports
                                          // leave the recorded error alone.
                                          if (reentryError.empty()) {
                                              reentryError = failureOf([&] { client.makeDirectory("sneaky"); });
                                          }
                                      }}));
        client.connect("127.0.0.1", peer.port());
        // The refused nested call must not disturb the store itself, which still completes and
        // keeps the connection.
        EXPECT_NO_THROW(client.store("a.jpg", patternBytes(1000)));
        EXPECT_TRUE(client.connected());
    }
    peer.finish();
    EXPECT_NE(reentryError, "");
    EXPECT_EQ(peer.problems(), Names{}) << "the re-entrant MKD must not reach the server";
}

// A progress handler that holds the thread longer than the time-out does not make a transfer whose data and
// reply arrived meanwhile look timed out.
TEST(FtpClient, SlowProgressHandlerIsNotMistakenForASilentServer) {
    // The peer receives the data and sends 226 while the handler is asleep.
    FtpScriptPeer peer({greeting(),
                        exchange("PORT", "200 OK\r\n"),
                        FtpScriptStep{.expect = "STOR a.jpg",
                                      .reply = "150 Ok\r\n",
                                      .data = FtpScriptStep::Data::Receive,
                                      .replyAfter = "226 Done\r\n"}});
    int reports = 0;
    {
        // The first report sleeps 600 ms, twice the 300 ms time-out; a client timing silence by
        // wall clock across the handler would wrongly give up.
        FtpClient client(quickOptions(kShortTimeout, {.work = [&](std::uint64_t) {
                                          if (++reports == 1) {
                                              std::this_thread::sleep_for(kShortTimeout * 2);
                                          }
                                      }}));
        client.connect("127.0.0.1", peer.port());
        EXPECT_NO_THROW(client.store("a.jpg", patternBytes(1000)));
        EXPECT_TRUE(client.connected());
    }
    peer.finish();
    // Confirms the handler ran at all, so the sleep really happened.
    EXPECT_GT(reports, 0);
    EXPECT_EQ(peer.problems(), Names{});
}

TEST(FtpClient, EmptyFileIsStored) {
    // An empty file under a name with square brackets, which is sent verbatim as the STOR
    // argument.
    FtpScriptPeer peer({greeting(),
                        exchange("PORT", "200 OK\r\n"),
                        FtpScriptStep{.expect = "STOR kim[1]_CartInfo.txt",
                                      .reply = "150 Ok\r\n",
                                      .data = FtpScriptStep::Data::Receive,
                                      .replyAfter = "226 Done\r\n"}});
    std::vector<std::uint64_t> begins;
    {
        FtpClient client(quickOptions(5s, {.workBegin = [&](std::uint64_t size) { begins.push_back(size); }}));
        client.connect("127.0.0.1", peer.port());
        // {} is an empty byte vector: the data connection opens and closes with nothing on it.
        EXPECT_NO_THROW(client.store("kim[1]_CartInfo.txt", {}));
    }
    peer.finish();
    EXPECT_EQ(peer.problems(), Names{});
    // One data connection was received and it carried zero bytes.
    EXPECT_EQ(peer.received(), Names{""});
    // workBegin still runs, with size 0.
    EXPECT_EQ(begins, std::vector<std::uint64_t>{0});
}

TEST(FtpClient, RefusesLineBreaksAndNulWithNothingSent) {
    // A CRLF that would smuggle a second command, a lone LF, a lone CR and an embedded NUL; the
    // last needs the length 3 because the literal would stop at the NUL.
    const std::vector<std::string> bad = {"x\r\nDELE important.jpg", "x\n", "x\r", std::string("x\0y", 3)};
    FtpScriptPeer peer({greeting()});
    {
        FtpClient client(quickOptions());
        client.connect("127.0.0.1", peer.port());
        // Every one of the five calls must reject each bad argument before writing anything.
        for (const auto& argument : bad) {
            EXPECT_THROW(client.changeDirectory(argument), FtpUnsafeArgument);
            EXPECT_THROW(client.makeDirectory(argument), FtpUnsafeArgument);
            EXPECT_THROW(client.store(argument, patternBytes(3)), FtpUnsafeArgument);
            EXPECT_THROW(client.login(argument, "pw"), FtpUnsafeArgument);
            EXPECT_THROW(client.login("user", argument), FtpUnsafeArgument);
        }
        // Refusing an argument does not touch the connection.
        EXPECT_TRUE(client.connected());
    }
    peer.finish();
    // commands() lists what the peer read after the greeting; empty means nothing was sent at all.
    EXPECT_EQ(peer.commands(), Names{});
}

TEST(FtpClient, CommandsWithoutAConnectionFail) {
    // A client never connected: commands fail with FtpError rather than doing anything.
    FtpClient client(quickOptions());
    EXPECT_FALSE(client.connected());
    EXPECT_THROW(client.changeDirectory("/"), FtpError);
    EXPECT_THROW((void)client.list(), FtpError);
    // disconnect on a client with no connection succeeds quietly.
    EXPECT_NO_THROW(client.disconnect());
}

}  // namespace
}  // namespace tessaly::order::ftp

// ---- Every step failing in turn -----------------------------------------------------------------------------

namespace tessaly::order::ftp {
namespace {

// A whole order-like session: login, a walk that lists and makes a folder, one STOR.
std::vector<FtpScriptStep> fullSession() {
    // The steps that runSession produces in order: greeting, USER, PASS, TYPE I, SYST, then CWD /,
    // a listing and MKD kim followed by CWD kim from walking to /kim, then PORT and one STOR with
    // a 226.
    return std::vector<FtpScriptStep>{kLoginScript[0],
                                      kLoginScript[1],
                                      kLoginScript[2],
                                      exchange("TYPE I", "200 OK\r\n"),
                                      exchange("SYST", "215 UNIX Type: L8\r\n"),
                                      exchange("CWD /", "250 OK\r\n")} +
           listing("total 0\r\n") +
           std::vector<FtpScriptStep>{exchange("MKD kim", "257 \"kim\" created\r\n"),
                                      exchange("CWD kim", "250 OK\r\n"),
                                      exchange("PORT", "200 OK\r\n"),
                                      FtpScriptStep{.expect = "STOR a.jpg",
                                                    .reply = "150 Ok\r\n",
                                                    .data = FtpScriptStep::Data::Receive,
                                                    .replyAfter = "226 Done\r\n"}};
}

// connectAndLogin, then ensureRemotePath to /kim, then a 50000-byte store into the folder just
// reached.
void runSession(FtpClient& client, std::uint16_t port) {
    client.connectAndLogin("127.0.0.1", port, "tessaly_ftp", "mwzqpb~");
    ensureRemotePath(client, "/kim");
    client.store("a.jpg", patternBytes(50000));
}

// The baseline for the fault loop below: the uncut script passes with no peer problems and the
// connection still open.
TEST(FtpClientFaults, WholeSessionSucceedsUntouched) {
    playAgainst(fullSession(), [](FtpClient& client, std::uint16_t port) {
        EXPECT_NO_THROW(runSession(client, port));
        EXPECT_TRUE(client.connected());
    });
}

// The server vanishes at each step in turn (without a word, or with 421): the session fails with a text,
// at that step, with the connection closed, and never hangs.
TEST(FtpClientFaults, ServerGoneAtEachStepInTurn) {
    // For each step index failAt, the script keeps steps 0..failAt and replaces the last with one
    // that expects the same command and then closes; e.g. failAt 5 has the peer read CWD / and
    // close, so login passes and the walk fails.
    const auto session = fullSession();
    for (std::size_t failAt = 0; failAt < session.size(); ++failAt) {
        // An empty farewell closes without a word; otherwise the peer sends a 421 before closing.
        for (const std::string farewell : {"", "421 Service closing\r\n"}) {
            auto script = session;
            script.resize(failAt + 1);
            script.back() =
                FtpScriptStep{.expect = script.back().expect, .reply = farewell, .then = FtpScriptStep::Then::Close};
            // Labels every failure with its step and farewell, since all cases share one test.
            SCOPED_TRACE("fail at step " + std::to_string(failAt) + (farewell.empty() ? " silently" : " with 421"));
            playAgainst(script, [&](FtpClient& client, std::uint16_t port) {
                // A client that waits forever here would hang the test, so reaching the checks
                // shows each cut ends the session.
                const std::string error = failureOf([&] { runSession(client, port); });
                if (farewell.empty()) {
                    EXPECT_NE(error, "");
                } else {
                    // With a 421 the text is exactly the server's, at whatever step it came.
                    EXPECT_EQ(error, "Service closing");
                }
                EXPECT_FALSE(client.connected());
            });
        }
    }
}

}  // namespace
}  // namespace tessaly::order::ftp
