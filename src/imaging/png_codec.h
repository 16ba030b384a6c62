#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "imaging/bitmap.h"

namespace tessaly::imaging {

// A PNG that cannot be written or read; what() is libpng's text.
class PngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Encodes losslessly into memory: RGB when every pixel is opaque, RGBA otherwise. Favours speed over size
// (a 2100 x 1500 print is written once per command, and both sizes are lossless).
[[nodiscard]] std::vector<std::uint8_t> encodePng(const Bitmap& image);

// Decodes any PNG into 0xAARRGGBB pixels (8 bits per channel).
[[nodiscard]] Bitmap decodePng(std::span<const std::uint8_t> bytes);

}  // namespace tessaly::imaging
