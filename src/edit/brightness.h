#pragma once

#include <cstdint>

#include "imaging/bitmap.h"

namespace tessaly::edit {

// Hue in degrees (-60 <= H < 300: hues between magenta and red stay negative), saturation and value 0..1,
// each held in single precision as the trimming dialog's brightness buttons always have.
struct Hsv {
    float H = 0.0f;
    float S = 0.0f;
    float V = 0.0f;
    friend bool operator==(const Hsv&, const Hsv&) = default;
};

// Hexcone conversion of one 0xAARRGGBB pixel; alpha is ignored.
[[nodiscard]] Hsv RgbToHsv(std::uint32_t pixel);
// Back to an opaque pixel (alpha 255); every channel rounded down.
[[nodiscard]] std::uint32_t HsvToRgb(float H, float S, float V);

inline constexpr int kBrighter = 1;
inline constexpr int kDarker = -1;

// One brightness step of one pixel: value times 1.1 (step +1) or 0.9 (step -1), limited to 0..1, hue and
// saturation kept, alpha forced to 255. The definition every faster path must reproduce bit for bit.
[[nodiscard]] std::uint32_t adjustPixelBrightness(std::uint32_t pixel, int step);

// Applies adjustPixelBrightness to every pixel in place, on all cores. Results are remembered per colour (the
// result depends on nothing but red, green, blue and the step), so repeated colours cost one table read.
// Throws std::invalid_argument for a step other than +1 or -1.
void AdjustBrightness(imaging::Bitmap& bitmap, int step);
// The same into a new bitmap, leaving source untouched.
[[nodiscard]] imaging::Bitmap adjustedBrightness(const imaging::Bitmap& source, int step);

// Forgets every remembered colour, so a measurement can start cold.
void clearBrightnessCache();

}  // namespace tessaly::edit
