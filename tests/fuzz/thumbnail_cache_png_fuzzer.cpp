// Entries of the shared thumbnail cache come from any program, or are planted: reading one must fail cleanly on
// anything, within the cache's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "browse/thumbnail_cache.h"
#include "imaging/png_codec.h"

namespace {

// The photo the seeds describe, so that mutations get past the key checks to the reduction.
const std::string kUri = "file:///photos/a%20b.jpg";
constexpr tessaly::browse::FileStamp kStamp{1700000000, 12345};

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<tessaly::imaging::Bitmap> picture = tessaly::browse::thumbnailFromEntry(bytes, kUri, kStamp);
    if (picture) {
        require(!picture->isEmpty() && picture->width() <= tessaly::browse::kThumbnailSize &&
                picture->height() <= tessaly::browse::kThumbnailSize);
        for (std::size_t i = 0; i < picture->pixelCount(); ++i) {
            require(picture->data()[i] >> 24 == 0xFF);  // laid over white
        }
    }
    tessaly::imaging::PngReadLimits limits;
    limits.maxWidth = 300;
    limits.maxHeight = 300;
    limits.maxChunkBytes = 4096;
    limits.maxAncillaryChunks = 16;
    try {
        const tessaly::imaging::DecodedPng decoded = tessaly::imaging::decodePngWithText(bytes, limits);
        require(decoded.image.width() >= 1 && decoded.image.width() <= 300);
        require(decoded.image.height() >= 1 && decoded.image.height() <= 300);
        require(decoded.text.size() <= limits.maxAncillaryChunks);
        for (const tessaly::imaging::PngTextEntry& entry : decoded.text) {
            require(entry.text.size() <= limits.maxChunkBytes);
        }
    } catch (const tessaly::imaging::PngError&) {
    }
    return 0;
}
