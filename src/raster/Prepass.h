// Pre-pass walks: the nearest depth, the four nearest depths and the fragment count per pixel.
//
// Each takes one triangle as three screen positions (and float depths) and writes a W x H
// buffer of its own: rows 1 .. H-1, since row 0 is never touched.
#pragma once
#include <cstdint>
#include <climits>
#include "raster/Raster.h"

// The window of a pass over the whole area.
constexpr WorkerBand kEveryCell{0, INT32_MAX, 0, INT32_MAX, false};

// Keeps the smaller of the cell and the interpolated depth (one float per pixel).
// Each pass visits only the cells inside `window`, each with the value the pass over the whole
// area gives it: four passes over the four quadrants leave what one pass leaves.
void DepthPrepassNearest(const int16_t x[3], const int16_t y[3], const float z[3], float* depth, int width,
                         int height, const WorkerBand& window = kEveryCell);
// Each pixel keeps its four nearest depths in ascending order (four float slots per pixel).
void DepthPrepassLayers(const int16_t x[3], const int16_t y[3], const float z[3], float* depthSlots, int width,
                        int height, const WorkerBand& window = kEveryCell);
// Adds one to the count of every covered pixel inside `window`, stopping at 255.
void CountFragments(const int16_t x[3], const int16_t y[3], uint8_t* counts, int width, int height,
                    const WorkerBand& window = kEveryCell);
