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

}  // namespace
}  // namespace tessaly::imaging
