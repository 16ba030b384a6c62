#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bitmap.h"

namespace tessaly::testing {

struct TestHeifOptions {
    int quality = 90;
    // AV1 (AVIF) instead of HEVC (HEIC).
    bool avif = false;
    // 1..8 as an Exif orientation: the image is stored as given and the file's rotation and mirror boxes (irot,
    // imir) say how to show it, as a phone writes a photo taken sideways.
    int orientation = 1;
    // 1..8: an Exif block recording this orientation, which HEIF readers do not apply; 0: none.
    int exifOrientation = 0;
    // Above 0: an embedded thumbnail fitting this many pixels, carrying the same rotation and mirror.
    int thumbnailBound = 0;
    // Keep the alpha channel (as an auxiliary image); otherwise the pixels are stored opaque.
    bool alpha = false;
    // Not empty: a colr box of type prof holding this ICC profile.
    std::vector<std::uint8_t> iccProfile{};
    // Above 0: a colr box of type nclx with these colour primaries and transfer characteristics (ITU-T H.273
    // codes), BT.601 matrix, full range.
    int nclxPrimaries = 0;
    int nclxTransfer = 0;
};

// Encodes with libheif's own encoder (x265 or aom) from 0xAARRGGBB pixels, independently of the code under test.
[[nodiscard]] std::vector<std::uint8_t> encodeTestHeif(const imaging::Bitmap& image,
                                                       const TestHeifOptions& options = {});

// How the planes of a YCbCr test photo are stored.
struct TestYCbCrOptions {
    int chroma = 420;  // 420, 422, 444, or 400 for grey (monochrome)
    int bitDepth = 8;  // 8 or 10
    bool alpha = false;
    // Above 0: a colr box of type nclx with this matrix (ITU-T H.273 code), BT.709 primaries, sRGB transfer and the
    // range below; 0: no colr box.
    int nclxMatrix = 0;
    bool fullRange = true;
    int quality = 80;
};

// A width x height HEIC whose Y, Cb, Cr (and alpha) planes are given to libheif's encoder (x265) as they are, at
// the chroma and depth asked for: seeded noise over smooth gradients that reach both ends of the range, so that
// a conversion to RGB clips somewhere.
[[nodiscard]] std::vector<std::uint8_t> encodeTestHeifYCbCr(int width,
                                                            int height,
                                                            const TestYCbCrOptions& options,
                                                            std::uint32_t seed = 1);

// Every "ispe" property's stored width and height replaced (the bytes of the file keep their places): a file whose
// header lies about its size.
[[nodiscard]] std::vector<std::uint8_t> withHeifStoredSize(std::vector<std::uint8_t> heif,
                                                           std::uint32_t width,
                                                           std::uint32_t height);

// A HEIF file's primary image turned and mirrored by its boxes, as a phone records a photo taken sideways: each
// property is "irot=N" (N quarter turns anticlockwise; a file that has an irot gets its angle changed) or "imir=A"
// (A = 0 mirrors top to bottom, 1 left to right), applied in the order given by editing the boxes (a grid's tiles
// stay as they are coded). Throws std::runtime_error when the editing script fails.
[[nodiscard]] std::vector<std::uint8_t> withHeifTransforms(const std::vector<std::uint8_t>& heif,
                                                           const std::vector<std::string>& properties);

// A HEIF file's items edited by tests/support/heif_meta.py, whose EDIT arguments these are ("grid=2x2:1,2,9,10",
// "compact", "ipma-box=1:32767", ...): the grids, damaged boxes and hostile locations made from a phone's file that
// its grid reader must stand. Throws std::runtime_error when the editing script fails.
[[nodiscard]] std::vector<std::uint8_t> withHeifItemEdits(const std::vector<std::uint8_t>& heif,
                                                          const std::vector<std::string>& edits);

// libheif's own reading of a HEIF file, independently of the code under test: its primary image decoded to 8-bit
// RGB, its transformations applied, with the ICC profile it carries; or the error libheif gave.
struct LibheifPicture {
    bool decoded = false;
    std::string error;
    imaging::Bitmap pixels;
    std::vector<std::uint8_t> iccProfile;
};
[[nodiscard]] LibheifPicture libheifPicture(const std::vector<std::uint8_t>& heif);

}  // namespace tessaly::testing
