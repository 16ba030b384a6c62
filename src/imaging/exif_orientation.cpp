#include "imaging/exif_orientation.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "imaging/tiff_bytes.h"

namespace tessaly::imaging {

namespace {

constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kTiffMagic = 42;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::size_t kEntrySize = 12;
constexpr int kAsStored = 1;

}  // namespace

int readExifOrientation(std::span<const std::uint8_t> app1Payload) noexcept {
    if (app1Payload.size() < sizeof kExifHeader ||
        !std::equal(std::begin(kExifHeader), std::end(kExifHeader), app1Payload.begin())) {
        return kAsStored;
    }
    const std::span<const std::uint8_t> tiff = app1Payload.subspan(sizeof kExifHeader);
    if (tiff.size() < 8) {
        return kAsStored;
    }
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M') {
        bigEndian = true;
    } else if (!(tiff[0] == 'I' && tiff[1] == 'I')) {
        return kAsStored;
    }
    const TiffBytes bytes(tiff, bigEndian);
    if (bytes.u16(2) != kTiffMagic) {
        return kAsStored;
    }
    const std::optional<std::uint32_t> ifd0 = bytes.u32(4);
    if (!ifd0) {
        return kAsStored;
    }
    const std::optional<std::uint16_t> entryCount = bytes.u16(*ifd0);
    if (!entryCount) {
        return kAsStored;
    }
    // The whole entry table must lie inside the segment: a count that runs past it is a cut or damaged block, and
    // nothing in it is trusted. Only IFD0 is read, never the chain of IFDs after it, so no offset loop can form.
    const std::size_t firstEntry = std::size_t{*ifd0} + 2;
    if ((bytes.size() - firstEntry) / kEntrySize < *entryCount) {
        return kAsStored;
    }
    for (std::size_t i = 0; i < *entryCount; ++i) {
        const std::size_t entry = firstEntry + i * kEntrySize;
        if (bytes.u16(entry) != kOrientationTag) {
            continue;
        }
        if (bytes.u16(entry + 2) != kTypeShort || bytes.u32(entry + 4) != 1u) {
            return kAsStored;
        }
        // A single SHORT sits in the first two bytes of the four-byte value field, in the file's byte order.
        const std::optional<std::uint16_t> value = bytes.u16(entry + 8);
        return value && *value >= 1 && *value <= 8 ? *value : kAsStored;
    }
    return kAsStored;
}

}  // namespace tessaly::imaging
