// Bump filler of mode 4: the environment map looked up at the normal displaced by the bump slope.
//
// Formats: x and z in 24.8 with truncating direct steps; u, v, ex, ey in 24.8 on the edges with
// the per-row step round(d * 255 * rcp(dy)) (fast reciprocal, so an attribute covers about 255/256
// of its difference), and per pixel round((right - left) / n) in exact single precision. The
// bump map is one ring of 262144 cells; the lookup is transposed: ex selects the row, ey the column.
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
struct BumpEnd {
    int x;
    int32_t z;
    __m128i a;
};

inline __m128i VertexAttributes(const ScreenVertex* v) { return _mm_setr_epi32(v->u, v->v, v->ex, v->ey); }

struct BumpEdge {
    int32_t x, z, xStep, zStep;
    __m128i a, aStep;

    BumpEdge(const ScreenVertex* from, const ScreenVertex* to) : x(from->x * 256), z(from->z * 256) {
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
    BumpEnd End() const { return {x >> 8, z, a}; }
};

void FillBumpSpan(int y, const BumpEnd& e0, const BumpEnd& e1, const WorkerBand& band,
                  const RasterTarget& target) {
    if (y < band.rowLo || y >= band.rowHi) return;
    const int lo = SpanLeftLimit(band), hi = SpanRightLimit(band, target.width);
    SpanEnds s;
    if (!OrderSpan(e0.x, e1.x, lo, hi, &s)) return;
    const BumpEnd& l = s.secondIsLeft ? e1 : e0;
    const BumpEnd& r = s.secondIsLeft ? e0 : e1;
    const int n = s.xR - s.xL;
    const __m128i stepLanes =
        _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_sub_epi32(r.a, l.a)), _mm_set1_ps(float(n))));
    const int32_t zStep = (r.z - l.z) / n;
    __m128i start = l.a;
    int32_t z = l.z;
    if (int k = ClipSpan(&s, lo, hi)) {
        start = AdvanceLanes(start, stepLanes, k);
        z += zStep * k;
    }
    const int xEnd = s.xR;
    int x = s.xL;

    // The four accumulators stay in one vector, stepped by one 32-bit addition per pixel; the
    // pixel reads their integer parts.
    const size_t row = size_t(y) * size_t(target.width);
    int32_t* depth = static_cast<int32_t*>(target.depth) + row;
    uint32_t* screen = target.screen + row;
    const uint8_t* bump = target.bump;
    const uint32_t* environment = target.environment;
    __m128i attributes = start;
    for (; x < xEnd; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            const __m128i whole = _mm_srai_epi32(attributes, 8);   // U >> 8, V >> 8, EX >> 8, EY >> 8
            uint32_t i = uint32_t(_mm_cvtsi128_si32(whole)) +
                         uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 0x55))) * kImageSize;
            const int exWhole = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 0xAA));
            const int eyWhole = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 0xFF));
            int gx = int(bump[(i - 1) & kRingMask]) - int(bump[(i + 1) & kRingMask]);
            int gy = int(bump[(i - kImageSize) & kRingMask]) - int(bump[(i + kImageSize) & kRingMask]);
            int column = gx + eyWhole;
            int rowIndex = gy + exWhole;
            bool onMap = unsigned(column) < unsigned(kImageSize) && unsigned(rowIndex) < unsigned(kImageSize);
            screen[x] = onMap ? environment[rowIndex * kImageSize + column] : 0u;
        }
        attributes = _mm_add_epi32(attributes, stepLanes);
        z += zStep;
    }
}

}  // namespace

void FillBumpTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                      const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    auto span = [&](int y, const BumpEdge& e0, const BumpEdge& e1) {
        FillBumpSpan(y, e0.End(), e1.End(), band, target);
    };
    WalkTriangleRows<BumpEdge>(a, b, c, band.rowLo, band.rowHi, span);
}
