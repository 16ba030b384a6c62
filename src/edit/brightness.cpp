#include "edit/brightness.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

#include "edit/parallel_bands.h"

namespace tessaly::edit {

// Every stored value is rounded to float from an extended-precision (64-bit significand) intermediate; on
// x86-64 long double is exactly that type. Rounding twice (to 64 bits, then to 24) is what reproduces the
// historic pixel values, so plain float arithmetic must not be used instead.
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
std::uint32_t channelOf(float x) { return static_cast<std::uint32_t>(255.0 * static_cast<double>(x)); }

// Floor of a float hue sector, -1 .. 5.
int floorOf(float h) {
    const int truncated = static_cast<int>(h);
    return static_cast<float>(truncated) > h ? truncated - 1 : truncated;
}

constexpr std::size_t kColourCount = 1u << 24;

struct FreeDeleter {
    void operator()(std::uint32_t* p) const { std::free(p); }
};
using Table = std::unique_ptr<std::uint32_t[], FreeDeleter>;

// One lazily filled table per step, indexed by 0xRRGGBB. Zero marks a colour not yet computed: a computed
// result always has alpha 255, so it is never zero. calloc hands out untouched zero pages, so only the parts
// of the table that a photo's colours reach ever take memory.
struct BrightnessCache {
    std::mutex mutex;
    Table brighter;
    Table darker;
};

BrightnessCache& cache() {
    static BrightnessCache instance;
    return instance;
}

std::uint32_t* tableFor(int step) {
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    Table& table = step > 0 ? c.brighter : c.darker;
    if (!table) {
        table.reset(static_cast<std::uint32_t*>(std::calloc(kColourCount, sizeof(std::uint32_t))));
        if (!table) {
            throw std::bad_alloc();
        }
    }
    return table.get();
}

void checkStep(int step) {
    if (step != kBrighter && step != kDarker) {
        throw std::invalid_argument("brightness step must be +1 or -1");
    }
}

// Rows [first, end) of source into destination (which may be the same memory).
void adjustRows(const std::uint32_t* source, std::uint32_t* destination, std::size_t begin, std::size_t end,
                int step, std::uint32_t* table) {
    std::uint32_t lastKey = 0xFFFFFFFFu;
    std::uint32_t lastValue = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint32_t key = source[i] & 0x00FFFFFFu;
        if (key != lastKey) {
            // Several bands may fill the same entry at once; they all write the same value, so relaxed
            // atomics (plain moves on x86) are enough to keep that well defined.
            std::atomic_ref<std::uint32_t> entry(table[key]);
            std::uint32_t value = entry.load(std::memory_order_relaxed);
            if (value == 0) {
                value = adjustPixelBrightness(key, step);
                entry.store(value, std::memory_order_relaxed);
            }
            lastKey = key;
            lastValue = value;
        }
        destination[i] = lastValue;
    }
}

void adjustInto(const imaging::Bitmap& source, std::uint32_t* destination, int step) {
    checkStep(step);
    if (source.isEmpty()) {
        return;
    }
    std::uint32_t* table = tableFor(step);
    const std::uint32_t* pixels = source.data();
    const auto width = static_cast<std::size_t>(source.width());
    forEachRowBand(source.height(), width, [=](int first, int end) {
        adjustRows(pixels, destination, static_cast<std::size_t>(first) * width,
                   static_cast<std::size_t>(end) * width, step, table);
    });
}

}  // namespace

Hsv RgbToHsv(std::uint32_t pixel) {
    const auto& fractions = channelFractions();
    const float r = fractions[(pixel >> 16) & 0xFF];
    const float g = fractions[(pixel >> 8) & 0xFF];
    const float b = fractions[pixel & 0xFF];
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const auto delta = static_cast<float>(static_cast<Ext>(max) - min);

    Hsv hsv;
    hsv.V = max;
    hsv.S = max > 0 ? static_cast<float>(static_cast<Ext>(delta) / max) : 0.0f;
    if (delta > 0) {
        float H = 0.0f;
        // The three tests run in order; a tie at the maximum goes to the channel not followed by an equal one
        // (red and blue at the top give a negative hue).
        if (max == r && max != g) {
            H = static_cast<float>((static_cast<Ext>(g) - b) / delta + H);
        }
        if (max == g && max != b) {
            H = static_cast<float>((static_cast<Ext>(b) - r) / delta + (static_cast<Ext>(H) + 2));
        }
        if (max == b && max != r) {
            H = static_cast<float>((static_cast<Ext>(r) - g) / delta + (static_cast<Ext>(H) + 4));
        }
        hsv.H = static_cast<float>(static_cast<Ext>(H) * 60);
    } else {
        hsv.H = 0.0f;
        hsv.S = 0.0f;
    }
    return hsv;
}

std::uint32_t HsvToRgb(float H, float S, float V) {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    if (S == 0) {
        red = green = blue = channelOf(V);
    } else {
        const auto h = static_cast<float>(static_cast<Ext>(H) / 60);
        const int i = floorOf(h);
        const auto f = static_cast<float>(static_cast<Ext>(h) - i);
        const auto p = static_cast<float>((1 - static_cast<Ext>(S)) * V);
        const auto q = static_cast<float>((1 - static_cast<Ext>(S) * f) * V);
        const auto t = static_cast<float>((1 - (1 - static_cast<Ext>(f)) * S) * V);
        float rf = V;
        float gf = p;
        float bf = q;  // sector 5, and -1 for negative hues
        switch (i) {
            case 0: rf = V; gf = t; bf = p; break;
            case 1: rf = q; gf = V; bf = p; break;
            case 2: rf = p; gf = V; bf = t; break;
            case 3: rf = p; gf = q; bf = V; break;
            case 4: rf = t; gf = p; bf = V; break;
            default: break;
        }
        red = channelOf(rf);
        green = channelOf(gf);
        blue = channelOf(bf);
    }
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

std::uint32_t adjustPixelBrightness(std::uint32_t pixel, int step) {
    const Hsv hsv = RgbToHsv(pixel);
    auto V = static_cast<float>(static_cast<Ext>(step) * hsv.V / 10 + hsv.V);
    if (V > 1) {
        V = 1;
    } else if (!(V >= 0)) {
        V = 0;
    }
    return HsvToRgb(hsv.H, hsv.S, V);
}

void AdjustBrightness(imaging::Bitmap& bitmap, int step) { adjustInto(bitmap, bitmap.data(), step); }

imaging::Bitmap adjustedBrightness(const imaging::Bitmap& source, int step) {
    checkStep(step);
    imaging::Bitmap result(source.width(), source.height());
    adjustInto(source, result.data(), step);
    return result;
}

void clearBrightnessCache() {
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    c.brighter.reset();
    c.darker.reset();
}

}  // namespace tessaly::edit
