// Tests of the Gouraud filler: colour blending, reciprocal steps, clamps and clips, pixel-exact.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>
#include "tests/raster/RasterFixture.h"

namespace {

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// One span end as the triangle hands it over: x and channels as integers, z in 24.8.
struct End { int x, b, g, r; int32_t z; };

int Clamp(int c) { return std::clamp(c, 0, 255); }

// The pixel-by-pixel rule for one span of a row band.
void ReferenceSpan(RasterFixture& f, int y, End e0, End e1) {
    if (e0.x == e1.x) return;
    if (e1.x < e0.x) std::swap(e0, e1);
    if (e0.x >= f.width || e1.x <= 0) return;
    const int32_t rcp = 32768 / (e1.x - e0.x);
    const int32_t dz = int32_t((int64_t(e1.z - e0.z) * rcp) >> 15);
    const int32_t db = int32_t((int64_t(e1.b - e0.b) * rcp) >> 7);
    const int32_t dg = int32_t((int64_t(e1.g - e0.g) * rcp) >> 7);
    const int32_t dr = int32_t((int64_t(e1.r - e0.r) * rcp) >> 7);
    int xL = e0.x, xR = std::min(e1.x, f.width);
    int32_t z = e0.z, b = e0.b, g = e0.g, r = e0.r;
    if (xL < 0) {
        const int k = -xL;
        z += dz * k;
        b += (db * k) >> 8;
        g += (dg * k) >> 8;
        r += (dr * k) >> 8;
        xL = 0;
    }
    b *= 256;
    g *= 256;
    r *= 256;
    for (int x = xL; x < xR; ++x) {
        if (z < f.Depth(x, y)) {
            f.SetDepth(x, y, z);
            f.Pixel(x, y) = Rgb(Clamp(r >> 8), Clamp(g >> 8), Clamp(b >> 8));
        }
        z += dz;
        b += db;
        g += dg;
        r += dr;
    }
}

// The whole triangle by the rules: stable sort, reciprocal edge steps of 16-bit differences, rows
// yA .. yC-1 with the short edge restarted at B, spans of the edges' integer parts.
void ReferenceTriangle(RasterFixture& f, ScreenVertex a, ScreenVertex b, ScreenVertex c) {
    SortByRows(a, b, c);
    struct Edge { int32_t x, z, b, g, r, dx, dz, db, dg, dr; };
    auto make = [](const ScreenVertex& p, const ScreenVertex& q) {
        Edge e{p.x * 256, p.z * 256, p.b * 256, p.g * 256, p.r * 256, 0, 0, 0, 0, 0};
        if (const int n = q.y - p.y) {
            const int64_t rcp = 32768 / n;
            e.dx = int32_t(((q.x - p.x) * rcp) >> 7);
            e.dz = int32_t((int16_t(q.z - p.z) * rcp) >> 7);
            e.db = int32_t(((q.b - p.b) * rcp) >> 7);
            e.dg = int32_t(((q.g - p.g) * rcp) >> 7);
            e.dr = int32_t(((q.r - p.r) * rcp) >> 7);
        }
        return e;
    };
    auto advance = [](Edge& e) { e.x += e.dx, e.z += e.dz, e.b += e.db, e.g += e.dg, e.r += e.dr; };
    auto end = [](const Edge& e) { return End{e.x >> 8, e.b >> 8, e.g >> 8, e.r >> 8, e.z}; };
    Edge ac = make(a, c), ab = make(a, b), bc = make(b, c);
    for (int y = a.y; y < c.y; ++y) {
        Edge& side = y < b.y ? ab : bc;
        if (y >= 0 && y < f.height) ReferenceSpan(f, y, end(ac), end(side));
        advance(ac);
        advance(side);
    }
}

// Draws the triangles on each shading path in both bands and compares with the rules.
void ExpectTrianglesMatchTheRules(const std::vector<std::array<ScreenVertex, 3>>& triangles, int w, int h,
                                  int minDrawn) {
    for (ShadingPath path : PathsHere()) {
        SCOPED_TRACE(PathName(path));
        const UsePath use(path);
        RasterFixture drawn(w, h), expected(w, h);
        for (const auto& t : triangles) {
            drawn.DrawBothBands(FillGouraudTriangle, t[0], t[1], t[2]);
            ReferenceTriangle(expected, t[0], t[1], t[2]);
        }
        ASSERT_GT(drawn.DrawnCount(), minDrawn);
        EXPECT_EQ(drawn.screen, expected.screen);
        EXPECT_EQ(drawn.depthCells, expected.depthCells);
    }
}

TEST(FillGouraud, TrianglesMatchTheRulesPixelForPixel) {
    // Colours and depths whose edge values carry fractions, reach past the screen, and overlap.
    const std::vector<std::array<ScreenVertex, 3>> cases = {
        {MakeColourVertex(3, 1, 40, 0, 100, 255), MakeColourVertex(37, 6, 90, 255, 7, 0), MakeColourVertex(11, 18, -60, 30, 250, 90)},
        {MakeColourVertex(-13, -7, 500, 255, 255, 255), MakeColourVertex(52, 9, -400, 0, 0, 0), MakeColourVertex(7, 31, 0, 128, 1, 254)},
        {MakeColourVertex(20, 2, 10, 1, 2, 3), MakeColourVertex(21, 17, 20, 254, 253, 252), MakeColourVertex(35, 9, 30, 77, 177, 17)},
        {MakeColourVertex(0, 19, 5, 200, 0, 100), MakeColourVertex(39, 0, 5, 0, 200, 100), MakeColourVertex(19, 10, 32000, 50, 50, 50)},
    };
    ExpectTrianglesMatchTheRules(cases, 40, 20, 400);
}

// Many overlapping triangles of every size, many reaching past the borders, with depths that wrap
// and channels at both ends of their range: spans of every width start at every column, groups of
// four and of eight end at every offset, and later triangles pass and fail against earlier ones.
TEST(FillGouraud, ManyTrianglesOnBothPathsMatchTheRules) {
    uint32_t seed = 12345;
    auto next = [&](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
    };
    std::vector<std::array<ScreenVertex, 3>> triangles;
    for (int t = 0; t < 300; ++t) {
        const int span = t < 150 ? 12 : 70;   // small triangles first, then large ones
        const int cx = next(-10, 74), cy = next(-6, 54), z = next(-32768, 32767);
        std::array<ScreenVertex, 3> v;
        for (ScreenVertex& p : v) {
            const int channel = next(0, 2);   // some vertices at the ends of the channel range
            const int b = channel == 0 ? 0 : channel == 1 ? 255 : next(0, 255);
            p = MakeColourVertex(cx + next(-span, span), cy + next(-span, span), int16_t(z + next(-300, 300)), b,
                                 next(0, 255), next(0, 255));
        }
        triangles.push_back(v);
    }
    ExpectTrianglesMatchTheRules(triangles, 64, 48, 2000);
}

TEST(FillGouraud, EqualVertexColoursGiveExactlyThatColourEverywhere) {
    RasterFixture f;
    f.DrawBothBands(FillGouraudTriangle, MakeColourVertex(1, 1, 5, 10, 128, 255), MakeColourVertex(37, 4, -90, 10, 128, 255),
                    MakeColourVertex(12, 18, 300, 10, 128, 255));
    ASSERT_GT(f.DrawnCount(), 150);
    for (uint32_t p : f.screen)
        if (p) {
            ASSERT_EQ(p, Rgb(255, 128, 10));
        }
}

TEST(FillGouraud, EdgesUseReciprocalStepsAndWrappedDepthDifferences) {
    // AC runs down column 0 from blue 0 to 255 over 3 rows; its depth goes from 32760 to -32766,
    // the low 16 bits of 32770, so 10 units further.
    RasterFixture f;
    f.DrawBothBands(FillGouraudTriangle, MakeColourVertex(0, 0, 32760, 0, 0, 0), MakeColourVertex(6, 0, 32760, 0, 0, 0),
                    MakeColourVertex(0, 3, -32766, 255, 0, 0));
    const int32_t rcp = 32768 / 3;
    const int32_t blueStep = (255 * rcp) >> 7;   // 21758, not the exact 21760
    const int32_t depthStep = (10 * rcp) >> 7;
    EXPECT_EQ(f.Pixel(0, 1), uint32_t(blueStep >> 8));        // 84
    EXPECT_EQ(f.Pixel(0, 2), uint32_t((2 * blueStep) >> 8));  // 169
    EXPECT_EQ(f.Depth(0, 1), 32760 * 256 + depthStep);
    EXPECT_EQ(f.Depth(0, 2), 32760 * 256 + 2 * depthStep);
    EXPECT_EQ(f.DrawnRun(1).end, 4);   // BC: 6 - 2 columns a row
    EXPECT_EQ(f.DrawnRun(3).end, 0);
}

TEST(FillGouraud, OnePixelSpanTakesTheLeftEnd) {
    RasterFixture f;
    f.DrawBothBands(FillGouraudTriangle, MakeColourVertex(5, 3, 50, 10, 20, 30), MakeColourVertex(6, 3, 90, 200, 200, 200),
                    MakeColourVertex(5, 4, 0, 0, 0, 0));
    EXPECT_EQ(f.Pixel(5, 3), Rgb(30, 20, 10));
    EXPECT_EQ(f.Depth(5, 3), 50 * 256);
    EXPECT_EQ(f.DrawnCount(), 1);
}

TEST(FillGouraud, LeftEndAtMinusTenAdvancesColoursInWholeUnits) {
    // Span -10 .. 22: r = 1024, steps dB 800, dG 56, dR 2040, dz 2560.
    RasterFixture f;
    f.DrawBothBands(FillGouraudTriangle, MakeColourVertex(-10, 3, 0, 0, 0, 0), MakeColourVertex(22, 3, 320, 100, 7, 255),
                    MakeColourVertex(-10, 4, 0, 0, 0, 0));
    EXPECT_EQ(f.Pixel(0, 3), Rgb(79, 2, 31));   // 10 steps: 31.25, 2.19, 79.69 truncated
    EXPECT_EQ(f.Depth(0, 3), 25600);
    // From the truncated start, pixel 6 has blue (7936 + 4800) >> 8 = 49, not 50.
    EXPECT_EQ(f.Pixel(6, 3), Rgb(126, 3, 49));
    EXPECT_EQ(f.Depth(6, 3), 25600 + 6 * 2560);
    EXPECT_EQ(f.DrawnRun(3).end, 22);
}

TEST(FillGouraud, ChannelBelowZeroShowsZeroWithoutTouchingItsNeighbour) {
    // Blue 1 to 0 over 39 pixels steps by floor(-840 / 128) = -7, ending below 0.
    RasterFixture f;
    f.DrawBothBands(FillGouraudTriangle, MakeColourVertex(0, 3, 0, 1, 128, 254), MakeColourVertex(39, 3, 0, 0, 128, 255),
                    MakeColourVertex(0, 4, 0, 0, 0, 0));
    for (int x : {37, 38}) {
        EXPECT_EQ(f.Pixel(x, 3) & 0xFF, 0u) << x;
        EXPECT_EQ((f.Pixel(x, 3) >> 8) & 0xFF, 128u) << x;
        EXPECT_EQ(f.Pixel(x, 3) >> 16, 254u) << x;
    }
}

TEST(FillGouraud, SpansMatchThePixelByPixelRule) {
    for (ShadingPath path : PathsHere()) {
        SCOPED_TRACE(PathName(path));
        const UsePath use(path);
        RasterFixture drawn, expected;
        const int y = 13;   // in the lower band
        for (const SpanCase& sc : SpanCases(drawn.width))
            for (int pattern = 0; pattern < 3; ++pattern)
                for (int depths = 0; depths < 3; ++depths) {
                    const int x0 = sc.xStart, x1 = sc.xStart + sc.width;
                    // Near depths, then the widest depth differences both ways (64-bit products).
                    const int16_t zLeft[] = {100, -32768, 32767}, zRight[] = {103, 32767, -32768};
                    ScreenVertex a = MakeColourVertex(x0, y, zLeft[depths], 10, 200, 255),
                                 b = MakeColourVertex(x1, y, zRight[depths], 250, 0, 3);
                    if (depths == 2) std::swap(a.b, b.b), std::swap(a.r, b.r);
                    const ScreenVertex c = MakeColourVertex(x0, y + 1, 0, 0, 0, 0);
                    for (RasterFixture* t : {&drawn, &expected}) {
                        t->ClearInteger();
                        SetDepthPattern(*t, y, pattern, std::min(a.z, b.z) * 256 - 64, std::max(a.z, b.z) * 256 + 64);
                    }
                    drawn.DrawBothBands(FillGouraudTriangle, b, c, a);
                    ReferenceSpan(expected, y, {x0, a.b, a.g, a.r, a.z * 256}, {x1, b.b, b.g, b.r, b.z * 256});
                    ASSERT_EQ(drawn.screen, expected.screen)
                        << "start " << x0 << " width " << sc.width << " pattern " << pattern;
                    ASSERT_EQ(drawn.depthCells, expected.depthCells) << "start " << x0 << " width " << sc.width;
                }
    }
}

}  // namespace
