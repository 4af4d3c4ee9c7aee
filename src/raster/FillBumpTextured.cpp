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

inline void FillBumpTexturedSpan(int y, const BumpEnd& e0, const BumpEnd& e1, const WorkerBand& band, const RasterTarget& target) {
    BumpSpan s;
    if (!SetUpBumpSpan<LaneSlope::Division>(e0, e1, band, target.width, &s)) return;
    const int xEnd = s.xEnd;
    int x = s.x;
    int32_t z = s.z;
    const int32_t zStep = s.zStep;
    const __m128i stepLanes = s.laneStep;
    __m128i attributes = s.lanes;

    const size_t row = size_t(y) * size_t(target.width);
    int32_t* depth = static_cast<int32_t*>(target.depth) + row;
    uint32_t* screen = target.screen + row;
    const uint8_t* bump = target.bump;
    const uint32_t* environment = target.environment;
    const uint32_t* texture = target.texture;
    for (; x < xEnd; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            uint32_t i;
            const int e = BumpedEnvironmentIndex(_mm_srai_epi32(attributes, 8), bump, &i);
            // Off the map the pixel is black and the texture is not read.
            screen[x] = e >= 0 ? MultiplyTexelBytes(environment[e], texture[i & kImageCellMask]) : 0u;
        }
        attributes = _mm_add_epi32(attributes, stepLanes);
        z += zStep;
    }
}

}  // namespace

[[gnu::flatten]] void FillBumpTexturedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                              const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    WalkBumpTriangle<LaneSlope::Division, FillBumpTexturedSpan>(v0, v1, v2, band, target);
}
