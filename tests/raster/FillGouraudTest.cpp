// Tests of the Gouraud filler: colour blending, reciprocal steps, clamps and clips, pixel-exact.
#include <gtest/gtest.h>
#include <algorithm>
#include <utility>
#include "RasterFixture.h"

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
    RasterFixture drawn, expected;
    const int y = 13;   // in the lower band
    for (const SpanCase& sc : SpanCases(drawn.width))
        for (int pattern = 0; pattern < 3; ++pattern)
            for (bool reversed : {false, true}) {
                const int x0 = sc.xStart, x1 = sc.xStart + sc.width;
                ScreenVertex a = MakeColourVertex(x0, y, 100, 10, 200, 255), b = MakeColourVertex(x1, y, 103, 250, 0, 3);
                if (reversed) std::swap(a.z, b.z), std::swap(a.b, b.b), std::swap(a.r, b.r);
                const ScreenVertex c = MakeColourVertex(x0, y + 1, 0, 0, 0, 0);
                for (RasterFixture* t : {&drawn, &expected}) {
                    t->ClearInteger();
                    SetDepthPattern(*t, y, pattern, a.z * 256 - 64, b.z * 256 + 64);
                }
                drawn.DrawBothBands(FillGouraudTriangle, b, c, a);
                ReferenceSpan(expected, y, {x0, a.b, a.g, a.r, a.z * 256}, {x1, b.b, b.g, b.r, b.z * 256});
                ASSERT_EQ(drawn.screen, expected.screen) << "start " << x0 << " width " << sc.width << " pattern " << pattern;
                ASSERT_EQ(drawn.depthCells, expected.depthCells) << "start " << x0 << " width " << sc.width;
            }
}

}  // namespace
