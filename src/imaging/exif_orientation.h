#pragma once

#include <cstdint>
#include <span>

namespace tessaly::imaging {

// The camera orientation recorded in the payload of a JPEG APP1 segment (the bytes after its length field):
// "Exif\0\0", a TIFF header in either byte order, and IFD0 holding tag 0x0112 (Orientation, one SHORT).
// Returns 1..8 (see orientation.h), or 1, the photo as stored, when the payload is not Exif, when anything on the
// way to the tag is damaged (an offset outside the payload, an IFD cut short, a count that cannot fit, the tag of
// another type or count) and when the value is not 1..8. The bytes come from any file a user opens: reads stay
// inside the payload, take time linear in its size and never throw.
[[nodiscard]] int readExifOrientation(std::span<const std::uint8_t> app1Payload) noexcept;

}  // namespace tessaly::imaging
