#include "imaging/brightness_paths.h"

#ifdef TESSALY_BRIGHTNESS_AVX2

#include <immintrin.h>

// Compiled for the instruction set with the target attribute rather than a file-wide -m flag: inline functions
// of shared headers instantiated here then stay plain, and the linker cannot hand such a copy to the portable path.

// GCC 12 reports the deliberately undefined pass-through operands inside its own AVX-512 intrinsics as
// possibly uninitialised; the lanes are all written.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace tessaly::imaging::detail {

namespace {

__attribute__((target("avx512f,avx2"))) inline __m512d select(__mmask8 mask, __m512d ifTrue, __m512d ifFalse) {
    return _mm512_mask_blend_pd(mask, ifFalse, ifTrue);
}

__attribute__((target("avx512f,avx2"))) inline __m256 lowHalf(__m512 x) {
    return _mm512_castps512_ps256(x);
}

__attribute__((target("avx512f,avx2"))) inline __m256 highHalf(__m512 x) {
    return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1));
}

__attribute__((target("avx512f,avx2"))) inline __m256 halfOf(__m512 x, int half) {
    return half == 0 ? lowHalf(x) : highHalf(x);
}

__attribute__((target("avx512f,avx2"))) inline __mmask8 halfOf(__mmask16 mask, int half) {
    return static_cast<__mmask8>(half == 0 ? mask : mask >> 8);
}

__attribute__((target("avx512f,avx2"))) inline __m512 joined(__m256 low, __m256 high) {
    return _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(low)), _mm256_castps_pd(high), 1));
}

__attribute__((target("avx512f,avx2"))) inline __m512i joined(__m256i low, __m256i high) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

}  // namespace

// adjustPixelsScalar sixteen pixels at a time. Where the definition rounds to float the exact result of one
// operation on two floats (a difference, a product, a quotient), the float operation gives the same value: double
// has more than twice float's precision plus two bits, so rounding to double first changes nothing (Figueroa's
// theorem on double rounding), and those steps run in sixteen float lanes. The hue quotient (its numerator is a
// difference that may not fit a float), the p/q/t products of three values and the final times 255 run in double,
// eight lanes at a time. Of q and t, each sector uses one: the one for the middle channel, so only that one is
// made. The test over every colour holds this to the definition.
__attribute__((target("avx512f,avx2"))) void adjustPixelsAvx512(const std::uint32_t* source,
                                                                std::uint32_t* destination,
                                                                std::size_t count,
                                                                int step) {
    const float* valueTable = brightnessTables().value[step > 0 ? 1 : 0].data();
    const __m512i byteMask = _mm512_set1_epi32(0xFF);
    const __m512 c255 = _mm512_set1_ps(255.0f);
    const __m512 zero = _mm512_setzero_ps();
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d c255d = _mm512_set1_pd(255.0);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i px = _mm512_loadu_si512(source + i);
        const __m512i ri = _mm512_and_si512(_mm512_srli_epi32(px, 16), byteMask);
        const __m512i gi = _mm512_and_si512(_mm512_srli_epi32(px, 8), byteMask);
        const __m512i bi = _mm512_and_si512(px, byteMask);
        const __m512i maxi = _mm512_max_epi32(ri, _mm512_max_epi32(gi, bi));
        // c / 255 correctly rounded to float, as the channel fractions are.
        const __m512 r = _mm512_div_ps(_mm512_cvtepi32_ps(ri), c255);
        const __m512 g = _mm512_div_ps(_mm512_cvtepi32_ps(gi), c255);
        const __m512 b = _mm512_div_ps(_mm512_cvtepi32_ps(bi), c255);
        const __m512 max = _mm512_max_ps(r, _mm512_max_ps(g, b));
        const __m512 min = _mm512_min_ps(r, _mm512_min_ps(g, b));
        const __m512 delta = _mm512_sub_ps(max, min);
        const __mmask16 coloured = _mm512_cmp_ps_mask(delta, zero, _CMP_GT_OQ);
        const __m512 saturation = _mm512_maskz_div_ps(coloured, delta, max);  // 0 for a grey
        const __mmask16 redTop = _mm512_cmp_ps_mask(max, r, _CMP_EQ_OQ) & _mm512_cmp_ps_mask(max, g, _CMP_NEQ_UQ);
        const __mmask16 greenTop = _mm512_cmp_ps_mask(max, g, _CMP_EQ_OQ) & _mm512_cmp_ps_mask(max, b, _CMP_NEQ_UQ);

        __m256 hueSixths[2];  // hue / 60 before its rounding through degrees
        for (int half = 0; half < 2; ++half) {
            const __m512d rd = _mm512_cvtps_pd(halfOf(r, half));
            const __m512d gd = _mm512_cvtps_pd(halfOf(g, half));
            const __m512d bd = _mm512_cvtps_pd(halfOf(b, half));
            const __mmask8 red = halfOf(redTop, half);
            const __mmask8 green = halfOf(greenTop, half);
            const __m512d numerator =
                select(red, _mm512_sub_pd(gd, bd), select(green, _mm512_sub_pd(bd, rd), _mm512_sub_pd(rd, gd)));
            const __m512d offset =
                select(red, _mm512_setzero_pd(), select(green, _mm512_set1_pd(2.0), _mm512_set1_pd(4.0)));
            hueSixths[half] =
                _mm512_cvtpd_ps(_mm512_add_pd(_mm512_div_pd(numerator, _mm512_cvtps_pd(halfOf(delta, half))), offset));
        }
        const __m512 hues = _mm512_maskz_mul_ps(coloured, joined(hueSixths[0], hueSixths[1]), _mm512_set1_ps(60.0f));
        const __m512 h = _mm512_div_ps(hues, _mm512_set1_ps(60.0f));
        const __m512 sectorFloor = _mm512_roundscale_ps(h, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512 f = _mm512_sub_ps(h, sectorFloor);
        const __m512i sector = _mm512_cvtps_epi32(sectorFloor);
        // t = (1 - (1 - f) * s) * v in the even sectors, q = (1 - s * f) * v in the odd ones (-1 among them).
        const __mmask16 even = _mm512_testn_epi32_mask(sector, _mm512_set1_epi32(1));
        const __m512 value = _mm512_i32gather_ps(maxi, valueTable, 4);

        __m256i valueBytes[2];
        __m256i lowBytes[2];     // p: the smallest channel
        __m256i middleBytes[2];  // q or t
        for (int half = 0; half < 2; ++half) {
            const __m512d s = _mm512_cvtps_pd(halfOf(saturation, half));
            const __m512d v = _mm512_cvtps_pd(halfOf(value, half));
            const __m512d fd = _mm512_cvtps_pd(halfOf(f, half));
            const __m512d w = select(halfOf(even, half), _mm512_sub_pd(one, fd), fd);
            const __m512d middle =
                _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_mul_pd(_mm512_sub_pd(one, _mm512_mul_pd(s, w)), v)));
            const __m512d p = _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_mul_pd(_mm512_sub_pd(one, s), v)));
            valueBytes[half] = _mm512_cvttpd_epi32(_mm512_mul_pd(c255d, v));
            lowBytes[half] = _mm512_cvttpd_epi32(_mm512_mul_pd(c255d, p));
            middleBytes[half] = _mm512_cvttpd_epi32(_mm512_mul_pd(c255d, middle));
        }
        const __m512i V = joined(valueBytes[0], valueBytes[1]);
        const __m512i P = joined(lowBytes[0], lowBytes[1]);
        const __m512i M = joined(middleBytes[0], middleBytes[1]);
        // The sectors' channels: 0 (v, t, p), 1 (q, v, p), 2 (p, v, t), 3 (p, q, v), 4 (t, p, v), else (v, p, q). A
        // grey has s = 0, so p, q and t are all v.
        const __mmask16 in0 = _mm512_cmpeq_epi32_mask(sector, _mm512_set1_epi32(0));
        const __mmask16 in1 = _mm512_cmpeq_epi32_mask(sector, _mm512_set1_epi32(1));
        const __mmask16 in2 = _mm512_cmpeq_epi32_mask(sector, _mm512_set1_epi32(2));
        const __mmask16 in3 = _mm512_cmpeq_epi32_mask(sector, _mm512_set1_epi32(3));
        const __mmask16 in4 = _mm512_cmpeq_epi32_mask(sector, _mm512_set1_epi32(4));
        const __m512i R = _mm512_mask_blend_epi32(in1 | in4, _mm512_mask_blend_epi32(in2 | in3, V, P), M);
        const __m512i G = _mm512_mask_blend_epi32(in0 | in3, _mm512_mask_blend_epi32(in1 | in2, P, V), M);
        const __m512i B = _mm512_mask_blend_epi32(
            static_cast<__mmask16>(~(in0 | in1 | in3 | in4)), _mm512_mask_blend_epi32(in0 | in1, V, P), M);
        const __m512i out =
            _mm512_or_si512(_mm512_or_si512(_mm512_set1_epi32(static_cast<int>(0xFF000000u)), _mm512_slli_epi32(R, 16)),
                            _mm512_or_si512(_mm512_slli_epi32(G, 8), B));
        _mm512_storeu_si512(destination + i, out);
    }
    adjustPixelsScalar(source + i, destination + i, count - i, step);
}

}  // namespace tessaly::imaging::detail

#pragma GCC diagnostic pop

#endif
