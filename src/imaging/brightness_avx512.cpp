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

__attribute__((target("avx512f,avx2"))) inline __m512d stored8(__m512d x) {
    return _mm512_cvtps_pd(_mm512_cvtpd_ps(x));
}

__attribute__((target("avx512f,avx2"))) inline __m512d select(__mmask8 mask, __m512d ifTrue, __m512d ifFalse) {
    return _mm512_mask_blend_pd(mask, ifFalse, ifTrue);
}

}  // namespace

// The loop of brightness_avx2.cpp eight pixels at a time.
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
        const __mmask8 coloured = _mm512_cmp_pd_mask(delta, zero, _CMP_GT_OQ);
        const __m512d saturations = _mm512_cvtps_pd(_mm256_mask_i32gather_ps(
            _mm256_setzero_ps(), saturation, _mm256_add_epi32(_mm256_slli_epi32(maxi, 8), mini), allLanesPs, 4));

        const __mmask8 redTop = _mm512_cmp_pd_mask(max, r, _CMP_EQ_OQ) & _mm512_cmp_pd_mask(max, g, _CMP_NEQ_UQ);
        const __mmask8 greenTop = _mm512_cmp_pd_mask(max, g, _CMP_EQ_OQ) & _mm512_cmp_pd_mask(max, b, _CMP_NEQ_UQ);
        const __m512d numerator =
            select(redTop, _mm512_sub_pd(g, b), select(greenTop, _mm512_sub_pd(b, r), _mm512_sub_pd(r, g)));
        const __m512d offset = select(redTop, zero, select(greenTop, _mm512_set1_pd(2.0), _mm512_set1_pd(4.0)));
        __m512d hues = stored8(_mm512_add_pd(_mm512_div_pd(numerator, delta), offset));
        hues = stored8(_mm512_mul_pd(hues, _mm512_set1_pd(60.0)));
        hues = select(coloured, hues, zero);

        const __m512d values = _mm512_mask_i32gather_pd(zero, 0xFF, maxi, value, 8);

        const __m512d h = stored8(_mm512_div_pd(hues, _mm512_set1_pd(60.0)));
        const __m512d sector = _mm512_roundscale_pd(h, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512d f = stored8(_mm512_sub_pd(h, sector));
        const __m512d p = stored8(_mm512_mul_pd(_mm512_sub_pd(one, saturations), values));
        const __m512d q = stored8(_mm512_mul_pd(_mm512_sub_pd(one, _mm512_mul_pd(saturations, f)), values));
        const __m512d t =
            stored8(_mm512_mul_pd(_mm512_sub_pd(one, _mm512_mul_pd(_mm512_sub_pd(one, f), saturations)), values));

        const __mmask8 in0 = _mm512_cmp_pd_mask(sector, _mm512_set1_pd(0.0), _CMP_EQ_OQ);
        const __mmask8 in1 = _mm512_cmp_pd_mask(sector, _mm512_set1_pd(1.0), _CMP_EQ_OQ);
        const __mmask8 in2 = _mm512_cmp_pd_mask(sector, _mm512_set1_pd(2.0), _CMP_EQ_OQ);
        const __mmask8 in3 = _mm512_cmp_pd_mask(sector, _mm512_set1_pd(3.0), _CMP_EQ_OQ);
        const __mmask8 in4 = _mm512_cmp_pd_mask(sector, _mm512_set1_pd(4.0), _CMP_EQ_OQ);
        const __mmask8 grey = _mm512_cmp_pd_mask(saturations, zero, _CMP_EQ_OQ);
        __m512d red = select(in1, q, select(in2 | in3, p, select(in4, t, values)));
        __m512d green = select(in0, t, select(in1 | in2, values, select(in3, q, p)));
        __m512d blue = select(in0 | in1, p, select(in2, t, select(in3 | in4, values, q)));
        red = select(grey, values, red);
        green = select(grey, values, green);
        blue = select(grey, values, blue);

        const __m256i R = _mm512_cvttpd_epi32(_mm512_mul_pd(c255, red));
        const __m256i G = _mm512_cvttpd_epi32(_mm512_mul_pd(c255, green));
        const __m256i B = _mm512_cvttpd_epi32(_mm512_mul_pd(c255, blue));
        const __m256i out =
            _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(static_cast<int>(0xFF000000u)), _mm256_slli_epi32(R, 16)),
                            _mm256_or_si256(_mm256_slli_epi32(G, 8), B));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), out);
    }
    adjustPixelsScalar(source + i, destination + i, count - i, step);
}

}  // namespace tessaly::imaging::detail

#pragma GCC diagnostic pop

#endif
