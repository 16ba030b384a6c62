// The phone grid reader (heif_grid.h): the layout it reads from the real iPhone photo, a tile's planes and a grid
// that names its tiles again against libheif, and files crafted from the photo by editing its boxes
// (tests/support/heif_meta.py): property indices past the list, items located over and over, data outside the file,
// boxes said twice. Each crafted file must decode, through decodePhoto, exactly as libheif reads it, or be refused
// with ImageDecodeError; never crash, and never take memory out of proportion to the photo. Each is decoded in a
// child process whose address space is capped, so that a crash or a runaway allocation fails its case alone.
#include "imaging/heif_grid.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_bytes.h"
#include "imaging/colour_profile.h"
#include "imaging/decode_limits.h"
#include "imaging/heif_planes.h"
#include "imaging/photo_decoder.h"
#include "support/test_heif.h"

namespace tessaly::imaging {
namespace {

const std::vector<std::uint8_t>& phonePhoto() {
    static const std::vector<std::uint8_t> bytes =
        files::readFileBytes(std::filesystem::path(TESSALY_TEST_DATA_DIR) / "heic-iphone7.heic");
    return bytes;
}

// Four tiles from the middle of the phone's photo as a 2 x 2 grid (1024 x 1024), with nothing else in the file:
// the base of the crafted files, small enough to decode quickly.
const std::vector<std::uint8_t>& phoneGrid2x2() {
    static const std::vector<std::uint8_t> bytes =
        testing::withHeifItemEdits(phonePhoto(), {"grid=2x2:18,19,26,27", "compact"});
    return bytes;
}

// libheif's picture of a file, brought to sRGB from its profile as decodePhoto brings every HEIF photo.
Bitmap libheifPhoto(const testing::LibheifPicture& picture) {
    Bitmap pixels = picture.pixels;
    PhotoColour colour;
    colour.kind = PhotoColour::Kind::IccProfile;
    colour.iccProfile = picture.iccProfile;
    EXPECT_EQ(bringToSrgb(pixels, colour, SampleLayout::Rgb), ColourHandling::Converted);
    return pixels;
}

// The phone's boxes as tests/support/heif_meta.py reads them: 48 tiles (items 1 to 48) in 6 rows of 8, each located
// by one extent and sharing the hvcC property (the second, of 104 bytes after its header at 1937).
TEST(HevcGridLayout, PhonePhotoIsReadAsItsBoxesSay) {
    const std::optional<HevcGridLayout> layout = readHevcGrid(phonePhoto(), 4032 * 3024);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->width, 4032);
    EXPECT_EQ(layout->height, 3024);
    EXPECT_EQ(layout->columns, 8);
    EXPECT_EQ(layout->rows, 6);
    EXPECT_EQ(layout->tileWidth, 512);
    EXPECT_EQ(layout->tileHeight, 512);
    EXPECT_EQ(layout->counterClockwiseTurns, 0);
    ASSERT_EQ(layout->tiles.size(), 48u);
    ASSERT_EQ(layout->tileOfCell.size(), 48u);
    const struct {
        std::size_t tile;
        std::size_t offset;
        std::size_t length;
    } extents[] = {{0, 17371, 3914}, {8, 48596, 20525}, {17, 169340, 67333}, {47, 1736836, 28119}};
    for (const auto& e : extents) {
        const HevcTileSource& tile = layout->tiles[e.tile];
        ASSERT_EQ(tile.data.size(), 1u) << e.tile;
        EXPECT_EQ(tile.data[0].offset, e.offset) << e.tile;
        EXPECT_EQ(tile.data[0].length, e.length) << e.tile;
        EXPECT_EQ(tile.configuration.offset, 1937u + 8u) << e.tile;
        EXPECT_EQ(tile.configuration.length, 104u) << e.tile;
        EXPECT_EQ(tile.nalLengthSize, 4) << e.tile;
    }
    for (std::size_t cell = 0; cell < 48; ++cell) {
        EXPECT_EQ(layout->tileOfCell[cell], cell);
    }
    // One pixel fewer than the photo's, and it is left to libheif, which refuses it by the same cap.
    EXPECT_FALSE(readHevcGrid(phonePhoto(), 4032 * 3024 - 1));
}

// A decoded tile's planes are the ones libheif decodes from the same tile (as the primary image of a file), as
// the RGB both make of them shows: libheif hands out its YCbCr planes only after a round trip through RGB.
TEST(HevcGridTile, PlanesAreLibheifsOwn) {
    const std::vector<std::uint8_t> bytes = testing::withHeifItemEdits(phonePhoto(), {"grid=1x1:18", "compact"});
    const std::optional<HevcGridLayout> layout = readHevcGrid(bytes, kMaxDecodePixels);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->tiles.size(), 1u);
    EXPECT_FALSE(decodeHevcTile(*layout, bytes, 1));
    const std::optional<DecodedHevcTile> tile = decodeHevcTile(*layout, bytes, 0);
    ASSERT_TRUE(tile);
    HeifPlanes planes;
    planes.width = planes.height = 512;
    for (int c = 0; c < 3; ++c) {
        const int side = c == 0 ? 512 : 256;
        EXPECT_EQ(tile->width(c), side);
        EXPECT_EQ(tile->height(c), side);
        planes.plane[c] = tile->plane(c);
        planes.stride[c] = tile->stride(c);
    }
    planes.matrix = ycbcrMatrixFor(tile->matrixCoefficients(), true);

    const testing::LibheifPicture libheif =
        testing::libheifPicture(testing::withHeifItemEdits(phonePhoto(), {"primary=18"}));
    ASSERT_TRUE(libheif.decoded) << libheif.error;
    EXPECT_EQ(planesToBitmap(planes), libheif.pixels);
}

// A grid that names its two tiles over and over: each is one entry of the layout, decoded once, and every cell
// shows its tile, as libheif (which decodes every cell) shows the file.
TEST(HevcGridRepeatedTiles, EachTileIsDecodedOnceIntoEveryCellThatNamesIt) {
    const std::vector<std::uint8_t> bytes =
        testing::withHeifItemEdits(phonePhoto(), {"grid=3x4:18,26,18,26,26,18,26,18,18,18,26,26", "compact"});
    const std::optional<HevcGridLayout> layout = readHevcGrid(bytes, kMaxDecodePixels);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->tiles.size(), 2u);
    EXPECT_EQ(layout->tileOfCell, (std::vector<std::size_t>{0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1}));

    const Bitmap photo = decodePhoto(bytes).pixels;
    const testing::LibheifPicture libheif = testing::libheifPicture(bytes);
    ASSERT_TRUE(libheif.decoded) << libheif.error;
    EXPECT_EQ(photo, libheifPhoto(libheif));
    ASSERT_EQ(photo.width(), 4 * 512);
    ASSERT_EQ(photo.height(), 3 * 512);
    for (int cell = 0; cell < 12; ++cell) {
        const auto& tileOfCell = layout->tileOfCell;
        const auto first = static_cast<int>(
            std::find(tileOfCell.begin(), tileOfCell.end(), tileOfCell[static_cast<std::size_t>(cell)]) -
            tileOfCell.begin());
        for (int y = 0; y < 512; ++y) {
            const std::uint32_t* row = photo.row(cell / 4 * 512 + y) + cell % 4 * 512;
            const std::uint32_t* tileRow = photo.row(first / 4 * 512 + y) + first % 4 * 512;
            ASSERT_TRUE(std::equal(row, row + 512, tileRow)) << "cell " << cell << ", row " << y;
        }
    }

    // The 768 cells of a 16384 x 12288 picture made of one stored tile: one tile to decode.
    std::string cells = "grid=24x32:18";
    for (int cell = 1; cell < 768; ++cell) {
        cells += ",18";
    }
    const std::vector<std::uint8_t> oneTile = testing::withHeifItemEdits(phonePhoto(), {cells, "compact"});
    const std::optional<HevcGridLayout> large = readHevcGrid(oneTile, std::uint64_t{16384} * 12288);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->tiles.size(), 1u);
    EXPECT_EQ(large->tileOfCell, std::vector<std::size_t>(768, 0));
}

// What the grid reader and decodePhoto made of a file in a child process.
struct ChildDecode {
    bool gridReaderTookIt = false;
    enum class Outcome { Picture, DecodeError, Failed } outcome = Outcome::Failed;
    Bitmap pixels;
    std::string text;  // the error's text, or how the child failed
};

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::size_t addressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            return std::stoull(line.substr(7)) * 1024;  // in kB
        }
    }
    return 0;
}

// decodeHevcGrid(bytes) and decodePhoto(bytes) in a forked child that may map at most budget more bytes than it
// starts with: an allocation beyond that fails there, and so does a crash, without taking the test program with it.
ChildDecode decodeInChild(const std::vector<std::uint8_t>& bytes, std::size_t budget) {
    ChildDecode result;
    int channel[2];
    if (::pipe(channel) != 0) {
        result.text = "no pipe";
        return result;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const rlim_t limit = addressSpaceInUse() + budget;
        const rlimit cap{limit, limit};
        char kind = 'X';
        bool gridReaderTookIt = false;
        std::string text;
        Bitmap pixels;
        if (::setrlimit(RLIMIT_AS, &cap) != 0) {
            text = "no address space limit";
        } else {
            try {
                gridReaderTookIt = decodeHevcGrid(bytes, kMaxDecodePixels, 1).has_value();
                pixels = decodePhoto(bytes).pixels;
                kind = 'P';
            } catch (const ImageDecodeError& error) {
                kind = 'E';
                text = error.what();
            } catch (const std::exception& error) {
                text = std::string("exception: ") + error.what();
            }
        }
        const int sides[2] = {pixels.width(), pixels.height()};
        const auto textSize = static_cast<std::uint32_t>(text.size());
        const char head[2] = {kind, gridReaderTookIt ? '1' : '0'};
        const bool sent = writeAll(channel[1], head, sizeof head) && writeAll(channel[1], &textSize, sizeof textSize) &&
                          writeAll(channel[1], text.data(), text.size()) && writeAll(channel[1], sides, sizeof sides) &&
                          writeAll(channel[1], pixels.data(), pixels.pixelCount() * sizeof(std::uint32_t));
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string received;
    char buffer[1 << 16];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        received.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        result.text = "no child";
        return result;
    }
    if (WIFSIGNALED(status)) {
        result.text = std::string("killed by ") + strsignal(WTERMSIG(status));
        return result;
    }
    // What the child sent: its kind of answer and whether the grid reader took the file, the text, the picture's sides
    // and its pixels.
    std::size_t at = 0;
    const auto take = [&](void* out, std::size_t size) {
        if (received.size() - at < size) {
            return false;
        }
        std::memcpy(out, received.data() + at, size);
        at += size;
        return true;
    };
    char head[2] = {0, 0};
    std::uint32_t textSize = 0;
    int sides[2] = {0, 0};
    if (!take(head, sizeof head) || !take(&textSize, sizeof textSize) || received.size() - at < textSize) {
        result.text = "no answer from the child";
        return result;
    }
    result.text = received.substr(at, textSize);
    at += textSize;
    if (!take(sides, sizeof sides)) {
        result.text = "no answer from the child";
        return result;
    }
    result.gridReaderTookIt = head[1] == '1';
    if (head[0] == 'E') {
        result.outcome = ChildDecode::Outcome::DecodeError;
    } else if (head[0] == 'P' && sides[0] > 0 && sides[1] > 0 &&
               received.size() - at == static_cast<std::size_t>(sides[0]) * static_cast<std::size_t>(sides[1]) * 4) {
        result.outcome = ChildDecode::Outcome::Picture;
        result.pixels = Bitmap(sides[0], sides[1]);
        std::memcpy(result.pixels.data(), received.data() + at, received.size() - at);
    }
    return result;
}

std::ostream& operator<<(std::ostream& out, ChildDecode::Outcome outcome) {
    return out << (outcome == ChildDecode::Outcome::Picture       ? "a picture"
                   : outcome == ChildDecode::Outcome::DecodeError ? "ImageDecodeError"
                                                                  : "a failure");
}

struct CraftedCase {
    const char* name;
    std::vector<std::string> edits;  // applied to phoneGrid2x2()
    bool gridReader;                 // whether the grid reader takes it; otherwise libheif decodes it
};

class CraftedGrid : public ::testing::TestWithParam<CraftedCase> {};

// Whoever decodes it, the photo is libheif's reading of the same file, or ImageDecodeError where libheif refuses
// it; and a file the grid reader would read otherwise than libheif, or not safely, is left to libheif.
TEST_P(CraftedGrid, DecodesAsLibheifReadsItOrIsRefused) {
    const CraftedCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = testing::withHeifItemEdits(phoneGrid2x2(), c.edits);
    const testing::LibheifPicture libheif = testing::libheifPicture(bytes);

    // A 1024 x 1024 photo decodes in far less than this; a reader that joins data without bound does not.
    const ChildDecode decoded = decodeInChild(bytes, std::size_t{768} << 20);
    if (!libheif.decoded) {
        EXPECT_EQ(decoded.outcome, ChildDecode::Outcome::DecodeError) << decoded.text;
    } else {
        ASSERT_EQ(decoded.outcome, ChildDecode::Outcome::Picture) << decoded.text;
        EXPECT_EQ(decoded.pixels, libheifPhoto(libheif));
    }
    EXPECT_EQ(decoded.gridReaderTookIt, c.gridReader) << "whether the grid reader takes it";
}

// What libheif 1.15 makes of each is said beside it.
const CraftedCase kCraftedCases[] = {
    {"Untouched", {}, true},
    // The base file has 8 properties: 9 is the first index past the list, 32767 the last a 15-bit index can say.
    // libheif reads only an item's first ipma entry and only the first ipma box: the photo as it is.
    {"IpmaSecondEntryIndexPastTheList", {"ipma-entry=18:9"}, false},
    {"IpmaSecondEntryLargestIndex", {"ipma-entry=18:32767"}, false},
    {"IpmaSecondBoxIndexPastTheList", {"ipma-box=18:9"}, false},
    {"IpmaSecondBoxLargestIndex", {"ipma-box=18:32767"}, false},
    // Indices within the list, but said again, where libheif does not look: the photo as it is.
    {"IpmaSecondEntryRepeated", {"ipma-entry=18:3,1,2"}, false},
    {"IpmaSecondBoxRepeated", {"ipma-box=18:3,1,2"}, false},
    // 600 more iloc entries naming an item, each of 32 extents over all the file's data: gigabytes if joined.
    // libheif reads the first entry only: the photo as it is.
    {"IlocEntriesRepeatedForTheGrid", {"iloc-repeat=primary:600:32"}, false},
    {"IlocEntriesRepeatedForATile", {"iloc-repeat=18:600:32"}, false},
    {"IlocEntryCopiedForATile", {"iloc-repeat=18:2"}, false},
    // A tile's one extent said 8 times, each in the file but together longer than it. libheif joins them and
    // decodes the first picture of the stream: the photo as it is.
    {"ExtentsLongerThanTheFile", {"extents=18:8"}, false},
    // libheif refuses an extent past the end of the file, and a location that wraps around 64 bits, as it reads
    // the file: ImageDecodeError.
    {"ExtentPastTheFile", {"extent-past=18"}, false},
    {"ExtentOffsetWrapsAround", {"base-wrap=18"}, false},
    // The grid's tiles named again in reverse order, and a tile's item described again as something else before
    // its own description: libheif takes the first of each, the photo as it is and a tile it cannot decode
    // (ImageDecodeError).
    {"DimgReferenceAgain", {"iref-again=primary"}, false},
    {"ItemInfoAgainForATile", {"infe-before=18:mime"}, false},
    // A second rotation for the grid, which libheif refuses: ImageDecodeError.
    {"GridTurnedTwice", {"property=primary:irot:01"}, false},
    // The grid's description one byte longer than its idat box: libheif reads the byte after the box and shows
    // the photo as it is.
    {"GridPastIdat", {"extent-past=primary"}, false},
};

INSTANTIATE_TEST_SUITE_P(PhoneTiles,
                         CraftedGrid,
                         ::testing::ValuesIn(kCraftedCases),
                         [](const ::testing::TestParamInfo<CraftedCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace tessaly::imaging
