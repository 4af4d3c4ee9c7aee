// Flat fillers: one colour per triangle, with the integer depth buffer (mode 1) or the float one (mode 10).
// Mode 1: edge x in 22.10, z in 24.8, direct (truncating) steps; the span steps z by a direct division.
// Mode 10: edge x in 24.8, z a float stepped by float divisions; the span's depths advance in groups
// of four. Both draw rows yA .. yC-1 and pixels xL .. xR-1; a pixel passes only when strictly nearer.
#include <emmintrin.h>
#include "raster/ScanConvert.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

struct FlatEdge {
    int32_t x, z;      // 22.10, 24.8
    int32_t dx, dz;

    FlatEdge(const ScreenVertex* from, const ScreenVertex* to) : x(from->x * 1024), z(from->z * 256) {
        int n = to->y - from->y;
        dx = DirectStep(DeltaX(from->x, to->x), 10, n);
        dz = DirectStep(Delta16(from->z, to->z), 8, n);
    }
    void Advance() {
        x += dx;
        z += dz;
    }
    void Skip(int rows) {
        x += dx * rows;
        z += dz * rows;
    }
};

// x0, x1 as integers, z0, z1 in 24.8.
void FillFlatSpan(int y, int x0, int32_t z0, int x1, int32_t z1, uint32_t colour, const WorkerBand& band,
                  const RasterTarget& target) {
    if (y < band.rowLo || y >= band.rowHi) return;
    const int left = SpanLeftLimit(band), right = SpanRightLimit(band, target.width);
    SpanEnds s;
    if (!OrderSpan(x0, x1, left, right, &s)) return;
    int32_t z = s.secondIsLeft ? z1 : z0;
    const int32_t zRight = s.secondIsLeft ? z0 : z1;
    const int32_t dz = int32_t((int64_t(zRight) - z) / (s.xR - s.xL));
    if (int k = ClipSpan(&s, left, right)) z += dz * k;

    const uint32_t pixel = colour | kOpaque;
    const size_t row = size_t(y) * size_t(target.width);
    uint32_t* screen = target.screen + row;
    int32_t* depth = static_cast<int32_t*>(target.depth) + row;
    int x = s.xL;
    const int xR = s.xR;

    // Groups of four from the left end, the last one masked to the span: it reads and rewrites
    // unchanged the cells up to x + 4 only while they are this worker's own; otherwise the last
    // pixels go one by one.
    int groups = (xR - x + 3) >> 2;
    if (x + 4 * groups > right) groups = (xR - x) >> 2;
    if (groups > 0) {
        __m128i z4 = RampLanes(z, dz);
        const __m128i dz4 = FourSteps(dz), pixel4 = _mm_set1_epi32(int32_t(pixel));
        for (; groups > 0; --groups, x += 4) {
            const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + x));
            const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(screen + x));
            const __m128i pass = _mm_and_si128(NearerMask(z4, stored), FirstLanesMask(xR - x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(depth + x), SelectBits(pass, z4, stored));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + x), SelectBits(pass, pixel4, old));
            z4 = _mm_add_epi32(z4, dz4);
        }
        if (x >= xR) return;
        z = _mm_cvtsi128_si32(z4);
    }
    for (; x < xR; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            screen[x] = pixel;
        }
        z += dz;
    }
}

struct FlatFloatEdge {
    int32_t x;   // 24.8
    float z;
    int32_t dx;
    float dz;

    FlatFloatEdge(const ScreenVertex* from, const ScreenVertex* to) : x(from->x * 256), z(from->zf) {
        int n = to->y - from->y;
        dx = DirectStep(DeltaX(from->x, to->x), 8, n);
        dz = n > 0 ? (to->zf - from->zf) / float(n) : 0.0f;
    }
    void Advance() {
        x += dx;
        z += dz;
    }
    // The float depth must see every row's rounding, so it is stepped row by row.
    void Skip(int rows) {
        x += dx * rows;
        for (int i = 0; i < rows; ++i) z += dz;
    }
};

void FillFlatSpanFloatDepth(int y, int x0, float z0, int x1, float z1, uint32_t colour, const RasterTarget& target) {
    if (y < 0 || y >= target.height) return;
    SpanEnds s;
    if (!OrderSpan(x0, x1, 0, target.width, &s)) return;
    float z = s.secondIsLeft ? z1 : z0;
    const float zRight = s.secondIsLeft ? z0 : z1;
    const float dz = (zRight - z) / float(s.xR - s.xL);
    if (int k = ClipSpan(&s, 0, target.width)) z = z + dz * float(k);

    const uint32_t pixel = colour | kOpaque;
    const size_t row = size_t(y) * size_t(target.width);
    uint32_t* screen = target.screen + row;
    float* depth = static_cast<float*>(target.depth) + row;
    const int xL = s.xL, xR = s.xR;

    // Pixel xL + 4g + j has depth (zL + j dz) + g (4 dz), summed group after group.
    __m128 z4 = _mm_add_ps(_mm_set1_ps(z), _mm_mul_ps(_mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), _mm_set1_ps(dz)));
    const __m128 dz4 = _mm_set1_ps(4.0f * dz);
    const __m128i pixel4 = _mm_set1_epi32(int32_t(pixel));
    int x = xL;
    int groups = (xR - x + 3) >> 2;
    if (x + 4 * groups > target.width) groups = (xR - x) >> 2;
    for (; groups > 0; --groups, x += 4) {
        const __m128 stored = _mm_loadu_ps(depth + x);
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(screen + x));
        const __m128 pass = _mm_and_ps(_mm_cmplt_ps(z4, stored), _mm_castsi128_ps(FirstLanesMask(xR - x)));
        _mm_storeu_ps(depth + x, SelectBits(pass, z4, stored));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + x), SelectBits(_mm_castps_si128(pass), pixel4, old));
        z4 = _mm_add_ps(z4, dz4);
    }
    if (x < xR) {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, z4);
        for (int j = 0; x < xR; ++x, ++j) {
            if (lanes[j] < depth[x]) {
                depth[x] = lanes[j];
                screen[x] = pixel;
            }
        }
    }
}

}  // namespace

void FillFlatTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2, const WorkerBand& band,
                      const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    WalkTriangleRows<FlatEdge>(a, b, c, band.rowLo, band.rowHi, [&](int y, const FlatEdge& e0, const FlatEdge& e1) {
        FillFlatSpan(y, e0.x >> 10, e0.z, e1.x >> 10, e1.z, colour, band, target);
    });
}

// Drawn by the frame thread alone over the whole render area: the band argument is not used.
void FillFlatTriangleFloatDepth(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                                const WorkerBand&, const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    SortVerticesByY(a, b, c);
    if (TriangleOffScreen(a, b, c)) return;
    WalkTriangleRows<FlatFloatEdge>(a, b, c, 0, target.height,
                                    [&](int y, const FlatFloatEdge& e0, const FlatFloatEdge& e1) {
                                        FillFlatSpanFloatDepth(y, e0.x >> 8, e0.z, e1.x >> 8, e1.z, colour, target);
                                    });
}
