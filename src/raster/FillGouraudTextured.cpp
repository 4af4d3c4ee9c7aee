// Gouraud shading with texture (mode 6): texels of target.texture scaled channel by channel by the
// interpolated vertex colour, integer depth test. Formats: x, B, G, R, u and v in 24.8, z in 25.7
// (the depth stored in this mode), all stepped by direct (truncating) divisions. Rows yA .. yC-1,
// pixels xL .. xR-1. There is no coordinate check: the texel index wraps around the image.
//
// Edges carry two vectors of four lanes, (x, z, u, v) and (b, g, r, 0); a span's steps are two
// four-lane divisions, and the colour is stepped as one vector through the pixels.
#include <cstddef>
#include "raster/WideSteps.h"

namespace {

enum PositionLane { kX, kZ, kU, kV };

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

// The divisions by the four-lane path, or by the double operations of the eight-lane one.
template <bool wide>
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
        positionSteps = StepLanes<wide>(ScalePositions(positionDelta), n);
        colourSteps = StepLanes<wide>(_mm_slli_epi32(colourDelta, 8), n);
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
template <bool wide>
inline bool OrderGouraudTexturedSpan(const GouraudTexturedEdge<wide>& e0, const GouraudTexturedEdge<wide>& e1,
                                     const SpanContext& c, OrderedSpan* o) {
    if (!OrderSpan(_mm_cvtsi128_si32(e0.position) >> 8, _mm_cvtsi128_si32(e1.position) >> 8, c.left, c.right, &o->s))
        return false;
    const GouraudTexturedEdge<wide>& l = o->s.secondIsLeft ? e1 : e0;
    const GouraudTexturedEdge<wide>& r = o->s.secondIsLeft ? e0 : e1;
    o->position = l.position;
    o->colour = l.colour;
    o->positionDelta = _mm_sub_epi32(r.position, l.position);
    o->colourDelta = _mm_sub_epi32(r.colour, l.colour);
    return true;
}

// Each channel of the texel times the integer part of its 24.8 colour lane, over 256, kept to a
// byte; the fourth byte comes out 0. Direct steps keep the colour between its edge values, so both
// factors lie in 0 .. 255; in any case bits 8..15 of byte * (colour >> 8) depend only on the low
// 16 bits of colour >> 8, so 16-bit products give exactly the bytes of the 32-bit ones.
inline uint32_t ModulateTexel(uint32_t texel, __m128i colour) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i factors = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(colour, 8), 16), zero);
    const __m128i bytes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(texel)), zero);
    const __m128i products = _mm_srli_epi16(_mm_mullo_epi16(bytes, factors), 8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(products, products)));
}

// Pixel by pixel: the texel is read only where the depth test passes. (Groups of pixels in lanes
// read every texel and came out slower on the finely divided meshes this mode draws.)
template <bool wide>
inline void FillGouraudTexturedSpan(int y, const GouraudTexturedEdge<wide>& e0, const GouraudTexturedEdge<wide>& e1,
                                    const SpanContext& c) {
    OrderedSpan o;
    if (!OrderGouraudTexturedSpan(e0, e1, c, &o)) return;
    SpanEnds& s = o.s;
    const int n = s.xR - s.xL;
    const __m128i dp = StepDivide<wide>(o.positionDelta, n), colourStep = StepDivide<wide>(o.colourDelta, n);
    __m128i position = o.position, colour = o.colour;
    if (int k = ClipSpan(&s, c.left, c.right)) {
        position = SkipLanes(position, dp, k);
        colour = SkipLanes(colour, colourStep, k);
    }
    alignas(16) int32_t start[4], step[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(start), position);
    _mm_store_si128(reinterpret_cast<__m128i*>(step), dp);
    int32_t z = start[kZ], u = start[kU], v = start[kV];
    const int32_t dz = step[kZ], du = step[kU], dv = step[kV];
    const size_t row = size_t(y) * size_t(c.width);
    uint32_t* screen = c.screen + row;
    int32_t* depth = c.depth + row;
    const uint32_t* texture = c.texture;
    for (int x = s.xL; x < s.xR; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            // The coordinates are shifted as unsigned 32-bit values; the mask wraps the index.
            uint32_t texel = texture[((uint32_t(v) >> 8) * uint32_t(kImageSize) + (uint32_t(u) >> 8)) & kImageCellMask];
            screen[x] = ModulateTexel(texel, colour);
        }
        z += dz;
        colour = _mm_add_epi32(colour, colourStep);
        u += du;
        v += dv;
    }
}

// The whole walk in one body, the edges and spans inlined; on the eight-lane path it is built for
// AVX2, so its divisions take the double operations of four lanes.
template <bool wide>
inline void WalkGouraudTextured(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                                const WorkerBand& band, const RasterTarget& target) {
    const SpanContext context{SpanLeftLimit(band), SpanRightLimit(band, target.width), target.width, target.screen,
                              static_cast<int32_t*>(target.depth), target.texture};
    using Edge = GouraudTexturedEdge<wide>;
    WalkTriangleRows<Edge>(a, b, c, band.rowLo, band.rowHi,
                           [&](int y, const Edge& e0, const Edge& e1) { FillGouraudTexturedSpan(y, e0, e1, context); });
}
[[gnu::flatten]] void FillGouraudTexturedSorted(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                                                const WorkerBand& band, const RasterTarget& target) {
    WalkGouraudTextured<false>(a, b, c, band, target);
}
[[gnu::flatten]] LUMENAR_WIDE void FillGouraudTexturedSortedWide(const ScreenVertex* a, const ScreenVertex* b,
                                                                 const ScreenVertex* c, const WorkerBand& band,
                                                                 const RasterTarget& target) {
    WalkGouraudTextured<true>(a, b, c, band, target);
}

}  // namespace

void FillGouraudTexturedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                                 const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    if (WideShading()) FillGouraudTexturedSortedWide(a, b, c, band, target);
    else FillGouraudTexturedSorted(a, b, c, band, target);
}
