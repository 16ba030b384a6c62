#pragma once

#include <cstdint>

namespace tessaly::imaging {

// Integer rectangle in pixels: left and top inclusive, right and bottom exclusive.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    [[nodiscard]] constexpr std::int32_t width() const { return right - left; }
    [[nodiscard]] constexpr std::int32_t height() const { return bottom - top; }
    [[nodiscard]] constexpr bool isEmpty() const { return width() <= 0 || height() <= 0; }
    [[nodiscard]] constexpr bool contains(std::int32_t x, std::int32_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The same four edges in single precision: positions of slots and of the crop frame.
struct FloatRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    [[nodiscard]] constexpr float width() const { return right - left; }
    [[nodiscard]] constexpr float height() const { return bottom - top; }
    friend constexpr bool operator==(const FloatRect&, const FloatRect&) = default;
};

[[nodiscard]] constexpr FloatRect toFloatRect(const Rect& r) {
    return {static_cast<float>(r.left),
            static_cast<float>(r.top),
            static_cast<float>(r.right),
            static_cast<float>(r.bottom)};
}

}  // namespace tessaly::imaging
