#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/jpeg_decoder.h"
#include "support/child_peak.h"
#include "support/hostile_jpegs.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace tessaly::imaging {
namespace {

TEST(HostileJpeg, EachFileDecodesOrFailsWithAReadableError) {
    for (const testing::HostileJpeg& file : testing::hostileJpegs()) {
        SCOPED_TRACE(file.name);
        try {
            const Bitmap image = decodeJpeg(file.bytes);
            EXPECT_TRUE(file.decodable) << "decoded a file that should be refused";
            EXPECT_FALSE(image.isEmpty());
        } catch (const ImageDecodeError& error) {
            EXPECT_FALSE(file.decodable) << error.what();
            EXPECT_GT(std::string(error.what()).size(), 5u);
        }
    }
}

TEST(HostileJpeg, RepeatedScansBeyondTheLimitAreRefusedByName) {
    const auto progressive = testing::encodeTestJpeg(testing::makePatternBitmap(64, 48), {.progressive = true});
    // Repeats are tolerated (libjpeg only warns) up to the scan counts of scan-optimising encoders; hundreds are
    // the attack. A hang would be stopped by ctest's time-out.
    EXPECT_NO_THROW((void)decodeJpeg(testing::repeatFirstScan(progressive, 3)));
    EXPECT_NO_THROW((void)decodeJpeg(testing::repeatFirstScan(progressive, 60)));
    try {
        (void)decodeJpeg(testing::repeatFirstScan(progressive, kMaxProgressiveScans + 10));
        FAIL() << "scan bomb decoded";
    } catch (const ImageDecodeError& error) {
        EXPECT_NE(std::string(error.what()).find("스캔이"), std::string::npos) << error.what();
    }
}

// A file whose header declares more 8 x 8 blocks than it has bytes to code them (a bit each at least) holds nothing
// of the picture: it is refused at once, baseline or progressive, from memory or streamed from its file, before
// libjpeg takes the memory of the picture or of its coefficients (800 MB and 1.2 GB here).
TEST(HostileJpeg, AFileTooShortForTheBlocksItDeclaresIsRefusedBeforeAnyMemoryIsTaken) {
    testing::TempDir dir;
    const std::uint64_t idle = testing::costInChild([] {}).peakResidentBytes;
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::vector<std::uint8_t> bytes = testing::jpegHeaderOnly(14142, 14142, progressive);
        ASSERT_LT(bytes.size(), 1000u);
        const std::filesystem::path file = dir / "declares-200mp.jpg";
        testing::writeBytes(file, bytes);
        for (const bool streamed : {false, true}) {
            try {
                (void)(streamed ? decodeJpegFile(file) : decodeJpeg(bytes));
                ADD_FAILURE() << "decoded";
            } catch (const ImageDecodeError& error) {
                EXPECT_NE(std::string(error.what()).find("너무 짧습니다"), std::string::npos) << error.what();
            }
        }
        const testing::ChildCost cost = testing::costInChild([&] { (void)decodeJpeg(bytes); });
        EXPECT_FALSE(cost.returned);
        EXPECT_LT(cost.peakResidentBytes, idle + (64u << 20));
    }
}

// A progressive file long enough for its blocks whose coefficients would need more than libjpeg is let hold (a
// 7000 x 7000 photo at full chroma resolution: 294 MB) is refused by name before they are taken.
TEST(HostileJpeg, AProgressiveFileNeedingMoreThanTheWorkingMemoryIsRefusedBeforeItIsTaken) {
    std::vector<std::uint8_t> bytes = testing::jpegHeaderOnly(7000, 7000, true);
    // Full chroma resolution: every component's sampling factors 1 x 1 (the frame header's third byte of each).
    for (std::size_t i = 0; i + 10 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC2) {
            const std::size_t components = bytes[i + 9];
            for (std::size_t c = 0; c < components; ++c) {
                bytes[i + 11 + 3 * c] = 0x11;
            }
            break;
        }
    }
    bytes.resize(bytes.size() + 7000 * 7000 / 64, 0);  // long enough to hold a bit a block
    const std::uint64_t idle = testing::costInChild([] {}).peakResidentBytes;
    try {
        (void)decodeJpeg(bytes);
        ADD_FAILURE() << "decoded";
    } catch (const ImageDecodeError& error) {
        EXPECT_NE(std::string(error.what()).find("메모리가 너무 많이"), std::string::npos) << error.what();
    }
    const testing::ChildCost cost = testing::costInChild([&] { (void)decodeJpeg(bytes); });
    EXPECT_FALSE(cost.returned);
    EXPECT_LT(cost.peakResidentBytes, idle + (64u << 20));
}

}  // namespace
}  // namespace tessaly::imaging
