#include "imaging/brightness_paths.h"

#ifdef TESSALY_BRIGHTNESS_AVX2

#include <immintrin.h>

// Compiled for the instruction set with the target attribute rather than a file-wide -m flag: inline functions
// of shared headers instantiated here then stay plain, and the linker cannot hand such a copy to the portable path.

namespace tessaly::imaging::detail {

namespace {

__attribute__((target("avx2"))) inline __m256d select(__m256d mask, __m256d ifTrue, __m256d ifFalse) {
    return _mm256_blendv_pd(ifFalse, ifTrue, mask);
}

__attribute__((target("avx2"))) inline __m128 halfOf(__m256 x, int half) {
    return half == 0 ? _mm256_castps256_ps128(x) : _mm256_extractf128_ps(x, 1);
}

// A half of eight float-lane masks as four double-lane ones (each lane all ones or all zeros, sign-extended).
__attribute__((target("avx2"))) inline __m256d maskHalfOf(__m256 mask, int half) {
    return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_castps_si128(halfOf(mask, half))));
}

__attribute__((target("avx2"))) inline __m256i blend(__m256 mask, __m256i ifFalse, __m256i ifTrue) {
    return _mm256_blendv_epi8(ifFalse, ifTrue, _mm256_castps_si256(mask));
}

}  // namespace

// adjustPixelsScalar eight pixels at a time, as brightness_avx512.cpp makes it sixteen at a time (its comment tells
// why the float lanes give the definition's values): float lanes eight wide, double lanes four wide.
__attribute__((target("avx2"))) void adjustPixelsAvx2(const std::uint32_t* source,
                                                      std::uint32_t* destination,
                                                      std::size_t count,
                                                      int step) {
    const float* valueTable = brightnessTables().value[step > 0 ? 1 : 0].data();
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256 c255 = _mm256_set1_ps(255.0f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d c255d = _mm256_set1_pd(255.0);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        const __m256i ri = _mm256_and_si256(_mm256_srli_epi32(px, 16), byteMask);
        const __m256i gi = _mm256_and_si256(_mm256_srli_epi32(px, 8), byteMask);
        const __m256i bi = _mm256_and_si256(px, byteMask);
        const __m256i maxi = _mm256_max_epi32(ri, _mm256_max_epi32(gi, bi));
        const __m256 r = _mm256_div_ps(_mm256_cvtepi32_ps(ri), c255);
        const __m256 g = _mm256_div_ps(_mm256_cvtepi32_ps(gi), c255);
        const __m256 b = _mm256_div_ps(_mm256_cvtepi32_ps(bi), c255);
        const __m256 max = _mm256_max_ps(r, _mm256_max_ps(g, b));
        const __m256 min = _mm256_min_ps(r, _mm256_min_ps(g, b));
        const __m256 delta = _mm256_sub_ps(max, min);
        const __m256 coloured = _mm256_cmp_ps(delta, zero, _CMP_GT_OQ);
        const __m256 saturation = _mm256_and_ps(coloured, _mm256_div_ps(delta, max));  // 0 for a grey
        const __m256 redTop = _mm256_and_ps(_mm256_cmp_ps(max, r, _CMP_EQ_OQ), _mm256_cmp_ps(max, g, _CMP_NEQ_UQ));
        const __m256 greenTop = _mm256_and_ps(_mm256_cmp_ps(max, g, _CMP_EQ_OQ), _mm256_cmp_ps(max, b, _CMP_NEQ_UQ));

        __m128 hueSixths[2];  // hue / 60 before its rounding through degrees
        for (int half = 0; half < 2; ++half) {
            const __m256d rd = _mm256_cvtps_pd(halfOf(r, half));
            const __m256d gd = _mm256_cvtps_pd(halfOf(g, half));
            const __m256d bd = _mm256_cvtps_pd(halfOf(b, half));
            const __m256d red = maskHalfOf(redTop, half);
            const __m256d green = maskHalfOf(greenTop, half);
            const __m256d numerator =
                select(red, _mm256_sub_pd(gd, bd), select(green, _mm256_sub_pd(bd, rd), _mm256_sub_pd(rd, gd)));
            const __m256d offset =
                select(red, _mm256_setzero_pd(), select(green, _mm256_set1_pd(2.0), _mm256_set1_pd(4.0)));
            hueSixths[half] =
                _mm256_cvtpd_ps(_mm256_add_pd(_mm256_div_pd(numerator, _mm256_cvtps_pd(halfOf(delta, half))), offset));
        }
        const __m256 hues =
            _mm256_and_ps(coloured, _mm256_mul_ps(_mm256_set_m128(hueSixths[1], hueSixths[0]), _mm256_set1_ps(60.0f)));
        const __m256 h = _mm256_div_ps(hues, _mm256_set1_ps(60.0f));
        const __m256 sectorFloor = _mm256_floor_ps(h);
        const __m256 f = _mm256_sub_ps(h, sectorFloor);
        const __m256i sector = _mm256_cvtps_epi32(sectorFloor);
        // t in the even sectors, q in the odd ones (-1 among them).
        const __m256 even = _mm256_castsi256_ps(
            _mm256_cmpeq_epi32(_mm256_and_si256(sector, _mm256_set1_epi32(1)), _mm256_setzero_si256()));
        const __m256 value = _mm256_i32gather_ps(valueTable, maxi, 4);

        __m128i valueBytes[2];
        __m128i lowBytes[2];     // p: the smallest channel
        __m128i middleBytes[2];  // q or t
        for (int half = 0; half < 2; ++half) {
            const __m256d s = _mm256_cvtps_pd(halfOf(saturation, half));
            const __m256d v = _mm256_cvtps_pd(halfOf(value, half));
            const __m256d fd = _mm256_cvtps_pd(halfOf(f, half));
            const __m256d w = select(maskHalfOf(even, half), _mm256_sub_pd(one, fd), fd);
            const __m256d middle =
                _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(one, _mm256_mul_pd(s, w)), v)));
            const __m256d p = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(one, s), v)));
            valueBytes[half] = _mm256_cvttpd_epi32(_mm256_mul_pd(c255d, v));
            lowBytes[half] = _mm256_cvttpd_epi32(_mm256_mul_pd(c255d, p));
            middleBytes[half] = _mm256_cvttpd_epi32(_mm256_mul_pd(c255d, middle));
        }
        const __m256i V = _mm256_set_m128i(valueBytes[1], valueBytes[0]);
        const __m256i P = _mm256_set_m128i(lowBytes[1], lowBytes[0]);
        const __m256i M = _mm256_set_m128i(middleBytes[1], middleBytes[0]);
        const __m256 in0 = _mm256_castsi256_ps(_mm256_cmpeq_epi32(sector, _mm256_set1_epi32(0)));
        const __m256 in1 = _mm256_castsi256_ps(_mm256_cmpeq_epi32(sector, _mm256_set1_epi32(1)));
        const __m256 in2 = _mm256_castsi256_ps(_mm256_cmpeq_epi32(sector, _mm256_set1_epi32(2)));
        const __m256 in3 = _mm256_castsi256_ps(_mm256_cmpeq_epi32(sector, _mm256_set1_epi32(3)));
        const __m256 in4 = _mm256_castsi256_ps(_mm256_cmpeq_epi32(sector, _mm256_set1_epi32(4)));
        // The sectors' channels as in brightness_avx512.cpp; a grey has s = 0, so p, q and t are all v.
        const __m256i R = blend(_mm256_or_ps(in1, in4), blend(_mm256_or_ps(in2, in3), V, P), M);
        const __m256i G = blend(_mm256_or_ps(in0, in3), blend(_mm256_or_ps(in1, in2), P, V), M);
        const __m256i B =
            blend(_mm256_or_ps(_mm256_or_ps(in0, in1), _mm256_or_ps(in3, in4)), M, blend(_mm256_or_ps(in0, in1), V, P));
        const __m256i out =
            _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(static_cast<int>(0xFF000000u)), _mm256_slli_epi32(R, 16)),
                            _mm256_or_si256(_mm256_slli_epi32(G, 8), B));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), out);
    }
    adjustPixelsScalar(source + i, destination + i, count - i, step);
}

}  // namespace tessaly::imaging::detail

#endif
