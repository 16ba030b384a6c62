#include "png_photo.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "imaging/colour_profile.h"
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

// The iCCP chunk, else the sRGB chunk, else cHRM with gAMA. A damaged iCCP chunk is not passed over for the
// others: the file meant a profile, and its photo is used as sRGB.
PhotoColour colourOf(const DecodedPng& png) {
    PhotoColour colour;
    if (png.hasIccp) {
        colour.kind = png.iccProfile.empty() ? PhotoColour::Kind::Unusable : PhotoColour::Kind::IccProfile;
        colour.iccProfile = png.iccProfile;
    } else if (png.srgb) {
        colour.kind = PhotoColour::Kind::Srgb;
    } else if (png.chromaticities && !png.grey) {
        const PngChromaticities& c = *png.chromaticities;
        colour.kind = c.fileGamma > 0 ? PhotoColour::Kind::Chromaticities : PhotoColour::Kind::Unusable;
        colour.white = {c.whiteX, c.whiteY};
        colour.red = {c.redX, c.redY};
        colour.green = {c.greenX, c.greenY};
        colour.blue = {c.blueX, c.blueY};
        colour.transfer = TransferCurve::Gamma;
        colour.gamma = c.fileGamma > 0 ? 1 / c.fileGamma : 1;
    }
    return colour;
}

}  // namespace

DecodedPhoto decodePngPhoto(std::span<const std::uint8_t> bytes, const PhotoDecodeOptions& options) {
    PngReadLimits limits;
    // libpng's own ceiling for a side; the pixel count is what bounds the memory.
    limits.maxWidth = 1'000'000;
    limits.maxHeight = 1'000'000;
    limits.maxPixels = std::min(options.maxPixels, options.maxWholePixels);
    // Room for an eXIf chunk with a camera's thumbnail in it; larger ancillary chunks are dropped, never fatal.
    limits.maxChunkBytes = 1024 * 1024;
    limits.maxIccProfileBytes = kMaxColourProfileBytes;
    DecodedPng png;
    try {
        png = decodePngWithText(bytes, limits);
    } catch (const PngError& error) {
        throw ImageDecodeError(error.what());
    }
    layOverWhiteInPlace(png.image);
    DecodedPhoto photo;
    photo.orientation = orientationOf(png.exif);
    const PhotoSize stored{png.image.width(), png.image.height()};
    photo.fullSize = orientationSwapsSides(photo.orientation) ? PhotoSize{stored.height, stored.width} : stored;
    photo.colour =
        bringToSrgb(png.image, colourOf(png), png.grey ? SampleLayout::Grey : SampleLayout::Rgb, options.fitBound);
    photo.pixels = oriented(std::move(png.image), photo.orientation);
    return photo;
}

}  // namespace tessaly::imaging
