// The whole order against the demo service: the real FTP and HTTP clients, pyftpdlib and the demo web side.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_bytes.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/jpeg_encoder.h"
#include "order/order_naming.h"
#include "order/order_session.h"
#include "order/order_thumbnail.h"
#include "order/upload_order.h"
#include "order/web/http_client.h"
#include "support/demo_service.h"
#include "support/test_jpeg.h"

namespace tessaly::order {
namespace {

namespace fs = std::filesystem;

// Stands in for the page opener: each requested address is appended to the caller's vector and
// reported as opened; the vector is only borrowed, so it must outlive the browser.
class RecordingBrowser : public CartPageBrowser {
   public:
    explicit RecordingBrowser(std::vector<std::string>& out) : mOut(out) {}
    bool navigate(const std::string& address) override {
        mOut.push_back(address);
        return true;
    }

   private:
    std::vector<std::string>& mOut;
};

// One demo service per suite (starting it is the slow part); each test orders under its own user id.
class OrderAgainstDemoService : public ::testing::Test {
   protected:
    // Built once per suite with a fixed clock text, so every order in the suite gets the same
    // server time and so the same folder and file names.
    static void SetUpTestSuite() {
        sDemo = new testing::DemoService(testing::DemoService::Options{true, "20261211153012"});
    }
    static void TearDownTestSuite() {
        delete sDemo;
        sDemo = nullptr;
    }
    OrderAgainstDemoService() : mDemo(*sDemo) {}
    // Lets a derived fixture supply its own service; the base only stores the reference, which is
    // first used in order().
    explicit OrderAgainstDemoService(testing::DemoService& own) : mDemo(own) {}

    // Runs one full order through a fresh session and records what the services report: the
    // addresses opened, the status texts and the announced transfer sizes. The session is kept in
    // mSession so a test can check the FTP connection after the order.
    StartResult order(const std::string& userId, const std::string& quantity) {
        OrderSessionOptions options;
        options.webServer = net::parseServerAddress(mDemo.webServer(), 80);
        options.ftpServer = net::parseServerAddress(mDemo.ftpServer(), 21);
        // A ten-second inactivity limit ends any step on which the service stops answering.
        options.inactivityTimeout = std::chrono::seconds(10);
        options.progress.workBegin = [this](std::uint64_t size) { mTransferSizes.push_back(size); };
        mSession = std::make_unique<OrderSession>(options);
        OrderRequest request;
        request.userId = userId;
        request.image = std::make_shared<const imaging::Bitmap>(mImage);
        request.quantityText = quantity;
        const UploadServices services = makeUploadServices(
            *mSession,
            [this](const std::string&) { return std::make_unique<RecordingBrowser>(mNavigated); },
            [this](const std::string& text) { mStatuses.push_back(text); });
        return runOrder(request, services);
    }

    static inline testing::DemoService* sDemo = nullptr;
    testing::DemoService& mDemo;
    imaging::Bitmap mImage = testing::makePatternBitmap(2100, 1500);
    std::unique_ptr<OrderSession> mSession;
    std::vector<std::string> mNavigated;
    std::vector<std::string> mStatuses;
    std::vector<std::uint64_t> mTransferSizes;
};

TEST_F(OrderAgainstDemoService, LeavesImageThumbnailAndRecordAndOpensTheCartPage) {
    const StartResult result = order("kim", "2");
    ASSERT_EQ(result.outcome, StartOutcome::Done) << result.message;

    const fs::path root = mDemo.ftpRoot();
    const std::string name = "20261211153012_kim_Collect.jpg";
    const std::vector<std::uint8_t> storedImage = files::readFileBytes(root / "test_images/20261211/kim" / name);
    EXPECT_EQ(storedImage, imaging::encodeJpeg(mImage)) << "bytes arrive unchanged (binary type)";
    const std::vector<std::uint8_t> storedThumb = files::readFileBytes(root / "images/thumbs/20261211/kim" / name);
    EXPECT_EQ(storedThumb, imaging::encodeJpeg(makeOrderThumbnail(mImage)));
    const std::vector<std::uint8_t> record =
        files::readFileBytes(root / "test_images/20261211/kim/kim[20261211153012]_CartInfo.txt");
    EXPECT_EQ(std::string(record.begin(), record.end()), name + ":0:0:0:0:0:2:0:0:0:0:Y:N:N:Y:N:N:N");

    const std::string address = "http://" + mDemo.webServer() +
                                "/mymenu/newp_bsprocess_test.html?cartinfo=kim%5B20261211153012%5D_CartInfo.txt"
                                "&dir=20261211&id=kim&httpapp=4";
    EXPECT_EQ(mNavigated, std::vector<std::string>{address});
    EXPECT_EQ(result.cartPageAddress, address);
    // Each status must come once, in exactly this order.
    EXPECT_EQ(mStatuses, (std::vector<std::string>{kStatusConnecting, kStatusSending, kStatusDone}));
    EXPECT_FALSE(mSession->ftp().connected()) << "closed after the order";
    // Listings announce no size; the three stores announce theirs.
    ASSERT_GE(mTransferSizes.size(), 3u);
    // The last three announced sizes must match the stored image, the thumbnail and the record, in
    // that order.
    EXPECT_EQ(mTransferSizes[mTransferSizes.size() - 3], storedImage.size());
    EXPECT_EQ(mTransferSizes[mTransferSizes.size() - 2], storedThumb.size());
    EXPECT_EQ(mTransferSizes.back(), record.size());

    // The demo cart page shows what was stored for this query.
    web::HttpClient web(net::parseServerAddress(mDemo.webServer(), 80));
    // The HTTP client is given only the path and query, so everything before /mymenu is cut off.
    const std::string page = web.get(address.substr(address.find("/mymenu")));
    EXPECT_NE(page.find(name + ":0:0:0:0:0:2:"), std::string::npos) << page;
    EXPECT_NE(page.find("/ftp-files/images/thumbs/20261211/kim/" + name), std::string::npos) << page;
    const std::string thumb = web.get("/ftp-files/images/thumbs/20261211/kim/" + name);
    EXPECT_EQ(std::vector<std::uint8_t>(thumb.begin(), thumb.end()), storedThumb);
}

// The fixed clock gives both orders by one user the same names, so the second order meets folders
// that already exist and a record file of the same name; that file must now hold the second
// quantity, 3.
TEST_F(OrderAgainstDemoService, SecondOrderTheSameDayReusesTheFolders) {
    ASSERT_EQ(order("lee", "1").outcome, StartOutcome::Done);
    const StartResult again = order("lee", "3");
    ASSERT_EQ(again.outcome, StartOutcome::Done) << again.message;
    const std::vector<std::uint8_t> record =
        files::readFileBytes(mDemo.ftpRoot() / "test_images/20261211/lee/lee[20261211153012]_CartInfo.txt");
    EXPECT_EQ(std::string(record.begin(), record.end()),
              "20261211153012_lee_Collect.jpg:0:0:0:0:0:3:0:0:0:0:Y:N:N:Y:N:N:N");
}

// A user id with a blank: the walk makes two nested folders for the image, while the thumbnail path names one
// folder with "_" that was never made; the demo server refuses that store and the order stops there.
TEST_F(OrderAgainstDemoService, BlankInUserIdStopsAtTheThumbnail) {
    const StartResult result = order("park lee", "1");
    EXPECT_EQ(result.outcome, StartOutcome::UploadFailed);
    EXPECT_FALSE(result.message.empty());
    const fs::path root = mDemo.ftpRoot();
    EXPECT_TRUE(fs::exists(root / "test_images/20261211/park/lee/20261211153012_park lee_Collect.jpg"));
    // The folder walk also made nested folders under thumbs, but the store is aimed at the
    // underscore name.
    EXPECT_TRUE(fs::is_directory(root / "images/thumbs/20261211/park/lee"));
    EXPECT_FALSE(fs::exists(root / "images/thumbs/20261211/park_lee"));
    EXPECT_FALSE(fs::exists(root / "test_images/20261211/park/lee/park lee[20261211153012]_CartInfo.txt"));
    EXPECT_TRUE(mNavigated.empty());
    EXPECT_TRUE(mSession->ftp().connected()) << "left open for the dialog to close";
}

// Hides the base suite hooks so this suite does not start the shared service, and hands the base a
// service of its own whose clock text has a line break followed by an FTP command.
class ClockWithLineBreak : public OrderAgainstDemoService {
   protected:
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    ClockWithLineBreak() : OrderAgainstDemoService(mOwn) {}
    testing::DemoService mOwn{testing::DemoService::Options{true, "20261211\r\nDELE x"}};
};

TEST_F(ClockWithLineBreak, IsRefusedBeforeAnyFolderIsMade) {
    const StartResult result = order("kim", "1");
    EXPECT_EQ(result.outcome, StartOutcome::UploadFailed);
    EXPECT_NE(result.message.find(kServerTimeName), std::string::npos) << result.message;
    // Both upload roots must still be empty, which shows the clock text was checked before any
    // folder command was sent.
    EXPECT_TRUE(fs::is_empty(mDemo.ftpRoot() / "test_images"));
    EXPECT_TRUE(fs::is_empty(mDemo.ftpRoot() / "images/thumbs"));
}

TEST(OrderWithoutServer, RefusedConnectionIsAnFtpError) {
    // A port nothing listens on: bound once by us to learn a free one, then closed.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);
    const std::string ftp = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    OrderSessionOptions options;
    options.webServer = net::parseServerAddress("127.0.0.1:1", 80);
    options.ftpServer = net::parseServerAddress(ftp, 21);
    options.inactivityTimeout = std::chrono::seconds(5);
    OrderSession session(options);
    imaging::Bitmap image(10, 10, 0xFFFFFFFFu);
    OrderRequest request;
    request.userId = "kim";
    request.image = std::make_shared<const imaging::Bitmap>(image);
    request.quantityText = "1";
    const StartResult result = runOrder(request, makeUploadServices(session, {}, {}));
    EXPECT_EQ(result.outcome, StartOutcome::FtpError);
    EXPECT_FALSE(result.message.empty());
}

}  // namespace
}  // namespace tessaly::order
