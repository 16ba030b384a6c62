#include "imaging/jpeg_decoder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace tessaly::imaging {
namespace {

using testing::encodeTestJpeg;
using testing::makePatternBitmap;
using testing::TestJpegOptions;

int channelDistance(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift : {0, 8, 16}) {
        worst =
            std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return worst;
}

struct DecodeCase {
    const char* name;
    TestJpegOptions options;
};

class DecodesKinds : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodesKinds, GivesOpaquePixelsCloseToTheSource) {
    const Bitmap source = makePatternBitmap(37, 23);
    const Bitmap decoded = decodeJpeg(encodeTestJpeg(source, GetParam().options));
    ASSERT_EQ(decoded.width(), 37);
    ASSERT_EQ(decoded.height(), 23);
    for (int y = 0; y < decoded.height(); ++y) {
        for (int x = 0; x < decoded.width(); ++x) {
            ASSERT_EQ(decoded.pixel(x, y) >> 24, 0xFFu) << x << "," << y;
        }
    }
    // Greyscale loses colour; compare a flat colour's neighbourhood only for colour kinds.
    if (!GetParam().options.greyscale) {
        EXPECT_LE(channelDistance(decoded.pixel(18, 11), source.pixel(18, 11)), 40);
        EXPECT_LE(channelDistance(decoded.pixel(2, 20), source.pixel(2, 20)), 40);
    } else {
        std::uint32_t p = decoded.pixel(5, 5);
        EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds,
                         DecodesKinds,
                         ::testing::Values(DecodeCase{"Baseline", {}},
                                           DecodeCase{"Progressive", {.progressive = true}},
                                           DecodeCase{"Greyscale", {.greyscale = true}},
                                           DecodeCase{"AdobeCmyk", {.cmyk = true}}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct BadFileCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* messagePart;
};

std::vector<std::uint8_t> truncatedJpeg() {
    std::vector<std::uint8_t> bytes = encodeTestJpeg(makePatternBitmap(64, 64));
    bytes.resize(bytes.size() / 2);
    return bytes;
}

TEST(JpegDecoder, RefusesBadFilesWithTheDecodersText) {
    const BadFileCase cases[] = {
        {"empty", {}, "Empty input"},
        {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "Not a JPEG file"},
        {"cut in half", truncatedJpeg(), "Premature end"},
        {"huge header", testing::jpegHeaderOnly(65000, 65000), "너무 큽니다"},
    };
    for (const auto& c : cases) {
        try {
            (void)decodeJpeg(c.bytes);
            ADD_FAILURE() << c.name << ": decoded without error";
        } catch (const ImageDecodeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(JpegDecoder, ScaledDecodingUsesTheChosenDenominator) {
    const auto bytes = encodeTestJpeg(makePatternBitmap(400, 300));
    JpegDecodeOptions options;
    int seenWidth = 0;
    options.chooseScaleDenominator = [&](int w, int) {
        seenWidth = w;
        return 4;
    };
    const Bitmap scaled = decodeJpeg(bytes, options);
    EXPECT_EQ(seenWidth, 400);
    EXPECT_EQ(scaled.width(), 100);
    EXPECT_EQ(scaled.height(), 75);
}

// A missing file, a folder and a pipe named like photos: each refused at once with the path and the reason (a
// pipe would otherwise wait for a writer forever).
TEST(JpegDecoder, FileThatCannotBeOpenedNamesThePathAndTheReason) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir / "folder.jpg");
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"missing.jpg", "No such file or directory"},
        {"folder.jpg", "Is a directory"},
        {"pipe.jpg", "일반 파일이 아닙니다"},
    };
    for (const auto& [name, reason] : cases) {
        try {
            (void)decodeJpegFile(dir / name);
            ADD_FAILURE() << name << ": no error";
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(name), std::string::npos) << text;
            EXPECT_NE(text.find(reason), std::string::npos) << text;
        }
    }
}

// Read from the file a buffer at a time, a photo decodes as it does from memory, and a cut-off one fails the same.
// Read from the file a piece at a time, a photo decodes as it does from memory, also when skipped application
// segments (as cameras write) straddle the pieces; a cut-off or empty one fails the same way.
TEST(JpegDecoder, FileDecodesLikeItsBytes) {
    testing::TempDir dir;
    const std::vector<std::uint8_t> plain = encodeTestJpeg(makePatternBitmap(301, 203), TestJpegOptions{});
    std::vector<std::uint8_t> padded(plain.begin(), plain.begin() + 2);  // SOI
    for (int i = 0; i < 12; ++i) {                                       // 12 x 60 KB of APP15 to skip
        constexpr std::size_t kLength = 60000;
        const std::vector<std::uint8_t> head = {0xFF, 0xEF, kLength >> 8, kLength & 0xFF};
        padded.insert(padded.end(), head.begin(), head.end());
        for (std::size_t k = 0; k < kLength - 2; ++k) {  // end markers, if it were ever read as markers
            padded.push_back(k % 2 == 0 ? 0xFF : 0xD9);
        }
    }
    padded.insert(padded.end(), plain.begin() + 2, plain.end());
    for (const std::vector<std::uint8_t>& jpeg : {plain, padded}) {
        testing::writeBytes(dir / "whole.jpg", jpeg);
        EXPECT_EQ(decodeJpegFile(dir / "whole.jpg"), decodeJpeg(jpeg));
        testing::writeBytes(
            dir / "cut.jpg",
            std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() - 500)));
        EXPECT_THROW((void)decodeJpegFile(dir / "cut.jpg"), ImageDecodeError);
    }
    testing::writeBytes(dir / "empty.jpg", {});
    EXPECT_THROW((void)decodeJpegFile(dir / "empty.jpg"), ImageDecodeError);
}

// A size limit refuses a larger file before anything of it is decoded; a file of exactly the limit decodes.
TEST(JpegDecoder, FileOverTheSizeLimitIsRefused) {
    testing::TempDir dir;
    const std::vector<std::uint8_t> jpeg = encodeTestJpeg(makePatternBitmap(64, 48), TestJpegOptions{});
    testing::writeBytes(dir / "photo.jpg", jpeg);
    JpegDecodeOptions options;
    options.maxFileBytes = jpeg.size();
    EXPECT_EQ(decodeJpegFile(dir / "photo.jpg", options), decodeJpeg(jpeg));
    options.maxFileBytes = jpeg.size() - 1;
    EXPECT_THROW((void)decodeJpegFile(dir / "photo.jpg", options), ImageDecodeError);
}

}  // namespace
}  // namespace tessaly::imaging
