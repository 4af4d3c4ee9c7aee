// Edge record and span set-up of the fillers that carry u, v, ex, ey as four 24.8 lanes (bump and double texture).
//
// Edges: x and z in 24.8 with truncating direct steps; the lanes start at the vertex value * 256 and
// step by a rounded per-row slope whose rule the filler picks (LaneSlope). Spans: the lanes step by
// round((right - left) / n) in exact single precision over the unclipped width n; the depth step
// is the truncated or the rounded quotient, again by the filler's rule. Each filler gives the
// colour of a pixel from its accumulators; the span loop and its depth test are shared.
#pragma once
#include <cstdint>
#include <emmintrin.h>
#include "base/Base.h"
#include "raster/ScanConvert.h"

// FastReciprocal: lane slope round(d * 255 * rcp(dy)) with the fast reciprocal, depth per pixel
// (right - left) / n truncating. Division: lane slope round(d / (dy / 255)), depth per pixel
// round((right - left) / n) in single precision.
enum class LaneSlope { FastReciprocal, Division };

// Lanes a + step * k, wrapping like k repeated 32-bit additions (k >= 0): the low 32 bits of the
// unsigned products, which equal those of the signed ones.
inline __m128i AdvanceBumpLanes(__m128i a, __m128i step, int k) {
    const __m128i times = _mm_set1_epi32(k);
    const __m128i even = _mm_mul_epu32(step, times);                     // lanes 0, 2 as 64-bit products
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(step, 32), times);  // lanes 1, 3
    const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                               _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    return _mm_add_epi32(a, product);
}

// (e byte * t byte) >> 8 for each of the four bytes, in 16-bit lanes.
inline uint32_t MultiplyTexelBytes(uint32_t e, uint32_t t) {
    __m128i zero = _mm_setzero_si128();
    __m128i e16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(e)), zero);
    __m128i t16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(t)), zero);
    __m128i p = _mm_srli_epi16(_mm_mullo_epi16(e16, t16), 8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(p, p)));
}

inline __m128i BumpVertexLanes(const ScreenVertex* v) { return _mm_setr_epi32(v->u, v->v, v->ex, v->ey); }

// Span end: integer x, z in 24.8 and the four lanes.
struct BumpEnd {
    int x;
    int32_t z;
    __m128i a;
};

template <LaneSlope slope>
struct BumpEdge {
    int32_t x, z, xStep, zStep;
    __m128i a, aStep;

    BumpEdge(const ScreenVertex* from, const ScreenVertex* to) : x(from->x * 256), z(from->z * 256) {
        const int rows = to->y - from->y;
        const __m128i start = BumpVertexLanes(from);
        a = _mm_slli_epi32(start, 8);
        xStep = DirectStep(DeltaX(from->x, to->x), 8, rows);
        zStep = DirectStep(int32_t(to->z) - from->z, 8, rows);
        aStep = _mm_setzero_si128();
        if (rows <= 0) return;
        const __m128 d = _mm_cvtepi32_ps(_mm_sub_epi32(BumpVertexLanes(to), start));
        if constexpr (slope == LaneSlope::FastReciprocal) {
            // d * 255 is exact in single precision; one rounding for the product with the estimate.
            const __m128 estimate = _mm_rcp_ps(_mm_set1_ps(float(rows)));
            aStep = _mm_cvtps_epi32(_mm_mul_ps(_mm_mul_ps(d, _mm_set1_ps(255.0f)), estimate));
        } else {
            aStep = _mm_cvtps_epi32(_mm_div_ps(d, _mm_set1_ps(float(rows) / 255.0f)));
        }
    }
    void Advance() {
        x += xStep;
        z += zStep;
        a = _mm_add_epi32(a, aStep);
    }
    void Skip(int rows) {
        if (rows == 0) return;
        x += xStep * rows;
        z += zStep * rows;
        a = AdvanceBumpLanes(a, aStep, rows);
    }
    BumpEnd End() const { return {x >> 8, z, a}; }
};

// A span ready for the pixel loop: columns x .. xEnd-1 with the values at x and their steps.
struct BumpSpan {
    int x, xEnd;
    int32_t z, zStep;
    __m128i lanes, laneStep;
};

// Orders the two ends of a row, forms the steps from the unclipped width and clips to the band's
// columns lo .. hi-1; false when the row draws nothing. The walk hands over rows inside the band only.
template <LaneSlope slope>
inline bool SetUpBumpSpan(const BumpEnd& e0, const BumpEnd& e1, int lo, int hi, BumpSpan* span) {
    SpanEnds s;
    if (!OrderSpan(e0.x, e1.x, lo, hi, &s)) return false;
    // The ends' values copied in order, so they stay in registers.
    __m128i leftLanes = e0.a, rightLanes = e1.a;
    uint32_t leftZ = uint32_t(e0.z), rightZ = uint32_t(e1.z);
    if (s.secondIsLeft) {
        leftLanes = e1.a, rightLanes = e0.a;
        leftZ = uint32_t(e1.z), rightZ = uint32_t(e0.z);
    }
    const int n = s.xR - s.xL;
    const __m128i laneStep =
        _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_sub_epi32(rightLanes, leftLanes)), _mm_set1_ps(float(n))));
    const int32_t dz = int32_t(rightZ - leftZ);
    int32_t zStep;
    if constexpr (slope == LaneSlope::FastReciprocal) {
        // dz / n truncating.
        zStep = dz / n;
    } else {
        // Rounded to nearest like lrintf, without the library call.
        zStep = int32_t(_mm_cvtss_si64(_mm_set_ss(float(dz) / float(n))));
    }
    span->lanes = leftLanes;
    span->z = int32_t(leftZ);
    if (int k = ClipSpan(&s, lo, hi)) {
        span->lanes = AdvanceBumpLanes(leftLanes, laneStep, k);
        span->z = int32_t(leftZ + uint32_t(zStep) * uint32_t(k));
    }
    span->x = s.xL;
    span->xEnd = s.xR;
    span->zStep = zStep;
    span->laneStep = laneStep;
    return true;
}

// The displaced environment lookup of the bump modes, from the integer parts of the accumulators
// (U, V, EX, EY): the bump texel index i = V * 512 + U, the height gradient around it on the ring,
// and the environment texel at row gy + EX, column gx + EY (the normal's x picks the row). False
// when the lookup leaves the map; else *environment is that texel's index. *cell is i wrapped to
// the ring either way.
inline bool BumpedEnvironmentIndex(__m128i whole, const uint8_t* bump, uint32_t* cell, uint32_t* environment) {
    const uint32_t i = uint32_t(_mm_cvtsi128_si32(whole)) +
                       uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 0x55))) * kImageSize;
    const int exWhole = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 0xAA));
    const int eyWhole = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 0xFF));
    // Away from the first and last rows of the ring the four neighbours need no wrapping.
    const uint32_t c = i & kImageCellMask;
    int gx, gy;
    if (c - uint32_t(kImageSize) < uint32_t(kImageCells - 2 * kImageSize)) [[likely]] {
        const uint8_t* p = bump + c;
        gx = int(p[-1]) - int(p[1]);
        gy = int(p[-kImageSize]) - int(p[kImageSize]);
    } else {
        gx = int(bump[(i - 1) & kImageCellMask]) - int(bump[(i + 1) & kImageCellMask]);
        gy = int(bump[(i - kImageSize) & kImageCellMask]) - int(bump[(i + kImageSize) & kImageCellMask]);
    }
    const unsigned column = unsigned(gx + eyWhole), row = unsigned(gy + exWhole);
    *cell = c;
    *environment = row * kImageSize + column;
    return (column | row) < unsigned(kImageSize);
}

// The images a pixel reads.
struct BumpImages {
    const uint8_t* bump;
    const uint32_t* environment;
    const uint32_t* texture;
};

// What every span of a triangle shares, taken out of the target and the band once per triangle.
struct BumpRows {
    int left, right;   // the band's columns
    size_t width;
    int32_t* depth;
    uint32_t* screen;
    BumpImages images;
};
inline BumpRows MakeBumpRows(const WorkerBand& band, const RasterTarget& target) {
    return {SpanLeftLimit(band), SpanRightLimit(band, target.width), size_t(target.width),
            static_cast<int32_t*>(target.depth), target.screen, {target.bump, target.environment, target.texture}};
}

// A span's pixels left to right: where the depth is strictly nearer than the cell, the cell takes
// it and the pixel takes colourOf(whole, images), the mode's colour from the integer parts of the
// four accumulators.
template <LaneSlope slope, auto colourOf>
[[gnu::always_inline]] inline void FillBumpFamilySpan(int y, const BumpEnd& e0, const BumpEnd& e1, const BumpRows& rows) {
    BumpSpan s;
    if (!SetUpBumpSpan<slope>(e0, e1, rows.left, rows.right, &s)) return;
    const size_t row = size_t(y) * rows.width;
    int32_t* depth = rows.depth + row;
    uint32_t* screen = rows.screen + row;
    const BumpImages images = rows.images;
    __m128i attributes = s.lanes;
    uint32_t z = uint32_t(s.z);
    const uint32_t zStep = uint32_t(s.zStep);
    for (int x = s.x; x < s.xEnd; ++x) {
        if (int32_t(z) < depth[x]) {
            depth[x] = int32_t(z);
            screen[x] = colourOf(_mm_srai_epi32(attributes, 8), images);
        }
        attributes = _mm_add_epi32(attributes, s.laneStep);
        z += zStep;
    }
}

// The triangle walk of the three fillers: sort, band rejection, rows yA .. yC-1 filled as spans
// of the mode's pixel colour. Each filler flattens its walk, so the span and the colour are
// inlined into the row loop.
template <LaneSlope slope, auto colourOf>
inline void WalkBumpTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, const WorkerBand& band,
                             const RasterTarget& target) {
    using Edge = BumpEdge<slope>;
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    const BumpRows rows = MakeBumpRows(band, target);
    WalkTriangleRows<Edge>(a, b, c, band.rowLo, band.rowHi, [&](int y, const Edge& e0, const Edge& e1) {
        FillBumpFamilySpan<slope, colourOf>(y, e0.End(), e1.End(), rows);
    });
}
