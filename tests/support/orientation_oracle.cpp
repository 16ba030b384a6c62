#include "orientation_oracle.h"

namespace tessaly::testing {

ViewPosition viewedPosition(int orientation, int x, int y, int W, int H) {
    switch (orientation) {
        case 2:  // mirrored left to right
            return {W - 1 - x, y};
        case 3:  // half turn
            return {W - 1 - x, H - 1 - y};
        case 4:  // mirrored top to bottom
            return {x, H - 1 - y};
        case 5:  // stored row 0 is the view's left column, stored column 0 its top row
            return {y, x};
        case 6:  // stored row 0 is the view's right column, stored column 0 its top row
            return {H - 1 - y, x};
        case 7:  // stored row 0 is the view's right column, stored column 0 its bottom row
            return {H - 1 - y, W - 1 - x};
        case 8:  // stored row 0 is the view's left column, stored column 0 its bottom row
            return {y, W - 1 - x};
        default:
            return {x, y};
    }
}

imaging::Bitmap orientedByDefinition(const imaging::Bitmap& stored, int orientation) {
    const int W = stored.width();
    const int H = stored.height();
    const bool swaps = orientation >= 5 && orientation <= 8;
    imaging::Bitmap view(swaps ? H : W, swaps ? W : H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const ViewPosition p = viewedPosition(orientation, x, y, W, H);
            view.setPixel(p.x, p.y, stored.pixel(x, y));
        }
    }
    return view;
}

}  // namespace tessaly::testing
