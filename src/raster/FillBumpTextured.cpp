// Bump and texture filler of mode 8: the bump-displaced environment texel times the texture texel.
//
// Formats: x and z in 24.8, edge steps truncating; u, v, ex, ey in 24.8 on the edges with the
// per-row step round(d / (dy / 255)) in exact single precision (about 255/256 of the difference
// over the edge); per pixel every step, z included, is round((right - left) / n) in single
// precision. The texture is sampled at the bump map's coordinates: the second coordinate pair
// equals the first and would be stepped identically. Bump map and texture are rings of 262144
// cells; the environment lookup is transposed (ex selects the row, ey the column) and range-tested.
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
struct BumpTexturedEnd {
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

struct BumpTexturedEdge {
    int32_t x, z, xStep, zStep;
    __m128i a, aStep;

    BumpTexturedEdge(const ScreenVertex* from, const ScreenVertex* to) : x(from->x * 256), z(from->z * 256) {
        const int rows = to->y - from->y;
        const __m128i start = VertexAttributes(from);
        a = _mm_slli_epi32(start, 8);
        xStep = DirectStep(DeltaX(from->x, to->x), 8, rows);
        zStep = DirectStep(int32_t(to->z) - from->z, 8, rows);
        aStep = _mm_setzero_si128();
        if (rows > 0) {
            __m128 d = _mm_cvtepi32_ps(_mm_sub_epi32(VertexAttributes(to), start));
            aStep = _mm_cvtps_epi32(_mm_div_ps(d, _mm_set1_ps(float(rows) / 255.0f)));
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
    BumpTexturedEnd End() const { return {x >> 8, z, a}; }
};

void FillBumpTexturedSpan(int y, const BumpTexturedEnd& e0, const BumpTexturedEnd& e1, const WorkerBand& band,
                          const RasterTarget& target) {
    if (y < band.rowLo || y >= band.rowHi) return;
    const int lo = SpanLeftLimit(band), hi = SpanRightLimit(band, target.width);
    SpanEnds s;
    if (!OrderSpan(e0.x, e1.x, lo, hi, &s)) return;
    const BumpTexturedEnd& l = s.secondIsLeft ? e1 : e0;
    const BumpTexturedEnd& r = s.secondIsLeft ? e0 : e1;
    const int n = s.xR - s.xL;
    const __m128i stepLanes =
        _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_sub_epi32(r.a, l.a)), _mm_set1_ps(float(n))));
    // Rounded to nearest like lrintf, without the library call.
    const int32_t zStep = int32_t(_mm_cvtss_si64(_mm_set_ss(float(r.z - l.z) / float(n))));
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
    const uint8_t* bump = target.bump;
    const uint32_t* environment = target.environment;
    const uint32_t* texture = target.texture;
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
            uint32_t pixel = 0;
            if (unsigned(column) < unsigned(kImageSize) && unsigned(rowIndex) < unsigned(kImageSize))
                pixel = MultiplyBytes(environment[rowIndex * kImageSize + column], texture[i & kRingMask]);
            screen[x] = pixel;
        }
        attributes = _mm_add_epi32(attributes, stepLanes);
        z += zStep;
    }
}

}  // namespace

void FillBumpTexturedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                              const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    auto span = [&](int y, const BumpTexturedEdge& e0, const BumpTexturedEdge& e1) {
        FillBumpTexturedSpan(y, e0.End(), e1.End(), band, target);
    };
    WalkTriangleRows<BumpTexturedEdge>(a, b, c, band.rowLo, band.rowHi, span);
}
