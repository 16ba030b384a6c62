#include "faces/photo_faces.h"

#include <algorithm>
#include <exception>

#include "faces/face_finder.h"
#include "imaging/photo_decoder.h"

namespace tessaly::faces {

namespace {

// edge * whole / part, rounded down (left, top) or up (right, bottom), so the box scaled up still holds the face.
std::int32_t scaledDown(std::int32_t edge, int whole, int part) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(edge) * whole / part);
}

std::int32_t scaledUp(std::int32_t edge, int whole, int part) {
    return static_cast<std::int32_t>((static_cast<std::int64_t>(edge) * whole + part - 1) / part);
}

}  // namespace

std::vector<imaging::Rect> findFacesInPhoto(std::span<const std::uint8_t> bytes) {
    imaging::DecodedPhoto photo;
    try {
        imaging::PhotoDecodeOptions options;
        options.fitBound = kFaceSearchLongSide;
        options.fast = true;
        // Beside the slot's own decode: a photo that only a whole decode can reduce (a PNG, a WebP) is looked at
        // only up to a phone photo's size, so a huge one never costs the memory of two.
        options.maxWholePixels = kMaxFaceSearchWholePixels;
        photo = imaging::decodePhoto(bytes, options);
    } catch (const std::exception&) {
        return {};
    }
    const int pictureWidth = photo.pixels.width();
    const int pictureHeight = photo.pixels.height();
    if (pictureWidth <= 0 || pictureHeight <= 0) {
        return {};
    }
    std::vector<imaging::Rect> faces = findFaces(photo.pixels);
    const int width = photo.fullSize.width;
    const int height = photo.fullSize.height;
    for (imaging::Rect& face : faces) {
        face = {scaledDown(face.left, width, pictureWidth),
                scaledDown(face.top, height, pictureHeight),
                std::min(scaledUp(face.right, width, pictureWidth), width),
                std::min(scaledUp(face.bottom, height, pictureHeight), height)};
    }
    return faces;
}

}  // namespace tessaly::faces
