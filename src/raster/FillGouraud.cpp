// Gouraud filler (modes 0 and 2): three colour channels blended linearly, integer depth test.
// Formats: edge x, B, G, R and z in 24.8, stepped by reciprocal steps (32768 / n, then >> 7);
// spans take x and the channels as integers, z in 24.8, and step by (delta * (32768 / w)) >> 7 or
// >> 15. Rows yA .. yC-1, pixels xL .. xR-1; z, B, G, R travel together as four 32-bit lanes.
#include <emmintrin.h>
#include "raster/ScanConvert.h"

namespace {

// Lanes of the attribute vectors: z, blue, green, red, all 24.8.
enum Lane { kZ, kBlue, kGreen, kRed };

inline __m128i Lanes(int32_t z, int32_t b, int32_t g, int32_t r) { return _mm_setr_epi32(z, b, g, r); }

struct GouraudEdge {
    int32_t x, dx;        // 24.8
    __m128i values, steps;

    GouraudEdge(const ScreenVertex* from, const ScreenVertex* to)
        : x(from->x * 256), values(Lanes(from->z * 256, from->b * 256, from->g * 256, from->r * 256)) {
        const int n = to->y - from->y;
        if (n == 0) {
            dx = 0;
            steps = _mm_setzero_si128();
            return;
        }
        const int32_t rcp = ReciprocalOf(n);
        dx = ReciprocalStep(DeltaX(from->x, to->x), rcp, 7);
        steps = Lanes(ReciprocalStep(Delta16(from->z, to->z), rcp, 7), ReciprocalStep(Delta16(from->b, to->b), rcp, 7),
                      ReciprocalStep(Delta16(from->g, to->g), rcp, 7), ReciprocalStep(Delta16(from->r, to->r), rcp, 7));
    }
    void Advance() {
        x += dx;
        values = _mm_add_epi32(values, steps);
    }
    void Skip(int rows) {
        if (rows == 0) return;
        x += dx * rows;
        alignas(16) int32_t v[4], d[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(v), values);
        _mm_store_si128(reinterpret_cast<__m128i*>(d), steps);
        for (int j = 0; j < 4; ++j) v[j] = int32_t(uint32_t(v[j]) + uint32_t(d[j]) * uint32_t(rows));
        values = _mm_load_si128(reinterpret_cast<const __m128i*>(v));
    }
};

inline uint32_t Clamp255(int32_t c) { return uint32_t(c < 0 ? 0 : (c > 255 ? 255 : c)); }

// floor(a * r / 2^15) in each lane, for |a| < 2^31 and 0 <= r <= 32768, through exact 64-bit
// products (SSE2 multiplies unsigned lanes 0 and 2; negative lanes are corrected by r * 2^32).
inline __m128i MultiplyShift15(__m128i a, int32_t r) {
    const __m128i rr = _mm_set1_epi32(r);
    auto evenLanes = [&](__m128i x) {
        __m128i p = _mm_mul_epu32(x, rr);
        const __m128i correction = _mm_slli_epi64(_mm_and_si128(_mm_srai_epi32(x, 31), rr), 32);
        p = _mm_sub_epi64(p, correction);
        // A logical shift leaves bits 15..46 in the low half: the arithmetic result, which fits 32 bits.
        return _mm_shuffle_epi32(_mm_srli_epi64(p, 15), _MM_SHUFFLE(3, 1, 2, 0));
    };
    return _mm_unpacklo_epi32(evenLanes(a), evenLanes(_mm_srli_epi64(a, 32)));
}

// Bytes b, g, r, 0 of four pixels from the 24.8 channel lanes, each clamped to 0..255. The signed
// then unsigned saturating packs are exactly the clamp; two interleaves put the bytes in place.
inline __m128i PackColours(__m128i b, __m128i g, __m128i r) {
    __m128i c8 = _mm_packus_epi16(_mm_packs_epi32(_mm_srai_epi32(b, 8), _mm_srai_epi32(r, 8)),
                                  _mm_packs_epi32(_mm_srai_epi32(g, 8), _mm_setzero_si128()));
    // c8 bytes: B0..B3 R0..R3 G0..G3 0000
    __m128i bgrz = _mm_unpacklo_epi8(c8, _mm_srli_si128(c8, 8));     // B0 G0 B1 G1 .. R0 0 R1 0 ..
    return _mm_unpacklo_epi16(bgrz, _mm_srli_si128(bgrz, 8));       // B0 G0 R0 0, B1 G1 R1 0, ..
}

// One row. Each end is x as an integer and the edge's 24.8 lanes; the span uses z whole and the
// channels' integer parts, which are the lanes with their fraction bits cleared.
void FillGouraudSpan(int y, int x0, __m128i v0, int x1, __m128i v1, const WorkerBand& band, const RasterTarget& target) {
    if (y < band.rowLo || y >= band.rowHi) return;
    const int left = SpanLeftLimit(band), right = SpanRightLimit(band, target.width);
    SpanEnds s;
    if (!OrderSpan(x0, x1, left, right, &s)) return;
    const __m128i integerParts = _mm_setr_epi32(-1, ~0xFF, ~0xFF, ~0xFF);
    __m128i l = _mm_and_si128(s.secondIsLeft ? v1 : v0, integerParts);
    const __m128i r = _mm_and_si128(s.secondIsLeft ? v0 : v1, integerParts);

    // dz = (dZ * rcp) >> 15 and dB = (dB_int * rcp) >> 7 = (dB_int * 256 * rcp) >> 15: one rule.
    const int32_t rcp = ReciprocalOf(s.xR - s.xL);
    const __m128i steps = MultiplyShift15(_mm_sub_epi32(r, l), rcp);

    if (int k = ClipSpan(&s, left, right)) {
        // The depth advances by exact steps, the colours in whole units: (dB * k) >> 8 each.
        alignas(16) int32_t v[4], d[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(v), l);
        _mm_store_si128(reinterpret_cast<__m128i*>(d), steps);
        v[kZ] = int32_t(uint32_t(v[kZ]) + uint32_t(d[kZ]) * uint32_t(k));
        for (int j = kBlue; j <= kRed; ++j) v[j] = int32_t(uint32_t(v[j]) + uint32_t((int64_t(d[j]) * k) >> 8) * 256u);
        l = _mm_load_si128(reinterpret_cast<const __m128i*>(v));
    }

    const size_t row = size_t(y) * size_t(target.width);
    uint32_t* screen = target.screen + row;
    int32_t* depth = static_cast<int32_t*>(target.depth) + row;
    int x = s.xL;
    const int xR = s.xR;

    // Four pixels' values: lanes (z, b, g, r) at x, x+1, x+2, x+3, turned into one vector per quantity.
    __m128i p0 = l, p1 = _mm_add_epi32(p0, steps), p2 = _mm_add_epi32(p1, steps), p3 = _mm_add_epi32(p2, steps);
    const __m128i t0 = _mm_unpacklo_epi32(p0, p1), t1 = _mm_unpacklo_epi32(p2, p3);
    const __m128i t2 = _mm_unpackhi_epi32(p0, p1), t3 = _mm_unpackhi_epi32(p2, p3);
    __m128i z4 = _mm_unpacklo_epi64(t0, t1), b4 = _mm_unpackhi_epi64(t0, t1);
    __m128i g4 = _mm_unpacklo_epi64(t2, t3), r4 = _mm_unpackhi_epi64(t2, t3);
    const __m128i four = _mm_slli_epi32(steps, 2);
    const __m128i dz4 = _mm_shuffle_epi32(four, 0x00), db4 = _mm_shuffle_epi32(four, 0x55);
    const __m128i dg4 = _mm_shuffle_epi32(four, 0xAA), dr4 = _mm_shuffle_epi32(four, 0xFF);

    // Groups of four from the left end, the last one masked to the span: it reads and rewrites
    // unchanged the cells up to x + 4, which is allowed only while they are this worker's own;
    // otherwise the last pixels go one by one. Few branches: spans are short and their widths vary.
    int groups = (xR - x + 3) >> 2;
    if (x + 4 * groups > right) groups = (xR - x) >> 2;
    for (; groups > 0; --groups, x += 4) {
        const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + x));
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(screen + x));
        const __m128i pass = _mm_and_si128(NearerMask(z4, stored), FirstLanesMask(xR - x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(depth + x), SelectBits(pass, z4, stored));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + x), SelectBits(pass, PackColours(b4, g4, r4), old));
        z4 = _mm_add_epi32(z4, dz4);
        b4 = _mm_add_epi32(b4, db4);
        g4 = _mm_add_epi32(g4, dg4);
        r4 = _mm_add_epi32(r4, dr4);
    }
    if (x >= xR) return;

    int32_t z = _mm_cvtsi128_si32(z4), b = _mm_cvtsi128_si32(b4), g = _mm_cvtsi128_si32(g4), rr = _mm_cvtsi128_si32(r4);
    alignas(16) int32_t d[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(d), steps);
    const int32_t dz = d[kZ], db = d[kBlue], dg = d[kGreen], dr = d[kRed];
    for (; x < xR; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            screen[x] = Clamp255(b >> 8) | Clamp255(g >> 8) << 8 | Clamp255(rr >> 8) << 16;
        }
        z += dz;
        b += db;
        g += dg;
        rr += dr;
    }
}

}  // namespace

void FillGouraudTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                         const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    WalkTriangleRows<GouraudEdge>(a, b, c, band.rowLo, band.rowHi,
                                  [&](int y, const GouraudEdge& e0, const GouraudEdge& e1) {
                                      FillGouraudSpan(y, e0.x >> 8, e0.values, e1.x >> 8, e1.values, band, target);
                                  });
}
