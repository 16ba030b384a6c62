#pragma once

#include "imaging/bitmap.h"

namespace tessaly::order {

inline constexpr int kThumbnailSize = 96;

// The order's 96 x 96 thumbnail: opaque white, the whole image drawn nearest-neighbour into the largest
// centred rectangle with its aspect ratio (coverFitRect), pixels copied as they are. An empty image gives
// plain white.
[[nodiscard]] imaging::Bitmap makeOrderThumbnail(const imaging::Bitmap& image);

}  // namespace tessaly::order
