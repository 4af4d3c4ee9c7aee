// Shared by the integer-depth Gouraud and flat fillers: the cells and column limits of a band,
// taken once per triangle, and the eight-lane helpers of their spans.
#pragma once
#include <cstdint>
#include "raster/ScanConvert.h"
#include "raster/WideLanes.h"

// The images and the columns a band's spans may write. Taken into a local once per triangle: the
// spans' stores cannot change it, so it stays in registers across the rows.
struct SpanCells {
    uint32_t* screen;
    int32_t* depth;
    int width;           // image row length
    int left, right;     // columns left .. right-1
};
inline SpanCells SpanCellsOf(const WorkerBand& band, const RasterTarget& target) {
    return {target.screen, static_cast<int32_t*>(target.depth), target.width, SpanLeftLimit(band),
            SpanRightLimit(band, target.width)};
}

// Number of whole groups of `lanes` pixels from x towards xR, the last one masked to the span: it
// reads and rewrites unchanged the cells up to the group's end, which is allowed only while they
// are this worker's own (left of `right`); otherwise that group is not taken and its pixels go
// one by one.
template <int lanes>
inline int SpanGroups(int x, int xR, int right) {
    const int groups = int(unsigned(xR - x + lanes - 1) / lanes);   // xR > x
    return x + lanes * groups > right ? int(unsigned(xR - x) / lanes) : groups;
}

// ---- eight lanes ----

// All ones in the lanes j < count.
LUMENAR_WIDE inline __m256i FirstLanesMask8(int count) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
// yes where the lane of mask is all ones, no where it is 0 (by the lanes' sign bits).
LUMENAR_WIDE inline __m256i SelectLanes8(__m256i mask, __m256i yes, __m256i no) {
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(no), _mm256_castsi256_ps(yes), _mm256_castsi256_ps(mask)));
}
// The depth test of eight pixels at x, the lanes past the span's end (xR) failing, with the
// nearer depths stored; returns the lanes that pass.
LUMENAR_WIDE inline __m256i TestAndStoreDepths8(int32_t* depth, int x, int xR, __m256i z) {
    __m256i* cells = reinterpret_cast<__m256i*>(depth + x);
    const __m256i stored = _mm256_loadu_si256(cells);
    const __m256i pass = _mm256_and_si256(_mm256_cmpgt_epi32(stored, z), FirstLanesMask8(xR - x));
    _mm256_storeu_si256(cells, SelectLanes8(pass, z, stored));
    return pass;
}
LUMENAR_WIDE inline void StoreTestedPixels8(uint32_t* screen, int x, __m256i pass, __m256i pixels) {
    __m256i* cells = reinterpret_cast<__m256i*>(screen + x);
    _mm256_storeu_si256(cells, SelectLanes8(pass, pixels, _mm256_loadu_si256(cells)));
}

// ---- four lanes ----

inline __m128i TestAndStoreDepths(int32_t* depth, int x, int xR, __m128i z) {
    __m128i* cells = reinterpret_cast<__m128i*>(depth + x);
    const __m128i stored = _mm_loadu_si128(cells);
    const __m128i pass = _mm_and_si128(NearerMask(z, stored), FirstLanesMask(xR - x));
    _mm_storeu_si128(cells, SelectBits(pass, z, stored));
    return pass;
}
inline void StoreTestedPixels(uint32_t* screen, int x, __m128i pass, __m128i pixels) {
    __m128i* cells = reinterpret_cast<__m128i*>(screen + x);
    _mm_storeu_si128(cells, SelectBits(pass, pixels, _mm_loadu_si128(cells)));
}
