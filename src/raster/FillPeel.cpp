// Depth peeling of mode 20: per-pixel fragment lists sorted by depth, then each fragment added with the weight of its layer.
//
// Formats as the Phong fillers: edge x in 22.10 (direct step, truncating); depth, normal and
// texture coordinates in float32, stepped per row and per pixel by float additions of float
// quotients. Both passes walk a triangle with the same edges and the same span steps, so the
// shading pass meets every fragment at exactly the depth the depth pass stored for it.
// Fill rule: rows yA .. yC-1 but never row 0, columns xL .. xR-1, clipped to the thread's quadrant.
//
// Only the nearest ten fragments of a pixel are ever looked at, so the depth pass keeps just the
// first min(count, 10) slots sorted: they hold exactly what they would hold if all count slots
// were kept, and an insertion costs at most ten moves however deep the pixel.
//
// Two forms of the same passes. PeelQuadrant is the plain one: both passes walk every triangle
// with the full edges, the slots are searched one by one and the fragments of each triangle are
// shaded four at a time. PeelBand, which the frame driver runs over bands of a few rows, gives the
// same bits faster: one walk over the band's triangles sorts each fragment into its pixel's slots
// and queues it with its values in 32 bytes; then the queued fragments are shaded together, four
// at a time or eight where the processor has AVX2, each group finding its layers as it is shaded
// (those of pixels with one or two fragments without loops, a group of two-slot pixels at once).
//
// Sections: edges | depth pass | shading | shading pass | fast sort | fast shading | quadrant | one walk per band
#include <algorithm>
#include <cstring>
#include <memory>
#include <emmintrin.h>
#include "raster/NormalWalk.h"
#include "raster/Raster.h"
#include "raster/ScanConvert.h"
#include "raster/WideLanes.h"

namespace {

constexpr int kMaxLayers = 10;
constexpr float kLayerTolerance = 1.1f;
constexpr float kWeightStep = 0.1f;
constexpr float kLightLimit = 255.0f;
constexpr float kColourLimit = 65535.0f;

// ---- edges ----

// Span ends and edges as the Phong fillers carry them, with the texture coordinates.
using PeelEnd = PixelEnd;
using PeelEdge = NormalEdge<true>;

// Row and column clips of both passes; false when the row draws nothing. On success `left` is the
// left end advanced past the left clip, [left.x, *xEnd) the pixels, and the steps per pixel.
inline bool SetUpPeelSpan(int y, const PeelEnd& e0, const PeelEnd& e1, const WorkerBand& band, int height,
                          PeelEnd* left, int* xEnd, __m128* attrStep, __m128* normalStep) {
    if (y <= 0 || y >= height || y < band.rowLo || y >= band.rowHi) return false;
    SpanEnds s;
    if (!OrderSpan(e0.x, e1.x, band.colLo, band.colHi, &s)) return false;
    const PeelEnd& l = s.secondIsLeft ? e1 : e0;
    const PeelEnd& r = s.secondIsLeft ? e0 : e1;
    const __m128 n = _mm_set1_ps(float(s.xR - s.xL));
    *attrStep = _mm_div_ps(_mm_sub_ps(r.attr, l.attr), n);
    *normalStep = _mm_div_ps(_mm_sub_ps(r.normal, l.normal), n);
    *left = l;
    if (const int k = ClipSpan(&s, band.colLo, band.colHi)) {
        const __m128 kf = _mm_set1_ps(float(k));
        left->attr = _mm_add_ps(l.attr, _mm_mul_ps(*attrStep, kf));
        left->normal = _mm_add_ps(l.normal, _mm_mul_ps(*normalStep, kf));
    }
    left->x = s.xL;
    *xEnd = s.xR;
    return true;
}

// The slots of a pixel that matter: the first min(count, 10); null when it has none.
inline float* PixelSlots(const FragmentLists& f, size_t cell, int* used) {
    const int count = f.counts[cell];
    const uint32_t start = f.starts[cell];
    if (count == 0 || start == 0) return nullptr;
    *used = count;
    return f.slots + (start - 1);
}

// ---- depth pass ----

// Sorts z into the pixel's nearest slots: before the first slot it is strictly nearer than (an
// equal depth goes after the stored one); the farthest kept slot falls out. Only the depth lane
// of the span is stepped, with the same float operations as the shading pass.
void FillPeelDepthSpan(int y, const PeelEnd& e0, const PeelEnd& e1, const WorkerBand& band,
                       const FragmentLists& f, const RasterTarget& target) {
    PeelEnd at;
    int xEnd;
    __m128 attrStep, normalStep;
    if (!SetUpPeelSpan(y, e0, e1, band, target.height, &at, &xEnd, &attrStep, &normalStep)) return;
    const size_t row = size_t(y) * size_t(target.width);
    const float dz = _mm_cvtss_f32(attrStep);
    float z = _mm_cvtss_f32(at.attr);
    for (int x = at.x; x < xEnd; ++x, z += dz) {
        int count;
        float* slot = PixelSlots(f, row + x, &count);
        if (!slot) continue;
        const int kept = std::min(count, kMaxLayers);
        int j = 0;
        while (j < kept && !(z < slot[j])) ++j;
        if (j == kept) continue;
        for (int i = kept - 1; i > j; --i) slot[i] = slot[i - 1];
        slot[j] = z;
    }
}

// ---- shading ----

// Every light constant as a vector of one value, for four fragments at once (one per lane).
// Indexed [light][channel], channels blue, green, red, byte 3.
struct PeelLights {
    __m128 x[3], y[3], z[3], w[3];
    __m128 diffuse[3][4], ambient[3][4], specular[3][4];
};

inline PeelLights LoadLights(const LightVector* lights) {
    PeelLights l;
    #pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        l.x[k] = _mm_set1_ps(lights[k].direction[0]);
        l.y[k] = _mm_set1_ps(lights[k].direction[1]);
        l.z[k] = _mm_set1_ps(lights[k].direction[2]);
        l.w[k] = _mm_set1_ps(lights[k].direction[3]);
        for (int c = 0; c < 4; ++c) {
            l.diffuse[k][c] = _mm_set1_ps(lights[k].diffuse[c]);
            l.ambient[k][c] = _mm_set1_ps(lights[k].ambient[c]);
            l.specular[k][c] = _mm_set1_ps(lights[k].specular[c]);
        }
    }
    return l;
}

// The layer of a fragment at depth z: the first slot within 1.1 of z; when none of the first
// count slots is, the layer is count; past the tenth slot the fragment is not drawn (-1).
inline int FindLayer(const float* slot, int count, float z) {
    const float lo = z - kLayerTolerance, hi = z + kLayerTolerance;
    for (int j = 0;; ++j) {
        if (lo < slot[j] && slot[j] <= hi) return j;
        if (j + 1 == kMaxLayers) return -1;
        if (j + 1 == count) return count;
    }
}

// Fragments waiting to be shaded: the values the walk had at the pixel, its layer and its cell.
// Seven spare entries let the last group of four or eight be padded. The plain pass queues the
// fragments of one triangle, which covers a pixel at most once, so no cell is queued twice
// before the queue is emptied; the second walk of the fast pass queues many triangles' fragments.
template <int capacity>
struct FragmentQueue {
    alignas(32) float normal[capacity + 7][4];
    alignas(32) float attr[capacity + 7][4];
    alignas(32) float layer[capacity + 7];
    uint32_t cell[capacity + 7];
    int count = 0;

    void Queue(__m128 n, __m128 a, int l, uint32_t c) {
        _mm_store_ps(normal[count], n);
        _mm_store_ps(attr[count], a);
        layer[count] = float(l);
        cell[count] = c;
        ++count;
    }
    // Copies the last entry into the spare slots up to the next multiple of the group size.
    void PadToGroup(int group = 4) {
        const int last = count - 1;
        for (int i = count; i & (group - 1); ++i) {
            _mm_store_ps(normal[i], _mm_load_ps(normal[last]));
            _mm_store_ps(attr[i], _mm_load_ps(attr[last]));
            layer[i] = layer[last];
            cell[i] = cell[last];
        }
    }
};

constexpr int kBatchCapacity = 128;
using PeelBatch = FragmentQueue<kBatchCapacity>;

// The colours of queued fragments i .. i+3, as four pixels to add to their cells.
//
// Per fragment: n' = n r with r the fast reciprocal square root of (x x + y y) + (z z + w w).
// Per light d = (x Lx + y Ly) + (z Lz + w Lw) (w is 0), then the brightest of
// (s + max(0, d) diffuse) + ambient, s = d^16 specular on layer 0 and 0 on every other layer,
// limited to 255. Texture: the bilinear sample with u and v limited to 0 .. 510 (so the 2 x 2
// block stays inside the image, also when the float stepping carries a coordinate below 0), its
// fourth lane the red value again. Colour: ((light x texel) x (10 - layer)) x 0.1, limited to
// 65535, rounded, divided by 256.
inline __m128i ShadeLanes(__m128 nx, __m128 ny, __m128 nz, __m128 nw, __m128 u, __m128 v, __m128 layer,
                          const PeelLights& l, const uint32_t* texture) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 lightLimit = _mm_set1_ps(kLightLimit);
    const __m128 colourLimit = _mm_set1_ps(kColourLimit), weightStep = _mm_set1_ps(kWeightStep);
    const __m128 layers = _mm_set1_ps(float(kMaxLayers));
    const __m128 front = _mm_cmpeq_ps(layer, zero);

    const __m128 r = _mm_rsqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)),
                                             _mm_add_ps(_mm_mul_ps(nz, nz), _mm_mul_ps(nw, nw))));
    nx = _mm_mul_ps(nx, r);
    ny = _mm_mul_ps(ny, r);
    nz = _mm_mul_ps(nz, r);
    nw = _mm_mul_ps(nw, r);
    __m128 light[4] = {zero, zero, zero, zero};
    #pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, l.x[k]), _mm_mul_ps(ny, l.y[k])),
                                    _mm_add_ps(_mm_mul_ps(nz, l.z[k]), _mm_mul_ps(nw, l.w[k])));
        __m128 d16 = _mm_mul_ps(d, d);
        d16 = _mm_mul_ps(d16, d16);
        d16 = _mm_mul_ps(d16, d16);
        d16 = _mm_mul_ps(d16, d16);
        // max(d, 0) with d first: a non-number d (zero-length normal) counts as 0.
        const __m128 lit = _mm_max_ps(d, zero);
        #pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) {
            const __m128 s = _mm_and_ps(front, _mm_mul_ps(d16, l.specular[k][c]));
            const __m128 t = _mm_add_ps(_mm_add_ps(s, _mm_mul_ps(lit, l.diffuse[k][c])), l.ambient[k][c]);
            light[c] = _mm_max_ps(t, light[c]);
        }
    }

    __m128 sample[3];
    SampleBilinear(texture, u, v, sample);

    const __m128 weight = _mm_sub_ps(layers, layer);
    __m128i channel[4];
    #pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        const __m128 texel = sample[c < 3 ? c : 2];   // byte 3 takes the red sample
        __m128 colour = _mm_mul_ps(_mm_mul_ps(_mm_min_ps(light[c], lightLimit), texel), weight);
        colour = _mm_min_ps(_mm_mul_ps(colour, weightStep), colourLimit);
        // A non-number converts to INT_MIN, which the packs take to 0.
        channel[c] = _mm_srai_epi32(_mm_cvtps_epi32(colour), 8);
    }
    return PackChannels(channel[0], channel[1], channel[2], channel[3]);
}

template <class Queue>
inline __m128i ShadeGroup(const Queue& b, int i, const PeelLights& l, const uint32_t* texture) {
    __m128 nx, ny, nz, nw;
    LoadTransposed4(&b.normal[i], nx, ny, nz, nw);
    __m128 z, u, v, spare;
    LoadTransposed4(&b.attr[i], z, u, v, spare);
    return ShadeLanes(nx, ny, nz, nw, u, v, _mm_load_ps(&b.layer[i]), l, texture);
}

// Shades the queued fragments of one triangle four at a time and adds them to their pixels with
// saturation (no cell is queued twice).
void ShadeBatch(PeelBatch& b, const PeelLights& l, const RasterTarget& target) {
    b.PadToGroup();
    uint32_t* screen = target.screen;
    for (int i = 0; i < b.count; i += 4) {
        const __m128i add = ShadeGroup(b, i, l, target.texture);
        alignas(16) uint32_t pixel[4];
        const uint32_t* cell = &b.cell[i];
        _mm_store_si128(reinterpret_cast<__m128i*>(pixel),
                        _mm_adds_epu8(_mm_setr_epi32(int32_t(screen[cell[0]]), int32_t(screen[cell[1]]),
                                                     int32_t(screen[cell[2]]), int32_t(screen[cell[3]])),
                                      add));
        // Padding lanes repeat the last fragment: its pixel is written once, with its own sum.
        const int valid = std::min(4, b.count - i);
        for (int j = 0; j < valid; ++j) screen[cell[j]] = pixel[j];
    }
    b.count = 0;
}

// ---- shading pass ----

void FillPeelShadeSpan(int y, const PeelEnd& e0, const PeelEnd& e1, const WorkerBand& band,
                       const FragmentLists& f, const RasterTarget& target, const PeelLights& lights,
                       PeelBatch& batch) {
    PeelEnd at;
    int xEnd;
    __m128 attrStep, normalStep;
    if (!SetUpPeelSpan(y, e0, e1, band, target.height, &at, &xEnd, &attrStep, &normalStep)) return;
    const size_t row = size_t(y) * size_t(target.width);
    __m128 attr = at.attr, normal = at.normal;
    for (int x = at.x; x < xEnd; ++x) {
        int count;
        const float* slot = PixelSlots(f, row + x, &count);
        const int layer = slot ? FindLayer(slot, count, _mm_cvtss_f32(attr)) : -1;
        if (layer >= 0) {
            if (batch.count == kBatchCapacity) ShadeBatch(batch, lights, target);
            batch.Queue(normal, attr, layer, uint32_t(row + x));
        }
        attr = _mm_add_ps(attr, attrStep);
        normal = _mm_add_ps(normal, normalStep);
    }
}

// Stable sort by y, quick rejection against the quadrant (and, as every pass over the whole
// area, when all three x or all three y are negative), then the row walk.
template <class Span>
inline void WalkPeelTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                             const WorkerBand& band, Span&& span) {
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band) || TriangleOffScreen(a, b, c)) return;
    WalkTriangleRows<PeelEdge>(a, b, c, band.rowLo, band.rowHi,
                               [&](int y, const PeelEdge& e0, const PeelEdge& e1) { span(y, e0.End(), e1.End()); });
}

void ShadeTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2, const WorkerBand& band,
                   const FragmentLists& fragments, const RasterTarget& target, const PeelLights& lights) {
    PeelBatch batch;
    WalkPeelTriangle(v0, v1, v2, band, [&](int y, const PeelEnd& e0, const PeelEnd& e1) {
        FillPeelShadeSpan(y, e0, e1, band, fragments, target, lights, batch);
    });
    if (batch.count > 0) ShadeBatch(batch, lights, target);
}

// ---- fast sort ----

// Sorts z into two ascending slots s0 <= s1 as the search of FillPeelDepthSpan does, without a
// branch: slot 0 takes z where z < s0 (min(z, s0) is z exactly then), slot 1 then s0, or z where
// s0 <= z < s1, else keeps s1 (max(s0, min(z, s1)) gives all three). A non-number z takes no
// slot, since each min and max gives its second operand then.
inline void InsertIntoTwo(float* slot, float z) {
    const __m128 z1 = _mm_set_ss(z), s0 = _mm_load_ss(slot), s1 = _mm_load_ss(slot + 1);
    _mm_store_ss(slot, _mm_min_ss(z1, s0));
    _mm_store_ss(slot + 1, _mm_max_ss(s0, _mm_min_ss(z1, s1)));
}

// Sorts z into the first min(count, 10) slots, as FillPeelDepthSpan does.
inline void InsertDepth(float* slot, int count, float z) {
    if (count == 2) {
        InsertIntoTwo(slot, z);
    } else if (count == 1) {
        if (z < slot[0]) slot[0] = z;
    } else {
        const int kept = std::min(count, kMaxLayers);
        int j = 0;
        while (j < kept && !(z < slot[j])) ++j;
        if (j == kept) return;
        for (int i = kept - 1; i > j; --i) slot[i] = slot[i - 1];
        slot[j] = z;
    }
}

// ---- fast shading ----

// FindLayer without its loop for one or two slots.
__attribute__((always_inline)) inline int FastLayer(const float* slot, int count, float z) {
    const float lo = z - kLayerTolerance, hi = z + kLayerTolerance;
    if (count > 2) return FindLayer(slot, count, z);
    // Front and back fragments alternate without pattern: no branch on the comparisons.
    const int first = int(lo < slot[0]) & int(slot[0] <= hi);
    if (count == 1) return 1 - first;
    const int second = int(lo < slot[1]) & int(slot[1] <= hi);
    return first ? 0 : 2 - second;
}

// The pixels a batch adds, one after the other: the fragments of many triangles are queued
// together, so a cell may come twice.
inline void AddPixels(uint32_t* screen, const uint32_t* cell, __m128i add, int valid) {
    alignas(16) uint32_t part[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(part), add);
    for (int j = 0; j < valid; ++j) {
        const __m128i sum = _mm_adds_epu8(_mm_cvtsi32_si128(int32_t(screen[cell[j]])), _mm_cvtsi32_si128(int32_t(part[j])));
        screen[cell[j]] = uint32_t(_mm_cvtsi128_si32(sum));
    }
}

template <class Queue>
void ShadeMany(Queue& b, const PeelLights& l, const RasterTarget& target) {
    b.PadToGroup();
    for (int i = 0; i < b.count; i += 4)
        AddPixels(target.screen, &b.cell[i], ShadeGroup(b, i, l, target.texture), std::min(4, b.count - i));
    b.count = 0;
}

// The light constants once on eight lanes each.
struct WideLights {
    __m256 x[3], y[3], z[3], w[3];
    __m256 diffuse[3][4], ambient[3][4], specular[3][4];
};

LUMENAR_WIDE inline WideLights SpreadLights(const PeelLights& lights) {
    WideLights l;
    for (int k = 0; k < 3; ++k) {
        l.x[k] = Spread(lights.x[k]);
        l.y[k] = Spread(lights.y[k]);
        l.z[k] = Spread(lights.z[k]);
        l.w[k] = Spread(lights.w[k]);
        for (int c = 0; c < 4; ++c) {
            l.diffuse[k][c] = Spread(lights.diffuse[k][c]);
            l.ambient[k][c] = Spread(lights.ambient[k][c]);
            l.specular[k][c] = Spread(lights.specular[k][c]);
        }
    }
    return l;
}

// ShadeLanes on eight fragments: the same operations in the same order, no fused multiply-add, so
// every lane gives the bits of its four-lane twin. The pixels of lanes 0 .. 3 go to *low, those
// of lanes 4 .. 7 to *high.
LUMENAR_WIDE __attribute__((always_inline)) inline void ShadeLanes8(__m256 nx, __m256 ny, __m256 nz, __m256 nw, __m256 u, __m256 v, __m256 layer,
                                     const WideLights& l, const uint32_t* texture, __m128i* lowPixels,
                                     __m128i* highPixels) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 lightLimit = _mm256_set1_ps(kLightLimit);
    const __m256 colourLimit = _mm256_set1_ps(kColourLimit), weightStep = _mm256_set1_ps(kWeightStep);
    const __m256 layers = _mm256_set1_ps(float(kMaxLayers));
    const __m256 front = _mm256_cmp_ps(layer, zero, _CMP_EQ_OQ);
    const __m256 r = _mm256_rsqrt_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, nx), _mm256_mul_ps(ny, ny)),
                                                   _mm256_add_ps(_mm256_mul_ps(nz, nz), _mm256_mul_ps(nw, nw))));
    nx = _mm256_mul_ps(nx, r);
    ny = _mm256_mul_ps(ny, r);
    nz = _mm256_mul_ps(nz, r);
    nw = _mm256_mul_ps(nw, r);
    __m256 light[4] = {zero, zero, zero, zero};
    #pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        const __m256 d = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, l.x[k]), _mm256_mul_ps(ny, l.y[k])),
                                       _mm256_add_ps(_mm256_mul_ps(nz, l.z[k]), _mm256_mul_ps(nw, l.w[k])));
        __m256 d16 = _mm256_mul_ps(d, d);
        d16 = _mm256_mul_ps(d16, d16);
        d16 = _mm256_mul_ps(d16, d16);
        d16 = _mm256_mul_ps(d16, d16);
        const __m256 lit = _mm256_max_ps(d, zero);
        #pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) {
            const __m256 s = _mm256_and_ps(front, _mm256_mul_ps(d16, l.specular[k][c]));
            const __m256 t = _mm256_add_ps(_mm256_add_ps(s, _mm256_mul_ps(lit, l.diffuse[k][c])), l.ambient[k][c]);
            light[c] = _mm256_max_ps(t, light[c]);
        }
    }
    __m256 sample[3];
    WideBilinear(texture, u, v, sample);
    const __m256 weight = _mm256_sub_ps(layers, layer);
    __m128i low[4], high[4];
    #pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        const __m256 texel = sample[c < 3 ? c : 2];
        __m256 colour = _mm256_mul_ps(_mm256_mul_ps(_mm256_min_ps(light[c], lightLimit), texel), weight);
        colour = _mm256_min_ps(_mm256_mul_ps(colour, weightStep), colourLimit);
        const __m256i channel = _mm256_srai_epi32(_mm256_cvtps_epi32(colour), 8);
        low[c] = _mm256_castsi256_si128(channel);
        high[c] = _mm256_extracti128_si256(channel, 1);
    }
    *lowPixels = PackChannels(low[0], low[1], low[2], low[3]);
    *highPixels = PackChannels(high[0], high[1], high[2], high[3]);
}

// Adds the pixels of eight shaded lanes, of which `valid` are fragments.
inline void AddPixels8(uint32_t* screen, const uint32_t* cell, __m128i low, __m128i high, int valid) {
    AddPixels(screen, cell, low, std::min(4, valid));
    if (valid > 4) AddPixels(screen, cell + 4, high, std::min(4, valid - 4));
}

template <class Queue>
LUMENAR_WIDE void ShadeMany8(Queue& b, const PeelLights& lights, const RasterTarget& target) {
    b.PadToGroup(8);
    const WideLights l = SpreadLights(lights);
    for (int i = 0; i < b.count; i += 8) {
        __m256 n[4], a[4];
        Transpose8(&b.normal[i], n);
        Transpose8(&b.attr[i], a);
        __m128i low, high;
        ShadeLanes8(n[0], n[1], n[2], n[3], a[1], a[2], _mm256_load_ps(&b.layer[i]), l, target.texture, &low, &high);
        AddPixels8(target.screen, &b.cell[i], low, high, b.count - i);
    }
    b.count = 0;
}

template <class Queue>
inline void FlushBatch(Queue& b, const PeelLights& l, const RasterTarget& target) {
    if (WideShading()) ShadeMany8(b, l, target);
    else ShadeMany(b, l, target);
}

void FastShadeSpan(int y, const PeelEnd& e0, const PeelEnd& e1, const WorkerBand& band, const FragmentLists& f,
                   const RasterTarget& target, const PeelLights& lights, PeelBatch& batch) {
    PeelEnd at;
    int xEnd;
    __m128 attrStep, normalStep;
    if (!SetUpPeelSpan(y, e0, e1, band, target.height, &at, &xEnd, &attrStep, &normalStep)) return;
    const size_t row = size_t(y) * size_t(target.width);
    const uint8_t* counts = f.counts + row;
    const uint32_t* starts = f.starts + row;
    __m128 attr = at.attr, normal = at.normal;
    for (int x = at.x; x < xEnd; ++x) {
        const int count = counts[x];
        const uint32_t start = starts[x];
        if (count != 0 && start != 0) {
            const int layer = FastLayer(f.slots + (start - 1), count, _mm_cvtss_f32(attr));
            if (layer >= 0) {
                if (batch.count == kBatchCapacity) FlushBatch(batch, lights, target);
                batch.Queue(normal, attr, layer, uint32_t(row + x));
            }
        }
        attr = _mm_add_ps(attr, attrStep);
        normal = _mm_add_ps(normal, normalStep);
    }
}

// ---- quadrant ----

WorkerBand Quadrant(int k, int width, int height) {
    const int row = k / 2, column = k % 2;
    return {row * height / 2, (row + 1) * height / 2, column * width / 2, (column + 1) * width / 2, true};
}

// ---- one walk per band ----

// A band's fragments in one walk: each fragment is sorted into its pixel's slots and queued with
// its values; once the walk is done every pixel's slots are complete, the queued fragments find
// their layers and are shaded, four or eight at a time. A band with more fragments than the queue
// holds is shaded by a second walk instead (FastShadeSpan).
//
// A queued fragment is 32 bytes, so that a band's queue stays in the processor's cache between
// its walk and its shading: lanes 0 .. 3 the normal's x, y and z and the cell (the normal's fourth
// lane is 0 on every vertex, so on every pixel too), lanes 4 .. 7 depth, u, v and the pixel's first
// slot, with min(count, 10) in its top four bits. A first slot from 2^28 on cannot be packed so;
// such a band is shaded by the second walk too.
constexpr int kStoreCapacity = 32768;
constexpr int kSlotBits = 28;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;

struct alignas(32) QueuedFragment {
    float lane[8];
};

inline uint32_t LaneBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
inline float BitsLane(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

struct FragmentStore {
    QueuedFragment entry[kStoreCapacity + 7];
    int count = 0;
    bool overflow = false;   // a fragment found the queue full, or a slot that cannot be packed

    // Copies the last entry into the spare entries up to the next multiple of the group size.
    void PadToGroup(int group) {
        for (int i = count; i & (group - 1); ++i) entry[i] = entry[count - 1];
    }
};

// A span queues its fragments only when all of them fit the queue: once one span does not, the
// band is shaded by the second walk, and the rest of its fragments are only sorted in.
void SortAndQueueSpan(int y, const PeelEnd& e0, const PeelEnd& e1, const WorkerBand& band, const FragmentLists& f,
                      const RasterTarget& target, FragmentStore& store) {
    PeelEnd at;
    int xEnd;
    __m128 attrStep, normalStep;
    if (!SetUpPeelSpan(y, e0, e1, band, target.height, &at, &xEnd, &attrStep, &normalStep)) return;
    const size_t row = size_t(y) * size_t(target.width);
    const uint8_t* counts = f.counts + row;
    const uint32_t* starts = f.starts + row;
    float* const slots = f.slots;
    __m128 attr = at.attr, normal = at.normal;
    if (store.overflow || store.count + (xEnd - at.x) > kStoreCapacity) {
        store.overflow = true;
        for (int x = at.x; x < xEnd; ++x, attr = _mm_add_ps(attr, attrStep)) {
            const int count = counts[x];
            const uint32_t start = starts[x];
            if (count != 0 && start != 0) InsertDepth(slots + (start - 1), count, _mm_cvtss_f32(attr));
        }
        return;
    }
    QueuedFragment* entry = store.entry + store.count;
    uint32_t firstSlots = 0;   // every first slot or-ed: bits from 28 on where one cannot be packed
    for (int x = at.x; x < xEnd; ++x) {
        const int count = counts[x];
        const uint32_t start = starts[x];
        if (count != 0 && start != 0) {
            InsertDepth(slots + (start - 1), count, _mm_cvtss_f32(attr));
            float* lane = entry->lane;
            _mm_store_ps(lane, normal);
            _mm_store_ps(lane + 4, attr);
            lane[3] = BitsLane(uint32_t(row + x));
            lane[7] = BitsLane((start - 1) | uint32_t(std::min(count, kMaxLayers)) << kSlotBits);
            firstSlots |= start - 1;
            ++entry;
        }
        attr = _mm_add_ps(attr, attrStep);
        normal = _mm_add_ps(normal, normalStep);
    }
    store.count = int(entry - store.entry);
    if (firstSlots > kSlotMask) store.overflow = true;
}

// The layers of queued fragments e[0 .. 3]; past the tenth slot layer 10, whose weight 0 adds
// nothing. Four fragments of two-slot pixels at once, with FastLayer's comparisons lane by lane.
__attribute__((always_inline)) inline __m128 QueuedLayers(const QueuedFragment* e, const float* slots) {
    const uint32_t w[4] = {LaneBits(e[0].lane[7]), LaneBits(e[1].lane[7]), LaneBits(e[2].lane[7]), LaneBits(e[3].lane[7])};
    constexpr uint32_t two = 2u << kSlotBits;
    if ((((w[0] ^ two) | (w[1] ^ two) | (w[2] ^ two) | (w[3] ^ two)) >> kSlotBits) != 0) {
        alignas(16) float layer[4];
        for (int j = 0; j < 4; ++j) {
            // Past ten slots FindLayer gives -1 whatever the count, so min(count, 10) serves.
            const int found = FastLayer(slots + (w[j] & kSlotMask), int(w[j] >> kSlotBits), e[j].lane[4]);
            layer[j] = float(found >= 0 ? found : kMaxLayers);
        }
        return _mm_load_ps(layer);
    }
    const __m128 tolerance = _mm_set1_ps(kLayerTolerance), one = _mm_set1_ps(1.0f), two2 = _mm_set1_ps(2.0f);
    const float* s[4] = {slots + (w[0] & kSlotMask), slots + (w[1] & kSlotMask), slots + (w[2] & kSlotMask),
                         slots + (w[3] & kSlotMask)};
    const __m128 s0 = _mm_setr_ps(s[0][0], s[1][0], s[2][0], s[3][0]);
    const __m128 s1 = _mm_setr_ps(s[0][1], s[1][1], s[2][1], s[3][1]);
    const __m128 z = _mm_setr_ps(e[0].lane[4], e[1].lane[4], e[2].lane[4], e[3].lane[4]);
    const __m128 lo = _mm_sub_ps(z, tolerance), hi = _mm_add_ps(z, tolerance);
    const __m128 first = _mm_and_ps(_mm_cmplt_ps(lo, s0), _mm_cmple_ps(s0, hi));
    const __m128 second = _mm_and_ps(_mm_cmplt_ps(lo, s1), _mm_cmple_ps(s1, hi));
    // 0 where slot 0 matches, else 1 where slot 1 does, else 2.
    return _mm_andnot_ps(first, _mm_sub_ps(two2, _mm_and_ps(second, one)));
}

void ShadeStore(FragmentStore& store, const PeelLights& l, const float* slots, const RasterTarget& target) {
    store.PadToGroup(4);
    const __m128 zero = _mm_setzero_ps();
    for (int i = 0; i < store.count; i += 4) {
        const QueuedFragment* e = &store.entry[i];
        __m128 nx = _mm_load_ps(e[0].lane), ny = _mm_load_ps(e[1].lane);
        __m128 nz = _mm_load_ps(e[2].lane), cells = _mm_load_ps(e[3].lane);
        _MM_TRANSPOSE4_PS(nx, ny, nz, cells);
        __m128 z = _mm_load_ps(e[0].lane + 4), u = _mm_load_ps(e[1].lane + 4);
        __m128 v = _mm_load_ps(e[2].lane + 4), spare = _mm_load_ps(e[3].lane + 4);
        _MM_TRANSPOSE4_PS(z, u, v, spare);
        const __m128i add = ShadeLanes(nx, ny, nz, zero, u, v, QueuedLayers(e, slots), l, target.texture);
        alignas(16) uint32_t cell[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(cell), _mm_castps_si128(cells));
        AddPixels(target.screen, cell, add, std::min(4, store.count - i));
    }
    store.count = 0;
}

// QueuedLayers on eight fragments, given their depths and slot words: pixels of two slots all
// eight at once, with the same comparisons.
LUMENAR_WIDE inline __m256 QueuedLayers8(const QueuedFragment* e, __m256 z, __m256i words, const float* slots) {
    const __m256i kept = _mm256_srli_epi32(words, kSlotBits);
    if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(kept, _mm256_set1_epi32(2)))) != 0xFF)
        return Pair(QueuedLayers(e, slots), QueuedLayers(e + 4, slots));
    const __m256i first = _mm256_and_si256(words, _mm256_set1_epi32(int(kSlotMask)));
    const __m256 s0 = _mm256_i32gather_ps(slots, first, 4), s1 = _mm256_i32gather_ps(slots + 1, first, 4);
    const __m256 tolerance = _mm256_set1_ps(kLayerTolerance), one = _mm256_set1_ps(1.0f), two = _mm256_set1_ps(2.0f);
    const __m256 lo = _mm256_sub_ps(z, tolerance), hi = _mm256_add_ps(z, tolerance);
    const __m256 inFirst = _mm256_and_ps(_mm256_cmp_ps(lo, s0, _CMP_LT_OS), _mm256_cmp_ps(s0, hi, _CMP_LE_OS));
    const __m256 inSecond = _mm256_and_ps(_mm256_cmp_ps(lo, s1, _CMP_LT_OS), _mm256_cmp_ps(s1, hi, _CMP_LE_OS));
    return _mm256_andnot_ps(inFirst, _mm256_sub_ps(two, _mm256_and_ps(inSecond, one)));
}

LUMENAR_WIDE void ShadeStore8(FragmentStore& store, const PeelLights& lights, const float* slots,
                              const RasterTarget& target) {
    store.PadToGroup(8);
    const WideLights l = SpreadLights(lights);
    for (int i = 0; i < store.count; i += 8) {
        const QueuedFragment* e = &store.entry[i];
        __m256 n[4], a[4];
        TransposeHalves(_mm256_permute2f128_ps(_mm256_load_ps(e[0].lane), _mm256_load_ps(e[4].lane), 0x20),
                        _mm256_permute2f128_ps(_mm256_load_ps(e[1].lane), _mm256_load_ps(e[5].lane), 0x20),
                        _mm256_permute2f128_ps(_mm256_load_ps(e[2].lane), _mm256_load_ps(e[6].lane), 0x20),
                        _mm256_permute2f128_ps(_mm256_load_ps(e[3].lane), _mm256_load_ps(e[7].lane), 0x20), n);
        TransposeHalves(_mm256_permute2f128_ps(_mm256_load_ps(e[0].lane), _mm256_load_ps(e[4].lane), 0x31),
                        _mm256_permute2f128_ps(_mm256_load_ps(e[1].lane), _mm256_load_ps(e[5].lane), 0x31),
                        _mm256_permute2f128_ps(_mm256_load_ps(e[2].lane), _mm256_load_ps(e[6].lane), 0x31),
                        _mm256_permute2f128_ps(_mm256_load_ps(e[3].lane), _mm256_load_ps(e[7].lane), 0x31), a);
        const __m256 layer = QueuedLayers8(e, a[0], _mm256_castps_si256(a[3]), slots);
        __m128i low, high;
        ShadeLanes8(n[0], n[1], n[2], _mm256_setzero_ps(), a[1], a[2], layer, l, target.texture, &low, &high);
        alignas(32) uint32_t cell[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(cell), _mm256_castps_si256(n[3]));
        AddPixels8(target.screen, cell, low, high, store.count - i);
    }
    store.count = 0;
}

FragmentStore& ThreadStore() {
    thread_local std::unique_ptr<FragmentStore> store;
    if (!store) store = std::make_unique<FragmentStore>();
    store->count = 0;
    store->overflow = false;
    return *store;
}

}  // namespace

void FillPeelDepthTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                           const WorkerBand& band, const FragmentLists& fragments, const RasterTarget& target) {
    WalkPeelTriangle(v0, v1, v2, band, [&](int y, const PeelEnd& e0, const PeelEnd& e1) {
        FillPeelDepthSpan(y, e0, e1, band, fragments, target);
    });
}

void FillPeelShadeTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                           const WorkerBand& band, const FragmentLists& fragments, const RasterTarget& target) {
    ShadeTriangle(v0, v1, v2, band, fragments, target, LoadLights(target.lights));
}

namespace {

// Both plain passes over every triangle of the scene inside the band.
void PlainPeelBand(const WorkerBand& band, const PeelScene& scene, const FragmentLists& fragments,
                   const RasterTarget& target) {
    const ScreenVertex* v = scene.vertices;
    const uint16_t* t = scene.triangles;
    // The depth pass is complete in this band before the shading pass starts there.
    for (uint32_t i = 0; i < scene.triangleCount; ++i, t += 3)
        FillPeelDepthTriangle(&v[t[0]], &v[t[1]], &v[t[2]], band, fragments, target);
    const PeelLights lights = LoadLights(target.lights);
    t = scene.triangles;
    for (uint32_t i = 0; i < scene.triangleCount; ++i, t += 3)
        ShadeTriangle(&v[t[0]], &v[t[1]], &v[t[2]], band, fragments, target, lights);
}

bool PeelInputsPresent(const PeelScene& scene, const FragmentLists& fragments, const RasterTarget& target) {
    return scene.vertices && scene.triangles && fragments.counts && fragments.starts && fragments.slots &&
           target.screen && target.texture && target.lights;
}

}  // namespace

void PeelQuadrant(int quadrant, const PeelScene& scene, const FragmentLists& fragments, const RasterTarget& target) {
    if (!PeelInputsPresent(scene, fragments, target)) return;
    PlainPeelBand(Quadrant(quadrant, target.width, target.height), scene, fragments, target);
}

void PeelBand(const WorkerBand& band, const PeelScene& scene, const FragmentLists& fragments, const RasterTarget& target) {
    if (!PeelInputsPresent(scene, fragments, target)) return;
    const ScreenVertex* v = scene.vertices;
    const uint16_t* t = scene.triangles;
    const PeelLights lights = LoadLights(target.lights);
    FragmentStore& store = ThreadStore();
    for (uint32_t i = 0; i < scene.triangleCount; ++i, t += 3)
        WalkPeelTriangle(&v[t[0]], &v[t[1]], &v[t[2]], band, [&](int y, const PeelEnd& e0, const PeelEnd& e1) {
            SortAndQueueSpan(y, e0, e1, band, fragments, target, store);
        });
    if (!store.overflow) {
        if (store.count == 0) return;
        if (WideShading()) ShadeStore8(store, lights, fragments.slots, target);
        else ShadeStore(store, lights, fragments.slots, target);
        return;
    }
    PeelBatch batch;
    t = scene.triangles;
    for (uint32_t i = 0; i < scene.triangleCount; ++i, t += 3)
        WalkPeelTriangle(&v[t[0]], &v[t[1]], &v[t[2]], band, [&](int y, const PeelEnd& e0, const PeelEnd& e1) {
            FastShadeSpan(y, e0, e1, band, fragments, target, lights, batch);
        });
    if (batch.count > 0) FlushBatch(batch, lights, target);
}
