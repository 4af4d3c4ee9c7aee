// Tests of the texture and environment mapping filler: coordinate check, texel index, clips, pixel-exact.
#include <gtest/gtest.h>
#include <utility>
#include "tests/raster/RasterFixture.h"

namespace {

// One end of a span: x is a whole column, while u, v and z are 24.8 fixed point, so callers pass
// 256 times the texel or depth value.
struct End { int x; int32_t u, v, z; };

// The pixel-by-pixel rule for one span: direct steps of the 24.8 values, texel copied whole.
void ReferenceSpan(RasterFixture& f, const std::vector<uint32_t>& image, int y, End e0, End e1) {
    // An empty span draws nothing, and leaving here also keeps w from being zero in the divisions
    // below.
    if (e0.x == e1.x) return;
    if (e1.x < e0.x) std::swap(e0, e1);
    // The right end is exclusive, so a span ending at column 0 has no pixel on screen.
    if (e0.x >= f.width || e1.x <= 0) return;
    const int w = e1.x - e0.x;
    // The steps truncate toward zero, also for falling values: u from 500 to 7 over 3 columns is
    // -126208 / 3 = -42069, where rounding down would give -42070.
    const int32_t du = (e1.u - e0.u) / w, dv = (e1.v - e0.v) / w, dz = (e1.z - e0.z) / w;
    int32_t u = e0.u, v = e0.v, z = e0.z;
    int xL = e0.x;
    // Skipped columns advance by the same truncated steps as drawn ones. xL is reset last because
    // the three products need its negative value.
    if (xL < 0) u += du * -xL, v += dv * -xL, z += dz * -xL, xL = 0;
    // The values step on even where the depth test fails. The test is strict, so an equal depth
    // keeps the stored pixel.
    for (int x = xL; x < std::min(e1.x, f.width); ++x, u += du, v += dv, z += dz)
        if (z < f.Depth(x, y)) {
            f.SetDepth(x, y, z);
            // The index wraps within the 512 x 512 cells; the second modulo lifts negatives, so -1
            // becomes 262143.
            f.Pixel(x, y) = image[(((v >> 8) * 512 + (u >> 8)) % 262144 + 262144) % 262144];
        }
}

class FillTextured : public ::testing::Test {
protected:
    RasterFixture f;
    void SetUp() override {
        // Both images hold the same pattern, so PatternTexel gives the expected value for either,
        // and a texel tells which coordinates were sampled.
        FillPattern(f.image);
        FillPattern(f.environment);
    }
};

TEST_F(FillTextured, CoordinateOutsideTheImageOnAnyVertexSkipsTheTriangle) {
    struct Case { int vertex; bool onV; int value; bool drawn; };
    // Each case moves one coordinate of one vertex; the limits 0 and 511 still draw.
    const Case cases[] = {
        {0, false, 512, false}, {1, true, 512, false}, {2, false, -1, false}, {2, true, 600, false},
        {0, true, -300, false}, {1, false, 511, true},  {2, true, 0, true},
    };
    for (const Case& c : cases) {
        // Without the clear, pixels of an earlier drawn case would count for this one.
        f.ClearInteger();
        ScreenVertex v[3] = {MakeTexVertex(2, 2, 0, 10, 10), MakeTexVertex(30, 2, 0, 200, 10), MakeTexVertex(2, 12, 0, 10, 300)};
        (c.onV ? v[c.vertex].v : v[c.vertex].u) = int16_t(c.value);
        f.DrawBothBands(FillTexturedTriangle, v[0], v[1], v[2]);
        EXPECT_EQ(f.DrawnCount() > 0, c.drawn) << "vertex " << c.vertex << " value " << c.value;
    }
}

TEST_F(FillTextured, EnvironmentUseSamplesTheEnvCoordAndCopiesByteThree) {
    // With the environment map as the image the coordinates are the EnvCoord; the TexCoord is
    // ignored even when it lies outside the image.
    f.target.image = f.environment.data();
    ScreenVertex v[3] = {MakeTexVertex(4, 3, 7, 600, -1), MakeTexVertex(30, 5, 7, 600, -1), MakeTexVertex(9, 15, 7, 600, -1)};
    for (ScreenVertex& p : v) p.ex = p.ey = 255;
    f.DrawBothBands(FillTexturedTriangle, v[0], v[1], v[2]);
    // Guards the loop below, which would pass on an empty screen.
    ASSERT_GT(f.DrawnCount(), 100);
    for (uint32_t p : f.screen)
        if (p) {
            ASSERT_EQ(p, PatternTexel(255, 255));
        }
    EXPECT_EQ(f.Pixel(10, 8) >> 24, 0x5Au);
    EXPECT_EQ(f.Depth(10, 8), 7 * 256);
}

TEST_F(FillTextured, EdgesUseDirectTruncatingSteps) {
    // u runs 0 to 255 down column 0 over 3 rows: 21760 per row exactly (a reciprocal step would
    // give 21758 and sample column 84 in row 1).
    f.DrawBothBands(FillTexturedTriangle, MakeTexVertex(0, 0, 0, 0, 40), MakeTexVertex(6, 0, 0, 0, 40),
                    MakeTexVertex(0, 3, 0, 255, 40));
    EXPECT_EQ(f.Pixel(0, 1), PatternTexel(85, 40));
    EXPECT_EQ(f.Pixel(0, 2), PatternTexel(170, 40));
}

TEST_F(FillTextured, LeftEndAtMinusEightAdvancesByEightSteps) {
    // Span -8 .. 24: u 0 -> 320 and v 100 -> 164 step by 2560 and 512, z by 256.
    f.DrawBothBands(FillTexturedTriangle, MakeTexVertex(-8, 6, 0, 0, 100), MakeTexVertex(24, 6, 32, 320, 164),
                    MakeTexVertex(-8, 7, 0, 0, 100));
    EXPECT_EQ(f.Pixel(0, 6), PatternTexel(80, 116));
    EXPECT_EQ(f.Depth(0, 6), 8 * 256);
    // Column 23 lies 31 steps from the start: u is 31 * 2560 >> 8 = 310, v is (25600 + 31 * 512)
    // >> 8 = 162.
    EXPECT_EQ(f.Pixel(23, 6), PatternTexel(310, 162));
    EXPECT_EQ(f.DrawnRun(6).end, 24);
}

TEST_F(FillTextured, SpansMatchThePixelByPixelRule) {
    RasterFixture expected;
    const int y = 9;
    for (const SpanCase& sc : SpanCases(f.width))
        for (int pattern = 0; pattern < 3; ++pattern) {
            const int x0 = sc.xStart, x1 = sc.xStart + sc.width;
            // The third vertex one row lower makes row y the only one drawn, spanning exactly a to
            // b.
            const ScreenVertex a = MakeTexVertex(x0, y, 50, 500, 3), b = MakeTexVertex(x1, y, 40, 7, 411),
                               c = MakeTexVertex(x0, y + 1, 0, 0, 0);
            for (RasterFixture* t : {&f, &expected}) {
                t->ClearInteger();
                SetDepthPattern(*t, y, pattern, 40 * 256, 50 * 256);
            }
            f.DrawBothBands(FillTexturedTriangle, a, b, c);
            ReferenceSpan(expected, f.image, y, {x0, 500 * 256, 3 * 256, 50 * 256}, {x1, 7 * 256, 411 * 256, 40 * 256});
            // Whole buffers are compared, so a write outside the span fails too.
            ASSERT_EQ(f.screen, expected.screen) << "start " << x0 << " width " << sc.width << " pattern " << pattern;
            ASSERT_EQ(f.depthCells, expected.depthCells) << "start " << x0 << " width " << sc.width;
        }
}

}  // namespace
