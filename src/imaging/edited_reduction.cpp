#include "imaging/edited_reduction.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/brightness.h"
#include "imaging/orientation.h"
#include "imaging/parallel_items.h"
#include "imaging/resample.h"

namespace tessaly::imaging {

namespace {

// Whether the decoded photo's x and y axes run against the edited photo's axes lying on them (its x and y, or its
// y and x when the orientation swaps the sides), for each orientation (imaging::oriented): the edited pixel (X, Y)
// is decoded pixel (X, H - 1 - Y) for 4, (Y, H - 1 - X) for 6 (clockwise), and so on.
struct Reversals {
    bool x = false;
    bool y = false;
};

Reversals reversalsOf(int orientation) {
    switch (orientation) {
        case 2:
        case 8:
            return {true, false};
        case 3:
        case 7:
            return {true, true};
        case 4:
        case 6:
            return {false, true};
        default:  // 1 and 5 (transposed)
            return {false, false};
    }
}

// The block boundaries along a decoded axis of `length` pixels cut into n blocks, in the decoded axis's order:
// the edited axis's even blocks, counted from the other end when the axis runs against it.
std::vector<int> boundsAlong(bool reversed, int offset, int length, int n) {
    std::vector<int> bounds(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) {
        bounds[static_cast<std::size_t>(k)] =
            offset + (reversed ? mirroredBlockBoundary(k, length, n) : blockBoundary(k, length, n));
    }
    return bounds;
}

}  // namespace

Bitmap editedPartReduced(const Bitmap& decoded, const PhotoEditPlan& plan, const Rect& part, int width, int height) {
    const bool swaps = orientationSwapsSides(plan.orientation);
    const int editedWidth = swaps ? decoded.height() : decoded.width();
    const int editedHeight = swaps ? decoded.width() : decoded.height();
    if (part.isEmpty() || part.left < 0 || part.top < 0 || part.right > editedWidth || part.bottom > editedHeight ||
        width <= 0 || height <= 0 || part.width() < width || part.height() < height) {
        throw std::invalid_argument("editedPartReduced: cannot reduce part (" + std::to_string(part.left) + ", " +
                                    std::to_string(part.top) + ") - (" + std::to_string(part.right) + ", " +
                                    std::to_string(part.bottom) + ") of a " + std::to_string(editedWidth) + " x " +
                                    std::to_string(editedHeight) + " photo to " + std::to_string(width) + " x " +
                                    std::to_string(height));
    }
    // The part on the decoded photo, and the reduction's size there: the result before the turns.
    const Reversals reversed = reversalsOf(plan.orientation);
    const Rect span = swaps ? Rect{part.top, part.left, part.bottom, part.right} : part;
    const Rect region{reversed.x ? decoded.width() - span.right : span.left,
                      reversed.y ? decoded.height() - span.bottom : span.top,
                      reversed.x ? decoded.width() - span.left : span.right,
                      reversed.y ? decoded.height() - span.top : span.bottom};
    const int reducedWidth = swaps ? height : width;
    const int reducedHeight = swaps ? width : height;
    const std::vector<int> columnBounds = boundsAlong(reversed.x, region.left, region.width(), reducedWidth);
    const std::vector<int> rowBounds = boundsAlong(reversed.y, region.top, region.height(), reducedHeight);

    Bitmap reduced(reducedWidth, reducedHeight);
    const std::span<const int> steps = plan.brightnessSteps;
    forEachRowBand(
        reducedHeight,
        static_cast<std::size_t>(region.width()) * region.height() / reducedHeight,
        [&](int firstRow, int endRow) {
            BoxRowReducer reducer(columnBounds, BlockRounding::Down);
            std::vector<std::uint32_t> brightened(steps.empty() ? 0 : static_cast<std::size_t>(region.width()));
            for (int j = firstRow; j < endRow; ++j) {
                const int rowBegin = rowBounds[static_cast<std::size_t>(j)];
                const int rowEnd = rowBounds[static_cast<std::size_t>(j) + 1];
                reducer.clear();
                for (int r = rowBegin; r < rowEnd; ++r) {
                    const std::uint32_t* row = decoded.row(r) + region.left;
                    if (!steps.empty()) {
                        adjustBrightnessStepsOfPixels(row, brightened.data(), brightened.size(), steps);
                        row = brightened.data();
                    }
                    reducer.add(row);
                }
                reducer.finish(reduced.row(j), rowEnd - rowBegin);
            }
        },
        1u << 20);
    return oriented(std::move(reduced), plan.orientation);
}

}  // namespace tessaly::imaging
