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

// Lanes of the texture attributes: u, v, ex, ey, each value * 256.
struct DoubleEnd {
    int x;          // 24.8 on edges, integer at span ends
    int32_t z;      // 24.8
    alignas(16) int32_t a[4];
};

struct DoubleEdge {
    DoubleEnd at;
    int32_t xStep, zStep;
    alignas(16) int32_t aStep[4];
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

void StartEdge(DoubleEdge* e, const ScreenVertex* top, const ScreenVertex* bottom) {
    e->at.x = top->x * 256;
    e->at.z = top->z * 256;
    __m128i start = VertexAttributes(top);
    _mm_store_si128(reinterpret_cast<__m128i*>(e->at.a), _mm_slli_epi32(start, 8));
    int rows = bottom->y - top->y;
    if (rows <= 0) {
        e->xStep = e->zStep = 0;
        _mm_store_si128(reinterpret_cast<__m128i*>(e->aStep), _mm_setzero_si128());
        return;
    }
    e->xStep = (int(bottom->x) - int(top->x)) * 256 / rows;
    e->zStep = (int(bottom->z) - int(top->z)) * 256 / rows;
    // d * 255 is exact in single precision; one rounding for the product with the estimate.
    __m128 d = _mm_cvtepi32_ps(_mm_sub_epi32(VertexAttributes(bottom), start));
    __m128 slope = _mm_mul_ps(_mm_mul_ps(d, _mm_set1_ps(255.0f)), _mm_rcp_ps(_mm_set1_ps(float(rows))));
    _mm_store_si128(reinterpret_cast<__m128i*>(e->aStep), _mm_cvtps_epi32(slope));
}

inline void StepEdge(DoubleEdge* e) {
    e->at.x += e->xStep;
    e->at.z += e->zStep;
    for (int k = 0; k < 4; ++k) e->at.a[k] += e->aStep[k];
}

void FillDoubleTexturedSpan(int y, const DoubleEnd& e0, const DoubleEnd& e1, const WorkerBand& band,
                            const RasterTarget& target) {
    if (y < band.rowLo || y >= band.rowHi || e0.x == e1.x) return;
    const DoubleEnd& l = e0.x < e1.x ? e0 : e1;
    const DoubleEnd& r = e0.x < e1.x ? e1 : e0;
    int lo = SpanLeftLimit(band), hi = SpanRightLimit(band, target.width);
    if (l.x >= hi || r.x <= lo) return;
    int n = r.x - l.x;
    alignas(16) int32_t step[4];
    __m128i left = _mm_load_si128(reinterpret_cast<const __m128i*>(l.a));
    __m128i diff = _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(r.a)), left);
    _mm_store_si128(reinterpret_cast<__m128i*>(step),
                    _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(diff), _mm_set1_ps(float(n)))));
    int32_t zStep = (r.z - l.z) / n;
    int32_t u = l.a[0], v = l.a[1], ex = l.a[2], ey = l.a[3], z = l.z;
    int x = l.x;
    if (x < lo) {
        // Wrapping arithmetic: the products stay far inside 32 bits for any 16-bit vertex input.
        uint32_t k = uint32_t(lo - x);
        u = int32_t(uint32_t(u) + uint32_t(step[0]) * k);
        v = int32_t(uint32_t(v) + uint32_t(step[1]) * k);
        ex = int32_t(uint32_t(ex) + uint32_t(step[2]) * k);
        ey = int32_t(uint32_t(ey) + uint32_t(step[3]) * k);
        z = int32_t(uint32_t(z) + uint32_t(zStep) * k);
        x = lo;
    }
    int xEnd = std::min(r.x, hi);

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
    DoubleEdge longEdge, shortEdge;
    StartEdge(&longEdge, a, c);
    StartEdge(&shortEdge, a, b);
    auto walk = [&](int yFrom, int yTo) {
        int end = std::min(yTo, band.rowHi);
        for (int y = yFrom; y < end; ++y) {
            if (y >= band.rowLo) {
                DoubleEnd e0 = longEdge.at, e1 = shortEdge.at;
                e0.x >>= 8;
                e1.x >>= 8;
                FillDoubleTexturedSpan(y, e0, e1, band, target);
            }
            StepEdge(&longEdge);
            StepEdge(&shortEdge);
        }
    };
    walk(a->y, b->y);
    if (b->y >= band.rowHi) return;
    StartEdge(&shortEdge, b, c);
    walk(b->y, c->y);
}
