#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imaging/rect.h"

namespace tessaly::faces {

// The faces in a photo file's bytes, as boxes in the whole photo's pixels as a viewer shows it (camera orientation
// applied): looked for (findFaces) in the photo decoded as small as its format allows while still covering
// kFaceSearchLongSide, a JPEG at a quarter or an eighth of its size. None when the photo cannot be decoded: placing
// it says why, not this.
[[nodiscard]] std::vector<imaging::Rect> findFacesInPhoto(std::span<const std::uint8_t> bytes);

}  // namespace tessaly::faces
