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
// that covers fitWithin(fullSize, fitBound). A phone's grid of HEVC tiles is decoded tile by tile here
// (heif_grid.h) and becomes RGB in one pass on all cores (heif_planes.h), for a thumbnail reduced to the fit on
// the way, never held whole as RGB; everything else is libheif's own RGB. Transparency is laid over white, more than 8
// bits per channel reduced to 8. Throws ImageDecodeError for anything libheif cannot decode, and for an image over
// options.maxPixels, judged from its stored size (ispe) as well as its shown size, before any pixel memory is taken.
[[nodiscard]] DecodedPhoto decodeHeifPhoto(std::span<const std::uint8_t> bytes, const PhotoDecodeOptions& options);

}  // namespace tessaly::imaging
