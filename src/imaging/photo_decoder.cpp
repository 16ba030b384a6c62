#include "imaging/photo_decoder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "imaging/embedded_colour.h"
#include "imaging/exif_orientation.h"
#include "imaging/heif_photo.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/orientation.h"
#include "imaging/photo_file.h"
#include "imaging/photo_format.h"
#include "imaging/png_photo.h"
#include "imaging/webp_photo.h"

namespace tessaly::imaging {

PhotoSize fitWithin(int width, int height, int bound) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    if (width <= bound && height <= bound) {
        return {width, height};
    }
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    const auto b = static_cast<std::int64_t>(bound);
    if (w >= h) {
        return {bound, static_cast<int>(std::max<std::int64_t>(1, (h * b + w / 2) / w))};
    }
    return {static_cast<int>(std::max<std::int64_t>(1, (w * b + h / 2) / h)), bound};
}

int coarsestJpegScale(int width, int height, int bound) {
    const PhotoSize target = fitWithin(width, height, bound);
    for (int denominator : {8, 4, 2}) {
        const int scaledWidth = (width + denominator - 1) / denominator;
        const int scaledHeight = (height + denominator - 1) / denominator;
        if (scaledWidth >= target.width && scaledHeight >= target.height) {
            return denominator;
        }
    }
    return 1;
}

namespace {

// A JPEG decoded through decodeJpegWith (given the JPEG options), its pixels brought to sRGB from the colour space the
// file describes, left as stored.
struct StoredJpeg {
    Bitmap pixels;
    int orientation = kOrientationAsStored;
    int scale = 1;
    PhotoSize stored;
    ColourHandling colour = ColourHandling::AsStored;
};

// scaleFor(shown size, orientation) gives the scale denominator, once the header and the Exif block are read.
template <typename DecodeJpeg, typename ScaleFor>
StoredJpeg decodeStoredJpeg(const DecodeJpeg& decodeJpegWith,
                            const PhotoDecodeOptions& options,
                            const ScaleFor& scaleFor) {
    StoredJpeg photo;
    bool exifAdobeRgb = false;
    PreparedColour colour;
    JpegDecodeOptions jpeg;
    jpeg.fast = options.fast;
    jpeg.maxPixels = options.maxPixels;
    // libjpeg hands over the Exif block with the header it reads for the decode: the file is read once.
    jpeg.onExifSegment = [&photo, &exifAdobeRgb](std::span<const std::uint8_t> payload) {
        photo.orientation = readExifOrientation(payload);
        exifAdobeRgb = exifSaysAdobeRgb(payload);
    };
    // The conversion is prepared before the pixels are decoded: CMYK samples are kept as stored only for one.
    jpeg.onColour = [&colour, &exifAdobeRgb](SampleLayout layout, std::span<const std::uint8_t> profile) {
        PhotoColour described;
        if (!profile.empty()) {
            described.kind = PhotoColour::Kind::IccProfile;
            described.iccProfile.assign(profile.begin(), profile.end());
        } else if (exifAdobeRgb && layout == SampleLayout::Rgb) {
            described.kind = PhotoColour::Kind::AdobeRgb;
        }
        colour = prepareColour(described, layout);
        return colour.conversion != nullptr;
    };
    // The whole decode is converted band by band while libjpeg decodes the rest; a thumbnail is reduced first.
    if (options.fitBound == 0) {
        jpeg.convertRows = [&colour](Bitmap& picture, int first, int end) {
            convertRowsInPlace(*colour.conversion, picture, first, end);
        };
    }
    jpeg.chooseScaleDenominator = [&photo, &scaleFor](int width, int height) {
        photo.stored = {width, height};
        const PhotoSize shown = orientationSwapsSides(photo.orientation) ? PhotoSize{height, width} : photo.stored;
        photo.scale = scaleFor(shown);
        return photo.scale;
    };
    photo.pixels = decodeJpegWith(jpeg);
    if (colour.conversion && !jpeg.convertRows) {
        // For a thumbnail, the scaled decode is reduced to the fit before it is converted; the fit of the stored
        // sides is the turned fit.
        convertInPlace(*colour.conversion, photo.pixels, options.fitBound);
    }
    photo.colour = colour.handling;
    return photo;
}

// A JPEG as decodePhoto gives it: turned as the Exif block says.
template <typename DecodeJpeg>
DecodedPhoto decodeOriented(const DecodeJpeg& decodeJpegWith, const PhotoDecodeOptions& options) {
    // The scale applies to the stored sides; since the fit of the turned photo is the turned fit, the same scale
    // covers the photo as shown.
    StoredJpeg stored = decodeStoredJpeg(decodeJpegWith, options, [bound = options.fitBound](PhotoSize shown) {
        return bound > 0 ? coarsestJpegScale(shown.width, shown.height, bound) : 1;
    });
    DecodedPhoto photo;
    photo.colour = stored.colour;
    photo.orientation = stored.orientation;
    photo.fullSize = orientationSwapsSides(stored.orientation) ? PhotoSize{stored.stored.height, stored.stored.width}
                                                               : stored.stored;
    photo.pixels = oriented(std::move(stored.pixels), stored.orientation);
    return photo;
}

// A photo of any format but JPEG, whose bytes are all at hand.
DecodedPhoto decodeWhole(PhotoFormat format, std::span<const std::uint8_t> bytes, const PhotoDecodeOptions& options) {
    switch (format) {
        case PhotoFormat::Png:
            return decodePngPhoto(bytes, options);
        case PhotoFormat::WebP:
            return decodeWebPPhoto(bytes, options);
        case PhotoFormat::Heif:
            return decodeHeifPhoto(bytes, options);
        case PhotoFormat::Jpeg:
        case PhotoFormat::Unknown:
            break;
    }
    throw ImageDecodeError(unsupportedPhotoText(bytes.first(std::min(bytes.size(), kPhotoFormatHeadBytes))));
}

}  // namespace

DecodedPhoto decodePhoto(std::span<const std::uint8_t> bytes, const PhotoDecodeOptions& options) {
    const std::span<const std::uint8_t> head = bytes.first(std::min(bytes.size(), kPhotoFormatHeadBytes));
    const PhotoFormat format = sniffPhotoFormat(head);
    DecodedPhoto photo =
        format == PhotoFormat::Jpeg
            ? decodeOriented([bytes](const JpegDecodeOptions& jpeg) { return decodeJpeg(bytes, jpeg); }, options)
            : decodeWhole(format, bytes, options);
    photo.mimeType = photoMimeType(head);
    return photo;
}

PhotoForReduction decodePhotoForReduction(std::span<const std::uint8_t> bytes,
                                          const std::function<int(PhotoSize shown)>& scaleFor,
                                          std::uint64_t maxPixels) {
    PhotoDecodeOptions options;
    options.maxPixels = maxPixels;
    const PhotoFormat format = sniffPhotoFormat(bytes.first(std::min(bytes.size(), kPhotoFormatHeadBytes)));
    PhotoForReduction photo;
    if (format == PhotoFormat::Jpeg) {
        StoredJpeg stored = decodeStoredJpeg([bytes](const JpegDecodeOptions& jpeg) { return decodeJpeg(bytes, jpeg); },
                                             options,
                                             [&scaleFor](PhotoSize shown) {
                                                 // Squares cut short by the edge are fine; a scale beyond libjpeg's own
                                                 // is not.
                                                 const int scale = scaleFor(shown);
                                                 return scale == 2 || scale == 4 || scale == 8 ? scale : 1;
                                             });
        photo.pixels = std::move(stored.pixels);
        photo.orientation = stored.orientation;
        photo.scale = stored.scale;
        photo.stored = stored.stored;
        photo.colour = stored.colour;
        return photo;
    }
    DecodedPhoto whole = decodeWhole(format, bytes, options);
    photo.stored = {whole.pixels.width(), whole.pixels.height()};
    photo.colour = whole.colour;
    photo.pixels = std::move(whole.pixels);
    return photo;
}

DecodedPhoto decodePhotoFile(const std::filesystem::path& path, const PhotoDecodeOptions& options) {
    const PhotoFile file(path, options.maxFileBytes);
    const std::vector<std::uint8_t> head = file.readHead(kPhotoFormatHeadBytes);
    const PhotoFormat format = sniffPhotoFormat(head);
    DecodedPhoto photo;
    if (format == PhotoFormat::Jpeg) {
        // Streamed from the open file: memory follows the image, not the file.
        photo = decodeOriented(
            [&file](const JpegDecodeOptions& jpeg) { return decodeJpegDescriptor(file.descriptor(), jpeg); }, options);
    } else if (format == PhotoFormat::Unknown) {
        throw ImageDecodeError(unsupportedPhotoText(head));
    } else {
        const std::uint64_t limit = options.maxFileBytes != 0 ? std::min(options.maxFileBytes, kMaxWholePhotoFileBytes)
                                                              : kMaxWholePhotoFileBytes;
        photo = decodeWhole(format, file.readAll(limit), options);
    }
    photo.mimeType = photoMimeType(head);
    return photo;
}

}  // namespace tessaly::imaging
