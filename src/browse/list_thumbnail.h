#pragma once

#include <optional>
#include <string>

#include "browse/thumbnail_cache.h"
#include "imaging/bitmap.h"

namespace tessaly::browse {

// The picture the thumbnail list shows for the photo at path, fitting bound x bound, by way of the shared desktop
// thumbnail cache (null: no cache): a valid entry is used as it is; otherwise the photo is decoded once at the
// scale that covers both the list's box and the cache entry's (normal/ for the list's own box, large/ for a
// denser screen's), the entry is written for the next visit (and for every other program), and the list's
// picture is reduced from the same decode. A photo that gives no thumbnail is recorded as a failure,
// so the next visit does not try it again until the file changes. Empty for such a photo (the list shows its
// placeholder). Never throws.
[[nodiscard]] std::optional<imaging::Bitmap> makeListThumbnail(const std::string& path,
                                                               int bound,
                                                               const ThumbnailCache* cache) noexcept;

}  // namespace tessaly::browse
