#pragma once

#include <optional>
#include <string>
#include <vector>

#include "imaging/bitmap.h"

namespace tessaly::testing {

// Makes the thumbnails of paths (browse::makeThumbnail) on threadCount threads (0: one per core), results in the
// order of paths, and returns when all are made: many thumbnails made at once, as the photo list makes them. An empty
// entry stands for a file that gave no thumbnail.
[[nodiscard]] std::vector<std::optional<imaging::Bitmap>> makeThumbnails(const std::vector<std::string>& paths,
                                                                         unsigned threadCount = 0);

}  // namespace tessaly::testing
