#pragma once

#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/rect.h"

namespace tessaly::imaging {

// The resampling filters of every picture made smaller or larger: the box reduction (thumbnails, the print's
// draft stretch, a HEIF grid reduced while it is converted), bilinear (the draft stretch's enlargement) and
// nearest neighbour (the order's thumbnail). Each one's rounding is fixed here, so that every caller of a filter
// gets the same pixels.

// How a block's mean is rounded: down (the draft stretch; a reduction before a colour conversion) or to the
// nearest, halves up (the thumbnails).
enum class BlockRounding { Down, Nearest };

// Boundary k of n equal blocks over `length` pixels, on whole pixels: floor(k * length / n).
[[nodiscard]] inline int blockBoundary(int k, int length, int n) {
    return static_cast<int>(static_cast<std::int64_t>(k) * length / n);
}

// The same boundary counted from the other end: the blocks of a mirrored row, in the row's own order,
// length - blockBoundary(n - k, length, n).
[[nodiscard]] inline int mirroredBlockBoundary(int k, int length, int n) {
    return length - blockBoundary(n - k, length, n);
}

// The box reduction of one band of destination rows, fed one source row at a time, for callers that make their
// source rows on the way (the HEIF conversion). Destination columns firstColumn .. firstColumn + columns of
// destinationWidth blocks over sourceWidth source columns: column k is the per-channel mean, rounded as asked,
// of source columns [blockBoundary(k), blockBoundary(k + 1)) of the rows added since the last clear(). The alpha
// byte is a channel like the others.
class BoxRowReducer {
   public:
    BoxRowReducer(int firstColumn, int columns, int destinationWidth, int sourceWidth, BlockRounding rounding);
    // The same with the blocks given: column k is the mean of source columns [bounds[k], bounds[k + 1]), the
    // bounds rising, at least one column apart.
    BoxRowReducer(const std::vector<int>& bounds, BlockRounding rounding);

    // The first source column of the band's blocks, and how many source columns from it they cover: the row
    // given to add() starts at that column.
    [[nodiscard]] int sourceStart() const noexcept { return mSourceStart; }
    [[nodiscard]] int sourceColumns() const noexcept { return static_cast<int>(mUsed); }

    void clear();
    void add(const std::uint32_t* sourceRow);
    // Writes the band's `columns` means, the block being `blockRows` source rows high (the rows added).
    void finish(std::uint32_t* out, int blockRows) const;

   private:
    // Blocks at least this many source columns wide on average are summed a block at a time.
    static constexpr std::size_t kWideBlock = 8;

    std::vector<int> mBounds;          // block boundaries relative to mSourceStart
    std::vector<std::uint32_t> mSums;  // running sums: per channel plane and source column, or per block (wide)
    std::size_t mUsed = 0;
    bool mWide = false;
    int mSourceStart = 0;
    BlockRounding mRounding;
};

// Box filter: destination pixel (i, j) of destinationRect is the per-channel mean, rounded as asked, of the
// source block between column boundaries i and i + 1 and row boundaries j and j + 1 of sourceRect cut into
// destinationRect's width by height equal blocks. Only the part inside clip (which must lie inside both
// destinationRect and destination) is written. sourceRect lies inside source and is no smaller than
// destinationRect on either side; neither is empty.
void boxReduceInto(Bitmap& destination,
                   const Rect& destinationRect,
                   const Rect& clip,
                   const Bitmap& source,
                   const Rect& sourceRect,
                   BlockRounding rounding);

// source reduced to width x height (each clamped to the source's) by the box filter; empty for an empty source or
// a size that is not positive.
[[nodiscard]] Bitmap boxReduced(const Bitmap& source, int width, int height, BlockRounding rounding);

// Bilinear: destination pixel k of n over sourceRect's `length` samples the source at (k + 0.5) * length / n
// + start - 0.5, in 1/256 pixel, clamped to the source bitmap; the four neighbours are weighted by those 1/256
// fractions and the result rounded to the nearest. Written only inside clip (as for boxReduceInto).
void bilinearStretchInto(
    Bitmap& destination, const Rect& destinationRect, const Rect& clip, const Bitmap& source, const Rect& sourceRect);

// Nearest neighbour: the whole source drawn into destinationRect (which lies inside destination); destination
// pixel k copies source pixel floor(k * step), step = source side / destinationRect's side held in single
// precision and the product formed in extended precision, clamped to the last source pixel.
void nearestStretchInto(Bitmap& destination, const Rect& destinationRect, const Bitmap& source);

}  // namespace tessaly::imaging
