#include "imaging/brightness_paths.h"

#ifdef TESSALY_BRIGHTNESS_AVX2

#include <immintrin.h>

// Compiled for the instruction set with the target attribute rather than a file-wide -m flag: inline functions
// of shared headers instantiated here then stay plain, and the linker cannot hand such a copy to the portable path.

namespace tessaly::imaging::detail {

namespace {

__attribute__((target("avx2"))) inline __m256d storedV(__m256d x) {
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(x));
}

__attribute__((target("avx2"))) inline __m256d selectV(__m256d mask, __m256d ifTrue, __m256d ifFalse) {
    return _mm256_blendv_pd(ifFalse, ifTrue, mask);
}

}  // namespace

// adjustPixelsScalar four pixels at a time: the same operations in the same order, branches turned into
// selections. Separate multiplies and adds only (no fused multiply-add, which would skip a rounding).
__attribute__((target("avx2"))) void adjustPixelsAvx2(const std::uint32_t* source,
                                                      std::uint32_t* destination,
                                                      std::size_t count,
                                                      int step) {
    const BrightnessTables& tables = brightnessTables();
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
    for (; i + 4 <= count; i += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i ri = _mm_and_si128(_mm_srli_epi32(px, 16), byteMask);
        const __m128i gi = _mm_and_si128(_mm_srli_epi32(px, 8), byteMask);
        const __m128i bi = _mm_and_si128(px, byteMask);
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
        const __m256d saturations = _mm256_cvtps_pd(_mm_mask_i32gather_ps(
            _mm_setzero_ps(), saturation, _mm_add_epi32(_mm_slli_epi32(maxi, 8), mini), allLanesPs, 4));

        const __m256d redTop = _mm256_and_pd(_mm256_cmp_pd(max, r, _CMP_EQ_OQ), _mm256_cmp_pd(max, g, _CMP_NEQ_UQ));
        const __m256d greenTop = _mm256_and_pd(_mm256_cmp_pd(max, g, _CMP_EQ_OQ), _mm256_cmp_pd(max, b, _CMP_NEQ_UQ));
        const __m256d numerator =
            selectV(redTop, _mm256_sub_pd(g, b), selectV(greenTop, _mm256_sub_pd(b, r), _mm256_sub_pd(r, g)));
        const __m256d offset = selectV(redTop, zero, selectV(greenTop, _mm256_set1_pd(2.0), _mm256_set1_pd(4.0)));
        __m256d hues = storedV(_mm256_add_pd(_mm256_div_pd(numerator, delta), offset));
        hues = storedV(_mm256_mul_pd(hues, _mm256_set1_pd(60.0)));
        hues = selectV(coloured, hues, zero);

        const __m256d values = _mm256_mask_i32gather_pd(zero, value, maxi, allLanes, 8);

        const __m256d h = storedV(_mm256_div_pd(hues, _mm256_set1_pd(60.0)));
        const __m256d sector = _mm256_floor_pd(h);
        const __m256d f = storedV(_mm256_sub_pd(h, sector));
        const __m256d p = storedV(_mm256_mul_pd(_mm256_sub_pd(one, saturations), values));
        const __m256d q = storedV(_mm256_mul_pd(_mm256_sub_pd(one, _mm256_mul_pd(saturations, f)), values));
        const __m256d t =
            storedV(_mm256_mul_pd(_mm256_sub_pd(one, _mm256_mul_pd(_mm256_sub_pd(one, f), saturations)), values));

        // Sectors 0..4; anything else (-1 for negative hues, 5) keeps the defaults values, p, q.
        __m256d red = values;
        __m256d green = p;
        __m256d blue = q;
        const __m256d in0 = _mm256_cmp_pd(sector, _mm256_set1_pd(0.0), _CMP_EQ_OQ);
        const __m256d in1 = _mm256_cmp_pd(sector, _mm256_set1_pd(1.0), _CMP_EQ_OQ);
        const __m256d in2 = _mm256_cmp_pd(sector, _mm256_set1_pd(2.0), _CMP_EQ_OQ);
        const __m256d in3 = _mm256_cmp_pd(sector, _mm256_set1_pd(3.0), _CMP_EQ_OQ);
        const __m256d in4 = _mm256_cmp_pd(sector, _mm256_set1_pd(4.0), _CMP_EQ_OQ);
        red = selectV(in1, q, selectV(_mm256_or_pd(in2, in3), p, selectV(in4, t, red)));
        green = selectV(in0, t, selectV(_mm256_or_pd(in1, in2), values, selectV(in3, q, green)));
        blue = selectV(_mm256_or_pd(in0, in1), p, selectV(in2, t, selectV(_mm256_or_pd(in3, in4), values, blue)));
        // Greys (saturation 0) take the value on all three channels.
        const __m256d grey = _mm256_cmp_pd(saturations, zero, _CMP_EQ_OQ);
        red = selectV(grey, values, red);
        green = selectV(grey, values, green);
        blue = selectV(grey, values, blue);

        const __m128i R = _mm256_cvttpd_epi32(_mm256_mul_pd(c255, red));
        const __m128i G = _mm256_cvttpd_epi32(_mm256_mul_pd(c255, green));
        const __m128i B = _mm256_cvttpd_epi32(_mm256_mul_pd(c255, blue));
        const __m128i out =
            _mm_or_si128(_mm_or_si128(_mm_set1_epi32(static_cast<int>(0xFF000000u)), _mm_slli_epi32(R, 16)),
                         _mm_or_si128(_mm_slli_epi32(G, 8), B));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), out);
    }
    adjustPixelsScalar(source + i, destination + i, count - i, step);
}

}  // namespace tessaly::imaging::detail

#endif
