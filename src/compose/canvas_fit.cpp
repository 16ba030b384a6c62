/*
 * Maps the canvas into a view. fitCanvas picks a scale no larger than 1 and whole-pixel centring
 * offsets, toScreen turns canvas rectangles into rounded screen rectangles with that fit, and
 * slotAtScreen hit-tests slots through the same mapping, so a click matches the pixels as drawn.
 */
#include "canvas_fit.h"

#include <algorithm>
#include <cmath>

namespace tessaly::compose {

namespace {

// nearbyint in the default rounding mode sends halves to even (10.5 gives 10, 11.5 gives 12). The
// offset is added after rounding, so it stays whole.
std::int32_t place(double canvasValue, double scale, int offset) {
    return static_cast<std::int32_t>(std::nearbyint(canvasValue * scale)) + offset;
}

}  // namespace

imaging::Rect CanvasFit::toScreen(const imaging::FloatRect& r) const {
    return {place(r.left, scale, offsetX),
            place(r.top, scale, offsetY),
            place(r.right, scale, offsetX),
            place(r.bottom, scale, offsetY)};
}

imaging::Rect CanvasFit::toScreen(const imaging::Rect& r) const {
    return toScreen(imaging::toFloatRect(r));
}

// Negative view sizes count as zero, which gives scale 0. A non-positive canvas size returns the
// default fit, scale 1 with no offset. Example: a view of 800x600 and a canvas of 1600x1000 give
// scale min(1, 0.5, 0.6) = 0.5, a shown size of 800x500 and offsets 0 and 50.
CanvasFit fitCanvas(int viewWidth, int viewHeight, int canvasWidth, int canvasHeight) {
    CanvasFit fit;
    viewWidth = std::max(viewWidth, 0);
    viewHeight = std::max(viewHeight, 0);
    if (canvasWidth <= 0 || canvasHeight <= 0) {
        return fit;
    }
    fit.scale =
        std::min({1.0, static_cast<double>(viewWidth) / canvasWidth, static_cast<double>(viewHeight) / canvasHeight});
    // Whole-pixel offsets keep the 1:1 picture sharp and the slot edges where the frame expects them.
    const auto shownWidth = static_cast<int>(std::nearbyint(canvasWidth * fit.scale));
    const auto shownHeight = static_cast<int>(std::nearbyint(canvasHeight * fit.scale));
    fit.offsetX = std::max(0, (viewWidth - shownWidth) / 2);
    fit.offsetY = std::max(0, (viewHeight - shownHeight) / 2);
    return fit;
}

std::optional<int> slotAtScreen(const std::vector<PhotoSlot>& slotList, const CanvasFit& fit, int x, int y) {
    // Searched from the last slot down, so where slots overlap the later one wins, as in
    // CompositionCanvas::slotAt.
    for (int i = static_cast<int>(slotList.size()) - 1; i >= 0; --i) {
        if (fit.toScreen(slotList[static_cast<std::size_t>(i)].location).contains(x, y)) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace tessaly::compose
