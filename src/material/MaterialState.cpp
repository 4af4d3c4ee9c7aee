// The material record (images, lights, random generator) and its start-up values.
#include "material/Material.h"

#include <cstring>

MaterialState gMaterial;

namespace {

constexpr LightSource kInitialLights[3] = {
    {{0.0f, 0.0f, -1.0f}, {51, 71, 11}, {15, 99, 17}, {255, 255, 5}},
    {{-0.5f, -0.5f, -1.0f}, {1, 255, 1}, {1, 1, 1}, {255, 255, 255}},
    {{0.5f, 0.5f, -1.0f}, {13, 1, 1}, {70, 30, 70}, {25, 255, 255}},
};

// The per-pixel table has its own start-up colours; it follows the light records only once
// the lights are randomised. Entry 0's specular carries a 1 in its fourth lane.
constexpr LightVector kInitialLightVectors[3] = {
    {{0.0f, 0.0f, -1.0f, 0.0f}, {50, 49, 44, 0}, {30, 41, 30, 0}, {255, 255, 5, 1}},
    {{-0.5f, -0.5f, -1.0f, 0.0f}, {32, 27, 17, 0}, {1, 1, 1, 0}, {255, 255, 255, 0}},
    {{0.5f, 0.5f, -1.0f, 0.0f}, {13, 1, 1, 0}, {7, 3, 7, 0}, {25, 255, 255, 0}},
};

constexpr float kInitialShadowLightDirection[4] = {0.5f, 0.5f, 1.0f, 0.0f};
constexpr float kInitialSpotLightPosition[4] = {-500.0f, -500.0f, -900.0f, 0.0f};

}  // namespace

void ResetMaterial() {
    std::memset(gMaterial.textureImage, 0, sizeof gMaterial.textureImage);
    std::memset(gMaterial.bumpMap, 0, sizeof gMaterial.bumpMap);
    std::memset(gMaterial.lightMap, 0, sizeof gMaterial.lightMap);
    std::memset(gMaterial.environmentMap, 0, sizeof gMaterial.environmentMap);
    std::memcpy(gMaterial.lights, kInitialLights, sizeof kInitialLights);
    std::memcpy(gMaterial.lightVectors, kInitialLightVectors, sizeof kInitialLightVectors);
    std::memcpy(gMaterial.shadowLightDirection, kInitialShadowLightDirection, sizeof kInitialShadowLightDirection);
    std::memcpy(gMaterial.spotLightPosition, kInitialSpotLightPosition, sizeof kInitialSpotLightPosition);
    gMaterial.randomSeed = 0;
    gMaterial.fixedClockSeed = false;
    gMaterial.clockSeed = 0;
}
