#pragma once

#include <cstdint>
#include <span>

#include "photo_decoder.h"

namespace tessaly::imaging {

// The longest side libheif is let read of any image in a HEIF file: phones write their photos as grids of small
// tiles whose whole stays far below it, and it bounds what a grid's own header may make libheif allocate.
inline constexpr int kMaxHeifSide = 16384;

// A HEIF photo (HEIC from phones, AVIF) as photo_decoder.h describes: the primary image as a viewer shows it,
// with the file's own rotation, mirror and crop applied (irot, imir, clap). Its EXIF orientation is not applied on
// top: in HEIF it only records what those already do. A fitBound decode uses the file's embedded thumbnail when
// that covers fitWithin(fullSize, fitBound), and otherwise gives the photo reduced to that fit, never holding it
// whole as RGB. The samples come from libheif in their own form (YCbCr at their own chroma and depth) and become
// RGB here (heif_planes.h), on all cores. Transparency is laid over white, more than 8 bits per channel reduced
// to 8. Throws ImageDecodeError for anything libheif cannot decode, and for an image over options.maxPixels,
// judged from its stored size (ispe) as well as its shown size, before any pixel memory is taken.
[[nodiscard]] DecodedPhoto decodeHeifPhoto(std::span<const std::uint8_t> bytes, const PhotoDecodeOptions& options);

}  // namespace tessaly::imaging
