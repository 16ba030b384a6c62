/*
 * Applies an EXIF orientation to a bitmap and maps a stored rectangle into the oriented photo; the
 * two switches must agree case by case, so that a mapped rectangle covers the pixels oriented()
 * moved there.
 */
#include "imaging/orientation.h"

#include "imaging/quarter_turns.h"

namespace tessaly::imaging {

Bitmap oriented(Bitmap photo, int orientation) {
    switch (orientation) {
        case 2:
            mirrorHorizontallyInPlace(photo);
            return photo;
        case 3:
            rotate180InPlace(photo);
            return photo;
        case 4:
            mirrorVerticallyInPlace(photo);
            return photo;
        case 5:
            return transposed(photo);
        case 6:
            return rotatedClockwise(photo);
        case 7:
            return transversed(photo);
        case 8:
            return rotatedCounterClockwise(photo);
        default:
            return photo;
    }
}

Rect orientedRect(const Rect& r, int width, int height, int orientation) {
    // The edges mirrored across the photo's width and height; a quarter turn also trades the axes.
    const Rect acrossWidth{width - r.right, r.top, width - r.left, r.bottom};
    switch (orientation) {
        case 2:
            return acrossWidth;
        case 3:
            // A half turn mirrors both axes, so each edge is taken from the opposite one.
            return {width - r.right, height - r.bottom, width - r.left, height - r.top};
        case 4:
            return {r.left, height - r.bottom, r.right, height - r.top};
        case 5:
            return {r.top, r.left, r.bottom, r.right};
        case 6:
            // Clockwise, stored (x, y) lands at (height - y, x): in a 4 x 3 photo the stored
            // top-left pixel {0,0,1,1} becomes {2,0,3,1}, the top-right of the 3-wide result.
            return {height - r.bottom, r.left, height - r.top, r.right};
        case 7:
            return {height - r.bottom, width - r.right, height - r.top, width - r.left};
        case 8:
            return {r.top, width - r.right, r.bottom, width - r.left};
        default:
            return r;
    }
}

}  // namespace tessaly::imaging
