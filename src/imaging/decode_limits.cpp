/*
 * Builds the refusal text for photos announcing too many pixels, with the limit in comma-grouped
 * digits.
 */
#include "decode_limits.h"

namespace tessaly::imaging {

std::string groupedNumber(std::uint64_t value) {
    std::string digits = std::to_string(value);
    // Inserting from the right leaves earlier positions unmoved: 200000000 takes commas at 6, then
    // 3.
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, ',');
    }
    return digits;
}

std::string tooManyPixelsText(const char* format, std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels) {
    return std::string(format) + " 사진이 너무 큽니다 (" + std::to_string(width) + " x " + std::to_string(height) +
           " 화소, 최대 " + groupedNumber(maxPixels) + " 화소까지 받습니다)";
}

}  // namespace tessaly::imaging
