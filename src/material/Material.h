// Materials and lights: texture, bump map, random generator, texture coordinates, lights and maps.
#pragma once
#include <cstdint>
#include "base/Base.h"
#include "raster/Raster.h"  // LightVector, the per-pixel fillers' light format

struct LightSource {
    float direction[3];   // x, y, z (view space), normalised before the maps are built
    uint16_t diffuse[3];  // blue, green, red
    uint16_t ambient[3];
    uint16_t specular[3];
};

struct MaterialState {
    alignas(16) uint32_t textureImage[kImageCells];    // 0x00RRGGBB, texel (u, v) at v*512 + u
    alignas(16) uint8_t bumpMap[kImageCells];          // heights, cell (x, y) at y*512 + x
    alignas(16) uint32_t lightMap[kImageCells];        // black until first built
    alignas(16) uint32_t environmentMap[kImageCells];  // top byte 0xFF
    LightSource lights[3];
    LightVector lightVectors[3];
    alignas(16) float shadowLightDirection[4];
    alignas(16) float spotLightPosition[4];
    uint16_t randomSeed;
    bool fixedClockSeed;  // --seed: SeedRandomFromClock uses clockSeed instead of the clock
    uint16_t clockSeed;
};

extern MaterialState gMaterial;

// Start-up values: seed 0, initial light tables (not yet normalised), images cleared.
void ResetMaterial();

int32_t RandomInRange(int lo, int hi);
void SeedRandomFromClock();
void GenerateTexture();
void BuildBumpMap();
// Moves the texture picture so that texel (c, r) receives the old texel (c + dx, r + dy); rows move
// first, then columns, and texels no old texel reaches keep their contents.
void ScrollTexture(int dx, int dy);
// Writes vertexCount + 1 texture coordinates from the vertex positions by "tex. mapp.".
void GenerateTextureCoordinates();

uint32_t LightColour(const LightSource& light, double t);
void BuildLightMap();
void BuildEnvironmentMap();
void RandomizeLights();
void RandomizeShadowLight();
// Start-up light steps: normalise the shadow direction, the three light directions and the three
// LightVector directions, then build the environment map.
void PrepareLightsAtStartUp();
