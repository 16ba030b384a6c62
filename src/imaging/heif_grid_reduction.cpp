#include "imaging/heif_grid_reduction.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "imaging/brightness.h"
#include "imaging/heif_planes.h"
#include "imaging/parallel_items.h"

namespace tessaly::imaging {

namespace {

// For each pixel of an axis inside the bounds, the block it falls in.
std::vector<int> blockOfPixel(const std::vector<int>& bounds) {
    std::vector<int> blocks(static_cast<std::size_t>(bounds.back() - bounds.front()));
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        std::fill(blocks.begin() + (bounds[k] - bounds.front()),
                  blocks.begin() + (bounds[k + 1] - bounds.front()),
                  static_cast<int>(k));
    }
    return blocks;
}

// The mean of a block's channel sums, rounded as asked, as an opaque pixel.
std::uint32_t meanOf(const std::uint64_t* sum, std::uint64_t count, BlockRounding rounding) {
    const std::uint64_t bias = rounding == BlockRounding::Nearest ? count / 2 : 0;
    return 0xFF000000u | static_cast<std::uint32_t>((sum[0] + bias) / count) << 16 |
           static_cast<std::uint32_t>((sum[1] + bias) / count) << 8 |
           static_cast<std::uint32_t>((sum[2] + bias) / count);
}

// Which blocks of an axis lie across a boundary between pieces (tiles): those take sums from more than one piece and
// are kept until every piece is added; every other block is made by the one piece it lies in.
std::vector<int> sharedIndexAlong(const std::vector<int>& bounds, int pieceLength, int& count) {
    std::vector<int> index(bounds.size() - 1, -1);
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        if (bounds[k] / pieceLength != (bounds[k + 1] - 1) / pieceLength) {
            index[k] = count++;
        }
    }
    return index;
}

// The blocks of the result: each made at once by the one piece it lies in, or, lying across pieces, summed here from
// each and made at the end.
class GridBlocks {
   public:
    GridBlocks(const GridReduction& reduction, int pieceWidth, int pieceHeight)
        : mReduction(reduction),
          mResult(static_cast<int>(reduction.columnBounds.size()) - 1,
                  static_cast<int>(reduction.rowBounds.size()) - 1) {
        mSharedColumn = sharedIndexAlong(reduction.columnBounds, pieceWidth, mSharedColumns);
        mSharedRow = sharedIndexAlong(reduction.rowBounds, pieceHeight, mSharedRows);
        // Blocks across a column boundary, in any row; then blocks across a row boundary only.
        mShared.resize((static_cast<std::size_t>(mSharedColumns) * static_cast<std::size_t>(mResult.height()) +
                        static_cast<std::size_t>(mSharedRows) * static_cast<std::size_t>(mResult.width())) *
                       3);
    }

    [[nodiscard]] std::uint64_t count(int column, int row) const {
        const std::vector<int>& x = mReduction.columnBounds;
        const std::vector<int>& y = mReduction.rowBounds;
        return static_cast<std::uint64_t>(x[static_cast<std::size_t>(column) + 1] -
                                          x[static_cast<std::size_t>(column)]) *
               static_cast<std::uint64_t>(y[static_cast<std::size_t>(row) + 1] - y[static_cast<std::size_t>(row)]);
    }

    // Where a shared block's sums are kept; null for a block one piece makes.
    [[nodiscard]] std::size_t sharedSlot(int column, int row) const {
        const int c = mSharedColumn[static_cast<std::size_t>(column)];
        if (c >= 0) {
            return (static_cast<std::size_t>(c) * static_cast<std::size_t>(mResult.height()) +
                    static_cast<std::size_t>(row)) *
                   3;
        }
        const int r = mSharedRow[static_cast<std::size_t>(row)];
        if (r >= 0) {
            return ((static_cast<std::size_t>(mSharedColumns) * static_cast<std::size_t>(mResult.height())) +
                    static_cast<std::size_t>(r) * static_cast<std::size_t>(mResult.width()) +
                    static_cast<std::size_t>(column)) *
                   3;
        }
        return kNotShared;
    }

    // A piece's sums of the blocks it touches: the ones it alone makes are made, the others added to the shared.
    struct Contribution {
        std::size_t slot;
        std::uint64_t sum[3];
    };
    void make(int column, int row, const std::uint64_t* sum) {
        mResult.row(row)[column] = meanOf(sum, count(column, row), mReduction.rounding);
    }
    void addShared(const std::vector<Contribution>& contributions) {
        const std::lock_guard<std::mutex> hold(mLock);
        for (const Contribution& c : contributions) {
            for (int i = 0; i < 3; ++i) {
                mShared[c.slot + static_cast<std::size_t>(i)] += c.sum[i];
            }
        }
    }

    // The result, once every piece is added.
    Bitmap finish() {
        for (int j = 0; j < mResult.height(); ++j) {
            for (int k = 0; k < mResult.width(); ++k) {
                const std::size_t slot = sharedSlot(k, j);
                if (slot != kNotShared) {
                    make(k, j, mShared.data() + slot);
                }
            }
        }
        return std::move(mResult);
    }

    static constexpr std::size_t kNotShared = static_cast<std::size_t>(-1);

   private:
    const GridReduction& mReduction;
    Bitmap mResult;
    std::vector<int> mSharedColumn;
    std::vector<int> mSharedRow;
    int mSharedColumns = 0;
    int mSharedRows = 0;
    std::mutex mLock;
    std::vector<std::uint64_t> mShared;
};

// The part of the grid a piece of planes (a tile at its cell, or the whole grid) covers, added block row by block row.
class PieceAdder {
   public:
    PieceAdder(const GridReduction& reduction,
               const std::vector<int>& blockOfColumn,
               const std::vector<int>& blockOfRow,
               GridBlocks& blocks)
        : mReduction(reduction), mBlockOfColumn(blockOfColumn), mBlockOfRow(blockOfRow), mBlocks(blocks) {}

    // planes is a piece of the grid whose pixel (0, 0) is the grid's (left, top); only the part inside the grid
    // (width x height) and inside the bounds is read.
    void add(const HeifPlanes& planes, int left, int top, int gridWidth, int gridHeight) {
        const std::vector<int>& columns = mReduction.columnBounds;
        const std::vector<int>& rows = mReduction.rowBounds;
        const int x0 = std::max(left, columns.front());
        const int x1 = std::min({left + planes.width, gridWidth, columns.back()});
        const int y0 = std::max(top, rows.front());
        const int y1 = std::min({top + planes.height, gridHeight, rows.back()});
        if (x0 >= x1 || y0 >= y1) {
            return;
        }
        const int firstColumn = mBlockOfColumn[static_cast<std::size_t>(x0 - columns.front())];
        const int blockColumns = mBlockOfColumn[static_cast<std::size_t>(x1 - 1 - columns.front())] - firstColumn + 1;
        // A block row's sums: at most 255 times a piece's pixels, which fit in 64 bits whatever the piece.
        std::vector<std::uint64_t> sums(static_cast<std::size_t>(blockColumns) * 3);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(x1 - x0));
        std::vector<int> blockOfRun(pixels.size());
        for (int x = x0; x < x1; ++x) {
            blockOfRun[static_cast<std::size_t>(x - x0)] =
                mBlockOfColumn[static_cast<std::size_t>(x - columns.front())] - firstColumn;
        }
        PlanesRowConverter converter(planes.width);
        std::vector<GridBlocks::Contribution> shared;
        int y = y0;
        while (y < y1) {
            const int row = mBlockOfRow[static_cast<std::size_t>(y - rows.front())];
            const int rowEnd = std::min(y1, rows[static_cast<std::size_t>(row) + 1]);
            std::fill(sums.begin(), sums.end(), 0u);
            for (; y < rowEnd; ++y) {
                addRow(converter.row(planes, y - top) + (x0 - left), pixels, blockOfRun, sums);
            }
            for (int k = 0; k < blockColumns; ++k) {
                const std::uint64_t* sum = sums.data() + 3 * static_cast<std::size_t>(k);
                const std::size_t slot = mBlocks.sharedSlot(firstColumn + k, row);
                if (slot == GridBlocks::kNotShared) {
                    mBlocks.make(firstColumn + k, row, sum);
                } else {
                    shared.push_back({slot, {sum[0], sum[1], sum[2]}});
                }
            }
        }
        mBlocks.addShared(shared);
    }

   private:
    // One row of the piece: converted to sRGB and brightened as asked, then summed into its blocks.
    void addRow(const std::uint32_t* converted,
                std::vector<std::uint32_t>& pixels,
                const std::vector<int>& blockOfRun,
                std::vector<std::uint64_t>& sums) const {
        std::copy(converted, converted + pixels.size(), pixels.begin());
        if (mReduction.conversion != nullptr) {
            convertPixelsInPlace(*mReduction.conversion, pixels.data(), pixels.size());
        }
        if (!mReduction.brightnessSteps.empty()) {
            adjustBrightnessStepsOfPixels(pixels.data(), pixels.data(), pixels.size(), mReduction.brightnessSteps);
        }
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::uint32_t p = pixels[i];
            std::uint64_t* sum = sums.data() + 3 * static_cast<std::size_t>(blockOfRun[i]);
            sum[0] += (p >> 16) & 0xFFu;
            sum[1] += (p >> 8) & 0xFFu;
            sum[2] += p & 0xFFu;
        }
    }

    const GridReduction& mReduction;
    const std::vector<int>& mBlockOfColumn;
    const std::vector<int>& mBlockOfRow;
    GridBlocks& mBlocks;
};

// A decoded tile's planes as a piece of the grid, with its matrix.
HeifPlanes planesOf(const DecodedHevcTile& tile, const HevcGridLayout& layout) {
    HeifPlanes planes;
    planes.width = layout.tileWidth;
    planes.height = layout.tileHeight;
    for (int c = 0; c < 3; ++c) {
        planes.plane[c] = tile.plane(c);
        planes.stride[c] = tile.stride(c);
    }
    planes.matrix = ycbcrMatrixFor(tile.matrixCoefficients(), true);
    return planes;
}

}  // namespace

std::optional<Bitmap> reduceHevcGrid(const HevcGridLayout& layout,
                                     std::span<const std::uint8_t> file,
                                     const GridReduction& reduction) {
    const std::vector<int>& columns = reduction.columnBounds;
    const std::vector<int>& rows = reduction.rowBounds;
    if (columns.size() < 2 || rows.size() < 2 || columns.front() < 0 || rows.front() < 0 ||
        columns.back() > layout.width || rows.back() > layout.height) {
        return std::nullopt;
    }
    const std::vector<int> blockOfColumn = blockOfPixel(columns);
    const std::vector<int> blockOfRow = blockOfPixel(rows);
    const bool whole = layout.tileWidth % 2 != 0 || layout.tileHeight % 2 != 0;
    GridBlocks blocks(reduction, whole ? layout.width : layout.tileWidth, whole ? layout.height : layout.tileHeight);
    PieceAdder adder(reduction, blockOfColumn, blockOfRow, blocks);

    if (whole) {
        // Tiles of odd sides share chroma samples with their neighbours once assembled: the whole grid it is.
        const std::optional<HevcGrid> grid =
            decodeHevcGrid(file, static_cast<std::uint64_t>(layout.width) * layout.height);
        if (!grid) {
            return std::nullopt;
        }
        adder.add(grid->planes, 0, 0, layout.width, layout.height);
    } else {
        std::vector<std::vector<std::size_t>> cellsOfTile(layout.tiles.size());
        for (std::size_t cell = 0; cell < layout.tileOfCell.size(); ++cell) {
            cellsOfTile[layout.tileOfCell[cell]].push_back(cell);
        }
        // Only the tiles some cell inside the bounds names are decoded.
        std::vector<std::size_t> wanted;
        for (std::size_t tile = 0; tile < cellsOfTile.size(); ++tile) {
            const bool inside = std::any_of(cellsOfTile[tile].begin(), cellsOfTile[tile].end(), [&](std::size_t cell) {
                const int left = static_cast<int>(cell % static_cast<std::size_t>(layout.columns)) * layout.tileWidth;
                const int top = static_cast<int>(cell / static_cast<std::size_t>(layout.columns)) * layout.tileHeight;
                return left < columns.back() && left + layout.tileWidth > columns.front() && top < rows.back() &&
                       top + layout.tileHeight > rows.front();
            });
            if (inside) {
                wanted.push_back(tile);
            }
        }
        // Every tile's matrix must be the first one's, as when the grid is assembled.
        std::atomic<bool> usable{true};
        std::atomic<int> matrixCode{-1};
        forEachItemOnAllCores(wanted.size(), [&](std::size_t i) {
            if (!usable.load()) {
                return;
            }
            const std::optional<DecodedHevcTile> decoded = decodeHevcTile(layout, file, wanted[i]);
            if (!decoded) {
                usable = false;
                return;
            }
            int expected = -1;
            matrixCode.compare_exchange_strong(expected, decoded->matrixCoefficients());
            if (matrixCode.load() != decoded->matrixCoefficients()) {
                usable = false;
                return;
            }
            const HeifPlanes planes = planesOf(*decoded, layout);
            for (const std::size_t cell : cellsOfTile[wanted[i]]) {
                adder.add(planes,
                          static_cast<int>(cell % static_cast<std::size_t>(layout.columns)) * layout.tileWidth,
                          static_cast<int>(cell / static_cast<std::size_t>(layout.columns)) * layout.tileHeight,
                          layout.width,
                          layout.height);
            }
        });
        if (!usable.load()) {
            return std::nullopt;
        }
    }
    if (reduction.conversion != nullptr) {
        notePictureConverted();
    }

    return blocks.finish();
}

}  // namespace tessaly::imaging
