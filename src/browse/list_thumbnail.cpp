/*
 * Makes the thumbnail list's picture for one photo. It looks in the desktop thumbnail cache first,
 * and on a miss fills the cache from the same decode that feeds the list. The cache is used only
 * when a file stamp can be read. Without a stamp the photo is decoded at exactly bound and nothing
 * is stored. Any exception ends in an empty result.
 */
#include "browse/list_thumbnail.h"

#include <algorithm>
#include <string>
#include <utility>

#include "browse/thumbnail.h"
#include "imaging/photo_decoder.h"

namespace tessaly::browse {

std::optional<imaging::Bitmap> makeListThumbnail(const std::string& path,
                                                 int bound,
                                                 const ThumbnailCache* cache) noexcept {
    try {
        // No cache, or no readable stamp, leaves stamp empty, and that turns every cache step
        // below off.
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
        // With a stamp, the decode fits the larger of bound and the flavour's size. For a bound of
        // 130 and a flavour of 256 pixels, the photo is decoded to fit 256, stored at that size,
        // and reduced to 130 for the list.
        const int decodeBound = stamp ? std::max(bound, ThumbnailCache::sizeOf(flavor)) : bound;
        std::optional<imaging::DecodedPhoto> thumbnail = makeThumbnailPhoto(path, decodeBound);
        if (!thumbnail) {
            if (stamp) {
                (void)cache->storeFailure(path, *stamp);
            }
            return std::nullopt;
        }
        if (stamp) {
            (void)cache->store(path, *stamp, thumbnail->pixels, thumbnail->mimeType, flavor);
        }
        return reducedToFit(std::move(thumbnail->pixels), bound);
    } catch (...) {
        return std::nullopt;  // out of memory: the placeholder, and the listing goes on
    }
}

}  // namespace tessaly::browse
