// Planar shadow filler of mode 0: darkens the pixels under a shadow triangle once per frame, marked in the shadow mask.
//
// Formats: edge x in 16.16 with truncating slopes ((x_end - x_start) * 65536) / rows, kept in 64
// bits: shadow points are saturated to 16 bits, so a difference reaches 65535 and its product
// 2^32; in 64 bits the slope is the 32-bit one wherever that does not overflow. Fill rule: rows
// yA .. yC-1 but never row 0, columns xL .. xR-1 over the whole render area; no depth test or write.
#include <algorithm>
#include <emmintrin.h>
#include "raster/ScanConvert.h"

namespace {

// Pixels xL .. xR-1 of row y that are not yet marked lose the shadow amounts (saturating at 0)
// and become marked, so overlapping shadow triangles darken a pixel only once.
void FillShadowSpan(int y, int x0, int x1, uint32_t colour, const RasterTarget& target, uint8_t* mask) {
    const int width = target.width;
    if (y <= 0 || y >= target.height) return;
    SpanEnds s;
    if (!OrderSpan(x0, x1, 0, width, &s)) return;
    ClipSpan(&s, 0, width);
    const size_t row = size_t(y) * size_t(width);
    uint32_t* screen = target.screen + row;
    uint8_t* marked = mask + row;
    const __m128i amount = _mm_cvtsi32_si128(int32_t(colour));
    for (int x = s.xL; x < s.xR; ++x) {
        if (marked[x]) continue;
        marked[x] = 1;
        screen[x] = uint32_t(_mm_cvtsi128_si32(_mm_subs_epu8(_mm_cvtsi32_si128(int32_t(screen[x])), amount)));
    }
}

inline int64_t ShadowSlope(int dx, int rows) { return rows != 0 ? (int64_t(dx) * 65536) / rows : 0; }

}  // namespace

void FillShadowTriangle(const int16_t x[3], const int16_t y[3], uint32_t colour, const RasterTarget& target,
                        uint8_t* shadowMask) {
    if (!target.screen || !shadowMask) return;
    int o[3];
    SortOrderByY(y, o);
    const int xA = x[o[0]], xB = x[o[1]], xC = x[o[2]];
    const int yA = y[o[0]], yB = y[o[1]], yC = y[o[2]];
    if ((xA < 0 && xB < 0 && xC < 0) || (yA < 0 && yB < 0 && yC < 0)) return;

    const int64_t sAC = ShadowSlope(xC - xA, yC - yA), sAB = ShadowSlope(xB - xA, yB - yA);
    const int64_t sBC = ShadowSlope(xC - xB, yC - yB);
    // Rows above 1 draw nothing: the edges jump over them, k steps being k additions exactly.
    const int height = target.height;
    const int64_t xStartA = int64_t(xA) * 65536;
    int row = std::max(yA, 1);
    int64_t xLong = xStartA + sAC * (row - yA), xShort = xStartA + sAB * (row - yA);
    for (; row < yB && row < height; ++row, xLong += sAC, xShort += sAB)
        FillShadowSpan(row, int(xLong >> 16), int(xShort >> 16), colour, target, shadowMask);
    row = std::max(yB, 1);
    xLong = xStartA + sAC * (row - yA);
    xShort = int64_t(xB) * 65536 + sBC * (row - yB);
    for (; row < yC && row < height; ++row, xLong += sAC, xShort += sBC)
        FillShadowSpan(row, int(xLong >> 16), int(xShort >> 16), colour, target, shadowMask);
}
