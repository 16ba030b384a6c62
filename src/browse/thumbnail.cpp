#include "thumbnail.h"

#include <utility>

#include "imaging/photo_decoder.h"
#include "imaging/resample.h"

namespace tessaly::browse {

imaging::Bitmap boxReduce(const imaging::Bitmap& source, int width, int height) {
    return imaging::boxReduced(source, width, height, imaging::BlockRounding::Nearest);
}

namespace {

// Decodes through `decode` (given the options) at the coarsest scale that covers the thumbnail, then reduces to
// the fit of the whole photo as shown: a 4000 x 3000 photo turned by its camera tag gives 98 x 130.
template <typename Decode>
std::optional<imaging::DecodedPhoto> thumbnailOf(const Decode& decode, int bound) {
    try {
        imaging::PhotoDecodeOptions options;
        options.fitBound = bound;
        options.fast = true;
        // A larger file is not read at all: decoding it would only cost time on every core at once.
        options.maxFileBytes = kMaxThumbnailFileBytes;
        options.maxWholePixels = kMaxThumbnailWholePixels;
        imaging::DecodedPhoto decoded = decode(options);
        const imaging::PhotoSize target = imaging::fitWithin(decoded.fullSize.width, decoded.fullSize.height, bound);
        if (decoded.pixels.isEmpty() || target.width <= 0 || target.height <= 0) {
            return std::nullopt;
        }
        if (decoded.pixels.width() != target.width || decoded.pixels.height() != target.height) {
            decoded.pixels = boxReduce(decoded.pixels, target.width, target.height);
        }
        return decoded;
    } catch (const std::exception&) {
        // Unreadable, undecodable or out of memory: either way this file gets the placeholder, the listing goes on.
        return std::nullopt;
    }
}

}  // namespace

imaging::Bitmap reducedToFit(imaging::Bitmap picture, int bound) {
    const imaging::PhotoSize size = imaging::fitWithin(picture.width(), picture.height(), bound);
    if (size.width == picture.width() && size.height == picture.height()) {
        return picture;
    }
    return boxReduce(picture, size.width, size.height);
}

std::optional<imaging::DecodedPhoto> makeThumbnailPhoto(const std::string& path, int bound) {
    // Streamed, refusing anything but a regular file without waiting on it.
    return thumbnailOf(
        [&path](const imaging::PhotoDecodeOptions& options) { return imaging::decodePhotoFile(path, options); }, bound);
}

std::optional<imaging::Bitmap> makeThumbnail(const std::string& path, int bound) {
    std::optional<imaging::DecodedPhoto> photo = makeThumbnailPhoto(path, bound);
    return photo ? std::optional(std::move(photo->pixels)) : std::nullopt;
}

}  // namespace tessaly::browse
