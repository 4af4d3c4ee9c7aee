// Eight-lane (AVX2) forms of the four-lane helpers of NormalWalk.h, shared by the Phong, glass and
// weighted-transparency shaders: lanes 0 .. 3 are one group of four and lanes 4 .. 7 the next.
// Only the processor's AVX2 instructions and no fused multiply-add, so every lane rounds as its
// four-lane twin does. Functions carry the AVX2 target themselves (the build is SSE3); callers use
// them only where the processor has AVX2.
//
// Sections: lanes - bilinear sample
#pragma once
#include <immintrin.h>
#include "raster/NormalWalk.h"

#define LUMENAR_WIDE __attribute__((target("avx2")))

// ---- lanes ----

LUMENAR_WIDE inline __m256 Pair(__m128 low, __m128 high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}
LUMENAR_WIDE inline __m256 Spread(const __m128& lanes) { return Pair(lanes, lanes); }

// Rows 0 .. 3 and 4 .. 7 of four floats each (row j and row j + 4 given together as a[j]) to four
// vectors of eight: the transpose of each half.
LUMENAR_WIDE inline void TransposeHalves(__m256 a0, __m256 a1, __m256 a2, __m256 a3, __m256 out[4]) {
    const __m256 t0 = _mm256_unpacklo_ps(a0, a1), t1 = _mm256_unpacklo_ps(a2, a3);
    const __m256 t2 = _mm256_unpackhi_ps(a0, a1), t3 = _mm256_unpackhi_ps(a2, a3);
    out[0] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    out[1] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    out[2] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    out[3] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

LUMENAR_WIDE inline void Transpose8(const float (*rows)[4], __m256 out[4]) {
    TransposeHalves(Pair(_mm_load_ps(rows[0]), _mm_load_ps(rows[4])), Pair(_mm_load_ps(rows[1]), _mm_load_ps(rows[5])),
                    Pair(_mm_load_ps(rows[2]), _mm_load_ps(rows[6])), Pair(_mm_load_ps(rows[3]), _mm_load_ps(rows[7])),
                    out);
}

// ---- bilinear sample ----

LUMENAR_WIDE inline __m256i PairInt(__m128i low, __m128i high) {
    return _mm256_insertf128_si256(_mm256_castsi128_si256(low), high, 1);
}

LUMENAR_WIDE inline void WideTexelChannels(__m256i texels, __m256 out[3]) {
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    out[0] = _mm256_cvtepi32_ps(_mm256_and_si256(texels, byteMask));
    out[1] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(texels, 8), byteMask));
    out[2] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(texels, 16), byteMask));
}

// SampleBilinear on eight lanes.
LUMENAR_WIDE inline void WideBilinear(const uint32_t* texture, __m256 u, __m256 v, __m256 out[3]) {
    const __m256 one = _mm256_set1_ps(1.0f), coordLimit = _mm256_set1_ps(510.0f);
    u = _mm256_max_ps(_mm256_min_ps(u, coordLimit), _mm256_setzero_ps());
    v = _mm256_max_ps(_mm256_min_ps(v, coordLimit), _mm256_setzero_ps());
    const __m256i iu = _mm256_cvttps_epi32(u), iv = _mm256_cvttps_epi32(v);
    const __m256 fu = _mm256_sub_ps(u, _mm256_cvtepi32_ps(iu)), fv = _mm256_sub_ps(v, _mm256_cvtepi32_ps(iv));
    const __m256 gu = _mm256_sub_ps(one, fu), gv = _mm256_sub_ps(one, fv);
    const __m256 w00 = _mm256_mul_ps(gu, gv), w10 = _mm256_mul_ps(fu, gv);
    const __m256 w01 = _mm256_mul_ps(gu, fv), w11 = _mm256_mul_ps(fu, fv);
    alignas(32) int32_t index[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_add_epi32(_mm256_slli_epi32(iv, 9), iu));
    __m128i lo00, lo10, lo01, lo11, hi00, hi10, hi01, hi11;
    LoadTexelPairs(texture, index, &lo00, &lo10);
    LoadTexelPairs(texture + kImageSize, index, &lo01, &lo11);
    LoadTexelPairs(texture, index + 4, &hi00, &hi10);
    LoadTexelPairs(texture + kImageSize, index + 4, &hi01, &hi11);
    __m256 c00[3], c10[3], c01[3], c11[3];
    WideTexelChannels(PairInt(lo00, hi00), c00);
    WideTexelChannels(PairInt(lo10, hi10), c10);
    WideTexelChannels(PairInt(lo01, hi01), c01);
    WideTexelChannels(PairInt(lo11, hi11), c11);
    #pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        const __m256 top = _mm256_add_ps(_mm256_mul_ps(c00[c], w00), _mm256_mul_ps(c10[c], w10));
        const __m256 bottom = _mm256_add_ps(_mm256_mul_ps(c01[c], w01), _mm256_mul_ps(c11[c], w11));
        out[c] = _mm256_add_ps(top, bottom);
    }
}

