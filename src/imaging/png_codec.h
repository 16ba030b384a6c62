#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/decode_limits.h"

namespace tessaly::imaging {

// A PNG that cannot be written or read; what() is libpng's text.
class PngError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
};

// One text chunk: a keyword (1 to 79 Latin-1 bytes) and its text (bytes without NUL).
struct PngTextEntry {
    std::string key;
    std::string text;
    friend bool operator==(const PngTextEntry&, const PngTextEntry&) = default;
};

// Bounds for reading PNGs that anyone may have written (another program's cache, a hostile file). Dimensions
// are checked from the header before any pixel memory is taken. Compressed chunks (zTXt, iTXt, iCCP) are not
// inflated past maxChunkBytes, text over it is dropped, and so are ancillary chunks past maxAncillaryChunks.
// A stored chunk is as large as the input allows: cap the input to bound the memory taken.
struct PngReadLimits {
    std::uint32_t maxWidth = 1024;
    std::uint32_t maxHeight = 1024;
    std::uint64_t maxPixels = kMaxDecodePixels;
    std::size_t maxChunkBytes = 64 * 1024;
    std::uint32_t maxAncillaryChunks = 64;
    // Above 0: the iCCP chunk's profile is read too, inflated no further than this (its compressed chunk within
    // maxChunkBytes), and so are the sRGB, cHRM and gAMA chunks. 0: colour chunks are not looked at.
    std::size_t maxIccProfileBytes = 0;
};

// A PNG's cHRM chromaticities with its gAMA: the file's encoding gamma (0.45455 for numbers stored as light^(1/2.2)).
struct PngChromaticities {
    double whiteX = 0, whiteY = 0, redX = 0, redY = 0, greenX = 0, greenY = 0, blueX = 0, blueY = 0;
    double fileGamma = 0;
};

struct DecodedPng {
    Bitmap image;                    // 0xAARRGGBB, 8 bits per channel whatever the file's layout
    std::vector<PngTextEntry> text;  // tEXt, zTXt and iTXt chunks in file order, before and after the pixels
    std::vector<std::uint8_t> exif;  // the eXIf chunk (a TIFF header and IFDs, as in a JPEG after "Exif\0\0")
    // What the file says of its colours, when limits.maxIccProfileBytes asked for it.
    bool grey = false;                                // stored as grey, with or without alpha
    bool hasIccp = false;                             // an iCCP chunk, usable or not
    std::vector<std::uint8_t> iccProfile;             // its profile: empty when damaged or past the limit
    bool srgb = false;                                // an sRGB chunk
    std::optional<PngChromaticities> chromaticities;  // cHRM and gAMA, both present and valid
};

// Encodes losslessly into memory: RGB when every pixel is opaque, RGBA otherwise. Favours speed over size
// (a 2100 x 1500 print is written once per command, and both sizes are lossless).
[[nodiscard]] std::vector<std::uint8_t> encodePng(const Bitmap& image);

// The same with uncompressed tEXt chunks ahead of the pixels, so readers that stop early still find them.
[[nodiscard]] std::vector<std::uint8_t> encodePng(const Bitmap& image, std::span<const PngTextEntry> text);

// Decodes any PNG (palette, grey, RGB, with or without alpha, 1 to 16 bits, interlaced or not) with its text
// chunks and its eXIf chunk, within limits. 16-bit samples are scaled to 8 bits with rounding. Throws PngError for
// anything that is not a whole, valid PNG within them.
[[nodiscard]] DecodedPng decodePngWithText(std::span<const std::uint8_t> bytes, const PngReadLimits& limits);

}  // namespace tessaly::imaging
