// Texture and environment mapping filler (modes 3 and 5, mode 0 background): texels of target.image
// copied with affine coordinates (the EnvCoord when the image is the environment map, else the
// TexCoord), integer depth test. Formats: x, u, v and z in 24.8 on edges and spans,
// all stepped by direct (truncating) divisions. Rows yA .. yC-1, pixels xL .. xR-1.
//
// Both edges carry x, z, u, v as one vector of four 24.8 lanes; a span's steps are one four-lane
// division, the depths and texel indices of its pixels are formed four (SSE) or eight (AVX2) at a
// time in lanes, and each pixel's depth test and writes then go one by one.
//
// Testing the depth cells one at a time keeps every read and write inside the span: a group never
// rewrites a neighbour's cells, and the cells a neighbouring span stored just before are read back
// whole, as they were written, instead of by a wider load across several recent stores. The texel
// is read only where the test passes.
#include <algorithm>
#include <cstddef>
#include <immintrin.h>
#include "raster/WideSteps.h"

namespace {

// ---- pixel groups ----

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

// ---- edges and spans ----

// Which vertex fields are the texture coordinates.
enum class Coordinates { TexCoord, EnvCoord };

// Lanes of the edge and span vectors: x, z, u, v, all 24.8.
enum Lane { kX, kZ, kU, kV };
template <Coordinates c>
inline __m128i VertexLanes(const ScreenVertex* p) {
    if constexpr (c == Coordinates::EnvCoord) return _mm_setr_epi32(p->x, p->z, p->ex, p->ey);
    else return _mm_setr_epi32(p->x, p->z, p->u, p->v);
}

// The divisions by the four-lane path, or by the double operations of the eight-lane one.
template <Coordinates c, bool wide>
struct TexturedEdge {
    __m128i values, steps;

    TexturedEdge(const ScreenVertex* from, const ScreenVertex* to) {
        const __m128i f = VertexLanes<c>(from);
        values = _mm_slli_epi32(f, 8);
        // Attribute differences wrap to 16 bits; the x difference is taken whole.
        const __m128i d = _mm_sub_epi32(VertexLanes<c>(to), f);
        const __m128i wrapped = _mm_srai_epi32(_mm_slli_epi32(d, 16), 16);
        const __m128i delta = SelectBits(_mm_setr_epi32(-1, 0, 0, 0), d, wrapped);
        steps = StepLanes<wide>(_mm_slli_epi32(delta, 8), to->y - from->y);
    }
    void Advance() { values = _mm_add_epi32(values, steps); }
    void Skip(int rows) {
        if (rows != 0) values = SkipLanes(values, steps, rows);
    }
};

// What every span of one triangle shares.
struct SpanContext {
    int left, right, width;
    uint32_t* screen;
    int32_t* depth;
    const uint32_t* image;
};

// A span between two edge vectors, ordered; the walk hands over rows inside the band only.
struct OrderedSpan {
    SpanEnds s;
    __m128i left, delta;   // the left end's lanes, right minus left
};
inline bool OrderTexturedSpan(__m128i e0, __m128i e1, const SpanContext& c, OrderedSpan* o) {
    if (!OrderSpan(_mm_cvtsi128_si32(e0) >> 8, _mm_cvtsi128_si32(e1) >> 8, c.left, c.right, &o->s)) return false;
    o->left = o->s.secondIsLeft ? e1 : e0;
    o->delta = _mm_sub_epi32(o->s.secondIsLeft ? e0 : e1, o->left);
    return true;
}

// Four pixels at a time (SSE).
[[gnu::always_inline]] inline void FillTexturedSpan(int y, __m128i e0, __m128i e1, const SpanContext& c) {
    OrderedSpan o;
    if (!OrderTexturedSpan(e0, e1, c, &o)) return;
    SpanEnds& s = o.s;
    const __m128i d = DivideLanes(o.delta, s.xR - s.xL);
    __m128i l = o.left;
    if (int k = ClipSpan(&s, c.left, c.right)) l = SkipLanes(l, d, k);
    const size_t row = size_t(y) * size_t(c.width);
    __m128i p[4];
    TransposedRamp4(l, d, p);
    const __m128i d4 = _mm_slli_epi32(d, 2);
    const __m128i dz = _mm_shuffle_epi32(d4, 0x55), du = _mm_shuffle_epi32(d4, 0xAA), dv = _mm_shuffle_epi32(d4, 0xFF);
    for (int x = s.xL; x < s.xR; x += 4) {
        alignas(16) int32_t depths[4];
        alignas(16) uint32_t index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(depths), p[kZ]);
        _mm_store_si128(reinterpret_cast<__m128i*>(index), TexelIndex4(p[kU], p[kV]));
        WriteTexelGroup(c.depth + row + x, c.screen + row + x, depths, index, c.image, std::min(4, s.xR - x));
        p[kZ] = _mm_add_epi32(p[kZ], dz);
        p[kU] = _mm_add_epi32(p[kU], du);
        p[kV] = _mm_add_epi32(p[kV], dv);
    }
}

// Eight pixels at a time (AVX2), the same values.
[[gnu::always_inline]] LUMENAR_WIDE inline void FillTexturedSpanWide(int y, __m128i e0, __m128i e1, const SpanContext& c) {
    OrderedSpan o;
    if (!OrderTexturedSpan(e0, e1, c, &o)) return;
    SpanEnds& s = o.s;
    const __m128i d = WideDivideLanes(o.delta, s.xR - s.xL);
    __m128i l = o.left;
    if (int k = ClipSpan(&s, c.left, c.right)) l = SkipLanes(l, d, k);
    const size_t row = size_t(y) * size_t(c.width);
    __m256i z = WideRamp(l, d, kZ), u = WideRamp(l, d, kU), v = WideRamp(l, d, kV);
    const __m256i dz = WideGroupStep(d, kZ), du = WideGroupStep(d, kU), dv = WideGroupStep(d, kV);
    for (int x = s.xL; x < s.xR; x += 8) {
        alignas(32) int32_t depths[8];
        alignas(32) uint32_t index[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(depths), z);
        _mm256_store_si256(reinterpret_cast<__m256i*>(index), WideTexelIndex(u, v));
        WriteTexelGroup(c.depth + row + x, c.screen + row + x, depths, index, c.image, std::min(8, s.xR - x));
        z = _mm256_add_epi32(z, dz);
        u = _mm256_add_epi32(u, du);
        v = _mm256_add_epi32(v, dv);
    }
}

// Any of u and v (lanes 2 and 3) of the three vertices outside 0 .. 511.
template <Coordinates coordinates>
inline bool CoordinatesOutside(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
    const __m128i limit = _mm_set1_epi32(kImageSize - 1), zero = _mm_setzero_si128();
    __m128i outside = zero;
    for (const ScreenVertex* p : {a, b, c}) {
        const __m128i lanes = VertexLanes<coordinates>(p);
        outside = _mm_or_si128(outside, _mm_or_si128(_mm_cmplt_epi32(lanes, zero), _mm_cmpgt_epi32(lanes, limit)));
    }
    return (_mm_movemask_ps(_mm_castsi128_ps(outside)) & 0xC) != 0;
}

template <Coordinates coordinates>
void FillTexturedSorted(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, const WorkerBand& band,
                        const RasterTarget& target) {
    if (CoordinatesOutside<coordinates>(a, b, c)) return;
    const SpanContext context{SpanLeftLimit(band), SpanRightLimit(band, target.width), target.width, target.screen,
                              static_cast<int32_t*>(target.depth), target.image};
    using Edge = TexturedEdge<coordinates, false>;
    WalkTriangleRows<Edge>(a, b, c, band.rowLo, band.rowHi, [&](int y, const Edge& e0, const Edge& e1) {
        FillTexturedSpan(y, e0.values, e1.values, context);
    });
}

template <Coordinates coordinates>
[[gnu::flatten]] LUMENAR_WIDE void FillTexturedSortedWide(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                                         const WorkerBand& band, const RasterTarget& target) {
    if (CoordinatesOutside<coordinates>(a, b, c)) return;
    const SpanContext context{SpanLeftLimit(band), SpanRightLimit(band, target.width), target.width, target.screen,
                              static_cast<int32_t*>(target.depth), target.image};
    using Edge = TexturedEdge<coordinates, true>;
    WalkTriangleRows<Edge>(a, b, c, band.rowLo, band.rowHi,
                           [&](int y, const Edge& e0, const Edge& e1) LUMENAR_WIDE {
                               FillTexturedSpanWide(y, e0.values, e1.values, context);
                           });
}

}  // namespace

void FillTexturedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                          const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    // Environment mapping samples by the EnvCoord: the dispatcher hands over both coordinate pairs
    // and names the image, so the coordinates follow the image.
    const bool environment = target.environment && target.image == target.environment;
    if (WideShading()) {
        if (environment) FillTexturedSortedWide<Coordinates::EnvCoord>(a, b, c, band, target);
        else FillTexturedSortedWide<Coordinates::TexCoord>(a, b, c, band, target);
    } else if (environment) {
        FillTexturedSorted<Coordinates::EnvCoord>(a, b, c, band, target);
    } else {
        FillTexturedSorted<Coordinates::TexCoord>(a, b, c, band, target);
    }
}
