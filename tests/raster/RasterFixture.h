// Shared test fixture for the fillers: a small render target with its images, bands and vertex helpers.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>
#include "material/Material.h"
#include "pipeline/Pipeline.h"
#include "raster/LayerQueue.h"
#include "raster/Raster.h"

// The shading paths this processor runs: the four-lane one always, the eight-lane one where the
// processor has AVX2. Each selects its path for the scope and restores the detected one.
inline std::vector<ShadingPath> PathsHere() {
    if (DetectShadingPath() == ShadingPath::Avx2) return {ShadingPath::Sse3, ShadingPath::Avx2};
    return {ShadingPath::Sse3};
}
struct UsePath {
    explicit UsePath(ShadingPath p) { SetShadingPath(p); }
    ~UsePath() { SetShadingPath(DetectShadingPath()); }
};
inline const char* PathName(ShadingPath p) { return p == ShadingPath::Avx2 ? "AVX2" : "SSE3"; }

// A W x H render target (W a multiple of 4, H even) with depth room for four floats per pixel,
// a second depth buffer, the three 512 x 512 images and the bump map. Starts cleared for the
// integer modes with a black screen.
struct RasterFixture {
    int width, height;
    std::vector<uint32_t> screen;
    std::vector<uint32_t> depthCells;   // read as int32 or float by mode
    std::vector<float> secondDepth;
    std::vector<uint32_t> image, texture, environment;
    std::vector<uint8_t> bump;
    LightVector lights[3] = {};
    RasterTarget target;

    explicit RasterFixture(int w = 40, int h = 20)
        : width(w), height(h), screen(size_t(w) * h, 0), depthCells(size_t(w) * h * 4, 0),
          secondDepth(size_t(w) * h, 0.0f), image(kImageCells, 0), texture(kImageCells, 0),
          environment(kImageCells, 0), bump(kImageCells, 0) {
        target = RasterTarget{screen.data(), depthCells.data(), secondDepth.data(), w, h, image.data(),
                              texture.data(), environment.data(), bump.data(), lights};
        ClearInteger();
    }
    RasterFixture(const RasterFixture&) = delete;
    RasterFixture& operator=(const RasterFixture&) = delete;

    void ClearInteger() {
        std::fill(screen.begin(), screen.end(), 0u);
        std::fill(depthCells.begin(), depthCells.end(), kDepthClearInteger);
    }
    void ClearFloat() {
        std::fill(screen.begin(), screen.end(), 0u);
        std::fill(depthCells.begin(), depthCells.end(), kDepthClearFloatBits);
    }

    uint32_t& Pixel(int x, int y) { return screen[size_t(y) * width + x]; }
    int32_t Depth(int x, int y) const { return int32_t(depthCells[size_t(y) * width + x]); }
    float DepthFloat(int x, int y) const {
        float f;
        std::memcpy(&f, &depthCells[size_t(y) * width + x], 4);
        return f;
    }
    void SetDepth(int x, int y, int32_t d) { depthCells[size_t(y) * width + x] = uint32_t(d); }
    void SetDepthFloat(int x, int y, float d) { std::memcpy(&depthCells[size_t(y) * width + x], &d, 4); }

    // Row band of worker k of two, quadrant k of four, or the whole area as one band.
    WorkerBand RowBand(int k) const { return {k * height / 2, (k + 1) * height / 2, 0, width, false}; }
    WorkerBand QuadrantBand(int k) const {
        int row = k / 2, col = k % 2;
        return {row * height / 2, (row + 1) * height / 2, col * width / 2, (col + 1) * width / 2, true};
    }
    WorkerBand WholeBand() const { return {0, height, 0, width, false}; }

    void Draw(TriangleFiller filler, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
              const WorkerBand& band, uint32_t colour = 0) {
        filler(&a, &b, &c, band, target, colour);
        FlushLayerQueue();
    }
    // Both row-band workers, as a frame of modes 0 to 8 draws one triangle.
    void DrawBothBands(TriangleFiller filler, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                       uint32_t colour = 0) {
        Draw(filler, a, b, c, RowBand(0), colour);
        Draw(filler, a, b, c, RowBand(1), colour);
    }

    // Pixels of row y that differ from `background`, as a [first, end) column range; {0, 0} if none.
    // Checks that the drawn pixels are contiguous.
    struct Run { int first, end; bool contiguous; };
    Run DrawnRun(int y, uint32_t background = 0) {
        int first = -1, end = -1;
        bool contiguous = true;
        for (int x = 0; x < width; ++x) {
            if (Pixel(x, y) == background) continue;
            if (first < 0) first = x;
            else if (end != x) contiguous = false;
            end = x + 1;
        }
        if (first < 0) return {0, 0, true};
        return {first, end, contiguous};
    }
    int DrawnCount(uint32_t background = 0) const {
        int n = 0;
        for (uint32_t p : screen) n += p != background;
        return n;
    }
};

inline ScreenVertex MakeVertex(int x, int y, int z = 0) {
    ScreenVertex v{};
    v.x = int16_t(x);
    v.y = int16_t(y);
    v.z = int16_t(z);
    return v;
}
// The fillers' vertex sort written out for the reference triangles: swap 0,1 if y0 > y1; swap 1,2
// if y1 > y2 and start again; ties keep their order.
inline void SortByRows(ScreenVertex& a, ScreenVertex& b, ScreenVertex& c) {
    for (;;) {
        if (a.y > b.y) std::swap(a, b);
        if (b.y > c.y) {
            std::swap(b, c);
            continue;
        }
        return;
    }
}
inline ScreenVertex MakeColourVertex(int x, int y, int z, int b, int g, int r) {
    ScreenVertex v = MakeVertex(x, y, z);
    v.b = uint16_t(b);
    v.g = uint16_t(g);
    v.r = uint16_t(r);
    return v;
}
inline ScreenVertex MakeTexVertex(int x, int y, int z, int u, int v) {
    ScreenVertex s = MakeVertex(x, y, z);
    s.u = int16_t(u);
    s.v = int16_t(v);
    return s;
}
inline ScreenVertex MakeFloatVertex(int x, int y, float zf) {
    ScreenVertex v = MakeVertex(x, y);
    v.zf = zf;
    return v;
}

// A vertex of the per-pixel-normal fillers: float depth, the normal (fourth lane 0) and texture coordinates.
inline ScreenVertex MakeNormalVertex(int x, int y, float z, float nx, float ny, float nz, int u = 0, int v = 0) {
    ScreenVertex s = MakeTexVertex(x, y, 0, u, v);
    s.zf = z;
    s.n[0] = nx, s.n[1] = ny, s.n[2] = nz, s.n[3] = 0;
    return s;
}

// The three LightVectors as the program starts: directions normalised with the fast estimate.
inline void SetStartLights(LightVector* l) {
    const float d[3][3] = {{50, 49, 44}, {32, 27, 17}, {13, 1, 1}}, a[3][3] = {{30, 41, 30}, {1, 1, 1}, {7, 3, 7}};
    const float s[3][4] = {{255, 255, 5, 1}, {255, 255, 255, 0}, {25, 255, 255, 0}};
    const float dir[3][3] = {{0, 0, -1}, {-0.5f, -0.5f, -1}, {0.5f, 0.5f, -1}};
    for (int k = 0; k < 3; ++k) {
        const float x = dir[k][0], y = dir[k][1], z = dir[k][2], r = FastRsqrt(x * x + y * y + z * z);
        l[k] = LightVector{{x * r, y * r, z * r, 0}, {d[k][0], d[k][1], d[k][2], 0}, {a[k][0], a[k][1], a[k][2], 0},
                           {s[k][0], s[k][1], s[k][2], s[k][3]}};
    }
}

// The edge of the plain statement of the per-pixel-normal walks: x in 22.10 with the truncating
// step, the float values stepped by float sums row by row; u and v carried when textured.
struct ReferenceEdge {
    int x, xStep;
    NormalSpanEnd value, step;
    ReferenceEdge(const ScreenVertex& from, const ScreenVertex& to, bool textured) {
        const int rows = to.y - from.y;
        x = from.x * 1024;
        xStep = rows > 0 ? (to.x - from.x) * 1024 / rows : 0;
        value = EndOf(from, textured);
        const NormalSpanEnd end = EndOf(to, textured);
        const float n = float(rows);
        step = {0, rows > 0 ? (end.z - value.z) / n : 0, rows > 0 ? (end.u - value.u) / n : 0,
                rows > 0 ? (end.v - value.v) / n : 0, {}};
        for (int k = 0; k < 4; ++k) step.n[k] = rows > 0 ? (end.n[k] - value.n[k]) / n : 0;
    }
    static NormalSpanEnd EndOf(const ScreenVertex& s, bool textured) {
        const float u = textured ? float(uint16_t(s.u)) : 0.0f, v = textured ? float(uint16_t(s.v)) : 0.0f;
        return {0, s.zf, u, v, {s.n[0], s.n[1], s.n[2], s.n[3]}};
    }
    NormalSpanEnd End() const {
        NormalSpanEnd e = value;
        e.x = x >> 10;
        return e;
    }
    void Advance() {
        x += xStep;
        value.z += step.z, value.u += step.u, value.v += step.v;
        for (int k = 0; k < 4; ++k) value.n[k] += step.n[k];
    }
};

// A texel unique to its (u, v), with a non-zero byte 3, so a wrong index or a dropped byte shows.
inline uint32_t PatternTexel(int u, int v) { return 0x5A000000u | (uint32_t(v) << 9) | uint32_t(u); }
inline void FillPattern(std::vector<uint32_t>& image) {
    for (int v = 0; v < kImageSize; ++v)
        for (int u = 0; u < kImageSize; ++u) image[size_t(v) * kImageSize + u] = PatternTexel(u, v);
}

// Span geometries for checking a span loop that works four pixels at a time against the
// pixel-by-pixel rule: widths 1 to 9 at several starts and alignments, left clips and right clips.
struct SpanCase { int xStart, width; };
inline std::vector<SpanCase> SpanCases(int fixtureWidth) {
    std::vector<SpanCase> cases;
    for (int width = 1; width <= 9; ++width)
        for (int start : {0, 1, 2, 3, 6, -1, -3, -5, -8, fixtureWidth - 5, fixtureWidth - 2})
            cases.push_back({start, width});
    cases.push_back({-10, 40});
    cases.push_back({-37, 80});
    return cases;
}

// Stored integer depths for row y that let some pixels of a span between depths lo and hi pass
// and others fail (pattern 1), or fail every pixel but a few (pattern 2); pattern 0 is the clear.
inline void SetDepthPattern(RasterFixture& f, int y, int pattern, int32_t lo, int32_t hi) {
    for (int x = 0; x < f.width; ++x) {
        int32_t d = int32_t(kDepthClearInteger);
        if (pattern == 1) d = lo + int32_t((int64_t(hi - lo) * ((x * 7) % 11)) / 10);
        if (pattern == 2) d = (x % 4 == 1) ? int32_t(kDepthClearInteger) : lo - 1;
        f.SetDepth(x, y, d);
    }
}
