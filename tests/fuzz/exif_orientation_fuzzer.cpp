// Exif blocks come in every photo a user opens. The input is the payload of an APP1 segment: the reader must stay
// inside it and answer 1..8 whatever it holds, and a good photo carrying it must still decode, turned exactly as
// the reader's answer says.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "imaging/exif_orientation.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/orientation.h"
#include "imaging/photo_decoder.h"

namespace {

using tessaly::imaging::Bitmap;

// A small photo of distinct pixels (no APP1 segment of its own) and how the decoder shows it for each tag value.
struct SmallPhoto {
    std::vector<std::uint8_t> jpeg;
    std::array<Bitmap, 9> shown;  // indexed by orientation, 1..8
};

const SmallPhoto& smallPhoto() {
    static const SmallPhoto photo = [] {
        Bitmap picture(5, 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                picture.setPixel(x, y, 0xFF000000u | static_cast<std::uint32_t>(x * 0x330000 + y * 0x6600));
            }
        }
        SmallPhoto made;
        made.jpeg = tessaly::imaging::encodeJpeg(picture);
        const Bitmap stored = tessaly::imaging::decodePhoto(made.jpeg).pixels;
        for (int orientation = 1; orientation <= 8; ++orientation) {
            made.shown[static_cast<std::size_t>(orientation)] = tessaly::imaging::oriented(stored, orientation);
        }
        return made;
    }();
    return photo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> payload(data, size);
    const int orientation = tessaly::imaging::readExifOrientation(payload);
    if (orientation < 1 || orientation > 8) {
        std::abort();
    }
    if (size > 65533) {
        return 0;  // more than one segment holds
    }
    // The payload as the APP1 segment right after SOI: the first and only Exif segment when it starts like one.
    const SmallPhoto& photo = smallPhoto();
    std::vector<std::uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE1};
    bytes.push_back(static_cast<std::uint8_t>((size + 2) >> 8));
    bytes.push_back(static_cast<std::uint8_t>(size + 2));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    bytes.insert(bytes.end(), photo.jpeg.begin() + 2, photo.jpeg.end());
    tessaly::imaging::DecodedPhoto decoded;
    try {
        decoded = tessaly::imaging::decodePhoto(bytes);
    } catch (...) {
        std::abort();  // a damaged Exif block made a good photo undecodable
    }
    const Bitmap& expected = photo.shown[static_cast<std::size_t>(orientation)];
    if (decoded.orientation != orientation || decoded.pixels != expected ||
        decoded.fullSize != tessaly::imaging::PhotoSize{expected.width(), expected.height()}) {
        std::abort();
    }
    return 0;
}
