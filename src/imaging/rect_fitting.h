#pragma once

#include "imaging/rect.h"

namespace tessaly::imaging {

// The largest rectangle inside space, on whole pixels, with shape's aspect ratio, centred in space; the shortened
// side loses an even number of pixels. Only shape's size matters. Used both ways round: slot into photo gives the
// photo's crop (cover); an image's bounds into a fixed box gives the letterboxed place of the image (contain).
void coverFitRect(const Rect& shape, const Rect& space, Rect& result);
[[nodiscard]] Rect coverFitRect(const Rect& shape, const Rect& space);

// The same fit on float rectangles, without rounding to pixels. With equal aspect ratios an edge may land a
// rounding error outside space; callers that need the result inside space clamp it.
void coverFitFloatRect(const FloatRect& shape, const FloatRect& space, FloatRect& result);
[[nodiscard]] FloatRect coverFitFloatRect(const FloatRect& shape, const FloatRect& space);

// The smallest integer rectangle that contains rect (the floor of left and top, the ceiling of right and bottom).
void floatRectToRect(const FloatRect& rect, Rect& result);
[[nodiscard]] Rect floatRectToRect(const FloatRect& rect);

}  // namespace tessaly::imaging
