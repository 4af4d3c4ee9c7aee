// The four-lane truncating division of ScanConvert.h (DivideLanes, DirectStepLanes) as one
// four-lane double operation per step (AVX): the same products, nudges and truncations lane by
// lane, so the same quotients. For the eight-lane paths only, where the processor has AVX2.
#pragma once
#include <immintrin.h>
#include "raster/ScanConvert.h"
#include "raster/WideLanes.h"

LUMENAR_WIDE inline __m128i WideDivideLanes(__m128i a, int n) {
    const __m256d reciprocal =
        _mm256_set1_pd(n < kDoubleReciprocalTableSize ? kDoubleReciprocalTable.value[n] : 1.0 / n);
    const __m256d q = _mm256_mul_pd(_mm256_cvtepi32_pd(a), reciprocal);
    const __m256d away = _mm256_or_pd(_mm256_set1_pd(0x1p-18), _mm256_and_pd(q, _mm256_set1_pd(-0.0)));
    return _mm256_cvttpd_epi32(_mm256_add_pd(q, away));
}

// DivideLanes or WideDivideLanes, by the path a walk was built for.
template <bool wide>
inline __m128i StepDivide(__m128i a, int n) {
    if constexpr (wide) return WideDivideLanes(a, n);
    else return DivideLanes(a, n);
}
template <bool wide>
inline __m128i StepLanes(__m128i scaledDelta, int n) {
    return n > 0 ? StepDivide<wide>(scaledDelta, n) : _mm_setzero_si128();
}
