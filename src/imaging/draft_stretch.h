#pragma once

#include "imaging/bitmap.h"
#include "imaging/rect.h"

namespace tessaly::imaging {

// Stretches SR of source onto DR of destination by the draft rule: a plain copy when the sizes are equal, a box
// filter (block mean per channel, rounded down) when both sides shrink or stay, bilinear (1/256 weights) when
// either side grows. Only the part of DR inside destination is written; blocks are those of the unclipped
// drawing. Nothing is drawn for an empty SR. Throws std::invalid_argument when SR is not inside source.
void draftStretch(Bitmap& destination, const Rect& DR, const Bitmap& source, const Rect& SR);

}  // namespace tessaly::imaging
