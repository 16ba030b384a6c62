/*
 * Flattens a bitmap's transparency onto white, blending each channel and packing it back into its
 * byte.
 */
#include "over_white.h"

#include <cstddef>
#include <cstdint>

namespace tessaly::imaging {

void layOverWhiteInPlace(Bitmap& picture) {
    std::uint32_t* pixels = picture.data();
    for (std::size_t i = 0, n = picture.pixelCount(); i < n; ++i) {
        const std::uint32_t p = pixels[i];
        const std::uint32_t alpha = p >> 24;
        // Opaque pixels would blend to themselves, so they are skipped.
        if (alpha == 0xFF) {
            continue;
        }
        auto blend = [alpha](std::uint32_t channel) { return channelOverWhite(channel, alpha); };
        pixels[i] = 0xFF000000u | blend((p >> 16) & 0xFF) << 16 | blend((p >> 8) & 0xFF) << 8 | blend(p & 0xFF);
    }
}

}  // namespace tessaly::imaging
