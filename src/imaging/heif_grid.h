#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "heif_planes.h"

namespace tessaly::imaging {

// Phones store a photo as a grid of small HEVC tiles (an iPhone's 12 MP photo is 48 tiles of 512 x 512). libheif
// decodes such a grid by converting every tile to RGB planes and pasting them into a whole RGB image, which costs
// as much as decoding the tiles. This decodes the tiles itself with libde265, one tile per core, straight into
// one set of YCbCr planes, which heif_planes.h then converts (whole or reduced) in a single pass.
//
// Only the case phones write is taken: the primary item a 'grid' of 'hvc1' tiles of 8-bit full-range 4:2:0
// samples, all of one size, with no transformation but a rotation (irot) and no transparency; there the result
// is libheif's own, pixel for pixel. Anything else, and anything
// damaged or beyond maxPixels, gives nullopt: the caller then lets libheif decode the file.

struct HevcGrid {
    std::unique_ptr<std::uint8_t[]> samples;  // the Y, Cb and Cr planes, one after another
    HeifPlanes planes;                        // pointing into samples; matrix and range as the tiles' VUI say
    int counterClockwiseTurns = 0;            // irot: quarter turns to apply after the conversion (0..3)
};

// tileThreads: how many tiles decode at once (0: one per core).
[[nodiscard]] std::optional<HevcGrid> decodeHevcGrid(std::span<const std::uint8_t> file,
                                                     std::uint64_t maxPixels,
                                                     unsigned tileThreads = 0);

}  // namespace tessaly::imaging
