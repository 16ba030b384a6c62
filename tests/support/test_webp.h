#pragma once

#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"

namespace tessaly::testing {

struct TestWebpOptions {
    bool lossless = false;
    float quality = 90;  // lossy only
    // 1..8: an EXIF chunk recording this camera orientation (through libwebpmux, so the file gets a VP8X header);
    // 0: none.
    int exifOrientation = 0;
    // Not empty: an ICCP chunk holding this profile (through libwebpmux).
    std::vector<std::uint8_t> iccProfile{};
};

// Encodes with libwebp's own encoder (0xAARRGGBB pixels; any alpha below 0xFF is kept as transparency),
// independently of the code under test.
[[nodiscard]] std::vector<std::uint8_t> encodeTestWebp(const imaging::Bitmap& image,
                                                       const TestWebpOptions& options = {});

// An animation of these frames (all of the first frame's size), each shown for 100 ms, through WebPAnimEncoder.
[[nodiscard]] std::vector<std::uint8_t> encodeTestWebpAnimation(const std::vector<imaging::Bitmap>& frames,
                                                                bool lossless);

}  // namespace tessaly::testing
