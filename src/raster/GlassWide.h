// The glass shaders on eight lanes (AVX2): the operations of the four-lane shaders of GlassWalk.h
// in the same order, lanes 0 .. 3 being queue entries first .. first+3 and lanes 4 .. 7 the next
// four. Only the processor's AVX2 instructions and no fused multiply-add, so every lane rounds as
// its four-lane twin does; used where WideShading() says the processor has them.
//
// Sections: loading - depth - light - picture
#pragma once
#include "raster/GlassWalk.h"
#include "raster/WideLanes.h"

// ---- loading ----

struct WideGroup {
    __m256 nx, ny, nz, nw, z, u, v;
};

LUMENAR_WIDE inline WideGroup LoadWide(const GlassQueue& q, int first) {
    __m256 n[4], a[4];
    Transpose8(&q.normal[first], n);
    Transpose8(&q.attr[first], a);
    return {n[0], n[1], n[2], n[3], a[0], a[1], a[2]};
}

// ---- depth ----

// NearDepthMask on eight lanes.
LUMENAR_WIDE inline __m256 WideNearDepth(__m256 z, __m256 stored) {
    const __m256 tolerance = _mm256_set1_ps(1.1f);
    return _mm256_and_ps(_mm256_cmp_ps(_mm256_sub_ps(z, tolerance), stored, _CMP_LT_OQ),
                         _mm256_cmp_ps(_mm256_add_ps(z, tolerance), stored, _CMP_GE_OQ));
}

// The same at the eight cells' depths.
LUMENAR_WIDE inline __m256 WideFront(const float* depth, const uint32_t* cell, __m256 z) {
    const __m256 stored = _mm256_setr_ps(depth[cell[0]], depth[cell[1]], depth[cell[2]], depth[cell[3]],
                                         depth[cell[4]], depth[cell[5]], depth[cell[6]], depth[cell[7]]);
    return WideNearDepth(z, stored);
}

// ---- light ----

// GlassLight on eight lanes.
template <bool textured>
LUMENAR_WIDE inline void WideLight(const WideGroup& g, __m256 front, const LightLanes& l, __m256 light[4]) {
    __m256 nx = g.nx, ny = g.ny, nz = g.nz;
    const __m256 length = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, nx), _mm256_mul_ps(ny, ny)),
                                        _mm256_add_ps(_mm256_mul_ps(nz, nz), _mm256_mul_ps(g.nw, g.nw)));
    const __m256 r = _mm256_rsqrt_ps(length);
    nx = _mm256_mul_ps(nx, r);
    ny = _mm256_mul_ps(ny, r);
    nz = _mm256_mul_ps(nz, r);
    if constexpr (!textured) nz = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), nz);
    __m256 d[3], s[3];
    #pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
        d[k] = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, Spread(l.x[k])), _mm256_mul_ps(ny, Spread(l.y[k]))),
                             _mm256_mul_ps(nz, Spread(l.z[k])));
    const bool anyFront = _mm256_movemask_ps(front) != 0;
    #pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        if (anyFront) {
            __m256 p = _mm256_mul_ps(d[k], d[k]);
            p = _mm256_mul_ps(p, p);
            p = _mm256_mul_ps(p, p);
            s[k] = textured ? _mm256_mul_ps(p, p) : p;
        }
        if constexpr (textured) d[k] = _mm256_max_ps(d[k], _mm256_setzero_ps());
    }
    const __m256 limit = _mm256_set1_ps(255.0f);
    #pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        __m256 m = _mm256_setzero_ps();
        #pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            __m256 t = _mm256_mul_ps(d[k], Spread(l.diffuse[k][c]));
            if (anyFront) t = _mm256_add_ps(t, _mm256_and_ps(front, _mm256_mul_ps(s[k], Spread(l.specular[k][c]))));
            m = _mm256_max_ps(_mm256_add_ps(t, Spread(l.ambient[k][c])), m);
        }
        light[c] = _mm256_min_ps(m, limit);
    }
}

// ---- picture ----

// Packs the eight lanes' channels by halves as the four-lane path does and adds them onto the picture.
LUMENAR_WIDE inline void WideAddToScreen(uint32_t* screen, const GlassQueue& q, int first, const __m256i channel[4]) {
    __m128i low[4], high[4];
    for (int c = 0; c < 4; ++c) {
        low[c] = _mm256_castsi256_si128(channel[c]);
        high[c] = _mm256_extracti128_si256(channel[c], 1);
    }
    const __m128 none = _mm_setzero_ps();
    const PixelGroup g0{none, none, none, none, none, none, none, &q.cell[first], 4};
    const PixelGroup g1{none, none, none, none, none, none, none, &q.cell[first + 4], 4};
    AddToScreen(screen, g0, PackChannels(low[0], low[1], low[2], low[3]));
    AddToScreen(screen, g1, PackChannels(high[0], high[1], high[2], high[3]));
}
