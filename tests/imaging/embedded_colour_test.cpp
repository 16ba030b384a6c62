// Where files keep their colour descriptions: a JPEG's profile split over APP2 segments, a DCF camera's Exif block
// saying Adobe RGB, a PNG's compressed iCCP chunk. Each read from bytes built here by hand, damaged ones included.
#include "imaging/embedded_colour.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_colour.h"
#include "support/test_jpeg.h"
#include "support/test_png.h"

namespace tessaly::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte i is (i * 31 + 7) mod 256; as 31 is odd the pattern repeats only every 256 bytes, so within
// the 300-byte profile a part joined in the wrong place changes the result.
Bytes profileBytes(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    return bytes;
}

// An APP2 payload: "ICC_PROFILE\0", sequence, count, part.
Bytes part(int sequence, int count, const Bytes& bytes) {
    // The 12-byte signature with its NUL, then one byte each for the 1-based sequence number and
    // the count, giving a 14-byte header before the part's bytes. The casts keep only the low byte
    // of each number.
    Bytes payload = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    payload.push_back(static_cast<std::uint8_t>(sequence));
    payload.push_back(static_cast<std::uint8_t>(count));
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return payload;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    // Copies the bytes from index from up to, not including, index to; both must lie within bytes.
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

struct AssemblyCase {
    const char* name;
    std::vector<Bytes> payloads;
    // When false, assembleJpegIccProfile must return an empty vector, never a partial profile.
    bool whole;  // the profile comes back whole; otherwise nothing does
};

TEST(JpegIccSegments, AreJoinedBySequenceOrRefusedWhole) {
    const Bytes profile = profileBytes(300);
    // Three 100-byte parts a, b and c of the profile, joined again only in the cases marked whole.
    const Bytes a = slice(profile, 0, 100), b = slice(profile, 100, 200), c = slice(profile, 200, 300);
    // An APP2 payload without the ICC signature, which assembly must skip when it sits between
    // profile parts, and which alone yields nothing.
    const Bytes xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's'};
    const AssemblyCase cases[] = {
        {"one segment", {part(1, 1, profile)}, true},
        {"three in order", {part(1, 3, a), part(2, 3, b), part(3, 3, c)}, true},
        {"three out of order", {part(3, 3, c), part(1, 3, a), part(2, 3, b)}, true},
        {"other APP2 segments between",
         {part(1, 2, slice(profile, 0, 150)), xmp, part(2, 2, slice(profile, 150, 300))},
         true},
        {"a part missing", {part(1, 3, a), part(3, 3, c)}, false},
        {"a part twice", {part(1, 3, a), part(2, 3, b), part(2, 3, b), part(3, 3, c)}, false},
        {"counts that differ", {part(1, 3, a), part(2, 2, b), part(3, 3, c)}, false},
        {"sequence zero", {part(0, 1, profile)}, false},
        {"sequence past the count", {part(2, 1, profile)}, false},
        {"count zero", {part(1, 0, profile)}, false},
        {"an empty part", {part(1, 2, profile), part(2, 2, {})}, false},
        {"a header cut short", {Bytes{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1}}, false},
        {"no profile at all", {xmp}, false},
    };
    for (const AssemblyCase& testCase : cases) {
        // Each payload converts to a read-only span over its bytes; the vectors in cases outlive
        // the call.
        std::vector<std::span<const std::uint8_t>> spans(testCase.payloads.begin(), testCase.payloads.end());
        // A cap of 1000 lies well above the 300-byte profile, so no case here is decided by the
        // cap.
        const Bytes assembled = assembleJpegIccProfile(spans, 1000);
        EXPECT_EQ(assembled, testCase.whole ? profile : Bytes{}) << testCase.name;
    }
}

TEST(JpegIccSegments, AProfileOverTheCapIsRefused) {
    const Bytes profile = profileBytes(300);
    const Bytes first = part(1, 2, slice(profile, 0, 150));
    const Bytes second = part(2, 2, slice(profile, 150, 300));
    const std::vector<std::span<const std::uint8_t>> spans = {first, second};
    // The cap applies to the whole joined profile, not to one part, and a profile exactly at the
    // cap is kept: 300 passes, 299 is refused.
    EXPECT_EQ(assembleJpegIccProfile(spans, 300), profile);
    EXPECT_TRUE(assembleJpegIccProfile(spans, 299).empty());
}

// What the test support writes, a reader of the standard layout takes back: the same bytes, from 255 parts.
TEST(JpegIccSegments, TheWritersSegmentsComeBackWhole) {
    const Bytes profile = testing::pressProfile();
    // The piece size is the profile size divided by 255, rounded up, so 255 pieces cover it, the
    // most a one-byte count can number.
    const std::vector<Bytes> segments = testing::iccSegments(profile, (profile.size() + 254) / 255);
    ASSERT_EQ(segments.size(), 255u);
    std::vector<Bytes> payloads;
    for (const Bytes& segment : segments) {
        payloads.push_back(slice(segment, 4, segment.size()));  // after the marker and the length
    }
    // Handing the spans over in reverse leaves the reader to restore the order from the sequence
    // numbers alone.
    std::vector<std::span<const std::uint8_t>> spans(payloads.rbegin(), payloads.rend());
    // 4u << 20 is a 4 MiB cap.
    EXPECT_EQ(assembleJpegIccProfile(spans, 4u << 20), profile);
}

// ---------------------------------------------------------------------------------------------- Exif

// Little-endian TIFF pieces.
struct Tiff {
    // Little-endian TIFF header ("II", 42, first IFD at offset 8); every offset written below
    // counts from its first byte, not from the Exif prefix.
    Bytes bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
    void u16(std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    // Low half first, so 0x00010002 is written as 02 00 01 00.
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // One 12-byte IFD entry: tag, type, count, then a four-byte value or offset.
    void entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        u32(value);
    }
    // Puts the six-byte Exif prefix, "Exif" and two NULs, in front of the TIFF data.
    Bytes payload() const {
        Bytes out = {'E', 'x', 'i', 'f', 0, 0};
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    }
};

// The defaults build the block exifSaysAdobeRgb must accept; each refused case below changes one
// field. colourSpaceType 3 is the TIFF SHORT type.
struct ExifParts {
    std::uint16_t colourSpace = 0xFFFF;
    std::uint16_t colourSpaceType = 3;
    std::uint32_t exifIfdAt = 26;
    std::uint32_t interoperabilityAt = 56;
    std::string index = "R03";
    std::uint32_t indexCount = 4;
};

// IFD0 at 8 pointing to the Exif IFD at 26, which points to the interoperability IFD at 56.
Bytes exifOf(const ExifParts& parts) {
    Tiff tiff;
    // IFD0: a count, one entry and a zero next-IFD word fill bytes 8 to 25, so the Exif IFD begins
    // at 26.
    tiff.u16(1);
    tiff.entry(0x8769, 4, 1, parts.exifIfdAt);
    tiff.u32(0);
    // Exif IFD: a count of 2, two entries and the next-IFD word take 30 bytes, ending at 56, where
    // the interoperability IFD starts.
    tiff.u16(2);
    tiff.entry(0xA001, parts.colourSpaceType, 1, parts.colourSpace);
    tiff.entry(0xA005, 4, 1, parts.interoperabilityAt);
    tiff.u32(0);
    // Interoperability IFD: one entry with tag 1, type 2 and count indexCount, whose four value
    // bytes hold the index text inline.
    tiff.u16(1);
    tiff.u16(0x0001);
    tiff.u16(2);
    tiff.u32(parts.indexCount);
    Bytes index(parts.index.begin(), parts.index.end());
    // Pads with NULs or cuts to exactly four bytes, so "R03" is stored as R, 0, 3 and a NUL.
    index.resize(4, 0);
    tiff.bytes.insert(tiff.bytes.end(), index.begin(), index.begin() + 4);
    tiff.u32(0);
    return tiff.payload();
}

TEST(ExifAdobeRgb, OnlyUncalibratedWithR03SaysAdobeRgb) {
    EXPECT_TRUE(exifSaysAdobeRgb(exifOf({})));
    const struct {
        const char* name;
        ExifParts parts;
    } notAdobe[] = {
        {"sRGB colour space", {.colourSpace = 1}},
        {"R98 index", {.index = "R98"}},
        {"THM index", {.index = "THM"}},
        {"colour space as a LONG", {.colourSpaceType = 4}},
        {"index of another length", {.indexCount = 3}},
        {"Exif IFD outside the block", {.exifIfdAt = 0x7FFFFFF0}},
        {"interoperability IFD outside the block", {.interoperabilityAt = 4000}},
        {"Exif IFD pointing at itself", {.exifIfdAt = 8}},
    };
    for (const auto& c : notAdobe) {
        EXPECT_FALSE(exifSaysAdobeRgb(exifOf(c.parts))) << c.name;
    }
    // Cut anywhere before the index's end (the four bytes after it only point to a next IFD).
    const Bytes whole = exifOf({});
    // The TIFF data is 74 bytes, so the payload is 80 and the index ends at byte 76; each cut from
    // 0 to 75 removes at least one byte the answer depends on.
    for (std::size_t cut = 0; cut < whole.size() - 4; ++cut) {
        EXPECT_FALSE(exifSaysAdobeRgb(slice(whole, 0, cut))) << cut;
    }
    // A camera's ordinary block, orientation and all, without a colour space.
    EXPECT_FALSE(exifSaysAdobeRgb(testing::exifOrientationPayload(6, testing::ExifByteOrder::Motorola)));
}

// ---------------------------------------------------------------------------------------------- PNG iCCP

Bytes iccp(const Bytes& name, std::uint8_t method, const Bytes& stream) {
    // An iCCP chunk body: profile name, NUL separator, compression method byte, then the zlib
    // stream.
    Bytes data = name;
    data.push_back(0);
    data.push_back(method);
    data.insert(data.end(), stream.begin(), stream.end());
    return data;
}

TEST(PngIccp, IsInflatedWithinItsCap) {
    // A cap of exactly 5000 accepts the 5000-byte profile; 4999 must return empty, not a truncated
    // profile.
    const Bytes profile = profileBytes(5000);
    const Bytes stream = testing::zlibCompress(profile);
    const Bytes name = {'I', 'C', 'C'};
    EXPECT_EQ(inflatePngIccProfile(iccp(name, 0, stream), 5000), profile);
    EXPECT_TRUE(inflatePngIccProfile(iccp(name, 0, stream), 4999).empty());
    Bytes damaged = stream;
    // Flips bits in the middle of the compressed data, so the stream no longer inflates to a
    // result that may be kept.
    damaged[damaged.size() / 2] ^= 0x55;
    const struct {
        const char* name;
        Bytes chunk;
    } broken[] = {
        {"another compression method", iccp(name, 1, stream)},
        {"no name", iccp({}, 0, stream)},
        {"a name of 80 bytes", iccp(Bytes(80, 'n'), 0, stream)},
        {"no NUL", name},
        {"no stream", iccp(name, 0, {})},
        {"stream cut short", iccp(name, 0, slice(stream, 0, stream.size() / 2))},
        {"damaged stream", iccp(name, 0, damaged)},
        {"not zlib", iccp(name, 0, profile)},
    };
    for (const auto& c : broken) {
        // A 1 MiB cap is far above every profile here, so each refusal must come from the chunk's
        // form, not its size.
        EXPECT_TRUE(inflatePngIccProfile(c.chunk, 1u << 20).empty()) << c.name;
    }
    // A bomb stops at the cap: a megabyte of zeros from a kilobyte is refused, not inflated whole.
    EXPECT_TRUE(inflatePngIccProfile(iccp(name, 0, testing::zlibCompress(Bytes(1u << 20))), 64 * 1024).empty());
}

}  // namespace
}  // namespace tessaly::imaging
