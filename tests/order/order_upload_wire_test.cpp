// The order's FTP conversation, command for command, against a scripted server on loopback, with each
// refusal in turn.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/jpeg_encoder.h"
#include "order/ftp/ftp_client.h"
#include "order/ftp/ftp_script_peer.h"
#include "order/ftp_order_connection.h"
#include "order/order_thumbnail.h"
#include "order/upload_order.h"
#include "support/test_jpeg.h"

namespace tessaly::order {
namespace {

using testing::exchange;
using testing::FtpScriptPeer;
using testing::FtpScriptStep;
using testing::greeting;
using testing::listing;
using Steps = std::vector<FtpScriptStep>;

// Every name and folder below is built from this value: the image name starts with it, and the
// date folder 20261211 is its first eight characters.
constexpr char kClock[] = "20261211153012";
constexpr char kImageName[] = "20261211153012_kim_Collect.jpg";
constexpr char kThumbPath[] = "/images/thumbs/20261211/kim/20261211153012_kim_Collect.jpg";
constexpr char kRecordFile[] = "kim[20261211153012]_CartInfo.txt";

// Answers every GET with kClock, whatever address is asked for.
class ClockOnly : public OrderWebClient {
   public:
    std::string get(const std::string&) override { return kClock; }
};

class WireNetwork : public OrderNetwork {
   public:
    explicit WireNetwork(std::uint16_t port) : mClient(options()), mFtp(mClient, {"127.0.0.1", port}) {}
    OrderFtpConnection& ftp() override { return mFtp; }
    OrderWebClient& web() override { return mWeb; }
    net::ServerAddress webServer() const override { return {"shop.example", 80}; }

   private:
    // A five-second inactivity limit bounds how long the client waits on a peer that has stopped
    // answering, so a script that runs out fails the test instead of hanging it.
    static ftp::FtpClientOptions options() {
        ftp::FtpClientOptions o;
        o.inactivityTimeout = std::chrono::seconds(5);
        return o;
    }
    ftp::FtpClient mClient;
    FtpOrderConnection mFtp;
    ClockOnly mWeb;
};

// The five steps every order starts with, in the order the client sends them; the first test
// checks exactly these commands come first.
Steps login() {
    return {greeting(),
            exchange("USER tessaly_ftp", "331 Password required\r\n"),
            exchange("PASS mwzqpb~", "230 Logged in\r\n"),
            exchange("TYPE I", "200 Type set to I\r\n"),
            exchange("SYST", "215 UNIX Type: L8\r\n")};
}

// The walk of an absolute path whose folders do not exist yet: CWD /, then LIST, MKD, CWD per folder.
Steps walkCreating(const std::vector<std::string>& folders) {
    // Each folder adds three steps (an empty LIST, MKD, CWD), so four folders give 1 + 12 = 13
    // steps.
    Steps steps = {exchange("CWD /", "250 OK\r\n")};
    for (const std::string& folder : folders) {
        steps = steps + listing("") + exchange("MKD " + folder, "257 \"" + folder + "\" created\r\n") +
                exchange("CWD " + folder, "250 OK\r\n");
    }
    return steps;
}

// A STOR whose data the server takes, then answers with the given reply (or replies).
Steps store(const std::string& name, const std::string& replyAfter = "226 Transfer complete\r\n") {
    // The peer answers PORT, then STOR with 150, takes the data on the data connection and sends
    // replyAfter; a two-line replyAfter, as in the fault table, sends both replies in turn.
    return {exchange("PORT", "200 PORT command successful\r\n"),
            FtpScriptStep{.expect = "STOR " + name,
                          .reply = "150 Ok to send data\r\n",
                          .data = FtpScriptStep::Data::Receive,
                          .replyAfter = replyAfter}};
}

// Logged in, both folders walked: what comes before the first store.
Steps walkedOrder() {
    // The thumbnail tree (images/thumbs/date/user) is walked first and the image tree
    // (test_images/date/user) second, so the last folder entered is /test_images/20261211/kim.
    return login() + walkCreating({"images", "thumbs", "20261211", "kim"}) +
           walkCreating({"test_images", "20261211", "kim"});
}

// The image and record file go by bare name into the current folder, the last one walked; the
// thumbnail goes by its absolute path under /images/thumbs.
Steps wholeOrder() {
    return walkedOrder() + store(kImageName) + store(kThumbPath) + store(kRecordFile);
}

// Each order() call builds a new network for the given peer port and runs one order for user kim
// with quantity 2.
class OrderOnTheWire : public ::testing::Test {
   protected:
    StartResult order(std::uint16_t port) {
        mNetwork = std::make_unique<WireNetwork>(port);
        OrderRequest request;
        request.userId = "kim";
        // The bitmap is copied at call time, so a test that replaces mImage before calling order()
        // uploads the new image.
        request.image = std::make_shared<const imaging::Bitmap>(mImage);
        request.quantityText = "2";
        return runOrder(request, makeUploadServices(*mNetwork, {}, {}));
    }
    imaging::Bitmap mImage = tessaly::testing::makePatternBitmap(600, 400);
    // Kept after order() returns so a test can still ask whether the FTP connection is open, then
    // reset it before ending the peer.
    std::unique_ptr<WireNetwork> mNetwork;
};

TEST_F(OrderOnTheWire, CommandsInOrderAndBytesUnchanged) {
    FtpScriptPeer peer(wholeOrder());
    const StartResult result = order(peer.port());
    EXPECT_EQ(result.outcome, StartOutcome::Done) << result.message;
    // The order sends no QUIT, so destroying the network is what ends the connection the peer is
    // waiting on before finish().
    mNetwork.reset();
    peer.finish();
    EXPECT_EQ(peer.problems(), std::vector<std::string>{});
    const std::vector<std::string> commands = peer.commands();
    // The script itself fixes the order (problems() is empty); the login comes first, without proxy or QUIT.
    ASSERT_GE(commands.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 5),
              (std::vector<std::string>{"USER tessaly_ftp", "PASS mwzqpb~", "TYPE I", "SYST", "CWD /"}));
    EXPECT_EQ(commands.back(), std::string("STOR ") + kRecordFile) << "no QUIT: the socket is just closed";
    const std::vector<std::string> received = peer.received();
    // One entry per STOR, in the order stored: image, thumbnail, record file.
    ASSERT_EQ(received.size(), 3u);
    const std::vector<std::uint8_t> jpeg = imaging::encodeJpeg(mImage);
    EXPECT_EQ(received[0], std::string(jpeg.begin(), jpeg.end()));
    const std::vector<std::uint8_t> thumb = imaging::encodeJpeg(makeOrderThumbnail(mImage));
    EXPECT_EQ(received[1], std::string(thumb.begin(), thumb.end()));
    // The record line is the image name followed by colon-separated fields; the single 2 among
    // them matches request.quantityText.
    EXPECT_EQ(received[2], std::string(kImageName) + ":0:0:0:0:0:2:0:0:0:0:Y:N:N:Y:N:N:N");
}

// Each refusal in turn: the right kind of failure, the server's own text, nothing sent after it.
struct WireFault {
    const char* label;
    Steps script;
    StartOutcome outcome;
    const char* text;
    // In the table this is true for the refused MKD and store commands and the 451, 452 and 552
    // replies, and false for the greeting and login refusals, the 426 and 450 aborts and the
    // dropped connection.
    bool leftOpen;
};

// The parameter is an index into wireFaults(), so the table can hold move-only or non-printable
// values.
class OrderOnTheWireFaults : public OrderOnTheWire, public ::testing::WithParamInterface<int> {};

std::vector<WireFault> wireFaults() {
    // Rebuilt on every call; the instantiation reads its size and labels, and each test reads its
    // own row, so the order of rows must stay the same between calls.
    return {
        {"login_refused",
         {greeting(),
          exchange("USER tessaly_ftp", "331 Password required\r\n"),
          exchange("PASS mwzqpb~", "530 Login incorrect.\r\n")},
         StartOutcome::FtpError,
         "Login incorrect.",
         false},
        {"greeting_refused", {greeting("421 Too many users\r\n")}, StartOutcome::FtpError, "Too many users", false},
        {"mkd_refused",
         login() + exchange("CWD /", "250 OK\r\n") + listing("") + exchange("MKD images", "550 Permission denied.\r\n"),
         StartOutcome::UploadFailed,
         "Permission denied.",
         true},
        {"image_store_refused",
         login() + walkCreating({"images", "thumbs", "20261211", "kim"}) +
             walkCreating({"test_images", "20261211", "kim"}) + exchange("PORT", "200 OK\r\n") +
             exchange(std::string("STOR ") + kImageName, "553 Could not create file.\r\n"),
         StartOutcome::UploadFailed,
         "Could not create file.",
         true},
        // The server reports each store failed after taking its data: the order fails with its text, nothing
        // after it is stored, no cart page; a 226 after the 426 or 450 changes nothing.
        {"image_store_aborted_426_then_226",
         walkedOrder() + store(kImageName, "426 Connection closed; transfer aborted.\r\n226 Closing\r\n"),
         StartOutcome::UploadFailed,
         "Connection closed; transfer aborted.",
         false},
        {"image_store_busy_450_then_225",
         walkedOrder() + store(kImageName, "450 File unavailable.\r\n225 Closing\r\n"),
         StartOutcome::UploadFailed,
         "File unavailable.",
         false},
        {"thumbnail_store_local_error_451",
         walkedOrder() + store(kImageName) + store(kThumbPath, "451 Failure writing to local file.\r\n"),
         StartOutcome::UploadFailed,
         "Failure writing to local file.",
         true},
        {"thumbnail_store_disk_full_452",
         walkedOrder() + store(kImageName) + store(kThumbPath, "452 Insufficient storage space.\r\n"),
         StartOutcome::UploadFailed,
         "Insufficient storage space.",
         true},
        {"record_store_quota_552",
         walkedOrder() + store(kImageName) + store(kThumbPath) + store(kRecordFile, "552 Quota exceeded.\r\n"),
         StartOutcome::UploadFailed,
         "Quota exceeded.",
         true},
        {"dropped_mid_store",
         login() + walkCreating({"images", "thumbs", "20261211", "kim"}) +
             walkCreating({"test_images", "20261211", "kim"}) + exchange("PORT", "200 OK\r\n") +
             FtpScriptStep{.expect = std::string("STOR ") + kImageName,
                           .reply = "150 Ok to send data\r\n",
                           .data = FtpScriptStep::Data::ReceiveThenDrop,
                           .dropAfter = 1000},
         StartOutcome::UploadFailed,
         "",
         false},
    };
}

TEST_P(OrderOnTheWireFaults, StopWithTheServersText) {
    // at() throws on an index outside the table instead of reading past it.
    const WireFault fault = wireFaults().at(static_cast<std::size_t>(GetParam()));
    SCOPED_TRACE(fault.label);
    // A larger image, so a connection dropped after 1000 bytes really is dropped mid-transfer.
    mImage = tessaly::testing::makePatternBitmap(2100, 1500);
    FtpScriptPeer peer(fault.script);
    const StartResult result = order(peer.port());
    EXPECT_EQ(result.outcome, fault.outcome);
    // For dropped_mid_store the text is empty and find("") is always 0, so that row is checked
    // only by the non-empty message on the next line.
    EXPECT_NE(result.message.find(fault.text), std::string::npos) << result.message;
    EXPECT_FALSE(result.message.empty());
    // Read while the network still exists, before the reset below closes it.
    EXPECT_EQ(mNetwork->ftp().connected(), fault.leftOpen);
    EXPECT_FALSE(result.cartPageAddress.has_value());
    mNetwork.reset();
    peer.finish();
    EXPECT_EQ(peer.problems(), std::vector<std::string>{}) << "nothing sent after the failure";
}

// Each case is named by its label, e.g.
// Steps/OrderOnTheWireFaults.StopWithTheServersText/mkd_refused.
INSTANTIATE_TEST_SUITE_P(Steps,
                         OrderOnTheWireFaults,
                         ::testing::Range(0, static_cast<int>(wireFaults().size())),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return std::string(wireFaults().at(static_cast<std::size_t>(p.param)).label);
                         });

}  // namespace
}  // namespace tessaly::order
