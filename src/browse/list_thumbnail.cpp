#include "browse/list_thumbnail.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "browse/thumbnail.h"
#include "imaging/photo_decoder.h"
#include "imaging/photo_file.h"
#include "imaging/photo_format.h"

namespace tessaly::browse {

namespace {

imaging::Bitmap reducedToFit(const imaging::Bitmap& picture, int bound) {
    const imaging::PhotoSize size = imaging::fitWithin(picture.width(), picture.height(), bound);
    if (size.width == picture.width() && size.height == picture.height()) {
        return picture;
    }
    return boxReduce(picture, size.width, size.height);
}

// What the cache entry records as the photo's type, read from the file's first bytes as the decoder reads them;
// empty when the file has gone meanwhile.
std::string mimeTypeOf(const std::string& path) {
    try {
        const imaging::PhotoFile file(path, 0);
        return std::string(imaging::photoMimeType(file.readHead(imaging::kPhotoFormatHeadBytes)));
    } catch (const std::runtime_error&) {
        return {};
    }
}

}  // namespace

std::optional<imaging::Bitmap> makeListThumbnail(const std::string& path,
                                                 int bound,
                                                 const ThumbnailCache* cache) noexcept {
    try {
        const std::optional<FileStamp> stamp = cache != nullptr ? readFileStamp(path) : std::nullopt;
        if (stamp) {
            ThumbnailCache::Lookup cached = cache->find(path, *stamp, bound);
            if (cached.picture) {
                return std::move(cached.picture);
            }
            if (cached.failedBefore) {
                return std::nullopt;
            }
        }
        // One decode serves both the cache's entry and the list's picture.
        const ThumbnailCache::Flavor flavor = ThumbnailCache::flavorFor(bound);
        const int decodeBound = stamp ? std::max(bound, ThumbnailCache::sizeOf(flavor)) : bound;
        std::optional<imaging::Bitmap> picture = makeThumbnail(path, decodeBound);
        if (!picture) {
            if (stamp) {
                (void)cache->storeFailure(path, *stamp);
            }
            return std::nullopt;
        }
        if (stamp) {
            if (const std::string mimeType = mimeTypeOf(path); !mimeType.empty()) {
                (void)cache->store(path, *stamp, *picture, mimeType, flavor);
            }
        }
        return reducedToFit(*picture, bound);
    } catch (...) {
        return std::nullopt;  // out of memory: the placeholder, and the listing goes on
    }
}

}  // namespace tessaly::browse
