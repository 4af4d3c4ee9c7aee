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

// Both indices in one pair of lanes: (V, EY) * 512 + (U, EX) on the rings; the environment texel
// times the texture texel, the fourth byte set.
inline uint32_t DoubleTexturedColour(__m128i whole, const BumpImages& images) {
    const __m128i low = _mm_shuffle_epi32(whole, _MM_SHUFFLE(3, 1, 2, 0));    // U, EX, V, EY
    const __m128i high = _mm_shuffle_epi32(whole, _MM_SHUFFLE(3, 1, 3, 1));   // V, EY, ...
    const __m128i index =
        _mm_and_si128(_mm_add_epi32(_mm_slli_epi32(high, 9), low), _mm_set1_epi32(int32_t(kImageCellMask)));
    const uint32_t t = images.texture[uint32_t(_mm_cvtsi128_si32(index))];
    const uint32_t e = images.environment[uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 0x55)))];
    return MultiplyTexelBytes(e, t) | 0xFF000000u;
}

}  // namespace

[[gnu::flatten]] void FillDoubleTexturedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                                const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    WalkBumpTriangle<LaneSlope::FastReciprocal, DoubleTexturedColour>(v0, v1, v2, band, target);
}
