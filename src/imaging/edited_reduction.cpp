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

// A block of a decoded axis at 1/scale: the scaled pixels [first, last] whose squares it reaches, and how many of its
// whole-photo pixels the first and the last of them cover (every square between covers `scale`: only the photo's
// very last square is cut short, and a block reaching it ends there).
struct BlockSpan {
    int first = 0;
    int last = 0;
    std::uint32_t firstWeight = 0;
    std::uint32_t lastWeight = 0;
};

std::vector<BlockSpan> spansAlong(const std::vector<int>& bounds, int scale) {
    std::vector<BlockSpan> spans(bounds.size() - 1);
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        const int from = bounds[k];
        const int to = bounds[k + 1];
        BlockSpan& span = spans[k];
        span.first = from / scale;
        span.last = (to - 1) / scale;
        if (span.first == span.last) {
            span.firstWeight = static_cast<std::uint32_t>(to - from);
        } else {
            span.firstWeight = static_cast<std::uint32_t>((span.first + 1) * scale - from);
            span.lastWeight = static_cast<std::uint32_t>(to - span.last * scale);
        }
    }
    return spans;
}

// floor(sum / count) for a block of `count` pixels, whose channel sums are at most 255 * count: by one multiplication
// with ceil(2^64 / count) where such sums fit in 32 bits (exact for every 32-bit sum), which is every block of under
// 2^24 pixels; a division otherwise. The counts repeat along a row, so the multiplier is kept.
class BlockMean {
   public:
    void prepare(std::uint64_t count) {
        if (count != mCount) {
            mCount = count;
            mMultiplier = count > 1 && count < (std::uint64_t{1} << 24) ? ~std::uint64_t{0} / count + 1 : 0;
        }
    }
    [[nodiscard]] std::uint32_t operator()(std::uint64_t sum) const {
        if (mMultiplier != 0) {
            return static_cast<std::uint32_t>((static_cast<Wide>(sum) * mMultiplier) >> 64);
        }
        return static_cast<std::uint32_t>(mCount == 1 ? sum : sum / mCount);
    }

   private:
    __extension__ using Wide = unsigned __int128;
    std::uint64_t mCount = 0;
    std::uint64_t mMultiplier = 0;
};

// The weighted box reduction of the scaled decode (see editedPartReduced), rows [firstRow, endRow) of the result
// before the turns. The rows under a block row are added first, each pixel weighted by the rows its square covers
// (one sum per channel and pixel, which vectorises); each block then takes its span of those sums, weighted by the
// columns its edge squares cover.
void reduceScaledRows(const Bitmap& decoded,
                      const std::vector<int>& columnBounds,
                      const std::vector<int>& rowBounds,
                      int scale,
                      std::span<const int> steps,
                      Bitmap& reduced,
                      int firstRow,
                      int endRow) {
    const std::vector<BlockSpan> columns = spansAlong(columnBounds, scale);
    const int firstPixel = columns.front().first;
    const std::size_t pixels = static_cast<std::size_t>(columns.back().last - firstPixel + 1);
    // Per channel and pixel: at most 255 times a block's height in whole-photo rows.
    std::vector<std::uint32_t> sums(3 * pixels);
    std::uint32_t* const red = sums.data();
    std::uint32_t* const green = red + pixels;
    std::uint32_t* const blue = green + pixels;
    std::vector<std::uint32_t> brightened(steps.empty() ? 0 : pixels);
    for (int j = firstRow; j < endRow; ++j) {
        const int top = rowBounds[static_cast<std::size_t>(j)];
        const int bottom = rowBounds[static_cast<std::size_t>(j) + 1];
        std::fill(sums.begin(), sums.end(), 0u);
        for (int v = top / scale; v * scale < bottom; ++v) {
            const auto weight =
                static_cast<std::uint32_t>(std::min(bottom, (v + 1) * scale) - std::max(top, v * scale));
            const std::uint32_t* row = decoded.row(v) + firstPixel;
            if (!steps.empty()) {
                adjustBrightnessStepsOfPixels(row, brightened.data(), pixels, steps);
                row = brightened.data();
            }
            for (std::size_t u = 0; u < pixels; ++u) {
                const std::uint32_t p = row[u];
                red[u] += ((p >> 16) & 0xFFu) * weight;
                green[u] += ((p >> 8) & 0xFFu) * weight;
                blue[u] += (p & 0xFFu) * weight;
            }
        }
        std::uint32_t* out = reduced.row(j);
        const auto height = static_cast<std::uint64_t>(bottom - top);
        BlockMean mean;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const BlockSpan& span = columns[k];
            const auto first = static_cast<std::size_t>(span.first - firstPixel);
            const auto last = static_cast<std::size_t>(span.last - firstPixel);
            std::uint64_t r = static_cast<std::uint64_t>(red[first]) * span.firstWeight;
            std::uint64_t g = static_cast<std::uint64_t>(green[first]) * span.firstWeight;
            std::uint64_t b = static_cast<std::uint64_t>(blue[first]) * span.firstWeight;
            if (last > first) {
                std::uint64_t innerR = 0, innerG = 0, innerB = 0;
                for (std::size_t u = first + 1; u < last; ++u) {
                    innerR += red[u];
                    innerG += green[u];
                    innerB += blue[u];
                }
                const auto full = static_cast<std::uint64_t>(scale);
                r += innerR * full + static_cast<std::uint64_t>(red[last]) * span.lastWeight;
                g += innerG * full + static_cast<std::uint64_t>(green[last]) * span.lastWeight;
                b += innerB * full + static_cast<std::uint64_t>(blue[last]) * span.lastWeight;
            }
            mean.prepare(height * static_cast<std::uint64_t>(columnBounds[k + 1] - columnBounds[k]));
            // The photo is opaque: every square's alpha is 255, and so is the mean of them.
            out[k] = 0xFF000000u | mean(r) << 16 | mean(g) << 8 | mean(b);
        }
    }
}

}  // namespace

PartBlocks partBlocks(int decodedWidth, int decodedHeight, int orientation, const Rect& part, int width, int height) {
    const bool swaps = orientationSwapsSides(orientation);
    const int editedWidth = swaps ? decodedHeight : decodedWidth;
    const int editedHeight = swaps ? decodedWidth : decodedHeight;
    if (part.isEmpty() || part.left < 0 || part.top < 0 || part.right > editedWidth || part.bottom > editedHeight ||
        width <= 0 || height <= 0 || part.width() < width || part.height() < height) {
        throw std::invalid_argument("cannot reduce part (" + std::to_string(part.left) + ", " +
                                    std::to_string(part.top) + ") - (" + std::to_string(part.right) + ", " +
                                    std::to_string(part.bottom) + ") of a " + std::to_string(editedWidth) + " x " +
                                    std::to_string(editedHeight) + " photo to " + std::to_string(width) + " x " +
                                    std::to_string(height));
    }
    // The part on the decoded photo, and the reduction's size there: the result before the turns.
    const Reversals reversed = reversalsOf(orientation);
    const Rect span = swaps ? Rect{part.top, part.left, part.bottom, part.right} : part;
    const Rect region{reversed.x ? decodedWidth - span.right : span.left,
                      reversed.y ? decodedHeight - span.bottom : span.top,
                      reversed.x ? decodedWidth - span.left : span.right,
                      reversed.y ? decodedHeight - span.top : span.bottom};
    return {boundsAlong(reversed.x, region.left, region.width(), swaps ? height : width),
            boundsAlong(reversed.y, region.top, region.height(), swaps ? width : height)};
}

Bitmap editedPartReduced(const Bitmap& decoded,
                         const PhotoEditPlan& plan,
                         const Rect& part,
                         int width,
                         int height,
                         int scale,
                         PhotoSize whole) {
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
    const PartBlocks blocks = partBlocks(whole.width, whole.height, plan.orientation, part, width, height);
    const std::vector<int>& columnBounds = blocks.columnBounds;
    const std::vector<int>& rowBounds = blocks.rowBounds;
    const int reducedWidth = blocks.reducedWidth();
    const int reducedHeight = blocks.reducedHeight();
    const Rect region{columnBounds.front(), rowBounds.front(), columnBounds.back(), rowBounds.back()};

    Bitmap reduced(reducedWidth, reducedHeight);
    const std::span<const int> steps = plan.brightnessSteps;
    if (scale > 1) {
        forEachRowBand(
            reducedHeight,
            static_cast<std::size_t>(region.width()) * region.height() / reducedHeight / scale / scale,
            [&](int firstRow, int endRow) {
                reduceScaledRows(decoded, columnBounds, rowBounds, scale, steps, reduced, firstRow, endRow);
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
