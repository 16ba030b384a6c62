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

}  // namespace tessaly::imaging
