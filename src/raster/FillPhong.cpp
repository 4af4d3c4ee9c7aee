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
// Sections: pixel queue - material shading - texture shading - walk
#include <algorithm>
#include <emmintrin.h>
#include <immintrin.h>
#include "base/Base.h"
#include "raster/NormalWalk.h"
#include "raster/WideLanes.h"

namespace {

// Chosen once when the program starts; tests switch it to run both paths.
ShadingPath gShadingPath = DetectShadingPath();

// ---- pixel queue ----

// Passing pixels of one triangle waiting to be shaded: their values as the walk had them and
// their cell. Seven spare entries let the last group of four or eight be padded.
constexpr int kBatchCapacity = 128;
constexpr int kBatchSpare = 7;

template <bool textured>
struct PhongBatch {
    alignas(32) float normal[kBatchCapacity + kBatchSpare][4];
    alignas(32) float attr[textured ? kBatchCapacity + kBatchSpare : 1][4];
    alignas(32) float depth[kBatchCapacity + kBatchSpare];   // mode 15: the pixel's z, for the second-depth test
    uint32_t cell[kBatchCapacity + kBatchSpare];
    int count = 0;

    // Copies the last entry into the spare slots up to the next multiple of the group size (4 or 8).
    void PadToGroup(int lanes) {
        const int last = count - 1;
        for (int i = count; i & (lanes - 1); ++i) {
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
    b.PadToGroup(4);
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
        __m128 nx, ny, nz, nw;
        LoadTransposed4(&b.normal[i], nx, ny, nz, nw);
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

void ShadeTextureBatch(PhongBatch<true>& b, const RasterTarget& target) {
    b.PadToGroup(4);
    const LightLanes l = SpreadLights(target.lights);
    const __m128 lightLimit = _mm_set1_ps(255.0f);
    const uint32_t* texture = target.texture;
    for (int i = 0; i < b.count; i += 4) {
        __m128 nx, ny, nz, nw;
        LoadTransposed4(&b.normal[i], nx, ny, nz, nw);
        __m128 z, u, v, spare;
        LoadTransposed4(&b.attr[i], z, u, v, spare);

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

        __m128 texel[3];
        SampleBilinear(texture, u, v, texel);
        __m128i channel[3];
        #pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) channel[c] = _mm_srai_epi32(_mm_cvtps_epi32(_mm_mul_ps(light[c], texel[c])), 8);
        StorePixels(target.screen, &b.cell[i], PackChannels(channel[0], channel[1], channel[2]), b.count - i);
    }
    b.count = 0;
}

// ---- eight pixels at a time (AVX2) ----

// The same operations as the four-lane shading above, in the same order, on eight pixels: every
// lane gives the bits of the one-pixel rule. The AVX forms of the SSE operations round alike and
// vrsqrtps gives the estimates of rsqrtps (the tests compare both paths and the two estimates).
// No fused multiply-add: each product is rounded before its sum, as in the four-lane code.

struct LightLanes8 {
    __m256 x[3], y[3], z[3];
    __m256 diffuse[3][3], ambient[3][3], specular[3][3];
};

LUMENAR_WIDE inline LightLanes8 SpreadLights8(const LightVector* lights) {
    LightLanes8 s;
    for (int k = 0; k < 3; ++k) {
        s.x[k] = _mm256_set1_ps(lights[k].direction[0]);
        s.y[k] = _mm256_set1_ps(lights[k].direction[1]);
        s.z[k] = _mm256_set1_ps(lights[k].direction[2]);
        for (int c = 0; c < 3; ++c) {
            s.diffuse[k][c] = _mm256_set1_ps(lights[k].diffuse[c]);
            s.ambient[k][c] = _mm256_set1_ps(lights[k].ambient[c]);
            s.specular[k][c] = _mm256_set1_ps(lights[k].specular[c]);
        }
    }
    return s;
}

// NormalizeLanes and DotLights on eight lanes.
LUMENAR_WIDE inline void LightDots8(__m256 nx, __m256 ny, __m256 nz, __m256 nw, const LightLanes8& l, __m256 d[3]) {
    const __m256 length = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, nx), _mm256_mul_ps(ny, ny)),
                                        _mm256_add_ps(_mm256_mul_ps(nz, nz), _mm256_mul_ps(nw, nw)));
    const __m256 r = _mm256_rsqrt_ps(length);
    nx = _mm256_mul_ps(nx, r);
    ny = _mm256_mul_ps(ny, r);
    nz = _mm256_mul_ps(nz, r);
    for (int k = 0; k < 3; ++k)
        d[k] = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, l.x[k]), _mm256_mul_ps(ny, l.y[k])),
                             _mm256_mul_ps(nz, l.z[k]));
}

// Eight pixels from their channel lanes, packed as PackChannels packs four, stored at their cells.
LUMENAR_WIDE inline void StorePixels8(uint32_t* screen, const uint32_t* cell, const __m256i channel[3], int valid) {
    const __m128i low = PackChannels(_mm256_castsi256_si128(channel[0]), _mm256_castsi256_si128(channel[1]),
                                     _mm256_castsi256_si128(channel[2]));
    const __m128i high = PackChannels(_mm256_extracti128_si256(channel[0], 1), _mm256_extracti128_si256(channel[1], 1),
                                      _mm256_extracti128_si256(channel[2], 1));
    StorePixels(screen, cell, low, valid);
    if (valid > 4) StorePixels(screen, cell + 4, high, valid - 4);
}

LUMENAR_WIDE void ShadeMaterialBatch8(PhongBatch<false>& b, const RasterTarget& target, __m128 materialColour) {
    b.PadToGroup(8);
    const LightLanes8 l = SpreadLights8(target.lights);
    alignas(16) float m[4];
    _mm_store_ps(m, materialColour);
    __m256 material[3], materialMask[3];
    for (int c = 0; c < 3; ++c) {
        material[c] = _mm256_set1_ps(m[c]);
        materialMask[c] = _mm256_cmp_ps(material[c], _mm256_setzero_ps(), _CMP_GT_OQ);
    }
    const __m256 nearness = _mm256_set1_ps(1.1f), channelLimit = _mm256_set1_ps(32767.0f);
    const float* second = target.secondDepth;
    for (int i = 0; i < b.count; i += 8) {
        __m256 n[4];
        Transpose8(&b.normal[i], n);
        const __m256 nx = n[0], ny = n[1], nz = n[2], nw = n[3];
        const uint32_t* cell = &b.cell[i];
        const __m256 z = _mm256_load_ps(&b.depth[i]);
        const __m256 s = _mm256_setr_ps(second[cell[0]], second[cell[1]], second[cell[2]], second[cell[3]],
                                        second[cell[4]], second[cell[5]], second[cell[6]], second[cell[7]]);
        const __m256 nearMask = _mm256_and_ps(_mm256_cmp_ps(_mm256_sub_ps(z, nearness), s, _CMP_LT_OQ),
                                              _mm256_cmp_ps(s, _mm256_add_ps(z, nearness), _CMP_LE_OQ));
        const bool anyNear = _mm256_movemask_ps(nearMask) != 0;
        __m256 d[3], d8[3];
        LightDots8(nx, ny, nz, nw, l, d);
        for (int k = 0; k < 3; ++k) {
            d8[k] = _mm256_mul_ps(d[k], d[k]);
            d8[k] = _mm256_mul_ps(d8[k], d8[k]);
            d8[k] = _mm256_mul_ps(d8[k], d8[k]);
        }
        __m256i channel[3];
        for (int c = 0; c < 3; ++c) {
            __m256 best = _mm256_setzero_ps();
            for (int k = 0; k < 3; ++k) {
                __m256 sp = _mm256_mul_ps(d8[k], l.specular[k][c]);
                if (anyNear) sp = _mm256_blendv_ps(sp, d[k], nearMask);
                const __m256 t = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(d[k], l.diffuse[k][c]), l.ambient[k][c]), sp);
                best = _mm256_max_ps(t, best);
            }
            best = _mm256_and_ps(_mm256_mul_ps(best, material[c]), materialMask[c]);
            best = _mm256_min_ps(best, channelLimit);
            channel[c] = _mm256_srai_epi32(_mm256_cvtps_epi32(best), 8);
        }
        StorePixels8(target.screen, cell, channel, b.count - i);
    }
    b.count = 0;
}

LUMENAR_WIDE void ShadeTextureBatch8(PhongBatch<true>& b, const RasterTarget& target) {
    b.PadToGroup(8);
    const LightLanes8 l = SpreadLights8(target.lights);
    const __m256 lightLimit = _mm256_set1_ps(255.0f);
    for (int i = 0; i < b.count; i += 8) {
        __m256 n[4], a[4];
        Transpose8(&b.normal[i], n);
        Transpose8(&b.attr[i], a);
        const __m256 nx = n[0], ny = n[1], nz = n[2], nw = n[3], u = a[1], v = a[2];   // a[0] is the depth
        __m256 d[3], d16[3];
        LightDots8(nx, ny, nz, nw, l, d);
        for (int k = 0; k < 3; ++k) {
            d[k] = _mm256_max_ps(d[k], _mm256_setzero_ps());
            d16[k] = _mm256_mul_ps(d[k], d[k]);
            d16[k] = _mm256_mul_ps(d16[k], d16[k]);
            d16[k] = _mm256_mul_ps(d16[k], d16[k]);
            d16[k] = _mm256_mul_ps(d16[k], d16[k]);
        }
        __m256 texel[3];
        WideBilinear(target.texture, u, v, texel);
        __m256i channel[3];
        for (int c = 0; c < 3; ++c) {
            __m256 best = _mm256_setzero_ps();
            for (int k = 0; k < 3; ++k)
                best = _mm256_max_ps(
                    _mm256_add_ps(_mm256_mul_ps(d[k], l.diffuse[k][c]), _mm256_mul_ps(d16[k], l.specular[k][c])), best);
            best = _mm256_min_ps(best, lightLimit);
            channel[c] = _mm256_srai_epi32(_mm256_cvtps_epi32(_mm256_mul_ps(best, texel[c])), 8);
        }
        StorePixels8(target.screen, &b.cell[i], channel, b.count - i);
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
    const bool wide = gShadingPath == ShadingPath::Avx2;
    if constexpr (textured) wide ? ShadeTextureBatch8(b, target) : ShadeTextureBatch(b, target);
    else wide ? ShadeMaterialBatch8(b, target, material) : ShadeMaterialBatch(b, target, material);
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
inline void QueueSpan(int y, const PixelEnd& e0, const PixelEnd& e1, const WorkerBand& band,
                      const RasterTarget& target, PhongBatch<textured>& b, __m128 material) {
    PixelEnd at;
    int xEnd;
    __m128 attrStep, normalStep;
    if (!SetUpNormalSpan(y, e0, e1, band, target.width, &at, &xEnd, &attrStep, &normalStep)) return;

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
    using Edge = NormalEdge<textured>;
    PhongBatch<textured> batch;
    WalkTriangleRows<Edge>(a, b, c, band.rowLo, band.rowHi, [&](int y, const Edge& e0, const Edge& e1) {
        QueueSpan<textured>(y, e0.End(), e1.End(), band, target, batch, material);
    });
    if (batch.count > 0) Shade(batch, target, material);
}

}  // namespace

ShadingPath DetectShadingPath() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? ShadingPath::Avx2 : ShadingPath::Sse3;
}
void SetShadingPath(ShadingPath path) { gShadingPath = path; }
ShadingPath CurrentShadingPath() { return gShadingPath; }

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
