// The tea-set patch tables (Martin Newell's tea set, 1975), generated at build time from data/teaset/.
#pragma once
#include <cstdint>

// Sixteen one-based control point numbers per patch, four rows of four; points as x, y, z.
extern const uint16_t kTeapotPatches[32][16];
extern const float kTeapotPoints[306][3];
extern const uint16_t kTeacupPatches[26][16];
extern const float kTeacupPoints[251][3];
extern const uint16_t kTeaspoonPatches[16][16];
extern const float kTeaspoonPoints[256][3];
