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
// Sections: edges | depth pass | shading | shading pass | quadrant
#include <algorithm>
#include <emmintrin.h>
#include <pmmintrin.h>
#include "material/Material.h"
#include "raster/ScanConvert.h"

namespace {

constexpr int kMaxLayers = 10;
constexpr float kLayerTolerance = 1.1f;
constexpr float kWeightStep = 0.1f;
constexpr float kCoordinateLimit = 510.0f;
constexpr float kLightLimit = 255.0f;
constexpr float kColourLimit = 65535.0f;

// ---- edges ----

// Span end: integer x; attr lanes depth, u, v, 0; normal lanes x, y, z, w.
struct PeelEnd {
    int x;
    __m128 attr;
    __m128 normal;
};

inline __m128 LoadAttr(const ScreenVertex* v) {
    // Texture coordinates are read as unsigned 16-bit.
    return _mm_setr_ps(v->zf, float(uint16_t(v->u)), float(uint16_t(v->v)), 0.0f);
}

struct PeelEdge {
    int x, xStep;
    __m128 attr, attrStep, normal, normalStep;

    PeelEdge(const ScreenVertex* from, const ScreenVertex* to)
        : x(from->x * 1024), attr(LoadAttr(from)), normal(_mm_load_ps(from->n)) {
        const int rows = to->y - from->y;
        xStep = DirectStep(DeltaX(from->x, to->x), Fixed::k22_10, rows);
        if (rows <= 0) {
            attrStep = normalStep = _mm_setzero_ps();
            return;
        }
        const __m128 n = _mm_set1_ps(float(rows));
        attrStep = _mm_div_ps(_mm_sub_ps(LoadAttr(to), attr), n);
        normalStep = _mm_div_ps(_mm_sub_ps(_mm_load_ps(to->n), normal), n);
    }
    void Advance() {
        x += xStep;
        attr = _mm_add_ps(attr, attrStep);
        normal = _mm_add_ps(normal, normalStep);
    }
    // Float values are stepped row by row so that they keep the bits of the row walk.
    void Skip(int rows) {
        x += xStep * rows;
        for (int k = 0; k < rows; ++k) {
            attr = _mm_add_ps(attr, attrStep);
            normal = _mm_add_ps(normal, normalStep);
        }
    }
    PeelEnd End() const { return {x >> 10, attr, normal}; }
};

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

struct PeelLights {
    __m128 direction[3], diffuse[3], ambient[3], specular[3];
};

inline PeelLights LoadLights(const LightVector* lights) {
    PeelLights l;
    for (int k = 0; k < 3; ++k) {
        l.direction[k] = _mm_load_ps(lights[k].direction);
        l.diffuse[k] = _mm_load_ps(lights[k].diffuse);
        l.ambient[k] = _mm_load_ps(lights[k].ambient);
        l.specular[k] = _mm_load_ps(lights[k].specular);
    }
    return l;
}

// Four-lane sum (a0 + a1) + (a2 + a3) in every lane.
inline __m128 HorizontalSum(__m128 a) {
    a = _mm_hadd_ps(a, a);
    return _mm_hadd_ps(a, a);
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

// Two neighbouring texels (t, t + 1) as float lanes blue, green, red, red.
inline void LoadTexelPair(const uint32_t* texel, __m128* first, __m128* second) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texel)), zero);
    const __m128 a = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
    const __m128 b = _mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero));
    *first = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 2, 1, 0));
    *second = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 2, 1, 0));
}

// The colour one fragment adds, lanes blue, green, red, byte 3, as four bytes in the low word.
// Lighting: per light d = n' . L, the brightest of s + max(0, d) diffuse + ambient with the
// specular s = d^16 specular on layer 0 only, limited to 255. Texture: the bilinear sample with
// u and v limited to 0 .. 510 (so the 2 x 2 block stays inside the image, also when the float
// stepping carries a coordinate below 0). Colour: light x texel x (10 - layer) x 0.1, limited to
// 65535, rounded, divided by 256.
inline __m128i ShadeFragment(__m128 normal, __m128 attr, int layer, const PeelLights& lights,
                             const uint32_t* texture) {
    const __m128 unit = _mm_mul_ps(normal, _mm_rsqrt_ps(HorizontalSum(_mm_mul_ps(normal, normal))));
    const __m128 zero = _mm_setzero_ps();
    __m128 light = zero;
    for (int k = 0; k < 3; ++k) {
        const __m128 d = HorizontalSum(_mm_mul_ps(unit, lights.direction[k]));
        __m128 s = zero;
        if (layer == 0) {
            __m128 d16 = _mm_mul_ps(d, d);
            d16 = _mm_mul_ps(d16, d16);
            d16 = _mm_mul_ps(d16, d16);
            d16 = _mm_mul_ps(d16, d16);
            s = _mm_mul_ps(d16, lights.specular[k]);
        }
        // max(d, 0) with d first: a non-number d (zero-length normal) counts as 0.
        const __m128 c = _mm_add_ps(_mm_add_ps(s, _mm_mul_ps(_mm_max_ps(d, zero), lights.diffuse[k])),
                                    lights.ambient[k]);
        light = _mm_max_ps(c, light);
    }
    light = _mm_min_ps(light, _mm_set1_ps(kLightLimit));

    alignas(16) float a[4];
    _mm_store_ps(a, attr);
    const float u = std::max(std::min(a[1], kCoordinateLimit), 0.0f);
    const float v = std::max(std::min(a[2], kCoordinateLimit), 0.0f);
    const int iu = int(u), iv = int(v);
    const float fu = u - float(iu), fv = v - float(iv);
    const float gu = 1.0f - fu, gv = 1.0f - fv;
    const uint32_t* texel = texture + iv * kImageSize + iu;
    __m128 t00, t10, t01, t11;
    LoadTexelPair(texel, &t00, &t10);
    LoadTexelPair(texel + kImageSize, &t01, &t11);
    const __m128 top = _mm_add_ps(_mm_mul_ps(t00, _mm_set1_ps(gu * gv)), _mm_mul_ps(t10, _mm_set1_ps(fu * gv)));
    const __m128 bottom = _mm_add_ps(_mm_mul_ps(t01, _mm_set1_ps(gu * fv)), _mm_mul_ps(t11, _mm_set1_ps(fu * fv)));
    const __m128 sample = _mm_add_ps(top, bottom);

    __m128 colour = _mm_mul_ps(_mm_mul_ps(light, sample), _mm_set1_ps(float(kMaxLayers - layer)));
    colour = _mm_min_ps(_mm_mul_ps(colour, _mm_set1_ps(kWeightStep)), _mm_set1_ps(kColourLimit));
    // Rounded to nearest, then the remainder of /256 dropped; a non-number becomes INT_MIN and
    // the packs take it to 0.
    const __m128i channels = _mm_srai_epi32(_mm_cvtps_epi32(colour), 8);
    const __m128i words = _mm_packs_epi32(channels, channels);
    return _mm_packus_epi16(words, words);
}

// ---- shading pass ----

void FillPeelShadeSpan(int y, const PeelEnd& e0, const PeelEnd& e1, const WorkerBand& band,
                       const FragmentLists& f, const RasterTarget& target, const PeelLights& lights) {
    PeelEnd at;
    int xEnd;
    __m128 attrStep, normalStep;
    if (!SetUpPeelSpan(y, e0, e1, band, target.height, &at, &xEnd, &attrStep, &normalStep)) return;
    const size_t row = size_t(y) * size_t(target.width);
    uint32_t* screen = target.screen + row;
    __m128 attr = at.attr, normal = at.normal;
    for (int x = at.x; x < xEnd; ++x) {
        int count;
        const float* slot = PixelSlots(f, row + x, &count);
        const int layer = slot ? FindLayer(slot, count, _mm_cvtss_f32(attr)) : -1;
        if (layer >= 0) {
            const __m128i add = ShadeFragment(normal, attr, layer, lights, target.texture);
            const __m128i pixel = _mm_cvtsi32_si128(int32_t(screen[x]));
            screen[x] = uint32_t(_mm_cvtsi128_si32(_mm_adds_epu8(pixel, add)));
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
    WalkPeelTriangle(v0, v1, v2, band, [&](int y, const PeelEnd& e0, const PeelEnd& e1) {
        FillPeelShadeSpan(y, e0, e1, band, fragments, target, lights);
    });
}

// ---- quadrant ----

WorkerBand Quadrant(int k, int width, int height) {
    const int row = k / 2, column = k % 2;
    return {row * height / 2, (row + 1) * height / 2, column * width / 2, (column + 1) * width / 2, true};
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

void PeelQuadrant(int quadrant, const PeelScene& scene, const FragmentLists& fragments, const RasterTarget& target) {
    if (!scene.vertices || !scene.triangles || !fragments.counts || !fragments.starts || !fragments.slots) return;
    if (!target.screen || !target.texture || !target.lights) return;
    const WorkerBand band = Quadrant(quadrant, target.width, target.height);
    const ScreenVertex* v = scene.vertices;
    const uint16_t* t = scene.triangles;
    // The depth pass is complete in this quadrant before the shading pass starts there.
    for (uint32_t i = 0; i < scene.triangleCount; ++i, t += 3)
        FillPeelDepthTriangle(&v[t[0]], &v[t[1]], &v[t[2]], band, fragments, target);
    const PeelLights lights = LoadLights(target.lights);
    t = scene.triangles;
    for (uint32_t i = 0; i < scene.triangleCount; ++i, t += 3)
        ShadeTriangle(&v[t[0]], &v[t[1]], &v[t[2]], band, fragments, target, lights);
}
