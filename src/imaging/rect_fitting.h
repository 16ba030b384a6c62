#pragma once

#include "imaging/rect.h"

namespace tessaly::imaging {

// The largest rectangle inside S, on whole pixels, with R's aspect ratio, centred in S; the shortened side loses
// an even number of pixels. Only R's size matters. Used both ways round: slot into photo gives the photo's crop
// (cover); an image's bounds into a fixed box gives the letterboxed place of the image (contain).
void coverFitRect(const Rect& R, const Rect& S, Rect& result);
[[nodiscard]] Rect coverFitRect(const Rect& R, const Rect& S);

// The same fit on float rectangles, without rounding to pixels. With equal aspect ratios an edge may land a
// rounding error outside S; callers that need the result inside S clamp it.
void coverFitFloatRect(const FloatRect& R, const FloatRect& S, FloatRect& result);
[[nodiscard]] FloatRect coverFitFloatRect(const FloatRect& R, const FloatRect& S);

// The smallest integer rectangle that contains F (Floor of left and top, Ceil of right and bottom).
void floatRectToRect(const FloatRect& F, Rect& result);
[[nodiscard]] Rect floatRectToRect(const FloatRect& F);

}  // namespace tessaly::imaging
