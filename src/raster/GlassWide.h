// The glass shaders on eight lanes (AVX2): the operations of the four-lane shaders of GlassWalk.h
// in the same order, lanes 0 .. 3 being queue entries first .. first+3 and lanes 4 .. 7 the next
// four. Only the processor's AVX2 instructions and no fused multiply-add, so every lane rounds as
// its four-lane twin does; used where WideShading() says the processor has them.
//
// Sections: loading - depth - light - picture - walk - held queue
#pragma once
#include <cstring>
#include <type_traits>
#include "raster/LayerQueue.h"
#include "raster/GlassWalk.h"
#include "raster/WideLanes.h"

// Asks for the cache lines of a queued cell's depth and picture, read when the queue is shaded.
inline void PrefetchCell(const void* depth, const uint32_t* screen) {
    _mm_prefetch(static_cast<const char*>(depth), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(screen), _MM_HINT_T0);
}

// The eight-lane shaders' entry, shade.Wide(queue): the whole padded queue, eight entries at a
// time, with every call they make inlined (the light and texture helpers keep their values in
// registers instead of passing them through memory); called once per flush, never inlined itself.
#define LUMENAR_WIDE_RUN __attribute__((target("avx2"), flatten, noinline))

// ---- loading ----

struct WideGroup {
    __m256 nx, ny, nz, nw, z, u, v;
    const uint32_t* cell;   // the eight cells
    int count;              // valid lanes, 1 .. 8; lanes from count on repeat the last pixel
    bool rising;            // eight valid lanes whose cells only grow, so no two are the same
    bool run;               // rising, and eight neighbours of one row
};

// Whether eight queued cells only grow, compared without sign. The queue holds a piece's
// triangles one after another, so a group may end one triangle and start the next: its cells then
// may fall back or meet a cell again. cell[first + 8] is read (the queue has room past the last
// group) but not used.
LUMENAR_WIDE inline bool CellsRise(const uint32_t* cell) {
    const __m256i sign = _mm256_set1_epi32(int(0x80000000u));
    const __m256i now = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cell)), sign);
    const __m256i next = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cell + 1)), sign);
    return (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(next, now))) & 0x7F) == 0x7F;
}

LUMENAR_WIDE inline WideGroup LoadWide(const GlassQueue& q, int first) {
    const float (*e)[8] = &q.entry[first];
    __m256 attrRows[4], normalRows[4], n[4], a[4];
    #pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        const __m256 low = _mm256_load_ps(e[j]), high = _mm256_load_ps(e[j + 4]);
        attrRows[j] = _mm256_permute2f128_ps(low, high, 0x20);
        normalRows[j] = _mm256_permute2f128_ps(low, high, 0x31);
    }
    TransposeHalves(normalRows[0], normalRows[1], normalRows[2], normalRows[3], n);
    TransposeHalves(attrRows[0], attrRows[1], attrRows[2], attrRows[3], a);
    const uint32_t* cell = &q.cell[first];
    const int count = std::min(8, q.count - first);
    const bool rising = count == 8 && CellsRise(cell);
    return {n[0], n[1], n[2], n[3], a[0], a[1], a[2], cell, count, rising, rising && cell[7] - cell[0] == 7};
}

// ---- depth ----

// NearDepthMask on eight lanes.
LUMENAR_WIDE inline __m256 WideNearDepth(__m256 z, __m256 stored) {
    const __m256 tolerance = _mm256_set1_ps(1.1f);
    return _mm256_and_ps(_mm256_cmp_ps(_mm256_sub_ps(z, tolerance), stored, _CMP_LT_OQ),
                         _mm256_cmp_ps(_mm256_add_ps(z, tolerance), stored, _CMP_GE_OQ));
}

// The same at the eight cells' depths.
LUMENAR_WIDE inline __m256 WideFront(const float* depth, const WideGroup& g) {
    const uint32_t* cell = g.cell;
    const __m256 stored = g.run ? _mm256_loadu_ps(depth + cell[0])
                                          : _mm256_setr_ps(depth[cell[0]], depth[cell[1]], depth[cell[2]], depth[cell[3]],
                                                           depth[cell[4]], depth[cell[5]], depth[cell[6]], depth[cell[7]]);
    return WideNearDepth(g.z, stored);
}

// ---- light ----

// Every light constant as a vector of eight equal lanes, indexed as LightLanes.
struct WideLights {
    __m256 x[3], y[3], z[3];
    __m256 diffuse[3][4], ambient[3][4], specular[3][4];
};

// The eight-lane constants of three lights. Each worker thread keeps the last ones it spread and
// spreads again only when the lights differ, so a frame of many small triangles spreads them once.
LUMENAR_WIDE inline const WideLights& WideLightsOf(const LightVector* lights) {
    struct Spread {
        LightVector source[3];
        WideLights lanes;
        bool filled;
    };
    static thread_local Spread spread{};
    // The three lights are 192 bytes: six eight-lane words, compared bit for bit.
    const __m256i* now = reinterpret_cast<const __m256i*>(lights);
    const __m256i* kept = reinterpret_cast<const __m256i*>(spread.source);
    __m256i differ = _mm256_setzero_si256();
    for (int k = 0; k < 6; ++k)
        differ = _mm256_or_si256(differ, _mm256_xor_si256(_mm256_loadu_si256(now + k), _mm256_loadu_si256(kept + k)));
    if (!spread.filled || !_mm256_testz_si256(differ, differ)) {
        std::memcpy(spread.source, lights, sizeof spread.source);
        for (int k = 0; k < 3; ++k) {
            spread.lanes.x[k] = _mm256_set1_ps(lights[k].direction[0]);
            spread.lanes.y[k] = _mm256_set1_ps(lights[k].direction[1]);
            spread.lanes.z[k] = _mm256_set1_ps(lights[k].direction[2]);
            for (int c = 0; c < 4; ++c) {
                spread.lanes.diffuse[k][c] = _mm256_set1_ps(lights[k].diffuse[c]);
                spread.lanes.ambient[k][c] = _mm256_set1_ps(lights[k].ambient[c]);
                spread.lanes.specular[k][c] = _mm256_set1_ps(lights[k].specular[c]);
            }
        }
        spread.filled = true;
    }
    return spread.lanes;
}

// GlassLight on eight lanes.
template <bool textured>
LUMENAR_WIDE inline void WideLight(const WideGroup& g, __m256 front, const WideLights& l, __m256 light[4]) {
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
        d[k] = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, l.x[k]), _mm256_mul_ps(ny, l.y[k])), _mm256_mul_ps(nz, l.z[k]));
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
            __m256 t = _mm256_mul_ps(d[k], l.diffuse[k][c]);
            if (anyFront) t = _mm256_add_ps(t, _mm256_and_ps(front, _mm256_mul_ps(s[k], l.specular[k][c])));
            m = _mm256_max_ps(_mm256_add_ps(t, l.ambient[k][c]), m);
        }
        light[c] = _mm256_min_ps(m, limit);
    }
}

// ---- picture ----

// PackChannels on each half: lanes 0 .. 3 give the low four pixels, lanes 4 .. 7 the high four
// (the AVX2 packs and byte unpacks work within each half).
LUMENAR_WIDE inline __m256i WidePackChannels(const __m256i channel[4]) {
    const __m256i bytes =
        _mm256_packus_epi16(_mm256_packs_epi32(channel[0], channel[1]), _mm256_packs_epi32(channel[2], channel[3]));
    const __m256i pairs = _mm256_unpacklo_epi8(bytes, _mm256_srli_si256(bytes, 8));
    return _mm256_unpacklo_epi8(pairs, _mm256_srli_si256(pairs, 8));
}

// Packs the eight lanes' channels by halves as the four-lane path does and adds the valid lanes
// onto the picture. Adding non-negative bytes with saturation gives the same sum in any order, so
// only a cell met twice in one group needs care: such a group (and a short one) adds lane by lane.
LUMENAR_WIDE inline void WideAddToScreen(uint32_t* screen, const WideGroup& g, const __m256i channel[4]) {
    const __m256i pixels = WidePackChannels(channel);
    if (g.run) {
        __m256i* p = reinterpret_cast<__m256i*>(screen + g.cell[0]);
        _mm256_storeu_si256(p, _mm256_adds_epu8(_mm256_loadu_si256(p), pixels));
        return;
    }
    const uint32_t* cell = g.cell;
    if (g.rising) {   // eight distinct cells: read them all, add once, write each back
        const __m256i sum = _mm256_adds_epu8(
            _mm256_setr_epi32(int(screen[cell[0]]), int(screen[cell[1]]), int(screen[cell[2]]), int(screen[cell[3]]),
                              int(screen[cell[4]]), int(screen[cell[5]]), int(screen[cell[6]]), int(screen[cell[7]])),
            pixels);
        const __m128i low = _mm256_castsi256_si128(sum), high = _mm256_extracti128_si256(sum, 1);
        screen[cell[0]] = uint32_t(_mm_cvtsi128_si32(low));
        screen[cell[1]] = uint32_t(_mm_extract_epi32(low, 1));
        screen[cell[2]] = uint32_t(_mm_extract_epi32(low, 2));
        screen[cell[3]] = uint32_t(_mm_extract_epi32(low, 3));
        screen[cell[4]] = uint32_t(_mm_cvtsi128_si32(high));
        screen[cell[5]] = uint32_t(_mm_extract_epi32(high, 1));
        screen[cell[6]] = uint32_t(_mm_extract_epi32(high, 2));
        screen[cell[7]] = uint32_t(_mm_extract_epi32(high, 3));
        return;
    }
    alignas(32) uint32_t add[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(add), pixels);
    for (int j = 0; j < g.count; ++j) {
        uint32_t& p = screen[cell[j]];
        p = uint32_t(_mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(int(p)), _mm_cvtsi32_si128(int(add[j])))));
    }
}

// ---- walk ----

// NormalEdge with its attr lanes in lanes 0 .. 3 and its normal in 4 .. 7, stepped by one
// eight-lane sum: each lane steps as its four-lane twin does.
template <bool textured>
struct WideNormalEdge {
    int x, xStep;
    __m256 value, step;

    LUMENAR_WIDE WideNormalEdge(const ScreenVertex* from, const ScreenVertex* to)
        : x(from->x * 1024), value(Pair(LoadAttr(from, textured), _mm_load_ps(from->n))) {
        const int rows = to->y - from->y;
        xStep = DirectStep(DeltaX(from->x, to->x), 10, rows);
        if (rows <= 0) {
            step = _mm256_setzero_ps();
            return;
        }
        step = _mm256_div_ps(_mm256_sub_ps(Pair(LoadAttr(to, textured), _mm_load_ps(to->n)), value),
                             _mm256_set1_ps(float(rows)));
    }
    LUMENAR_WIDE void Advance() {
        x += xStep;
        value = _mm256_add_ps(value, step);
    }
    LUMENAR_WIDE void Skip(int rows) {
        x += xStep * rows;
        for (int k = 0; k < rows; ++k) value = _mm256_add_ps(value, step);
    }
};

// Shades the padded queue on eight lanes and empties it.
template <class Shade>
LUMENAR_WIDE inline void WideFlush(GlassQueue& q, const Shade& shade) {
    if (q.count == 0) return;
    q.Pad(8);
    shade.Wide(q);
    q.count = 0;
}

// QueueSpan from eight-lane edges: the same ordering, clipping, steps and sums, one entry stored
// per pixel.
template <bool textured, class Shade>
LUMENAR_WIDE inline void QueueWideSpan(int y, const WideNormalEdge<textured>& e0, const WideNormalEdge<textured>& e1,
                                       const WorkerBand& band, int width, GlassQueue& q, const Shade& shade) {
    if (y < band.rowLo || y >= band.rowHi) return;
    const int lo = SpanLeftLimit(band), hi = SpanRightLimit(band, width);
    SpanEnds s;
    if (!OrderSpan(e0.x >> 10, e1.x >> 10, lo, hi, &s)) return;
    const __m256 left = s.secondIsLeft ? e1.value : e0.value, right = s.secondIsLeft ? e0.value : e1.value;
    const __m256 step = _mm256_div_ps(_mm256_sub_ps(right, left), _mm256_set1_ps(float(s.xR - s.xL)));
    __m256 value = left;
    if (int k = ClipSpan(&s, lo, hi)) value = _mm256_add_ps(left, _mm256_mul_ps(step, _mm256_set1_ps(float(k))));
    uint32_t cell = uint32_t(y) * uint32_t(width) + uint32_t(s.xL);
    shade.Prefetch(cell);
    shade.Prefetch(cell + uint32_t(s.xR - s.xL - 1));
    for (int x = s.xL; x < s.xR;) {
        if (q.count == kGlassQueueCapacity) WideFlush(q, shade);
        const int stop = std::min(s.xR, x + (kGlassQueueCapacity - q.count));
        int i = q.count;
        for (; x < stop; ++x, ++i, ++cell) {
            _mm256_store_ps(q.entry[i], value);
            q.cell[i] = cell;
            value = _mm256_add_ps(value, step);
        }
        q.count = i;
    }
}

// ---- held queue ----

// Each thread's eight-lane queue, held across the triangles of a piece: a triangle's last few
// pixels wait in it beside the next triangle's first, so the groups fill their eight lanes. It
// keeps a copy of the shader the pixels wait for (the shaders hold pointers only); a triangle
// under another shader, or a pointer that differs, shades the waiting pixels first.
struct HeldLayers {
    GlassQueue q;
    void (*run)(const void* shade, const GlassQueue& q);   // the kept shader's Wide, null before any
    alignas(8) unsigned char shade[64];
};
extern constinit thread_local HeldLayers gHeldLayers;

template <class Shade>
LUMENAR_WIDE void RunHeldShade(const void* shade, const GlassQueue& q) {
    static_cast<const Shade*>(shade)->Wide(q);
}

// Shades the pixels waiting in the thread's queue and empties it.
inline void FlushHeldLayers(HeldLayers& h) {
    if (h.q.count == 0) return;
    h.q.Pad(8);
    h.run(h.shade, h.q);
    h.q.count = 0;
}

// Makes `shade` the one the thread's queue waits for.
template <class Shade>
inline void HoldShade(HeldLayers& h, const Shade& shade) {
    static_assert(sizeof(Shade) <= sizeof h.shade && std::is_trivially_copyable_v<Shade>);
    if (h.run == &RunHeldShade<Shade> && std::memcmp(h.shade, &shade, sizeof shade) == 0) return;
    FlushHeldLayers(h);
    std::memcpy(h.shade, &shade, sizeof shade);
    h.run = &RunHeldShade<Shade>;
}

// WalkGlassTriangle on eight-lane edges and spans, with everything but the shader inlined; the
// pixels are queued in the thread's held queue and wait there for FlushLayerQueue or the next
// flush. The four-lane light constants are not kept (the eight-lane shaders spread their own).
template <bool textured, class Shade>
__attribute__((target("avx2"), flatten)) inline void WalkWideTriangle(const ScreenVertex* a, const ScreenVertex* b,
                                                                      const ScreenVertex* c, const WorkerBand& band,
                                                                      int width, const Shade& shade) {
    using Edge = WideNormalEdge<textured>;
    Shade kept = shade;
    kept.l = nullptr;
    HeldLayers& h = gHeldLayers;
    HoldShade(h, kept);
    WalkTriangleRows<Edge>(a, b, c, band.rowLo, band.rowHi, [&](int y, const Edge& e0, const Edge& e1) {
        QueueWideSpan(y, e0, e1, band, width, h.q, kept);
    });
}

// The triangle walk of the glass and weighted fillers: eight lanes where the processor has them
// (the pixels then wait for FlushLayerQueue), else four, shaded before the triangle returns.
template <bool textured, class Shade>
inline void WalkLayerTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                              const WorkerBand& band, int width, const Shade& shade) {
    if (WideShading()) WalkWideTriangle<textured>(a, b, c, band, width, shade);
    else WalkGlassTriangle<textured>(a, b, c, band, width, shade);
}
