// The three lights, their float copy for the per-pixel fillers, and the light and environment maps.
//
// Sections: normalising / LightColour / BuildLightMap / BuildEnvironmentMap /
// random lights.
#include "material/Material.h"
#include <cmath>
#include <cstring>
#include <emmintrin.h>

// ---- normalising ----

namespace {

// Scales v (three or four components) by the fast reciprocal square root of its squared
// length. A zero vector (the random lights can draw one) has no direction: it is left as it
// is rather than filled with non-numbers.
void NormalizeLanes(float* v, int lanes) {
    float lengthSquared = (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2];
    if (lanes == 4) lengthSquared += v[3] * v[3];
    const float scale = FastRsqrt(lengthSquared);
    if (!(lengthSquared > 0.0f) || !std::isfinite(scale)) return;
    for (int k = 0; k < lanes; ++k) v[k] *= scale;
}

void NormalizeLightDirections() {
    for (LightSource& light : gMaterial.lights) NormalizeLanes(light.direction, 3);
}

void NormalizeLightVectorDirections() {
    for (LightVector& vector : gMaterial.lightVectors) NormalizeLanes(vector.direction, 4);
}

}  // namespace

// ---- LightColour ----

namespace {

// One light's channel weights, converted once so the map builders pay only for the arithmetic.
struct LightTerms {
    long double specular[3], diffuse[3], ambient[3], sum[3];
    double specularD[3], diffuseD[3], ambientD[3], scaleD[3];  // scaleD = specular / sum, 0 for a black channel
};

LightTerms TermsOf(const LightSource& light) {
    LightTerms terms;
    for (int k = 0; k < 3; ++k) {
        const uint32_t sum = uint32_t(light.ambient[k]) + light.specular[k] + light.diffuse[k];
        terms.specular[k] = terms.specularD[k] = light.specular[k];
        terms.diffuse[k] = terms.diffuseD[k] = light.diffuse[k];
        terms.ambient[k] = terms.ambientD[k] = light.ambient[k];
        terms.sum[k] = sum;
        terms.scaleD[k] = sum ? double(light.specular[k]) / sum : 0.0;
    }
    return terms;
}

// The channel value in extended precision, rounded to nearest with halves to even.
[[gnu::noinline]] int64_t ExactChannel(const LightTerms& terms, int k, double factor) {
    if (terms.sum[k] == 0) return 0;  // an all-zero channel stays black instead of dividing by zero
    const long double t = factor;
    long double s = t * t;
    s *= s;
    s *= s;
    const long double value =
        (s * terms.specular[k] + t * terms.diffuse[k] + terms.ambient[k]) * terms.specular[k] / terms.sum[k];
    return std::llrint(value);
}

// The same channels evaluated in double precision first. Double and extended results differ
// by far less than kTieMargin, so whenever the double value is not that close to a half the
// two round to the same integer; only near-halves (and values out of the fast range) are
// recomputed in extended precision. The result is the extended-precision one in every case.
inline uint32_t ColourOf(const LightTerms& terms, double t) {
    constexpr double kTieMargin = 1e-6;
    constexpr double kFastLimit = 1e6;
    double s = t * t;
    s *= s;
    s *= s;
    uint32_t colour = 0;
    for (int k = 0; k < 3; ++k) {
        const double value = (s * terms.specularD[k] + t * terms.diffuseD[k] + terms.ambientD[k]) * terms.scaleD[k];
        int64_t rounded;
        if (value > -kFastLimit && value < kFastLimit) {
            rounded = _mm_cvtsd_si32(_mm_set_sd(value));
            const double distance = std::fabs(value - double(rounded));
            if (std::fabs(distance - 0.5) < kTieMargin) rounded = ExactChannel(terms, k, t);
        } else {
            rounded = ExactChannel(terms, k, t);
        }
        colour |= (uint32_t(rounded) & 0xFFu) << (8 * k);
    }
    return colour;
}

}  // namespace

uint32_t LightColour(const LightSource& light, double t) { return ColourOf(TermsOf(light), t); }

namespace {

// Per-byte maximum of the three lights' rows, with the given top byte.
void CombineRows(uint32_t* destination, const uint32_t (*lightRows)[kImageSize], uint32_t topByte) {
    const __m128i top = _mm_set1_epi32(int(topByte));
    for (int c = 0; c < kImageSize; c += 4) {
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(lightRows[0] + c));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(lightRows[1] + c));
        const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(lightRows[2] + c));
        const __m128i m = _mm_or_si128(_mm_max_epu8(_mm_max_epu8(a, b), d), top);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + c), m);
    }
}

float MapCoordinate(int index) { return float(index - kImageSize / 2) / 256.0f; }

}  // namespace

// ---- BuildLightMap ----

// A lit unit sphere seen from the front. Outside the unit disc the normal is longer than 1,
// and a light whose dot product reaches 1 there gives nothing, like one facing away.
void BuildLightMap() {
    LightTerms terms[3];
    for (int l = 0; l < 3; ++l) terms[l] = TermsOf(gMaterial.lights[l]);
    float columnX[kImageSize];
    for (int c = 0; c < kImageSize; ++c) columnX[c] = MapCoordinate(c);
    alignas(16) uint32_t lightRows[3][kImageSize];
    float normalZ[kImageSize];
    for (int r = 0; r < kImageSize; ++r) {
        const float y = MapCoordinate(r);
        for (int c = 0; c < kImageSize; ++c) {
            const float x = columnX[c];
            normalZ[c] = -std::sqrt(std::fabs(x * x + y * y - 1.0f));
        }
        for (int l = 0; l < 3; ++l) {
            const float* dir = gMaterial.lights[l].direction;
            const float dy = dir[1] * y;
            for (int c = 0; c < kImageSize; ++c) {
                const float t = (dir[0] * columnX[c] + dy) + dir[2] * normalZ[c];
                lightRows[l][c] = (t > 0.0f && t < 1.0f) ? ColourOf(terms[l], t) : 0u;
            }
        }
        CombineRows(gMaterial.lightMap + r * kImageSize, lightRows, 0u);
    }
}

// ---- BuildEnvironmentMap ----

namespace {

constexpr int kHighlightReach = 256;  // a light's square spans -256..256 around its centre
constexpr int kDiscRadiusSquared = kHighlightReach * kHighlightReach;
constexpr uint32_t kNotComputed = 0xFFFFFFFFu;  // LightColour never sets the top byte

// A light's colour inside its square depends only on a^2 + b^2, so each distinct squared
// distance is evaluated once per build. Beyond the disc t is clamped to 0: one floor colour.
struct HighlightCache {
    uint32_t colourBySquaredDistance[3][kDiscRadiusSquared + 1];  // kNotComputed until evaluated
};

HighlightCache gHighlightCache;

uint32_t HighlightColour(const LightTerms& terms, int l, int squaredDistance) {
    uint32_t& cached = gHighlightCache.colourBySquaredDistance[l][squaredDistance];
    if (cached == kNotComputed) {
        const float d = std::sqrt(float(squaredDistance));
        float t = (256.0f - d) * 1.05f / 256.0f;
        t = t >= 1.0f ? 1.0f : (t <= 0.0f ? 0.0f : t);
        cached = ColourOf(terms, t);
    }
    return cached;
}

}  // namespace

void BuildEnvironmentMap() {
    std::memset(gHighlightCache.colourBySquaredDistance, 0xFF, sizeof gHighlightCache.colourBySquaredDistance);
    // Offsets of each column and row from each light's highlight centre; the rounding is
    // done once per column and row, exactly as it would be per texel.
    int offsetX[3][kImageSize], offsetY[3][kImageSize];
    LightTerms terms[3];
    uint32_t floorColour[3];
    for (int l = 0; l < 3; ++l) {
        const float* dir = gMaterial.lights[l].direction;
        for (int i = 0; i < kImageSize; ++i) {
            const float centred = float(i - kImageSize / 2);
            // A non-number or a huge offset rounds to INT32_MIN, outside every highlight square.
            offsetX[l][i] = RoundNearest(centred - 256.0f * dir[0]);
            offsetY[l][i] = RoundNearest(centred - 256.0f * dir[1]);
        }
        terms[l] = TermsOf(gMaterial.lights[l]);
        floorColour[l] = ColourOf(terms[l], 0.0);
    }

    alignas(16) uint32_t lightRows[3][kImageSize];
    for (int r = 0; r < kImageSize; ++r) {
        for (int l = 0; l < 3; ++l) {
            uint32_t* out = lightRows[l];
            const int b = offsetY[l][r];
            if (b < -kHighlightReach || b > kHighlightReach) {
                std::memset(out, 0, sizeof lightRows[l]);
                continue;
            }
            for (int c = 0; c < kImageSize; ++c) {
                const int a = offsetX[l][c];
                if (a < -kHighlightReach || a > kHighlightReach) {
                    out[c] = 0;
                    continue;
                }
                const int q = a * a + b * b;
                out[c] = q > kDiscRadiusSquared ? floorColour[l] : HighlightColour(terms[l], l, q);
            }
        }
        CombineRows(gMaterial.environmentMap + r * kImageSize, lightRows, 0xFF000000u);
    }
}

// ---- random lights ----

void RandomizeLights() {
    SeedRandomFromClock();
    for (LightSource& light : gMaterial.lights) {
        light.direction[0] = float(RandomInRange(0, 800) - 400) / 400.0f;
        light.direction[1] = float(RandomInRange(0, 800) - 400) / 400.0f;
        light.direction[2] = -(float(RandomInRange(0, 1000)) / 500.0f);
        for (uint16_t& s : light.specular) s = uint16_t(RandomInRange(220, 255));
        RandomInRange(220, 255);  // a fourth specular draw that no channel uses; later draws follow it
        for (int k = 0; k < 3; ++k) light.diffuse[k] = uint16_t(RandomInRange(100, light.specular[k]));
        for (int k = 0; k < 3; ++k) light.ambient[k] = uint16_t(RandomInRange(1, light.diffuse[k]));
    }

    for (int l = 0; l < 3; ++l) {
        const LightSource& light = gMaterial.lights[l];
        LightVector& vector = gMaterial.lightVectors[l];
        vector.direction[0] = light.direction[0];
        vector.direction[1] = light.direction[1];
        vector.direction[2] = -std::fabs(light.direction[2]);
        vector.direction[3] = 0.0f;
        NormalizeLanes(vector.direction, 4);
        for (int k = 0; k < 3; ++k) {
            vector.diffuse[k] = float(light.diffuse[k] / 2);
            vector.ambient[k] = float(light.ambient[k] / 2);
            vector.specular[k] = float(light.specular[k]);
        }
        vector.diffuse[3] = vector.ambient[3] = vector.specular[3] = 0.0f;
    }

    NormalizeLightDirections();
    BuildLightMap();
    BuildEnvironmentMap();
}

void RandomizeShadowLight() {
    SeedRandomFromClock();
    gMaterial.spotLightPosition[0] = float(RandomInRange(-1000, 1000));
    gMaterial.spotLightPosition[1] = float(RandomInRange(-1000, 1000));
    // z is whatever the last normalisation left, so it drifts from one press to the next.
    gMaterial.shadowLightDirection[0] = float(RandomInRange(0, 255)) / 255.0f;
    gMaterial.shadowLightDirection[1] = float(RandomInRange(0, 255)) / 255.0f;
    NormalizeLanes(gMaterial.shadowLightDirection, 4);
}

void PrepareLightsAtStartUp() {
    NormalizeLanes(gMaterial.shadowLightDirection, 4);
    NormalizeLightDirections();
    NormalizeLightVectorDirections();
    BuildEnvironmentMap();
}
