#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "imaging/bitmap.h"

namespace tessaly::testing {

struct TestJpegOptions {
    int quality = 95;
    bool progressive = false;
    bool greyscale = false;
    bool cmyk = false;                  // Adobe-style inverted CMYK
    bool fullResolutionChroma = false;  // 4:4:4 instead of libjpeg's default 4:2:0
};

// A deterministic picture with horizontal and vertical structure, so mirrors and turns are visible.
[[nodiscard]] imaging::Bitmap makePatternBitmap(int width, int height);

// Encodes with libjpeg directly, independent of the code under test.
[[nodiscard]] std::vector<std::uint8_t> encodeTestJpeg(const imaging::Bitmap& image,
                                                       const TestJpegOptions& options = {});
void writeTestJpeg(const std::filesystem::path& path,
                   const imaging::Bitmap& image,
                   const TestJpegOptions& options = {});
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A minimal baseline (or progressive) JPEG header announcing width x height, with the scans of an 8 x 8 picture.
[[nodiscard]] std::vector<std::uint8_t> jpegHeaderOnly(int width, int height, bool progressive = false);

// Exif blocks as cameras write them, in either TIFF byte order: "II" (Intel, little-endian) or "MM" (Motorola).
enum class ExifByteOrder { Intel, Motorola };

struct IfdEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;  // 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL
    std::uint32_t count = 0;
    // A single SHORT is stored in the first two bytes of the value field, as TIFF does; anything else as 32 bits
    // (a value, or the offset of the value).
    std::uint32_t value = 0;
};

// Where the parts of an exifPayload lie, counted from the payload's first byte.
inline constexpr std::size_t kExifTiffStart = 6;  // after "Exif\0\0"
inline constexpr std::size_t kExifIfd0OffsetField = kExifTiffStart + 4;
inline constexpr std::size_t kExifIfd0Start = kExifTiffStart + 8;

// The payload of an APP1 segment: "Exif\0\0", a TIFF header and IFD0 right after it (TIFF offset 8) with these
// entries and the offset of the next IFD, then `data` (at TIFF offset 8 + 2 + 12 n + 4, for entries to point at).
[[nodiscard]] std::vector<std::uint8_t> exifPayload(ExifByteOrder order,
                                                    const std::vector<IfdEntry>& entries,
                                                    std::uint32_t nextIfd = 0,
                                                    const std::vector<std::uint8_t>& data = {});
// A camera's IFD0: make, orientation, resolution, with the make and resolution stored after the IFD.
[[nodiscard]] std::vector<std::uint8_t> exifOrientationPayload(int orientation, ExifByteOrder order);

// The JPEG with an APP1 segment holding payload (at most 65533 bytes) inserted right after SOI.
[[nodiscard]] std::vector<std::uint8_t> withApp1(const std::vector<std::uint8_t>& jpeg,
                                                 const std::vector<std::uint8_t>& payload);
// The JPEG with a camera's Exif block recording orientation inserted right after SOI.
[[nodiscard]] std::vector<std::uint8_t> withExifOrientation(const std::vector<std::uint8_t>& jpeg,
                                                            int orientation,
                                                            ExifByteOrder order = ExifByteOrder::Intel);

}  // namespace tessaly::testing
