/*
 * Finds a photo's colour description in three places files keep it: an ICC profile split over JPEG
 * APP2 segments, the Exif tags by which a camera marks Adobe RGB, and the zlib-compressed profile
 * of a PNG iCCP chunk. The Exif check steps from IFD0 to the Exif IFD and on to the
 * interoperability IFD through findEntry and pointedIfd, both reading through TiffBytes in the
 * block's own byte order. JPEG parts stay as spans into the caller's payloads until every one is
 * present, and are then copied once in sequence order. The PNG stream is inflated in 16 KiB
 * pieces, each checked against maxBytes before it is kept.
 */
#include "imaging/embedded_colour.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include <zlib.h>

#include "imaging/tiff_bytes.h"

namespace tessaly::imaging {

namespace {

// The payload prefix that marks an APP2 segment as an ICC part; its trailing NUL is compared too.
constexpr std::uint8_t kIccHeader[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
// The prefix, then the sequence byte and the count byte: where a part's profile bytes begin, and
// the shortest payload looked at.
constexpr std::size_t kIccPartStart = sizeof kIccHeader + 2;

// An IFD entry's type, count and the offset of its four-byte value field.
struct IfdEntry {
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    // Offset in the TIFF block of the entry's value field, eight bytes into the twelve-byte entry;
    // a value of four bytes or fewer sits in the field itself.
    std::size_t valueAt = 0;
};

// The entry with this tag in the IFD at ifdOffset; none when the IFD does not lie wholly inside the block.
std::optional<IfdEntry> findEntry(const TiffBytes& tiff, std::uint32_t ifdOffset, std::uint16_t tag) {
    constexpr std::size_t kEntrySize = 12;
    const std::optional<std::uint16_t> count = tiff.u16(ifdOffset);
    if (!count) {
        return std::nullopt;
    }
    const std::size_t first = std::size_t{ifdOffset} + 2;
    // Compared by division so no multiplication can overflow; the count having been read puts
    // first no further than the block's end. Example: a 100-byte block with the IFD at 10 has
    // first at 12, and (100 - 12) / 12 = 7 entries fit, so a count of 8 is refused.
    if ((tiff.size() - first) / kEntrySize < *count) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t entry = first + i * kEntrySize;
        // Entries are not assumed sorted by tag: the first with the tag wins. The reads
        // dereferenced below lie inside the block by the size check above.
        if (tiff.u16(entry) == tag) {
            return IfdEntry{*tiff.u16(entry + 2), *tiff.u32(entry + 4), entry + 8};
        }
    }
    return std::nullopt;
}

// The IFD a LONG pointer entry points to.
std::optional<std::uint32_t> pointedIfd(const TiffBytes& tiff, std::uint32_t ifdOffset, std::uint16_t tag) {
    constexpr std::uint16_t kTypeLong = 4;
    constexpr std::uint16_t kTypeIfd = 13;
    const std::optional<IfdEntry> entry = findEntry(tiff, ifdOffset, tag);
    // A pointer holds one offset; type 13 (IFD) is taken as well as LONG.
    if (!entry || (entry->type != kTypeLong && entry->type != kTypeIfd) || entry->count != 1) {
        return std::nullopt;
    }
    // The offset is not checked here: findEntry on it refuses an IFD that does not fit the block.
    return tiff.u32(entry->valueAt);
}

}  // namespace

std::vector<std::uint8_t> assembleJpegIccProfile(std::span<const std::span<const std::uint8_t>> app2,
                                                 std::size_t maxBytes) {
    // Indexed by the one-byte sequence number, so every value 0..255 has a slot; slot 0 stays
    // empty because sequence 0 is refused.
    std::array<std::span<const std::uint8_t>, 256> parts{};
    // Zero until the first ICC segment is seen, then the part count every later segment must
    // repeat.
    int count = 0;
    std::size_t total = 0;
    for (const std::span<const std::uint8_t> payload : app2) {
        if (payload.size() < kIccPartStart || std::memcmp(payload.data(), kIccHeader, sizeof kIccHeader) != 0) {
            continue;
        }
        const int sequence = payload[sizeof kIccHeader];
        const int ofCount = payload[sizeof kIccHeader + 1];
        // One bad segment makes the whole profile unusable, not just that segment: a count
        // differing from the first, a sequence of 0 or past the count, or a sequence already
        // filled.
        if (ofCount == 0 || (count != 0 && ofCount != count) || sequence == 0 || sequence > ofCount ||
            !parts[static_cast<std::size_t>(sequence)].empty()) {
            return {};
        }
        count = ofCount;
        const std::span<const std::uint8_t> part = payload.subspan(kIccPartStart);
        // An empty part could not be told from a missing slot in the check below, so it is refused
        // here.
        if (part.empty()) {
            return {};
        }
        parts[static_cast<std::size_t>(sequence)] = part;
        total += part.size();
        // Checked after each part, so no profile larger than maxBytes is ever joined.
        if (total > maxBytes) {
            return {};
        }
    }
    std::vector<std::uint8_t> profile;
    // No ICC segment at all gives an empty profile, the same answer as a damaged one.
    if (count == 0) {
        return profile;
    }
    // Every sequence 1..count must be present: with a count of 3 and parts 1 and 3 only, the
    // result is empty.
    for (int sequence = 1; sequence <= count; ++sequence) {
        if (parts[static_cast<std::size_t>(sequence)].empty()) {
            return {};
        }
    }
    profile.reserve(total);
    for (int sequence = 1; sequence <= count; ++sequence) {
        const std::span<const std::uint8_t> part = parts[static_cast<std::size_t>(sequence)];
        profile.insert(profile.end(), part.begin(), part.end());
    }
    return profile;
}

bool exifSaysAdobeRgb(std::span<const std::uint8_t> app1Payload) noexcept {
    constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    constexpr std::uint16_t kExifIfdTag = 0x8769;
    constexpr std::uint16_t kColourSpaceTag = 0xA001;
    constexpr std::uint16_t kInteroperabilityIfdTag = 0xA005;
    constexpr std::uint16_t kInteroperabilityIndexTag = 0x0001;
    constexpr std::uint16_t kTypeAscii = 2;
    constexpr std::uint16_t kTypeShort = 3;
    constexpr std::uint16_t kUncalibrated = 0xFFFF;
    // The header plus the eight-byte TIFF header (byte order, 42, IFD0 offset), so the byte-order
    // bytes read below lie inside.
    if (app1Payload.size() < sizeof kExifHeader + 8 ||
        !std::equal(std::begin(kExifHeader), std::end(kExifHeader), app1Payload.begin())) {
        return false;
    }
    const std::span<const std::uint8_t> block = app1Payload.subspan(sizeof kExifHeader);
    const bool bigEndian = block[0] == 'M' && block[1] == 'M';
    if (!bigEndian && !(block[0] == 'I' && block[1] == 'I')) {
        return false;
    }
    const TiffBytes tiff(block, bigEndian);
    const std::optional<std::uint32_t> ifd0 = tiff.u32(4);
    if (tiff.u16(2) != 42 || !ifd0) {
        return false;
    }
    // Each IFD is found from the one before by its own tag: three fixed steps, so no offset loop can form.
    const std::optional<std::uint32_t> exifIfd = pointedIfd(tiff, *ifd0, kExifIfdTag);
    if (!exifIfd) {
        return false;
    }
    const std::optional<IfdEntry> colourSpace = findEntry(tiff, *exifIfd, kColourSpaceTag);
    // ColorSpace must be exactly one SHORT whose value is 0xFFFF; any other type, count or value
    // answers false.
    if (!colourSpace || colourSpace->type != kTypeShort || colourSpace->count != 1 ||
        tiff.u16(colourSpace->valueAt) != kUncalibrated) {
        return false;
    }
    const std::optional<std::uint32_t> interoperability = pointedIfd(tiff, *exifIfd, kInteroperabilityIfdTag);
    if (!interoperability) {
        return false;
    }
    // "R03" and its NUL fit the value field itself.
    const std::optional<IfdEntry> index = findEntry(tiff, *interoperability, kInteroperabilityIndexTag);
    if (!index || index->type != kTypeAscii || index->count != 4) {
        return false;
    }
    // Each byte is read through u8, so a field past the block compares unequal rather than being
    // read.
    return tiff.u8(index->valueAt) == 'R' && tiff.u8(index->valueAt + 1) == '0' && tiff.u8(index->valueAt + 2) == '3' &&
           tiff.u8(index->valueAt + 3) == 0;
}

std::vector<std::uint8_t> inflatePngIccProfile(std::span<const std::uint8_t> chunk, std::size_t maxBytes) {
    const auto nul = std::find(chunk.begin(), chunk.end(), std::uint8_t{0});
    const auto nameLength = static_cast<std::size_t>(nul - chunk.begin());
    // The name ends at the first NUL, and the byte after it is the compression method, which must
    // be 0. Example: a three-byte name puts its NUL at 3, the method at 4 and the zlib stream from
    // byte 5.
    if (nul == chunk.end() || nameLength == 0 || nameLength > 79 || chunk.size() < nameLength + 2 ||
        chunk[nameLength + 1] != 0) {
        return {};
    }
    const std::span<const std::uint8_t> stream = chunk.subspan(nameLength + 2);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return {};
    }
    // Frees the inflate state on every return once inflateInit has succeeded.
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    std::vector<std::uint8_t> profile;
    std::array<std::uint8_t, 16384> piece{};
    z.next_in = const_cast<Bytef*>(stream.data());
    // avail_in is a uInt, so input longer than 0xFFFFFFFF bytes is offered only up to that length.
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(stream.size(), 0xFFFFFFFFu));
    for (;;) {
        z.next_out = piece.data();
        z.avail_out = static_cast<uInt>(piece.size());
        const int status = inflate(&z, Z_NO_FLUSH);
        const std::size_t made = piece.size() - z.avail_out;
        // Tested before the piece is kept, so the result never exceeds maxBytes and inflating
        // stops at the first piece that would pass it.
        if (profile.size() + made > maxBytes) {
            return {};
        }
        profile.insert(profile.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(made));
        if (status == Z_STREAM_END) {
            return profile;
        }
        // Any status but Z_OK, or no output with all input used, means the stream ended without
        // its end marker or is damaged.
        if (status != Z_OK || (made == 0 && z.avail_in == 0)) {
            return {};  // damaged, or cut short
        }
    }
}

}  // namespace tessaly::imaging
