#pragma once

#include <cstdint>

#include "bitmap.h"

namespace tessaly::imaging {

// One channel (0..255) of a pixel with the given alpha laid over white: round((channel * alpha + 255 * (255 -
// alpha)) / 255).
[[nodiscard]] inline std::uint32_t channelOverWhite(std::uint32_t channel, std::uint32_t alpha) {
    return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
}

// Lays every pixel that is not opaque over white, as paper shows it: each channel by channelOverWhite, and alpha
// 0xFF. A print has no transparency, and neither has anything that shows one.
void layOverWhiteInPlace(Bitmap& picture);

}  // namespace tessaly::imaging
