#include "imaging/edited_reduction.h"

#include <algorithm>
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

// How the pixels of a decoded axis at 1/scale feed the blocks: for each pixel, the blocks its square reaches and how
// many of each block's whole-photo pixels it covers there.
struct Taps {
    std::vector<int> first;  // per scaled pixel (from firstPixel), its first entry in block and weight
    std::vector<int> block;
    std::vector<int> weight;
    int firstPixel = 0;
    [[nodiscard]] int pixels() const { return static_cast<int>(first.size()) - 1; }
};

Taps tapsAlong(const std::vector<int>& bounds, int scale, int wholeLength) {
    Taps taps;
    taps.firstPixel = bounds.front() / scale;
    const int endPixel = (bounds.back() + scale - 1) / scale;
    std::size_t k = 0;
    for (int pixel = taps.firstPixel; pixel < endPixel; ++pixel) {
        taps.first.push_back(static_cast<int>(taps.block.size()));
        const int from = pixel * scale;
        const int to = std::min(from + scale, wholeLength);
        while (k + 1 < bounds.size() && bounds[k + 1] <= from) {
            ++k;
        }
        for (std::size_t b = k; b + 1 < bounds.size() && bounds[b] < to; ++b) {
            const int covered = std::min(to, bounds[b + 1]) - std::max(from, bounds[b]);
            if (covered > 0) {
                taps.block.push_back(static_cast<int>(b));
                taps.weight.push_back(covered);
            }
        }
    }
    taps.first.push_back(static_cast<int>(taps.block.size()));
    return taps;
}

// The weighted box reduction of the scaled decode (see editedPartReduced), rows [firstRow, endRow) of the result
// before the turns.
void reduceScaledRows(const Bitmap& decoded,
                      PhotoSize whole,
                      const std::vector<int>& columnBounds,
                      const std::vector<int>& rowBounds,
                      int scale,
                      std::span<const int> steps,
                      Bitmap& reduced,
                      int firstRow,
                      int endRow) {
    const Taps columns = tapsAlong(columnBounds, scale, whole.width);
    const std::size_t blockColumns = columnBounds.size() - 1;
    std::vector<std::uint64_t> sums(blockColumns * 3);
    std::vector<std::uint32_t> brightened(steps.empty() ? 0 : static_cast<std::size_t>(columns.pixels()));
    for (int j = firstRow; j < endRow; ++j) {
        const int top = rowBounds[static_cast<std::size_t>(j)];
        const int bottom = rowBounds[static_cast<std::size_t>(j) + 1];
        std::fill(sums.begin(), sums.end(), 0);
        for (int v = top / scale; v * scale < bottom; ++v) {
            const auto rowWeight =
                static_cast<std::uint64_t>(std::min(bottom, (v + 1) * scale) - std::max(top, v * scale));
            const std::uint32_t* row = decoded.row(v) + columns.firstPixel;
            if (!steps.empty()) {
                adjustBrightnessStepsOfPixels(row, brightened.data(), brightened.size(), steps);
                row = brightened.data();
            }
            for (int u = 0; u < columns.pixels(); ++u) {
                const std::uint32_t p = row[u];
                const std::uint64_t r = (p >> 16) & 0xFFu;
                const std::uint64_t g = (p >> 8) & 0xFFu;
                const std::uint64_t b = p & 0xFFu;
                const auto end = static_cast<std::size_t>(columns.first[static_cast<std::size_t>(u) + 1]);
                for (auto t = static_cast<std::size_t>(columns.first[static_cast<std::size_t>(u)]); t < end; ++t) {
                    const std::uint64_t w = rowWeight * static_cast<std::uint64_t>(columns.weight[t]);
                    std::uint64_t* sum = sums.data() + 3 * static_cast<std::size_t>(columns.block[t]);
                    sum[0] += r * w;
                    sum[1] += g * w;
                    sum[2] += b * w;
                }
            }
        }
        std::uint32_t* out = reduced.row(j);
        const auto height = static_cast<std::uint64_t>(bottom - top);
        for (std::size_t k = 0; k < blockColumns; ++k) {
            const std::uint64_t count = height * static_cast<std::uint64_t>(columnBounds[k + 1] - columnBounds[k]);
            const std::uint64_t* sum = sums.data() + 3 * k;
            // The photo is opaque: every square's alpha is 255, and so is the mean of them.
            out[k] = 0xFF000000u | static_cast<std::uint32_t>(sum[0] / count) << 16 |
                     static_cast<std::uint32_t>(sum[1] / count) << 8 | static_cast<std::uint32_t>(sum[2] / count);
        }
    }
}

}  // namespace

Bitmap editedPartReduced(const Bitmap& decoded,
                         const PhotoEditPlan& plan,
                         const Rect& part,
                         int width,
                         int height,
                         int scale,
                         PhotoSize whole) {
    const bool swaps = orientationSwapsSides(plan.orientation);
    if (scale == 1 || whole.width <= 0 || whole.height <= 0) {
        whole = {decoded.width() * scale, decoded.height() * scale};
    }
    if ((scale != 1 && scale != 2 && scale != 4 && scale != 8) ||
        (whole.width + scale - 1) / scale != decoded.width() ||
        (whole.height + scale - 1) / scale != decoded.height()) {
        throw std::invalid_argument("editedPartReduced: a " + std::to_string(decoded.width()) + " x " +
                                    std::to_string(decoded.height()) + " decode at 1/" + std::to_string(scale) +
                                    " cannot stand for a " + std::to_string(whole.width) + " x " +
                                    std::to_string(whole.height) + " photo");
    }
    // The whole photo's sides, in the decoded photo's orientation.
    const int wholeWidth = whole.width;
    const int wholeHeight = whole.height;
    const int editedWidth = swaps ? wholeHeight : wholeWidth;
    const int editedHeight = swaps ? wholeWidth : wholeHeight;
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
    const Rect region{reversed.x ? wholeWidth - span.right : span.left,
                      reversed.y ? wholeHeight - span.bottom : span.top,
                      reversed.x ? wholeWidth - span.left : span.right,
                      reversed.y ? wholeHeight - span.top : span.bottom};
    const int reducedWidth = swaps ? height : width;
    const int reducedHeight = swaps ? width : height;
    const std::vector<int> columnBounds = boundsAlong(reversed.x, region.left, region.width(), reducedWidth);
    const std::vector<int> rowBounds = boundsAlong(reversed.y, region.top, region.height(), reducedHeight);

    Bitmap reduced(reducedWidth, reducedHeight);
    const std::span<const int> steps = plan.brightnessSteps;
    if (scale > 1) {
        forEachRowBand(
            reducedHeight,
            static_cast<std::size_t>(region.width()) * region.height() / reducedHeight / scale / scale,
            [&](int firstRow, int endRow) {
                reduceScaledRows(decoded, whole, columnBounds, rowBounds, scale, steps, reduced, firstRow, endRow);
            },
            1u << 18);
        return oriented(std::move(reduced), plan.orientation);
    }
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
