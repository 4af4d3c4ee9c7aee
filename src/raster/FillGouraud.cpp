// Gouraud filler (modes 0 and 2): three colour channels blended linearly, integer depth test.
// Formats: edge x, B, G, R and z in 24.8, stepped by reciprocal steps (32768 / n, then >> 7);
// spans take x and the channels as integers, z in 24.8, and step by (delta * (32768 / w)) >> 7 or
// >> 15. Rows yA .. yC-1, pixels xL .. xR-1; B, G, R, z travel together as four 32-bit lanes, in
// the order of a pixel's bytes, so that one pixel's lanes pack straight into its colour.
// Spans go four pixels at a time (SSE2, every processor) or eight at a time (AVX2, where the
// processor has it); both give the same bits.
//
// Sections: edges - span set-up - four lanes - eight lanes - triangle
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>
#include "raster/IntegerSpans.h"

namespace {

// Lanes of the attribute vectors: blue, green, red, z, all 24.8.
enum Lane { kBlue, kGreen, kRed, kZ };

// ---- edges ----

// The vertex's z, b, g, r lie side by side as four 16-bit values: one load takes them all, and
// one shuffle puts them in lane order.
static_assert(offsetof(ScreenVertex, b) == offsetof(ScreenVertex, z) + 2 &&
              offsetof(ScreenVertex, g) == offsetof(ScreenVertex, z) + 4 &&
              offsetof(ScreenVertex, r) == offsetof(ScreenVertex, z) + 6);
inline __m128i VertexAttributes16(const ScreenVertex* v) {
    return _mm_shufflelo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v->z)), _MM_SHUFFLE(0, 3, 2, 1));
}

// The vertex values b, g, r, z as 32-bit lanes times 256: the channels are unsigned, the depth signed.
inline __m128i StartLanes(__m128i attributes16) {
    const __m128i depthSign = _mm_and_si128(_mm_srai_epi16(attributes16, 15), _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, 0));
    return _mm_slli_epi32(_mm_unpacklo_epi16(attributes16, depthSign), 8);
}

// (delta * r) >> 7 of the four 16-bit differences, for 0 < r <= 32768: each product lies within
// 2^30, so it is formed exactly in 32 bits, as the sum of delta * (r / 2) and delta * (r - r / 2)
// (two 16-bit multipliers) in one multiply-add.
inline __m128i EdgeSteps(__m128i delta16, int32_t r) {
    const int32_t half = r >> 1;
    const __m128i multipliers = _mm_set1_epi32(int32_t(uint32_t(half) | uint32_t(r - half) << 16));
    return _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(delta16, delta16), multipliers), 7);
}

struct GouraudEdge {
    int32_t x, dx;        // 24.8
    __m128i values, steps;

    GouraudEdge(const ScreenVertex* from, const ScreenVertex* to) : x(from->x * 256) {
        const __m128i start = VertexAttributes16(from);
        values = StartLanes(start);
        const int n = to->y - from->y;
        if (n == 0) {
            dx = 0;
            steps = _mm_setzero_si128();
            return;
        }
        const int32_t rcp = ReciprocalOf(n);
        dx = ReciprocalStep(DeltaX(from->x, to->x), rcp, 7);
        // 16-bit differences wrap exactly as Delta16 does.
        steps = EdgeSteps(_mm_sub_epi16(VertexAttributes16(to), start), rcp);
    }
    void Advance() {
        x += dx;
        values = _mm_add_epi32(values, steps);
    }
    void Skip(int rows) {
        if (rows == 0) return;
        x += dx * rows;
        values = SkipLanes(values, steps, rows);
    }
};

// ---- span set-up ----

// The ordered, clipped span of one row before its per-pixel steps: the left end's values (the
// channels' integer parts, z whole) and the difference to the right end's, and the reciprocal of
// the unclipped width.
struct SpanStart {
    SpanEnds s;
    __m128i l, difference;
    int32_t rcp;
    uint32_t* screen;     // the row's first cells
    int32_t* depth;
};

// False when the row draws nothing. Each end is x as an integer and the edge's 24.8 lanes; the span
// uses the channels' integer parts, which are the lanes with their fraction bits cleared, and z whole.
inline bool StartSpan(int y, int x0, __m128i v0, int x1, __m128i v1, const SpanCells& cells, SpanStart* p) {
    if (!OrderSpan(x0, x1, cells.left, cells.right, &p->s)) return false;
    const __m128i integerParts = _mm_setr_epi32(~0xFF, ~0xFF, ~0xFF, -1);
    p->l = _mm_and_si128(p->s.secondIsLeft ? v1 : v0, integerParts);
    p->difference = _mm_sub_epi32(_mm_and_si128(p->s.secondIsLeft ? v0 : v1, integerParts), p->l);
    p->rcp = ReciprocalOf(p->s.xR - p->s.xL);
    const size_t row = size_t(y) * size_t(cells.width);
    p->screen = cells.screen + row;
    p->depth = cells.depth + row;
    return true;
}

// The left clip, after the steps are formed from the unclipped width: the depth advances by exact
// steps, the colours in whole units, (dB * k) >> 8 each.
[[gnu::noinline, gnu::cold]] __m128i AdvanceLeftEnd(__m128i l, __m128i steps, int k) {
    alignas(16) int32_t v[4], d[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), l);
    _mm_store_si128(reinterpret_cast<__m128i*>(d), steps);
    v[kZ] = int32_t(uint32_t(v[kZ]) + uint32_t(d[kZ]) * uint32_t(k));
    for (int j = kBlue; j <= kRed; ++j) v[j] = int32_t(uint32_t(v[j]) + uint32_t((int64_t(d[j]) * k) >> 8) * 256u);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(v));
}
inline __m128i ClipLeftEnd(SpanStart* p, __m128i steps, const SpanCells& cells) {
    const int k = ClipSpan(&p->s, cells.left, cells.right);
    return k == 0 ? p->l : AdvanceLeftEnd(p->l, steps, k);
}

inline uint32_t Clamp255(int32_t c) { return uint32_t(c < 0 ? 0 : (c > 255 ? 255 : c)); }

// The pixels x .. xR-1 one by one from the lanes of pixel x: only the last pixels of a span that
// reaches the right limit.
[[gnu::noinline, gnu::cold]] void FillPixels(int x, int xR, __m128i values, __m128i steps, uint32_t* screen,
                                             int32_t* depth) {
    alignas(16) int32_t v[4], d[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), values);
    _mm_store_si128(reinterpret_cast<__m128i*>(d), steps);
    int32_t z = v[kZ], b = v[kBlue], g = v[kGreen], r = v[kRed];
    for (; x < xR; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            screen[x] = Clamp255(b >> 8) | Clamp255(g >> 8) << 8 | Clamp255(r >> 8) << 16;
        }
        z += d[kZ];
        b += d[kBlue];
        g += d[kGreen];
        r += d[kRed];
    }
}

// The three colour bytes of a pixel; its fourth lane, the depth, packs into byte 3, which is cleared.
constexpr int32_t kColourBytes = 0x00FFFFFF;

// ---- four lanes ----

// floor(a * r / 2^15) in each lane, for |a| < 2^31 and 0 <= r <= 32768, through exact 64-bit
// products (SSE2 multiplies unsigned lanes 0 and 2; negative lanes are corrected by r * 2^32).
inline __m128i MultiplyShift15(__m128i a, int32_t r) {
    const __m128i rr = _mm_set1_epi32(r);
    auto evenLanes = [&](__m128i x) {
        __m128i p = _mm_mul_epu32(x, rr);
        const __m128i correction = _mm_slli_epi64(_mm_and_si128(_mm_srai_epi32(x, 31), rr), 32);
        p = _mm_sub_epi64(p, correction);
        // A logical shift leaves bits 15..46 in the low half: the arithmetic result, which fits 32 bits.
        return _mm_shuffle_epi32(_mm_srli_epi64(p, 15), _MM_SHUFFLE(3, 1, 2, 0));
    };
    return _mm_unpacklo_epi32(evenLanes(a), evenLanes(_mm_srli_epi64(a, 32)));
}

// The colours of four pixels from their lanes (b, g, r, z each): the channels' integer parts
// clamped to 0..255 by a signed then an unsigned saturating pack, which leaves the pixels in order.
inline __m128i PackPixels(__m128i p0, __m128i p1, __m128i p2, __m128i p3) {
    const __m128i c = _mm_packus_epi16(_mm_packs_epi32(_mm_srai_epi32(p0, 8), _mm_srai_epi32(p1, 8)),
                                       _mm_packs_epi32(_mm_srai_epi32(p2, 8), _mm_srai_epi32(p3, 8)));
    return _mm_and_si128(c, _mm_set1_epi32(kColourBytes));
}

// Lane 3 (z) of four pixels' lanes, in pixel order.
inline __m128i DepthLanes(__m128i p0, __m128i p1, __m128i p2, __m128i p3) {
    return _mm_unpackhi_epi64(_mm_unpackhi_epi32(p0, p1), _mm_unpackhi_epi32(p2, p3));
}

inline void FillGouraudSpan(int y, int x0, __m128i v0, int x1, __m128i v1, const SpanCells& cells) {
    SpanStart p;
    if (!StartSpan(y, x0, v0, x1, v1, cells, &p)) return;
    // dz = (dZ * rcp) >> 15 and dB = (dB_int * rcp) >> 7 = (dB_int * 256 * rcp) >> 15: one rule.
    const __m128i steps = MultiplyShift15(p.difference, p.rcp);
    const __m128i l = ClipLeftEnd(&p, steps, cells);
    uint32_t* const screen = p.screen;
    int32_t* const depth = p.depth;
    int x = p.s.xL, xR = p.s.xR;

    // The lanes of pixels x .. x+3, and their depths side by side.
    __m128i p0 = l, p1 = _mm_add_epi32(p0, steps), p2 = _mm_add_epi32(p1, steps), p3 = _mm_add_epi32(p2, steps);
    __m128i z4 = DepthLanes(p0, p1, p2, p3);
    const __m128i four = _mm_slli_epi32(steps, 2), dz4 = _mm_shuffle_epi32(four, 0xFF);

    // Groups of four from the left end. Few branches: spans are short and their widths vary.
    for (int groups = SpanGroups<4>(x, xR, cells.right); groups > 0; --groups, x += 4) {
        StoreTestedPixels(screen, x, TestAndStoreDepths(depth, x, xR, z4), PackPixels(p0, p1, p2, p3));
        z4 = _mm_add_epi32(z4, dz4);
        p0 = _mm_add_epi32(p0, four);
        p1 = _mm_add_epi32(p1, four);
        p2 = _mm_add_epi32(p2, four);
        p3 = _mm_add_epi32(p3, four);
    }
    if (x < xR) FillPixels(x, xR, p0, steps, screen, depth);
}

// ---- eight lanes ----

// MultiplyShift15 with the signed 64-bit products: bits 15..46 of each product are the result.
LUMENAR_WIDE inline __m128i MultiplyShift15Wide(__m128i a, int32_t r) {
    const __m128i rr = _mm_set1_epi32(r);
    const __m128i even = _mm_srli_epi64(_mm_mul_epi32(a, rr), 15);
    const __m128i odd = _mm_slli_epi64(_mm_mul_epi32(_mm_srli_epi64(a, 32), rr), 17);
    return _mm_blend_epi32(even, odd, 0b1010);
}

// PackPixels and DepthLanes on each half: the vectors hold pixels j and j + 4, j = 0 .. 3, and the
// results pixels 0 .. 3 in the low half and 4 .. 7 in the high one.
LUMENAR_WIDE inline __m256i PackPixels8(__m256i p0, __m256i p1, __m256i p2, __m256i p3) {
    const __m256i c = _mm256_packus_epi16(_mm256_packs_epi32(_mm256_srai_epi32(p0, 8), _mm256_srai_epi32(p1, 8)),
                                          _mm256_packs_epi32(_mm256_srai_epi32(p2, 8), _mm256_srai_epi32(p3, 8)));
    return _mm256_and_si256(c, _mm256_set1_epi32(kColourBytes));
}
LUMENAR_WIDE inline __m256i DepthLanes8(__m256i p0, __m256i p1, __m256i p2, __m256i p3) {
    return _mm256_unpackhi_epi64(_mm256_unpackhi_epi32(p0, p1), _mm256_unpackhi_epi32(p2, p3));
}

LUMENAR_WIDE inline void FillGouraudSpanWide(int y, int x0, __m128i v0, int x1, __m128i v1, const SpanCells& cells) {
    SpanStart p;
    if (!StartSpan(y, x0, v0, x1, v1, cells, &p)) return;
    const __m128i steps = MultiplyShift15Wide(p.difference, p.rcp);
    const __m128i l = ClipLeftEnd(&p, steps, cells);
    uint32_t* const screen = p.screen;
    int32_t* const depth = p.depth;
    int x = p.s.xL, xR = p.s.xR;

    // The lanes of pixels x + j (low half) and x + j + 4 (high half) in pj, and the depths of
    // pixels x .. x+7 side by side.
    const __m256i s = PairInt(steps, steps);
    __m256i p0 = PairInt(l, _mm_add_epi32(l, _mm_slli_epi32(steps, 2)));
    __m256i p1 = _mm256_add_epi32(p0, s), p2 = _mm256_add_epi32(p1, s), p3 = _mm256_add_epi32(p2, s);
    __m256i z8 = DepthLanes8(p0, p1, p2, p3);
    const __m256i eight = _mm256_slli_epi32(s, 3), dz8 = _mm256_shuffle_epi32(eight, 0xFF);

    for (int groups = SpanGroups<8>(x, xR, cells.right); groups > 0; --groups, x += 8) {
        StoreTestedPixels8(screen, x, TestAndStoreDepths8(depth, x, xR, z8), PackPixels8(p0, p1, p2, p3));
        z8 = _mm256_add_epi32(z8, dz8);
        p0 = _mm256_add_epi32(p0, eight);
        p1 = _mm256_add_epi32(p1, eight);
        p2 = _mm256_add_epi32(p2, eight);
        p3 = _mm256_add_epi32(p3, eight);
    }
    if (x < xR) FillPixels(x, xR, _mm256_castsi256_si128(p0), steps, screen, depth);
}

// ---- triangle ----

// Each walk is one function with its spans built in: a span is a few pixels in most meshes, and a
// call per row would cost as much as its pixels.
[[gnu::flatten]] void FillGouraudRows(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                                      const WorkerBand& band, const RasterTarget& target) {
    const SpanCells cells = SpanCellsOf(band, target);
    WalkTriangleRows<GouraudEdge>(a, b, c, band.rowLo, band.rowHi,
                                  [&](int y, const GouraudEdge& e0, const GouraudEdge& e1) {
                                      FillGouraudSpan(y, e0.x >> 8, e0.values, e1.x >> 8, e1.values, cells);
                                  });
}

[[gnu::flatten]] LUMENAR_WIDE void FillGouraudRowsWide(const ScreenVertex* a, const ScreenVertex* b,
                                                       const ScreenVertex* c, const WorkerBand& band,
                                                       const RasterTarget& target) {
    const SpanCells cells = SpanCellsOf(band, target);
    WalkTriangleRows<GouraudEdge>(
        a, b, c, band.rowLo, band.rowHi, [&](int y, const GouraudEdge& e0, const GouraudEdge& e1) LUMENAR_WIDE {
            FillGouraudSpanWide(y, e0.x >> 8, e0.values, e1.x >> 8, e1.values, cells);
        });
}

}  // namespace

// The walk visits only the band's rows, so the spans need no row test of their own.
void FillGouraudTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                         const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    if (WideShading()) FillGouraudRowsWide(a, b, c, band, target);
    else FillGouraudRows(a, b, c, band, target);
}
