/*
 * Brightens or darkens a bitmap one step per pixel through a hue-saturation-value round trip in
 * which every intermediate is rounded to float. adjustPixelBrightness, built on rgbToHsv and
 * hsvToRgb in extended precision, is the reference. adjustPixelDouble redoes it in double, and the
 * AVX2 and AVX-512 loops redo that four or eight pixels at a time, reading value and saturation
 * from precomputed tables and handing their tails to the scalar loop. fastestPath picks a loop
 * once from the CPU's features. adjustInto checks the step, splits the rows into bands through
 * forEachRowBand and runs the chosen loop on each band; the copy, in-place and detail copy calls
 * all end there.
 */
#include "edit/brightness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "imaging/parallel_items.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tessaly::edit {

// Every stored value is rounded to float from an extended-precision (64-bit significand) intermediate; on
// x86-64 long double is exactly that type. Rounding twice (to 64 bits, then to 24) is what reproduces the
// historic pixel values, so plain float arithmetic must not be used instead.
static_assert(sizeof(long double) >= 10, "brightness arithmetic needs 80-bit extended precision");

namespace {

using Ext = long double;

// c / 255 stored, for every channel value.
const std::array<float, 256>& channelFractions() {
    // Built on first use; the lambda's result initialises the static, which the language runs only
    // once even with concurrent callers.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> fractions{};
        for (int c = 0; c < 256; ++c) {
            // Divided in extended precision, then rounded once to float: c = 255 gives exactly
            // 1.0f and c = 0 exactly 0.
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
    // The conversion truncates toward zero, which is the floor here because x is never negative; x
    // = 1 gives 255.
    return static_cast<std::uint32_t>(255.0 * static_cast<double>(x));
}

// Floor of a float hue sector, -1 .. 5.
int floorOf(float h) {
    const int truncated = static_cast<int>(h);
    // The cast truncates toward zero, so h = -0.5 gives 0, which is above h, and one is taken off
    // to give -1; h = 2.7 gives 2 unchanged.
    return static_cast<float>(truncated) > h ? truncated - 1 : truncated;
}

// Runs before any pixel is touched; the vector loops choose their value table by step > 0 alone,
// so only these two steps are let through.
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
    // Channels come from the stored fractions, so r, g and b already carry the float rounding the
    // reference applies.
    const auto& fractions = channelFractions();
    const double r = fractions[(pixel >> 16) & 0xFF];
    const double g = fractions[(pixel >> 8) & 0xFF];
    const double b = fractions[pixel & 0xFF];
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = stored(max - min);
    // Black (max 0) gets saturation 0 without a division by zero; the delta == 0 branch below sets
    // 0 again for every other grey.
    double S = max > 0 ? stored(delta / max) : 0.0;
    double H = 0.0;
    // At most one of the three tests holds because each excludes the cases of the one before, as
    // in rgbToHsv; with delta > 0 one always holds, so H stays 0.0 only for greys.
    if (delta > 0) {
        if (max == r && max != g) {
            H = stored((g - b) / delta);
        } else if (max == g && max != b) {
            H = stored((b - r) / delta + 2);
        } else if (max == b && max != r) {
            H = stored((r - g) / delta + 4);
        }
        H = stored(H * 60);
    } else {
        S = 0.0;
    }
    // The value becomes 1.1 * max or 0.9 * max; max = 1 with a brighter step gives 1.1, cut to 1
    // below. No lower bound is needed, because 0.9 * max is never negative.
    double V = stored(step * max / 10 + max);
    if (V > 1) {
        V = 1;
    }
    // Greys skip the sector arithmetic and take V on all three channels; 255.0 * V truncates like
    // channelOf.
    if (S == 0) {
        const auto c = static_cast<std::uint32_t>(255.0 * V);
        return 0xFF000000u | (c << 16) | (c << 8) | c;
    }
    // H is divided by 60 again, as in hsvToRgb, so h gets the same roundings; floor then gives the
    // sector, -1 .. 5.
    const double h = stored(H / 60);
    const double i = std::floor(h);
    const double f = stored(h - i);
    const double p = stored((1 - S) * V);
    const double q = stored((1 - S * f) * V);
    const double t = stored((1 - (1 - f) * S) * V);
    double rf = V;
    double gf = p;
    double bf = q;
    // Sector 5, and -1 from a negative hue, keep the defaults V, p, q set above, matching
    // hsvToRgb.
    switch (static_cast<int>(i)) {
        case 0:
            rf = V;
            gf = t;
            bf = p;
            break;
        case 1:
            rf = q;
            gf = V;
            bf = p;
            break;
        case 2:
            rf = p;
            gf = V;
            bf = t;
            break;
        case 3:
            rf = p;
            gf = q;
            bf = V;
            break;
        case 4:
            rf = t;
            gf = p;
            bf = V;
            break;
        default:
            break;
    }
    // Each channel is truncated from 255 times its fraction, and alpha is 255 whatever the source
    // had.
    return 0xFF000000u | (static_cast<std::uint32_t>(255.0 * rf) << 16) |
           (static_cast<std::uint32_t>(255.0 * gf) << 8) | static_cast<std::uint32_t>(255.0 * bf);
}

// Runs adjustPixelDouble over count pixels, computing again only when the colour differs from the
// previous pixel's, so a run of one colour costs one call. source and destination may be the same
// array, since each pixel is read before it is written.
void adjustPixelsScalar(const std::uint32_t* source, std::uint32_t* destination, std::size_t count, int step) {
    // No masked key can equal 0xFFFFFFFF, whose top byte is set, so the first pixel is always
    // computed.
    std::uint32_t lastKey = 0xFFFFFFFFu;
    std::uint32_t lastValue = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Alpha is dropped from the key because the result does not depend on it.
        const std::uint32_t key = source[i] & 0x00FFFFFFu;
        if (key != lastKey) {
            lastValue = adjustPixelDouble(key, step);
            lastKey = key;
        }
        destination[i] = lastValue;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TESSALY_BRIGHTNESS_AVX2 1
// GCC 12 reports the deliberately undefined pass-through operands inside its own AVX-512 intrinsics as
// possibly uninitialised; the lanes are all written.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Values of adjustPixelDouble that depend on one or two channels only, so the vector loop reads them instead of
// dividing: the new value per largest channel and step, and the saturation per largest and smallest channel.
struct BrightnessTables {
    std::array<std::array<double, 256>, 2> value{};  // [0] darker, [1] brighter
    // Entries with min above max are never written and stay zero; the vector loops only index with
    // min <= max.
    std::array<float, 256 * 256> saturation{};       // [max * 256 + min]
};

const BrightnessTables& brightnessTables() {
    static const auto tables = [] {
        // About 260 KiB (2 × 256 doubles plus 65536 floats), allocated on the heap; the static
        // unique_ptr keeps the tables until exit.
        auto t = std::make_unique<BrightnessTables>();
        const auto& fractions = channelFractions();
        for (int c = 0; c < 256; ++c) {
            const double x = fractions[static_cast<std::size_t>(c)];
            for (int step : {kDarker, kBrighter}) {
                // The same formula and clamp as adjustPixelDouble's V, indexed by the largest
                // channel's byte; because the fractions rise with c, the largest byte names the
                // largest fraction.
                t->value[step > 0 ? 1 : 0][static_cast<std::size_t>(c)] = std::min(stored(step * x / 10 + x), 1.0);
            }
        }
        for (int max = 0; max < 256; ++max) {
            for (int min = 0; min <= max; ++min) {
                const double top = fractions[static_cast<std::size_t>(max)];
                const double delta = stored(top - fractions[static_cast<std::size_t>(min)]);
                // The top > 0 test matches adjustPixelDouble's and gives 0 for black; min equal to
                // max gives delta 0 and so saturation 0 as well.
                t->saturation[static_cast<std::size_t>(max * 256 + min)] =
                    top > 0 ? static_cast<float>(delta / top) : 0.0f;
            }
        }
        return t;
    }();
    return *tables;
}

__attribute__((target("avx2"))) inline __m256d storedV(__m256d x) {
    // Double to float and back: the four-lane form of stored().
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(x));
}

__attribute__((target("avx2"))) inline __m256d selectV(__m256d mask, __m256d ifTrue, __m256d ifFalse) {
    // blendv takes its second operand in lanes whose mask top bit is set, so ifTrue is passed
    // second.
    return _mm256_blendv_pd(ifFalse, ifTrue, mask);
}

// adjustPixelDouble four pixels at a time: the same operations in the same order, branches turned into
// selections. Separate multiplies and adds only (no fused multiply-add, which would skip a rounding).
__attribute__((target("avx2"))) void adjustPixelsAvx2(const std::uint32_t* source,
                                                      std::uint32_t* destination,
                                                      std::size_t count,
                                                      int step) {
    const BrightnessTables& tables = brightnessTables();
    // Any positive step picks the brighter row; checkStep has already limited step to +1 or -1.
    const double* value = tables.value[step > 0 ? 1 : 0].data();
    const float* saturation = tables.saturation.data();
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d c255 = _mm256_set1_pd(255.0);
    const __m256d inverse255 = _mm256_set1_pd(1.0 / 255.0);
    const __m256d allLanes = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m128 allLanesPs = _mm_castsi128_ps(_mm_set1_epi32(-1));
    std::size_t i = 0;
    // Only whole groups of four are handled here; the count % 4 pixels left go to the scalar loop
    // at the end.
    for (; i + 4 <= count; i += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i ri = _mm_and_si128(_mm_srli_epi32(px, 16), byteMask);
        const __m128i gi = _mm_and_si128(_mm_srli_epi32(px, 8), byteMask);
        const __m128i bi = _mm_and_si128(px, byteMask);
        // The largest and smallest channel bytes, as integers, index the value and saturation
        // tables; r, g and b below are their fractions for the hue.
        const __m128i maxi = _mm_max_epi32(ri, _mm_max_epi32(gi, bi));
        const __m128i mini = _mm_min_epi32(ri, _mm_min_epi32(gi, bi));
        // c / 255 stored: the product with the double nearest 1/255 rounds to the same float for every c.
        const __m256d r = storedV(_mm256_mul_pd(_mm256_cvtepi32_pd(ri), inverse255));
        const __m256d g = storedV(_mm256_mul_pd(_mm256_cvtepi32_pd(gi), inverse255));
        const __m256d b = storedV(_mm256_mul_pd(_mm256_cvtepi32_pd(bi), inverse255));
        const __m256d max = _mm256_max_pd(r, _mm256_max_pd(g, b));
        const __m256d min = _mm256_min_pd(r, _mm256_min_pd(g, b));
        const __m256d delta = storedV(_mm256_sub_pd(max, min));
        const __m256d coloured = _mm256_cmp_pd(delta, zero, _CMP_GT_OQ);
        // Index max * 256 + min, at most 65535, scale 4 for floats, all lanes gathered; widening
        // the float to double matches the float S in adjustPixelDouble.
        const __m256d S = _mm256_cvtps_pd(_mm_mask_i32gather_ps(
            _mm_setzero_ps(), saturation, _mm_add_epi32(_mm_slli_epi32(maxi, 8), mini), allLanesPs, 4));

        // These mirror adjustPixelDouble's first two tests. A lane where neither holds takes the
        // blue formula, the only test left that can pass when delta > 0.
        const __m256d redTop = _mm256_and_pd(_mm256_cmp_pd(max, r, _CMP_EQ_OQ), _mm256_cmp_pd(max, g, _CMP_NEQ_UQ));
        const __m256d greenTop = _mm256_and_pd(_mm256_cmp_pd(max, g, _CMP_EQ_OQ), _mm256_cmp_pd(max, b, _CMP_NEQ_UQ));
        const __m256d numerator =
            selectV(redTop, _mm256_sub_pd(g, b), selectV(greenTop, _mm256_sub_pd(b, r), _mm256_sub_pd(r, g)));
        const __m256d offset = selectV(redTop, zero, selectV(greenTop, _mm256_set1_pd(2.0), _mm256_set1_pd(4.0)));
        // In grey lanes delta is 0, so this quotient is infinite or not a number; the selection
        // after the multiply replaces it with 0, as H stays 0 in the scalar code.
        __m256d H = storedV(_mm256_add_pd(_mm256_div_pd(numerator, delta), offset));
        H = storedV(_mm256_mul_pd(H, _mm256_set1_pd(60.0)));
        H = selectV(coloured, H, zero);

        // Value per largest channel byte from the step's table, with the clamp to 1 already
        // applied.
        const __m256d V = _mm256_mask_i32gather_pd(zero, value, maxi, allLanes, 8);

        const __m256d h = storedV(_mm256_div_pd(H, _mm256_set1_pd(60.0)));
        // Floor gives -1 for a negative hue, a sector that none of the masks below matches.
        const __m256d sector = _mm256_floor_pd(h);
        const __m256d f = storedV(_mm256_sub_pd(h, sector));
        const __m256d p = storedV(_mm256_mul_pd(_mm256_sub_pd(one, S), V));
        const __m256d q = storedV(_mm256_mul_pd(_mm256_sub_pd(one, _mm256_mul_pd(S, f)), V));
        const __m256d t = storedV(_mm256_mul_pd(_mm256_sub_pd(one, _mm256_mul_pd(_mm256_sub_pd(one, f), S)), V));

        // Sectors 0..4; anything else (-1 for negative hues, 5) keeps the defaults V, p, q.
        __m256d red = V;
        __m256d green = p;
        __m256d blue = q;
        const __m256d in0 = _mm256_cmp_pd(sector, _mm256_set1_pd(0.0), _CMP_EQ_OQ);
        const __m256d in1 = _mm256_cmp_pd(sector, _mm256_set1_pd(1.0), _CMP_EQ_OQ);
        const __m256d in2 = _mm256_cmp_pd(sector, _mm256_set1_pd(2.0), _CMP_EQ_OQ);
        const __m256d in3 = _mm256_cmp_pd(sector, _mm256_set1_pd(3.0), _CMP_EQ_OQ);
        const __m256d in4 = _mm256_cmp_pd(sector, _mm256_set1_pd(4.0), _CMP_EQ_OQ);
        // The innermost selection is the default. The one sector mask that is set overrides it,
        // giving the channel assignment of the switch in adjustPixelDouble.
        red = selectV(in1, q, selectV(_mm256_or_pd(in2, in3), p, selectV(in4, t, red)));
        green = selectV(in0, t, selectV(_mm256_or_pd(in1, in2), V, selectV(in3, q, green)));
        blue = selectV(_mm256_or_pd(in0, in1), p, selectV(in2, t, selectV(_mm256_or_pd(in3, in4), V, blue)));
        // Greys (saturation 0) take the value on all three channels.
        const __m256d grey = _mm256_cmp_pd(S, zero, _CMP_EQ_OQ);
        red = selectV(grey, V, red);
        green = selectV(grey, V, green);
        blue = selectV(grey, V, blue);

        // The truncating conversion rounds toward zero like the scalar casts; every product lies
        // in 0 .. 255.
        const __m128i R = _mm256_cvttpd_epi32(_mm256_mul_pd(c255, red));
        const __m128i G = _mm256_cvttpd_epi32(_mm256_mul_pd(c255, green));
        const __m128i B = _mm256_cvttpd_epi32(_mm256_mul_pd(c255, blue));
        const __m128i out =
            _mm_or_si128(_mm_or_si128(_mm_set1_epi32(static_cast<int>(0xFF000000u)), _mm_slli_epi32(R, 16)),
                         _mm_or_si128(_mm_slli_epi32(G, 8), B));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), out);
    }
    // The tail of fewer than four pixels, or the whole input when count < 4.
    adjustPixelsScalar(source + i, destination + i, count - i, step);
}
__attribute__((target("avx512f,avx2"))) inline __m512d stored8(__m512d x) {
    return _mm512_cvtps_pd(_mm512_cvtpd_ps(x));
}

// mask_blend takes its second operand in lanes whose mask bit is set, so ifTrue is passed second.
__attribute__((target("avx512f,avx2"))) inline __m512d select(__mmask8 mask, __m512d ifTrue, __m512d ifFalse) {
    return _mm512_mask_blend_pd(mask, ifFalse, ifTrue);
}

// The AVX2 loop eight pixels at a time.
__attribute__((target("avx512f,avx2"))) void adjustPixelsAvx512(const std::uint32_t* source,
                                                                std::uint32_t* destination,
                                                                std::size_t count,
                                                                int step) {
    const BrightnessTables& tables = brightnessTables();
    const double* value = tables.value[step > 0 ? 1 : 0].data();
    const float* saturation = tables.saturation.data();
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m512d zero = _mm512_setzero_pd();
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d c255 = _mm512_set1_pd(255.0);
    const __m512d inverse255 = _mm512_set1_pd(1.0 / 255.0);
    const __m256 allLanesPs = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    std::size_t i = 0;
    // Eight pixels per iteration; the remaining count % 8 go to the scalar loop.
    for (; i + 8 <= count; i += 8) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        const __m256i ri = _mm256_and_si256(_mm256_srli_epi32(px, 16), byteMask);
        const __m256i gi = _mm256_and_si256(_mm256_srli_epi32(px, 8), byteMask);
        const __m256i bi = _mm256_and_si256(px, byteMask);
        const __m256i maxi = _mm256_max_epi32(ri, _mm256_max_epi32(gi, bi));
        const __m256i mini = _mm256_min_epi32(ri, _mm256_min_epi32(gi, bi));
        const __m512d r = stored8(_mm512_mul_pd(_mm512_cvtepi32_pd(ri), inverse255));
        const __m512d g = stored8(_mm512_mul_pd(_mm512_cvtepi32_pd(gi), inverse255));
        const __m512d b = stored8(_mm512_mul_pd(_mm512_cvtepi32_pd(bi), inverse255));
        const __m512d max = _mm512_max_pd(r, _mm512_max_pd(g, b));
        const __m512d min = _mm512_min_pd(r, _mm512_min_pd(g, b));
        const __m512d delta = stored8(_mm512_sub_pd(max, min));
        // Comparisons yield bit masks, one bit per lane, instead of all-ones lanes, and the masks
        // combine with & and |.
        const __mmask8 coloured = _mm512_cmp_pd_mask(delta, zero, _CMP_GT_OQ);
        const __m512d S = _mm512_cvtps_pd(_mm256_mask_i32gather_ps(
            _mm256_setzero_ps(), saturation, _mm256_add_epi32(_mm256_slli_epi32(maxi, 8), mini), allLanesPs, 4));

        const __mmask8 redTop = _mm512_cmp_pd_mask(max, r, _CMP_EQ_OQ) & _mm512_cmp_pd_mask(max, g, _CMP_NEQ_UQ);
        const __mmask8 greenTop = _mm512_cmp_pd_mask(max, g, _CMP_EQ_OQ) & _mm512_cmp_pd_mask(max, b, _CMP_NEQ_UQ);
        const __m512d numerator =
            select(redTop, _mm512_sub_pd(g, b), select(greenTop, _mm512_sub_pd(b, r), _mm512_sub_pd(r, g)));
        const __m512d offset = select(redTop, zero, select(greenTop, _mm512_set1_pd(2.0), _mm512_set1_pd(4.0)));
        __m512d H = stored8(_mm512_add_pd(_mm512_div_pd(numerator, delta), offset));
        H = stored8(_mm512_mul_pd(H, _mm512_set1_pd(60.0)));
        H = select(coloured, H, zero);

        // Mask 0xFF gathers all eight lanes; this form takes source, mask, index, base and scale,
        // in a different order from the AVX2 gather.
        const __m512d V = _mm512_mask_i32gather_pd(zero, 0xFF, maxi, value, 8);

        const __m512d h = stored8(_mm512_div_pd(H, _mm512_set1_pd(60.0)));
        // Rounding toward negative infinity is floor, done without raising precision exceptions.
        const __m512d sector = _mm512_roundscale_pd(h, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512d f = stored8(_mm512_sub_pd(h, sector));
        const __m512d p = stored8(_mm512_mul_pd(_mm512_sub_pd(one, S), V));
        const __m512d q = stored8(_mm512_mul_pd(_mm512_sub_pd(one, _mm512_mul_pd(S, f)), V));
        const __m512d t = stored8(_mm512_mul_pd(_mm512_sub_pd(one, _mm512_mul_pd(_mm512_sub_pd(one, f), S)), V));

        const __mmask8 in0 = _mm512_cmp_pd_mask(sector, _mm512_set1_pd(0.0), _CMP_EQ_OQ);
        const __mmask8 in1 = _mm512_cmp_pd_mask(sector, _mm512_set1_pd(1.0), _CMP_EQ_OQ);
        const __mmask8 in2 = _mm512_cmp_pd_mask(sector, _mm512_set1_pd(2.0), _CMP_EQ_OQ);
        const __mmask8 in3 = _mm512_cmp_pd_mask(sector, _mm512_set1_pd(3.0), _CMP_EQ_OQ);
        const __mmask8 in4 = _mm512_cmp_pd_mask(sector, _mm512_set1_pd(4.0), _CMP_EQ_OQ);
        const __mmask8 grey = _mm512_cmp_pd_mask(S, zero, _CMP_EQ_OQ);
        // The defaults V, p and q sit in the innermost selections instead of in separate
        // variables.
        __m512d red = select(in1, q, select(in2 | in3, p, select(in4, t, V)));
        __m512d green = select(in0, t, select(in1 | in2, V, select(in3, q, p)));
        __m512d blue = select(in0 | in1, p, select(in2, t, select(in3 | in4, V, q)));
        red = select(grey, V, red);
        green = select(grey, V, green);
        blue = select(grey, V, blue);

        const __m256i R = _mm512_cvttpd_epi32(_mm512_mul_pd(c255, red));
        const __m256i G = _mm512_cvttpd_epi32(_mm512_mul_pd(c255, green));
        const __m256i B = _mm512_cvttpd_epi32(_mm512_mul_pd(c255, blue));
        const __m256i out =
            _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(static_cast<int>(0xFF000000u)), _mm256_slli_epi32(R, 16)),
                            _mm256_or_si256(_mm256_slli_epi32(G, 8), B));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), out);
    }
    // The tail of fewer than eight pixels goes to the scalar loop, with its colour check.
    adjustPixelsScalar(source + i, destination + i, count - i, step);
}
#pragma GCC diagnostic pop
#endif

detail::BrightnessPath fastestPath() {
#ifdef TESSALY_BRIGHTNESS_AVX2
    // The CPU is queried once, on the first call. AVX-512 is preferred over AVX2, and Portable
    // remains when neither is reported.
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
    // Without the macro only the default case is compiled, so any path a caller passes runs the
    // scalar loop.
    switch (path) {
#ifdef TESSALY_BRIGHTNESS_AVX2
        case detail::BrightnessPath::Avx512:
            adjustPixelsAvx512(source, destination, count, step);
            return;
        case detail::BrightnessPath::Avx2:
            adjustPixelsAvx2(source, destination, count, step);
            return;
#endif
        default:
            adjustPixelsScalar(source, destination, count, step);
            return;
    }
}

// The default argument is evaluated at each call, but fastestPath returns its cached choice.
void adjustInto(const imaging::Bitmap& source,
                std::uint32_t* destination,
                int step,
                detail::BrightnessPath path = fastestPath()) {
    // The step is checked first, so a bad step throws even for an empty bitmap.
    checkStep(step);
    if (source.isEmpty()) {
        return;
    }
    const std::uint32_t* pixels = source.data();
    const auto width = static_cast<std::size_t>(source.width());
    // Captured by value: each band's work holds its own copy of the pointers, width, step and
    // path. A band covers rows first up to end - 1.
    imaging::forEachRowBand(source.height(), width, [=](int first, int end) {
        const std::size_t begin = static_cast<std::size_t>(first) * width;
        // Offsets assume rows packed at width pixels each. Since a band touches only its own rows,
        // destination may be the source bitmap's own pixels.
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
    // The difference is taken in extended precision and rounded once to float; it is the delta
    // that both saturation and hue divide by.
    const auto delta = static_cast<float>(static_cast<Ext>(max) - min);

    Hsv hsv;
    hsv.v = max;
    // Black (max 0) gets saturation 0 without a division.
    hsv.s = max > 0 ? static_cast<float>(static_cast<Ext>(delta) / max) : 0.0f;
    if (delta > 0) {
        float H = 0.0f;
        // The three tests run in order; a tie at the maximum goes to the channel not followed by an equal one
        // (red and blue at the top give a negative hue).
        if (max == r && max != g) {
            // Example: 0xFF8000 has r = 1, g = 128/255 stored and b = 0, so delta = 1 and H is g,
            // about 0.502, which is a hue of about 30 degrees after the multiply.
            H = static_cast<float>((static_cast<Ext>(g) - b) / delta + H);
        }
        // Each test excludes the cases of those before it, so at most one runs, and the H added
        // here and below is always 0.
        if (max == g && max != b) {
            H = static_cast<float>((static_cast<Ext>(b) - r) / delta + (static_cast<Ext>(H) + 2));
        }
        if (max == b && max != r) {
            H = static_cast<float>((static_cast<Ext>(r) - g) / delta + (static_cast<Ext>(H) + 4));
        }
        // The sector quotient was stored to float before this multiply by 60 and is stored again
        // after it; the faster paths repeat both roundings.
        hsv.h = static_cast<float>(static_cast<Ext>(H) * 60);
    } else {
        hsv.h = 0.0f;
        hsv.s = 0.0f;
    }
    return hsv;
}

std::uint32_t hsvToRgb(float H, float S, float V) {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    // S == 0 means grey or black, and the hue is then ignored.
    if (S == 0) {
        red = green = blue = channelOf(V);
    } else {
        const auto h = static_cast<float>(static_cast<Ext>(H) / 60);
        // For the hues rgbToHsv gives, h lies in -1 .. 5, so floorOf covers every sector.
        const int i = floorOf(h);
        const auto f = static_cast<float>(static_cast<Ext>(h) - i);
        const auto p = static_cast<float>((1 - static_cast<Ext>(S)) * V);
        const auto q = static_cast<float>((1 - static_cast<Ext>(S) * f) * V);
        const auto t = static_cast<float>((1 - (1 - static_cast<Ext>(f)) * S) * V);
        float rf = V;
        float gf = p;
        float bf = q;  // sector 5, and -1 for negative hues
        // Sector 5 and -1 fall to the default and keep V, p and q.
        switch (i) {
            case 0:
                rf = V;
                gf = t;
                bf = p;
                break;
            case 1:
                rf = q;
                gf = V;
                bf = p;
                break;
            case 2:
                rf = p;
                gf = V;
                bf = t;
                break;
            case 3:
                rf = p;
                gf = q;
                bf = V;
                break;
            case 4:
                rf = t;
                gf = p;
                bf = V;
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
    // Example: a value of 0.5 gives 0.55 for step +1 and 0.45 for step -1; the product is formed
    // in extended precision and rounded once.
    auto V = static_cast<float>(static_cast<Ext>(step) * hsv.v / 10 + hsv.v);
    if (V > 1) {
        V = 1;
    } else if (!(V >= 0)) {
        V = 0;
    }
    return hsvToRgb(hsv.h, hsv.s, V);
}

void adjustBrightnessInPlace(imaging::Bitmap& bitmap, int step) {
    // Source and destination are the same pixels; adjustInto checks the step.
    adjustInto(bitmap, bitmap.data(), step);
}

imaging::Bitmap brightnessAdjustedCopy(const imaging::Bitmap& source, int step) {
    // Checked before the result bitmap is allocated, so a bad step throws without allocating;
    // adjustInto checks it again.
    checkStep(step);
    imaging::Bitmap result(source.width(), source.height());
    adjustInto(source, result.data(), step);
    return result;
}

namespace detail {

std::vector<BrightnessPath> availableBrightnessPaths() {
    // Portable is always present and first; the others are added only when the CPU reports their
    // features.
    std::vector<BrightnessPath> paths{BrightnessPath::Portable};
#ifdef TESSALY_BRIGHTNESS_AVX2
    if (__builtin_cpu_supports("avx2")) {
        paths.push_back(BrightnessPath::Avx2);
    }
    // Avx512 also requires AVX2, because its loop is compiled for both.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2")) {
        paths.push_back(BrightnessPath::Avx512);
    }
#endif
    return paths;
}

BrightnessPath usedBrightnessPath() {
    // The cached choice that the public calls use by default.
    return fastestPath();
}

imaging::Bitmap brightnessAdjustedCopyOn(BrightnessPath path, const imaging::Bitmap& source, int step) {
    // Unlike brightnessAdjustedCopy, the step is checked only inside adjustInto, after the
    // destination is allocated.
    imaging::Bitmap destination(source.width(), source.height());
    adjustInto(source, destination.data(), step, path);
    return destination;
}

}  // namespace detail

}  // namespace tessaly::edit
