#include "edit/quarter_turns.h"

#include <algorithm>
#include <cstdint>

#include "edit/parallel_bands.h"

namespace tessaly::edit {

namespace {

// A turn reads along rows and writes along columns; walking in tiles keeps both the source lines and the
// destination lines of one tile in the first-level cache (32 x 32 pixels = 4 KB each side).
constexpr int kTile = 32;

// Writes destination rows [first, end) of a turned copy. For the clockwise turn, destination (dx, dy) comes from
// source (dy, H - 1 - dx); counter-clockwise from source (W - 1 - dy, dx).
void turnRows(const imaging::Bitmap& source, imaging::Bitmap& destination, bool clockwise, int first, int end) {
    const int W = source.width();
    const int H = source.height();
    const int destWidth = destination.width();  // == H
    for (int ty = first; ty < end; ty += kTile) {
        const int tyEnd = std::min(ty + kTile, end);
        for (int tx = 0; tx < destWidth; tx += kTile) {
            const int txEnd = std::min(tx + kTile, destWidth);
            for (int dy = ty; dy < tyEnd; ++dy) {
                std::uint32_t* out = destination.row(dy);
                if (clockwise) {
                    const int sx = dy;
                    for (int dx = tx; dx < txEnd; ++dx) {
                        out[dx] = source.row(H - 1 - dx)[sx];
                    }
                } else {
                    const int sx = W - 1 - dy;
                    for (int dx = tx; dx < txEnd; ++dx) {
                        out[dx] = source.row(dx)[sx];
                    }
                }
            }
        }
    }
}

imaging::Bitmap turned(const imaging::Bitmap& source, bool clockwise) {
    imaging::Bitmap destination(source.height(), source.width());
    if (source.isEmpty()) {
        return destination;
    }
    // Bands are whole tile rows, so no two threads write the same cache lines.
    const int tileRows = (destination.height() + kTile - 1) / kTile;
    forEachRowBand(tileRows, static_cast<std::size_t>(destination.width()) * kTile, [&](int first, int end) {
        turnRows(source, destination, clockwise, first * kTile, std::min(end * kTile, destination.height()));
    });
    return destination;
}

}  // namespace

imaging::Bitmap rotatedClockwise(const imaging::Bitmap& source) { return turned(source, true); }

imaging::Bitmap rotatedCounterClockwise(const imaging::Bitmap& source) { return turned(source, false); }

void mirrorHorizontallyInPlace(imaging::Bitmap& bitmap) {
    forEachRowBand(bitmap.height(), static_cast<std::size_t>(bitmap.width()), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            std::reverse(bitmap.row(y), bitmap.row(y) + bitmap.width());
        }
    });
}

void mirrorVerticallyInPlace(imaging::Bitmap& bitmap) {
    const int half = bitmap.height() / 2;
    forEachRowBand(half, static_cast<std::size_t>(bitmap.width()), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            std::swap_ranges(bitmap.row(y), bitmap.row(y) + bitmap.width(), bitmap.row(bitmap.height() - 1 - y));
        }
    });
}

}  // namespace tessaly::edit
