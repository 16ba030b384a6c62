/*
 * Drives FtpClient against one shared demo service on loopback, and checks both what the client
 * reports and what lands on disk under the folder the service serves. SetUpTestSuite starts the
 * service once and TearDownTestSuite deletes it, so every test shares its port and root. Each test
 * gets its own FtpClient with a 10-second inactivity timeout. The tests cover login and listing,
 * folder walks with ensureRemotePath followed by relative and absolute stores, and refusals that
 * must leave the session usable.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "order/ftp/ftp_client.h"
#include "order/ftp/ftp_error.h"
#include "order/ftp/ftp_listing.h"
#include "order/ftp/remote_path.h"
#include "support/demo_service.h"

namespace tessaly::order::ftp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kUser[] = "tessaly_ftp";
constexpr char kPassword[] = "mwzqpb~";

// Reads the whole file in binary mode so stored bytes compare one for one; a file that cannot be
// opened yields an empty string, which then fails the comparison.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Because 7 is odd, the first 256 bytes take every value once (i = 1 gives 7, i = 600 gives 4201 &
// 0xFF = 105), and the i >> 9 term shifts the sequence every 512 bytes.
std::vector<std::uint8_t> patternBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + (i >> 9)) & 0xFF);
    }
    return bytes;
}

// One demo service (web and FTP side) for the suite; each test works in folders of its own.
class FtpDemoSession : public ::testing::Test {
   protected:
    static void SetUpTestSuite() { sService = new testing::DemoService(); }
    static void TearDownTestSuite() {
        delete sService;
        sService = nullptr;
    }

    static std::uint16_t port() { return static_cast<std::uint16_t>(sService->ftpPort()); }
    static fs::path root() { return sService->ftpRoot(); }

    FtpClient mClient{FtpClientOptions{.inactivityTimeout = 10s}};
    static inline testing::DemoService* sService = nullptr;
};

TEST_F(FtpDemoSession, RootHoldsTheServiceFolders) {
    mClient.connectAndLogin("127.0.0.1", port(), kUser, kPassword);
    mClient.changeDirectory("/");
    const auto names = parseListingNames(mClient.list());
    EXPECT_NE(std::find(names.begin(), names.end(), "images"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "test_images"), names.end());
    EXPECT_TRUE(fs::is_directory(root() / "images" / "thumbs"));
}

TEST_F(FtpDemoSession, CreatesNestedFoldersAndStoresTheBytesUnchanged) {
    mClient.connectAndLogin("127.0.0.1", port(), kUser, kPassword);
    ensureRemotePath(mClient, "/test_images/20261211/kim lee");
    // The blank in the last segment is expected to end up as two nested folders on disk, and the
    // walk must leave the session in the deepest one, since the next store names only the file.
    ASSERT_TRUE(fs::is_directory(root() / "test_images" / "20261211" / "kim" / "lee"));

    // Every byte value, CR and LF included, must arrive as sent (binary type).
    const auto image = patternBytes(700000);
    mClient.store("20261211153012_kim lee_Collect.jpg", image);
    const fs::path stored = root() / "test_images" / "20261211" / "kim" / "lee" / "20261211153012_kim lee_Collect.jpg";
    // Compared as strings so a single changed byte fails; the message reports the stored size to
    // tell a short file from changed content.
    EXPECT_TRUE(readFile(stored) == std::string(image.begin(), image.end())) << "stored " << fs::file_size(stored);

    // The second walk finds every folder and lands in the same place; a relative STOR proves where.
    ensureRemotePath(mClient, "/test_images/20261211/kim lee");
    const std::string record = "a.jpg:0:0:0:0:0:2:0:0:0:0:Y:N:N:Y:N:N:N";
    mClient.store("kim[20261211153012]_CartInfo.txt",
                  std::span(reinterpret_cast<const std::uint8_t*>(record.data()), record.size()));
    EXPECT_EQ(readFile(root() / "test_images" / "20261211" / "kim" / "lee" / "kim[20261211153012]_CartInfo.txt"),
              record);

    // An absolute STOR into a folder made by another walk.
    ensureRemotePath(mClient, "/images/thumbs/20261211/kim_lee");
    // Walking back into the other tree first shows that the absolute STOR below does not depend on
    // the current folder.
    ensureRemotePath(mClient, "/test_images/20261211/kim lee");
    mClient.store("/images/thumbs/20261211/kim_lee/thumb.jpg", patternBytes(3000));
    EXPECT_EQ(fs::file_size(root() / "images" / "thumbs" / "20261211" / "kim_lee" / "thumb.jpg"), 3000u);
    EXPECT_TRUE(mClient.connected());
}

TEST_F(FtpDemoSession, RefusalsCarryTheServerText) {
    {
        FtpClient client(FtpClientOptions{.inactivityTimeout = 10s});
        try {
            // A separate client keeps the refused login apart from mClient; the refusal must come
            // as FtpError with code 530 and a non-empty message, and leave that client
            // disconnected.
            client.connectAndLogin("127.0.0.1", port(), kUser, "wrong");
            ADD_FAILURE() << "a wrong password was accepted";
        } catch (const FtpError& e) {
            EXPECT_EQ(e.code(), 530);
            EXPECT_STRNE(e.what(), "");
        }
        EXPECT_FALSE(client.connected());
    }
    mClient.connectAndLogin("127.0.0.1", port(), kUser, kPassword);
    EXPECT_THROW(mClient.changeDirectory("/no such folder"), FtpError);
    // Storing into a folder that no walk created is refused, and the session goes on.
    EXPECT_THROW(mClient.store("/images/thumbs/missing/x.jpg", patternBytes(10)), FtpError);
    EXPECT_TRUE(mClient.connected());
    // The refused store must not create the missing folder as a side effect.
    EXPECT_FALSE(fs::exists(root() / "images" / "thumbs" / "missing"));
    EXPECT_NO_THROW(mClient.changeDirectory("/images"));
}

}  // namespace
}  // namespace tessaly::order::ftp
