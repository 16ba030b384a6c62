// A phone's HEIC grid is read box by box by our own reader (heif_grid.h), before libheif sees the file: whatever
// the boxes say, it must stay inside the file, give a layout that holds to what it promises or nullopt, and
// assemble planes of exactly that layout.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imaging/decode_limits.h"
#include "imaging/heif_grid.h"
#include "photo_fuzz_checks.h"

namespace {

using tessaly::fuzz::require;
using tessaly::imaging::FileRange;
using tessaly::imaging::HevcGridLayout;

// Decoded only up to a few tiles of a phone's size, so that each run stays short; read at the decoders' own cap.
constexpr std::uint64_t kFuzzGridPixels = 2'200'000;

bool inFile(std::span<const std::uint8_t> file, const FileRange& range) {
    return range.offset <= file.size() && range.length <= file.size() - range.offset;
}

void checkLayout(const HevcGridLayout& layout, std::span<const std::uint8_t> file, std::uint64_t maxPixels) {
    require(layout.width > 0 && layout.height > 0 && layout.width <= 65535 && layout.height <= 65535);
    require(static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height) <= maxPixels);
    require(layout.columns >= 1 && layout.columns <= 256 && layout.rows >= 1 && layout.rows <= 256);
    require(layout.tileWidth > 0 && layout.tileHeight > 0);
    require(static_cast<std::uint64_t>(layout.tileWidth) * static_cast<std::uint64_t>(layout.tileHeight) <= maxPixels);
    // The tiles cover the output, and every cell begins inside it.
    require(static_cast<std::uint64_t>(layout.tileWidth) * static_cast<std::uint64_t>(layout.columns) >=
            static_cast<std::uint64_t>(layout.width));
    require(static_cast<std::uint64_t>(layout.tileHeight) * static_cast<std::uint64_t>(layout.rows) >=
            static_cast<std::uint64_t>(layout.height));
    require(static_cast<std::uint64_t>(layout.tileWidth) * static_cast<std::uint64_t>(layout.columns - 1) <
            static_cast<std::uint64_t>(layout.width));
    require(static_cast<std::uint64_t>(layout.tileHeight) * static_cast<std::uint64_t>(layout.rows - 1) <
            static_cast<std::uint64_t>(layout.height));
    require(layout.counterClockwiseTurns >= 0 && layout.counterClockwiseTurns <= 3);
    // Every cell names a tile, and every tile is named.
    require(layout.tileOfCell.size() ==
            static_cast<std::size_t>(layout.columns) * static_cast<std::size_t>(layout.rows));
    std::vector<bool> named(layout.tiles.size(), false);
    for (const std::size_t tile : layout.tileOfCell) {
        require(tile < layout.tiles.size());
        named[tile] = true;
    }
    for (std::size_t tile = 0; tile < layout.tiles.size(); ++tile) {
        require(named[tile]);
        const auto& source = layout.tiles[tile];
        require(source.nalLengthSize == 1 || source.nalLengthSize == 2 || source.nalLengthSize == 4);
        require(inFile(file, source.configuration));
        require(!source.data.empty());
        // A tile's data is never longer than the file it comes from.
        std::size_t length = 0;
        for (const FileRange& range : source.data) {
            require(inFile(file, range) && range.length > 0);
            length += range.length;
        }
        require(length <= file.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    const std::optional<HevcGridLayout> layout =
        tessaly::imaging::readHevcGrid(file, tessaly::imaging::kMaxDecodePixels);
    if (layout) {
        checkLayout(*layout, file, tessaly::imaging::kMaxDecodePixels);
        require(!tessaly::imaging::decodeHevcTile(*layout, file, layout->tiles.size()));
    }
    const std::optional<tessaly::imaging::HevcGrid> grid = tessaly::imaging::decodeHevcGrid(file, kFuzzGridPixels, 1);
    if (!grid) {
        return 0;
    }
    // Decoded from the layout read above: its size and turns, and every sample of the planes inside them.
    require(layout &&
            static_cast<std::uint64_t>(layout->width) * static_cast<std::uint64_t>(layout->height) <= kFuzzGridPixels);
    const tessaly::imaging::HeifPlanes& planes = grid->planes;
    require(planes.width == layout->width && planes.height == layout->height);
    require(grid->counterClockwiseTurns == layout->counterClockwiseTurns);
    require(planes.chromaShiftX == 1 && planes.chromaShiftY == 1);
    unsigned sum = 0;
    for (int c = 0; c < 3; ++c) {
        const int width = c == 0 ? planes.width : (planes.width + 1) / 2;
        const int height = c == 0 ? planes.height : (planes.height + 1) / 2;
        require(planes.plane[c] != nullptr && planes.stride[c] >= width);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                sum += planes.plane[c][static_cast<std::ptrdiff_t>(y) * planes.stride[c] + x];
            }
        }
    }
    volatile unsigned keep = sum;
    (void)keep;
    return 0;
}
