// Glass fillers of modes 17 (lit glass) and 18 (lit glass times the bilinear texture): every layer added onto the picture.
//
// Walk and formats as the Phong fillers (NormalWalk.h): 22.10 edge x, float32 depth, normal and
// texture coordinates stepped by float sums; rows yA .. yC-1, columns xL .. xR-1 clipped to the
// worker's quadrant. There is no depth test and no depth write: the float depth buffer holds the
// nearest depth of every pixel, and a layer within 1.1 of it is a front layer, the only one that
// gets the specular term. The triangle part of mode 18 is also that of weighted transparency.
//
// Sections: plain glass - textured glass - entries (and the held queue)
#include "raster/GlassWide.h"

namespace {

// ---- plain glass ----

// Mode 17: the light L rounded to integers (it lies within 0 .. 255 already).
struct GlassShade {
    static constexpr bool kTextured = false, kWide = true;
    const LightLanes* l;   // four-lane path only
    const LightVector* lights;
    const float* depth;
    uint32_t* screen;

    // The cache lines the shader will read at a queued cell, asked for when the span is queued.
    LUMENAR_WIDE void Prefetch(uint32_t cell) const { PrefetchCell(depth + cell, screen + cell); }

    LUMENAR_WIDE_RUN void Wide(const GlassQueue& q) const {
        const WideLights& w = WideLightsOf(lights);
        for (int first = 0; first < q.count; first += 8) {
            const WideGroup g = LoadWide(q, first);
            __m256 light[4];
            WideLight<false>(g, WideFront(depth, g), w, light);
            __m256i channel[4];
            #pragma GCC unroll 4
            for (int c = 0; c < 4; ++c) channel[c] = _mm256_cvtps_epi32(light[c]);
            WideAddToScreen(screen, g, channel);
        }
    }

    void operator()(const PixelGroup& g) const {
        const __m128 front = NearDepthMask(g.z, LoadGroupDepth(depth, g));
        __m128 light[4];
        GlassLight<false>(g, front, *l, light);
        AddToScreen(screen, g,
                    PackChannels(_mm_cvtps_epi32(light[0]), _mm_cvtps_epi32(light[1]), _mm_cvtps_epi32(light[2]),
                                 _mm_cvtps_epi32(light[3])));
    }
};

// ---- textured glass ----

// Mode 18: the textured light L times the bilinear texture colour T, rounded and shifted right by
// 8; the fourth lane is L's fourth times T's red.
struct TexturedGlassShade {
    static constexpr bool kTextured = true, kWide = true;
    const LightLanes* l;   // four-lane path only
    const LightVector* lights;
    const float* depth;
    uint32_t* screen;
    const uint32_t* texture;

    // The cache lines the shader will read at a queued cell, asked for when the span is queued.
    LUMENAR_WIDE void Prefetch(uint32_t cell) const { PrefetchCell(depth + cell, screen + cell); }

    LUMENAR_WIDE_RUN void Wide(const GlassQueue& q) const {
        const WideLights& w = WideLightsOf(lights);
        for (int first = 0; first < q.count; first += 8) {
            const WideGroup g = LoadWide(q, first);
            __m256 light[4], texel[3];
            WideLight<true>(g, WideFront(depth, g), w, light);
            WideBilinear(texture, g.u, g.v, texel);
            __m256i channel[4];
            #pragma GCC unroll 4
            for (int c = 0; c < 4; ++c)
                channel[c] = _mm256_srai_epi32(_mm256_cvtps_epi32(_mm256_mul_ps(light[c], texel[c < 3 ? c : 2])), 8);
            WideAddToScreen(screen, g, channel);
        }
    }

    void operator()(const PixelGroup& g) const {
        const __m128 front = NearDepthMask(g.z, LoadGroupDepth(depth, g));
        __m128 light[4], texel[3];
        GlassLight<true>(g, front, *l, light);
        SampleBilinear(texture, g.u, g.v, texel);
        __m128i channel[4];
        #pragma GCC unroll 4
        for (int c = 0; c < 4; ++c)
            channel[c] = _mm_srai_epi32(_mm_cvtps_epi32(_mm_mul_ps(light[c], texel[c < 3 ? c : 2])), 8);
        AddToScreen(screen, g, PackChannels(channel[0], channel[1], channel[2], channel[3]));
    }
};

}  // namespace

// ---- entries ----

constinit thread_local HeldLayers gHeldLayers{};

void FlushLayerQueue() { FlushHeldLayers(gHeldLayers); }

void FillGlassTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                       const WorkerBand& band, const RasterTarget& target, uint32_t) {
    if (!SortAndAccept(v0, v1, v2, band)) return;
    LightLanes lanes;
    const GlassShade shade{FourLaneLights(target.lights, &lanes), target.lights, static_cast<const float*>(target.depth),
                           target.screen};
    WalkLayerTriangle<false>(v0, v1, v2, band, target.width, shade);
}

void FillGlassSpan(int y, const NormalSpanEnd& e0, const NormalSpanEnd& e1, const WorkerBand& band,
                   const RasterTarget& target) {
    LightLanes lanes;
    const GlassShade shade{FourLaneLights(target.lights, &lanes), target.lights, static_cast<const float*>(target.depth),
                           target.screen};
    WalkOneSpan(y, e0, e1, band, target.width, shade);
}

void FillGlassTexturedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                               const WorkerBand& band, const RasterTarget& target, uint32_t) {
    if (!SortAndAccept(v0, v1, v2, band)) return;
    LightLanes lanes;
    const TexturedGlassShade shade{FourLaneLights(target.lights, &lanes), target.lights,
                                   static_cast<const float*>(target.depth), target.screen, target.texture};
    WalkLayerTriangle<true>(v0, v1, v2, band, target.width, shade);
}

void FillGlassTexturedSpan(int y, const NormalSpanEnd& e0, const NormalSpanEnd& e1, const WorkerBand& band,
                           const RasterTarget& target) {
    LightLanes lanes;
    const TexturedGlassShade shade{FourLaneLights(target.lights, &lanes), target.lights,
                                   static_cast<const float*>(target.depth), target.screen, target.texture};
    WalkOneSpan(y, e0, e1, band, target.width, shade);
}
