// Span pieces shared by the textured fillers (modes 3 to 8): the values of a group of four or
// eight pixels are formed in vector lanes, then each pixel's depth test and writes go one by one.
//
// Testing the depth cells one at a time keeps every read and write inside the span: a group never
// rewrites a neighbour's cells, and the cells a neighbouring span stored just before are read back
// whole, as they were written, instead of by a wider load across several recent stores.
//
// Sections: depth-tested writes | eight-lane (AVX2) helpers
#pragma once
#include <algorithm>
#include <cstdint>
#include <immintrin.h>
#include "raster/ScanConvert.h"
#include "raster/WideLanes.h"

// ---- depth-tested writes ----

// Pixels x .. x + count - 1 (count <= the group's lanes): where depths[j] is strictly nearer than
// the cell, the cell takes it and the pixel takes image[index[j]].
inline void WriteTexelGroup(int32_t* depth, uint32_t* screen, const int32_t* depths, const uint32_t* index,
                            const uint32_t* image, int count) {
    for (int j = 0; j < count; ++j)
        if (depths[j] < depth[j]) {
            depth[j] = depths[j];
            screen[j] = image[index[j]];
        }
}

// The same with the pixel values already made.
inline void WritePixelGroup(int32_t* depth, uint32_t* screen, const int32_t* depths, const uint32_t* pixels,
                            int count) {
    for (int j = 0; j < count; ++j)
        if (depths[j] < depth[j]) {
            depth[j] = depths[j];
            screen[j] = pixels[j];
        }
}

// Texel indices ((v >> 8) * 512 + (u >> 8)) mod 262144 of four lanes of 24.8 coordinates.
inline __m128i TexelIndex4(__m128i u, __m128i v) {
    const __m128i row = _mm_slli_epi32(_mm_srai_epi32(v, 8), 9);
    return _mm_and_si128(_mm_add_epi32(row, _mm_srai_epi32(u, 8)), _mm_set1_epi32(int32_t(kImageCellMask)));
}

// Four copies of `start` stepped 0 .. 3 times by `step` (wrapping like repeated additions),
// transposed: out[k] holds lane k of pixels x .. x + 3.
inline void TransposedRamp4(__m128i start, __m128i step, __m128i out[4]) {
    const __m128i p1 = _mm_add_epi32(start, step), p2 = _mm_add_epi32(p1, step), p3 = _mm_add_epi32(p2, step);
    const __m128i a01 = _mm_unpacklo_epi32(start, p1), a23 = _mm_unpacklo_epi32(p2, p3);
    const __m128i b01 = _mm_unpackhi_epi32(start, p1), b23 = _mm_unpackhi_epi32(p2, p3);
    out[0] = _mm_unpacklo_epi64(a01, a23);
    out[1] = _mm_unpackhi_epi64(a01, a23);
    out[2] = _mm_unpacklo_epi64(b01, b23);
    out[3] = _mm_unpackhi_epi64(b01, b23);
}

// ---- eight-lane (AVX2) helpers ----

// DivideLanes with one four-lane double operation per step: the same products, nudges and
// truncations lane by lane, so the same quotients.
LUMENAR_WIDE inline __m128i WideDivideLanes(__m128i a, int n) {
    const __m256d reciprocal =
        _mm256_set1_pd(n < kDoubleReciprocalTableSize ? kDoubleReciprocalTable.value[n] : 1.0 / n);
    const __m256d q = _mm256_mul_pd(_mm256_cvtepi32_pd(a), reciprocal);
    const __m256d away = _mm256_or_pd(_mm256_set1_pd(0x1p-18), _mm256_and_pd(q, _mm256_set1_pd(-0.0)));
    return _mm256_cvttpd_epi32(_mm256_add_pd(q, away));
}

// Lane k of `start` plus j times lane k of `step` in lane j: pixel j of a group of eight, as j
// additions give it (the low 32 bits of the product).
LUMENAR_WIDE inline __m256i WideRamp(__m128i start, __m128i step, int k) {
    const __m256i lane = _mm256_set1_epi32(k);
    const __m256i s = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(start), lane);
    const __m256i d = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(step), lane);
    return _mm256_add_epi32(s, _mm256_mullo_epi32(d, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}
// Lane k of step, eight times, in every lane: the step from one group to the next.
LUMENAR_WIDE inline __m256i WideGroupStep(__m128i step, int k) {
    return _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(_mm_slli_epi32(step, 3)), _mm256_set1_epi32(k));
}

LUMENAR_WIDE inline __m256i WideTexelIndex(__m256i u, __m256i v) {
    const __m256i row = _mm256_slli_epi32(_mm256_srai_epi32(v, 8), 9);
    return _mm256_and_si256(_mm256_add_epi32(row, _mm256_srai_epi32(u, 8)), _mm256_set1_epi32(int32_t(kImageCellMask)));
}
