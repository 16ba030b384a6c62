#include "decode_limits.h"

namespace tessaly::imaging {

std::string tooManyPixelsText(const char* format, std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels) {
    const std::string limit = maxPixels % 1'000'000 == 0 ? std::to_string(maxPixels / 1'000'000) + " megapixels"
                                                         : std::to_string(maxPixels) + " pixels";
    return std::string(format) + " image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; at most " + limit + " are accepted)";
}

}  // namespace tessaly::imaging
