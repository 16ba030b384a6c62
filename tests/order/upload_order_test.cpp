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
    bool loginLeavesClosed = false;
    bool browserStarts = true;
    std::map<std::string, std::vector<std::uint8_t>> stored;
};

class FakeFtp : public OrderFtpConnection {
   public:
    explicit FakeFtp(Script& s) : mScript(s) {}
    void connectAndLogin() override {
        step("connect");
        mConnected = !mScript.loginLeavesClosed;
    }
    bool connected() const override { return mConnected; }
    void ensureRemotePath(const std::string& path) override {
        step("path " + path);
        if (++mPaths == mScript.dropAfterPaths) {
            mConnected = false;
        }
    }
    void store(std::span<const std::uint8_t> bytes, const std::string& name) override {
        step("STOR " + name);
        mScript.stored[name].assign(bytes.begin(), bytes.end());
        if (++mStores == mScript.dropAfterStores) {
            mConnected = false;
        }
    }
    void disconnect() override {
        mScript.log.push_back("disconnect");
        mConnected = false;
    }

   private:
    void step(const std::string& entry) {
        mScript.log.push_back(entry);
        if (!mScript.failAt.empty() && entry.rfind(mScript.failAt, 0) == 0) {
            throw std::runtime_error("refused: " + entry);
        }
    }
    Script& mScript;
    bool mConnected = false;
    int mStores = 0;
    int mPaths = 0;
};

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
    StartResult start(const std::string& clock = "20261211153012") {
        FakeFtp ftp(script);
        FakeWeb web(script, clock);
        UploadServices services;
        services.ftp = &ftp;
        services.web = &web;
        services.webServer = {"shop.example", 80};
        services.browser = [this](const std::string& title) {
            script.log.push_back("browser search " + title);
            return std::make_unique<FakeBrowser>(script);
        };
        services.status = [this](const std::string& text) { statuses.push_back(text); };
        return runOrder(request, services);
    }

    void SetUp() override {
        request.userId = "kim";
        request.image = std::make_shared<const imaging::Bitmap>(image);
        request.quantityText = "2";
    }

    imaging::Bitmap image = testing::makePatternBitmap(2100, 1500);
    OrderRequest request;
    Script script;
    std::vector<std::string> statuses;
};

const std::string kName = "20261211153012_kim_Collect.jpg";
const std::string kAddress =
    "http://shop.example/mymenu/newp_bsprocess_test.html?cartinfo=kim%5B20261211153012%5D_CartInfo.txt&dir=20261211"
    "&id=kim&httpapp=4";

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
    EXPECT_EQ(script.log, expected);
    EXPECT_EQ(statuses, (std::vector<std::string>{kStatusConnecting, kStatusSending, kStatusDone}));
    EXPECT_EQ(result.cartPageAddress, kAddress);
    EXPECT_TRUE(result.browserStarted);

    const imaging::JpegSize imageSize = imaging::readJpegSize(script.stored[kName]);
    EXPECT_EQ(imageSize.width, 2100);
    EXPECT_EQ(imageSize.height, 1500);
    const imaging::JpegSize thumbSize = imaging::readJpegSize(script.stored["/images/thumbs/20261211/kim/" + kName]);
    EXPECT_EQ(thumbSize.width, 96);
    EXPECT_EQ(thumbSize.height, 96);
    const std::vector<std::uint8_t>& record = script.stored["kim[20261211153012]_CartInfo.txt"];
    EXPECT_EQ(std::string(record.begin(), record.end()), kName + ":0:0:0:0:0:2:0:0:0:0:Y:N:N:Y:N:N:N");
}

// The files are on the server whether or not a browser shows the page: the order is done, and says so.
TEST_F(UploadSequence, NoBrowserStillCompletesTheOrderAndSaysSo) {
    script.browserStarts = false;
    const StartResult result = start();
    EXPECT_EQ(result.outcome, StartOutcome::Done) << result.message;
    EXPECT_EQ(result.cartPageAddress, kAddress);
    EXPECT_FALSE(result.browserStarted);
    EXPECT_EQ(script.log.back(), "disconnect");
}

TEST_F(UploadSequence, BlanksBecomeUnderscoresInTheThumbnailPathOnly) {
    request.userId = "kim lee";
    ASSERT_EQ(start("20261211 1530").outcome, StartOutcome::Done);
    EXPECT_TRUE(script.stored.count("20261211 1530_kim lee_Collect.jpg"));
    EXPECT_TRUE(script.stored.count("/images/thumbs/20261211/kim_lee/20261211_1530_kim_lee_Collect.jpg"));
    EXPECT_TRUE(script.stored.count("kim lee[20261211 1530]_CartInfo.txt"));
}

// Each step failing in turn: the start stops there, reports the right kind of failure with the step's text,
// nothing after it happens and no cart page is opened.
struct FaultCase {
    const char* label;
    const char* failAt;
    StartOutcome outcome;
    const char* lastLogEntry;
};

class UploadFaults : public UploadSequence, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(UploadFaults, StopAtTheFailingStep) {
    const FaultCase& c = GetParam();
    script.failAt = c.failAt;
    const StartResult result = start();
    EXPECT_EQ(result.outcome, c.outcome);
    ASSERT_FALSE(script.log.empty());
    EXPECT_EQ(script.log.back().rfind(c.lastLogEntry, 0), 0u) << script.log.back();
    if (c.outcome != StartOutcome::Done) {
        EXPECT_FALSE(result.message.empty());
        EXPECT_FALSE(result.cartPageAddress.has_value());
    }
    for (const std::string& entry : script.log) {
        EXPECT_NE(entry.rfind("navigate", 0), 0u) << "no cart page after a failure";
    }
}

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
    script.failAt = "path /test_images";
    const StartResult result = start();
    EXPECT_EQ(result.message, "refused: path /test_images/20261211/kim");
}

TEST_F(UploadSequence, NoOpenConnectionAfterLoginIsANetworkError) {
    script.loginLeavesClosed = true;
    const StartResult result = start();
    EXPECT_EQ(result.outcome, StartOutcome::NetworkError);
    EXPECT_EQ(result.message, kNetworkErrorMessage);
    EXPECT_EQ(script.log, std::vector<std::string>{"connect"});
}

TEST_F(UploadSequence, ConnectionClosedAfterTheUploadsStoresNoRecordAndOpensNoPage) {
    script.dropAfterStores = 2;
    const StartResult result = start();
    EXPECT_EQ(result.outcome, StartOutcome::Done);
    EXPECT_FALSE(result.cartPageAddress.has_value());
    EXPECT_EQ(script.stored.size(), 2u);
    EXPECT_EQ(script.log.back(), "disconnect");
    EXPECT_EQ(statuses.back(), kStatusSending);
}

TEST_F(UploadSequence, QuantityBelowOneSendsNothing) {
    for (const char* text : {"", "0", "-1", "-007", "abc", "000"}) {
        request.quantityText = text;
        const StartResult result = start();
        EXPECT_EQ(result.outcome, StartOutcome::NoQuantity) << text;
        EXPECT_EQ(result.message, kQuantityMessage);
    }
    EXPECT_TRUE(script.log.empty());
    EXPECT_TRUE(statuses.empty());
}

// No user id never reaches a folder walk or a file name: without one, with a line break in it, or one that names
// another folder, nothing is sent at all.
TEST_F(UploadSequence, MissingOrUnsafeUserIdIsRefusedBeforeConnecting) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string(), kNoUserIdMessage},
        {std::string("kim\r\nDELE x"), kUserIdName},
        {std::string("kim\n"), kUserIdName},
        {std::string("k\0m", 3), kUserIdName},
        {std::string("../images"), kUserIdCharacterMessage},
        {std::string(".."), kUserIdDotsMessage},
    };
    for (const auto& [id, message] : cases) {
        request.userId = id;
        const StartResult result = start();
        EXPECT_EQ(result.outcome, StartOutcome::InvalidInput);
        EXPECT_NE(result.message.find(message), std::string::npos) << result.message;
    }
    EXPECT_TRUE(script.log.empty());
    EXPECT_TRUE(statuses.empty());
}

TEST_F(UploadSequence, ClockWithLineBreakOrSlashInsideIsRefusedBeforeAnyFolderCommand) {
    for (const char* clock : {"20261211\r\nDELE x", "2026/12/11"}) {
        script.log.clear();
        const StartResult result = start(clock);
        EXPECT_EQ(result.outcome, StartOutcome::UploadFailed) << clock;
        EXPECT_NE(result.message.find(kServerTimeName), std::string::npos) << result.message;
        EXPECT_EQ(script.log.back(), "GET /OneClick/NowDateTime.html") << clock;
    }
}

TEST_F(UploadSequence, ClockPageEndingInALineBreakOrders) {
    const StartResult result = start("20261211153012\r\n");
    ASSERT_EQ(result.outcome, StartOutcome::Done) << result.message;
    EXPECT_TRUE(script.stored.count(kName));
    EXPECT_TRUE(script.stored.count("kim[20261211153012]_CartInfo.txt"));
    EXPECT_EQ(result.cartPageAddress, kAddress);
}

TEST_F(UploadSequence, ConnectionClosedDuringTheFolderWalkStoresNothing) {
    script.dropAfterPaths = 2;
    const StartResult result = start();
    EXPECT_EQ(result.outcome, StartOutcome::Done) << result.message;
    EXPECT_TRUE(script.stored.empty());
    EXPECT_FALSE(result.cartPageAddress.has_value());
    EXPECT_EQ(script.log.back(), "disconnect");
    EXPECT_EQ(script.log.at(script.log.size() - 2), "path /test_images/20261211/kim");
}

}  // namespace
}  // namespace tessaly::order
