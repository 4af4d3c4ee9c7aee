// Gouraud shading with texture (mode 6): texels of target.texture scaled channel by channel by the
// interpolated vertex colour, integer depth test. Formats: x, B, G, R, u and v in 24.8, z in 25.7
// (the depth stored in this mode), all stepped by direct (truncating) divisions. Rows yA .. yC-1,
// pixels xL .. xR-1. There is no coordinate check: the texel index wraps around the image.
//
// Edges carry two vectors of four lanes, (x, z, u, v) and (b, g, r, 0); a span's steps are two
// four-lane divisions, its pixels are made four (SSE) or eight (AVX2) at a time in lanes, and the
// depth test and writes go pixel by pixel (SpanGroups.h).
#include <cstddef>
#include "raster/SpanGroups.h"

namespace {

enum PositionLane { kX, kZ, kU, kV };
enum ColourLane { kBlue, kGreen, kRed };

// Position lanes x, z, u, v and colour lanes b, g, r, 0 of a vertex, not yet scaled.
inline __m128i PositionLanes(const ScreenVertex* p) { return _mm_setr_epi32(p->x, p->z, p->u, p->v); }
inline __m128i ColourLanes(const ScreenVertex* p) { return _mm_setr_epi32(p->b, p->g, p->r, 0); }
// Differences wrapped to 16 bits.
inline __m128i Wrap16(__m128i d) { return _mm_srai_epi32(_mm_slli_epi32(d, 16), 16); }
// Times 256, the depth lane times 128 (25.7).
inline __m128i ScalePositions(__m128i v) {
    const __m128i s = _mm_slli_epi32(v, 8);
    return SelectBits(_mm_setr_epi32(0, -1, 0, 0), _mm_srai_epi32(s, 1), s);
}

struct GouraudTexturedEdge {
    __m128i position, positionSteps, colour, colourSteps;

    GouraudTexturedEdge(const ScreenVertex* from, const ScreenVertex* to) {
        const __m128i fp = PositionLanes(from), fc = ColourLanes(from);
        position = ScalePositions(fp);
        colour = _mm_slli_epi32(fc, 8);
        // Attribute differences wrap to 16 bits; the x difference is taken whole.
        const __m128i dp = _mm_sub_epi32(PositionLanes(to), fp);
        const __m128i positionDelta = SelectBits(_mm_setr_epi32(-1, 0, 0, 0), dp, Wrap16(dp));
        const __m128i colourDelta = Wrap16(_mm_sub_epi32(ColourLanes(to), fc));
        const int n = to->y - from->y;
        positionSteps = DirectStepLanes(ScalePositions(positionDelta), n);
        colourSteps = DirectStepLanes(_mm_slli_epi32(colourDelta, 8), n);
    }
    void Advance() {
        position = _mm_add_epi32(position, positionSteps);
        colour = _mm_add_epi32(colour, colourSteps);
    }
    void Skip(int rows) {
        if (rows == 0) return;
        position = SkipLanes(position, positionSteps, rows);
        colour = SkipLanes(colour, colourSteps, rows);
    }
};

struct SpanContext {
    int left, right, width;
    uint32_t* screen;
    int32_t* depth;
    const uint32_t* texture;
};

// The ordered span: left end's lanes, right minus left.
struct OrderedSpan {
    SpanEnds s;
    __m128i position, colour, positionDelta, colourDelta;
};
inline bool OrderGouraudTexturedSpan(const GouraudTexturedEdge& e0, const GouraudTexturedEdge& e1,
                                     const SpanContext& c, OrderedSpan* o) {
    if (!OrderSpan(_mm_cvtsi128_si32(e0.position) >> 8, _mm_cvtsi128_si32(e1.position) >> 8, c.left, c.right, &o->s))
        return false;
    const GouraudTexturedEdge& l = o->s.secondIsLeft ? e1 : e0;
    const GouraudTexturedEdge& r = o->s.secondIsLeft ? e0 : e1;
    o->position = l.position;
    o->colour = l.colour;
    o->positionDelta = _mm_sub_epi32(r.position, l.position);
    o->colourDelta = _mm_sub_epi32(r.colour, l.colour);
    return true;
}

// Each channel of the texels times the integer part of its 24.8 colour lane, over 256, kept to a
// byte: (byte * (c >> 8)) mod 65536 >> 8, exactly the 16-bit product of one lane; byte 3 is 0.
// Blue and red are multiplied together in the two 16-bit halves of each lane, green alone.
inline __m128i ModulateTexels4(__m128i texels, __m128i b, __m128i g, __m128i r) {
    const __m128i lowWord = _mm_set1_epi32(0xFFFF);
    const __m128i blueRed = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(b, 8), lowWord),
                                         _mm_andnot_si128(lowWord, _mm_slli_epi32(r, 8)));
    const __m128i byteMask = _mm_set1_epi32(0x00FF00FF);
    const __m128i br = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(texels, byteMask), blueRed), 8);
    const __m128i green = _mm_srli_epi16(
        _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(texels, 8), _mm_set1_epi32(0xFF)), _mm_srli_epi32(g, 8)), 8);
    return _mm_or_si128(br, _mm_slli_epi32(green, 8));
}

void FillGouraudTexturedSpan(int y, const GouraudTexturedEdge& e0, const GouraudTexturedEdge& e1,
                             const SpanContext& c) {
    OrderedSpan o;
    if (!OrderGouraudTexturedSpan(e0, e1, c, &o)) return;
    SpanEnds& s = o.s;
    const int n = s.xR - s.xL;
    const __m128i dp = DivideLanes(o.positionDelta, n), dc = DivideLanes(o.colourDelta, n);
    __m128i position = o.position, colour = o.colour;
    if (int k = ClipSpan(&s, c.left, c.right)) {
        position = SkipLanes(position, dp, k);
        colour = SkipLanes(colour, dc, k);
    }
    const size_t row = size_t(y) * size_t(c.width);
    __m128i p[4], q[4];
    TransposedRamp4(position, dp, p);
    TransposedRamp4(colour, dc, q);
    const __m128i dp4 = _mm_slli_epi32(dp, 2), dc4 = _mm_slli_epi32(dc, 2);
    const __m128i dz = _mm_shuffle_epi32(dp4, 0x55), du = _mm_shuffle_epi32(dp4, 0xAA), dv = _mm_shuffle_epi32(dp4, 0xFF);
    const __m128i db = _mm_shuffle_epi32(dc4, 0x00), dg = _mm_shuffle_epi32(dc4, 0x55), dr = _mm_shuffle_epi32(dc4, 0xAA);
    const uint32_t* texture = c.texture;
    for (int x = s.xL; x < s.xR; x += 4) {
        alignas(16) int32_t depths[4];
        alignas(16) uint32_t index[4], pixels[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(depths), p[kZ]);
        _mm_store_si128(reinterpret_cast<__m128i*>(index), TexelIndex4(p[kU], p[kV]));
        const __m128i texels = _mm_setr_epi32(int32_t(texture[index[0]]), int32_t(texture[index[1]]),
                                              int32_t(texture[index[2]]), int32_t(texture[index[3]]));
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels), ModulateTexels4(texels, q[kBlue], q[kGreen], q[kRed]));
        WritePixelGroup(c.depth + row + x, c.screen + row + x, depths, pixels, std::min(4, s.xR - x));
        p[kZ] = _mm_add_epi32(p[kZ], dz);
        p[kU] = _mm_add_epi32(p[kU], du);
        p[kV] = _mm_add_epi32(p[kV], dv);
        q[kBlue] = _mm_add_epi32(q[kBlue], db);
        q[kGreen] = _mm_add_epi32(q[kGreen], dg);
        q[kRed] = _mm_add_epi32(q[kRed], dr);
    }
}

// ModulateTexels4 on eight lanes.
LUMENAR_WIDE inline __m256i ModulateTexels8(__m256i texels, __m256i b, __m256i g, __m256i r) {
    const __m256i blueRed = _mm256_blend_epi16(_mm256_srli_epi32(b, 8), _mm256_slli_epi32(r, 8), 0xAA);
    const __m256i br =
        _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(texels, _mm256_set1_epi32(0x00FF00FF)), blueRed), 8);
    const __m256i green = _mm256_srli_epi16(
        _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(texels, 8), _mm256_set1_epi32(0xFF)), _mm256_srli_epi32(g, 8)),
        8);
    return _mm256_or_si256(br, _mm256_slli_epi32(green, 8));
}

LUMENAR_WIDE void FillGouraudTexturedSpanWide(int y, const GouraudTexturedEdge& e0, const GouraudTexturedEdge& e1,
                                              const SpanContext& c) {
    OrderedSpan o;
    if (!OrderGouraudTexturedSpan(e0, e1, c, &o)) return;
    SpanEnds& s = o.s;
    const int n = s.xR - s.xL;
    const __m128i dp = WideDivideLanes(o.positionDelta, n), dc = WideDivideLanes(o.colourDelta, n);
    __m128i position = o.position, colour = o.colour;
    if (int k = ClipSpan(&s, c.left, c.right)) {
        position = SkipLanes(position, dp, k);
        colour = SkipLanes(colour, dc, k);
    }
    const size_t row = size_t(y) * size_t(c.width);
    __m256i z = WideRamp(position, dp, kZ), u = WideRamp(position, dp, kU), v = WideRamp(position, dp, kV);
    __m256i b = WideRamp(colour, dc, kBlue), g = WideRamp(colour, dc, kGreen), r = WideRamp(colour, dc, kRed);
    const __m256i dz = WideGroupStep(dp, kZ), du = WideGroupStep(dp, kU), dv = WideGroupStep(dp, kV);
    const __m256i db = WideGroupStep(dc, kBlue), dg = WideGroupStep(dc, kGreen), dr = WideGroupStep(dc, kRed);
    for (int x = s.xL; x < s.xR; x += 8) {
        alignas(32) int32_t depths[8];
        alignas(32) uint32_t pixels[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(depths), z);
        const __m256i texels =
            _mm256_i32gather_epi32(reinterpret_cast<const int*>(c.texture), WideTexelIndex(u, v), 4);
        _mm256_store_si256(reinterpret_cast<__m256i*>(pixels), ModulateTexels8(texels, b, g, r));
        WritePixelGroup(c.depth + row + x, c.screen + row + x, depths, pixels, std::min(8, s.xR - x));
        z = _mm256_add_epi32(z, dz);
        u = _mm256_add_epi32(u, du);
        v = _mm256_add_epi32(v, dv);
        b = _mm256_add_epi32(b, db);
        g = _mm256_add_epi32(g, dg);
        r = _mm256_add_epi32(r, dr);
    }
}

template <bool wide>
void FillGouraudTexturedSorted(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                               const WorkerBand& band, const RasterTarget& target) {
    const SpanContext context{SpanLeftLimit(band), SpanRightLimit(band, target.width), target.width, target.screen,
                              static_cast<int32_t*>(target.depth), target.texture};
    WalkTriangleRows<GouraudTexturedEdge>(
        a, b, c, band.rowLo, band.rowHi, [&](int y, const GouraudTexturedEdge& e0, const GouraudTexturedEdge& e1) {
            if constexpr (wide) FillGouraudTexturedSpanWide(y, e0, e1, context);
            else FillGouraudTexturedSpan(y, e0, e1, context);
        });
}

}  // namespace

void FillGouraudTexturedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                                 const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    if (WideShading()) FillGouraudTexturedSorted<true>(a, b, c, band, target);
    else FillGouraudTexturedSorted<false>(a, b, c, band, target);
}
