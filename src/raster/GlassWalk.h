// Shared by the glass fillers and weighted transparency: the walk that hands every pixel of a
// triangle to a shader four at a time (no depth test), reads of the depth prepared before the
// workers start, the saturating add onto the picture, and the light of the textured glass modes.
//
// The walk steps a span's values one pixel at a time, as the one-pixel rule does (serial float
// sums), and queues every pixel with its cell; the queue is shaded four (or eight) pixels at a
// time, one pixel per lane, across span and row ends. The four-lane walk empties it before the
// triangle returns; the eight-lane one (GlassWide.h) carries it over to the next triangle. A
// triangle never visits a cell twice, and adding non-negative bytes with saturation gives the same
// sum in any order. A last group of fewer than four (eight) pixels repeats its last pixel in the
// spare lanes; the shaders write only the valid lanes.
//
// Sections: pixel queue - depth and picture - triangle walk - light
#pragma once
#include <algorithm>
#include <cstddef>
#include "raster/NormalWalk.h"

// ---- pixel queue ----

// Four queued pixels, one per lane; lanes from count on are spare.
struct PixelGroup {
    __m128 nx, ny, nz, nw;   // interpolated normal, not yet normalised
    __m128 z, u, v;          // depth and texture coordinates (u, v are 0 untextured)
    const uint32_t* cell;    // the four cells
    int count;
};

constexpr int kGlassQueueCapacity = 128;

// Each entry holds a pixel's attr lanes (depth, u, v, 0) in floats 0 .. 3 and its normal in 4 .. 7.
struct GlassQueue {
    alignas(32) float entry[kGlassQueueCapacity + 7][8];
    uint32_t cell[kGlassQueueCapacity + 7];
    int count = 0;

    static float* Attr(float (&e)[8]) { return e; }
    static float* Normal(float (&e)[8]) { return e + 4; }
    static const float* Attr(const float (&e)[8]) { return e; }
    static const float* Normal(const float (&e)[8]) { return e + 4; }

    // Copies the last queued pixel into the spare entries up to the next multiple of `lanes`.
    void Pad(int lanes) {
        for (int i = count; i & (lanes - 1); ++i) {
            _mm_store_ps(Attr(entry[i]), _mm_load_ps(Attr(entry[count - 1])));
            _mm_store_ps(Normal(entry[i]), _mm_load_ps(Normal(entry[count - 1])));
            cell[i] = cell[count - 1];
        }
    }

    // Shades the queued pixels with shade(group) and empties the queue. Shade::kTextured says
    // whether the shader reads u and v. A shader with kWide shades the whole queue eight lanes at a
    // time with shade.Wide(queue) where the processor has them (WideShading), each lane exactly as
    // the four-lane group would; otherwise it goes four at a time.
    template <class Shade>
    void Flush(const Shade& shade) {
        if (count == 0) return;
        if constexpr (Shade::kWide) {
            if (WideShading()) {
                Pad(8);
                shade.Wide(*this);
                count = 0;
                return;
            }
        }
        Pad(4);
        for (int i = 0; i < count; i += 4) {
            __m128 nx = _mm_load_ps(Normal(entry[i])), ny = _mm_load_ps(Normal(entry[i + 1]));
            __m128 nz = _mm_load_ps(Normal(entry[i + 2])), nw = _mm_load_ps(Normal(entry[i + 3]));
            _MM_TRANSPOSE4_PS(nx, ny, nz, nw);
            __m128 z = _mm_load_ps(Attr(entry[i])), u = _mm_load_ps(Attr(entry[i + 1]));
            __m128 v = _mm_load_ps(Attr(entry[i + 2])), spare = _mm_load_ps(Attr(entry[i + 3]));
            if constexpr (Shade::kTextured) {
                _MM_TRANSPOSE4_PS(z, u, v, spare);
            } else {   // only the depths, lane 0 of each entry
                z = _mm_movelh_ps(_mm_unpacklo_ps(z, u), _mm_unpacklo_ps(v, spare));
                u = v = _mm_setzero_ps();
            }
            shade(PixelGroup{nx, ny, nz, nw, z, u, v, &cell[i], std::min(4, count - i)});
        }
        count = 0;
    }
};

// Queues the span of row y between two ends: ordered, clipped to the band's rows and columns and
// stepped pixel by pixel; shades whenever the queue fills.
template <class Shade>
inline void QueueSpan(int y, const PixelEnd& e0, const PixelEnd& e1, const WorkerBand& band, int width,
                      GlassQueue& q, const Shade& shade) {
    PixelEnd at;
    int xEnd;
    __m128 attrStep, normalStep;
    if (!SetUpNormalSpan(y, e0, e1, band, width, &at, &xEnd, &attrStep, &normalStep)) return;
    uint32_t cell = uint32_t(y) * uint32_t(width) + uint32_t(at.x);
    __m128 attr = at.attr, normal = at.normal;
    for (int x = at.x; x < xEnd;) {
        if (q.count == kGlassQueueCapacity) q.Flush(shade);
        const int stop = std::min(xEnd, x + (kGlassQueueCapacity - q.count));
        int i = q.count;
        for (; x < stop; ++x, ++i, ++cell) {
            _mm_store_ps(GlassQueue::Normal(q.entry[i]), normal);
            _mm_store_ps(GlassQueue::Attr(q.entry[i]), attr);
            q.cell[i] = cell;
            normal = _mm_add_ps(normal, normalStep);
            attr = _mm_add_ps(attr, attrStep);
        }
        q.count = i;
    }
}

// ---- depth and picture ----

// Four neighbours of one row: one load or store serves the whole group.
inline bool GroupInOneRun(const PixelGroup& g) { return g.count == 4 && g.cell[3] - g.cell[0] == 3; }

// The float depth at the group's cells.
inline __m128 LoadGroupDepth(const float* depth, const PixelGroup& g) {
    if (GroupInOneRun(g)) return _mm_loadu_ps(depth + g.cell[0]);
    return _mm_setr_ps(depth[g.cell[0]], depth[g.cell[1]], depth[g.cell[2]], depth[g.cell[3]]);
}

// z within 1.1 of a stored depth D: z - 1.1 < D and z + 1.1 >= D.
inline __m128 NearDepthMask(__m128 z, __m128 stored) {
    const __m128 tolerance = _mm_set1_ps(1.1f);
    return _mm_and_ps(_mm_cmplt_ps(_mm_sub_ps(z, tolerance), stored), _mm_cmpge_ps(_mm_add_ps(z, tolerance), stored));
}

// Adds four pixels onto the picture byte by byte, saturating at 255 (all four bytes).
inline void AddToScreen(uint32_t* screen, const PixelGroup& g, __m128i pixels) {
    if (GroupInOneRun(g)) {
        __m128i* q = reinterpret_cast<__m128i*>(screen + g.cell[0]);
        _mm_storeu_si128(q, _mm_adds_epu8(_mm_loadu_si128(q), pixels));
        return;
    }
    alignas(16) uint32_t c[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(c), pixels);
    for (int j = 0; j < g.count; ++j) {
        uint32_t& p = screen[g.cell[j]];
        p = uint32_t(_mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(int(p)), _mm_cvtsi32_si128(int(c[j])))));
    }
}

// ---- triangle walk ----

// The four-lane light constants in *lanes where the four-lane path shades (the eight-lane path
// keeps its own, WideLightsOf); lanes is returned either way.
inline const LightLanes* FourLaneLights(const LightVector* lights, LightLanes* lanes) {
    if (!WideShading()) *lanes = SpreadLights(lights);
    return lanes;
}

// Sorts the vertices and tells whether the triangle can touch the band.
inline bool SortAndAccept(const ScreenVertex*& a, const ScreenVertex*& b, const ScreenVertex*& c,
                          const WorkerBand& band) {
    SortVerticesByY(a, b, c);
    return !TriangleMissesBand(a, b, c, band);
}

// Walks rows yA .. yC-1 of sorted vertices between AC and AB / BC, queues every span and shades
// the rest of the queue at the end.
template <bool textured, class Shade>
inline void WalkGlassTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                              const WorkerBand& band, int width, const Shade& shade) {
    using Edge = NormalEdge<textured>;
    GlassQueue q;
    WalkTriangleRows<Edge>(a, b, c, band.rowLo, band.rowHi, [&](int y, const Edge& e0, const Edge& e1) {
        QueueSpan(y, e0.End(), e1.End(), band, width, q, shade);
    });
    q.Flush(shade);
}

// One span on its own, from the public span ends.
template <class Shade>
inline void WalkOneSpan(int y, const NormalSpanEnd& e0, const NormalSpanEnd& e1, const WorkerBand& band, int width,
                        const Shade& shade) {
    auto end = [](const NormalSpanEnd& e) { return PixelEnd{e.x, _mm_setr_ps(e.z, e.u, e.v, 0.0f), _mm_loadu_ps(e.n)}; };
    GlassQueue q;
    QueueSpan(y, end(e0), end(e1), band, width, q, shade);
    q.Flush(shade);
}

// ---- light ----

// The light of a group, per lane, channels blue, green, red, fourth: for each light in order
// c = (e diffuse + s) + ambient with s = d^n specular on the lanes of `front` and 0 elsewhere;
// L = the lane-wise maximum of the three c and 0, limited to 255. Plain glass (mode 17) first
// makes the normal's z positive and takes e = d, n = 8; the textured modes take e = max(d, 0)
// (with d first, so a non-number counts as 0) and n = 16 of d itself, so a normal facing away
// from a light keeps that light's highlight on a front layer (an even power is never negative).
// Limiting once after the maximum is limiting each c: the maximum of the limited terms is the
// limited maximum, and the maximum drops a non-number term either way.
template <bool textured>
inline void GlassLight(const PixelGroup& g, __m128 front, const LightLanes& l, __m128 light[4]) {
    __m128 nx = g.nx, ny = g.ny, nz = g.nz, d[3], s[3];
    NormalizeLanes(nx, ny, nz, g.nw);
    if constexpr (!textured) nz = _mm_andnot_ps(_mm_set1_ps(-0.0f), nz);
    DotLights(nx, ny, nz, l, d);
    const bool anyFront = _mm_movemask_ps(front) != 0;
    #pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        if (anyFront) {
            __m128 p = _mm_mul_ps(d[k], d[k]);
            p = _mm_mul_ps(p, p);
            p = _mm_mul_ps(p, p);
            s[k] = textured ? _mm_mul_ps(p, p) : p;
        }
        if constexpr (textured) d[k] = _mm_max_ps(d[k], _mm_setzero_ps());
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
