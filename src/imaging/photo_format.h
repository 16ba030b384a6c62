#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessaly::imaging {

// The photo formats the decoder reads. Heif covers every HEIF file libheif decodes: HEIC (HEVC) from phones and
// AVIF (AV1).
enum class PhotoFormat { Jpeg, Png, WebP, Heif, Unknown };

// How many leading bytes sniffPhotoFormat may look at; fewer do when the file is shorter.
inline constexpr std::size_t kPhotoFormatHeadBytes = 256;

// The format of a photo from its first bytes (never from its name: a PNG named .jpg is a PNG):
//   JPEG  FF D8 (the start-of-image marker; libjpeg reads anything that starts with it),
//   PNG   89 50 4E 47 0D 0A 1A 0A,
//   WebP  "RIFF", four bytes of size, "WEBP",
//   HEIF  an ISO-BMFF "ftyp" box whose major or compatible brands include heic, heix, hevc, hevx, heim, heis,
//         mif1, msf1 or avif.
[[nodiscard]] PhotoFormat sniffPhotoFormat(std::span<const std::uint8_t> head) noexcept;

// The MIME type of a photo from its first bytes, as the desktop's thumbnail cache records it: image/jpeg,
// image/png, image/webp, image/avif (an AVIF major brand), image/heic (another HEIF photo), or
// application/octet-stream for no format we read.
[[nodiscard]] std::string_view photoMimeType(std::span<const std::uint8_t> head) noexcept;

// The text a photo of no format we read is refused with: Korean, as the user sees it after the program's own
// lead, naming what was found (another picture format by name, else the first bytes in hex) and what is read.
[[nodiscard]] std::string unsupportedPhotoText(std::span<const std::uint8_t> head);

}  // namespace tessaly::imaging
