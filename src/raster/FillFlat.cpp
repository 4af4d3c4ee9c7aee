// Flat fillers: one colour per triangle, with the integer depth buffer (mode 1) or the float one (mode 10).
// Mode 1: edge x in 22.10, z in 24.8, direct (truncating) steps; the span steps z by a direct
// division and goes four pixels at a time (SSE2) or eight (AVX2, where the processor has it).
// Mode 10: edge x in 24.8, z a float stepped by float divisions; the span's depths advance in groups
// of four. Both draw rows yA .. yC-1 and pixels xL .. xR-1; a pixel passes only when strictly nearer.
#include <emmintrin.h>
#include "raster/IntegerSpans.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// Both steps by one exact division of two lanes (the truncating quotient, as DirectStep gives it).
struct FlatEdge {
    int32_t x, z;      // 22.10, 24.8
    int32_t dx, dz;

    FlatEdge(const ScreenVertex* from, const ScreenVertex* to) : x(from->x * 1024), z(from->z * 256) {
        const int n = to->y - from->y;
        if (n <= 0) {
            dx = dz = 0;
            return;
        }
        const __m128i steps = DivideLowLanes(_mm_setr_epi32(DeltaX(from->x, to->x) * 1024, Delta16(from->z, to->z) * 256, 0, 0), n);
        dx = _mm_cvtsi128_si32(steps);
        dz = _mm_cvtsi128_si32(_mm_srli_si128(steps, 4));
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

// The ordered, clipped span of one row: the left end's depth and the depth step, and the row's
// first cells; false when the row draws nothing. The step is the truncating quotient of the depth
// difference by the unclipped width, by the exact double-reciprocal division while the difference
// fits 32 bits (edge depths always do) and by a 64-bit division otherwise.
struct FlatSpan {
    SpanEnds s;
    int32_t z, dz;
    uint32_t* screen;
    int32_t* depth;
};
inline bool StartFlatSpan(int y, int x0, int32_t z0, int x1, int32_t z1, const SpanCells& cells, FlatSpan* p) {
    if (!OrderSpan(x0, x1, cells.left, cells.right, &p->s)) return false;
    p->z = p->s.secondIsLeft ? z1 : z0;
    const int64_t difference = int64_t(p->s.secondIsLeft ? z0 : z1) - p->z;
    const int width = p->s.xR - p->s.xL;
    p->dz = difference == int32_t(difference)
                ? _mm_cvtsi128_si32(DivideLowLanes(_mm_cvtsi32_si128(int32_t(difference)), width))
                : int32_t(difference / width);
    if (int k = ClipSpan(&p->s, cells.left, cells.right)) p->z += p->dz * k;
    const size_t row = size_t(y) * size_t(cells.width);
    p->screen = cells.screen + row;
    p->depth = cells.depth + row;
    return true;
}

// The last pixels of a span that reaches the right limit, one by one.
[[gnu::noinline, gnu::cold]] void FillFlatPixels(int x, int xR, int32_t z, int32_t dz, uint32_t pixel,
                                                 uint32_t* screen, int32_t* depth) {
    for (; x < xR; ++x, z += dz) {
        if (z < depth[x]) {
            depth[x] = z;
            screen[x] = pixel;
        }
    }
}

// x0, x1 as integers, z0, z1 in 24.8.
inline void FillFlatSpan(int y, int x0, int32_t z0, int x1, int32_t z1, uint32_t colour, const SpanCells& cells) {
    FlatSpan p;
    if (!StartFlatSpan(y, x0, z0, x1, z1, cells, &p)) return;
    const uint32_t pixel = colour | kOpaque;
    int x = p.s.xL, xR = p.s.xR;
    __m128i z4 = RampLanes(p.z, p.dz);
    const __m128i dz4 = FourSteps(p.dz), pixel4 = _mm_set1_epi32(int32_t(pixel));
    for (int groups = SpanGroups<4>(x, xR, cells.right); groups > 0; --groups, x += 4) {
        StoreTestedPixels(p.screen, x, TestAndStoreDepths(p.depth, x, xR, z4), pixel4);
        z4 = _mm_add_epi32(z4, dz4);
    }
    if (x < xR) FillFlatPixels(x, xR, _mm_cvtsi128_si32(z4), p.dz, pixel, p.screen, p.depth);
}

// The same eight pixels at a time (AVX2).
LUMENAR_WIDE inline void FillFlatSpanWide(int y, int x0, int32_t z0, int x1, int32_t z1, uint32_t colour,
                                          const SpanCells& cells) {
    FlatSpan p;
    if (!StartFlatSpan(y, x0, z0, x1, z1, cells, &p)) return;
    const uint32_t pixel = colour | kOpaque;
    int x = p.s.xL, xR = p.s.xR;
    __m256i z8 = _mm256_add_epi32(_mm256_set1_epi32(p.z),
                                  _mm256_mullo_epi32(_mm256_set1_epi32(p.dz), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256i dz8 = _mm256_set1_epi32(int32_t(uint32_t(p.dz) * 8u)), pixel8 = _mm256_set1_epi32(int32_t(pixel));
    for (int groups = SpanGroups<8>(x, xR, cells.right); groups > 0; --groups, x += 8) {
        StoreTestedPixels8(p.screen, x, TestAndStoreDepths8(p.depth, x, xR, z8), pixel8);
        z8 = _mm256_add_epi32(z8, dz8);
    }
    if (x < xR) FillFlatPixels(x, xR, _mm256_cvtsi256_si32(z8), p.dz, pixel, p.screen, p.depth);
}

// Each walk is one function with its spans built in, as the Gouraud filler's.
[[gnu::flatten]] void FillFlatRows(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                                   const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    const SpanCells cells = SpanCellsOf(band, target);
    WalkTriangleRows<FlatEdge>(a, b, c, band.rowLo, band.rowHi, [&](int y, const FlatEdge& e0, const FlatEdge& e1) {
        FillFlatSpan(y, e0.x >> 10, e0.z, e1.x >> 10, e1.z, colour, cells);
    });
}
[[gnu::flatten]] LUMENAR_WIDE void FillFlatRowsWide(const ScreenVertex* a, const ScreenVertex* b,
                                                    const ScreenVertex* c, const WorkerBand& band,
                                                    const RasterTarget& target, uint32_t colour) {
    const SpanCells cells = SpanCellsOf(band, target);
    WalkTriangleRows<FlatEdge>(a, b, c, band.rowLo, band.rowHi,
                               [&](int y, const FlatEdge& e0, const FlatEdge& e1) LUMENAR_WIDE {
                                   FillFlatSpanWide(y, e0.x >> 10, e0.z, e1.x >> 10, e1.z, colour, cells);
                               });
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

// The walk visits only the band's rows, so the spans need no row test of their own.
void FillFlatTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2, const WorkerBand& band,
                      const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    if (WideShading()) FillFlatRowsWide(a, b, c, band, target, colour);
    else FillFlatRows(a, b, c, band, target, colour);
}

// Drawn by the frame thread over the whole render area (the band's rows are all rows), or split
// by rows: only the band's rows are drawn, its columns are not used. The float depth of the edges
// is stepped row by row above the band too, so a row gets the same spans in either case.
void FillFlatTriangleFloatDepth(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                                const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    SortVerticesByY(a, b, c);
    if (TriangleOffScreen(a, b, c)) return;
    WalkTriangleRows<FlatFloatEdge>(a, b, c, std::max(band.rowLo, 0), std::min(band.rowHi, target.height),
                                    [&](int y, const FlatFloatEdge& e0, const FlatFloatEdge& e1) {
                                        FillFlatSpanFloatDepth(y, e0.x >> 8, e0.z, e1.x >> 8, e1.z, colour, target);
                                    });
}
