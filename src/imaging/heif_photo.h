#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "photo_decoder.h"
#include "photo_edit_replay.h"
#include "slot_picture.h"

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

// The slot picture (slot_picture.h) of a phone's grid of tiles, reduced into the slot tile by tile
// (heif_grid_reduction.h): each pixel brought to sRGB and brightened before the box filter takes it, the same bytes as
// the whole photo decoded, edited and reduced. nullopt for any other HEIF file, for a crop the slot enlarges and for
// a grid whose tiles do not decode as it says: the caller then decodes the whole photo. cropFor is called once the
// file's boxes are read, before any pixel is decoded. Throws ImageDecodeError as decodeHeifPhoto does.
[[nodiscard]] std::optional<SlotPicture> decodeHeifSlotPicture(std::span<const std::uint8_t> bytes,
                                                               const PhotoEditPlan& plan,
                                                               const std::function<Rect(PhotoSize edited)>& cropFor,
                                                               int width,
                                                               int height,
                                                               std::uint64_t maxPixels = kMaxDecodePixels);

}  // namespace tessaly::imaging
