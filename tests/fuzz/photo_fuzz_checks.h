#pragma once

// What every photo decoder must hold to on any input, for the per-format fuzz targets: it returns a photo or
// throws ImageDecodeError, nothing else; a photo it returns is opaque, within the pixel cap, of the size it
// reports, and a thumbnail request covers the fit of that size. Anything else aborts, so libFuzzer keeps the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "imaging/photo_decoder.h"
#include "imaging/photo_format.h"

namespace tessaly::fuzz {

// Larger announced sizes are refused by the same check as 200 megapixels are, only sooner: each run stays short.
inline constexpr std::uint64_t kFuzzMaxPixels = 4'000'000;

inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

inline void checkPhoto(const imaging::DecodedPhoto& photo, const imaging::PhotoDecodeOptions& options) {
    const imaging::Bitmap& pixels = photo.pixels;
    require(!pixels.isEmpty());
    require(photo.fullSize.width > 0 && photo.fullSize.height > 0);
    require(static_cast<std::uint64_t>(photo.fullSize.width) * static_cast<std::uint64_t>(photo.fullSize.height) <=
            options.maxPixels);
    require(photo.orientation >= 1 && photo.orientation <= 8);
    if (options.fitBound > 0) {
        const imaging::PhotoSize fit =
            imaging::fitWithin(photo.fullSize.width, photo.fullSize.height, options.fitBound);
        require(pixels.width() >= fit.width && pixels.height() >= fit.height);
        require(pixels.width() <= photo.fullSize.width && pixels.height() <= photo.fullSize.height);
    } else {
        require(pixels.width() == photo.fullSize.width && pixels.height() == photo.fullSize.height);
    }
    std::uint32_t all = 0xFF000000u;
    for (std::size_t i = 0; i < pixels.pixelCount(); ++i) {
        all &= pixels.data()[i];
    }
    require((all & 0xFF000000u) == 0xFF000000u);
}

// Decodes bytes with decode (the format's own decoder, so that inputs whose signature a mutation broke still
// reach it) in full and for a thumbnail, and through the seam, which must give the same answer whenever it takes
// the bytes for this format.
template <typename Decode>
void checkDecoder(const Decode& decode, imaging::PhotoFormat format, std::span<const std::uint8_t> bytes) {
    const bool sameFormat =
        imaging::sniffPhotoFormat(bytes.first(std::min(bytes.size(), imaging::kPhotoFormatHeadBytes))) == format;
    for (const imaging::PhotoDecodeOptions options :
         {imaging::PhotoDecodeOptions{.maxPixels = kFuzzMaxPixels},
          imaging::PhotoDecodeOptions{.fitBound = 130, .fast = true, .maxPixels = kFuzzMaxPixels}}) {
        bool decoded = false;
        imaging::DecodedPhoto direct;
        try {
            direct = decode(bytes, options);
            decoded = true;
        } catch (const imaging::ImageDecodeError&) {
        }
        if (decoded) {
            checkPhoto(direct, options);
        }
        try {
            const imaging::DecodedPhoto seam = imaging::decodePhoto(bytes, options);
            checkPhoto(seam, options);
            require(!sameFormat || (decoded && seam.pixels == direct.pixels && seam.fullSize == direct.fullSize));
        } catch (const imaging::ImageDecodeError&) {
            require(!sameFormat || !decoded);
        }
    }
}

}  // namespace tessaly::fuzz
