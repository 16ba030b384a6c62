#include "thumbnail.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "imaging/photo_decoder.h"

namespace tessaly::browse {

imaging::Bitmap boxReduce(const imaging::Bitmap& source, int width, int height) {
    if (width <= 0 || height <= 0 || source.isEmpty()) {
        return {};
    }
    width = std::min(width, source.width());
    height = std::min(height, source.height());
    const int sw = source.width();
    const int sh = source.height();
    // Block edges: target column x covers source columns [xs[x], xs[x + 1]).
    std::vector<int> xs(static_cast<std::size_t>(width) + 1);
    for (int x = 0; x <= width; ++x) {
        xs[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<std::int64_t>(x) * sw / width);
    }
    imaging::Bitmap out(width, height);
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(y) * sh / height);
        const int y1 = static_cast<int>(static_cast<std::int64_t>(y + 1) * sh / height);
        std::fill(sums.begin(), sums.end(), 0u);
        for (int sy = y0; sy < y1; ++sy) {
            const std::uint32_t* row = source.row(sy);
            for (int x = 0; x < width; ++x) {
                std::uint32_t a = 0, r = 0, g = 0, b = 0;
                for (int sx = xs[static_cast<std::size_t>(x)]; sx < xs[static_cast<std::size_t>(x) + 1]; ++sx) {
                    const std::uint32_t p = row[sx];
                    a += p >> 24;
                    r += (p >> 16) & 0xFFu;
                    g += (p >> 8) & 0xFFu;
                    b += p & 0xFFu;
                }
                std::uint32_t* s = &sums[static_cast<std::size_t>(x) * 4];
                s[0] += a;
                s[1] += r;
                s[2] += g;
                s[3] += b;
            }
        }
        std::uint32_t* outRow = out.row(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t count =
                static_cast<std::uint32_t>(y1 - y0) *
                static_cast<std::uint32_t>(xs[static_cast<std::size_t>(x) + 1] - xs[static_cast<std::size_t>(x)]);
            const std::uint32_t half = count / 2;
            const std::uint32_t* s = &sums[static_cast<std::size_t>(x) * 4];
            outRow[x] = (((s[0] + half) / count) << 24) | (((s[1] + half) / count) << 16) |
                        (((s[2] + half) / count) << 8) | ((s[3] + half) / count);
        }
    }
    return out;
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

std::optional<imaging::Bitmap> makeThumbnailFromBytes(std::span<const std::uint8_t> bytes, int bound) {
    std::optional<imaging::DecodedPhoto> photo = thumbnailOf(
        [bytes](const imaging::PhotoDecodeOptions& options) { return imaging::decodePhoto(bytes, options); }, bound);
    return photo ? std::optional(std::move(photo->pixels)) : std::nullopt;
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
