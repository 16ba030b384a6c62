#pragma once

#include <span>

#include "imaging/rect.h"

namespace tessaly::faces {

// The margin a kept face has on each side along the axis the crop moves on: its size along that axis divided by
// this (an eighth: a detector's box stops at the cheeks and the hairline, the ears and hair lie about that far
// beyond). A face too near a photo's edge for its margin needs only what the photo has; a face whose margin would
// not fit in the crop gets what does.
inline constexpr int kFaceMarginDivisor = 8;

// The first crop of a photo for a slot: the size of coverFitRect(slotShape, photoBounds) (the centred cover crop),
// moved along the one axis it can move on (it spans the photo's full width or full height) to the position that
// holds the most faces wholly inside, and among those the most also with their margins (kFaceMarginDivisor); the
// nearest to the centred crop among the positions that keep as many, the one towards the left or top when two are
// equally near. So it never holds fewer faces whole than the centred crop, and is exactly
// coverFitRect(slotShape, photoBounds) when faces is empty or no position keeps more than that does. faces are in
// the photo's pixels; a face reaching past the photo counts by its part inside. slotShape and photoBounds are not
// empty (as for coverFitRect).
[[nodiscard]] imaging::Rect faceKeepingCrop(const imaging::Rect& slotShape,
                                            const imaging::Rect& photoBounds,
                                            std::span<const imaging::Rect> faces);

// How many of faces crop does not hold wholly (each face's own box, without a margin).
[[nodiscard]] int facesCutBy(const imaging::Rect& crop, std::span<const imaging::Rect> faces);

}  // namespace tessaly::faces
