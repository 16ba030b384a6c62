#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "imaging/bitmap.h"
#include "imaging/photo_decoder.h"

namespace tessaly::browse {

// Thumbnails fit a square of this many pixels.
inline constexpr int kThumbnailSize = 130;
// Larger files are not read for a thumbnail at all: they would only cost time on every core at once.
inline constexpr std::uint64_t kMaxThumbnailFileBytes = 256ull * 1024 * 1024;
// A thumbnail of a photo whose decoder holds the whole picture (PNG, WebP, a HEIF image libheif decodes) is made of
// one of at most 16 megapixels, some 64 MB on each of the list's workers; a larger one shows the placeholder, and is
// placed as any photo is. Listing a folder of hostile or huge files then costs what its normal photos cost.
inline constexpr std::uint64_t kMaxThumbnailWholePixels = 16'000'000;

// Reduces source to width x height (neither larger than the source's) with the box filter, each target pixel the
// mean of the source block that maps onto it rounded to the nearest (imaging::boxReduced).
[[nodiscard]] imaging::Bitmap boxReduce(const imaging::Bitmap& source, int width, int height);

// picture reduced by boxReduce to imaging::fitWithin(bound) of its size; as it is when it fits already.
[[nodiscard]] imaging::Bitmap reducedToFit(imaging::Bitmap picture, int bound);

// The thumbnail of a photo file as a viewer shows it (its camera orientation applied): imaging::fitWithin(bound) of
// its size as shown, decoded at the coarsest scale that covers that and then reduced. Empty when the file cannot be
// read or decoded, is not a regular file or exceeds kMaxThumbnailFileBytes (the caller shows a placeholder). Never
// throws.
[[nodiscard]] std::optional<imaging::Bitmap> makeThumbnail(const std::string& path, int bound = kThumbnailSize);

// makeThumbnail with what the decoder found besides: the thumbnail as pixels, the photo's full size as shown, its
// orientation and its type (for the desktop's thumbnail cache).
[[nodiscard]] std::optional<imaging::DecodedPhoto> makeThumbnailPhoto(const std::string& path,
                                                                      int bound = kThumbnailSize);

}  // namespace tessaly::browse
