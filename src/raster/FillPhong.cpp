// Phong fillers of modes 15 (plain material) and 16 (bilinear texture): per-pixel normals lit by three lights.
//
// Formats: edge x in 22.10 (direct step, truncating); depth, normal and texture coordinates in
// float32 on the edges and along the spans, stepped by float division and float additions, so a
// value after k steps is the k-fold sum, never start + k * step (except the span's left clip).
// One pixel at a time: the lanes of a vector are the pixel's x, y, z, 0 (normal), its blue, green,
// red, fourth (colour) or the three lights, so each lane follows the plain single-precision rule.
// Fill rule as everywhere: rows yA .. yC-1, columns xL .. xR-1 clipped to the worker's quadrant,
// strictly-nearer float depth test.
#include <algorithm>
#include <emmintrin.h>
#include "material/Material.h"
#include "raster/ScanConvert.h"

namespace {

// Span end: integer x and the float values. attr lanes: depth, u, v, 0 (u and v stay 0 in mode
// 15); normal lanes: x, y, z, 0.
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
    // Float values stay bit exact only when stepped row by row.
    void Skip(int rows) {
        for (int k = 0; k < rows; ++k) Advance();
    }
    PhongEnd End() const { return {x >> 10, attr, normal}; }
};

// Sum of the four lanes as (l0 + l1) + (l2 + l3), in every lane.
inline __m128 LaneSum(__m128 p) {
    p = _mm_add_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 0, 3, 2)));
}

inline __m128 NormalizeFast(__m128 n) { return _mm_mul_ps(n, _mm_rsqrt_ps(LaneSum(_mm_mul_ps(n, n)))); }

template <int k>
inline __m128 Broadcast(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(k, k, k, k)); }

// The three lights laid out for one pixel's work: directions transposed, so that one pass gives
// the three products n . L in lanes 0, 1, 2 as (x Lx + y Ly) + z Lz, the per-light lane sum.
struct LightSet {
    __m128 x, y, z;
    __m128 diffuse[3], ambient[3], specular[3];
};

inline LightSet LoadLights(const LightVector* lights) {
    LightSet s;
    __m128 d0 = _mm_load_ps(lights[0].direction), d1 = _mm_load_ps(lights[1].direction);
    __m128 d2 = _mm_load_ps(lights[2].direction), d3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(d0, d1, d2, d3);
    s.x = d0, s.y = d1, s.z = d2;
    for (int k = 0; k < 3; ++k) {
        s.diffuse[k] = _mm_load_ps(lights[k].diffuse);
        s.ambient[k] = _mm_load_ps(lights[k].ambient);
        s.specular[k] = _mm_load_ps(lights[k].specular);
    }
    return s;
}

// n . L of the three lights in lanes 0, 1, 2 for a normalised n whose fourth lane is 0.
inline __m128 LightDots(__m128 n, const LightSet& l) {
    __m128 xy = _mm_add_ps(_mm_mul_ps(Broadcast<0>(n), l.x), _mm_mul_ps(Broadcast<1>(n), l.y));
    return _mm_add_ps(xy, _mm_mul_ps(Broadcast<2>(n), l.z));
}

// One light's material term, each lane limited to 65535; near the second depth d replaces the
// specular term. The operand order of the limit keeps a NaN (zero-length normal) out of the maximum.
template <int k, bool nearSecond>
inline __m128 MaterialTerm(__m128 d, __m128 d8, const LightSet& l, __m128 material) {
    __m128 dk = Broadcast<k>(d);
    __m128 s = nearSecond ? dk : _mm_mul_ps(Broadcast<k>(d8), l.specular[k]);
    __m128 c = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dk, l.diffuse[k]), l.ambient[k]), s);
    return _mm_min_ps(_mm_set1_ps(65535.0f), _mm_mul_ps(c, material));
}

template <bool nearSecond>
inline __m128 MaterialLight(__m128 n, const LightSet& l, __m128 material) {
    __m128 d = LightDots(n, l);
    __m128 d8 = _mm_mul_ps(d, d);
    d8 = _mm_mul_ps(d8, d8);
    d8 = _mm_mul_ps(d8, d8);
    __m128 m = _mm_max_ps(MaterialTerm<0, nearSecond>(d, d8, l, material), _mm_setzero_ps());
    m = _mm_max_ps(MaterialTerm<1, nearSecond>(d, d8, l, material), m);
    return _mm_max_ps(MaterialTerm<2, nearSecond>(d, d8, l, material), m);
}

// Mode 16 lighting: the brightest of d * diffuse + d^16 * specular with d = max(0, n . L),
// limited to 255. max(d, 0) with d first gives 0 for a NaN d.
inline __m128 TextureLight(__m128 n, const LightSet& l) {
    __m128 d = _mm_max_ps(LightDots(n, l), _mm_setzero_ps());
    __m128 d16 = _mm_mul_ps(d, d);
    d16 = _mm_mul_ps(d16, d16);
    d16 = _mm_mul_ps(d16, d16);
    d16 = _mm_mul_ps(d16, d16);
    __m128 c0 = _mm_add_ps(_mm_mul_ps(Broadcast<0>(d), l.diffuse[0]), _mm_mul_ps(Broadcast<0>(d16), l.specular[0]));
    __m128 c1 = _mm_add_ps(_mm_mul_ps(Broadcast<1>(d), l.diffuse[1]), _mm_mul_ps(Broadcast<1>(d16), l.specular[1]));
    __m128 c2 = _mm_add_ps(_mm_mul_ps(Broadcast<2>(d), l.diffuse[2]), _mm_mul_ps(Broadcast<2>(d16), l.specular[2]));
    __m128 m = _mm_max_ps(c2, _mm_max_ps(c1, _mm_max_ps(c0, _mm_setzero_ps())));
    return _mm_min_ps(m, _mm_set1_ps(255.0f));
}

// Two neighbouring texels t[0], t[1] as float lanes 0 .. 255, one vector each.
inline void TexelPairToFloats(const uint32_t* t, __m128* first, __m128* second) {
    __m128i zero = _mm_setzero_si128();
    __m128i bytes = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t)), zero);
    *first = _mm_cvtepi32_ps(_mm_unpacklo_epi16(bytes, zero));
    *second = _mm_cvtepi32_ps(_mm_unpackhi_epi16(bytes, zero));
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

void FillPhongSpan(int y, const PhongEnd& e0, const PhongEnd& e1, const WorkerBand& band,
                   const RasterTarget& target, const LightSet& lights, __m128 material) {
    PhongEnd at;
    int xEnd;
    __m128 attrStep, normalStep;
    if (!SetUpSpan(y, e0, e1, band, target.width, &at, &xEnd, &attrStep, &normalStep)) return;

    const size_t row = size_t(y) * size_t(target.width);
    float* depth = static_cast<float*>(target.depth) + row;
    const float* second = target.secondDepth + row;
    uint32_t* screen = target.screen + row;
    const __m128 kRoundedLimit = _mm_set1_ps(32767.0f);

    __m128 attr = at.attr, normal = at.normal;
    for (int x = at.x; x < xEnd; ++x) {
        float z = _mm_cvtss_f32(attr);
        if (z < depth[x]) {
            depth[x] = z;
            __m128 n = NormalizeFast(normal);
            // Depths within 1.1 of the second buffer take d itself in place of the specular term.
            const float s = second[x];
            __m128 m = (z - 1.1f < s && s <= z + 1.1f) ? MaterialLight<true>(n, lights, material)
                                                      : MaterialLight<false>(n, lights, material);
            // Clamping before rounding equals rounding then limiting to 32767.
            screen[x] = PackShifted(_mm_min_ps(m, kRoundedLimit));
        }
        attr = _mm_add_ps(attr, attrStep);
        normal = _mm_add_ps(normal, normalStep);
    }
}

void FillPhongTexturedSpan(int y, const PhongEnd& e0, const PhongEnd& e1, const WorkerBand& band,
                           const RasterTarget& target, const LightSet& lights) {
    PhongEnd at;
    int xEnd;
    __m128 attrStep, normalStep;
    if (!SetUpSpan(y, e0, e1, band, target.width, &at, &xEnd, &attrStep, &normalStep)) return;

    const uint32_t* texture = target.texture;
    const size_t row = size_t(y) * size_t(target.width);
    float* depth = static_cast<float*>(target.depth) + row;
    uint32_t* screen = target.screen + row;
    const __m128 kOne = _mm_set1_ps(1.0f);
    const __m128 kCoordLimit = _mm_set1_ps(510.0f);

    __m128 attr = at.attr, normal = at.normal;
    for (int x = at.x; x < xEnd; ++x) {
        float z = _mm_cvtss_f32(attr);
        if (z < depth[x]) {
            depth[x] = z;
            __m128 n = NormalizeFast(normal);
            __m128 l = TextureLight(n, lights);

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
            __m128 t00, t10, t01, t11;
            TexelPairToFloats(t, &t00, &t10);
            TexelPairToFloats(t + kImageSize, &t01, &t11);
            __m128 top = _mm_add_ps(_mm_mul_ps(t00, _mm_mul_ps(gu, gv)), _mm_mul_ps(t10, _mm_mul_ps(fu, gv)));
            __m128 bottom = _mm_add_ps(_mm_mul_ps(t01, _mm_mul_ps(gu, fv)), _mm_mul_ps(t11, _mm_mul_ps(fu, fv)));
            screen[x] = PackShifted(_mm_mul_ps(l, _mm_add_ps(top, bottom)));
        }
        attr = _mm_add_ps(attr, attrStep);
        normal = _mm_add_ps(normal, normalStep);
    }
}

template <bool textured>
void WalkPhongTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                       const WorkerBand& band, const RasterTarget& target, __m128 material) {
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    using Edge = PhongEdge<textured>;
    const LightSet lights = LoadLights(target.lights);
    WalkTriangleRows<Edge>(a, b, c, band.rowLo, band.rowHi, [&](int y, const Edge& e0, const Edge& e1) {
        if constexpr (textured) FillPhongTexturedSpan(y, e0.End(), e1.End(), band, target, lights);
        else FillPhongSpan(y, e0.End(), e1.End(), band, target, lights, material);
    });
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
