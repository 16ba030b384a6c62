#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaly::imaging {

// Where photo files keep their colour description, read from bytes anyone may have written: every function here
// reads only inside what it is given, takes time linear in it, never throws, and answers "none" for anything
// damaged. colour_profile.h turns what they find into a conversion.

// The ICC profile split over a JPEG's APP2 segments. Each payload (the bytes after the segment's length field) is
// "ICC_PROFILE\0", its sequence number (1..count), the count, then its part. Payloads of other APP2 segments are
// passed over. The parts are joined by sequence number, in whatever order the segments came. Empty when there is
// none, when a part is missing, repeated or numbered beyond its count, when the counts differ, and when the whole
// would exceed maxBytes.
[[nodiscard]] std::vector<std::uint8_t> assembleJpegIccProfile(std::span<const std::span<const std::uint8_t>> app2,
                                                               std::size_t maxBytes);

// Whether a JPEG's Exif block (the payload of its APP1 segment, "Exif\0\0" first) says Adobe RGB as DCF cameras
// do: ColorSpace (0xA001) 0xFFFF, uncalibrated, in the Exif IFD, with InteroperabilityIndex "R03" in its
// interoperability IFD.
[[nodiscard]] bool exifSaysAdobeRgb(std::span<const std::uint8_t> app1Payload) noexcept;

// The profile of a PNG iCCP chunk's data: a name of 1 to 79 bytes, NUL, compression method 0, then the profile as
// a zlib stream. Empty when the chunk is malformed, the stream is damaged or cut, or it inflates past maxBytes
// (inflating stops there).
[[nodiscard]] std::vector<std::uint8_t> inflatePngIccProfile(std::span<const std::uint8_t> chunk, std::size_t maxBytes);

}  // namespace tessaly::imaging
