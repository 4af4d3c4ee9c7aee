// Phong fillers of modes 15 (plain material) and 16 (bilinear texture): per-pixel normals lit by three lights.
//
// Formats: edge x in 22.10 (direct step, truncating); depth, normal and texture coordinates in
// float32 on the edges and along the spans, stepped by float division and float additions, so a
// value after k steps is the k-fold sum, never start + k * step (except the span's left clip).
// One pixel at a time: the four lanes of a vector are the pixel's x, y, z, 0 (normal) or its
// blue, green, red, fourth (colour), so a lane's arithmetic is the plain single-precision rule.
// Fill rule as everywhere: rows yA .. yC-1, columns xL .. xR-1 clipped to the worker's quadrant,
// strictly-nearer float depth test.
#include <algorithm>
#include <cstring>
#include <pmmintrin.h>
#include "material/Material.h"
#include "raster/ScanConvert.h"

namespace {

// Edge or span end: the 22.10 x (on edges) or integer x (at span ends), and the float values.
// attr lanes: depth, u, v, 0 (u and v stay 0 in mode 15); normal lanes: x, y, z, 0.
struct PhongEnd {
    int x;
    __m128 attr;
    __m128 normal;
};

struct PhongEdge {
    PhongEnd at;
    int xStep;
    __m128 attrStep;
    __m128 normalStep;
};

inline __m128 LoadAttr(const ScreenVertex* v, bool textured) {
    if (!textured) return _mm_setr_ps(v->zf, 0.0f, 0.0f, 0.0f);
    // Texture coordinates are unsigned 16-bit here.
    return _mm_setr_ps(v->zf, float(uint16_t(v->u)), float(uint16_t(v->v)), 0.0f);
}

inline void StartEdge(PhongEdge* e, const ScreenVertex* top, const ScreenVertex* bottom, bool textured) {
    e->at.x = top->x * 1024;
    e->at.attr = LoadAttr(top, textured);
    e->at.normal = _mm_load_ps(top->n);
    int rows = bottom->y - top->y;
    if (rows <= 0) {
        e->xStep = 0;
        e->attrStep = _mm_setzero_ps();
        e->normalStep = _mm_setzero_ps();
        return;
    }
    __m128 n = _mm_set1_ps(float(rows));
    e->xStep = (int(bottom->x) - int(top->x)) * 1024 / rows;
    e->attrStep = _mm_div_ps(_mm_sub_ps(LoadAttr(bottom, textured), e->at.attr), n);
    e->normalStep = _mm_div_ps(_mm_sub_ps(_mm_load_ps(bottom->n), e->at.normal), n);
}

inline void StepEdge(PhongEdge* e) {
    e->at.x += e->xStep;
    e->at.attr = _mm_add_ps(e->at.attr, e->attrStep);
    e->at.normal = _mm_add_ps(e->at.normal, e->normalStep);
}

// Four-lane dot product summed as (l0 + l1) + (l2 + l3), broadcast to every lane.
inline __m128 Dot4(__m128 a, __m128 b) {
    __m128 p = _mm_mul_ps(a, b);
    p = _mm_hadd_ps(p, p);
    return _mm_hadd_ps(p, p);
}

inline __m128 NormalizeFast(__m128 n) { return _mm_mul_ps(n, _mm_rsqrt_ps(Dot4(n, n))); }

// Four float lanes 0 .. 255 (or slightly out) from the bytes of a 32-bit pixel.
inline __m128 TexelToFloats(uint32_t texel) {
    __m128i zero = _mm_setzero_si128();
    __m128i b = _mm_cvtsi32_si128(int(texel));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(b, zero), zero));
}

// Rounded, non-negative lanes shifted right by 8 and packed to a pixel with byte 3 cleared.
inline uint32_t PackShifted(__m128 lanes) {
    __m128i i = _mm_srai_epi32(_mm_cvtps_epi32(lanes), 8);
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    return uint32_t(_mm_cvtsi128_si32(i)) & 0x00FFFFFFu;
}

// Orders the two ends, clips to the band's columns and returns the per-pixel steps; false when
// the row draws nothing.
inline bool SetUpSpan(int y, const PhongEnd& e0, const PhongEnd& e1, const WorkerBand& band, int width,
                      PhongEnd* left, int* xEnd, __m128* attrStep, __m128* normalStep) {
    if (y < band.rowLo || y >= band.rowHi || e0.x == e1.x) return false;
    const PhongEnd& l = e0.x < e1.x ? e0 : e1;
    const PhongEnd& r = e0.x < e1.x ? e1 : e0;
    int lo = SpanLeftLimit(band), hi = SpanRightLimit(band, width);
    if (l.x >= hi || r.x <= lo) return false;
    __m128 n = _mm_set1_ps(float(r.x - l.x));
    *attrStep = _mm_div_ps(_mm_sub_ps(r.attr, l.attr), n);
    *normalStep = _mm_div_ps(_mm_sub_ps(r.normal, l.normal), n);
    *left = l;
    if (l.x < lo) {
        __m128 k = _mm_set1_ps(float(lo - l.x));
        left->attr = _mm_add_ps(l.attr, _mm_mul_ps(*attrStep, k));
        left->normal = _mm_add_ps(l.normal, _mm_mul_ps(*normalStep, k));
        left->x = lo;
    }
    *xEnd = std::min(r.x, hi);
    return true;
}

void FillPhongSpan(int y, const PhongEnd& e0, const PhongEnd& e1, const WorkerBand& band,
                   const RasterTarget& target, __m128 material) {
    PhongEnd at;
    int xEnd;
    __m128 attrStep, normalStep;
    if (!SetUpSpan(y, e0, e1, band, target.width, &at, &xEnd, &attrStep, &normalStep)) return;

    const LightVector* lights = target.lights;
    const size_t row = size_t(y) * size_t(target.width);
    float* depth = static_cast<float*>(target.depth) + row;
    const float* second = target.secondDepth + row;
    uint32_t* screen = target.screen + row;
    const __m128 kLimit = _mm_set1_ps(65535.0f);
    const __m128 kRoundedLimit = _mm_set1_ps(32767.0f);
    const __m128 kBand = _mm_set1_ps(1.1f);

    __m128 attr = at.attr, normal = at.normal;
    for (int x = at.x; x < xEnd; ++x) {
        float z = _mm_cvtss_f32(attr);
        if (z < depth[x]) {
            depth[x] = z;
            __m128 n = NormalizeFast(normal);
            // Depths within 1.1 of the second buffer take d itself in place of the specular term.
            __m128 zv = _mm_shuffle_ps(attr, attr, 0);
            __m128 s = _mm_set1_ps(second[x]);
            __m128 nearSecond = _mm_and_ps(_mm_cmplt_ps(_mm_sub_ps(zv, kBand), s),
                                           _mm_cmple_ps(s, _mm_add_ps(zv, kBand)));
            __m128 m = _mm_setzero_ps();
            for (int k = 0; k < 3; ++k) {
                const LightVector& light = lights[k];
                __m128 d = Dot4(n, _mm_load_ps(light.direction));
                __m128 d8 = _mm_mul_ps(d, d);
                d8 = _mm_mul_ps(d8, d8);
                d8 = _mm_mul_ps(d8, d8);
                __m128 spec = _mm_mul_ps(d8, _mm_load_ps(light.specular));
                spec = _mm_or_ps(_mm_and_ps(nearSecond, d), _mm_andnot_ps(nearSecond, spec));
                __m128 c = _mm_add_ps(_mm_mul_ps(d, _mm_load_ps(light.diffuse)), _mm_load_ps(light.ambient));
                c = _mm_mul_ps(_mm_add_ps(c, spec), material);
                // Operand order keeps a NaN (zero-length normal) from reaching the maximum.
                c = _mm_min_ps(kLimit, c);
                m = _mm_max_ps(c, m);
            }
            // Clamping before rounding equals rounding then limiting to 32767.
            screen[x] = PackShifted(_mm_min_ps(m, kRoundedLimit));
        }
        attr = _mm_add_ps(attr, attrStep);
        normal = _mm_add_ps(normal, normalStep);
    }
}

void FillPhongTexturedSpan(int y, const PhongEnd& e0, const PhongEnd& e1, const WorkerBand& band,
                           const RasterTarget& target) {
    PhongEnd at;
    int xEnd;
    __m128 attrStep, normalStep;
    if (!SetUpSpan(y, e0, e1, band, target.width, &at, &xEnd, &attrStep, &normalStep)) return;

    const LightVector* lights = target.lights;
    const uint32_t* texture = target.texture;
    const size_t row = size_t(y) * size_t(target.width);
    float* depth = static_cast<float*>(target.depth) + row;
    uint32_t* screen = target.screen + row;
    const __m128 kOne = _mm_set1_ps(1.0f);
    const __m128 kLightLimit = _mm_set1_ps(255.0f);
    const __m128 kCoordLimit = _mm_set1_ps(510.0f);

    __m128 attr = at.attr, normal = at.normal;
    for (int x = at.x; x < xEnd; ++x) {
        float z = _mm_cvtss_f32(attr);
        if (z < depth[x]) {
            depth[x] = z;
            __m128 n = NormalizeFast(normal);
            __m128 l = _mm_setzero_ps();
            for (int k = 0; k < 3; ++k) {
                const LightVector& light = lights[k];
                // max(d, 0) with d first: a NaN d gives 0.
                __m128 d = _mm_max_ps(Dot4(n, _mm_load_ps(light.direction)), _mm_setzero_ps());
                __m128 d16 = _mm_mul_ps(d, d);
                d16 = _mm_mul_ps(d16, d16);
                d16 = _mm_mul_ps(d16, d16);
                d16 = _mm_mul_ps(d16, d16);
                __m128 c = _mm_add_ps(_mm_mul_ps(d, _mm_load_ps(light.diffuse)),
                                      _mm_mul_ps(d16, _mm_load_ps(light.specular)));
                l = _mm_max_ps(c, l);
            }
            l = _mm_min_ps(l, kLightLimit);

            // Lanes 1, 2 = u, v limited to 0 .. 510, so the 2 x 2 block stays inside the image.
            // The lower limit guards coordinates that the float stepping carries below 0.
            __m128 uv = _mm_max_ps(_mm_min_ps(attr, kCoordLimit), _mm_setzero_ps());
            __m128i iuv = _mm_cvttps_epi32(uv);
            __m128 f = _mm_sub_ps(uv, _mm_cvtepi32_ps(iuv));
            int iu = _mm_cvtsi128_si32(_mm_shuffle_epi32(iuv, 1));
            int iv = _mm_cvtsi128_si32(_mm_shuffle_epi32(iuv, 2));
            const uint32_t* t = texture + (iv * kImageSize + iu);
            __m128 fu = _mm_shuffle_ps(f, f, 0x55), fv = _mm_shuffle_ps(f, f, 0xAA);
            __m128 gu = _mm_sub_ps(kOne, fu), gv = _mm_sub_ps(kOne, fv);
            __m128 top = _mm_add_ps(_mm_mul_ps(TexelToFloats(t[0]), _mm_mul_ps(gu, gv)),
                                    _mm_mul_ps(TexelToFloats(t[1]), _mm_mul_ps(fu, gv)));
            __m128 bottom = _mm_add_ps(_mm_mul_ps(TexelToFloats(t[kImageSize]), _mm_mul_ps(gu, fv)),
                                       _mm_mul_ps(TexelToFloats(t[kImageSize + 1]), _mm_mul_ps(fu, fv)));
            screen[x] = PackShifted(_mm_mul_ps(l, _mm_add_ps(top, bottom)));
        }
        attr = _mm_add_ps(attr, attrStep);
        normal = _mm_add_ps(normal, normalStep);
    }
}

// Shared edge walk; textured selects the span filler and whether u, v are carried.
template <bool textured>
void WalkPhongTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                       const WorkerBand& band, const RasterTarget& target, __m128 material) {
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    PhongEdge longEdge, shortEdge;
    StartEdge(&longEdge, a, c, textured);
    StartEdge(&shortEdge, a, b, textured);
    // Float values must be stepped row by row to stay bit exact, so rows above the band are walked.
    auto walk = [&](int yFrom, int yTo) {
        int end = std::min(yTo, band.rowHi);
        for (int y = yFrom; y < end; ++y) {
            if (y >= band.rowLo) {
                PhongEnd e0 = {longEdge.at.x >> 10, longEdge.at.attr, longEdge.at.normal};
                PhongEnd e1 = {shortEdge.at.x >> 10, shortEdge.at.attr, shortEdge.at.normal};
                if constexpr (textured) FillPhongTexturedSpan(y, e0, e1, band, target);
                else FillPhongSpan(y, e0, e1, band, target, material);
            }
            StepEdge(&longEdge);
            StepEdge(&shortEdge);
        }
    };
    walk(a->y, b->y);
    if (b->y >= band.rowHi) return;
    StartEdge(&shortEdge, b, c, textured);
    walk(b->y, c->y);
}

}  // namespace

void FillPhongTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                       const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    __m128 material = _mm_setr_ps(float(colour & 0xFF), float((colour >> 8) & 0xFF), float((colour >> 16) & 0xFF), 0.0f);
    WalkPhongTriangle<false>(v0, v1, v2, band, target, material);
}

void FillPhongTexturedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                               const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    WalkPhongTriangle<true>(v0, v1, v2, band, target, _mm_setzero_ps());
}
