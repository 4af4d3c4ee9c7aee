// Shared by the glass fillers and weighted transparency: the walk that hands every pixel of a
// triangle to a shader four at a time (no depth test), reads of the depth prepared before the
// workers start, the saturating add onto the picture, and the light of the textured glass modes.
//
// The walk steps a span's values one pixel at a time, as the one-pixel rule does (serial float
// sums), collects four pixels and hands them over as one group, one pixel per lane. A last group
// of fewer than four pixels carries further-stepped values in its spare lanes; the shaders read
// and write only the valid lanes' cells.
//
// Sections: groups - depth and picture - triangle walk - textured light
#pragma once
#include <algorithm>
#include <cstddef>
#include "raster/NormalWalk.h"

// ---- groups ----

// Four pixels of one span starting at column x; lanes from count on are spare.
struct PixelGroup {
    __m128 nx, ny, nz, nw;   // interpolated normal, not yet normalised
    __m128 z, u, v;          // depth and texture coordinates (u, v are 0 untextured)
    int x, count;
};

// The span of row y between two ends: ordered, clipped to the band's rows and columns, stepped,
// and handed to shade(row, group) with row = y * W, the first cell of the row.
template <class Shade>
inline void WalkSpanGroups(int y, const PixelEnd& e0, const PixelEnd& e1, const WorkerBand& band, int width,
                           Shade&& shade) {
    PixelEnd at;
    int xEnd;
    __m128 attrStep, normalStep;
    if (!SetUpNormalSpan(y, e0, e1, band, width, &at, &xEnd, &attrStep, &normalStep)) return;
    const size_t row = size_t(y) * size_t(width);
    __m128 attr = at.attr, normal = at.normal;
    for (int x = at.x; x < xEnd; x += 4) {
        __m128 n[4], a[4];
        #pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            n[j] = normal;
            a[j] = attr;
            normal = _mm_add_ps(normal, normalStep);
            attr = _mm_add_ps(attr, attrStep);
        }
        _MM_TRANSPOSE4_PS(n[0], n[1], n[2], n[3]);
        _MM_TRANSPOSE4_PS(a[0], a[1], a[2], a[3]);
        const PixelGroup g{n[0], n[1], n[2], n[3], a[0], a[1], a[2], x, std::min(4, xEnd - x)};
        shade(row, g);
    }
}

// ---- depth and picture ----

// The float depth of the group's pixels; spare lanes repeat the first pixel's.
inline __m128 LoadGroupDepth(const float* rowDepth, const PixelGroup& g) {
    const float* p = rowDepth + g.x;
    if (g.count == 4) return _mm_loadu_ps(p);
    return _mm_setr_ps(p[0], g.count > 1 ? p[1] : p[0], g.count > 2 ? p[2] : p[0], p[0]);
}

// z within 1.1 of a stored depth D: z - 1.1 < D and z + 1.1 >= D.
inline __m128 NearDepthMask(__m128 z, __m128 stored) {
    const __m128 tolerance = _mm_set1_ps(1.1f);
    return _mm_and_ps(_mm_cmplt_ps(_mm_sub_ps(z, tolerance), stored), _mm_cmpge_ps(_mm_add_ps(z, tolerance), stored));
}

// Adds four pixels onto the picture byte by byte, saturating at 255 (all four bytes).
inline void AddToScreen(uint32_t* rowScreen, const PixelGroup& g, __m128i pixels) {
    uint32_t* p = rowScreen + g.x;
    if (g.count == 4) {
        __m128i* q = reinterpret_cast<__m128i*>(p);
        _mm_storeu_si128(q, _mm_adds_epu8(_mm_loadu_si128(q), pixels));
        return;
    }
    alignas(16) uint32_t c[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(c), pixels);
    for (int j = 0; j < g.count; ++j)
        p[j] = uint32_t(_mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(int(p[j])), _mm_cvtsi32_si128(int(c[j])))));
}

// ---- triangle walk ----

// Sorts and rejects against the band, then walks rows yA .. yC-1 between AC and AB / BC and hands
// every span to WalkSpanGroups.
template <bool textured, class Shade>
inline void WalkGlassTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                              const WorkerBand& band, int width, Shade&& shade) {
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    using Edge = NormalEdge<textured>;
    WalkTriangleRows<Edge>(a, b, c, band.rowLo, band.rowHi, [&](int y, const Edge& e0, const Edge& e1) {
        WalkSpanGroups(y, e0.End(), e1.End(), band, width, shade);
    });
}

// A public span end as the walk's own.
inline PixelEnd ToPixelEnd(const NormalSpanEnd& e) {
    return {e.x, _mm_setr_ps(e.z, e.u, e.v, 0.0f), _mm_loadu_ps(e.n)};
}

// ---- textured light ----

// The light of the textured glass modes, per lane: for each light in order
// c = (max(d, 0) diffuse + s) + ambient with s = d^16 specular on the lanes of `front` and 0
// elsewhere; L = the lane-wise maximum of the three c and 0, limited to 255. Channels blue, green,
// red, fourth. With max(d, 0) taken with d first, a non-number d counts as 0.
inline void TexturedGlassLight(const PixelGroup& g, __m128 front, const LightLanes& l, __m128 light[4]) {
    __m128 nx = g.nx, ny = g.ny, nz = g.nz, d[3], s[3];
    NormalizeLanes(nx, ny, nz, g.nw);
    DotLights(nx, ny, nz, l, d);
    const bool anyFront = _mm_movemask_ps(front) != 0;
    #pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        d[k] = _mm_max_ps(d[k], _mm_setzero_ps());
        if (anyFront) {
            __m128 p = _mm_mul_ps(d[k], d[k]);
            p = _mm_mul_ps(p, p);
            p = _mm_mul_ps(p, p);
            s[k] = _mm_mul_ps(p, p);
        }
    }
    const __m128 limit = _mm_set1_ps(255.0f);
    #pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        __m128 m = _mm_setzero_ps();
        #pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            __m128 t = _mm_mul_ps(d[k], l.diffuse[k][c]);
            if (anyFront) t = _mm_add_ps(t, _mm_and_ps(front, _mm_mul_ps(s[k], l.specular[k][c])));
            m = _mm_max_ps(_mm_add_ps(t, l.ambient[k][c]), m);
        }
        light[c] = _mm_min_ps(m, limit);
    }
}
