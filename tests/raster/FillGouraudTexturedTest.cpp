// Tests of the Gouraud-textured filler: modulation, wrapping texel index, 25.7 depth, pixel-exact spans.
#include <gtest/gtest.h>
#include <utility>
#include "tests/raster/RasterFixture.h"

namespace {

// One end of a span: x is a whole pixel, colours and texture coordinates carry 8 fraction bits,
// and z carries 7. A vertex colour of 255 is therefore 65280 here, and a depth of 100 is 12800.
struct End { int x; int32_t b, g, r, u, v, z; };

// Dropping the fraction leaves a factor of 0 to 255, and the product is divided by 256 rather than
// 255, so full white on full white gives 65025 >> 8 = 254. The texel's top byte is dropped.
uint32_t Modulate(uint32_t texel, int32_t b, int32_t g, int32_t r) {
    auto channel = [&](int shift, int32_t c) { return (((texel >> shift) & 0xFF) * uint32_t(c >> 8)) >> 8; };
    return channel(0, b) | channel(8, g) << 8 | channel(16, r) << 16;
}

// The pixel-by-pixel rule for one span: direct steps, unsigned coordinate shifts, wrapped index.
void ReferenceSpan(RasterFixture& f, int y, End e0, End e1) {
    // An empty span must leave here, because the width divides every step below.
    if (e0.x == e1.x) return;
    if (e1.x < e0.x) std::swap(e0, e1);
    if (e0.x >= f.width || e1.x <= 0) return;
    const int w = e1.x - e0.x;
    // Steps come from the unclipped width and truncate toward zero: blue from 65280 to 4352 over 9
    // pixels steps by -6769, so the sums need not land exactly on the right end.
    End d{0, (e1.b - e0.b) / w, (e1.g - e0.g) / w, (e1.r - e0.r) / w, (e1.u - e0.u) / w, (e1.v - e0.v) / w,
          (e1.z - e0.z) / w};
    End p = e0;
    auto advance = [&](int k) {
        p.b += d.b * k, p.g += d.g * k, p.r += d.r * k, p.u += d.u * k, p.v += d.v * k, p.z += d.z * k;
    };
    // With integer steps, one jump of -x steps equals that many single ones, so clipping on the
    // left leaves the visible pixels unchanged.
    if (p.x < 0) advance(-p.x), p.x = 0;
    // The right end is exclusive, and values advance even where the depth test fails.
    for (int x = p.x; x < std::min(e1.x, f.width); ++x, advance(1))
        if (p.z < f.Depth(x, y)) {
            f.SetDepth(x, y, p.z);
            // A u of 512 or more carries into the next row, and the modulo by 512 * 512 keeps the
            // index inside the image.
            const uint32_t texel = f.texture[((uint32_t(p.v) >> 8) * 512 + (uint32_t(p.u) >> 8)) % 262144];
            f.Pixel(x, y) = Modulate(texel, p.b, p.g, p.r);
        }
}

ScreenVertex Vertex(int x, int y, int z, int grey, int u, int v) {
    ScreenVertex s = MakeColourVertex(x, y, z, grey, grey, grey);
    s.u = int16_t(u);
    s.v = int16_t(v);
    return s;
}

class FillGouraudTextured : public ::testing::Test {
protected:
    RasterFixture f;
    void SetUp() override { FillPattern(f.texture); }
    // All three vertices share colour, coordinates and depth, so every step is zero and any inner
    // pixel, such as (10, 8), has an exact expected value.
    void DrawFlatTriangle(int grey, int u, int v, int z = 100) {
        f.DrawBothBands(FillGouraudTexturedTriangle, Vertex(3, 2, z, grey, u, v), Vertex(33, 6, z, grey, u, v),
                        Vertex(8, 17, z, grey, u, v));
    }
};

TEST_F(FillGouraudTextured, WhiteVertexColoursScaleAWhiteTexelTo254) {
    std::fill(f.texture.begin(), f.texture.end(), 0xFFFFFFFFu);
    DrawFlatTriangle(255, 40, 40);
    // The triangle's area is 215 pixels; without this check the loop below would also pass on an
    // empty screen.
    ASSERT_GT(f.DrawnCount(), 150);
    for (uint32_t p : f.screen)
        if (p) {
            ASSERT_EQ(p, 0x00FEFEFEu);
        }
}

TEST_F(FillGouraudTextured, BlackVertexColoursGiveBlackAndStoreDepthIn25_7) {
    std::fill(f.texture.begin(), f.texture.end(), 0xFFFFFFFFu);
    // A non-zero background tells a pixel drawn black from one never touched.
    std::fill(f.screen.begin(), f.screen.end(), 0x00123456u);
    DrawFlatTriangle(0, 40, 40);
    EXPECT_EQ(f.Pixel(10, 8), 0u);
    EXPECT_EQ(f.Depth(10, 8), 100 * 128);
    EXPECT_EQ(f.Pixel(0, 0), 0x00123456u);
}

TEST_F(FillGouraudTextured, FarthestDepthPassesAfterAClear) {
    DrawFlatTriangle(255, 40, 40, 32767);
    EXPECT_EQ(f.Depth(10, 8), 32767 * 128);
}

TEST_F(FillGouraudTextured, CoordinateOf512IsDrawnAndWrapsIntoTheNextRow) {
    DrawFlatTriangle(255, 512, 10);
    EXPECT_EQ(f.Pixel(10, 8), Modulate(PatternTexel(0, 11), 255 * 256, 255 * 256, 255 * 256));
    // In the last row the index runs past the image and wraps to its first texel.
    f.ClearInteger();
    f.texture[0] = 0x00C0C0C0u;
    // The index is 511 * 512 + 512 = 262144, which wraps to 0; the channel is then (192 * 255) >>
    // 8 = 191.
    DrawFlatTriangle(255, 512, 511);
    EXPECT_EQ(f.Pixel(10, 8), 0x00BFBFBFu);
}

TEST_F(FillGouraudTextured, EdgesUseDirectStepsWithZIn25_7) {
    // Column 0 from grey 0 to 255 and z 0 to 3 over 3 rows: colour steps 21760, z steps 128.
    std::fill(f.texture.begin(), f.texture.end(), 0x00FFFFFFu);
    f.DrawBothBands(FillGouraudTexturedTriangle, Vertex(0, 0, 0, 0, 5, 5), Vertex(6, 0, 0, 0, 5, 5),
                    Vertex(0, 3, 3, 255, 5, 5));
    EXPECT_EQ(f.Pixel(0, 1), 0x00545454u);   // (255 * 85) >> 8 = 84
    EXPECT_EQ(f.Depth(0, 1), 128);
    EXPECT_EQ(f.Depth(0, 2), 256);
}

TEST_F(FillGouraudTextured, SpansMatchThePixelByPixelRule) {
    RasterFixture expected;
    FillPattern(expected.texture);
    const int y = 11;
    for (const SpanCase& sc : SpanCases(f.width))
        for (int pattern = 0; pattern < 3; ++pattern) {
            const int x0 = sc.xStart, x1 = sc.xStart + sc.width;
            // C lies one row below A and B, so only row y is drawn, and C's own values never show.
            const ScreenVertex a = MakeColourVertex(x0, y, 60, 255, 3, 120), b = MakeColourVertex(x1, y, 45, 17, 250, 200),
                               c = MakeColourVertex(x0, y + 1, 0, 0, 0, 0);
            ScreenVertex ta = a, tb = b;
            ta.u = 500, ta.v = 2, tb.u = 9, tb.v = 480;
            for (RasterFixture* t : {&f, &expected}) {
                t->ClearInteger();
                // The stored depths are built from the span's own range, 45 to 60.
                SetDepthPattern(*t, y, pattern, 45 * 128, 60 * 128);
            }
            f.DrawBothBands(FillGouraudTexturedTriangle, tb, c, ta);
            ReferenceSpan(expected, y, {x0, 255 * 256, 3 * 256, 120 * 256, 500 * 256, 2 * 256, 60 * 128},
                          {x1, 17 * 256, 250 * 256, 200 * 256, 9 * 256, 480 * 256, 45 * 128});
            // Whole buffers are compared, so a write outside the span fails too.
            ASSERT_EQ(f.screen, expected.screen) << "start " << x0 << " width " << sc.width << " pattern " << pattern;
            ASSERT_EQ(f.depthCells, expected.depthCells) << "start " << x0 << " width " << sc.width;
        }
}

}  // namespace
