// Phong fillers of modes 15 (plain material) and 16 (bilinear texture): per-pixel normals lit by three lights.
//
// Formats: edge x in 22.10 (direct step, truncating); depth, normal and texture coordinates in
// float32 on the edges and along the spans, stepped by float division and float additions, so a
// value after k steps is the k-fold sum, never start + k * step (except the span's left clip).
// Fill rule as everywhere: rows yA .. yC-1, columns xL .. xR-1 clipped to the worker's quadrant,
// strictly-nearer float depth test.
//
// Two passes per triangle. The walk steps each pixel's values one pixel at a time (lanes z, u, v,
// 0 and x, y, z, w of the normal), does the depth test and the depth write at once, and queues
// every passing pixel in a PhongBatch. The shading pass then lights the queued pixels four at a
// time, one pixel per lane, with exactly the float operations of the one-pixel rule in the same
// order, so every lane gives the bits that pixel would get alone. Colours land in queue order;
// a triangle never visits a pixel twice, and the queue is emptied before the triangle returns.
//
// Sections: edges and span ends - lights - pixel queue - material shading - texture shading - walk
#include <algorithm>
#include <emmintrin.h>
#include "base/Base.h"
#include "raster/ScanConvert.h"

namespace {

// ---- edges and span ends ----

// Span end: integer x and the float values. attr lanes: depth, u, v, 0 (u and v stay 0 in mode
// 15); normal lanes: x, y, z, w.
struct PhongEnd {
    int x;
    __m128 attr;
    __m128 normal;
};

inline __m128 LoadAttr(const ScreenVertex* v, bool textured) {
    if (!textured) return _mm_setr_ps(v->zf, 0.0f, 0.0f, 0.0f);
    // Texture coordinates are unsigned 16-bit here.
    return _mm_setr_ps(v->zf, float(uint16_t(v->u)), float(uint16_t(v->v)), 0.0f);
}

// Edge with x in 22.10 and the float values; textured selects whether u, v are carried.
template <bool textured>
struct PhongEdge {
    int x, xStep;
    __m128 attr, attrStep, normal, normalStep;

    PhongEdge(const ScreenVertex* from, const ScreenVertex* to)
        : x(from->x * 1024), attr(LoadAttr(from, textured)), normal(_mm_load_ps(from->n)) {
        int rows = to->y - from->y;
        xStep = DirectStep(DeltaX(from->x, to->x), 10, rows);
        if (rows <= 0) {
            attrStep = normalStep = _mm_setzero_ps();
            return;
        }
        __m128 n = _mm_set1_ps(float(rows));
        attrStep = _mm_div_ps(_mm_sub_ps(LoadAttr(to, textured), attr), n);
        normalStep = _mm_div_ps(_mm_sub_ps(_mm_load_ps(to->n), normal), n);
    }
    void Advance() {
        x += xStep;
        attr = _mm_add_ps(attr, attrStep);
        normal = _mm_add_ps(normal, normalStep);
    }
    // Float values stay bit exact only when stepped row by row; x may jump.
    void Skip(int rows) {
        x += xStep * rows;
        for (int k = 0; k < rows; ++k) {
            attr = _mm_add_ps(attr, attrStep);
            normal = _mm_add_ps(normal, normalStep);
        }
    }
    PhongEnd End() const { return {x >> 10, attr, normal}; }
};

// Orders the two ends, clips to the band's columns and returns the per-pixel steps; false when
// the row draws nothing.
inline bool SetUpSpan(int y, const PhongEnd& e0, const PhongEnd& e1, const WorkerBand& band, int width,
                      PhongEnd* left, int* xEnd, __m128* attrStep, __m128* normalStep) {
    if (y < band.rowLo || y >= band.rowHi) return false;
    const int lo = SpanLeftLimit(band), hi = SpanRightLimit(band, width);
    SpanEnds s;
    if (!OrderSpan(e0.x, e1.x, lo, hi, &s)) return false;
    const PhongEnd& l = s.secondIsLeft ? e1 : e0;
    const PhongEnd& r = s.secondIsLeft ? e0 : e1;
    __m128 n = _mm_set1_ps(float(s.xR - s.xL));
    *attrStep = _mm_div_ps(_mm_sub_ps(r.attr, l.attr), n);
    *normalStep = _mm_div_ps(_mm_sub_ps(r.normal, l.normal), n);
    *left = l;
    if (int k = ClipSpan(&s, lo, hi)) {
        __m128 kf = _mm_set1_ps(float(k));
        left->attr = _mm_add_ps(l.attr, _mm_mul_ps(*attrStep, kf));
        left->normal = _mm_add_ps(l.normal, _mm_mul_ps(*normalStep, kf));
    }
    left->x = s.xL;
    *xEnd = s.xR;
    return true;
}

// ---- lights ----

// Every light constant as a vector of one value, for four pixels at once. Indexed [light][channel]
// with channels blue, green, red.
struct LightLanes {
    __m128 x[3], y[3], z[3];
    __m128 diffuse[3][3], ambient[3][3], specular[3][3];
};

inline LightLanes SpreadLights(const LightVector* lights) {
    LightLanes s;
    #pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        s.x[k] = _mm_set1_ps(lights[k].direction[0]);
        s.y[k] = _mm_set1_ps(lights[k].direction[1]);
        s.z[k] = _mm_set1_ps(lights[k].direction[2]);
        #pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            s.diffuse[k][c] = _mm_set1_ps(lights[k].diffuse[c]);
            s.ambient[k][c] = _mm_set1_ps(lights[k].ambient[c]);
            s.specular[k][c] = _mm_set1_ps(lights[k].specular[c]);
        }
    }
    return s;
}

// Four normals (one per lane) scaled by the fast reciprocal square root of
// (x x + y y) + (z z + w w), then n . L of each light as (x Lx + y Ly) + z Lz.
inline void LightDots(__m128 nx, __m128 ny, __m128 nz, __m128 nw, const LightLanes& l, __m128 d[3]) {
    __m128 length = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)),
                               _mm_add_ps(_mm_mul_ps(nz, nz), _mm_mul_ps(nw, nw)));
    __m128 r = _mm_rsqrt_ps(length);
    nx = _mm_mul_ps(nx, r);
    ny = _mm_mul_ps(ny, r);
    nz = _mm_mul_ps(nz, r);
    #pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
        d[k] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, l.x[k]), _mm_mul_ps(ny, l.y[k])), _mm_mul_ps(nz, l.z[k]));
}

// Channel lanes (blue, green, red; int32, one pixel per lane) to four pixels with byte 3 cleared,
// saturated as one pixel's 32-to-16-to-8-bit packs would.
inline __m128i PackChannels(__m128i blue, __m128i green, __m128i red) {
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(blue, green), _mm_packs_epi32(red, _mm_setzero_si128()));
    // b0..b3 g0..g3 r0..r3 0..0 -> b0 g0 r0 0 b1 g1 r1 0 ...
    __m128i pairs = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
    return _mm_unpacklo_epi8(pairs, _mm_srli_si128(pairs, 8));
}

// ---- pixel queue ----

// Passing pixels of one triangle waiting to be shaded: their values as the walk had them and
// their cell. Three spare entries let the last group of four be padded.
constexpr int kBatchCapacity = 128;

template <bool textured>
struct PhongBatch {
    alignas(16) float normal[kBatchCapacity + 3][4];
    alignas(16) float attr[textured ? kBatchCapacity + 3 : 1][4];
    alignas(16) float depth[kBatchCapacity + 3];   // mode 15: the pixel's z, for the second-depth test
    uint32_t cell[kBatchCapacity + 3];
    int count = 0;

    // Copies the last entry into the spare slots up to the next multiple of four.
    void PadToGroup() {
        const int last = count - 1;
        for (int i = count; i & 3; ++i) {
            _mm_store_ps(normal[i], _mm_load_ps(normal[last]));
            if constexpr (textured) _mm_store_ps(attr[i], _mm_load_ps(attr[last]));
            depth[i] = depth[last];
            cell[i] = cell[last];
        }
    }
};

// Stores the lanes of four shaded pixels at their cells; lanes from valid on are padding.
inline void StorePixels(uint32_t* screen, const uint32_t* cell, __m128i pixels, int valid) {
    alignas(16) uint32_t p[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(p), pixels);
    screen[cell[0]] = p[0];
    if (valid > 1) screen[cell[1]] = p[1];
    if (valid > 2) screen[cell[2]] = p[2];
    if (valid > 3) screen[cell[3]] = p[3];
}

// ---- material shading (mode 15) ----

// Four pixels of the plain material: each channel the brightest of the three lights' terms
// (d diffuse + ambient + s) x material, limited to 65535, then rounded, limited to 32767 and
// shifted right by 8. nearMask marks pixels whose depth lies within 1.1 of the second depth:
// they take d in place of the specular term.
//
// The work is reordered without changing a bit: the limit 65535 never matters under the final
// 32767, and rounding the product with a material channel m > 0 is monotone, so the largest of
// the three products is the product of the largest term; a NaN term (zero-length normal) is
// dropped by the maximum either way, with the maximum's operand order kept. A channel with m = 0
// gives +0 or NaN products, which the maximum with 0 turns into 0: materialMask forces that.
template <bool anyNear>
inline __m128i ShadeMaterialGroup(__m128 nx, __m128 ny, __m128 nz, __m128 nw, __m128 nearMask, const LightLanes& l,
                                  const __m128 material[3], const __m128 materialMask[3]) {
    __m128 d[3], d8[3];
    LightDots(nx, ny, nz, nw, l, d);
    #pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        d8[k] = _mm_mul_ps(d[k], d[k]);
        d8[k] = _mm_mul_ps(d8[k], d8[k]);
        d8[k] = _mm_mul_ps(d8[k], d8[k]);
    }
    __m128i channel[3];
    #pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        __m128 m = _mm_setzero_ps();
        #pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            __m128 s = _mm_mul_ps(d8[k], l.specular[k][c]);
            if constexpr (anyNear) s = SelectBits(nearMask, d[k], s);
            __m128 t = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d[k], l.diffuse[k][c]), l.ambient[k][c]), s);
            m = _mm_max_ps(t, m);
        }
        m = _mm_and_ps(_mm_mul_ps(m, material[c]), materialMask[c]);
        // Clamping before rounding equals rounding then limiting to 32767.
        m = _mm_min_ps(m, _mm_set1_ps(32767.0f));
        channel[c] = _mm_srai_epi32(_mm_cvtps_epi32(m), 8);
    }
    return PackChannels(channel[0], channel[1], channel[2]);
}

void ShadeMaterialBatch(PhongBatch<false>& b, const RasterTarget& target, __m128 materialColour) {
    b.PadToGroup();
    const LightLanes l = SpreadLights(target.lights);
    const __m128 material[3] = {_mm_shuffle_ps(materialColour, materialColour, 0x00),
                                _mm_shuffle_ps(materialColour, materialColour, 0x55),
                                _mm_shuffle_ps(materialColour, materialColour, 0xAA)};
    const __m128 materialMask[3] = {_mm_cmpgt_ps(material[0], _mm_setzero_ps()),
                                    _mm_cmpgt_ps(material[1], _mm_setzero_ps()),
                                    _mm_cmpgt_ps(material[2], _mm_setzero_ps())};
    const __m128 nearness = _mm_set1_ps(1.1f);
    const float* second = target.secondDepth;
    for (int i = 0; i < b.count; i += 4) {
        __m128 nx = _mm_load_ps(b.normal[i]), ny = _mm_load_ps(b.normal[i + 1]);
        __m128 nz = _mm_load_ps(b.normal[i + 2]), nw = _mm_load_ps(b.normal[i + 3]);
        _MM_TRANSPOSE4_PS(nx, ny, nz, nw);
        // z - 1.1 < S <= z + 1.1, per lane as the one-pixel test.
        const __m128 z = _mm_load_ps(&b.depth[i]);
        const __m128 s = _mm_setr_ps(second[b.cell[i]], second[b.cell[i + 1]], second[b.cell[i + 2]],
                                     second[b.cell[i + 3]]);
        const __m128 nearMask = _mm_and_ps(_mm_cmplt_ps(_mm_sub_ps(z, nearness), s),
                                           _mm_cmple_ps(s, _mm_add_ps(z, nearness)));
        const __m128i pixels = _mm_movemask_ps(nearMask)
                                   ? ShadeMaterialGroup<true>(nx, ny, nz, nw, nearMask, l, material, materialMask)
                                   : ShadeMaterialGroup<false>(nx, ny, nz, nw, nearMask, l, material, materialMask);
        StorePixels(target.screen, &b.cell[i], pixels, b.count - i);
    }
    b.count = 0;
}

// ---- texture shading (mode 16) ----

// Four texels (one per lane) as float blue, green and red lanes.
inline void TexelChannels(__m128i texels, __m128 out[3]) {
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    out[0] = _mm_cvtepi32_ps(_mm_and_si128(texels, byteMask));
    out[1] = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(texels, 8), byteMask));
    out[2] = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(texels, 16), byteMask));
}

// The texel pairs (t, t + 1) at four indices, split into the four left texels and the four right ones.
inline void LoadTexelPairs(const uint32_t* texture, const int32_t index[4], __m128i* left, __m128i* right) {
    __m128i p0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texture + index[0]));
    __m128i p1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texture + index[1]));
    __m128i p2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texture + index[2]));
    __m128i p3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texture + index[3]));
    __m128i p01 = _mm_unpacklo_epi32(p0, p1), p23 = _mm_unpacklo_epi32(p2, p3);
    *left = _mm_unpacklo_epi64(p01, p23);
    *right = _mm_unpackhi_epi64(p01, p23);
}

void ShadeTextureBatch(PhongBatch<true>& b, const RasterTarget& target) {
    b.PadToGroup();
    const LightLanes l = SpreadLights(target.lights);
    const __m128 one = _mm_set1_ps(1.0f), coordLimit = _mm_set1_ps(510.0f), lightLimit = _mm_set1_ps(255.0f);
    const uint32_t* texture = target.texture;
    for (int i = 0; i < b.count; i += 4) {
        __m128 nx = _mm_load_ps(b.normal[i]), ny = _mm_load_ps(b.normal[i + 1]);
        __m128 nz = _mm_load_ps(b.normal[i + 2]), nw = _mm_load_ps(b.normal[i + 3]);
        _MM_TRANSPOSE4_PS(nx, ny, nz, nw);
        __m128 z = _mm_load_ps(b.attr[i]), u = _mm_load_ps(b.attr[i + 1]);
        __m128 v = _mm_load_ps(b.attr[i + 2]), spare = _mm_load_ps(b.attr[i + 3]);
        _MM_TRANSPOSE4_PS(z, u, v, spare);

        // Lighting: the brightest of d diffuse + d^16 specular with d = max(0, n . L), limited
        // to 255. max(d, 0) with d first gives 0 for a NaN d.
        __m128 d[3], d16[3];
        LightDots(nx, ny, nz, nw, l, d);
        #pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            d[k] = _mm_max_ps(d[k], _mm_setzero_ps());
            d16[k] = _mm_mul_ps(d[k], d[k]);
            d16[k] = _mm_mul_ps(d16[k], d16[k]);
            d16[k] = _mm_mul_ps(d16[k], d16[k]);
            d16[k] = _mm_mul_ps(d16[k], d16[k]);
        }
        __m128 light[3];
        #pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            __m128 m = _mm_setzero_ps();
            #pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
                m = _mm_max_ps(_mm_add_ps(_mm_mul_ps(d[k], l.diffuse[k][c]), _mm_mul_ps(d16[k], l.specular[k][c])), m);
            light[c] = _mm_min_ps(m, lightLimit);
        }

        // u, v limited to 0 .. 510, so the 2 x 2 block stays inside the image. The lower limit
        // guards coordinates that the float stepping carries below 0.
        u = _mm_max_ps(_mm_min_ps(u, coordLimit), _mm_setzero_ps());
        v = _mm_max_ps(_mm_min_ps(v, coordLimit), _mm_setzero_ps());
        const __m128i iu = _mm_cvttps_epi32(u), iv = _mm_cvttps_epi32(v);
        const __m128 fu = _mm_sub_ps(u, _mm_cvtepi32_ps(iu)), fv = _mm_sub_ps(v, _mm_cvtepi32_ps(iv));
        const __m128 gu = _mm_sub_ps(one, fu), gv = _mm_sub_ps(one, fv);
        const __m128 w00 = _mm_mul_ps(gu, gv), w10 = _mm_mul_ps(fu, gv);
        const __m128 w01 = _mm_mul_ps(gu, fv), w11 = _mm_mul_ps(fu, fv);
        alignas(16) int32_t index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_add_epi32(_mm_slli_epi32(iv, 9), iu));
        __m128i t00, t10, t01, t11;
        LoadTexelPairs(texture, index, &t00, &t10);
        LoadTexelPairs(texture + kImageSize, index, &t01, &t11);
        __m128 c00[3], c10[3], c01[3], c11[3];
        TexelChannels(t00, c00);
        TexelChannels(t10, c10);
        TexelChannels(t01, c01);
        TexelChannels(t11, c11);
        __m128i channel[3];
        #pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            __m128 top = _mm_add_ps(_mm_mul_ps(c00[c], w00), _mm_mul_ps(c10[c], w10));
            __m128 bottom = _mm_add_ps(_mm_mul_ps(c01[c], w01), _mm_mul_ps(c11[c], w11));
            channel[c] = _mm_srai_epi32(_mm_cvtps_epi32(_mm_mul_ps(light[c], _mm_add_ps(top, bottom))), 8);
        }
        StorePixels(target.screen, &b.cell[i], PackChannels(channel[0], channel[1], channel[2]), b.count - i);
    }
    b.count = 0;
}

// ---- walk ----

// Steps the pixels x .. xEnd-1 of a span: depth test and write at once, passing pixels queued.
// The caller leaves room for all of them in the queue.
template <bool textured>
inline void QueuePixels(int x, int xEnd, uint32_t row, float* depth, __m128& attr, __m128& normal, __m128 attrStep,
                        __m128 normalStep, PhongBatch<textured>& b) {
    int count = b.count;
    for (; x < xEnd; ++x) {
        // The entry is written for every pixel and kept only when the pixel passes. The cell
        // takes the nearer depth, which is the stored one unless z is strictly less.
        const __m128 z = attr;
        const __m128 stored = _mm_load_ss(&depth[x]);
        _mm_store_ss(&depth[x], _mm_min_ss(z, stored));
        _mm_store_ps(b.normal[count], normal);
        if constexpr (textured) _mm_store_ps(b.attr[count], attr);
        else _mm_store_ss(&b.depth[count], z);
        b.cell[count] = row + uint32_t(x);
        count += _mm_movemask_ps(_mm_cmplt_ss(z, stored)) & 1;
        attr = _mm_add_ps(attr, attrStep);
        normal = _mm_add_ps(normal, normalStep);
    }
    b.count = count;
}

// A span longer than the queue: queued and shaded piece by piece.
template <bool textured>
[[gnu::noinline]] void QueueLongSpan(int x, int xEnd, uint32_t row, float* depth, __m128 attr, __m128 normal,
                                     __m128 attrStep, __m128 normalStep, PhongBatch<textured>& b,
                                     const RasterTarget& target, __m128 material);

template <bool textured>
inline void Shade(PhongBatch<textured>& b, const RasterTarget& target, __m128 material) {
    if constexpr (textured) ShadeTextureBatch(b, target);
    else ShadeMaterialBatch(b, target, material);
}

template <bool textured>
void QueueLongSpan(int x, int xEnd, uint32_t row, float* depth, __m128 attr, __m128 normal, __m128 attrStep,
                   __m128 normalStep, PhongBatch<textured>& b, const RasterTarget& target, __m128 material) {
    while (x < xEnd) {
        if (b.count == kBatchCapacity) Shade(b, target, material);
        const int stop = std::min(xEnd, x + (kBatchCapacity - b.count));
        QueuePixels(x, stop, row, depth, attr, normal, attrStep, normalStep, b);
        x = stop;
    }
}

template <bool textured>
inline void QueueSpan(int y, const PhongEnd& e0, const PhongEnd& e1, const WorkerBand& band,
                      const RasterTarget& target, PhongBatch<textured>& b, __m128 material) {
    PhongEnd at;
    int xEnd;
    __m128 attrStep, normalStep;
    if (!SetUpSpan(y, e0, e1, band, target.width, &at, &xEnd, &attrStep, &normalStep)) return;

    const uint32_t row = uint32_t(y) * uint32_t(target.width);
    float* depth = static_cast<float*>(target.depth) + row;
    const int n = xEnd - at.x;
    if (n > kBatchCapacity - b.count) {
        if (b.count > 0) Shade(b, target, material);
        if (n > kBatchCapacity) {
            QueueLongSpan(at.x, xEnd, row, depth, at.attr, at.normal, attrStep, normalStep, b, target, material);
            return;
        }
    }
    QueuePixels(at.x, xEnd, row, depth, at.attr, at.normal, attrStep, normalStep, b);
}

template <bool textured>
void WalkPhongTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                       const WorkerBand& band, const RasterTarget& target, __m128 material) {
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    using Edge = PhongEdge<textured>;
    PhongBatch<textured> batch;
    WalkTriangleRows<Edge>(a, b, c, band.rowLo, band.rowHi, [&](int y, const Edge& e0, const Edge& e1) {
        QueueSpan<textured>(y, e0.End(), e1.End(), band, target, batch, material);
    });
    if (batch.count > 0) Shade(batch, target, material);
}

}  // namespace

void FillPhongTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                       const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    // The material colour as blue, green, red, 0.
    __m128 material = _mm_setr_ps(float(colour & 0xFF), float((colour >> 8) & 0xFF), float((colour >> 16) & 0xFF), 0);
    WalkPhongTriangle<false>(v0, v1, v2, band, target, material);
}

void FillPhongTexturedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                               const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    WalkPhongTriangle<true>(v0, v1, v2, band, target, _mm_setzero_ps());
}
