/*
 * Tests the JPEG encoder by splitting its output into marker segments and checking each header
 * against fixed bytes, and by checking the pixels that come back through the decoder.
 * segmentsUpToScan parses the stream into Segment records. countMarker and findMarker query that
 * list. The EncodeJpegStream fixture encodes one 2100 x 1500 pattern and parses it before each of
 * its tests. Free-standing tests compare the output byte for byte with the cjpeg tool, show that
 * alpha is ignored, encode odd sizes into one reused buffer, and require an empty image to throw
 * and leave the buffer empty.
 */
#include "imaging/jpeg_encoder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_bytes.h"
#include "imaging/jpeg_decoder.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace tessaly::imaging {
namespace {

// A marker segment of the encoded stream: its code and the bytes after the two length bytes.
struct Segment {
    // The byte after 0xFF that names the segment, e.g. 0xDB for quantisation tables or 0xDA for
    // the scan header.
    std::uint8_t marker = 0;
    std::vector<std::uint8_t> body;
};

// Walks the stream's marker segments up to and including SOS (entropy-coded data is not segmented).
std::vector<Segment> segmentsUpToScan(const std::vector<std::uint8_t>& jpeg) {
    std::vector<Segment> segments;
    // EXPECT is used rather than ASSERT because ASSERT_* returns from the enclosing function,
    // which only compiles in a function returning void.
    EXPECT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);  // SOI
    std::size_t pos = 2;
    // Each segment needs four bytes: 0xFF, the marker and a two-byte big-endian length. The length
    // counts itself but not the marker, so a segment spans 2 + length bytes; a 14-byte body has
    // length 16, and the next segment starts 18 bytes on.
    while (pos + 4 <= jpeg.size()) {
        EXPECT_EQ(jpeg[pos], 0xFF) << "at " << pos;
        Segment s;
        s.marker = jpeg[pos + 1];
        const std::size_t length = static_cast<std::size_t>(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        EXPECT_GE(length, 2u);
        // This stops on a length that overruns the stream, so assign never reads past its end.
        if (pos + 2 + length > jpeg.size()) {
            ADD_FAILURE() << "segment runs past the end";
            break;
        }
        s.body.assign(jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                      jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 2 + length));
        segments.push_back(s);
        pos += 2 + length;
        // Everything after SOS is entropy-coded data up to EOI, not length-prefixed segments, so
        // the walk ends here.
        if (s.marker == 0xDA) {
            break;
        }
    }
    return segments;
}

int countMarker(const std::vector<Segment>& segments, std::uint8_t marker) {
    int n = 0;
    for (const Segment& s : segments) {
        n += s.marker == marker ? 1 : 0;
    }
    return n;
}

const Segment* findMarker(const std::vector<Segment>& segments, std::uint8_t marker) {
    for (const Segment& s : segments) {
        if (s.marker == marker) {
            return &s;
        }
    }
    return nullptr;
}

// The standard tables of ITU T.81 Annex K.3 (bits then values), as libjpeg's jstdhuff.c has them.
struct HuffmanTable {
    std::vector<std::uint8_t> bits;  // 16 counts
    std::vector<std::uint8_t> values;
};

// The map is built once, on the first call, by the immediately invoked lambda. Its key is the DHT
// class/id byte: a high nibble of 0 means DC and 1 means AC, and the low nibble is the table
// number.
const std::map<std::uint8_t, HuffmanTable>& standardHuffmanTables() {
    static const std::map<std::uint8_t, HuffmanTable> tables = [] {
        std::map<std::uint8_t, HuffmanTable> t;
        // The bits entries count the codes of each length from 1 to 16, and their sum is the
        // number of values that follow. Here 1+5+1+1+1+1+1+1 = 12. The AC counts sum to 162, which
        // is the size checked below.
        t[0x00] = {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
        t[0x01] = {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
        t[0x10] = {{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}, {}};
        t[0x11] = {{0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}, {}};
        // First values of the AC tables (the rest follow the same published lists; 162 values each).
        t[0x10].values = {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51};
        t[0x11].values = {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07};
        return t;
    }();
    return tables;
}

class EncodeJpegStream : public ::testing::Test {
   protected:
    // SetUp runs before every TEST_F, so each test gets its own freshly encoded stream and parsed
    // segments.
    void SetUp() override {
        mImage = testing::makePatternBitmap(2100, 1500);
        mJpeg = encodeJpeg(mImage);
        mSegments = segmentsUpToScan(mJpeg);
    }
    Bitmap mImage;
    std::vector<std::uint8_t> mJpeg;
    std::vector<Segment> mSegments;
};

TEST_F(EncodeJpegStream, WritesJfif101WithDensityUnitZeroOneByOne) {
    ASSERT_FALSE(mSegments.empty());
    const Segment& app0 = mSegments.front();
    ASSERT_EQ(app0.marker, 0xE0) << "JFIF APP0 comes first";
    // After the identifier and its NUL come version 1.01, density unit 0, densities 1 and 1 as
    // 16-bit values, and a 0 x 0 thumbnail.
    const std::vector<std::uint8_t> expected = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    EXPECT_EQ(app0.body, expected);
    EXPECT_EQ(countMarker(mSegments, 0xEE), 0) << "no Adobe marker";
}

TEST_F(EncodeJpegStream, AllQuantisationStepsAreOne) {
    int tables = 0;
    for (const Segment& s : mSegments) {
        if (s.marker != 0xDB) {
            continue;
        }
        std::size_t pos = 0;
        while (pos < s.body.size()) {
            // A DQT segment may hold several tables. Each one is a byte with the precision in its
            // high nibble and the table number in its low nibble, followed by 64 one-byte steps.
            EXPECT_EQ(s.body[pos] >> 4, 0) << "8-bit steps (baseline)";
            ++pos;
            for (int i = 0; i < 64; ++i, ++pos) {
                ASSERT_LT(pos, s.body.size());
                EXPECT_EQ(s.body[pos], 1) << "step " << i;
            }
            ++tables;
        }
    }
    // Counting table entries rather than DQT segments passes whether the encoder writes both
    // tables in one segment or in two.
    EXPECT_EQ(tables, 2) << "one luminance and one chrominance table";
}

TEST_F(EncodeJpegStream, BaselineFrameWithChromaHalvedBothWays) {
    EXPECT_EQ(countMarker(mSegments, 0xC0), 1) << "SOF0";
    for (std::uint8_t other : {0xC1, 0xC2, 0xC3, 0xC9, 0xCA}) {
        EXPECT_EQ(countMarker(mSegments, other), 0) << std::hex << int(other);
    }
    const Segment* sof = findMarker(mSegments, 0xC0);
    ASSERT_NE(sof, nullptr);
    // Height 0x05DC is 1500 and width 0x0834 is 2100. Each component is written as its id, a
    // sampling byte (horizontal << 4 | vertical) and a quantisation table number.
    const std::vector<std::uint8_t> expected = {8,
                                                0x05,
                                                0xDC,
                                                0x08,
                                                0x34,
                                                3,  //
                                                1,
                                                0x22,
                                                0,  //
                                                2,
                                                0x11,
                                                1,  //
                                                3,
                                                0x11,
                                                1};
    EXPECT_EQ(sof->body, expected) << "precision 8, 1500 x 2100, Y 2x2 table 0, Cb/Cr 1x1 table 1";
}

TEST_F(EncodeJpegStream, OneSequentialScanWithoutRestarts) {
    EXPECT_EQ(countMarker(mSegments, 0xDD), 0) << "no DRI";
    const Segment* sos = findMarker(mSegments, 0xDA);
    ASSERT_NE(sos, nullptr);
    // The component count comes first, then each id with its DC << 4 | AC table selectors.
    // Spectral start 0, end 63 and approximation 0 follow.
    const std::vector<std::uint8_t> expected = {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
    EXPECT_EQ(sos->body, expected) << "all three components interleaved, full spectral range";
    // Only the trailing EOI after the scan, and no RSTn markers inside it.
    ASSERT_GE(mJpeg.size(), 2u);
    EXPECT_EQ(mJpeg[mJpeg.size() - 2], 0xFF);
    EXPECT_EQ(mJpeg[mJpeg.size() - 1], 0xD9);
    // The search stops at the first FF DA. Stuffed FF 00 pairs inside the entropy data never fall
    // in D0..D7, so any match after it is a real restart marker.
    std::size_t scanStart = 0;
    for (std::size_t i = 0; i + 1 < mJpeg.size(); ++i) {
        if (mJpeg[i] == 0xFF && mJpeg[i + 1] == 0xDA) {
            scanStart = i;
            break;
        }
    }
    int restarts = 0;
    for (std::size_t i = scanStart; i + 1 < mJpeg.size(); ++i) {
        restarts += (mJpeg[i] == 0xFF && mJpeg[i + 1] >= 0xD0 && mJpeg[i + 1] <= 0xD7) ? 1 : 0;
    }
    EXPECT_EQ(restarts, 0);
}

TEST_F(EncodeJpegStream, StandardHuffmanTablesNotOptimised) {
    std::map<std::uint8_t, std::vector<std::uint8_t>> found;
    for (const Segment& s : mSegments) {
        if (s.marker != 0xC4) {
            continue;
        }
        std::size_t pos = 0;
        // One DHT segment may carry several tables. Each one is a class/id byte, 16 counts and
        // then as many values as the counts add up to.
        while (pos + 17 <= s.body.size()) {
            const std::uint8_t id = s.body[pos];
            std::size_t count = 0;
            for (int i = 1; i <= 16; ++i) {
                count += s.body[pos + i];
            }
            found[id].assign(s.body.begin() + static_cast<std::ptrdiff_t>(pos),
                             s.body.begin() + static_cast<std::ptrdiff_t>(pos + 17 + count));
            pos += 17 + count;
        }
    }
    // There are four tables: a DC and an AC table for luminance and for chrominance.
    ASSERT_EQ(found.size(), 4u);
    for (const auto& [id, table] : standardHuffmanTables()) {
        ASSERT_TRUE(found.count(id)) << std::hex << int(id);
        const std::vector<std::uint8_t>& got = found[id];
        // Only as many values as standardHuffmanTables lists are compared. The full length is
        // checked separately below.
        ASSERT_GE(got.size(), 17 + table.values.size());
        EXPECT_EQ(std::vector<std::uint8_t>(got.begin() + 1, got.begin() + 17), table.bits) << std::hex << int(id);
        EXPECT_EQ(std::vector<std::uint8_t>(got.begin() + 17,
                                            got.begin() + 17 + static_cast<std::ptrdiff_t>(table.values.size())),
                  table.values)
            << std::hex << int(id);
        // AC tables hold 162 values and DC tables 12, on top of the 17 bytes of id and counts.
        EXPECT_EQ(got.size(), (id >> 4) ? 17u + 162u : 17u + 12u);
    }
}

// The IJG reference encoder with the same settings on the same pixels is an independent oracle: every
// parameter (float DCT included) shows in the entropy-coded bytes.
TEST(encodeJpeg, MatchesTheReferenceEncoderByteForByte) {
    testing::TempDir dir;
    const Bitmap image = testing::makePatternBitmap(301, 203);
    {
        // The PPM is a binary P6 file with a text header followed by red, green and blue bytes per
        // pixel. The block closes the stream so the file is complete before cjpeg reads it.
        std::ofstream ppm(dir / "in.ppm", std::ios::binary);
        ppm << "P6\n" << image.width() << " " << image.height() << "\n255\n";
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const std::uint32_t p = image.pixel(x, y);
                const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
                ppm.write(rgb, 3);
            }
        }
    }
    const std::string command = "cjpeg -quality 100 -baseline -dct float -outfile '" + (dir / "ref.jpg").string() +
                                "' '" + (dir / "in.ppm").string() + "'";
    // std::system returns 0 when the command succeeds. The single quotes keep temporary paths that
    // contain spaces intact.
    ASSERT_EQ(std::system(command.c_str()), 0) << "cjpeg (libjpeg-turbo-progs) is needed: " << command;
    const std::vector<std::uint8_t> reference = files::readFileBytes(dir / "ref.jpg");
    EXPECT_EQ(encodeJpeg(image), reference);
}

TEST(encodeJpeg, DecodesBackCloseToTheOriginalWhateverTheAlpha) {
    // Alpha is dropped, not blended: a transparent pixel keeps its colour.
    Bitmap image = testing::makePatternBitmap(64, 48);
    Bitmap transparent = image;
    for (int y = 0; y < transparent.height(); ++y) {
        for (int x = 0; x < transparent.width(); ++x) {
            // Masking clears the top (alpha) byte and keeps the colour bytes.
            transparent.setPixel(x, y, transparent.pixel(x, y) & 0x00FFFFFFu);
        }
    }
    const std::vector<std::uint8_t> a = encodeJpeg(image);
    const std::vector<std::uint8_t> b = encodeJpeg(transparent);
    // Identical output from opaque and fully transparent input shows that alpha never reaches the
    // encoded data.
    EXPECT_EQ(a, b);
    const Bitmap decoded = decodeJpeg(b);
    ASSERT_EQ(decoded.width(), 64);
    ASSERT_EQ(decoded.height(), 48);
    int worst = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            for (int shift : {0, 8, 16}) {
                const int want = static_cast<int>(image.pixel(x, y) >> shift & 0xFF);
                const int got = static_cast<int>(decoded.pixel(x, y) >> shift & 0xFF);
                worst = std::max(worst, std::abs(want - got));
            }
        }
    }
    // Chroma is halved, so edges between colours differ; flat areas and luminance come back closely.
    EXPECT_LE(worst, 80);
    // A single colour has no edges, so halved chroma loses nothing, and each channel must come
    // back within 1.
    const Bitmap flat(16, 16, 0xFF336699u);
    const Bitmap flatBack = decodeJpeg(encodeJpeg(flat));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            for (int shift : {0, 8, 16}) {
                const int want = static_cast<int>(flat.pixel(x, y) >> shift & 0xFF);
                const int got = static_cast<int>(flatBack.pixel(x, y) >> shift & 0xFF);
                ASSERT_LE(std::abs(want - got), 1) << x << "," << y;
            }
        }
    }
}

TEST(encodeJpeg, OddSizesAndReusedBuffer) {
    std::vector<std::uint8_t> buffer;
    // Sizes that are not multiples of the block size exercise edge padding. The same buffer is
    // reused each time, so each call must replace what the last one wrote.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 17}, std::pair{97, 5}}) {
        encodeJpeg(testing::makePatternBitmap(w, h), buffer);
        const Bitmap decoded = decodeJpeg(buffer);
        EXPECT_EQ(decoded.width(), w);
        EXPECT_EQ(decoded.height(), h);
    }
}

TEST(encodeJpeg, EmptyImageIsRefused) {
    std::vector<std::uint8_t> buffer = {1, 2, 3};
    EXPECT_THROW(encodeJpeg(Bitmap(), buffer), ImageEncodeError);
    // A refused encode must leave the buffer empty, not holding the three bytes it had before.
    EXPECT_TRUE(buffer.empty());
}

}  // namespace
}  // namespace tessaly::imaging
