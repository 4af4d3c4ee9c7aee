// Double texture filler of mode 7: the environment map at the normal times the texture, byte by byte.
//
// Formats: x and z in 24.8 with truncating direct steps; u, v, ex, ey in 24.8 on the edges with
// the per-row step round(d * 255 * rcp(dy)) (fast reciprocal, so an attribute covers about 255/256
// of its difference), and per pixel round((right - left) / n) in exact single precision. Both
// images are read as rings of 262144 texels (no range test); ex selects the column, ey the row.
// Fill rule: rows yA .. yC-1 inside the band, columns xL .. xR-1, strictly-nearer integer depth.
#include <emmintrin.h>
#include "base/Base.h"
#include "raster/BumpEdge.h"

namespace {

inline void FillDoubleTexturedSpan(int y, const BumpEnd& e0, const BumpEnd& e1, const WorkerBand& band, const RasterTarget& target) {
    BumpSpan s;
    if (!SetUpBumpSpan<LaneSlope::FastReciprocal>(e0, e1, band, target.width, &s)) return;
    const int xEnd = s.xEnd;
    int x = s.x;
    int32_t z = s.z;
    const int32_t zStep = s.zStep;
    const __m128i stepLanes = s.laneStep;
    __m128i attributes = s.lanes;

    const size_t row = size_t(y) * size_t(target.width);
    int32_t* depth = static_cast<int32_t*>(target.depth) + row;
    uint32_t* screen = target.screen + row;
    const uint32_t* environment = target.environment;
    const uint32_t* texture = target.texture;
    const __m128i ringMask = _mm_set1_epi32(int32_t(kImageCellMask));
    for (; x < xEnd; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            // Both indices in one pair of lanes: (V >> 8, EY >> 8) * 512 + (U >> 8, EX >> 8).
            const __m128i whole = _mm_srai_epi32(attributes, 8);
            const __m128i low = _mm_shuffle_epi32(whole, _MM_SHUFFLE(3, 1, 2, 0));    // U, EX, V, EY
            const __m128i high = _mm_shuffle_epi32(whole, _MM_SHUFFLE(3, 1, 3, 1));   // V, EY, ...
            const __m128i index = _mm_and_si128(_mm_add_epi32(_mm_slli_epi32(high, 9), low), ringMask);
            uint32_t t = texture[uint32_t(_mm_cvtsi128_si32(index))];
            uint32_t e = environment[uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 0x55)))];
            screen[x] = MultiplyTexelBytes(e, t) | 0xFF000000u;
        }
        attributes = _mm_add_epi32(attributes, stepLanes);
        z += zStep;
    }
}

}  // namespace

[[gnu::flatten]] void FillDoubleTexturedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                                const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    WalkBumpTriangle<LaneSlope::FastReciprocal, FillDoubleTexturedSpan>(v0, v1, v2, band, target);
}
