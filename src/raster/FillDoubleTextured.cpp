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

// Lanes a + step * k, wrapping like k repeated 32-bit additions.
inline __m128i AdvanceLanes(__m128i a, __m128i step, int k) {
    alignas(16) uint32_t value[4], delta[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(value), a);
    _mm_store_si128(reinterpret_cast<__m128i*>(delta), step);
    for (int j = 0; j < 4; ++j) value[j] += delta[j] * uint32_t(k);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(value));
}

// Span end: integer x, z in 24.8 and the lanes u, v, ex, ey in 24.8.
struct DoubleEnd {
    int x;
    int32_t z;
    __m128i a;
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
    __m128i a, aStep;

    DoubleEdge(const ScreenVertex* from, const ScreenVertex* to) : x(from->x * 256), z(from->z * 256) {
        const int rows = to->y - from->y;
        const __m128i start = VertexAttributes(from);
        a = _mm_slli_epi32(start, 8);
        xStep = DirectStep(DeltaX(from->x, to->x), 8, rows);
        zStep = DirectStep(int32_t(to->z) - from->z, 8, rows);
        aStep = _mm_setzero_si128();
        if (rows > 0) {
            // d * 255 is exact in single precision; one rounding for the product with the estimate.
            __m128 d = _mm_cvtepi32_ps(_mm_sub_epi32(VertexAttributes(to), start));
            __m128 estimate = _mm_rcp_ps(_mm_set1_ps(float(rows)));
            aStep = _mm_cvtps_epi32(_mm_mul_ps(_mm_mul_ps(d, _mm_set1_ps(255.0f)), estimate));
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
        a = AdvanceLanes(a, aStep, rows);
    }
    DoubleEnd End() const { return {x >> 8, z, a}; }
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
    const __m128i stepLanes =
        _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_sub_epi32(r.a, l.a)), _mm_set1_ps(float(n))));
    const int32_t zStep = (r.z - l.z) / n;
    __m128i attributes = l.a;
    int32_t z = l.z;
    if (int k = ClipSpan(&s, lo, hi)) {
        attributes = AdvanceLanes(attributes, stepLanes, k);
        z += zStep * k;
    }
    const int xEnd = s.xR;
    int x = s.xL;

    const size_t row = size_t(y) * size_t(target.width);
    int32_t* depth = static_cast<int32_t*>(target.depth) + row;
    uint32_t* screen = target.screen + row;
    const uint32_t* environment = target.environment;
    const uint32_t* texture = target.texture;
    const __m128i ringMask = _mm_set1_epi32(int32_t(kRingMask));
    for (; x < xEnd; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            // Both indices in one pair of lanes: (V >> 8, EY >> 8) * 512 + (U >> 8, EX >> 8).
            const __m128i whole = _mm_srai_epi32(attributes, 8);
            const __m128i low = _mm_shuffle_epi32(whole, _MM_SHUFFLE(3, 1, 2, 0));    // U, EX, V, EY
            const __m128i high = _mm_shuffle_epi32(whole, _MM_SHUFFLE(3, 1, 3, 1));   // V, EY, ...
            const __m128i index = _mm_and_si128(_mm_add_epi32(_mm_slli_epi32(high, 9), low), ringMask);
            uint32_t t = texture[uint32_t(_mm_cvtsi128_si32(index))];
            uint32_t e = environment[uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 0x55)))];
            screen[x] = MultiplyBytes(e, t) | 0xFF000000u;
        }
        attributes = _mm_add_epi32(attributes, stepLanes);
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
