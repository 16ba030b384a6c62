#include "imaging/brightness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "imaging/brightness_paths.h"
#include "imaging/parallel_items.h"

namespace tessaly::imaging {

// Every stored value is rounded to float from an extended-precision (64-bit significand) intermediate; on
// x86-64 long double is exactly that type. Rounding twice (to 64 bits, then to 24) is what gives the
// pixel values the edit tests pin, so plain float arithmetic must not be used instead.
static_assert(sizeof(long double) >= 10, "brightness arithmetic needs 80-bit extended precision");

namespace {

using Ext = long double;

// c / 255 stored, for every channel value.
const std::array<float, 256>& channelFractions() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> fractions{};
        for (int c = 0; c < 256; ++c) {
            fractions[static_cast<std::size_t>(c)] = static_cast<float>(static_cast<Ext>(c) / 255);
        }
        return fractions;
    }();
    return table;
}

// Floor(255 * x) of a stored x in 0..1. A float times 255 needs at most 32 significant bits, so the product is
// exact in double as it is in extended precision, and for a non-negative value truncation is Floor. (Converting
// an x87 value to an integer switches the rounding mode twice per call, which cost more than everything else.)
std::uint32_t channelOf(float x) {
    return static_cast<std::uint32_t>(255.0 * static_cast<double>(x));
}

// Floor of a float hue sector, -1 .. 5.
int floorOf(float h) {
    const int truncated = static_cast<int>(h);
    return static_cast<float>(truncated) > h ? truncated - 1 : truncated;
}

void checkStep(int step) {
    if (step != kBrighter && step != kDarker) {
        throw std::invalid_argument("brightness step must be +1 or -1");
    }
}

// Rounds a double holding an intermediate to the float it is stored as.
inline double stored(double x) {
    return static_cast<double>(static_cast<float>(x));
}

// The same arithmetic in double instead of extended precision. Every operation here either is exact in double
// (differences and products of stored floats with small integers) or is a single quotient or product that is
// rounded to float at once; comparing all 2^24 colours for both steps against adjustPixelBrightness shows the
// same bytes (the tests do exactly that), so this is the definition, only without the x87 unit.
std::uint32_t adjustPixelDouble(std::uint32_t pixel, int step) {
    const auto& fractions = channelFractions();
    const double r = fractions[(pixel >> 16) & 0xFF];
    const double g = fractions[(pixel >> 8) & 0xFF];
    const double b = fractions[pixel & 0xFF];
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = stored(max - min);
    double saturation = max > 0 ? stored(delta / max) : 0.0;
    double hue = 0.0;
    if (delta > 0) {
        if (max == r && max != g) {
            hue = stored((g - b) / delta);
        } else if (max == g && max != b) {
            hue = stored((b - r) / delta + 2);
        } else if (max == b && max != r) {
            hue = stored((r - g) / delta + 4);
        }
        hue = stored(hue * 60);
    } else {
        saturation = 0.0;
    }
    double value = stored(step * max / 10 + max);
    if (value > 1) {
        value = 1;
    }
    if (saturation == 0) {
        const auto c = static_cast<std::uint32_t>(255.0 * value);
        return 0xFF000000u | (c << 16) | (c << 8) | c;
    }
    const double h = stored(hue / 60);
    const double i = std::floor(h);
    const double f = stored(h - i);
    const double p = stored((1 - saturation) * value);
    const double q = stored((1 - saturation * f) * value);
    const double t = stored((1 - (1 - f) * saturation) * value);
    double rf = value;
    double gf = p;
    double bf = q;
    switch (static_cast<int>(i)) {
        case 0:
            rf = value;
            gf = t;
            bf = p;
            break;
        case 1:
            rf = q;
            gf = value;
            bf = p;
            break;
        case 2:
            rf = p;
            gf = value;
            bf = t;
            break;
        case 3:
            rf = p;
            gf = q;
            bf = value;
            break;
        case 4:
            rf = t;
            gf = p;
            bf = value;
            break;
        default:
            break;
    }
    return 0xFF000000u | (static_cast<std::uint32_t>(255.0 * rf) << 16) |
           (static_cast<std::uint32_t>(255.0 * gf) << 8) | static_cast<std::uint32_t>(255.0 * bf);
}

}  // namespace

namespace detail {

void adjustPixelsScalar(const std::uint32_t* source, std::uint32_t* destination, std::size_t count, int step) {
    std::uint32_t lastKey = 0xFFFFFFFFu;
    std::uint32_t lastValue = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t key = source[i] & 0x00FFFFFFu;
        if (key != lastKey) {
            lastValue = adjustPixelDouble(key, step);
            lastKey = key;
        }
        destination[i] = lastValue;
    }
}

#ifdef TESSALY_BRIGHTNESS_AVX2
const BrightnessTables& brightnessTables() {
    static const BrightnessTables tables = [] {
        BrightnessTables t;
        for (int c = 0; c < 256; ++c) {
            const double x = channelFractions()[static_cast<std::size_t>(c)];
            for (int step : {kDarker, kBrighter}) {
                t.value[step > 0 ? 1 : 0][static_cast<std::size_t>(c)] =
                    static_cast<float>(std::min(stored(step * x / 10 + x), 1.0));
            }
        }
        return t;
    }();
    return tables;
}
#endif

}  // namespace detail

namespace {

detail::BrightnessPath fastestPath() {
#ifdef TESSALY_BRIGHTNESS_AVX2
    static const detail::BrightnessPath path = __builtin_cpu_supports("avx512f") ? detail::BrightnessPath::Avx512
                                               : __builtin_cpu_supports("avx2")  ? detail::BrightnessPath::Avx2
                                                                                 : detail::BrightnessPath::Portable;
    return path;
#else
    return detail::BrightnessPath::Portable;
#endif
}

void adjustPixels(
    const std::uint32_t* source, std::uint32_t* destination, std::size_t count, int step, detail::BrightnessPath path) {
    switch (path) {
#ifdef TESSALY_BRIGHTNESS_AVX2
        case detail::BrightnessPath::Avx512:
            detail::adjustPixelsAvx512(source, destination, count, step);
            return;
        case detail::BrightnessPath::Avx2:
            detail::adjustPixelsAvx2(source, destination, count, step);
            return;
#endif
        default:
            detail::adjustPixelsScalar(source, destination, count, step);
            return;
    }
}

void adjustInto(const Bitmap& source,
                std::uint32_t* destination,
                int step,
                detail::BrightnessPath path = fastestPath()) {
    checkStep(step);
    if (source.isEmpty()) {
        return;
    }
    const std::uint32_t* pixels = source.data();
    const auto width = static_cast<std::size_t>(source.width());
    imaging::forEachRowBand(source.height(), width, [=](int first, int end) {
        const std::size_t begin = static_cast<std::size_t>(first) * width;
        adjustPixels(pixels + begin, destination + begin, (static_cast<std::size_t>(end) - first) * width, step, path);
    });
}

}  // namespace

Hsv rgbToHsv(std::uint32_t pixel) {
    const auto& fractions = channelFractions();
    const float r = fractions[(pixel >> 16) & 0xFF];
    const float g = fractions[(pixel >> 8) & 0xFF];
    const float b = fractions[pixel & 0xFF];
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const auto delta = static_cast<float>(static_cast<Ext>(max) - min);

    Hsv hsv;
    hsv.v = max;
    hsv.s = max > 0 ? static_cast<float>(static_cast<Ext>(delta) / max) : 0.0f;
    if (delta > 0) {
        float hue = 0.0f;
        // The three tests run in order; a tie at the maximum goes to the channel not followed by an equal one
        // (red and blue at the top give a negative hue).
        if (max == r && max != g) {
            hue = static_cast<float>((static_cast<Ext>(g) - b) / delta + hue);
        }
        if (max == g && max != b) {
            hue = static_cast<float>((static_cast<Ext>(b) - r) / delta + (static_cast<Ext>(hue) + 2));
        }
        if (max == b && max != r) {
            hue = static_cast<float>((static_cast<Ext>(r) - g) / delta + (static_cast<Ext>(hue) + 4));
        }
        hsv.h = static_cast<float>(static_cast<Ext>(hue) * 60);
    } else {
        hsv.h = 0.0f;
        hsv.s = 0.0f;
    }
    return hsv;
}

std::uint32_t hsvToRgb(float hue, float saturation, float value) {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    if (saturation == 0) {
        red = green = blue = channelOf(value);
    } else {
        const auto h = static_cast<float>(static_cast<Ext>(hue) / 60);
        const int i = floorOf(h);
        const auto f = static_cast<float>(static_cast<Ext>(h) - i);
        const auto p = static_cast<float>((1 - static_cast<Ext>(saturation)) * value);
        const auto q = static_cast<float>((1 - static_cast<Ext>(saturation) * f) * value);
        const auto t = static_cast<float>((1 - (1 - static_cast<Ext>(f)) * saturation) * value);
        float rf = value;
        float gf = p;
        float bf = q;  // sector 5, and -1 for negative hues
        switch (i) {
            case 0:
                rf = value;
                gf = t;
                bf = p;
                break;
            case 1:
                rf = q;
                gf = value;
                bf = p;
                break;
            case 2:
                rf = p;
                gf = value;
                bf = t;
                break;
            case 3:
                rf = p;
                gf = q;
                bf = value;
                break;
            case 4:
                rf = t;
                gf = p;
                bf = value;
                break;
            default:
                break;
        }
        red = channelOf(rf);
        green = channelOf(gf);
        blue = channelOf(bf);
    }
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

std::uint32_t adjustPixelBrightness(std::uint32_t pixel, int step) {
    const Hsv hsv = rgbToHsv(pixel);
    auto value = static_cast<float>(static_cast<Ext>(step) * hsv.v / 10 + hsv.v);
    if (value > 1) {
        value = 1;
    } else if (!(value >= 0)) {
        value = 0;
    }
    return hsvToRgb(hsv.h, hsv.s, value);
}

void adjustBrightnessInPlace(Bitmap& bitmap, int step) {
    adjustInto(bitmap, bitmap.data(), step);
}

void adjustBrightnessStepsInPlace(Bitmap& bitmap, std::span<const int> steps) {
    for (const int step : steps) {
        checkStep(step);
    }
    if (bitmap.isEmpty() || steps.empty()) {
        return;
    }
    const detail::BrightnessPath path = fastestPath();
    std::uint32_t* pixels = bitmap.data();
    const auto width = static_cast<std::size_t>(bitmap.width());
    // 16,384 pixels (64 KB) stay in the first two cache levels while every step runs over them.
    constexpr std::size_t kBlockPixels = 1u << 14;
    forEachRowBand(bitmap.height(), width, [=](int first, int end) {
        const std::size_t bandEnd = static_cast<std::size_t>(end) * width;
        for (std::size_t begin = static_cast<std::size_t>(first) * width; begin < bandEnd; begin += kBlockPixels) {
            const std::size_t count = std::min(kBlockPixels, bandEnd - begin);
            for (const int step : steps) {
                adjustPixels(pixels + begin, pixels + begin, count, step, path);
            }
        }
    });
}

void adjustBrightnessStepsOfPixels(const std::uint32_t* source,
                                   std::uint32_t* destination,
                                   std::size_t count,
                                   std::span<const int> steps) {
    for (const int step : steps) {
        checkStep(step);
    }
    if (steps.empty()) {
        std::copy(source, source + count, destination);
        return;
    }
    const detail::BrightnessPath path = fastestPath();
    for (const int step : steps) {
        adjustPixels(source, destination, count, step, path);
        source = destination;
    }
}

namespace detail {

std::vector<BrightnessPath> availableBrightnessPaths() {
    std::vector<BrightnessPath> paths{BrightnessPath::Portable};
#ifdef TESSALY_BRIGHTNESS_AVX2
    if (__builtin_cpu_supports("avx2")) {
        paths.push_back(BrightnessPath::Avx2);
    }
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2")) {
        paths.push_back(BrightnessPath::Avx512);
    }
#endif
    return paths;
}

BrightnessPath usedBrightnessPath() {
    return fastestPath();
}

Bitmap brightnessAdjustedCopyOn(BrightnessPath path, const Bitmap& source, int step) {
    Bitmap destination(source.width(), source.height());
    adjustInto(source, destination.data(), step, path);
    return destination;
}

}  // namespace detail

}  // namespace tessaly::imaging
