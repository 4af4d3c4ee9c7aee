// Pre-pass triangle walk shared by the depth pre-passes and the fragment count.
#include "raster/Prepass.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "raster/ScanConvert.h"

namespace {

// 22.10 edges with truncating slopes, float depths stepped by float quotients, rows yA .. yC-1,
// span ends by arithmetic shift. Row 0 is never touched. A span clipped at the left edge stops
// at clippedRightLimit (W - 1 for the depth passes, W for the fragment count); an unclipped one
// at W.
template <class Visit>
void WalkPrepassTriangle(const int16_t x[3], const int16_t y[3], const float z[3], int width, int height,
                         int clippedRightLimit, Visit&& visit) {
    int o[3];
    SortOrderByY(y, o);
    const int xA = x[o[0]], xB = x[o[1]], xC = x[o[2]];
    const int yA = y[o[0]], yB = y[o[1]], yC = y[o[2]];
    const float zA = z[o[0]], zB = z[o[1]], zC = z[o[2]];
    if ((xA < 0 && xB < 0 && xC < 0) || (yA < 0 && yB < 0 && yC < 0)) return;

    auto slope = [](int d, int n) { return n != 0 ? (d * 1024) / n : 0; };
    auto depthSlope = [](float d, int n) { return n != 0 ? d / float(n) : 0.0f; };
    const int32_t sAC = slope(xC - xA, yC - yA), sAB = slope(xB - xA, yB - yA), sBC = slope(xC - xB, yC - yB);
    const float dAC = depthSlope(zC - zA, yC - yA), dAB = depthSlope(zB - zA, yB - yA);
    const float dBC = depthSlope(zC - zB, yC - yB);

    auto span = [&](int row, int xL, float zL, int xR, float zR) {
        if (row <= 0 || row >= height || xL == xR) return;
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
        for (int px = xL; px < xR; ++px, zp += dz) visit(rowStart + px, zp);
    };

    int32_t xLong = xA * 1024, xShort = xA * 1024;
    float zLong = zA, zShort = zA;
    int row = yA;
    // Rows at or below H draw nothing, and rows only grow: the walk can stop there.
    for (; row < yB && row < height; ++row) {
        span(row, xLong >> 10, zLong, xShort >> 10, zShort);
        xLong += sAC;
        zLong += dAC;
        xShort += sAB;
        zShort += dAB;
    }
    if (yB >= height) return;
    row = yB;
    xShort = xB * 1024;
    zShort = zB;
    for (; row < yC && row < height; ++row) {
        span(row, xLong >> 10, zLong, xShort >> 10, zShort);
        xLong += sAC;
        zLong += dAC;
        xShort += sBC;
        zShort += dBC;
    }
}

}  // namespace

void DepthPrepassNearest(const int16_t x[3], const int16_t y[3], const float z[3], float* depth, int width,
                         int height) {
    WalkPrepassTriangle(x, y, z, width, height, width - 1, [depth](size_t cell, float zp) {
        if (zp < depth[cell]) depth[cell] = zp;
    });
}

// An equal depth goes after the stored one, and the farthest of five falls out.
void DepthPrepassLayers(const int16_t x[3], const int16_t y[3], const float z[3], float* depthSlots, int width,
                        int height) {
    WalkPrepassTriangle(x, y, z, width, height, width - 1, [depthSlots](size_t cell, float zp) {
        float* d = depthSlots + cell * 4;
        if (!(zp < d[3])) return;
        int slot = 3;
        while (slot > 0 && zp < d[slot - 1]) {
            d[slot] = d[slot - 1];
            --slot;
        }
        d[slot] = zp;
    });
}

void CountFragments(const int16_t x[3], const int16_t y[3], uint8_t* counts, int width, int height) {
    const float noDepth[3] = {0.0f, 0.0f, 0.0f};
    WalkPrepassTriangle(x, y, noDepth, width, height, width, [counts](size_t cell, float) {
        if (counts[cell] < 255) ++counts[cell];
    });
}
