#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/colour_profile.h"
#include "imaging/heif_grid.h"
#include "imaging/resample.h"

namespace tessaly::imaging {

// A phone's grid of HEVC tiles reduced by the box filter tile by tile, never assembled: each distinct tile is decoded
// once (on the cores other work leaves free), its samples made RGB by libheif's arithmetic (heif_planes.h), each
// pixel converted to sRGB and brightened when asked, and added into the sums of the blocks it falls in. Besides the
// result, nothing larger than a tile and the sums is held, whatever the grid's size: a 16384 x 12032 grid of one tile
// repeated costs what its tiles do. The result is the very box reduction of the same pixels made whole.

// What to make of the grid's pixels, as stored (before its irot).
struct GridReduction {
    std::vector<int> columnBounds;                 // block boundaries along x, rising, inside the grid
    std::vector<int> rowBounds;                    // along y
    BlockRounding rounding = BlockRounding::Down;  // of each block's mean
    const ColourConversion* conversion = nullptr;  // each pixel, before it is counted; none: as decoded
    std::span<const int> brightnessSteps;          // each pixel, after the conversion
};

// The (columnBounds.size() - 1) x (rowBounds.size() - 1) blocks' means, opaque. nullopt when a tile does not decode
// as the layout says or the tiles' matrices differ: the caller then lets libheif decode the file.
[[nodiscard]] std::optional<Bitmap> reduceHevcGrid(const HevcGridLayout& layout,
                                                   std::span<const std::uint8_t> file,
                                                   const GridReduction& reduction);

}  // namespace tessaly::imaging
