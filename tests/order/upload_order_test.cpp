/*
 * Checks runOrder step by step by giving it fake FTP, web and browser services that all write into
 * one shared Script log, then comparing that log, the stored files and the reported statuses with
 * what each case expects. Script fields steer the fakes: a prefix that makes a step throw, counts
 * after which the connection reads as closed, a login that leaves it closed, and whether the
 * browser starts. The UploadSequence fixture makes new fakes on each start() call but keeps the
 * Script and status list, so several calls within one test add to the same log. UploadFaults
 * reruns the fixture once per failing step.
 */
#include "order/upload_order.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/jpeg_decoder.h"
#include "order/order_naming.h"
#include "support/test_jpeg.h"

namespace tessaly::order {
namespace {

// Everything the fakes see, in order, as one log: the order of the steps is what these tests check.
struct Script {
    std::vector<std::string> log;
    std::string failAt;        // a log entry prefix whose step throws
    int dropAfterStores = -1;  // the connection is found closed after this many stores
    int dropAfterPaths = -1;   // the connection is found closed after this many folder walks
    // Login returns normally but connected() then reports false, which the order treats as a
    // network error rather than an FTP error.
    bool loginLeavesClosed = false;
    // Returned by every FakeBrowser::navigate call; false lets a test see an order whose cart page
    // was not shown.
    bool browserStarts = true;
    // Keyed by the exact name passed to store, so the thumbnail appears under its full path while
    // the image and the record appear under bare names; a repeated name overwrites.
    std::map<std::string, std::vector<std::uint8_t>> stored;
};

// Each connect, folder walk and store is logged before it acts, so a step that throws still shows
// as the log's last entry and stores nothing.
class FakeFtp : public OrderFtpConnection {
   public:
    explicit FakeFtp(Script& s) : mScript(s) {}
    void connectAndLogin() override {
        step("connect");
        // connected() can only turn true here; loginLeavesClosed keeps it false even after a
        // successful login.
        mConnected = !mScript.loginLeavesClosed;
    }
    bool connected() const override { return mConnected; }
    void ensureRemotePath(const std::string& path) override {
        step("path " + path);
        // The counter starts at zero and is bumped before the compare, so dropAfterPaths = 2
        // closes the connection right after the second walk; the default -1 never matches.
        if (++mPaths == mScript.dropAfterPaths) {
            mConnected = false;
        }
    }
    void store(std::span<const std::uint8_t> bytes, const std::string& name) override {
        step("STOR " + name);
        // The span is only a view, so the bytes are copied out for the tests to decode after
        // runOrder returns.
        mScript.stored[name].assign(bytes.begin(), bytes.end());
        if (++mStores == mScript.dropAfterStores) {
            mConnected = false;
        }
    }
    void disconnect() override {
        // Logged directly rather than through step, so no failAt prefix can make disconnect throw.
        mScript.log.push_back("disconnect");
        mConnected = false;
    }

   private:
    void step(const std::string& entry) {
        mScript.log.push_back(entry);
        // rfind with position 0 is a starts-with test; the empty check matters because an empty
        // prefix would match every entry.
        if (!mScript.failAt.empty() && entry.rfind(mScript.failAt, 0) == 0) {
            throw std::runtime_error("refused: " + entry);
        }
    }
    Script& mScript;
    bool mConnected = false;
    int mStores = 0;
    int mPaths = 0;
};

// Answers every GET with the clock string given to the fixture; unlike the FTP fake it throws only
// when failAt is exactly GET, not on a prefix.
class FakeWeb : public OrderWebClient {
   public:
    FakeWeb(Script& s, std::string clock) : mScript(s), mClock(std::move(clock)) {}
    std::string get(const std::string& path) override {
        mScript.log.push_back("GET " + path);
        if (mScript.failAt == "GET") {
            throw std::runtime_error("HTTP 500");
        }
        return mClock;
    }

   private:
    Script& mScript;
    std::string mClock;
};

class FakeBrowser : public CartPageBrowser {
   public:
    explicit FakeBrowser(Script& s) : mScript(s) {}
    bool navigate(const std::string& address) override {
        mScript.log.push_back("navigate " + address);
        return mScript.browserStarts;
    }

   private:
    Script& mScript;
};

class UploadSequence : public ::testing::Test {
   protected:
    // The fakes live on this call's stack and UploadServices holds raw pointers to them, so they
    // serve exactly one runOrder call.
    StartResult start(const std::string& clock = "20261211153012") {
        FakeFtp ftp(mScript);
        FakeWeb web(mScript, clock);
        UploadServices services;
        services.ftp = &ftp;
        services.web = &web;
        services.webServer = {"shop.example", 80};
        // The factory logs the title it is asked to search for and hands back a fresh browser; the
        // expected log places this between login and the clock request.
        services.browser = [this](const std::string& title) {
            mScript.log.push_back("browser search " + title);
            return std::make_unique<FakeBrowser>(mScript);
        };
        services.status = [this](const std::string& text) { mStatuses.push_back(text); };
        return runOrder(mRequest, services);
    }

    // Defaults for a valid order: a user id without blanks, the pattern image and quantity 2;
    // tests overwrite fields before calling start.
    void SetUp() override {
        mRequest.userId = "kim";
        mRequest.image = std::make_shared<const imaging::Bitmap>(mImage);
        mRequest.quantityText = "2";
    }

    // The 2100 by 1500 size is checked again after decoding the stored JPEG, and the thumbnail
    // must come out 96 by 96.
    imaging::Bitmap mImage = testing::makePatternBitmap(2100, 1500);
    OrderRequest mRequest;
    Script mScript;
    std::vector<std::string> mStatuses;
};

const std::string kName = "20261211153012_kim_Collect.jpg";
// The cart info file name goes with its brackets percent-encoded as %5B and %5D, and dir holds the
// first eight characters of the clock, the same part that names the upload folders.
const std::string kAddress =
    "http://shop.example/mymenu/newp_bsprocess_test.html?cartinfo=kim%5B20261211153012%5D_CartInfo.txt&dir=20261211"
    "&id=kim&httpapp=4";

// Pins the full order: login, browser search, clock request, thumbnail folder then image folder,
// the image stored under a bare name after the image folder walk, the thumbnail by full path, the
// cart record, the page, then disconnect.
TEST_F(UploadSequence, StepsInTheStatedOrder) {
    const StartResult result = start();
    EXPECT_EQ(result.outcome, StartOutcome::Done) << result.message;
    const std::vector<std::string> expected = {
        "connect",
        "browser search 테살리",
        "GET /OneClick/NowDateTime.html",
        "path /images/thumbs/20261211/kim",
        "path /test_images/20261211/kim",
        "STOR " + kName,
        "STOR /images/thumbs/20261211/kim/" + kName,
        "STOR kim[20261211153012]_CartInfo.txt",
        "navigate " + kAddress,
        "disconnect",
    };
    EXPECT_EQ(mScript.log, expected);
    EXPECT_EQ(mStatuses, (std::vector<std::string>{kStatusConnecting, kStatusSending, kStatusDone}));
    EXPECT_EQ(result.cartPageAddress, kAddress);
    EXPECT_TRUE(result.browserStarted);

    const imaging::Bitmap image = imaging::decodeJpeg(mScript.stored[kName]);
    EXPECT_EQ(image.width(), 2100);
    EXPECT_EQ(image.height(), 1500);
    const imaging::Bitmap thumbnail = imaging::decodeJpeg(mScript.stored["/images/thumbs/20261211/kim/" + kName]);
    EXPECT_EQ(thumbnail.width(), 96);
    EXPECT_EQ(thumbnail.height(), 96);
    const std::vector<std::uint8_t>& record = mScript.stored["kim[20261211153012]_CartInfo.txt"];
    // The record starts with the image name; the 2 in the sixth colon-separated field after it is
    // the quantity text from SetUp.
    EXPECT_EQ(std::string(record.begin(), record.end()), kName + ":0:0:0:0:0:2:0:0:0:0:Y:N:N:Y:N:N:N");
}

// The files are on the server whether or not a browser shows the page: the order is done, and says so.
TEST_F(UploadSequence, NoBrowserStillCompletesTheOrderAndSaysSo) {
    // navigate now returns false; the address is still reported, browserStarted is false, and the
    // connection is still closed last.
    mScript.browserStarts = false;
    const StartResult result = start();
    EXPECT_EQ(result.outcome, StartOutcome::Done) << result.message;
    EXPECT_EQ(result.cartPageAddress, kAddress);
    EXPECT_FALSE(result.browserStarted);
    EXPECT_EQ(mScript.log.back(), "disconnect");
}

TEST_F(UploadSequence, BlanksBecomeUnderscoresInTheThumbnailPathOnly) {
    // The bare image and record names keep the blanks in user id and clock, while the thumbnail
    // folder and file name turn each blank into an underscore.
    mRequest.userId = "kim lee";
    ASSERT_EQ(start("20261211 1530").outcome, StartOutcome::Done);
    EXPECT_TRUE(mScript.stored.count("20261211 1530_kim lee_Collect.jpg"));
    EXPECT_TRUE(mScript.stored.count("/images/thumbs/20261211/kim_lee/20261211_1530_kim_lee_Collect.jpg"));
    EXPECT_TRUE(mScript.stored.count("kim lee[20261211 1530]_CartInfo.txt"));
}

// Each step failing in turn: the start stops there, reports the right kind of failure with the step's text,
// nothing after it happens and no cart page is opened.
struct FaultCase {
    const char* label;
    // Prefix handed to Script.failAt; the FTP fake throws on the first entry starting with it.
    const char* failAt;
    StartOutcome outcome;
    // Prefix the final log entry must have, showing that nothing, not even a disconnect, was
    // logged after the failing step.
    const char* lastLogEntry;
};

class UploadFaults : public UploadSequence, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(UploadFaults, StopAtTheFailingStep) {
    const FaultCase& c = GetParam();
    mScript.failAt = c.failAt;
    const StartResult result = start();
    EXPECT_EQ(result.outcome, c.outcome);
    ASSERT_FALSE(mScript.log.empty());
    EXPECT_EQ(mScript.log.back().rfind(c.lastLogEntry, 0), 0u) << mScript.log.back();
    if (c.outcome != StartOutcome::Done) {
        EXPECT_FALSE(result.message.empty());
        EXPECT_FALSE(result.cartPageAddress.has_value());
    }
    for (const std::string& entry : mScript.log) {
        EXPECT_NE(entry.rfind("navigate", 0), 0u) << "no cart page after a failure";
    }
}

// Only a failed login is an FtpError; any later step failing is UploadFailed. The image-store
// prefix matches the image name, which begins with the clock, while the record prefix matches the
// user id followed by a bracket.
INSTANTIATE_TEST_SUITE_P(
    Steps,
    UploadFaults,
    ::testing::Values(FaultCase{"login", "connect", StartOutcome::FtpError, "connect"},
                      FaultCase{"clock", "GET", StartOutcome::UploadFailed, "GET"},
                      FaultCase{"thumbnail_folder", "path /images", StartOutcome::UploadFailed, "path /images"},
                      FaultCase{"image_folder", "path /test_images", StartOutcome::UploadFailed, "path /test_images"},
                      FaultCase{"image_store", "STOR 2026", StartOutcome::UploadFailed, "STOR 2026"},
                      FaultCase{"thumbnail_store", "STOR /images", StartOutcome::UploadFailed, "STOR /images"},
                      FaultCase{"record_store", "STOR kim[", StartOutcome::UploadFailed, "STOR kim["}),
    [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.label); });

TEST_F(UploadSequence, FailureTextIsTheStepsOwn) {
    // The message is the thrown exception's own text, here the fake's refused prefix plus the full
    // path it was given.
    mScript.failAt = "path /test_images";
    const StartResult result = start();
    EXPECT_EQ(result.message, "refused: path /test_images/20261211/kim");
}

TEST_F(UploadSequence, NoOpenConnectionAfterLoginIsANetworkError) {
    // connect is the only entry: with no open connection runOrder stops before the browser search
    // and does not call disconnect.
    mScript.loginLeavesClosed = true;
    const StartResult result = start();
    EXPECT_EQ(result.outcome, StartOutcome::NetworkError);
    EXPECT_EQ(result.message, kNetworkErrorMessage);
    EXPECT_EQ(mScript.log, std::vector<std::string>{"connect"});
}

TEST_F(UploadSequence, ConnectionClosedAfterTheUploadsStoresNoRecordAndOpensNoPage) {
    // The connection reads closed after the image and thumbnail stores, so the record is never
    // sent and no address is given, yet the outcome is still Done and the last status stays at
    // sending.
    mScript.dropAfterStores = 2;
    const StartResult result = start();
    EXPECT_EQ(result.outcome, StartOutcome::Done);
    EXPECT_FALSE(result.cartPageAddress.has_value());
    EXPECT_EQ(mScript.stored.size(), 2u);
    EXPECT_EQ(mScript.log.back(), "disconnect");
    EXPECT_EQ(mStatuses.back(), kStatusSending);
}

TEST_F(UploadSequence, QuantityBelowOneSendsNothing) {
    // Empty, zero, negative, zero-padded negative, non-numeric and all-zero texts all count as
    // below one; the log is checked only after the loop, so none of the six runs may reach
    // connect.
    for (const char* text : {"", "0", "-1", "-007", "abc", "000"}) {
        mRequest.quantityText = text;
        const StartResult result = start();
        EXPECT_EQ(result.outcome, StartOutcome::NoQuantity) << text;
        EXPECT_EQ(result.message, kQuantityMessage);
    }
    EXPECT_TRUE(mScript.log.empty());
    EXPECT_TRUE(mStatuses.empty());
}

// No user id never reaches a folder walk or a file name: without one, with a line break in it, or one that names
// another folder, nothing is sent at all.
TEST_F(UploadSequence, MissingOrUnsafeUserIdIsRefusedBeforeConnecting) {
    // Each pair is a user id and text the refusal must contain; the NUL case is built with an
    // explicit length so the string keeps its embedded zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {std::string(), kNoUserIdMessage},
        {std::string("kim\r\nDELE x"), kUserIdName},
        {std::string("kim\n"), kUserIdName},
        {std::string("k\0m", 3), kUserIdName},
        {std::string("../images"), kUserIdCharacterMessage},
        {std::string(".."), kUserIdDotsMessage},
    };
    for (const auto& [id, message] : cases) {
        mRequest.userId = id;
        const StartResult result = start();
        EXPECT_EQ(result.outcome, StartOutcome::InvalidInput);
        EXPECT_NE(result.message.find(message), std::string::npos) << result.message;
    }
    EXPECT_TRUE(mScript.log.empty());
    EXPECT_TRUE(mStatuses.empty());
}

TEST_F(UploadSequence, ClockWithLineBreakOrSlashInsideIsRefusedBeforeAnyFolderCommand) {
    // A clock carrying CR LF or slashes fails as UploadFailed naming the server time, and the
    // clock request is the last entry, so no folder command used it.
    for (const char* clock : {"20261211\r\nDELE x", "2026/12/11"}) {
        mScript.log.clear();
        const StartResult result = start(clock);
        EXPECT_EQ(result.outcome, StartOutcome::UploadFailed) << clock;
        EXPECT_NE(result.message.find(kServerTimeName), std::string::npos) << result.message;
        EXPECT_EQ(mScript.log.back(), "GET /OneClick/NowDateTime.html") << clock;
    }
}

TEST_F(UploadSequence, ClockPageEndingInALineBreakOrders) {
    // A trailing CR LF on the clock body is dropped, giving the same names and address as the
    // plain clock.
    const StartResult result = start("20261211153012\r\n");
    ASSERT_EQ(result.outcome, StartOutcome::Done) << result.message;
    EXPECT_TRUE(mScript.stored.count(kName));
    EXPECT_TRUE(mScript.stored.count("kim[20261211153012]_CartInfo.txt"));
    EXPECT_EQ(result.cartPageAddress, kAddress);
}

TEST_F(UploadSequence, ConnectionClosedDuringTheFolderWalkStoresNothing) {
    // The connection reads closed after the second walk: nothing is stored, the outcome is still
    // Done with no address, and disconnect directly follows the image folder walk.
    mScript.dropAfterPaths = 2;
    const StartResult result = start();
    EXPECT_EQ(result.outcome, StartOutcome::Done) << result.message;
    EXPECT_TRUE(mScript.stored.empty());
    EXPECT_FALSE(result.cartPageAddress.has_value());
    EXPECT_EQ(mScript.log.back(), "disconnect");
    EXPECT_EQ(mScript.log.at(mScript.log.size() - 2), "path /test_images/20261211/kim");
}

}  // namespace
}  // namespace tessaly::order
