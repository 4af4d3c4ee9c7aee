// Tests of the flat fillers with integer depth (22.10 edges) and float depth (24.8 edges), pixel-exact.
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include "tests/raster/RasterFixture.h"

namespace {

constexpr uint32_t kColour = 0x00336699u;
constexpr uint32_t kPixel = 0xFF336699u;

// Integer-depth span: ends x and z (24.8), direct division, left clip by k steps.
void ReferenceSpan(RasterFixture& f, int y, int x0, int32_t z0, int x1, int32_t z1) {
    if (x0 == x1) return;
    if (x1 < x0) std::swap(x0, x1), std::swap(z0, z1);
    if (x0 >= f.width || x1 <= 0) return;
    const int32_t dz = (z1 - z0) / (x1 - x0);
    int32_t z = z0;
    if (x0 < 0) z += dz * -x0, x0 = 0;
    for (int x = x0; x < std::min(x1, f.width); ++x, z += dz)
        if (z < f.Depth(x, y)) f.SetDepth(x, y, z), f.Pixel(x, y) = kPixel;
}

// Float-depth span: pixel xL + 4g + j has depth (zL + j dz) + g (4 dz), summed group by group.
void ReferenceSpanFloat(RasterFixture& f, int y, int x0, float z0, int x1, float z1) {
    if (x0 == x1) return;
    if (x1 < x0) std::swap(x0, x1), std::swap(z0, z1);
    if (x0 >= f.width || x1 <= 0) return;
    const float dz = (z1 - z0) / float(x1 - x0);
    if (x0 < 0) z0 = z0 + dz * float(-x0), x0 = 0;
    const int xR = std::min(x1, f.width);
    float lanes[4] = {z0, z0 + dz, z0 + 2.0f * dz, z0 + 3.0f * dz};
    for (int x = x0; x < xR; x += 4) {
        for (int j = 0; j < 4 && x + j < xR; ++j)
            if (lanes[j] < f.DepthFloat(x + j, y)) f.SetDepthFloat(x + j, y, lanes[j]), f.Pixel(x + j, y) = kPixel;
        for (float& d : lanes) d += 4.0f * dz;
    }
}

TEST(FillFlat, PixelBehindTheStoredSurfaceIsUntouchedInBothModes) {
    for (bool floatDepth : {false, true}) {
        RasterFixture f;
        if (floatDepth) f.ClearFloat();
        f.Pixel(6, 4) = 0x00ABCDEF;
        if (floatDepth) f.SetDepthFloat(6, 4, -1.0f);
        else f.SetDepth(6, 4, -1);
        ScreenVertex a = MakeVertex(2, 4, 10), b = MakeVertex(12, 4, 10), c = MakeVertex(2, 5, 10);
        a.zf = b.zf = c.zf = 10.0f;
        if (floatDepth) f.Draw(FillFlatTriangleFloatDepth, a, b, c, f.WholeBand(), kColour);
        else f.DrawBothBands(FillFlatTriangle, a, b, c, kColour);
        for (int x = 2; x < 12; ++x) EXPECT_EQ(f.Pixel(x, 4), x == 6 ? 0x00ABCDEFu : kPixel) << x;
        EXPECT_EQ(floatDepth ? f.DepthFloat(6, 4) : float(f.Depth(6, 4)), -1.0f);
    }
}

TEST(FillFlat, EdgeXIsHeld22_10InIntegerModeAnd24_8InFloatMode) {
    // A 1020-row left edge moving 13 columns, entered 1000 rows above the screen: 22.10 steps
    // of 13 reach column 12 at row 19, 24.8 steps of 3 only column 11.
    const ScreenVertex a = MakeFloatVertex(0, -1000, 1.0f), b = MakeFloatVertex(60, -1000, 1.0f),
                       c = MakeFloatVertex(13, 20, 2021.0f);
    RasterFixture integer, floating;
    floating.ClearFloat();
    integer.DrawBothBands(FillFlatTriangle, a, b, c, kColour);
    floating.Draw(FillFlatTriangleFloatDepth, a, b, c, floating.WholeBand(), kColour);
    const int32_t step10 = (13 * 1024) / 1020, step8 = (13 * 256) / 1020;
    const float depthStep = (2021.0f - 1.0f) / 1020.0f;
    float z = 1.0f;
    for (int i = 0; i < 1000; ++i) z += depthStep;
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(integer.DrawnRun(y).first, ((y + 1000) * step10) >> 10) << y;
        EXPECT_EQ(floating.DrawnRun(y).first, ((y + 1000) * step8) >> 8) << y;
        // The left end of each row carries the edge depth, summed row by row in single precision.
        EXPECT_EQ(floating.DepthFloat(floating.DrawnRun(y).first, y), z) << y;
        z += depthStep;
    }
    EXPECT_EQ(integer.DrawnRun(19).first, 12);
    EXPECT_EQ(floating.DrawnRun(19).first, 11);
}

TEST(FillFlat, FloatModeDrawsWithOneVertexLeftOfTheScreenAndSkipsWhenAllAre) {
    RasterFixture f;
    f.ClearFloat();
    f.Draw(FillFlatTriangleFloatDepth, MakeFloatVertex(-6, 2, 5.0f), MakeFloatVertex(-1, 2, 5.0f),
           MakeFloatVertex(-3, 9, 5.0f), f.WholeBand(), kColour);
    EXPECT_EQ(f.DrawnCount(), 0);
    // Depth 0 at x = -8 rising by 1 a pixel: column 0 gets depth 8.
    f.Draw(FillFlatTriangleFloatDepth, MakeFloatVertex(-8, 2, 0.0f), MakeFloatVertex(8, 2, 16.0f),
           MakeFloatVertex(-8, 3, 0.0f), f.WholeBand(), kColour);
    EXPECT_EQ(f.DrawnRun(2).first, 0);
    EXPECT_EQ(f.DrawnRun(2).end, 8);
    EXPECT_EQ(f.DepthFloat(0, 2), 8.0f);
    EXPECT_EQ(f.Pixel(0, 2), kPixel);
}

// The float mode is split by rows only: a quadrant's band draws its rows across the whole width.
TEST(FillFlat, FloatModeDrawsTheBandsRowsOverEveryColumnAndClipsToTheScreen) {
    RasterFixture f;
    f.ClearFloat();
    const WorkerBand quadrant = f.QuadrantBand(3);
    f.Draw(FillFlatTriangleFloatDepth, MakeFloatVertex(-60, -40, 1.0f), MakeFloatVertex(100, -40, 1.0f),
           MakeFloatVertex(20, 80, 1.0f), quadrant, kColour);
    EXPECT_EQ(f.DrawnCount(), f.width * (quadrant.rowHi - quadrant.rowLo));
    EXPECT_EQ(f.DrawnRun(quadrant.rowLo).first, 0);
    EXPECT_EQ(f.DrawnRun(quadrant.rowLo - 1).end, 0);
    f.Draw(FillFlatTriangleFloatDepth, MakeFloatVertex(-60, -40, 1.0f), MakeFloatVertex(100, -40, 1.0f),
           MakeFloatVertex(20, 80, 1.0f), f.WholeBand(), kColour);
    EXPECT_EQ(f.DrawnCount(), f.width * f.height);
}

TEST(FillFlat, IntegerSpansMatchThePixelByPixelRule) {
    for (ShadingPath path : PathsHere()) {
        SCOPED_TRACE(PathName(path));
        const UsePath use(path);
        RasterFixture drawn, expected;
        const int y = 4;
        for (const SpanCase& sc : SpanCases(drawn.width))
            for (int pattern = 0; pattern < 3; ++pattern)
                for (int16_t zRight : {int16_t(1000), int16_t(-3), int16_t(20)}) {
                    const int x0 = sc.xStart, x1 = sc.xStart + sc.width;
                    const ScreenVertex a = MakeVertex(x0, y, 20), b = MakeVertex(x1, y, zRight), c = MakeVertex(x0, y + 1);
                    for (RasterFixture* t : {&drawn, &expected}) {
                        t->ClearInteger();
                        SetDepthPattern(*t, y, pattern, std::min(20, int(zRight)) * 256, std::max(20, int(zRight)) * 256);
                    }
                    drawn.DrawBothBands(FillFlatTriangle, c, b, a, kColour);
                    ReferenceSpan(expected, y, x0, 20 * 256, x1, zRight * 256);
                    ASSERT_EQ(drawn.screen, expected.screen)
                        << "start " << x0 << " width " << sc.width << " pattern " << pattern;
                    ASSERT_EQ(drawn.depthCells, expected.depthCells) << "start " << x0 << " width " << sc.width;
                }
    }
}

// Mode 1 triangle by the rules: stable sort, direct (truncating) edge steps of x in 22.10 and of
// the 16-bit depth difference in 24.8, the short edge restarted at B, spans of the integer x.
void ReferenceTriangle(RasterFixture& f, ScreenVertex a, ScreenVertex b, ScreenVertex c) {
    SortByRows(a, b, c);
    struct Edge { int32_t x, z, dx, dz; };
    auto make = [](const ScreenVertex& p, const ScreenVertex& q) {
        const int n = q.y - p.y;
        return Edge{p.x * 1024, p.z * 256, n ? (q.x - p.x) * 1024 / n : 0, n ? int16_t(q.z - p.z) * 256 / n : 0};
    };
    Edge ac = make(a, c), ab = make(a, b), bc = make(b, c);
    for (int y = a.y; y < c.y; ++y) {
        Edge& side = y < b.y ? ab : bc;
        if (y >= 0 && y < f.height) ReferenceSpan(f, y, ac.x >> 10, ac.z, side.x >> 10, side.z);
        ac.x += ac.dx, ac.z += ac.dz, side.x += side.dx, side.z += side.dz;
    }
}

// Overlapping triangles of every size, many past the borders, with depths that wrap: on each path
// the filler gives the rules' pixels and depths.
TEST(FillFlat, ManyIntegerTrianglesOnBothPathsMatchTheRules) {
    uint32_t seed = 777;
    auto next = [&](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
    };
    std::vector<std::vector<ScreenVertex>> triangles;
    for (int t = 0; t < 300; ++t) {
        const int size = t < 150 ? 12 : 70, cx = next(-10, 74), cy = next(-6, 54), z = next(-32768, 32767);
        std::vector<ScreenVertex> v;
        for (int k = 0; k < 3; ++k)
            v.push_back(MakeVertex(cx + next(-size, size), cy + next(-size, size), int16_t(z + next(-300, 300))));
        triangles.push_back(v);
    }
    for (ShadingPath path : PathsHere()) {
        SCOPED_TRACE(PathName(path));
        const UsePath use(path);
        RasterFixture drawn(64, 48), expected(64, 48);
        for (const auto& v : triangles) {
            drawn.DrawBothBands(FillFlatTriangle, v[0], v[1], v[2], kColour);
            ReferenceTriangle(expected, v[0], v[1], v[2]);
        }
        ASSERT_GT(drawn.DrawnCount(), 2000);
        EXPECT_EQ(drawn.screen, expected.screen);
        EXPECT_EQ(drawn.depthCells, expected.depthCells);
    }
}

TEST(FillFlat, FloatSpansMatchTheFourPixelDepthRule) {
    RasterFixture drawn, expected;
    const int y = 15;
    for (const SpanCase& sc : SpanCases(drawn.width))
        for (int pattern = 0; pattern < 3; ++pattern) {
            const int x0 = sc.xStart, x1 = sc.xStart + sc.width;
            // A step of 0.1 does not add up exactly: groups of four differ from one-by-one sums.
            const float z0 = 3.3f, z1 = 3.3f + 0.1f * float(sc.width);
            const ScreenVertex a = MakeFloatVertex(x0, y, z0), b = MakeFloatVertex(x1, y, z1),
                               c = MakeFloatVertex(x0, y + 1, 0.0f);
            for (RasterFixture* t : {&drawn, &expected}) {
                t->ClearFloat();
                for (int x = 0; x < t->width; ++x) {
                    if (pattern == 1) t->SetDepthFloat(x, y, z0 + 0.1f * float((x * 7) % 11 - 2));
                    if (pattern == 2 && x % 4 != 1) t->SetDepthFloat(x, y, 0.0f);
                }
            }
            drawn.Draw(FillFlatTriangleFloatDepth, b, a, c, drawn.WholeBand(), kColour);
            ReferenceSpanFloat(expected, y, x0, z0, x1, z1);
            ASSERT_EQ(drawn.screen, expected.screen) << "start " << x0 << " width " << sc.width << " pattern " << pattern;
            ASSERT_EQ(drawn.depthCells, expected.depthCells) << "start " << x0 << " width " << sc.width;
        }
}

}  // namespace
