// Line and node routines: the one-colour run line and rectangle outline, the Gouraud line, the textured line, the nodes.
//
// Sections: run walk | DrawLine2D and DrawRectangleOutline | DrawGouraudLine | DrawTexturedLine | DrawNodes
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <emmintrin.h>
#include <type_traits>
#include <utility>

#include "base/Base.h"
#include "raster/Raster.h"

namespace {

constexpr uint32_t kNodeColour = 0x00FFFFFF;

// ---- run walk ----

// The pixels of one row's run from column a to column b: a alone when a = b.
inline int RunLength(int a, int b) { return a == b ? 1 : std::abs(b - a); }

// Calls visit(x, y) for the pixels of a line in run order: rows from the upper endpoint down to
// the lower one, each row's run from left to right. The slope is 16.16 over (rows + 1) and c starts
// half a pixel in, so the runs join up and the last row's run stops just short of the lower x.
// With a row table (one byte per row, nonzero = drawn) only the rows it marks are visited; the
// others are stepped over with the values the whole walk has there: c exactly, and skipped(k)
// hears how many pixels such a row holds, so that a walk with values stepped per pixel steps
// them as often. A pixel of a marked row thus gets the same values as from the walk over all rows.
template <class Skipped, class Visit>
inline void WalkLineRunsInRows(int x0, int y0, int x1, int y1, const uint8_t* rowDrawn, Skipped&& skipped,
                               Visit&& visit) {
    auto run = [&](int a, int b, int y) {
        if (rowDrawn && !rowDrawn[y]) {
            skipped(RunLength(a, b));
            return;
        }
        if (a == b) {
            visit(a, y);
            return;
        }
        const int hi = std::max(a, b);
        for (int x = std::min(a, b); x < hi; ++x) visit(x, y);
    };
    if (y0 == y1) {
        run(x0, x1, y0);
        return;
    }
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    // 64-bit so that a difference of the full 16-bit range times 65536 cannot overflow.
    const int64_t slope = (int64_t(x1 - x0) * 65536) / (y1 - y0 + 1);
    int64_t c = int64_t(x0) * 65536 + 32767;
    for (int y = y0; y <= y1; ++y) {
        const int64_t n = c + slope;
        run(int(c >> 16), int(n >> 16), y);
        c = n;
    }
}

template <class Visit>
inline void WalkLineRuns(int x0, int y0, int x1, int y1, Visit&& visit) {
    WalkLineRunsInRows(x0, y0, x1, y1, nullptr, [](int) {}, visit);
}

// Four float lanes rounded to nearest and limited to 0..255, lanes b, g, r, 4th into bytes 0..3.
// The limit is applied before converting so that huge lanes saturate instead of wrapping.
inline uint32_t PackColourLanes(__m128 c) {
    c = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i i = _mm_cvtps_epi32(c);
    const __m128i w = _mm_packs_epi32(i, i);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
}

}  // namespace

// ---- DrawLine2D and DrawRectangleOutline ----

void DrawLine2D(uint32_t* image, int rowWidth, int x0, int y0, int x1, int y1, uint32_t colour) {
    assert(x0 >= 0 && x1 >= 0 && y0 >= 0 && y1 >= 0 && x0 < rowWidth && x1 < rowWidth);
    WalkLineRuns(x0, y0, x1, y1, [&](int x, int y) { image[size_t(y) * rowWidth + x] = colour; });
}

void DrawLine2DInRows(uint32_t* image, int rowWidth, int x0, int y0, int x1, int y1, uint32_t colour,
                      const uint8_t* rowDrawn) {
    assert(x0 >= 0 && x1 >= 0 && y0 >= 0 && y1 >= 0 && x0 < rowWidth && x1 < rowWidth);
    auto plot = [&](int x, int y) { image[size_t(y) * rowWidth + x] = colour; };
    if (rowDrawn) WalkLineRunsInRows(x0, y0, x1, y1, rowDrawn, [](int) {}, plot);
    else WalkLineRuns(x0, y0, x1, y1, plot);
}

void DrawRectangleOutline(uint32_t* image, int rowWidth, int x1, int y1, int x2, int y2, uint32_t colour) {
    // Bottom, right, top, left: together they cover every pixel of the border, corners included.
    DrawLine2D(image, rowWidth, x2, y2, x1, y2, colour);
    DrawLine2D(image, rowWidth, x2, y2, x2, y1, colour);
    DrawLine2D(image, rowWidth, x2, y1, x1, y1, colour);
    DrawLine2D(image, rowWidth, x1, y2, x1, y1, colour);
}

// ---- DrawGouraudLine ----

// Depth is tested, never written, so lines do not hide each other.
void DrawGouraudLine(int x0, int y0, const float colour0[4], float z0, int x1, int y1, const float colour1[4], float z1,
                     const RasterTarget& target) {
    DrawGouraudLineInRows(x0, y0, colour0, z0, x1, y1, colour1, z1, target, nullptr);
}

void DrawGouraudLineInRows(int x0, int y0, const float colour0[4], float z0, int x1, int y1, const float colour1[4],
                           float z1, const RasterTarget& target, const uint8_t* rowDrawn) {
    assert(x0 >= 0 && x1 >= 0 && y0 >= 0 && y1 >= 0);
    assert(x0 < target.width && x1 < target.width && y0 < target.height && y1 < target.height);
    // The upper end starts the walk; endpoint 0 on equal rows.
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        std::swap(colour0, colour1);
        std::swap(z0, z1);
    }
    __m128 c = _mm_loadu_ps(colour0);
    float z = z0;
    __m128 dc = _mm_setzero_ps();
    float dz = 0.0f;
    const int m = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    if (m > 0) {
        const float r = FastRcp(float(m));
        dc = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(colour1), c), _mm_set1_ps(r));
        dz = (z1 - z0) * r;
    }
    uint32_t* screen = target.screen;
    const float* depth = static_cast<const float*>(target.depth);
    const int width = target.width;
    // Colour and depth are sums of their steps, one per pixel: the pixels of rows not drawn step them too.
    auto step = [&] {
        c = _mm_add_ps(c, dc);
        z += dz;
    };
    auto visit = [&](int x, int y) {
        const size_t cell = size_t(y) * width + x;
        if (z < depth[cell]) screen[cell] = PackColourLanes(c);
        step();
    };
    // Without a table the walk is the plain one, so the whole-area loop carries no row test.
    if (!rowDrawn) {
        WalkLineRuns(x0, y0, x1, y1, visit);
        return;
    }
    WalkLineRunsInRows(
        x0, y0, x1, y1, rowDrawn,
        [&](int pixels) {
            for (int i = 0; i < pixels; ++i) step();
        },
        visit);
}

// ---- DrawTexturedLine ----

// z, u and v are 24.8 along the line; the walk steps one pixel along the longer axis (y for the
// steep and vertical lines, x otherwise) and the other coordinate by a 24.8 step, which covers the
// vertical, horizontal, diagonal, steep and shallow cases alike. End 1's pixel is never drawn.
void DrawTexturedLine(int x0, int y0, int z0, int u0, int v0, int x1, int y1, int z1, int u1, int v1,
                      const RasterTarget& target) {
    DrawTexturedLineInRows(x0, y0, z0, u0, v0, x1, y1, z1, u1, v1, target, nullptr);
}

// With a row table only the pixels of the rows it marks are drawn; every value still steps at
// every pixel, so those get exactly the values of the whole line.
void DrawTexturedLineInRows(int x0, int y0, int z0, int u0, int v0, int x1, int y1, int z1, int u1, int v1,
                            const RasterTarget& target, const uint8_t* rowDrawn) {
    const int width = target.width, height = target.height;
    if (x0 < 0 || y0 < 0 || x1 < 0 || y1 < 0) return;
    if (x0 > width - 1 || x1 > width - 1 || y0 > height - 1 || y1 > height - 1) return;

    const bool alongY = std::abs(x1 - x0) < std::abs(y1 - y0);
    if (alongY ? y1 < y0 : x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        std::swap(z0, z1);
        std::swap(u0, u1);
        std::swap(v0, v1);
    }
    const int n = alongY ? y1 - y0 : x1 - x0;
    if (n == 0) return;

    const int32_t sx = alongY ? ((x1 - x0) * 256) / n : 256;
    const int32_t sy = alongY ? 256 : ((y1 - y0) * 256) / n;
    const int32_t dz = ((z1 - z0) * 256) / n, du = ((u1 - u0) * 256) / n, dv = ((v1 - v0) * 256) / n;
    int32_t px = x0 * 256, py = y0 * 256, z = z0 * 256, u = u0 * 256, v = v0 * 256;

    uint32_t* screen = target.screen;
    int32_t* depth = static_cast<int32_t*>(target.depth);
    const uint32_t* image = target.image;
    auto walk = [&](auto everyRow) {
        for (int k = 0; k < n; ++k) {
            const int row = py >> 8;
            if (everyRow || rowDrawn[row]) {
                const size_t cell = size_t(row) * width + (px >> 8);
                if (z < depth[cell]) {
                    depth[cell] = z;
                    // The texel number wraps modulo the image size, negative coordinates included.
                    screen[cell] = image[uint32_t((v >> 8) * kImageSize + (u >> 8)) & kImageCellMask];
                }
            }
            px += sx;
            py += sy;
            z += dz;
            u += du;
            v += dv;
        }
    };
    if (rowDrawn) walk(std::false_type{});
    else walk(std::true_type{});
}

// ---- DrawNodes ----

void DrawNodes(const float* viewVertices, int count, const RasterTarget& target) {
    const int width = target.width, height = target.height;
    for (int i = 0; i < count; ++i) {
        // Out-of-range and non-number positions convert to INT_MIN and fall outside.
        const int x = RoundNearest(viewVertices[3 * i]), y = RoundNearest(viewVertices[3 * i + 1]);
        if (x >= 0 && x < width && y >= 0 && y < height) target.screen[size_t(y) * width + x] = kNodeColour;
    }
}
