// Texture and environment mapping filler (modes 3 and 5, mode 0 background): texels of target.image
// copied with affine coordinates (the EnvCoord when the image is the environment map, else the
// TexCoord), integer depth test. Formats: x, u, v and z in 24.8 on edges and spans,
// all stepped by direct (truncating) divisions. Rows yA .. yC-1, pixels xL .. xR-1.
#include <cstddef>
#include "raster/ScanConvert.h"

namespace {

// Lanes of the edge and span vectors: x, z, u and v, all 24.8.
enum Lane { kX, kZ, kU, kV };
static_assert(offsetof(ScreenVertex, x) == 0 && offsetof(ScreenVertex, z) == 4 && offsetof(ScreenVertex, u) == 12 &&
                  offsetof(ScreenVertex, v) == 14,
              "the first 16 bytes of a vertex are x, y, z, b, g, r, u, v");

// Lanes 0 and 2 of a, then lanes 2 and 3 of b: x, z, u, v out of the vertex fields widened in order.
inline __m128i PickXZUV(__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 2, 2, 0)));
}
// The 16-bit fields x, y, z, b (low) or g, r, u, v (high) sign-extended to 32 bits.
inline __m128i WidenLow(__m128i f) { return _mm_srai_epi32(_mm_unpacklo_epi16(f, f), 16); }
inline __m128i WidenHigh(__m128i f) { return _mm_srai_epi32(_mm_unpackhi_epi16(f, f), 16); }

struct TexturedEdge {
    __m128i values, steps;

    TexturedEdge(const ScreenVertex* from, const ScreenVertex* to) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
        const __m128i fromLow = WidenLow(f);
        values = _mm_slli_epi32(PickXZUV(fromLow, WidenHigh(f)), 8);
        // Attribute differences wrap to 16 bits; the x difference is taken whole.
        const __m128i d = _mm_sub_epi16(t, f);
        __m128i delta = PickXZUV(WidenLow(d), WidenHigh(d));
        delta = SelectBits(_mm_setr_epi32(-1, 0, 0, 0), _mm_sub_epi32(WidenLow(t), fromLow), delta);
        steps = DirectStepLanes(_mm_slli_epi32(delta, 8), to->y - from->y);
    }
    void Advance() { values = _mm_add_epi32(values, steps); }
    void Skip(int rows) {
        if (rows != 0) values = SkipLanes(values, steps, rows);
    }
    int X() const { return _mm_cvtsi128_si32(values) >> 8; }
};

// One row between two edges; the x lane of the span steps is formed too and not used.
void FillTexturedSpan(int y, const TexturedEdge& e0, const TexturedEdge& e1, const WorkerBand& band,
                      const RasterTarget& target) {
    if (y < band.rowLo || y >= band.rowHi) return;
    const int left = SpanLeftLimit(band), right = SpanRightLimit(band, target.width);
    SpanEnds s;
    if (!OrderSpan(e0.X(), e1.X(), left, right, &s)) return;
    const __m128i l = s.secondIsLeft ? e1.values : e0.values;
    const __m128i r = s.secondIsLeft ? e0.values : e1.values;
    const __m128i d = DivideLanes(_mm_sub_epi32(r, l), s.xR - s.xL);
    alignas(16) int32_t start[4], step[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(start), l);
    _mm_store_si128(reinterpret_cast<__m128i*>(step), d);
    const int32_t du = step[kU], dv = step[kV], dz = step[kZ];
    int32_t u = start[kU], v = start[kV], z = start[kZ];
    if (int k = ClipSpan(&s, left, right)) {
        u += du * k;
        v += dv * k;
        z += dz * k;
    }

    const size_t row = size_t(y) * size_t(target.width);
    uint32_t* screen = target.screen + row;
    int32_t* depth = static_cast<int32_t*>(target.depth) + row;
    const uint32_t* image = target.image;
    int x = s.xL;
    // Groups of four from the left end, the last one masked to the span: it reads and rewrites
    // unchanged the cells up to x + 4, which is allowed only while they are this worker's own;
    // otherwise the last pixels go one by one. Lane j holds the values of pixel x + j, stepped
    // like j single additions; the texel index is formed as in the single-pixel loop below.
    int groups = (s.xR - x + 3) >> 2;
    if (x + 4 * groups > right) groups = (s.xR - x) >> 2;
    if (groups > 0) {
        __m128i u4 = RampLanes(u, du), v4 = RampLanes(v, dv), z4 = RampLanes(z, dz);
        const __m128i du4 = FourSteps(du), dv4 = FourSteps(dv), dz4 = FourSteps(dz);
        const __m128i indexMask = _mm_set1_epi32(int32_t(kImageCellMask));
        for (; groups > 0; --groups, x += 4) {
            __m128i* depthCells = reinterpret_cast<__m128i*>(depth + x);
            const __m128i stored = _mm_loadu_si128(depthCells);
            const __m128i pass = _mm_and_si128(NearerMask(z4, stored), FirstLanesMask(s.xR - x));
            if (_mm_movemask_epi8(pass)) {
                alignas(16) uint32_t index[4];
                const __m128i row = _mm_slli_epi32(_mm_srai_epi32(v4, 8), 9);
                _mm_store_si128(reinterpret_cast<__m128i*>(index),
                                _mm_and_si128(_mm_add_epi32(row, _mm_srai_epi32(u4, 8)), indexMask));
                const __m128i texels = _mm_setr_epi32(int32_t(image[index[0]]), int32_t(image[index[1]]),
                                                      int32_t(image[index[2]]), int32_t(image[index[3]]));
                __m128i* pixels = reinterpret_cast<__m128i*>(screen + x);
                _mm_storeu_si128(depthCells, SelectBits(pass, z4, stored));
                _mm_storeu_si128(pixels, SelectBits(pass, texels, _mm_loadu_si128(pixels)));
            }
            u4 = _mm_add_epi32(u4, du4);
            v4 = _mm_add_epi32(v4, dv4);
            z4 = _mm_add_epi32(z4, dz4);
        }
        u = _mm_cvtsi128_si32(u4);
        v = _mm_cvtsi128_si32(v4);
        z = _mm_cvtsi128_si32(z4);
    }
    for (; x < s.xR; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            // The mask only keeps the index inside the image; checked coordinates never need it.
            screen[x] = image[uint32_t((v >> 8) * kImageSize + (u >> 8)) & kImageCellMask];
        }
        u += du;
        v += dv;
        z += dz;
    }
}

inline bool CoordinateOutside(int16_t c) { return c < 0 || c >= kImageSize; }

}  // namespace

void FillTexturedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                          const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    // Environment mapping samples by the EnvCoord: the dispatcher hands over both coordinate pairs
    // and names the image, so the coordinates follow the image.
    ScreenVertex withEnvCoord[3];
    if (target.environment && target.image == target.environment) {
        const ScreenVertex* in[3] = {v0, v1, v2};
        for (int j = 0; j < 3; ++j) {
            withEnvCoord[j] = *in[j];
            withEnvCoord[j].u = in[j]->ex;
            withEnvCoord[j].v = in[j]->ey;
        }
        a = &withEnvCoord[0];
        b = &withEnvCoord[1];
        c = &withEnvCoord[2];
    }
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    for (const ScreenVertex* p : {a, b, c})
        if (CoordinateOutside(p->u) || CoordinateOutside(p->v)) return;
    WalkTriangleRows<TexturedEdge>(a, b, c, band.rowLo, band.rowHi,
                                   [&](int y, const TexturedEdge& e0, const TexturedEdge& e1) {
                                       FillTexturedSpan(y, e0, e1, band, target);
                                   });
}
