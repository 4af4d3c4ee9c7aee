// Gouraud filler (modes 0 and 2): three colour channels blended linearly, integer depth test.
// Formats: edge x, B, G, R and z in 24.8, stepped by reciprocal steps (32768 / n, then >> 7);
// spans take x and the channels as integers, z in 24.8. Rows yA .. yC-1, pixels xL .. xR-1.
#include <emmintrin.h>
#include "raster/ScanConvert.h"

namespace {

struct GouraudEdge {
    int32_t x, z, b, g, r;
    int32_t dx, dz, db, dg, dr;

    GouraudEdge(const ScreenVertex* from, const ScreenVertex* to)
        : x(from->x * 256), z(from->z * 256), b(from->b * 256), g(from->g * 256), r(from->r * 256) {
        int n = to->y - from->y;
        if (n == 0) {
            dx = dz = db = dg = dr = 0;
            return;
        }
        int32_t rcp = ReciprocalOf(n);
        dx = ReciprocalStep(DeltaX(from->x, to->x), rcp, 7);
        dz = ReciprocalStep(Delta16(from->z, to->z), rcp, 7);
        db = ReciprocalStep(Delta16(from->b, to->b), rcp, 7);
        dg = ReciprocalStep(Delta16(from->g, to->g), rcp, 7);
        dr = ReciprocalStep(Delta16(from->r, to->r), rcp, 7);
    }
    void Advance() {
        x += dx;
        z += dz;
        b += db;
        g += dg;
        r += dr;
    }
    void Skip(int rows) {
        x += dx * rows;
        z += dz * rows;
        b += db * rows;
        g += dg * rows;
        r += dr * rows;
    }
};

// One end of a span: x and the channels as integers, z in 24.8.
struct GouraudSpanEnd {
    int x, b, g, r;
    int32_t z;
};

inline uint32_t Clamp255(int32_t c) { return uint32_t(c < 0 ? 0 : (c > 255 ? 255 : c)); }

// Bytes b, g, r, 0 of four pixels from the 24.8 channel lanes, each clamped to 0..255. The signed
// then unsigned saturating packs are exactly the clamp; two interleaves put the bytes in place.
inline __m128i PackColours(__m128i b, __m128i g, __m128i r) {
    __m128i c8 = _mm_packus_epi16(_mm_packs_epi32(_mm_srai_epi32(b, 8), _mm_srai_epi32(r, 8)),
                                  _mm_packs_epi32(_mm_srai_epi32(g, 8), _mm_setzero_si128()));
    // c8 bytes: B0..B3 R0..R3 G0..G3 0000
    __m128i bgrz = _mm_unpacklo_epi8(c8, _mm_srli_si128(c8, 8));     // B0 G0 B1 G1 .. R0 0 R1 0 ..
    return _mm_unpacklo_epi16(bgrz, _mm_srli_si128(bgrz, 8));       // B0 G0 R0 0, B1 G1 R1 0, ..
}

void FillGouraudSpan(int y, const GouraudSpanEnd& e0, const GouraudSpanEnd& e1, const WorkerBand& band,
                     const RasterTarget& target) {
    if (y < band.rowLo || y >= band.rowHi) return;
    if (band.colLo == 0) return;
    const int left = SpanLeftLimit(band), right = SpanRightLimit(band, target.width);
    SpanEnds s;
    if (!OrderSpan(e0.x, e1.x, left, right, &s)) return;
    const GouraudSpanEnd& l = s.secondIsLeft ? e1 : e0;
    const GouraudSpanEnd& r = s.secondIsLeft ? e0 : e1;

    const int32_t rcp = ReciprocalOf(s.xR - s.xL);
    const int32_t dz = ReciprocalStep(int64_t(r.z) - l.z, rcp, 15);
    const int32_t db = ReciprocalStep(r.b - l.b, rcp, 7);
    const int32_t dg = ReciprocalStep(r.g - l.g, rcp, 7);
    const int32_t dr = ReciprocalStep(r.r - l.r, rcp, 7);

    int32_t z = l.z, bi = l.b, gi = l.g, ri = l.r;
    if (int k = ClipSpan(&s, left, right)) {
        // The colours advance in whole units, the depth by its exact 24.8 steps.
        z += dz * k;
        bi += int32_t((int64_t(db) * k) >> 8);
        gi += int32_t((int64_t(dg) * k) >> 8);
        ri += int32_t((int64_t(dr) * k) >> 8);
    }
    int32_t b = bi * 256, g = gi * 256, rr = ri * 256;

    const size_t row = size_t(y) * size_t(target.width);
    uint32_t* screen = target.screen + row;
    int32_t* depth = static_cast<int32_t*>(target.depth) + row;
    int x = s.xL;
    const int xR = s.xR;

    // Groups of four from the left end, the last one masked to the span: it reads and rewrites
    // unchanged the cells up to x + 4, which is allowed only while they are this worker's own;
    // otherwise the last pixels go one by one. Few branches: spans are short and their widths vary.
    int groups = (xR - x + 3) >> 2;
    if (x + 4 * groups > right) groups = (xR - x) >> 2;
    if (groups > 0) {
        __m128i z4 = RampLanes(z, dz), b4 = RampLanes(b, db), g4 = RampLanes(g, dg), r4 = RampLanes(rr, dr);
        const __m128i dz4 = FourSteps(dz), db4 = FourSteps(db), dg4 = FourSteps(dg), dr4 = FourSteps(dr);
        for (; groups > 0; --groups, x += 4) {
            const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + x));
            const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(screen + x));
            const __m128i pass = _mm_and_si128(NearerMask(z4, stored), FirstLanesMask(xR - x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(depth + x), SelectBits(pass, z4, stored));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + x), SelectBits(pass, PackColours(b4, g4, r4), old));
            z4 = _mm_add_epi32(z4, dz4);
            b4 = _mm_add_epi32(b4, db4);
            g4 = _mm_add_epi32(g4, dg4);
            r4 = _mm_add_epi32(r4, dr4);
        }
        if (x >= xR) return;
        z = _mm_cvtsi128_si32(z4);
        b = _mm_cvtsi128_si32(b4);
        g = _mm_cvtsi128_si32(g4);
        rr = _mm_cvtsi128_si32(r4);
    }
    for (; x < xR; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            screen[x] = Clamp255(b >> 8) | Clamp255(g >> 8) << 8 | Clamp255(rr >> 8) << 16;
        }
        z += dz;
        b += db;
        g += dg;
        rr += dr;
    }
}

}  // namespace

void FillGouraudTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                         const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    WalkTriangleRows<GouraudEdge>(a, b, c, band.rowLo, band.rowHi,
                                  [&](int y, const GouraudEdge& e0, const GouraudEdge& e1) {
                                      FillGouraudSpan(y, {e0.x >> 8, e0.b >> 8, e0.g >> 8, e0.r >> 8, e0.z},
                                                      {e1.x >> 8, e1.b >> 8, e1.g >> 8, e1.r >> 8, e1.z},
                                                      band, target);
                                  });
}
