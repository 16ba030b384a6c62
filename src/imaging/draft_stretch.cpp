#include "draft_stretch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaly::imaging {

namespace {

std::string describe(const Rect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

Rect intersect(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Boundary k of n equal steps over `length` pixels, on whole pixels: floor(k * length / n).
int blockBoundary(int k, int length, int n) {
    return static_cast<int>(static_cast<std::int64_t>(k) * length / n);
}

// Exact floor(sum / count) by one multiplication: with m = floor(2^32 / count) + 1 the product is exact for every
// sum up to 255 * count as long as 255 * count^2 < 2^32, which holds for blocks of up to 4104 pixels.
struct BlockDivider {
    std::uint32_t count = 0;
    std::uint64_t multiplier = 0;
    bool exact = false;

    void prepare(std::uint32_t newCount) {
        if (newCount == count) {
            return;
        }
        count = newCount;
        exact = count <= 4104;
        multiplier = (std::uint64_t{1} << 32) / count + 1;
    }
    [[nodiscard]] std::uint32_t operator()(std::uint32_t sum) const {
        return exact ? static_cast<std::uint32_t>((sum * multiplier) >> 32) : sum / count;
    }
};

void copyOneToOne(Bitmap& destination, const Rect& DR, const Rect& clip, const Bitmap& source, const Rect& SR) {
    const int dx = SR.left - DR.left;
    const int dy = SR.top - DR.top;
    const std::size_t bytes = static_cast<std::size_t>(clip.width()) * sizeof(std::uint32_t);
    for (int y = clip.top; y < clip.bottom; ++y) {
        std::memcpy(destination.row(y) + clip.left, source.row(y + dy) + clip.left + dx, bytes);
    }
}

// Box filter: destination pixel (i, j) is the per-channel mean, rounded down, of the source block between the
// column boundaries i and i + 1 and the row boundaries j and j + 1 of SR cut into DRw by DRh equal steps.
void boxReduce(Bitmap& destination, const Rect& DR, const Rect& clip, const Bitmap& source, const Rect& SR) {
    const int srw = SR.width();
    const int srh = SR.height();
    const int drw = DR.width();
    const int drh = DR.height();
    const int firstColumn = clip.left - DR.left;
    const int columns = clip.width();

    // Column boundaries relative to the first used source column.
    std::vector<int> bounds(static_cast<std::size_t>(columns) + 1);
    const int sourceStart = blockBoundary(firstColumn, srw, drw);
    for (int k = 0; k <= columns; ++k) {
        bounds[static_cast<std::size_t>(k)] = blockBoundary(firstColumn + k, srw, drw) - sourceStart;
    }
    const auto used = static_cast<std::size_t>(bounds.back());
    // One running sum per channel and source column, over the rows of the current block.
    std::vector<std::uint32_t> sums(used * 4);
    std::uint32_t* const sumB = sums.data();
    std::uint32_t* const sumG = sumB + used;
    std::uint32_t* const sumR = sumG + used;
    std::uint32_t* const sumA = sumR + used;

    BlockDivider divide;
    for (int y = clip.top; y < clip.bottom; ++y) {
        const int j = y - DR.top;
        const int rowBegin = blockBoundary(j, srh, drh);
        const int rowEnd = blockBoundary(j + 1, srh, drh);
        std::fill(sums.begin(), sums.end(), 0u);
        for (int r = rowBegin; r < rowEnd; ++r) {
            const std::uint32_t* in = source.row(SR.top + r) + SR.left + sourceStart;
            for (std::size_t c = 0; c < used; ++c) {
                const std::uint32_t p = in[c];
                sumB[c] += p & 0xFFu;
                sumG[c] += (p >> 8) & 0xFFu;
                sumR[c] += (p >> 16) & 0xFFu;
                sumA[c] += p >> 24;
            }
        }
        const auto blockRows = static_cast<std::uint32_t>(rowEnd - rowBegin);
        std::uint32_t* out = destination.row(y) + clip.left;
        for (int k = 0; k < columns; ++k) {
            const auto c0 = static_cast<std::size_t>(bounds[static_cast<std::size_t>(k)]);
            const auto c1 = static_cast<std::size_t>(bounds[static_cast<std::size_t>(k) + 1]);
            std::uint32_t b = 0, g = 0, r = 0, a = 0;
            for (std::size_t c = c0; c < c1; ++c) {
                b += sumB[c];
                g += sumG[c];
                r += sumR[c];
                a += sumA[c];
            }
            divide.prepare(static_cast<std::uint32_t>(c1 - c0) * blockRows);
            out[k] = (divide(a) << 24) | (divide(r) << 16) | (divide(g) << 8) | divide(b);
        }
    }
}

// Where destination pixel k of n samples a source of `length` pixels starting at `start`, in 1/256 pixel,
// clamped to the source bitmap [0, limit).
struct Tap {
    int near = 0;
    int far = 0;
    std::uint32_t weight = 0;  // of `far`, 0..255
};

std::vector<Tap> bilinearTaps(int first, int count, int n, int length, int start, int limit) {
    std::vector<Tap> taps(static_cast<std::size_t>(count));
    const double step = static_cast<double>(length) / n;
    const long maxFixed = static_cast<long>(limit - 1) * 256;
    for (int k = 0; k < count; ++k) {
        const double position = (first + k + 0.5) * step + start - 0.5;
        const long fixed = std::clamp(static_cast<long>(std::floor(position * 256.0)), 0L, maxFixed);
        Tap& tap = taps[static_cast<std::size_t>(k)];
        tap.near = static_cast<int>(fixed >> 8);
        tap.far = std::min(tap.near + 1, limit - 1);
        tap.weight = static_cast<std::uint32_t>(fixed & 0xFF);
    }
    return taps;
}

void bilinear(Bitmap& destination, const Rect& DR, const Rect& clip, const Bitmap& source, const Rect& SR) {
    const std::vector<Tap> xs =
        bilinearTaps(clip.left - DR.left, clip.width(), DR.width(), SR.width(), SR.left, source.width());
    const std::vector<Tap> ys =
        bilinearTaps(clip.top - DR.top, clip.height(), DR.height(), SR.height(), SR.top, source.height());
    for (int y = clip.top; y < clip.bottom; ++y) {
        const Tap& ty = ys[static_cast<std::size_t>(y - clip.top)];
        const std::uint32_t* upper = source.row(ty.near);
        const std::uint32_t* lower = source.row(ty.far);
        const std::uint32_t wy = ty.weight;
        std::uint32_t* out = destination.row(y) + clip.left;
        for (int k = 0; k < clip.width(); ++k) {
            const Tap& tx = xs[static_cast<std::size_t>(k)];
            const std::uint32_t wx = tx.weight;
            const std::uint32_t p00 = upper[tx.near], p01 = upper[tx.far];
            const std::uint32_t p10 = lower[tx.near], p11 = lower[tx.far];
            std::uint32_t pixel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const std::uint32_t top = ((p00 >> shift) & 0xFFu) * (256 - wx) + ((p01 >> shift) & 0xFFu) * wx;
                const std::uint32_t bottom = ((p10 >> shift) & 0xFFu) * (256 - wx) + ((p11 >> shift) & 0xFFu) * wx;
                const std::uint32_t value = (top * (256 - wy) + bottom * wy + 32768u) >> 16;
                pixel |= value << shift;
            }
            out[k] = pixel;
        }
    }
}

}  // namespace

void draftStretch(Bitmap& destination, const Rect& DR, const Bitmap& source, const Rect& SR) {
    if (SR.isEmpty()) {
        return;
    }
    if (SR.left < 0 || SR.top < 0 || SR.right > source.width() || SR.bottom > source.height()) {
        throw std::invalid_argument("draftStretch: source rectangle " + describe(SR) + " is not inside the " +
                                    std::to_string(source.width()) + " x " + std::to_string(source.height()) +
                                    " source");
    }
    if (DR.isEmpty()) {
        return;
    }
    const Rect clip = intersect(DR, {0, 0, destination.width(), destination.height()});
    if (clip.isEmpty()) {
        return;
    }
    if (DR.width() == SR.width() && DR.height() == SR.height()) {
        copyOneToOne(destination, DR, clip, source, SR);
    } else if (DR.width() > SR.width() || DR.height() > SR.height()) {
        bilinear(destination, DR, clip, source, SR);
    } else {
        boxReduce(destination, DR, clip, source, SR);
    }
}

}  // namespace tessaly::imaging
