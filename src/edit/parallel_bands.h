#pragma once

#include <cstddef>
#include <functional>

namespace tessaly::edit {

// Splits rows [0, rowCount) into contiguous bands and runs work(firstRow, endRow) for each, one band per core,
// on std::threads joined before returning. Small jobs (under minPixelsPerBand per band) run on fewer threads,
// down to the calling thread alone. An exception from any band is rethrown after all bands finished.
void forEachRowBand(int rowCount,
                    std::size_t pixelsPerRow,
                    const std::function<void(int, int)>& work,
                    std::size_t minPixelsPerBand = 1u << 16);

}  // namespace tessaly::edit
