#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "imaging/jpeg_decoder.h"
#include "support/hostile_jpegs.h"
#include "support/test_jpeg.h"

namespace tessaly::imaging {
namespace {

TEST(HostileJpeg, EachFileDecodesOrFailsWithAReadableError) {
    for (const testing::HostileJpeg& file : testing::hostileJpegs()) {
        SCOPED_TRACE(file.name);
        const auto started = std::chrono::steady_clock::now();
        try {
            const Bitmap image = decodeJpeg(file.bytes);
            EXPECT_TRUE(file.decodable) << "decoded a file that should be refused";
            EXPECT_FALSE(image.isEmpty());
        } catch (const ImageDecodeError& error) {
            EXPECT_FALSE(file.decodable) << error.what();
            EXPECT_GT(std::string(error.what()).size(), 5u);
        }
        // Not a timing assertion on speed, a guard against a hang: a minute is beyond any sane decode here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(1));
    }
}

TEST(HostileJpeg, RepeatedScansBeyondTheLimitAreRefusedByName) {
    const auto progressive = testing::encodeTestJpeg(testing::makePatternBitmap(64, 48), {.progressive = true});
    // A few repeats are tolerated (libjpeg only warns); thousands are the attack.
    EXPECT_NO_THROW((void)decodeJpeg(testing::repeatFirstScan(progressive, 3)));
    try {
        (void)decodeJpeg(testing::repeatFirstScan(progressive, kMaxProgressiveScans + 10));
        FAIL() << "scan bomb decoded";
    } catch (const ImageDecodeError& error) {
        EXPECT_NE(std::string(error.what()).find("scans"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace tessaly::imaging
