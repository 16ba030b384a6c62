#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "bitmap.h"
#include "colour_profile.h"
#include "decode_limits.h"
#include "image_decode_error.h"
#include "orientation.h"

namespace tessaly::imaging {

// The one way into a photo's pixels. Everything that shows, places, trims, composes or lists a photo decodes it
// here, so all of them see it the same way up: as a viewer shows it, with the camera's orientation applied, and
// with the width and height that go with that; opaque, transparency laid over white as on paper; in sRGB, converted
// from the colour space the file describes (colour_profile.h), so that untagged numbers mean what the screen, the
// print service and the shared thumbnail cache take them to mean. The format
// comes from the first bytes (photo_format.h), never from the name: JPEG (every kind jpeg_decoder.h reads), PNG
// (png_photo.h), WebP (webp_photo.h) and HEIF, that is HEIC and AVIF (heif_photo.h).

struct PhotoSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PhotoSize&, const PhotoSize&) = default;
};

// The size of a width x height photo reduced to fit bound x bound with its aspect kept (each side at least 1).
// A photo that already fits keeps its size: never an enlargement. A fit of the turned photo is the turned fit.
[[nodiscard]] PhotoSize fitWithin(int width, int height, int bound);

// The libjpeg scale denominator (8, 4, 2 or 1) for a photo stored width x height: the largest whose scaled
// decode, ceil(side / n) pixels per side, still covers fitWithin(width, height, bound).
[[nodiscard]] int coarsestJpegScale(int width, int height, int bound);

struct PhotoDecodeOptions {
    // 0: the whole photo. Otherwise only a picture that fits bound x bound is wanted (a thumbnail): the photo is
    // decoded as small as the format allows cheaply (a JPEG at libjpeg's coarsest scale) while still covering
    // fitWithin(fullSize, bound); the caller reduces it the rest of the way. A photo whose colours are converted comes
    // reduced to that fit already, converted after the reduction; so does a phone's HEIF grid of tiles, reduced by the
    // box filter as its samples become RGB.
    int fitBound = 0;
    // Faster, slightly less exact decoding; for previews only.
    bool fast = false;
    // decodePhotoFile refuses a larger file before reading any of it; 0 is no limit. Files of formats that are
    // read whole (all but JPEG, which is streamed) are also refused past kMaxWholePhotoFileBytes.
    std::uint64_t maxFileBytes = 0;
    // A photo whose header announces more pixels is refused before any pixel memory is taken.
    std::uint64_t maxPixels = kMaxDecodePixels;
    // The same for the formats whose decoders hold the whole picture however small it is wanted (PNG, WebP, a HEIF
    // image libheif decodes, which holds twice as much again and gets half of this).
    std::uint64_t maxWholePixels = kMaxWholeDecodePixels;
};

struct DecodedPhoto {
    // As a viewer shows it; reduced when fitBound asked for it.
    Bitmap pixels;
    // The whole photo's size as a viewer shows it (the stored sides swapped for orientations 5 to 8), also when
    // the pixels are reduced.
    PhotoSize fullSize;
    // The Exif orientation applied to the stored pixels, 1..8; 1 when the file has no usable tag. Always 1 for
    // HEIF, whose rotation and mirror belong to the image itself (libheif applies them) and whose Exif tag only
    // repeats them.
    int orientation = kOrientationAsStored;
    // The photo's type as its first bytes tell it (photoMimeType): "image/jpeg", "image/heic", ...
    std::string_view mimeType;
    // Whether the pixels were converted to sRGB from the colour space the file describes. The conversion comes
    // after any reduction the decoder made, so it costs in proportion to the pixels kept.
    ColourHandling colour = ColourHandling::AsStored;
};

// A photo without an orientation tag, with a tag outside 1..8 or with a damaged Exif block is used as stored: the
// tag never makes a photo undecodable. Throws ImageDecodeError when the photo itself cannot be decoded, also when
// it is of no format read here (the text says so in Korean and names what was found), and (for a file)
// std::runtime_error naming the path when it cannot be opened or is not a regular file. The tag is read from the
// segment the decoder reads anyway, in the same pass over the file.
[[nodiscard]] DecodedPhoto decodePhoto(std::span<const std::uint8_t> bytes, const PhotoDecodeOptions& options = {});
[[nodiscard]] DecodedPhoto decodePhotoFile(const std::filesystem::path& path, const PhotoDecodeOptions& options = {});

// A photo decoded for a box reduction to a picture much smaller than itself (a slot picture), as small as its format
// allows without losing what the reduction keeps: a JPEG at 1/2, 1/4 or 1/8 by libjpeg's scaled IDCT, every other
// format whole. Its pixels are left as stored, so that a square cut short by the photo's edge stays last in its row
// and column.
struct PhotoForReduction {
    Bitmap pixels;                           // as stored, at 1/scale: `orientation` shows them
    int orientation = kOrientationAsStored;  // the Exif tag of a JPEG; 1 for a photo decoded as shown
    int scale = 1;     // each pixel stands for a scale x scale square of the stored photo, cut at its edges
    PhotoSize stored;  // the whole photo's size as stored
    ColourHandling colour = ColourHandling::AsStored;
};

// scaleFor, given the photo's size as shown, returns the largest n (1, 2, 4 or 8) whose n x n squares the reduction
// may take as single pixels; it is called once the header is read, before any pixel is decoded (it may throw to
// refuse the photo). Throws as decodePhoto does.
[[nodiscard]] PhotoForReduction decodePhotoForReduction(std::span<const std::uint8_t> bytes,
                                                        const std::function<int(PhotoSize shown)>& scaleFor,
                                                        std::uint64_t maxPixels = kMaxDecodePixels);

}  // namespace tessaly::imaging
