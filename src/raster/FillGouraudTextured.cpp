// Gouraud shading with texture (mode 6): texels of target.texture scaled channel by channel by the
// interpolated vertex colour, integer depth test. Formats: x, B, G, R, u and v in 24.8, z in 25.7
// (the depth stored in this mode), all stepped by direct (truncating) divisions. Rows yA .. yC-1,
// pixels xL .. xR-1. There is no coordinate check: the texel index wraps around the image.
#include <cstddef>
#include "raster/ScanConvert.h"

namespace {

// Edge and span vectors hold the vertex fields in their record order widened to 32 bits and
// scaled: low lanes x, y, z, b and high lanes g, r, u, v (y is carried along and never read).
enum LowLane { kX, kY, kZ, kBlue };
enum HighLane { kGreen, kRed, kU, kV };
static_assert(offsetof(ScreenVertex, x) == 0 && offsetof(ScreenVertex, z) == 4 && offsetof(ScreenVertex, b) == 6 &&
                  offsetof(ScreenVertex, r) == 10 && offsetof(ScreenVertex, v) == 14,
              "the first 16 bytes of a vertex are x, y, z, b, g, r, u, v");

// All ones in the lanes marked true.
inline __m128i LaneMask(bool l0, bool l1, bool l2, bool l3) { return _mm_setr_epi32(-l0, -l1, -l2, -l3); }
// 16-bit fields widened: positions, depth and coordinates signed, colours unsigned.
inline __m128i WidenLow(__m128i f) {
    return SelectBits(LaneMask(false, false, false, true), _mm_unpacklo_epi16(f, _mm_setzero_si128()),
                      _mm_srai_epi32(_mm_unpacklo_epi16(f, f), 16));
}
inline __m128i WidenHigh(__m128i f) {
    return SelectBits(LaneMask(true, true, false, false), _mm_unpackhi_epi16(f, _mm_setzero_si128()),
                      _mm_srai_epi32(_mm_unpackhi_epi16(f, f), 16));
}
// Times 256, the depth lane times 128 (25.7): exactly the halved product, as it is even.
inline __m128i ScaleLow(__m128i v) {
    const __m128i s = _mm_slli_epi32(v, 8);
    return SelectBits(LaneMask(false, false, true, false), _mm_srai_epi32(s, 1), s);
}

struct GouraudTexturedEdge {
    __m128i low, lowSteps, high, highSteps;

    GouraudTexturedEdge(const ScreenVertex* from, const ScreenVertex* to) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
        const __m128i fromLow = WidenLow(f);
        low = ScaleLow(fromLow);
        high = _mm_slli_epi32(WidenHigh(f), 8);
        // Attribute differences wrap to 16 bits; the x difference is taken whole.
        const __m128i d = _mm_sub_epi16(t, f);
        const __m128i deltaLow = SelectBits(LaneMask(true, false, false, false), _mm_sub_epi32(WidenLow(t), fromLow),
                                            _mm_srai_epi32(_mm_unpacklo_epi16(d, d), 16));
        const int n = to->y - from->y;
        lowSteps = DirectStepLanes(ScaleLow(deltaLow), n);
        highSteps = DirectStepLanes(_mm_slli_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(d, d), 16), 8), n);
    }
    void Advance() {
        low = _mm_add_epi32(low, lowSteps);
        high = _mm_add_epi32(high, highSteps);
    }
    void Skip(int rows) {
        if (rows == 0) return;
        low = SkipLanes(low, lowSteps, rows);
        high = SkipLanes(high, highSteps, rows);
    }
    int X() const { return _mm_cvtsi128_si32(low) >> 8; }
};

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

void FillGouraudTexturedSpan(int y, const GouraudTexturedEdge& e0, const GouraudTexturedEdge& e1,
                             const WorkerBand& band, const RasterTarget& target) {
    if (y < band.rowLo || y >= band.rowHi) return;
    const int left = SpanLeftLimit(band), right = SpanRightLimit(band, target.width);
    SpanEnds s;
    if (!OrderSpan(e0.X(), e1.X(), left, right, &s)) return;
    const GouraudTexturedEdge& l = s.secondIsLeft ? e1 : e0;
    const GouraudTexturedEdge& rt = s.secondIsLeft ? e0 : e1;
    const int w = s.xR - s.xL;
    alignas(16) int32_t start[8], step[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(start), l.low);
    _mm_store_si128(reinterpret_cast<__m128i*>(start + 4), l.high);
    const __m128i deltaLow = _mm_sub_epi32(rt.low, l.low);
    _mm_store_si128(reinterpret_cast<__m128i*>(step), DivideLowLanes(_mm_unpackhi_epi64(deltaLow, deltaLow), w));
    _mm_store_si128(reinterpret_cast<__m128i*>(step + 4), DivideLanes(_mm_sub_epi32(rt.high, l.high), w));
    // step holds z, b, 0, 0 then g, r, u, v.
    const int32_t dz = step[0], db = step[1], dg = step[4 + kGreen], dr = step[4 + kRed], du = step[4 + kU],
                  dv = step[4 + kV];
    int32_t z = start[kZ], r = start[4 + kRed], g = start[4 + kGreen], b = start[kBlue], u = start[4 + kU],
            v = start[4 + kV];
    if (int k = ClipSpan(&s, left, right)) {
        z += dz * k;
        r += dr * k;
        g += dg * k;
        b += db * k;
        u += du * k;
        v += dv * k;
    }

    const size_t row = size_t(y) * size_t(target.width);
    uint32_t* screen = target.screen + row;
    int32_t* depth = static_cast<int32_t*>(target.depth) + row;
    const uint32_t* texture = target.texture;
    // The colour travels as lanes b, g, r, 0 in texel byte order.
    __m128i colour = _mm_setr_epi32(b, g, r, 0);
    const __m128i colourStep = _mm_setr_epi32(db, dg, dr, 0);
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

}  // namespace

void FillGouraudTexturedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                                 const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    WalkTriangleRows<GouraudTexturedEdge>(
        a, b, c, band.rowLo, band.rowHi, [&](int y, const GouraudTexturedEdge& e0, const GouraudTexturedEdge& e1) {
            FillGouraudTexturedSpan(y, e0, e1, band, target);
        });
}
