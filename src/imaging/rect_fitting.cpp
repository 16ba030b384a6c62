#include "imaging/rect_fitting.h"

#include <cmath>
#include <cstdint>

namespace tessaly::imaging {

// The fits are evaluated in x87 extended precision (64-bit significand) in exactly the written order; the crops
// of existing orders depend on those roundings. long double is that type on x86-64.
static_assert(sizeof(long double) >= 10, "the fits need 80-bit extended precision");

void CoverFitRect(const Rect& R, const Rect& S, Rect& result) {
    const std::int32_t Rw = R.Right - R.Left;
    const std::int32_t Rh = R.Bottom - R.Top;
    const std::int32_t Sw = S.Right - S.Left;
    const std::int32_t Sh = S.Bottom - S.Top;
    const Rect source = S;  // the output may alias an input
    if (static_cast<std::int64_t>(Rw) * Sh > static_cast<std::int64_t>(Rh) * Sw) {
        long double bracket = static_cast<long double>(Sw) / Rw;
        bracket = bracket * Rh;
        bracket = bracket - Sh;
        bracket = bracket / 2;
        const auto d = static_cast<std::int32_t>(std::floor(bracket));
        result = {source.Left, source.Top - d, source.Right, source.Bottom + d};
    } else {
        long double bracket = static_cast<long double>(Sh) / Rh;
        bracket = bracket * Rw;
        bracket = bracket - Sw;
        bracket = bracket / 2;
        const auto d = static_cast<std::int32_t>(std::floor(bracket));
        result = {source.Left - d, source.Top, source.Right + d, source.Bottom};
    }
}

Rect CoverFitRect(const Rect& R, const Rect& S) {
    Rect result;
    CoverFitRect(R, S, result);
    return result;
}

void CoverFitFloatRect(const FloatRect& R, const FloatRect& S, FloatRect& result) {
    const float Rw = R.Right - R.Left;
    const float Rh = R.Bottom - R.Top;
    const float Sw = S.Right - S.Left;
    const float Sh = S.Bottom - S.Top;
    const FloatRect source = S;
    if (static_cast<long double>(Rh) * Sw >= static_cast<long double>(Rw) * Sh) {
        long double bracket = static_cast<long double>(Sh) / Rh;
        bracket = bracket * Rw;
        bracket = bracket - Sw;
        const float d = static_cast<float>(bracket / 2);
        result = {static_cast<float>(static_cast<long double>(source.Left) - d),
                  source.Top,
                  static_cast<float>(static_cast<long double>(source.Right) + d),
                  source.Bottom};
    } else {
        long double bracket = static_cast<long double>(Sw) / Rw;
        bracket = bracket * Rh;
        bracket = bracket - Sh;
        const float d = static_cast<float>(bracket / 2);
        result = {source.Left,
                  static_cast<float>(static_cast<long double>(source.Top) - d),
                  source.Right,
                  static_cast<float>(static_cast<long double>(source.Bottom) + d)};
    }
}

FloatRect CoverFitFloatRect(const FloatRect& R, const FloatRect& S) {
    FloatRect result;
    CoverFitFloatRect(R, S, result);
    return result;
}

void FloatRectToRect(const FloatRect& F, Rect& result) {
    result = {static_cast<std::int32_t>(std::floor(F.Left)),
              static_cast<std::int32_t>(std::floor(F.Top)),
              static_cast<std::int32_t>(std::ceil(F.Right)),
              static_cast<std::int32_t>(std::ceil(F.Bottom))};
}

Rect FloatRectToRect(const FloatRect& F) {
    Rect result;
    FloatRectToRect(F, result);
    return result;
}

}  // namespace tessaly::imaging
