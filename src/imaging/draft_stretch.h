#pragma once

#include "imaging/bitmap.h"
#include "imaging/rect.h"

namespace tessaly::imaging {

// Stretches sourceRect of source onto destinationRect of destination by the draft rule: a plain copy when the
// sizes are equal, the box filter (block mean per channel, rounded down) when both sides shrink or stay, bilinear
// (1/256 weights) when either side grows (resample.h). Only the part of destinationRect inside destination is
// written; blocks are those of the unclipped drawing. Nothing is drawn for an empty sourceRect. Throws
// std::invalid_argument when sourceRect is not inside source.
void draftStretch(Bitmap& destination, const Rect& destinationRect, const Bitmap& source, const Rect& sourceRect);

}  // namespace tessaly::imaging
