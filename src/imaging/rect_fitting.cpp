/*
 * Fits one rectangle's aspect ratio inside another and centres it, either on whole pixels or in
 * floats, and rounds a float rectangle outward to pixels. Each fit compares the two aspect ratios
 * by cross-multiplying. It keeps the side of space along which shape is relatively longer and
 * moves both ends of the other side by the same amount d, computed step by step in long double.
 * The overloads that return a value only wrap the out-parameter ones.
 */
#include "imaging/rect_fitting.h"

#include <cmath>
#include <cstdint>

namespace tessaly::imaging {

// The fits are evaluated in x87 extended precision (64-bit significand) in exactly the written order; the crops
// of existing orders depend on those roundings. long double is that type on x86-64.
static_assert(sizeof(long double) >= 10, "the fits need 80-bit extended precision");

// When shape is relatively wider, space keeps its width and its height becomes spaceWidth *
// shapeHeight / shapeWidth; otherwise the height is kept. Example: shape 4 x 3 in a 100 x 100
// space gives 100 / 4 * 3 - 100 = -25, halved to -12.5 and floored to d = -13, so rows 13 to 87
// stay: 74 rows, with 13 lost at each end.
void coverFitRect(const Rect& shape, const Rect& space, Rect& result) {
    const std::int32_t shapeWidth = shape.right - shape.left;
    const std::int32_t shapeHeight = shape.bottom - shape.top;
    const std::int32_t spaceWidth = space.right - space.left;
    const std::int32_t spaceHeight = space.bottom - space.top;
    const Rect kept = space;  // the output may alias an input
    // The products are taken in 64 bits so two 32-bit sides cannot overflow. Equal ratios take the
    // else branch, where d is 0.
    if (static_cast<std::int64_t>(shapeWidth) * spaceHeight > static_cast<std::int64_t>(shapeHeight) * spaceWidth) {
        long double bracket = static_cast<long double>(spaceWidth) / shapeWidth;
        bracket = bracket * shapeHeight;
        bracket = bracket - spaceHeight;
        bracket = bracket / 2;
        const auto d = static_cast<std::int32_t>(std::floor(bracket));
        result = {kept.left, kept.top - d, kept.right, kept.bottom + d};
    } else {
        long double bracket = static_cast<long double>(spaceHeight) / shapeHeight;
        bracket = bracket * shapeWidth;
        bracket = bracket - spaceWidth;
        bracket = bracket / 2;
        const auto d = static_cast<std::int32_t>(std::floor(bracket));
        result = {kept.left - d, kept.top, kept.right + d, kept.bottom};
    }
}

Rect coverFitRect(const Rect& shape, const Rect& space) {
    Rect result;
    coverFitRect(shape, space, result);
    return result;
}

void coverFitFloatRect(const FloatRect& shape, const FloatRect& space, FloatRect& result) {
    const float shapeWidth = shape.right - shape.left;
    const float shapeHeight = shape.bottom - shape.top;
    const float spaceWidth = space.right - space.left;
    const float spaceHeight = space.bottom - space.top;
    const FloatRect kept = space;
    if (static_cast<long double>(shapeHeight) * spaceWidth >= static_cast<long double>(shapeWidth) * spaceHeight) {
        long double bracket = static_cast<long double>(spaceHeight) / shapeHeight;
        bracket = bracket * shapeWidth;
        bracket = bracket - spaceWidth;
        // d is rounded to float before it moves the edges, and each edge is rounded again.
        // Example: shape 3 x 4 in a 100 x 100 space gives d = -12.5, so left becomes 12.5 and
        // right 87.5.
        const float d = static_cast<float>(bracket / 2);
        result = {static_cast<float>(static_cast<long double>(kept.left) - d),
                  kept.top,
                  static_cast<float>(static_cast<long double>(kept.right) + d),
                  kept.bottom};
    } else {
        long double bracket = static_cast<long double>(spaceWidth) / shapeWidth;
        bracket = bracket * shapeHeight;
        bracket = bracket - spaceHeight;
        const float d = static_cast<float>(bracket / 2);
        result = {kept.left,
                  static_cast<float>(static_cast<long double>(kept.top) - d),
                  kept.right,
                  static_cast<float>(static_cast<long double>(kept.bottom) + d)};
    }
}

FloatRect coverFitFloatRect(const FloatRect& shape, const FloatRect& space) {
    FloatRect result;
    coverFitFloatRect(shape, space, result);
    return result;
}

// Example: {12.5, 0, 87.5, 100} becomes {12, 0, 88, 100}.
void floatRectToRect(const FloatRect& rect, Rect& result) {
    result = {static_cast<std::int32_t>(std::floor(rect.left)),
              static_cast<std::int32_t>(std::floor(rect.top)),
              static_cast<std::int32_t>(std::ceil(rect.right)),
              static_cast<std::int32_t>(std::ceil(rect.bottom))};
}

Rect floatRectToRect(const FloatRect& rect) {
    Rect result;
    floatRectToRect(rect, result);
    return result;
}

}  // namespace tessaly::imaging
