// Shared by the fillers that light every pixel from an interpolated normal (Phong, glass, weighted
// transparency): the float edge and span set-up, the four-lane light constants and dot products,
// channel packing and the bilinear texture sample.
//
// Formats: edge x in 22.10 (direct step, truncating); depth, normal and texture coordinates in
// float32 on the edges and along the spans, stepped by float division and float additions, so a
// value after k steps is the k-fold sum, never start + k * step (except the span's left clip).
//
// Sections: edges and span ends - lights - channels - bilinear sample
#pragma once
#include <emmintrin.h>
#include "base/Base.h"
#include "raster/ScanConvert.h"

// ---- edges and span ends ----

// Span end: integer x and the float values. attr lanes: depth, u, v, 0 (u and v stay 0 in the
// untextured modes); normal lanes: x, y, z, w.
struct PixelEnd {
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
struct NormalEdge {
    int x, xStep;
    __m128 attr, attrStep, normal, normalStep;

    NormalEdge(const ScreenVertex* from, const ScreenVertex* to)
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
    PixelEnd End() const { return {x >> 10, attr, normal}; }
};

// Orders the two ends, clips to the band's columns and returns the per-pixel steps; false when
// the row draws nothing.
inline bool SetUpNormalSpan(int y, const PixelEnd& e0, const PixelEnd& e1, const WorkerBand& band, int width,
                            PixelEnd* left, int* xEnd, __m128* attrStep, __m128* normalStep) {
    if (y < band.rowLo || y >= band.rowHi) return false;
    const int lo = SpanLeftLimit(band), hi = SpanRightLimit(band, width);
    SpanEnds s;
    if (!OrderSpan(e0.x, e1.x, lo, hi, &s)) return false;
    const PixelEnd& l = s.secondIsLeft ? e1 : e0;
    const PixelEnd& r = s.secondIsLeft ? e0 : e1;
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
// with channels blue, green, red, fourth.
struct LightLanes {
    __m128 x[3], y[3], z[3];
    __m128 diffuse[3][4], ambient[3][4], specular[3][4];
};

inline LightLanes SpreadLights(const LightVector* lights) {
    LightLanes s;
    #pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        s.x[k] = _mm_set1_ps(lights[k].direction[0]);
        s.y[k] = _mm_set1_ps(lights[k].direction[1]);
        s.z[k] = _mm_set1_ps(lights[k].direction[2]);
        #pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) {
            s.diffuse[k][c] = _mm_set1_ps(lights[k].diffuse[c]);
            s.ambient[k][c] = _mm_set1_ps(lights[k].ambient[c]);
            s.specular[k][c] = _mm_set1_ps(lights[k].specular[c]);
        }
    }
    return s;
}

// Four normals (one per lane) scaled by the fast reciprocal square root of (x x + y y) + (z z + w w).
inline void NormalizeLanes(__m128& nx, __m128& ny, __m128& nz, __m128 nw) {
    __m128 length = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)),
                               _mm_add_ps(_mm_mul_ps(nz, nz), _mm_mul_ps(nw, nw)));
    __m128 r = _mm_rsqrt_ps(length);
    nx = _mm_mul_ps(nx, r);
    ny = _mm_mul_ps(ny, r);
    nz = _mm_mul_ps(nz, r);
}

// n . L of each light as (x Lx + y Ly) + z Lz (the lights' fourth lanes are 0).
inline void DotLights(__m128 nx, __m128 ny, __m128 nz, const LightLanes& l, __m128 d[3]) {
    #pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
        d[k] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, l.x[k]), _mm_mul_ps(ny, l.y[k])), _mm_mul_ps(nz, l.z[k]));
}

inline void LightDots(__m128 nx, __m128 ny, __m128 nz, __m128 nw, const LightLanes& l, __m128 d[3]) {
    NormalizeLanes(nx, ny, nz, nw);
    DotLights(nx, ny, nz, l, d);
}

// Four queued rows of four floats (a pixel each), turned into one vector per lane: a, b, c, d
// hold lane 0, 1, 2, 3 of the four pixels.
inline void LoadTransposed4(const float (*rows)[4], __m128& a, __m128& b, __m128& c, __m128& d) {
    a = _mm_load_ps(rows[0]);
    b = _mm_load_ps(rows[1]);
    c = _mm_load_ps(rows[2]);
    d = _mm_load_ps(rows[3]);
    _MM_TRANSPOSE4_PS(a, b, c, d);
}

// ---- channels ----

// Channel lanes (blue, green, red, fourth; int32, one pixel per lane) to four pixels, saturated as
// one pixel's 32-to-16-to-8-bit packs would.
inline __m128i PackChannels(__m128i blue, __m128i green, __m128i red, __m128i fourth = _mm_setzero_si128()) {
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(blue, green), _mm_packs_epi32(red, fourth));
    // b0..b3 g0..g3 r0..r3 a0..a3 -> b0 g0 r0 a0 b1 g1 r1 a1 ...
    __m128i pairs = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
    return _mm_unpacklo_epi8(pairs, _mm_srli_si128(pairs, 8));
}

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

// ---- bilinear sample ----

// The 512 x 512 texture at four (u, v) (one per lane) as float blue, green and red: u and v
// limited to 0 .. 510, so the 2 x 2 block stays inside the image (the lower limit guards values
// that float stepping carries below 0), then the four texels weighted (1 - fu)(1 - fv), fu(1 - fv),
// (1 - fu) fv and fu fv and summed as (t00 w00 + t10 w10) + (t01 w01 + t11 w11).
inline void SampleBilinear(const uint32_t* texture, __m128 u, __m128 v, __m128 out[3]) {
    const __m128 one = _mm_set1_ps(1.0f), coordLimit = _mm_set1_ps(510.0f);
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
    #pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        __m128 top = _mm_add_ps(_mm_mul_ps(c00[c], w00), _mm_mul_ps(c10[c], w10));
        __m128 bottom = _mm_add_ps(_mm_mul_ps(c01[c], w01), _mm_mul_ps(c11[c], w11));
        out[c] = _mm_add_ps(top, bottom);
    }
}
