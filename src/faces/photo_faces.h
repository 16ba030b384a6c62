#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imaging/rect.h"

namespace tessaly::faces {

// The most pixels of a photo decoded whole to look for faces in; larger ones (formats without a reduced decode) are
// placed without their faces looked for.
inline constexpr std::uint64_t kMaxFaceSearchWholePixels = 16'000'000;

// The faces in a photo file's bytes, as boxes in the whole photo's pixels as a viewer shows it (camera orientation
// applied): looked for (findFaces) in the photo decoded as small as its format allows while still covering
// kFaceSearchLongSide, a JPEG at a quarter or an eighth of its size. None when the photo cannot be decoded so (placing
// it says why, not this), or only whole and above kMaxFaceSearchWholePixels.
[[nodiscard]] std::vector<imaging::Rect> findFacesInPhoto(std::span<const std::uint8_t> bytes);

}  // namespace tessaly::faces
