#pragma once

#include <cstdint>
#include <span>

#include "photo_decoder.h"

namespace tessaly::imaging {

// A PNG photo (screenshots, edited pictures) as photo_decoder.h describes: every layout (palette, grey, RGB, with
// or without alpha, 1 to 16 bits, interlaced) in 8 bits per channel, transparency laid over white, turned as the
// eXIf chunk's orientation says. PNG has no cheap way to a small picture, so a fitBound decode is a whole one (reduced
// to the fit when its colours are converted, before they are).
// Throws ImageDecodeError for anything that is not a whole PNG within options.maxPixels.
[[nodiscard]] DecodedPhoto decodePngPhoto(std::span<const std::uint8_t> bytes, const PhotoDecodeOptions& options);

}  // namespace tessaly::imaging
