#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "imaging/bitmap.h"

namespace tessaly::imaging {

// An image libjpeg refused to encode; what() is libjpeg's own text.
class ImageEncodeError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
};

// Encodes the image as the order's JPEG: alpha dropped (colour channels taken as they are), quality 100 with
// baseline forced (every quantisation step 1), JFIF 1.01 with density unit 0 and density 1 x 1, YCbCr with
// chroma halved both ways, the standard Huffman tables, float DCT, no restart markers, sequential.
// Throws ImageEncodeError for an empty image or when libjpeg fails.
[[nodiscard]] std::vector<std::uint8_t> encodeJpeg(const Bitmap& image);

// The same into a caller's buffer, which is cleared first and keeps its capacity (so repeated encodes do not
// allocate again).
void encodeJpeg(const Bitmap& image, std::vector<std::uint8_t>& out);

}  // namespace tessaly::imaging
