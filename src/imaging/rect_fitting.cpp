#include "imaging/rect_fitting.h"

#include <cmath>
#include <cstdint>

namespace tessaly::imaging {

// The fits are evaluated in x87 extended precision (64-bit significand) in exactly the written order; the crops
// of existing orders depend on those roundings. long double is that type on x86-64.
static_assert(sizeof(long double) >= 10, "the fits need 80-bit extended precision");

void coverFitRect(const Rect& R, const Rect& S, Rect& result) {
    const std::int32_t Rw = R.right - R.left;
    const std::int32_t Rh = R.bottom - R.top;
    const std::int32_t Sw = S.right - S.left;
    const std::int32_t Sh = S.bottom - S.top;
    const Rect source = S;  // the output may alias an input
    if (static_cast<std::int64_t>(Rw) * Sh > static_cast<std::int64_t>(Rh) * Sw) {
        long double bracket = static_cast<long double>(Sw) / Rw;
        bracket = bracket * Rh;
        bracket = bracket - Sh;
        bracket = bracket / 2;
        const auto d = static_cast<std::int32_t>(std::floor(bracket));
        result = {source.left, source.top - d, source.right, source.bottom + d};
    } else {
        long double bracket = static_cast<long double>(Sh) / Rh;
        bracket = bracket * Rw;
        bracket = bracket - Sw;
        bracket = bracket / 2;
        const auto d = static_cast<std::int32_t>(std::floor(bracket));
        result = {source.left - d, source.top, source.right + d, source.bottom};
    }
}

Rect coverFitRect(const Rect& R, const Rect& S) {
    Rect result;
    coverFitRect(R, S, result);
    return result;
}

void coverFitFloatRect(const FloatRect& R, const FloatRect& S, FloatRect& result) {
    const float Rw = R.right - R.left;
    const float Rh = R.bottom - R.top;
    const float Sw = S.right - S.left;
    const float Sh = S.bottom - S.top;
    const FloatRect source = S;
    if (static_cast<long double>(Rh) * Sw >= static_cast<long double>(Rw) * Sh) {
        long double bracket = static_cast<long double>(Sh) / Rh;
        bracket = bracket * Rw;
        bracket = bracket - Sw;
        const float d = static_cast<float>(bracket / 2);
        result = {static_cast<float>(static_cast<long double>(source.left) - d),
                  source.top,
                  static_cast<float>(static_cast<long double>(source.right) + d),
                  source.bottom};
    } else {
        long double bracket = static_cast<long double>(Sw) / Rw;
        bracket = bracket * Rh;
        bracket = bracket - Sh;
        const float d = static_cast<float>(bracket / 2);
        result = {source.left,
                  static_cast<float>(static_cast<long double>(source.top) - d),
                  source.right,
                  static_cast<float>(static_cast<long double>(source.bottom) + d)};
    }
}

FloatRect coverFitFloatRect(const FloatRect& R, const FloatRect& S) {
    FloatRect result;
    coverFitFloatRect(R, S, result);
    return result;
}

void floatRectToRect(const FloatRect& F, Rect& result) {
    result = {static_cast<std::int32_t>(std::floor(F.left)),
              static_cast<std::int32_t>(std::floor(F.top)),
              static_cast<std::int32_t>(std::ceil(F.right)),
              static_cast<std::int32_t>(std::ceil(F.bottom))};
}

Rect floatRectToRect(const FloatRect& F) {
    Rect result;
    floatRectToRect(F, result);
    return result;
}

}  // namespace tessaly::imaging
