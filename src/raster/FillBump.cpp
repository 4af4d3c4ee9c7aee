// Bump filler of mode 4: the environment map looked up at the normal displaced by the bump slope.
//
// Formats: x and z in 24.8 with truncating direct steps; u, v, ex, ey in 24.8 on the edges with
// the per-row step round(d * 255 * rcp(dy)) (fast reciprocal, so an attribute covers about 255/256
// of its difference), and per pixel round((right - left) / n) in exact single precision. The
// bump map is one ring of 262144 cells; the lookup is transposed: ex selects the row, ey the column.
// Fill rule: rows yA .. yC-1 inside the band, columns xL .. xR-1, strictly-nearer integer depth.
#include <emmintrin.h>
#include "base/Base.h"
#include "raster/BumpEdge.h"

namespace {

inline void FillBumpSpan(int y, const BumpEnd& e0, const BumpEnd& e1, const WorkerBand& band, const RasterTarget& target) {
    BumpSpan s;
    if (!SetUpBumpSpan<LaneSlope::FastReciprocal>(e0, e1, band, target.width, &s)) return;
    const int xEnd = s.xEnd;
    int x = s.x;
    int32_t z = s.z;
    const int32_t zStep = s.zStep;
    const __m128i stepLanes = s.laneStep;

    // The four accumulators stay in one vector, stepped by one 32-bit addition per pixel; the
    // pixel reads their integer parts.
    const size_t row = size_t(y) * size_t(target.width);
    int32_t* depth = static_cast<int32_t*>(target.depth) + row;
    uint32_t* screen = target.screen + row;
    const uint8_t* bump = target.bump;
    const uint32_t* environment = target.environment;
    __m128i attributes = s.lanes;
    for (; x < xEnd; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            uint32_t i;
            const int e = BumpedEnvironmentIndex(_mm_srai_epi32(attributes, 8), bump, &i);
            screen[x] = e >= 0 ? environment[e] : 0u;
        }
        attributes = _mm_add_epi32(attributes, stepLanes);
        z += zStep;
    }
}

}  // namespace

[[gnu::flatten]] void FillBumpTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                      const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    WalkBumpTriangle<LaneSlope::FastReciprocal, FillBumpSpan>(v0, v1, v2, band, target);
}
