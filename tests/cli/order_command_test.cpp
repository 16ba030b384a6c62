// Runs the built tessaly-cli's order command against the demo service.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "files/file_bytes.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/png_codec.h"
#include "support/demo_service.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/test_heif.h"
#include "support/test_jpeg.h"
#include "support/test_png.h"

namespace tessaly::order {
namespace {

namespace fs = std::filesystem;

// Test-side result of one run of the built program; lines() splits its captured stdout at each
// newline so the cart page address can be read as the last printed line.
struct CliRun : testing::ProgramRun {
    [[nodiscard]] std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            result.push_back(line);
        }
        return result;
    }
};

using testing::readText;

// Returns a loopback TCP port that was free when checked, to be passed as an FTP server that
// refuses connections.
int closedLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left zero, so bind picks a free ephemeral port and getsockname reads back which
    // one; the socket is closed before returning, so nothing listens on it.
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// One demo service is shared by every test in the suite, while each test gets its own TempDir, so
// its order history starts out empty.
class OrderCli : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        // The time string given here is the one every expected folder, file name, record and
        // address below is built from: its first eight characters form the date folder and the dir
        // parameter.
        sDemo = new testing::DemoService(testing::DemoService::Options{true, "20261211153012"});
    }
    static void TearDownTestSuite() {
        delete sDemo;
        sDemo = nullptr;
    }

    // Runs the CLI with only the listed environment, in the test's folder; ftpServer defaults to
    // the demo service's own FTP address.
    CliRun run(std::vector<std::string> args, std::string ftpServer = {}, std::vector<std::string> environment = {}) {
        if (ftpServer.empty()) {
            ftpServer = sDemo->ftpServer();
        }
        // The program path becomes argv[0], ahead of the given arguments.
        args.insert(args.begin(), TESSALY_CLI);
        // The order history goes to the test's own folder.
        std::vector<std::string> env = {"TESSALY_WEB_SERVER=" + sDemo->webServer(),
                                        "TESSALY_FTP_SERVER=" + ftpServer,
                                        "PATH=/usr/bin:/bin",
                                        "XDG_DATA_HOME=" + (mDir / "data").string()};
        for (const std::string& variable : environment) {  // replacing any of the same name
            // The name keeps its '=', so "BROWSER=x" removes only entries starting with "BROWSER="
            // before the new value is added.
            const std::string name = variable.substr(0, variable.find('=') + 1);
            std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
            env.push_back(variable);
        }
        return CliRun{testing::runProgram(args, env, mDir.path())};
    }

    // Writes a patterned JPEG of the given size into the test's folder and returns its path.
    std::string photo(const std::string& name, int width, int height) {
        const fs::path path = mDir / name;
        testing::writeTestJpeg(path, testing::makePatternBitmap(width, height));
        return path.string();
    }

    static fs::path ftpRoot() { return sDemo->ftpRoot(); }

    static inline testing::DemoService* sDemo = nullptr;
    testing::TempDir mDir;
};

// A successful order prints three progress lines and then the cart page address, and leaves on the
// FTP side the cart record, the composed JPEG and a thumbnail.
TEST_F(OrderCli, OrdersTheCompositionAndEndsWithTheCartPageAddress) {
    const std::string a = photo("a.jpg", 1400, 1500);
    const std::string b = photo("b.jpg", 1200, 1600);
    // The quantity "007" is passed through unchanged into the cart record's quantity field, as the
    // record compared below shows.
    const CliRun r =
        run({"order", "--user", "cli1", "--qty", "007", "--template", "7", "--no-browser", "--layout", "2", a, b});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The square brackets of the record file name appear percent-encoded as %5B and %5D in the
    // cartinfo parameter.
    const std::string address = "http://" + sDemo->webServer() +
                                "/mymenu/newp_bsprocess_test.html?cartinfo=cli1%5B20261211153012%5D_CartInfo.txt"
                                "&dir=20261211&id=cli1&httpapp=4";
    const std::vector<std::string> expected = {
        "서버에 연결 중 입니다.", "전송중", "이미지 전송 완료. 장바구니로 이동합니다.", address};
    EXPECT_EQ(r.lines(), expected);

    // The server stores each order under test_images, then the date folder, then the user id.
    const fs::path folder = ftpRoot() / "test_images/20261211/cli1";
    const std::string record = readText(folder / "cli1[20261211153012]_CartInfo.txt");
    EXPECT_EQ(record, "20261211153012_cli1_Collect.jpg:0:0:0:0:0:0:007:0:0:0:Y:N:N:Y:N:N:N");
    EXPECT_TRUE(fs::exists(ftpRoot() / "images/thumbs/20261211/cli1/20261211153012_cli1_Collect.jpg"));

    // The stored image is the composition `compose` makes, encoded as the order's JPEG; compose --out x.jpg
    // writes exactly those bytes, and they are the encoding of its PNG print.
    const std::string png = (mDir / "x.png").string();
    const std::string jpg = (mDir / "x.jpg").string();
    // Composing the same two photos once to PNG and once to JPEG gives both sides of the
    // comparison that follows.
    ASSERT_EQ(run({"compose", "--layout", "2", "--out", png, a, b}).exitCode, 0);
    ASSERT_EQ(run({"compose", "--layout", "2", "--out", jpg, a, b}).exitCode, 0);
    const std::vector<std::uint8_t> stored = files::readFileBytes(folder / "20261211153012_cli1_Collect.jpg");
    EXPECT_EQ(stored, files::readFileBytes(jpg));
    // The uploaded bytes must equal both compose's JPEG and a fresh JPEG encoding of the decoded
    // PNG, so order, compose and the encoder all agree on the same composition.
    EXPECT_EQ(stored, imaging::encodeJpeg(testing::decodePng(files::readFileBytes(png))));
}

// order --from orders the saved composition: the stored image is what compose --from prints.
TEST_F(OrderCli, OrdersASavedComposition) {
    // The saved document carries two slot edits, so ordering it with --from must apply them
    // exactly as compose --from does.
    const std::string a = photo("a.jpg", 1400, 1500);
    const std::string b = photo("b.jpg", 1200, 1600);
    const std::string saved = (mDir / "saved.tessaly").string();
    const std::string jpg = (mDir / "x.jpg").string();
    ASSERT_EQ(
        run({"compose", "--layout", "2", "--edit", "1=cw", "--edit", "2=brighter", "--save", saved, a, b}).exitCode, 0);
    ASSERT_EQ(run({"compose", "--from", saved, "--out", jpg}).exitCode, 0);
    // No layout or photos are passed; everything comes from the saved document.
    const CliRun r = run({"order", "--user", "cli5", "--qty", "1", "--no-browser", "--from", saved});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const fs::path stored = ftpRoot() / "test_images/20261211/cli5/20261211153012_cli5_Collect.jpg";
    EXPECT_EQ(files::readFileBytes(stored), files::readFileBytes(jpg));

    // The history keeps the composition ordered, and it prints again as ordered.
    const CliRun listed = run({"history", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const nlohmann::json kept = nlohmann::json::parse(listed.out);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["layout"], 2);  // the document's layout, as the window records it
    const std::string again = (mDir / "again.jpg").string();
    // The composition path stored in the history entry must still print byte for byte what the
    // server received.
    const CliRun reprinted = run({"compose", "--from", kept[0]["composition"].get<std::string>(), "--out", again});
    ASSERT_EQ(reprinted.exitCode, 0) << reprinted.err;
    EXPECT_EQ(files::readFileBytes(again), files::readFileBytes(stored));
}

// Without --no-browser the cart page goes to the user's browser; when none can be started, the order is done all
// the same and stderr says so with the address.
TEST_F(OrderCli, CartPageGoesToTheUsersBrowserOrItsAddressToStderr) {
    const std::string a = photo("a.jpg", 1400, 1500);
    const std::string b = photo("b.jpg", 1200, 1600);
    const std::string address = "http://" + sDemo->webServer() +
                                "/mymenu/newp_bsprocess_test.html?cartinfo=cli4%5B20261211153012%5D_CartInfo.txt"
                                "&dir=20261211&id=cli4&httpapp=4";
    const fs::path log = mDir / "browser.log";
    // Here --no-browser is left out; BROWSER names the program to start, and that program writes
    // the address it got into the log file.
    const CliRun shown = run({"order", "--user", "cli4", "--qty", "1", "--layout", "2", a, b},
                             {},
                             {"BROWSER=" + std::string(STAND_IN_BROWSER), "STAND_IN_BROWSER_LOG=" + log.string()});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // A browser that starts leaves stderr empty.
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.lines().back(), address);
    // Polls for up to 500 × 10 ms, five seconds, because the order command returns before the
    // detached browser has written its log.
    for (int i = 0; i < 500 && !fs::exists(log); ++i) {
        ::usleep(10'000);  // the browser runs detached
    }
    EXPECT_EQ(readText(log), address + "\n");

    // With PATH set to an empty folder, no browser program can be found.
    const fs::path empty = mDir / "no-programs";
    fs::create_directory(empty);
    const CliRun none =
        run({"order", "--user", "cli4", "--qty", "1", "--layout", "2", a, b}, {}, {"PATH=" + empty.string()});
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(none.lines().back(), address);
    // The exit code stays 0: the order itself went through, and only stderr reports the browser
    // failure with the address to open by hand.
    EXPECT_NE(none.err.find("no web browser could be started"), std::string::npos) << none.err;
    EXPECT_NE(none.err.find(address), std::string::npos) << none.err;
}

// An iPhone photo and a screenshot are ordered as the composition compose makes of them.
TEST_F(OrderCli, OrdersPhotosOfOtherFormatsAsComposed) {
    const fs::path heic = mDir / "IMG_0001.HEIC";
    const fs::path png = mDir / "screenshot.png";
    // The HEIF carries an orientation tag, so the expected composition depends on compose applying
    // it; the test only requires order and compose to agree.
    testing::writeBytes(heic, testing::encodeTestHeif(testing::makePatternBitmap(1400, 1500), {.orientation = 6}));
    testing::writeBytes(png, testing::encodeTestPngOf(testing::makePatternBitmap(1200, 1600)));
    const CliRun r =
        run({"order", "--user", "cli3", "--qty", "1", "--no-browser", "--layout", "2", heic.string(), png.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string jpg = (mDir / "x.jpg").string();
    ASSERT_EQ(run({"compose", "--layout", "2", "--out", jpg, heic.string(), png.string()}).exitCode, 0);
    EXPECT_EQ(files::readFileBytes(ftpRoot() / "test_images/20261211/cli3/20261211153012_cli3_Collect.jpg"),
              files::readFileBytes(jpg));
}

// Each bad argument must be refused with exit code 2, a message on stderr and nothing on stdout,
// before anything is uploaded.
TEST_F(OrderCli, BadInputSendsNothing) {
    const std::string a = photo("a.jpg", 1400, 1500);
    const std::string b = photo("b.jpg", 1200, 1600);
    const std::string tiny = photo("tiny.jpg", 100, 100);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A missing --qty is refused like a zero, negative or non-numeric one; template 8 is refused
    // where 7 passes in the first test; layout 3 with two photos is an unfinished composition.
    const Case cases[] = {
        {{"order", "--user", "bad", "--qty", "0", "--layout", "2", a, b}, "수량을 입력해주세요"},
        {{"order", "--user", "bad", "--qty", "-2", "--layout", "2", a, b}, "수량을 입력해주세요"},
        {{"order", "--user", "bad", "--qty", "two", "--layout", "2", a, b}, "수량을 입력해주세요"},
        {{"order", "--user", "bad", "--layout", "2", a, b}, "수량을 입력해주세요"},
        {{"order", "--qty", "1", "--layout", "2", a, b}, "--user"},
        {{"order", "--user", "bad\r\nDELE x", "--qty", "1", "--layout", "2", a, b}, "줄바꿈"},
        {{"order", "--user", "", "--qty", "1", "--layout", "2", a, b}, "사용자 아이디가 없어 주문할 수 없습니다"},
        {{"order", "--user", "bad/../../x", "--qty", "1", "--layout", "2", a, b}, "사용자 아이디에 /"},
        {{"order", "--user", "bad\\x", "--qty", "1", "--layout", "2", a, b}, "사용자 아이디에 /"},
        {{"order", "--user", "..", "--qty", "1", "--layout", "2", a, b}, "사용자 아이디가 \".\""},
        {{"order", "--user", "bad", "--qty", "1", "--template", "8", "--layout", "2", a, b}, "--template"},
        {{"order", "--user", "bad", "--qty", "1", "--layout", "3", a, b}, "주문전에 편집을 완료하세요"},
        {{"order", "--user", "bad", "--qty", "1", "--layout", "2", a, tiny}, ""},
        {{"order", "--user", "bad", "--qty", "1", "--timeout", "0", "--layout", "2", a, b}, "--timeout"},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message << "\n" << r.err;
        // The tiny-photo case expects an empty message, and find("") always returns 0, so only the
        // exit code and the empty stdout are checked for it.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // Every case that got as far as a usable id used "bad", so neither folder existing shows that
    // no refused order reached the server.
    EXPECT_FALSE(fs::exists(ftpRoot() / "test_images/20261211/bad"));
    EXPECT_FALSE(fs::exists(ftpRoot() / "images/thumbs/20261211/bad"));
}

// A refused connection is a server failure, exit code 3, distinct from bad input's 2; only the
// first progress line has been printed when it fails.
TEST_F(OrderCli, UnreachableServerIsAServerFailure) {
    const std::string a = photo("a.jpg", 1400, 1500);
    const std::string b = photo("b.jpg", 1200, 1600);
    // The second argument replaces the FTP address with the closed loopback port.
    const CliRun r = run({"order", "--user", "cli2", "--qty", "1", "--no-browser", "--layout", "2", a, b},
                         "127.0.0.1:" + std::to_string(closedLoopbackPort()));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("FTP Error : "), std::string::npos) << r.err;
    EXPECT_EQ(r.lines(), std::vector<std::string>{"서버에 연결 중 입니다."});
}

// Every run of a table of orders, and only one that went through, is kept in the history; `history` lists them
// newest first with what was sent: the cart page address printed, the record and the thumbnail the server got.
TEST_F(OrderCli, KeepsOrdersThatWentThroughAndListsThemNewestFirst) {
    // Photo c gives the third photo that layout 3 needs in the last case.
    const std::string a = photo("a.jpg", 1400, 1500);
    const std::string b = photo("b.jpg", 1200, 1600);
    const std::string c = photo("c.jpg", 1400, 1500);
    const std::string unreachable = "127.0.0.1:" + std::to_string(closedLoopbackPort());
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string ftpServer;
        int exitCode;
        bool kept;
    };
    // Only the two cases with exit code 0 are kept; bad quantity, bad id, unreachable server and
    // unfinished layout all leave the history unchanged.
    const Case cases[] = {
        {"ordered", {"order", "--user", "hist1", "--qty", "03", "--no-browser", "--layout", "2", a, b}, {}, 0, true},
        {"no quantity",
         {"order", "--user", "hist1", "--qty", "0", "--no-browser", "--layout", "2", a, b},
         {},
         2,
         false},
        {"unusable id", {"order", "--user", "a/b", "--qty", "1", "--no-browser", "--layout", "2", a, b}, {}, 2, false},
        {"server unreachable",
         {"order", "--user", "hist1", "--qty", "1", "--no-browser", "--layout", "2", a, b},
         unreachable,
         3,
         false},
        {"unfinished", {"order", "--user", "hist1", "--qty", "1", "--no-browser", "--layout", "3", a, b}, {}, 2, false},
        {"ordered again",
         {"order", "--user", "hist2", "--qty", "1", "--no-browser", "--layout", "3", a, b, c},
         {},
         0,
         true},
    };
    std::vector<std::string> keptAddresses;  // oldest first
    // After each run, the number of listed history lines must equal the orders kept so far, so a
    // failed run can be seen never to add an entry.
    for (const Case& kase : cases) {
        SCOPED_TRACE(kase.what);
        const CliRun r = run(kase.args, kase.ftpServer);
        ASSERT_EQ(r.exitCode, kase.exitCode) << r.err;
        if (kase.kept) {
            keptAddresses.push_back(r.lines().back());
        }
        const CliRun listed = run({"history"});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_EQ(listed.lines().size(), keptAddresses.size()) << listed.out;
    }

    const CliRun listed = run({"history"});
    ASSERT_EQ(listed.lines().size(), 2u);
    // Each history line has six tab-separated columns; the first is the entry name, the last four
    // are user, quantity, layout and cart page address.
    const auto columns = [](const std::string& line) {
        std::vector<std::string> parts;
        std::istringstream in(line);
        for (std::string part; std::getline(in, part, '\t');) {
            parts.push_back(part);
        }
        return parts;
    };
    const std::vector<std::string> newest = columns(listed.lines()[0]);
    const std::vector<std::string> oldest = columns(listed.lines()[1]);
    ASSERT_EQ(newest.size(), 6u);
    ASSERT_EQ(oldest.size(), 6u);
    // Entry names compare as strings, and the later order's name compares greater.
    EXPECT_GT(newest[0], oldest[0]);
    EXPECT_EQ(std::vector<std::string>(newest.begin() + 2, newest.end()),
              (std::vector<std::string>{"hist2", "1", "3", keptAddresses[1]}));
    // The quantity given as "03" is listed as 3.
    EXPECT_EQ(std::vector<std::string>(oldest.begin() + 2, oldest.end()),
              (std::vector<std::string>{"hist1", "3", "2", keptAddresses[0]}));

    const CliRun json = run({"history", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // The JSON form holds the same two entries in the same newest-first order, plus the server
    // time, file names, the cart record text and a thumbnail path.
    const nlohmann::json array = nlohmann::json::parse(json.out);
    ASSERT_TRUE(array.is_array());
    ASSERT_EQ(array.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const nlohmann::json& entry = array[i];
        const std::string user = i == 0 ? "hist2" : "hist1";
        SCOPED_TRACE(user);
        EXPECT_EQ(entry["entry"], (i == 0 ? newest : oldest)[0]);
        EXPECT_EQ(entry["userId"], user);
        EXPECT_EQ(entry["quantity"], i == 0 ? 1 : 3);
        EXPECT_EQ(entry["layout"], i == 0 ? 3 : 2);
        // keptAddresses is oldest first, so index 1 - i maps the newest-first array back to it.
        EXPECT_EQ(entry["cartPageAddress"], keptAddresses[1 - i]);
        EXPECT_EQ(entry["serverTime"], "20261211153012");
        const std::string recordFile = user + "[20261211153012]_CartInfo.txt";
        EXPECT_EQ(entry["cartRecordFile"], recordFile);
        EXPECT_EQ(entry["imageFileName"], "20261211153012_" + user + "_Collect.jpg");
        // As the server got them.
        EXPECT_EQ(entry["cartRecord"], readText(ftpRoot() / "test_images/20261211" / user / recordFile));
        EXPECT_EQ(readText(entry["thumbnail"].get<std::string>()),
                  readText(ftpRoot() / "images/thumbs/20261211" / user / ("20261211153012_" + user + "_Collect.jpg")));
    }

    // A damaged entry is skipped and named; the others are listed.
    const std::string damaged = newest[0];
    { std::ofstream(mDir / "data/tessaly/orders" / damaged / "order.json", std::ios::trunc) << "{\"format\": 1, \"us"; }
    // The entry's order.json was just cut off in the middle of its JSON; the listing still exits
    // 0, omits that entry and names it on stderr.
    const CliRun afterDamage = run({"history"});
    EXPECT_EQ(afterDamage.exitCode, 0);
    // Only the older entry's line remains, unchanged from before the damage.
    EXPECT_EQ(afterDamage.lines(), std::vector<std::string>{listed.lines()[1]});
    EXPECT_NE(afterDamage.err.find(damaged), std::string::npos) << afterDamage.err;
    const CliRun jsonAfterDamage = run({"history", "--json"});
    EXPECT_EQ(nlohmann::json::parse(jsonAfterDamage.out).size(), 1u);
    EXPECT_NE(jsonAfterDamage.err.find(damaged), std::string::npos) << jsonAfterDamage.err;
}

// An empty history prints nothing, or an empty JSON array with --json; an unknown flag is refused
// with exit code 2 and no stdout.
TEST_F(OrderCli, HistoryWithoutOrdersOrWithBadArguments) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    };
    const Case cases[] = {
        {{"history"}, 0, ""},
        {{"history", "--json"}, 0, "[]\n"},
        {{"history", "--xml"}, 2, ""},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

}  // namespace
}  // namespace tessaly::order
