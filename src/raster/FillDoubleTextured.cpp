// Double texture filler of mode 7: the environment map at the normal times the texture, byte by byte.
//
// Formats: x and z in 24.8 with truncating direct steps; u, v, ex, ey in 24.8 on the edges with
// the per-row step round(d * 255 * rcp(dy)) (fast reciprocal, so an attribute covers about 255/256
// of its difference), and per pixel round((right - left) / n) in exact single precision. Both
// images are read as rings of 262144 texels (no range test); ex selects the column, ey the row.
// Fill rule: rows yA .. yC-1 inside the band, columns xL .. xR-1, strictly-nearer integer depth.
#include <algorithm>
#include <emmintrin.h>
#include "material/Material.h"
#include "raster/ScanConvert.h"

namespace {

constexpr uint32_t kRingMask = kImageCells - 1;

// Span end: integer x, z in 24.8 and the lanes u, v, ex, ey in 24.8.
struct DoubleEnd {
    int x;
    int32_t z;
    alignas(16) int32_t a[4];
};

// (e byte * t byte) >> 8 for each of the four bytes, in 16-bit lanes.
inline uint32_t MultiplyBytes(uint32_t e, uint32_t t) {
    __m128i zero = _mm_setzero_si128();
    __m128i e16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(e)), zero);
    __m128i t16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(t)), zero);
    __m128i p = _mm_srli_epi16(_mm_mullo_epi16(e16, t16), 8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(p, p)));
}

inline __m128i VertexAttributes(const ScreenVertex* v) { return _mm_setr_epi32(v->u, v->v, v->ex, v->ey); }

struct DoubleEdge {
    int32_t x, z, xStep, zStep;
    alignas(16) int32_t a[4];
    alignas(16) int32_t aStep[4];

    DoubleEdge(const ScreenVertex* from, const ScreenVertex* to) : x(from->x * 256), z(from->z * 256) {
        const int rows = to->y - from->y;
        const __m128i start = VertexAttributes(from);
        _mm_store_si128(reinterpret_cast<__m128i*>(a), _mm_slli_epi32(start, 8));
        xStep = DirectStep(DeltaX(from->x, to->x), 8, rows);
        zStep = DirectStep(int32_t(to->z) - from->z, 8, rows);
        __m128i slope = _mm_setzero_si128();
        if (rows > 0) {
            // d * 255 is exact in single precision; one rounding for the product with the estimate.
            __m128 d = _mm_cvtepi32_ps(_mm_sub_epi32(VertexAttributes(to), start));
            __m128 estimate = _mm_rcp_ps(_mm_set1_ps(float(rows)));
            slope = _mm_cvtps_epi32(_mm_mul_ps(_mm_mul_ps(d, _mm_set1_ps(255.0f)), estimate));
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(aStep), slope);
    }
    void Advance() { Skip(1); }
    void Skip(int rows) {
        x += xStep * rows;
        z += zStep * rows;
        for (int k = 0; k < 4; ++k) a[k] += aStep[k] * rows;
    }
    DoubleEnd End() const { return {x >> 8, z, {a[0], a[1], a[2], a[3]}}; }
};

void FillDoubleTexturedSpan(int y, const DoubleEnd& e0, const DoubleEnd& e1, const WorkerBand& band,
                            const RasterTarget& target) {
    if (y < band.rowLo || y >= band.rowHi) return;
    const int lo = SpanLeftLimit(band), hi = SpanRightLimit(band, target.width);
    SpanEnds s;
    if (!OrderSpan(e0.x, e1.x, lo, hi, &s)) return;
    const DoubleEnd& l = s.secondIsLeft ? e1 : e0;
    const DoubleEnd& r = s.secondIsLeft ? e0 : e1;
    const int n = s.xR - s.xL;
    alignas(16) int32_t step[4];
    __m128i diff = _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(r.a)),
                                 _mm_load_si128(reinterpret_cast<const __m128i*>(l.a)));
    _mm_store_si128(reinterpret_cast<__m128i*>(step),
                    _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(diff), _mm_set1_ps(float(n)))));
    const int32_t zStep = (r.z - l.z) / n;
    int32_t u = l.a[0], v = l.a[1], ex = l.a[2], ey = l.a[3], z = l.z;
    if (int k = ClipSpan(&s, lo, hi)) {
        u += step[0] * k;
        v += step[1] * k;
        ex += step[2] * k;
        ey += step[3] * k;
        z += zStep * k;
    }
    const int xEnd = s.xR;
    int x = s.xL;

    const size_t row = size_t(y) * size_t(target.width);
    int32_t* depth = static_cast<int32_t*>(target.depth) + row;
    uint32_t* screen = target.screen + row;
    const uint32_t* environment = target.environment;
    const uint32_t* texture = target.texture;
    for (; x < xEnd; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            uint32_t e = environment[(uint32_t(ey >> 8) * kImageSize + uint32_t(ex >> 8)) & kRingMask];
            uint32_t t = texture[(uint32_t(v >> 8) * kImageSize + uint32_t(u >> 8)) & kRingMask];
            screen[x] = MultiplyBytes(e, t) | 0xFF000000u;
        }
        u += step[0];
        v += step[1];
        ex += step[2];
        ey += step[3];
        z += zStep;
    }
}

}  // namespace

void FillDoubleTexturedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                                const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    auto span = [&](int y, const DoubleEdge& e0, const DoubleEdge& e1) {
        FillDoubleTexturedSpan(y, e0.End(), e1.End(), band, target);
    };
    WalkTriangleRows<DoubleEdge>(a, b, c, band.rowLo, band.rowHi, span);
}
