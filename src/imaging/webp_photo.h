#pragma once

#include <cstdint>
#include <span>

#include "photo_decoder.h"

namespace tessaly::imaging {

// A WebP photo (pictures saved from the web and messengers) as photo_decoder.h describes: lossy or lossless, its
// transparency laid over white, turned as its EXIF chunk's orientation says; of an animation, the first frame
// as a viewer first shows it. A fitBound decode of a still picture comes out at fitWithin(fullSize, fitBound)
// already, through libwebp's own scaling, which never holds the whole picture. Throws ImageDecodeError for
// anything that is not a whole WebP within options.maxPixels.
[[nodiscard]] DecodedPhoto decodeWebPPhoto(std::span<const std::uint8_t> bytes, const PhotoDecodeOptions& options);

}  // namespace tessaly::imaging
