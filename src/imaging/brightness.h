#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imaging/bitmap.h"

namespace tessaly::imaging {

// Hue in degrees (-60 <= h < 300: hues between magenta and red stay negative), saturation and value 0..1,
// each held in single precision (the precision the brightness results are pinned to).
struct Hsv {
    float h = 0.0f;
    float s = 0.0f;
    float v = 0.0f;
    friend bool operator==(const Hsv&, const Hsv&) = default;
};

// Hexcone conversion of one 0xAARRGGBB pixel; alpha is ignored.
[[nodiscard]] Hsv rgbToHsv(std::uint32_t pixel);
// Back to an opaque pixel (alpha 255); every channel rounded down.
[[nodiscard]] std::uint32_t hsvToRgb(float hue, float saturation, float value);

inline constexpr int kBrighter = 1;
inline constexpr int kDarker = -1;

// One brightness step of one pixel: value times 1.1 (step +1) or 0.9 (step -1), limited to 0..1, hue and
// saturation kept, alpha forced to 255. The definition every faster path must reproduce bit for bit.
[[nodiscard]] std::uint32_t adjustPixelBrightness(std::uint32_t pixel, int step);

// Applies adjustPixelBrightness to every pixel in place, on all cores, eight pixels at a time where the processor
// has AVX2 (sixteen with AVX-512), with the same bytes as the per-pixel definition. Throws std::invalid_argument for a
// step other than +1 or -1.
void adjustBrightnessInPlace(Bitmap& bitmap, int step);
// Several steps in the order given, as that many adjustBrightnessInPlace calls would make them (the same bytes), in
// one pass: each block of pixels takes every step while it is in the cache. Throws std::invalid_argument for a step
// other than +1 or -1, before changing anything.
void adjustBrightnessStepsInPlace(Bitmap& bitmap, std::span<const int> steps);
// The steps on a run of count pixels from source into destination (which may be source itself; with no steps, a
// copy), on the calling thread alone, with the same bytes: for a pass that reads a picture a few rows at a time and
// brightens them on the way.
void adjustBrightnessStepsOfPixels(const std::uint32_t* source,
                                   std::uint32_t* destination,
                                   std::size_t count,
                                   std::span<const int> steps);

namespace detail {
// For tests and benchmarks: the ways adjustBrightnessInPlace can run here (one pixel at a time everywhere, eight or
// sixteen at a time where the processor has AVX2 or AVX-512), the one it uses, and a step on a given one.
enum class BrightnessPath { Portable, Avx2, Avx512 };
[[nodiscard]] std::vector<BrightnessPath> availableBrightnessPaths();
[[nodiscard]] BrightnessPath usedBrightnessPath();
[[nodiscard]] Bitmap brightnessAdjustedCopyOn(BrightnessPath path, const Bitmap& source, int step);
}  // namespace detail

}  // namespace tessaly::imaging
