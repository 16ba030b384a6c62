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
// is libheif's own, pixel for pixel. Anything else, anything damaged or beyond maxPixels, and any file whose boxes
// say more than libheif reads (an item located, described or associated twice, a second ipma box, the tiles named
// twice, a second rotation) gives nullopt: the caller then lets libheif decode the file.
//
// In three steps, so that a caller may use the tiles otherwise than as whole planes: the boxes read and checked
// (readHevcGrid), a tile decoded (decodeHevcTile), and the whole grid assembled from those (decodeHevcGrid).

// A run of the file's bytes.
struct FileRange {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Where a tile's coded picture lies in the file.
struct HevcTileSource {
    std::vector<FileRange> data;  // its NAL units, each after its length: these ranges joined
    FileRange configuration;      // its hvcC box's contents, whose parameter sets the decoder takes first
    int nalLengthSize = 4;        // bytes of the length before each NAL unit of data: 1, 2 or 4
};

// What the file says of a phone's grid, checked: everything the decode needs, nothing decoded yet. Every range lies
// in the file and no tile's data is longer than the file, every tile is an hvc1 item of tileWidth x tileHeight, the
// tiles cover the output and every cell begins inside it.
struct HevcGridLayout {
    int width = 0;  // the grid's output size, as stored (before irot)
    int height = 0;
    int columns = 0;
    int rows = 0;
    int tileWidth = 0;  // every tile's coded size (ispe)
    int tileHeight = 0;
    int counterClockwiseTurns = 0;        // irot: quarter turns to apply after the conversion (0..3)
    std::vector<std::size_t> tileOfCell;  // per cell, row by row: its tile's index in tiles
    std::vector<HevcTileSource> tiles;    // the distinct tiles: one named by several cells is one entry
};

// The layout of file's primary image when it is such a grid, within maxPixels (the output and each tile).
[[nodiscard]] std::optional<HevcGridLayout> readHevcGrid(std::span<const std::uint8_t> file, std::uint64_t maxPixels);

class DecodedHevcTile;

// Tile `tile` of a layout read from this file, decoded; nullopt when it is damaged, of another size than the
// layout's, or not 8-bit 4:2:0 full range.
[[nodiscard]] std::optional<DecodedHevcTile> decodeHevcTile(const HevcGridLayout& layout,
                                                            std::span<const std::uint8_t> file,
                                                            std::size_t tile);

// One decoded tile: its 8-bit Y, Cb and Cr planes (4:2:0, full range), which live as long as it does.
class DecodedHevcTile {
   public:
    // Plane c: 0 Y, 1 Cb, 2 Cr.
    [[nodiscard]] const std::uint8_t* plane(int c) const { return mPlane[c]; }
    [[nodiscard]] std::ptrdiff_t stride(int c) const { return mStride[c]; }  // bytes per row
    [[nodiscard]] int width(int c) const { return mWidth[c]; }
    [[nodiscard]] int height(int c) const { return mHeight[c]; }
    // The matrix_coefficients code the tile's VUI gives (ycbcrMatrixFor).
    [[nodiscard]] int matrixCoefficients() const { return mMatrixCoefficients; }

   private:
    friend std::optional<DecodedHevcTile> decodeHevcTile(const HevcGridLayout& layout,
                                                         std::span<const std::uint8_t> file,
                                                         std::size_t tile);
    DecodedHevcTile() = default;

    struct DecoderFree {
        void operator()(void* decoder) const;
    };
    std::unique_ptr<void, DecoderFree> mDecoder;  // libde265's decoder, which holds the picture
    const std::uint8_t* mPlane[3] = {nullptr, nullptr, nullptr};
    std::ptrdiff_t mStride[3] = {0, 0, 0};
    int mWidth[3] = {0, 0, 0};
    int mHeight[3] = {0, 0, 0};
    int mMatrixCoefficients = 0;
};

struct HevcGrid {
    std::unique_ptr<std::uint8_t[]> samples;  // the Y, Cb and Cr planes, one after another
    HeifPlanes planes;                        // pointing into samples; matrix and range as the tiles' VUI say
    int counterClockwiseTurns = 0;            // irot: quarter turns to apply after the conversion (0..3)
};

// The whole grid assembled into one set of planes: readHevcGrid, then each distinct tile decoded once
// (decodeHevcTile) and copied into every cell that names it. tileThreads: how many tiles decode at once (0: one
// per core). nullopt when either part gives it, or when the tiles' matrices differ.
[[nodiscard]] std::optional<HevcGrid> decodeHevcGrid(std::span<const std::uint8_t> file,
                                                     std::uint64_t maxPixels,
                                                     unsigned tileThreads = 0);

}  // namespace tessaly::imaging
