// Bump and texture filler of mode 8: the bump-displaced environment texel times the texture texel.
//
// Formats: x and z in 24.8, edge steps truncating; u, v, ex, ey in 24.8 on the edges with the
// per-row step round(d / (dy / 255)) in exact single precision (about 255/256 of the difference
// over the edge); per pixel every step, z included, is round((right - left) / n) in single
// precision. The texture is sampled at the bump map's coordinates: the second coordinate pair
// equals the first and would be stepped identically. Bump map and texture are rings of 262144
// cells; the environment lookup is transposed (ex selects the row, ey the column) and range-tested.
// Fill rule: rows yA .. yC-1 inside the band, columns xL .. xR-1, strictly-nearer integer depth.
#include <emmintrin.h>
#include "base/Base.h"
#include "raster/BumpEdge.h"

namespace {

// The bumped environment texel times the texture texel at the bump coordinates. Off the map the
// pixel is black and the texture is not read.
inline uint32_t BumpTexturedColour(__m128i whole, const BumpImages& images) {
    uint32_t cell, e;
    if (!BumpedEnvironmentIndex(whole, images.bump, &cell, &e)) return 0u;
    return MultiplyTexelBytes(images.environment[e], images.texture[cell]);
}

}  // namespace

[[gnu::flatten]] void FillBumpTexturedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                              const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    WalkBumpTriangle<LaneSlope::Division, BumpTexturedColour>(v0, v1, v2, band, target);
}
