#include "imaging/exif_orientation.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_jpeg.h"

namespace tessaly::imaging {
namespace {

using testing::ExifByteOrder;
using testing::exifOrientationPayload;
using testing::exifPayload;
using testing::IfdEntry;

constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;

struct ByteOrderCase {
    const char* name;
    ExifByteOrder order;
};

class ExifOrientationIn : public ::testing::TestWithParam<ByteOrderCase> {};

TEST_P(ExifOrientationIn, ReadsEveryValueACameraWrites) {
    for (int value = 1; value <= 8; ++value) {
        EXPECT_EQ(readExifOrientation(exifOrientationPayload(value, GetParam().order)), value) << value;
    }
}

// Damage on the way to the tag, in the same byte order as the rest of the block: the photo is used as stored.
TEST_P(ExifOrientationIn, DamagedBlocksAreReadAsStored) {
    const ExifByteOrder order = GetParam().order;
    const bool big = order == ExifByteOrder::Motorola;
    const auto withIfd0Offset = [&](std::uint32_t offset) {
        std::vector<std::uint8_t> bytes = exifOrientationPayload(6, order);
        for (int i = 0; i < 4; ++i) {
            bytes[testing::kExifIfd0OffsetField + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(offset >> (8 * (big ? 3 - i : i)));
        }
        return bytes;
    };
    const auto withEntryCount = [&](std::uint16_t count) {
        std::vector<std::uint8_t> bytes = exifOrientationPayload(6, order);
        bytes[testing::kExifIfd0Start] = static_cast<std::uint8_t>(big ? count >> 8 : count);
        bytes[testing::kExifIfd0Start + 1] = static_cast<std::uint8_t>(big ? count : count >> 8);
        return bytes;
    };
    const auto onlyOrientation = [&](IfdEntry entry) { return exifPayload(order, {entry}); };
    const std::vector<std::uint8_t> good = exifOrientationPayload(6, order);
    // The Make entry comes first, the Orientation entry second: 12 bytes each after the 2-byte count.
    const std::size_t orientationEntryEnd = testing::kExifIfd0Start + 2 + 2 * 12;
    const std::size_t tiffSize = good.size() - testing::kExifTiffStart;

    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"IFD0 offset just past the end", withIfd0Offset(static_cast<std::uint32_t>(tiffSize))},
        {"IFD0 offset on the last byte", withIfd0Offset(static_cast<std::uint32_t>(tiffSize - 1))},
        {"IFD0 offset near 4 GB", withIfd0Offset(0xFFFFFFF0u)},
        {"IFD0 offset at the TIFF header", withIfd0Offset(0)},
        {"entry count past the end", withEntryCount(8)},
        {"entry count 65535", withEntryCount(0xFFFF)},
        {"no entries", withEntryCount(0)},
        {"cut inside the Orientation entry",
         std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(orientationEntryEnd - 1))},
        {"Orientation as a LONG", onlyOrientation({kOrientation, kLong, 1, 6})},
        {"Orientation with count 2", onlyOrientation({kOrientation, kShort, 2, 6})},
        {"Orientation with count 0", onlyOrientation({kOrientation, kShort, 0, 6})},
        {"Orientation 0", onlyOrientation({kOrientation, kShort, 1, 0})},
        {"Orientation 9", onlyOrientation({kOrientation, kShort, 1, 9})},
        {"Orientation 65535", onlyOrientation({kOrientation, kShort, 1, 0xFFFF})},
        {"no Orientation entry", exifPayload(order, {{0x0128, kShort, 1, 2}})},
        {"IFD0 whose next IFD is itself, no Orientation", exifPayload(order, {{0x0128, kShort, 1, 2}}, 8)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readExifOrientation(c.bytes), 1) << c.name;
    }
}

// Only IFD0 is read: a chain of IFDs that loops back does not matter, and neither does an unreadable next IFD.
TEST_P(ExifOrientationIn, NextIfdIsNeverFollowed) {
    const ExifByteOrder order = GetParam().order;
    EXPECT_EQ(readExifOrientation(exifPayload(order, {{kOrientation, kShort, 1, 8}}, 8)), 8);
    EXPECT_EQ(readExifOrientation(exifPayload(order, {{kOrientation, kShort, 1, 8}}, 0xFFFFFFFFu)), 8);
}

// Every cut of a good block: until the Orientation entry is whole the photo is as stored; once the whole entry
// table is inside, the value is read. In between (the entry whole, a later one cut) the count cannot fit.
TEST_P(ExifOrientationIn, EveryTruncationIsAsStoredUntilTheEntryTableIsWhole) {
    const std::vector<std::uint8_t> good = exifOrientationPayload(6, GetParam().order);
    const std::size_t tableEnd = testing::kExifIfd0Start + 2 + 5 * 12;
    for (std::size_t size = 0; size <= good.size(); ++size) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(size));
        EXPECT_EQ(readExifOrientation(cut), size < tableEnd ? 1 : 6) << "cut to " << size << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders,
                         ExifOrientationIn,
                         ::testing::Values(ByteOrderCase{"Intel", ExifByteOrder::Intel},
                                           ByteOrderCase{"Motorola", ExifByteOrder::Motorola}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Not Exif at all: other APP1 users, a wrong header, a TIFF header of neither byte order.
TEST(ExifOrientation, PayloadsThatAreNotExifAreReadAsStored) {
    std::vector<std::uint8_t> badOrder = exifOrientationPayload(6, ExifByteOrder::Intel);
    badOrder[testing::kExifTiffStart + 1] = 'M';  // "IM"
    std::vector<std::uint8_t> badMagic = exifOrientationPayload(6, ExifByteOrder::Motorola);
    badMagic[testing::kExifTiffStart + 3] = 43;
    std::vector<std::uint8_t> lowercase = exifOrientationPayload(6, ExifByteOrder::Intel);
    lowercase[0] = 'e';
    const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>";
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", {'E', 'x', 'i', 'f', 0, 0}},
        {"TIFF header cut", {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0}},
        {"XMP", std::vector<std::uint8_t>(xmp.begin(), xmp.end())},
        {"neither byte order", badOrder},
        {"not TIFF", badMagic},
        {"exif in lower case", lowercase},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readExifOrientation(c.bytes), 1) << c.name;
    }
}

}  // namespace
}  // namespace tessaly::imaging
