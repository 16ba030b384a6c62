#pragma once

#include <cstdint>

namespace tessaly::imaging {

// Integer rectangle in pixels: left and top inclusive, right and bottom exclusive.
struct Rect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    [[nodiscard]] constexpr std::int32_t width() const { return Right - Left; }
    [[nodiscard]] constexpr std::int32_t height() const { return Bottom - Top; }
    [[nodiscard]] constexpr bool isEmpty() const { return width() <= 0 || height() <= 0; }
    [[nodiscard]] constexpr bool contains(std::int32_t x, std::int32_t y) const {
        return x >= Left && x < Right && y >= Top && y < Bottom;
    }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The same four edges in single precision: positions of slots and of the crop frame.
struct FloatRect {
    float Left = 0.0f;
    float Top = 0.0f;
    float Right = 0.0f;
    float Bottom = 0.0f;

    [[nodiscard]] constexpr float width() const { return Right - Left; }
    [[nodiscard]] constexpr float height() const { return Bottom - Top; }
    friend constexpr bool operator==(const FloatRect&, const FloatRect&) = default;
};

[[nodiscard]] constexpr FloatRect toFloatRect(const Rect& r) {
    return {static_cast<float>(r.Left),
            static_cast<float>(r.Top),
            static_cast<float>(r.Right),
            static_cast<float>(r.Bottom)};
}

}  // namespace tessaly::imaging
