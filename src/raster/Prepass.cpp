// Pre-pass triangle walk shared by the depth pre-passes and the fragment count.
#include "raster/Prepass.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <emmintrin.h>

#include "raster/ScanConvert.h"

namespace {

// 22.10 edges with truncating slopes, float depths stepped by float quotients, rows yA .. yC-1,
// span ends by arithmetic shift. Row 0 is never touched. A span clipped at the left edge stops
// at clippedRightLimit (W - 1 for the depth passes, W for the fragment count); an unclipped one
// at W.
// Only the cells inside `window` are visited, each with exactly the depth the walk over the
// whole area gives it (depths are stepped across the columns left of the window), so the passes
// over the four quadrants together leave what one pass over the whole area leaves. Spans lie
// between the least and greatest vertex x and in rows yA .. yC-1, which gives the early exit.
template <class Visit>
void WalkPrepassTriangle(const int16_t x[3], const int16_t y[3], const float z[3], int width, int height,
                         int clippedRightLimit, const WorkerBand& window, Visit&& visit) {
    int o[3];
    SortOrderByY(y, o);
    const int xA = x[o[0]], xB = x[o[1]], xC = x[o[2]];
    const int yA = y[o[0]], yB = y[o[1]], yC = y[o[2]];
    const float zA = z[o[0]], zB = z[o[1]], zC = z[o[2]];
    if ((xA < 0 && xB < 0 && xC < 0) || (yA < 0 && yB < 0 && yC < 0)) return;
    if (yC <= window.rowLo || yA >= window.rowHi) return;
    if (std::max({xA, xB, xC}) <= window.colLo || std::min({xA, xB, xC}) >= window.colHi) return;
    const int lastRow = std::min(height, window.rowHi);

    auto slope = [](int d, int n) { return n != 0 ? (d * 1024) / n : 0; };
    auto depthSlope = [](float d, int n) { return n != 0 ? d / float(n) : 0.0f; };
    const int32_t sAC = slope(xC - xA, yC - yA), sAB = slope(xB - xA, yB - yA), sBC = slope(xC - xB, yC - yB);
    const float dAC = depthSlope(zC - zA, yC - yA), dAB = depthSlope(zB - zA, yB - yA);
    const float dBC = depthSlope(zC - zB, yC - yB);

    auto span = [&](int row, int xL, float zL, int xR, float zR) {
        if (row <= 0 || row >= height || row < window.rowLo || xL == xR) return;
        if (xL > xR) {
            std::swap(xL, xR);
            std::swap(zL, zR);
        }
        if (xL >= width || xR <= 0) return;
        const float dz = (zR - zL) / float(xR - xL);
        if (xL <= 0) {
            zL += float(-xL) * dz;
            xL = 0;
            xR = std::min(xR, clippedRightLimit);
        } else {
            xR = std::min(xR, width);
        }
        const size_t rowStart = size_t(row) * width;
        float zp = zL;
        int px = xL;
        for (const int skipEnd = std::min(xR, window.colLo); px < skipEnd; ++px) zp += dz;
        for (const int end = std::min(xR, window.colHi); px < end; ++px, zp += dz) visit(rowStart + px, zp);
    };

    int32_t xLong = xA * 1024, xShort = xA * 1024;
    float zLong = zA, zShort = zA;
    int row = yA;
    // Rows at or below H (or the window) draw nothing, and rows only grow: the walk can stop there.
    for (; row < yB && row < lastRow; ++row) {
        span(row, xLong >> 10, zLong, xShort >> 10, zShort);
        xLong += sAC;
        zLong += dAC;
        xShort += sAB;
        zShort += dAB;
    }
    if (yB >= lastRow) return;
    row = yB;
    xShort = xB * 1024;
    zShort = zB;
    for (; row < yC && row < lastRow; ++row) {
        span(row, xLong >> 10, zLong, xShort >> 10, zShort);
        xLong += sAC;
        zLong += dAC;
        xShort += sBC;
        zShort += dBC;
    }
}

}  // namespace

void DepthPrepassNearest(const int16_t x[3], const int16_t y[3], const float z[3], float* depth, int width,
                         int height, const WorkerBand& window) {
    // The smaller of the two, stored either way: a non-number z keeps the cell, as does an equal one
    // (z < d ? z : d, the processor's scalar minimum).
    WalkPrepassTriangle(x, y, z, width, height, width - 1, window, [depth](size_t cell, float zp) {
        const float stored = depth[cell];
        depth[cell] = zp < stored ? zp : stored;
    });
}

// An equal depth goes after the stored one, and the farthest of five falls out. Four lanes at
// once, without a branch: with the slots d ascending, slot i becomes max(d[i-1], min(z, d[i]))
// (slot 0 min(z, d[0])), where min(a, b) is a < b ? a : b and max(a, b) is a > b ? a : b. That is
// d[i-1] where z < d[i-1], else z where z < d[i], else d[i]: a later equal depth, and a
// non-number, keep the stored slots.
void DepthPrepassLayers(const int16_t x[3], const int16_t y[3], const float z[3], float* depthSlots, int width,
                        int height, const WorkerBand& window) {
    // Lane 0 of the shifted slots: minus infinity, which max never picks.
    const __m128 belowAll = _mm_castsi128_ps(_mm_cvtsi32_si128(int(0xFF800000u)));
    WalkPrepassTriangle(x, y, z, width, height, width - 1, window, [depthSlots, belowAll](size_t cell, float zp) {
        float* d = depthSlots + cell * 4;
        const __m128 slots = _mm_loadu_ps(d);
        const __m128 before = _mm_or_ps(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(slots), 4)), belowAll);
        _mm_storeu_ps(d, _mm_max_ps(before, _mm_min_ps(_mm_set1_ps(zp), slots)));
    });
}

// Sixteen ones and sixteen zeros: the sixteen bytes from 16 - n on add 1 to the first n cells.
alignas(16) constexpr uint8_t kFirstOnes[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The pre-pass walk with x alone (no depth is stepped), rows above the window passed over at once
// by the same 32-bit wrapping sums as stepping them, and long spans counted sixteen cells at a time.
void CountFragments(const int16_t x[3], const int16_t y[3], uint8_t* counts, int width, int height,
                    const WorkerBand& window) {
    int o[3];
    SortOrderByY(y, o);
    const int xA = x[o[0]], xB = x[o[1]], xC = x[o[2]];
    const int yA = y[o[0]], yB = y[o[1]], yC = y[o[2]];
    if ((xA < 0 && xB < 0 && xC < 0) || (yA < 0 && yB < 0 && yC < 0)) return;
    if (yC <= window.rowLo || yA >= window.rowHi) return;
    if (std::max({xA, xB, xC}) <= window.colLo || std::min({xA, xB, xC}) >= window.colHi) return;
    const int lastRow = std::min(height, window.rowHi);
    // Rows before this one draw nothing: row 0 never, nor rows above the window.
    const int firstRow = std::max(1, window.rowLo);

    auto slope = [](int d, int n) { return n != 0 ? (d * 1024) / n : 0; };
    const uint32_t sAC = uint32_t(slope(xC - xA, yC - yA)), sAB = uint32_t(slope(xB - xA, yB - yA));
    const uint32_t sBC = uint32_t(slope(xC - xB, yC - yB));
    const __m128i one = _mm_set1_epi8(1);

    auto span = [&](int row, int xL, int xR) {
        if (xL == xR) return;
        if (xL > xR) std::swap(xL, xR);
        if (xL >= width || xR <= 0) return;
        xL = std::max({xL, 0, window.colLo});
        xR = std::min({xR, width, window.colHi});
        if (xL >= xR) return;
        uint8_t* cell = counts + size_t(row) * width;
        int px = xL;
        if (xR - xL < 16 && xL + 16 <= width) {
            // A short span in one group of sixteen cells of its own row: 1 added to its first
            // xR - xL, 0 to the rest, which are written back as they were.
            __m128i* group = reinterpret_cast<__m128i*>(cell + xL);
            const __m128i add = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirstOnes + 16 - (xR - xL)));
            _mm_storeu_si128(group, _mm_adds_epu8(_mm_loadu_si128(group), add));
            return;
        }
        for (; px + 16 <= xR; px += 16) {
            __m128i* group = reinterpret_cast<__m128i*>(cell + px);
            _mm_storeu_si128(group, _mm_adds_epu8(_mm_loadu_si128(group), one));
        }
        for (; px < xR; ++px) cell[px] += cell[px] < 255;
    };
    // Edge x after stepping from row `from` to row `to` (to >= from), as repeated 32-bit sums.
    auto stepped = [](uint32_t x0, uint32_t step, int from, int to) { return x0 + step * uint32_t(to - from); };

    uint32_t xLong = uint32_t(xA * 1024);
    int row = std::max(yA, firstRow);
    if (row < yB && row < lastRow) {
        uint32_t xShort = stepped(uint32_t(xA * 1024), sAB, yA, row);
        xLong = stepped(xLong, sAC, yA, row);
        for (; row < yB && row < lastRow; ++row, xLong += sAC, xShort += sAB)
            span(row, int32_t(xLong) >> 10, int32_t(xShort) >> 10);
    }
    if (yB >= lastRow) return;
    row = std::max(yB, firstRow);
    xLong = stepped(uint32_t(xA * 1024), sAC, yA, row);
    uint32_t xShort = stepped(uint32_t(xB * 1024), sBC, yB, row);
    for (; row < yC && row < lastRow; ++row, xLong += sAC, xShort += sBC)
        span(row, int32_t(xLong) >> 10, int32_t(xShort) >> 10);
}
