/*
 * Draws an image into the fixed-size order thumbnail on a filled background. An empty source
 * image, or an empty fitted rectangle, returns the background untouched.
 */
#include "order_thumbnail.h"

#include "imaging/rect_fitting.h"
#include "imaging/resample.h"

namespace tessaly::order {

imaging::Bitmap makeOrderThumbnail(const imaging::Bitmap& image) {
    imaging::Bitmap thumbnail(kThumbnailSize, kThumbnailSize, 0xFFFFFFFFu);
    if (image.isEmpty()) {
        return thumbnail;
    }
    const imaging::Rect fit =
        imaging::coverFitRect({0, 0, image.width(), image.height()}, {0, 0, kThumbnailSize, kThumbnailSize});
    // A degenerate fit, such as one from a zero-width image, would give nothing to draw into.
    if (fit.isEmpty()) {
        return thumbnail;
    }
    imaging::nearestStretchInto(thumbnail, fit, image);
    return thumbnail;
}

}  // namespace tessaly::order
