#include "imaging/edited_reduction.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/brightness.h"
#include "imaging/orientation.h"
#include "imaging/parallel_items.h"
#include "imaging/resample.h"

namespace tessaly::imaging {

namespace {

// How an axis of the edited photo lies on the decoded photo: on its x or its y axis, and running the same way or
// against it.
struct AxisOnDecoded {
    bool onX = true;
    bool reversed = false;
};

// Where the edited photo's x and y axes lie on the decoded photo, for each orientation (imaging::oriented): the
// edited pixel (X, Y) is the decoded pixel the table names, e.g. 6 (clockwise) takes it from (Y, H - 1 - X).
struct OrientationAxes {
    AxisOnDecoded x;
    AxisOnDecoded y;
};

OrientationAxes axesOf(int orientation) {
    switch (orientation) {
        case 2:
            return {{true, true}, {false, false}};
        case 3:
            return {{true, true}, {false, true}};
        case 4:
            return {{true, false}, {false, true}};
        case 5:
            return {{false, false}, {true, false}};
        case 6:
            return {{false, true}, {true, false}};
        case 7:
            return {{false, true}, {true, true}};
        case 8:
            return {{false, false}, {true, true}};
        default:
            return {{true, false}, {false, false}};
    }
}

// The span [begin, end) of an edited axis on the decoded axis it lies on, `length` pixels long.
void spanOnDecoded(const AxisOnDecoded& axis, int begin, int end, int length, int& first, int& last) {
    first = axis.reversed ? length - end : begin;
    last = axis.reversed ? length - begin : end;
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
    const OrientationAxes axes = axesOf(plan.orientation);
    Rect region;
    const AxisOnDecoded& alongX = axes.x.onX ? axes.x : axes.y;  // the edited axis lying on decoded x
    const AxisOnDecoded& alongY = axes.x.onX ? axes.y : axes.x;
    const bool xFromEditedX = axes.x.onX;
    spanOnDecoded(alongX,
                  xFromEditedX ? part.left : part.top,
                  xFromEditedX ? part.right : part.bottom,
                  decoded.width(),
                  region.left,
                  region.right);
    spanOnDecoded(alongY,
                  xFromEditedX ? part.top : part.left,
                  xFromEditedX ? part.bottom : part.right,
                  decoded.height(),
                  region.top,
                  region.bottom);
    const int reducedWidth = swaps ? height : width;
    const int reducedHeight = swaps ? width : height;
    const std::vector<int> columnBounds = boundsAlong(alongX.reversed, region.left, region.width(), reducedWidth);
    const std::vector<int> rowBounds = boundsAlong(alongY.reversed, region.top, region.height(), reducedHeight);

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
                        std::copy(row, row + region.width(), brightened.begin());
                        adjustBrightnessStepsOfPixels(brightened.data(), brightened.size(), steps);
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
