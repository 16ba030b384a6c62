#pragma once

#include <cstdint>
#include <string>

namespace tessaly::imaging {

// Photos whose headers announce more pixels than this are refused before any pixel memory is taken, whatever
// their format: 200 megapixels are 800 MB as 32-bit pixels, past anything a camera or phone writes.
inline constexpr std::uint64_t kMaxDecodePixels = 200'000'000;

// Photos whose decoders hold the whole picture however small it is wanted: PNG and WebP (one 32-bit bitmap, and
// libwebp's own pixels beside it for a lossless file), at most 100 megapixels, some 450 MB; a HEIF image libheif
// decodes (not a phone's grid of tiles, which is read tile by tile) at most half as many, since libheif holds its
// YCbCr planes and its RGB picture beside the bitmap. JPEGs are decoded at the scale their use needs, and a phone's
// grid tile by tile, so both take the full kMaxDecodePixels.
inline constexpr std::uint64_t kMaxWholeDecodePixels = 100'000'000;

// PNG, WebP and HEIF files are read whole before decoding (their readers want all bytes at hand); larger ones are
// refused before any byte is read. A photo of 200 megapixels fits with room to spare in every one of them.
inline constexpr std::uint64_t kMaxWholePhotoFileBytes = 256ull * 1024 * 1024;

// What libjpeg may hold besides the picture it makes: a progressive file keeps every coefficient of the photo until
// its last scan, 3 bytes a pixel (6 at full chroma resolution), so a 14142 x 14142 file of 151 bytes would take 1.2
// GB before the first scan is read. 256 MB hold any progressive photo up to 85 megapixels (42 at full chroma
// resolution); past it the file is refused before the memory is taken.
inline constexpr long kMaxJpegWorkingBytes = 256L * 1024 * 1024;

// value with a comma between each three digits: 200,000,000.
[[nodiscard]] std::string groupedNumber(std::uint64_t value);

// "<format> 사진이 너무 큽니다 (W x H 화소, 최대 N 화소까지 받습니다)": the text every decoder refuses an
// oversized header with.
[[nodiscard]] std::string tooManyPixelsText(const char* format,
                                            std::uint64_t width,
                                            std::uint64_t height,
                                            std::uint64_t maxPixels);

}  // namespace tessaly::imaging
