// The lights, their float copy, and the light and environment maps.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include "material/Material.h"

namespace {

// Checks the light set-up and the two maps made from it against slow, direct evaluations of the
// same formulas. ReferenceLightTexel and ReferenceEnvironmentTexel compute one texel from the
// current gMaterial.lights, and ExpectMapsMatchReference compares both whole maps with them, so
// the maps must have been built after the last change to the lights. LightColour is used by both
// references and is therefore checked on its own, with fixed cases and a sweep. Tests start from
// ResetMaterial because all of them share gMaterial, and those with random lights fix the clock
// seed so that the draws can be repeated.
uint32_t Channel(uint32_t colour, int k) { return (colour >> (8 * k)) & 0xFF; }

uint32_t MaxChannels(uint32_t a, uint32_t b)
{
    // Each channel is taken on its own, so the result can mix both inputs: 0x0005FFFF and
    // 0x00100203 give 0x0010FFFF. The top byte is dropped and stays 0.
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k)
        out |= std::max(Channel(a, k), Channel(b, k)) << (8 * k);
    return out;
}

// Per-texel evaluation of both maps straight from their definitions.
uint32_t ReferenceLightTexel(int c, int r)
{
    const float x = float(c - 256) / 256.0f, y = float(r - 256) / 256.0f;
    // The absolute value keeps the root defined outside the unit disc. At texel (0, 0), x = y = -1
    // gives |1 + 1 - 1| = 1 and z = -1.
    const float z = -std::sqrt(std::fabs(x * x + y * y - 1.0f));
    uint32_t out = 0;
    for (const LightSource& light : gMaterial.lights) {
        // The maps are compared for exact equality, so the order of the float additions matters;
        // another grouping could round differently.
        const float t = (light.direction[0] * x + light.direction[1] * y) + light.direction[2] * z;
        // Both ends are excluded: a light at exactly full strength adds nothing here, while the
        // environment map clamps it to 1 and keeps it.
        if (t > 0.0f && t < 1.0f)
            out = MaxChannels(out, LightColour(light, t));
    }
    return out;
}

uint32_t ReferenceEnvironmentTexel(int c, int r)
{
    uint32_t out = 0;
    for (const LightSource& light : gMaterial.lights) {
        // Offsets are rounded to whole texels before the distance is taken, so the disc is centred
        // on a texel even when 256 times the direction is not whole.
        const long a = std::lrint(float(c - 256) - 256.0f * light.direction[0]);
        const long b = std::lrint(float(r - 256) - 256.0f * light.direction[1]);
        if (a < -256 || a > 256 || b < -256 || b > 256)
            continue;
        const float d = std::sqrt(float(a * a + b * b));
        // The factor 1.05 gives the spot a flat core: at d = 12, 244 * 1.05 / 256 is just over 1
        // and is clamped, at d = 13 it is about 0.997. Beyond d = 256 the value is clamped to 0,
        // yet the light still adds its colour for 0, so the whole square around it is tinted.
        const float t = std::clamp((256.0f - d) * 1.05f / 256.0f, 0.0f, 1.0f);
        out = MaxChannels(out, LightColour(light, t));
    }
    return out | 0xFF000000u;
}

void ExpectMapsMatchReference()
{
    for (int r = 0; r < kImageSize; ++r)
        for (int c = 0; c < kImageSize; ++c) {
            // A fatal assertion ends the comparison at the first wrong texel instead of printing
            // one failure for each.
            ASSERT_EQ(gMaterial.lightMap[r * kImageSize + c], ReferenceLightTexel(c, r)) << "light map " << c << "," << r;
            ASSERT_EQ(gMaterial.environmentMap[r * kImageSize + c], ReferenceEnvironmentTexel(c, r))
                << "environment map " << c << "," << r;
        }
}

bool IsUnit(const float* v, int lanes)
{
    // With four lanes the last one counts towards the length too, so a stray value there would
    // fail the check.
    float sum = 0;
    for (int k = 0; k < lanes; ++k)
        sum += v[k] * v[k];
    return std::fabs(std::sqrt(sum) - 1.0f) < 1e-3f;
}

TEST(LightColour, ChannelsFromTheWeightedSum)
{
    LightSource tie{};   // blue 9/6 and green 1/2 sit on halves; red is wider than a byte
    tie.specular[0] = 3; tie.ambient[0] = 3;
    tie.specular[1] = 1; tie.ambient[1] = 1;
    tie.specular[2] = 300;
    const LightSource black{};
    LightSource nearHalf{};   // 147 * 2 / 196 is exactly 1.5, but 147 * (2 / 196.0) is just below
    nearHalf.specular[0] = 2; nearHalf.ambient[0] = 147; nearHalf.diffuse[0] = 47;

    ResetMaterial();
    const LightSource light0 = gMaterial.lights[0];
    struct Case { const LightSource* light; double t; uint32_t expected; };
    // At t = 1 the weights add up to the sum they are divided by, which leaves the specular colour
    // itself. For tie at t = 0, blue is 3 * 3 / 6 = 1.5 and becomes 2, while green is 1 * 1 / 2 =
    // 0.5 and becomes 0. At t = 1 its red is 300, and 300 - 256 = 44 = 0x2C. The black light has a
    // sum of 0 and must still give 0.
    const Case cases[] = {
        {&light0, 1.0, 0x0005FFFF},   // the specular colour
        {&light0, 0.0, 0x00033B0C},   // ambient * specular / sum, rounded
        {&light0, 0.5, 0x00035121},
        {&tie, 0.0, 0x00000002},      // halves to even
        {&tie, 1.0, 0x002C0103},      // low byte of 300
        {&black, 0.5, 0x00000000},
        {&nearHalf, 0.0, 0x00000002},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LightColour(*c.light, c.t), c.expected) << "t = " << c.t;
}

// The weighted sum written out once in extended precision, as the reference for a sweep.
uint32_t PlainLightColour(const LightSource& light, double factor)
{
    const long double t = factor;
    // The eighth power by repeated squaring. It weights the specular part, so that part fades much
    // faster than the diffuse one, which is weighted by t itself.
    const long double s = ((t * t) * (t * t)) * ((t * t) * (t * t));
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        // The division below needs a sum above 0. The sweep uses only lights from RandomizeLights,
        // whose ambient values are drawn from 1 upwards.
        const long double sum = (long double)light.ambient[k] + light.specular[k] + light.diffuse[k];
        const long double value = (s * light.specular[k] + t * light.diffuse[k] + light.ambient[k]) * light.specular[k] / sum;
        out |= (uint32_t(std::llrint(value)) & 0xFF) << (8 * k);
    }
    return out;
}

TEST(LightColour, MatchesExtendedPrecisionOverASweep)
{
    ResetMaterial();
    gMaterial.fixedClockSeed = true;
    for (uint16_t seed : {1, 777, 40000}) {
        gMaterial.clockSeed = seed;
        RandomizeLights();
        for (const LightSource& light : gMaterial.lights)
            for (int step = 0; step <= 8192; ++step) {
                const double t = step / 8192.0;
                ASSERT_EQ(LightColour(light, t), PlainLightColour(light, t)) << "seed " << seed << " t " << t;
                // The second series runs from 0 to about 0.9994 in steps that are not binary
                // fractions, so it reaches factors with full float mantissas that step / 8192 does
                // not.
                const float tf = float(step) * 0.000122f;
                ASSERT_EQ(LightColour(light, tf), PlainLightColour(light, tf)) << "seed " << seed << " t " << tf;
            }
    }
}

TEST(Lights, StartUpNormalisesAndBuildsOnlyTheEnvironmentMap)
{
    ResetMaterial();
    // State before the start-up call. This 1 in the fourth lane is checked again afterwards, since
    // normalising must touch the directions only.
    EXPECT_EQ(gMaterial.lightVectors[0].specular[3], 1.0f);
    EXPECT_EQ(gMaterial.lightVectors[1].diffuse[0], 32.0f);
    EXPECT_EQ(gMaterial.spotLightPosition[2], -900.0f);
    PrepareLightsAtStartUp();

    EXPECT_TRUE(IsUnit(gMaterial.shadowLightDirection, 4));
    EXPECT_NEAR(gMaterial.shadowLightDirection[2], 1.0f / std::sqrt(1.5f), 1e-3f);
    for (int l = 0; l < 3; ++l) {
        EXPECT_TRUE(IsUnit(gMaterial.lights[l].direction, 3)) << l;
        EXPECT_TRUE(IsUnit(gMaterial.lightVectors[l].direction, 4)) << l;
    }
    EXPECT_EQ(gMaterial.lightVectors[0].specular[3], 1.0f);

    // The light map stays empty after start-up, so a caller that wants it has to call
    // BuildLightMap.
    for (int i = 0; i < kImageCells; ++i)
        ASSERT_EQ(gMaterial.lightMap[i], 0u);
    const uint32_t centre = gMaterial.environmentMap[256 * kImageSize + 256];
    EXPECT_EQ(centre >> 24, 0xFFu);
    // Light 0 points along -z, so its spot is centred here with d = 0 and a factor clamped to 1,
    // which gives 0x0005FFFF. The other lights can only raise a channel, hence 255 for the first
    // two and at least 5 for the third.
    EXPECT_EQ(Channel(centre, 0), 255u);   // light 0 at full strength: at least its specular
    EXPECT_EQ(Channel(centre, 1), 255u);
    EXPECT_GE(Channel(centre, 2), 5u);
    // The corner lies in light 0's square but outside its disc: light 0's faint floor.
    EXPECT_EQ(gMaterial.environmentMap[0], 0xFF000000u | LightColour(gMaterial.lights[0], 0.0));
    // A sample is enough here; other tests compare each texel.
    for (int r = 0; r < kImageSize; r += 7)
        for (int c = 0; c < kImageSize; c += 3)
            ASSERT_EQ(gMaterial.environmentMap[r * kImageSize + c], ReferenceEnvironmentTexel(c, r)) << c << "," << r;
}

TEST(Lights, LightMapLeavesOutLightsAtOrBeyondFullStrength)
{
    ResetMaterial();   // directions not normalised: light 0 is exactly (0, 0, -1)
    // Both maps are built by hand because ResetMaterial is not followed by the start-up call,
    // which would normalise the directions.
    BuildLightMap();
    BuildEnvironmentMap();
    // Texel (0, 0) is outside the unit disc with normal (-1, -1, -1): the three dot products
    // are 1, 2 and 0, so no light contributes.
    EXPECT_EQ(gMaterial.lightMap[0], 0u);
    // One column in, light 0's dot product drops below 1 and it shows.
    const float x = -255.0f / 256.0f;
    // With y = -1 the root reduces to |x|, exactly 255 / 256 or about 0.996, which is just inside
    // the open range.
    const float t0 = std::sqrt(std::fabs(x * x + 1.0f - 1.0f));
    EXPECT_EQ(gMaterial.lightMap[1], LightColour(gMaterial.lights[0], t0));
    ExpectMapsMatchReference();
}

TEST(Lights, RandomLightsFollowTheDrawOrder)
{
    ResetMaterial();
    gMaterial.fixedClockSeed = true;
    gMaterial.clockSeed = 0x5A17;
    RandomizeLights();

    // Restarts the generator from the value RandomizeLights was given, so the draws below repeat
    // its sequence. It is set once for all three lights; a draw added, left out or moved would put
    // everything after it out of step.
    gMaterial.randomSeed = 0x5A17;
    for (int l = 0; l < 3; ++l) {
        const LightSource& light = gMaterial.lights[l];
        const LightVector& vector = gMaterial.lightVectors[l];
        const float x = float(RandomInRange(0, 800) - 400) / 400.0f;
        const float y = float(RandomInRange(0, 800) - 400) / 400.0f;
        // x and y span -1 to 1, but z spans -2 to 0, so the light never points towards positive z.
        const float z = -float(RandomInRange(0, 1000)) / 500.0f;
        const float length = std::sqrt(x * x + y * y + z * z);
        EXPECT_NEAR(light.direction[0], x / length, 1e-3f) << l;
        EXPECT_NEAR(light.direction[1], y / length, 1e-3f) << l;
        EXPECT_NEAR(light.direction[2], z / length, 1e-3f) << l;
        EXPECT_NEAR(vector.direction[2], z / length, 1e-3f) << l;
        EXPECT_LE(vector.direction[2], 0.0f);
        EXPECT_TRUE(IsUnit(vector.direction, 4)) << l;

        int specular[3];
        for (int& s : specular)
            s = RandomInRange(220, 255);
        // A fourth specular draw is made and its value not used. It has to be repeated here or the
        // diffuse draws would start one place too early.
        RandomInRange(220, 255);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(light.specular[k], specular[k]) << l << "/" << k;
        // Each draw is bounded by the one before it for the same channel, so ambient <= diffuse <=
        // specular holds.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(light.diffuse[k], RandomInRange(100, specular[k])) << l << "/" << k;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(light.ambient[k], RandomInRange(1, light.diffuse[k])) << l << "/" << k;
        for (int k = 0; k < 3; ++k) {
            // Halved as integers before the conversion: a diffuse value of 101 gives 50.0, not
            // 50.5.
            EXPECT_EQ(vector.diffuse[k], float(light.diffuse[k] / 2));
            EXPECT_EQ(vector.ambient[k], float(light.ambient[k] / 2));
            EXPECT_EQ(vector.specular[k], float(light.specular[k]));
        }
        EXPECT_EQ(vector.direction[3], 0.0f);
        EXPECT_EQ(vector.diffuse[3], 0.0f);
        EXPECT_EQ(vector.ambient[3], 0.0f);
        EXPECT_EQ(vector.specular[3], 0.0f);   // entry 0's start-up 1 is gone
    }
    ExpectMapsMatchReference();
}

TEST(Lights, ZeroDirectionStaysZero)
{
    ResetMaterial();
    // Dividing by a length of 0 would give NaN, which equals nothing and would fail the checks
    // below.
    gMaterial.lights[1].direction[0] = gMaterial.lights[1].direction[1] = gMaterial.lights[1].direction[2] = 0.0f;
    for (float& lane : gMaterial.lightVectors[1].direction)
        lane = 0.0f;
    PrepareLightsAtStartUp();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(gMaterial.lights[1].direction[k], 0.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(gMaterial.lightVectors[1].direction[k], 0.0f);
    // Start-up has built only the environment map, and the comparison needs both. In the light map
    // the zero direction gives a dot product of 0 and adds nothing; in the environment map the
    // light sits at the centre.
    BuildLightMap();
    ExpectMapsMatchReference();
}

TEST(Lights, ShadowLightZDriftsFromPressToPress)
{
    ResetMaterial();
    PrepareLightsAtStartUp();
    // With the clock seed fixed, each press starts the generator from the same place.
    gMaterial.fixedClockSeed = true;
    gMaterial.clockSeed = 0x0042;

    float z[3];
    for (float& zk : z) {
        RandomizeShadowLight();
        zk = gMaterial.shadowLightDirection[2];
        EXPECT_TRUE(IsUnit(gMaterial.shadowLightDirection, 4));
    }
    // Every press draws the same x and y; only z carries over, so it shrinks press by press.
    EXPECT_LT(z[1], z[0]);
    EXPECT_LT(z[2], z[1]);

    // Repeats the draws of one press in their order: the two spot light coordinates first, then
    // the shadow direction's x and y, which lie between 0 and 1.
    gMaterial.randomSeed = 0x0042;
    const float spotX = float(RandomInRange(-1000, 1000));
    const float spotY = float(RandomInRange(-1000, 1000));
    const float x = float(RandomInRange(0, 255)) / 255.0f;
    const float y = float(RandomInRange(0, 255)) / 255.0f;
    EXPECT_EQ(gMaterial.spotLightPosition[0], spotX);
    EXPECT_EQ(gMaterial.spotLightPosition[1], spotY);
    EXPECT_EQ(gMaterial.spotLightPosition[2], -900.0f);
    ASSERT_GT(x + y, 0.0f);   // the chosen seed gives a real sideways component
    // z is not drawn but taken from the press before, so the length for the third press uses z[1].
    const float length = std::sqrt(x * x + y * y + z[1] * z[1]);
    EXPECT_NEAR(gMaterial.shadowLightDirection[0], x / length, 1e-3f);
    EXPECT_NEAR(z[2], z[1] / length, 1e-3f);
}

} // namespace
