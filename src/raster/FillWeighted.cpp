// Weighted transparency (mode 19): every layer of the lit, textured mesh added with a weight by its rank among a pixel's nearest four.
//
// The triangle part is that of textured glass (GlassWalk.h, shared with mode 18); only the span
// differs. The depth buffer holds four float slots per pixel (slot 0 first), the four nearest
// depths in ascending order, prepared before the workers start and only read here. Row 0 is never
// drawn (the preparation leaves it out too), nor any row at or below the image's last.
//
// Sections: weights - span shading - entries
#include "raster/GlassWide.h"

namespace {

// ---- weights ----

// A layer matches slot k when its z lies within 1.1 of that slot's depth. Exactly one matching
// slot gives that slot's weight; none or several give the weight of the deep layers.
constexpr float kSlotWeight[4] = {0.8f, 0.5f, 0.3f, 0.2f};
constexpr float kDeepWeight = 0.1f;

// The four slots at the group's cells, one vector per slot.
inline void LoadGroupSlots(const float* slots, const PixelGroup& g, __m128 slot[4]) {
    #pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) slot[j] = _mm_loadu_ps(slots + size_t(g.cell[j]) * 4);
    _MM_TRANSPOSE4_PS(slot[0], slot[1], slot[2], slot[3]);
}

// ---- span shading ----

// The textured light (specular only where slot 0 alone matches) times the bilinear texture colour
// T times the weight w, each lane limited to 65535, rounded, shifted right by 8; the fourth lane
// uses T's red.
struct WeightedShade {
    static constexpr bool kTextured = true, kWide = true;
    const LightLanes* l;   // four-lane path only
    const LightVector* lights;
    const float* slots;
    uint32_t* screen;
    const uint32_t* texture;

    // The same on eight lanes (GlassWide.h).
    // The cache lines the shader will read at a queued cell, asked for when the span is queued.
    LUMENAR_WIDE void Prefetch(uint32_t cell) const { PrefetchCell(slots + size_t(cell) * 4, screen + cell); }

    LUMENAR_WIDE_RUN void Wide(const GlassQueue& q) const {
        const WideLights& w = WideLightsOf(lights);
        for (int first = 0; first < q.count; first += 8) {
            const WideGroup g = LoadWide(q, first);
            auto pixelSlots = [&](int j) { return _mm_loadu_ps(slots + size_t(g.cell[j]) * 4); };
            __m256 slot[4], match[4];
            TransposeHalves(Pair(pixelSlots(0), pixelSlots(4)), Pair(pixelSlots(1), pixelSlots(5)),
                            Pair(pixelSlots(2), pixelSlots(6)), Pair(pixelSlots(3), pixelSlots(7)), slot);
            #pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) match[k] = WideNearDepth(g.z, slot[k]);
            const __m256i count = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_castps_si256(match[0]), _mm256_castps_si256(match[1])),
                _mm256_add_epi32(_mm256_castps_si256(match[2]), _mm256_castps_si256(match[3])));
            const __m256 single = _mm256_castsi256_ps(_mm256_cmpeq_epi32(count, _mm256_set1_epi32(-1)));
            __m256 weight = _mm256_set1_ps(kDeepWeight);
            #pragma GCC unroll 4
            for (int k = 3; k >= 0; --k)
                weight = _mm256_blendv_ps(weight, _mm256_set1_ps(kSlotWeight[k]), _mm256_and_ps(single, match[k]));
            const __m256 front = _mm256_and_ps(single, match[0]);

            __m256 light[4], texel[3];
            WideLight<true>(g, front, w, light);
            WideBilinear(texture, g.u, g.v, texel);
            const __m256 limit = _mm256_set1_ps(65535.0f);
            __m256i channel[4];
            #pragma GCC unroll 4
            for (int c = 0; c < 4; ++c) {
                const __m256 value = _mm256_mul_ps(_mm256_mul_ps(light[c], texel[c < 3 ? c : 2]), weight);
                channel[c] = _mm256_srai_epi32(_mm256_cvtps_epi32(_mm256_min_ps(value, limit)), 8);
            }
            WideAddToScreen(screen, g, channel);
        }
    }

    void operator()(const PixelGroup& g) const {
        __m128 slot[4], match[4];
        LoadGroupSlots(slots, g, slot);
        #pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) match[k] = NearDepthMask(g.z, slot[k]);
        // Matches counted per lane (each mask is -1 where set).
        const __m128i count = _mm_add_epi32(
            _mm_add_epi32(_mm_castps_si128(match[0]), _mm_castps_si128(match[1])),
            _mm_add_epi32(_mm_castps_si128(match[2]), _mm_castps_si128(match[3])));
        const __m128 single = _mm_castsi128_ps(_mm_cmpeq_epi32(count, _mm_set1_epi32(-1)));
        __m128 weight = _mm_set1_ps(kDeepWeight);
        #pragma GCC unroll 4
        for (int k = 3; k >= 0; --k)
            weight = SelectBits(_mm_and_ps(single, match[k]), _mm_set1_ps(kSlotWeight[k]), weight);
        const __m128 front = _mm_and_ps(single, match[0]);

        __m128 light[4], texel[3];
        GlassLight<true>(g, front, *l, light);
        SampleBilinear(texture, g.u, g.v, texel);
        const __m128 limit = _mm_set1_ps(65535.0f);
        __m128i channel[4];
        #pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) {
            const __m128 value = _mm_mul_ps(_mm_mul_ps(light[c], texel[c < 3 ? c : 2]), weight);
            channel[c] = _mm_srai_epi32(_mm_cvtps_epi32(_mm_min_ps(value, limit)), 8);
        }
        AddToScreen(screen, g, PackChannels(channel[0], channel[1], channel[2], channel[3]));
    }
};

// Rows 1 .. H-1 of the band: row 0 is left as the frame was cleared.
inline WorkerBand WeightedRows(WorkerBand band, int height) {
    band.rowLo = std::max(band.rowLo, 1);
    band.rowHi = std::min(band.rowHi, height);
    return band;
}

}  // namespace

// ---- entries ----

void FillWeightedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                          const WorkerBand& band, const RasterTarget& target, uint32_t) {
    if (!SortAndAccept(v0, v1, v2, band)) return;
    LightLanes lanes;
    const WeightedShade shade{FourLaneLights(target.lights, &lanes), target.lights,
                              static_cast<const float*>(target.depth), target.screen, target.texture};
    WalkLayerTriangle<true>(v0, v1, v2, WeightedRows(band, target.height), target.width, shade);
}

void FillWeightedSpan(int y, const NormalSpanEnd& e0, const NormalSpanEnd& e1, const WorkerBand& band,
                      const RasterTarget& target) {
    LightLanes lanes;
    const WeightedShade shade{FourLaneLights(target.lights, &lanes), target.lights,
                              static_cast<const float*>(target.depth), target.screen, target.texture};
    WalkOneSpan(y, e0, e1, WeightedRows(band, target.height), target.width, shade);
}
