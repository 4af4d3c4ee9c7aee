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

// The bumped environment texel, black off the map.
inline uint32_t BumpColour(__m128i whole, const BumpImages& images) {
    uint32_t cell, e;
    return BumpedEnvironmentIndex(whole, images.bump, &cell, &e) ? images.environment[e] : 0u;
}

}  // namespace

[[gnu::flatten]] void FillBumpTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                      const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    WalkBumpTriangle<LaneSlope::FastReciprocal, BumpColour>(v0, v1, v2, band, target);
}
