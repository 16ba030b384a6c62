#include "png_photo.h"

#include <utility>
#include <vector>

#include "imaging/exif_orientation.h"
#include "imaging/orientation.h"
#include "imaging/over_white.h"
#include "imaging/png_codec.h"

namespace tessaly::imaging {

namespace {

// The eXIf chunk holds what a JPEG's APP1 segment holds after its "Exif\0\0" header.
int orientationOf(const std::vector<std::uint8_t>& tiff) {
    if (tiff.empty()) {
        return kOrientationAsStored;
    }
    std::vector<std::uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return readExifOrientation(payload);
}

}  // namespace

DecodedPhoto decodePngPhoto(std::span<const std::uint8_t> bytes, const PhotoDecodeOptions& options) {
    PngReadLimits limits;
    // libpng's own ceiling for a side; the pixel count is what bounds the memory.
    limits.maxWidth = 1'000'000;
    limits.maxHeight = 1'000'000;
    limits.maxPixels = options.maxPixels;
    // Room for an eXIf chunk with a camera's thumbnail in it; larger ancillary chunks are dropped, never fatal.
    limits.maxChunkBytes = 1024 * 1024;
    DecodedPng png;
    try {
        png = decodePngWithText(bytes, limits);
    } catch (const PngError& error) {
        throw ImageDecodeError(error.what());
    }
    layOverWhiteInPlace(png.image);
    DecodedPhoto photo;
    photo.orientation = orientationOf(png.exif);
    photo.pixels = oriented(std::move(png.image), photo.orientation);
    photo.fullSize = {photo.pixels.width(), photo.pixels.height()};
    return photo;
}

}  // namespace tessaly::imaging
