// Scan-conversion rules shared by every filler: the vertex sort, quick rejection and span clipping.
//
// Every filler walks rows yA .. yC-1 (row yC is never drawn): the upper part between the long edge
// AC and the short edge AB, the lower part between AC and BC restarted at B's exact values. Each
// edge starts at its top vertex with no sub-pixel correction. Spans draw xL .. xR-1 (left end in,
// right end out); a pixel passes the depth test only when strictly nearer.
//
// Sections: sorting and rejection - edge steps - row walk - span ends and clips - four-lane helpers.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <emmintrin.h>
#include "raster/Raster.h"

// Sorts three vertex pointers by y with the bubble rule (ties keep their incoming order):
// swap 0,1 if y0 > y1; swap 1,2 if y1 > y2 and start again; else stop.
inline void SortVerticesByY(const ScreenVertex*& a, const ScreenVertex*& b, const ScreenVertex*& c) {
    for (;;) {
        if (a->y > b->y) std::swap(a, b);
        if (b->y > c->y) { std::swap(b, c); continue; }
        return;
    }
}

// Same rule for plain index triples (pre-passes sort positions and depths together).
inline void SortOrderByY(const int16_t y[3], int order[3]) {
    order[0] = 0; order[1] = 1; order[2] = 2;
    for (;;) {
        if (y[order[0]] > y[order[1]]) std::swap(order[0], order[1]);
        if (y[order[1]] > y[order[2]]) { std::swap(order[1], order[2]); continue; }
        return;
    }
}

// Quick rejection of sorted vertices against a band: rows yA .. yC-1 all outside the band, or
// (quadrants) all three x left of the quadrant or all at or right of its right edge.
inline bool TriangleMissesBand(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                               const WorkerBand& band) {
    if (c->y <= band.rowLo || a->y >= band.rowHi) return true;
    if (band.quadrant) {
        if (a->x < band.colLo && b->x < band.colLo && c->x < band.colLo) return true;
        if (a->x >= band.colHi && b->x >= band.colHi && c->x >= band.colHi) return true;
    }
    return false;
}

// Rejection of the fillers without a band: all three x < 0 or all three y < 0.
inline bool TriangleOffScreen(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
    return (a->x < 0 && b->x < 0 && c->x < 0) || (a->y < 0 && b->y < 0 && c->y < 0);
}

// The column range a span may write: the quadrant's columns, or 0 .. W for row bands.
inline int SpanLeftLimit(const WorkerBand& band) { return band.quadrant ? band.colLo : 0; }
inline int SpanRightLimit(const WorkerBand& band, int width) { return band.quadrant ? band.colHi : width; }

// Reciprocal step: r = 32768 / n once per edge or span; step = (delta * r) >> s, with s = 7 for
// plain integer deltas (result in 24.8) and s = 15 for deltas already in 24.8.
// Short edges and spans read the quotient from a table; it holds exactly the truncated division.
constexpr int kReciprocalTableSize = 2048;
inline constexpr auto kReciprocalTable = [] {
    struct Table { int32_t value[kReciprocalTableSize]; } t{};
    for (int n = 1; n < kReciprocalTableSize; ++n) t.value[n] = 32768 / n;
    return t;
}();
inline int32_t ReciprocalOf(int n) { return n < kReciprocalTableSize ? kReciprocalTable.value[n] : 32768 / n; }
inline int32_t ReciprocalStep(int64_t delta, int32_t r, int shift) { return int32_t((delta * r) >> shift); }

// Direct step: (delta * 2^fracBits) / n, truncating towards zero; 0 for an edge of height 0.
// |delta| <= 65535 and fracBits <= 10, so the product fits 32 bits.
inline int32_t DirectStep(int32_t delta, int fracBits, int n) { return n > 0 ? (delta * (1 << fracBits)) / n : 0; }

// Truncating quotients a / n of 32-bit lanes by one 0 < n < 2^16, exactly the integer division,
// by a multiplication with the double reciprocal: a * (1 / n) lies within 2^-20 of a / n, and a
// quotient that is not whole lies at least 1 / n >= 2^-16 inside its integer interval. Moving the
// product 2^-18 away from zero before truncating therefore lands exact quotients on their integer
// and leaves the others in their interval.
constexpr int kDoubleReciprocalTableSize = 2048;
inline constexpr auto kDoubleReciprocalTable = [] {
    struct Table { double value[kDoubleReciprocalTableSize]; } t{};
    for (int n = 1; n < kDoubleReciprocalTableSize; ++n) t.value[n] = 1.0 / n;
    return t;
}();
inline __m128d DoubleReciprocalOf(int n) {
    return _mm_set1_pd(n < kDoubleReciprocalTableSize ? kDoubleReciprocalTable.value[n] : 1.0 / n);
}
inline __m128i TruncateQuotients(__m128i a, __m128d reciprocal) {
    const __m128d sign = _mm_set1_pd(-0.0), nudge = _mm_set1_pd(0x1p-18);
    const __m128d q = _mm_mul_pd(_mm_cvtepi32_pd(a), reciprocal);
    return _mm_cvttpd_epi32(_mm_add_pd(q, _mm_or_pd(nudge, _mm_and_pd(q, sign))));
}
inline __m128i DivideLanes(__m128i a, int n) {
    const __m128d r = DoubleReciprocalOf(n);
    return _mm_unpacklo_epi64(TruncateQuotients(a, r), TruncateQuotients(_mm_unpackhi_epi64(a, a), r));
}
// The same for lanes 0 and 1 only; lanes 2 and 3 of the result are 0.
inline __m128i DivideLowLanes(__m128i a, int n) { return TruncateQuotients(a, DoubleReciprocalOf(n)); }
// Four direct steps at once: lane j is DirectStep(lane j, fracBits of that lane, n), the lanes
// already holding delta * 2^fracBits; all 0 for an edge of height 0.
inline __m128i DirectStepLanes(__m128i scaledDelta, int n) {
    return n > 0 ? DivideLanes(scaledDelta, n) : _mm_setzero_si128();
}
// Lanes v + d * rows, wrapping like `rows` repeated 32-bit additions.
inline __m128i SkipLanes(__m128i v, __m128i d, int rows) {
    alignas(16) int32_t vv[4], dd[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(vv), v);
    _mm_store_si128(reinterpret_cast<__m128i*>(dd), d);
    for (int j = 0; j < 4; ++j) vv[j] = int32_t(uint32_t(vv[j]) + uint32_t(dd[j]) * uint32_t(rows));
    return _mm_load_si128(reinterpret_cast<const __m128i*>(vv));
}

// Edge difference of a 16-bit vertex attribute (depth, colour, texture coordinate), end minus start,
// wrapped to 16 bits: vertex depths are the low 16 bits of the projected depth, and the wrapped
// difference is the true one while the two lie within 32767 of each other.
inline int32_t Delta16(int start, int end) { return int16_t(uint16_t(end - start)); }
// Positions are saturated, not wrapped, so their difference is taken whole: a 16-bit difference
// would turn an edge spanning more than 32767 pixels the wrong way.
inline int32_t DeltaX(int start, int end) { return end - start; }

// Walks the rows yA .. yC-1 of sorted vertices that lie in [rowLo, rowHi) and calls
// span(y, longEdge, shortEdge) for each: rows above B between AC and AB, rows from B between AC
// and BC (restarted at B). Edge is a record with
//   Edge(from, to)  starts at `from` with the per-row steps towards `to` (all 0 for height 0),
//   Advance()       moves one row down,
//   Skip(k)         moves k >= 0 rows down with exactly the result of k calls of Advance().
// Rows outside the band are skipped, never drawn: the same picture as clipping each row.
template <class Edge, class Span>
inline void WalkTriangleRows(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                             int rowLo, int rowHi, Span&& span) {
    if (a->y == c->y) return;
    Edge longEdge(a, c);
    int longRow = a->y;
    int y = std::max<int>(a->y, rowLo);
    int end = std::min<int>(b->y, rowHi);
    if (y < end) {
        Edge shortEdge(a, b);
        longEdge.Skip(y - longRow);
        shortEdge.Skip(y - a->y);
        for (; y < end; ++y) {
            span(y, longEdge, shortEdge);
            longEdge.Advance();
            shortEdge.Advance();
        }
        longRow = end;
    }
    y = std::max<int>(b->y, rowLo);
    end = std::min<int>(c->y, rowHi);
    if (y < end) {
        Edge shortEdge(b, c);
        longEdge.Skip(y - longRow);
        shortEdge.Skip(y - b->y);
        for (; y < end; ++y) {
            span(y, longEdge, shortEdge);
            longEdge.Advance();
            shortEdge.Advance();
        }
    }
}

// The two ends of a span ordered by x. secondIsLeft tells which edge record is the left end.
struct SpanEnds {
    int xL, xR;
    bool secondIsLeft;
};

// Orders the two edge x of a row; false when nothing is drawn: equal x, or the span wholly at or
// right of `right` or at or left of `left` (the column limits, 0 and W for row bands).
inline bool OrderSpan(int x0, int x1, int left, int right, SpanEnds* s) {
    if (x0 == x1) return false;
    s->secondIsLeft = x1 < x0;
    s->xL = std::min(x0, x1);
    s->xR = std::max(x0, x1);
    return s->xL < right && s->xR > left;
}

// Left and right clip, done after the per-pixel steps are formed from the unclipped width.
// Returns k, the number of pixels cut at the left, by which the left end's values advance.
inline int ClipSpan(SpanEnds* s, int left, int right) {
    int skip = 0;
    if (s->xL < left) {
        skip = left - s->xL;
        s->xL = left;
    }
    if (s->xR > right) s->xR = right;
    return skip;
}

// Fillers without a band draw over the whole render area.
inline WorkerBand WholeAreaBand(const RasterTarget& target) { return {0, target.height, 0, target.width, false}; }

// Four-lane helpers (SSE2). Lanes run left to right: lane j is pixel x + j.
inline __m128i SelectBits(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128 SelectBits(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
// Lanes start + j * step, wrapping like repeated 32-bit additions.
inline __m128i RampLanes(int32_t start, int32_t step) {
    uint32_t s = uint32_t(start), d = uint32_t(step);
    return _mm_setr_epi32(int32_t(s), int32_t(s + d), int32_t(s + 2 * d), int32_t(s + 3 * d));
}
inline __m128i FourSteps(int32_t step) { return _mm_set1_epi32(int32_t(uint32_t(step) * 4u)); }
// All ones in the lanes j < count: the pixels of a last, partial group of four.
inline __m128i FirstLanesMask(int count) { return _mm_cmpgt_epi32(_mm_set1_epi32(count), _mm_setr_epi32(0, 1, 2, 3)); }
// Integer depth test of four pixels: all ones where z is strictly nearer (signed) than the cell.
inline __m128i NearerMask(__m128i z, __m128i stored) { return _mm_cmpgt_epi32(stored, z); }
