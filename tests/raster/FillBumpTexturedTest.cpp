// Tests of the bump and texture filler (mode 8): modulated bump lookups, edge and span steps.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include "tests/raster/BumpFamilyFixture.h"

namespace {

// Each of the four bytes of e times t, >> 8.
uint32_t Modulated(uint32_t e, uint32_t t) { return ByteProducts(e, t, 4); }

struct BumpTexturedFixture : RasterFixture {
    BumpTexturedFixture(int w = 40, int h = 20) : RasterFixture(w, h) {
        std::fill(bump.begin(), bump.end(), uint8_t(255));
        std::fill(texture.begin(), texture.end(), 0xFFFFFFFFu);
        FillPattern(environment);
    }
    void DrawConstant(int u, int v, int ex, int ey) { DrawConstantTriangle(*this, FillBumpTexturedTriangle, u, v, ex, ey); }
};

TEST(FillBumpTextured, WhiteTextureScalesTheBumpColourByAllFourBytes) {
    struct Case { uint32_t environment, pixel; };
    const Case cases[] = {{0xFFFFFFFF, 0xFEFEFEFE}, {0xFF102030, 0xFE0F1F2F}, {0x00000100, 0x00000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        BumpTexturedFixture f;
        f.environment[40 * kImageSize + 60] = c.environment;  // ex = 40 selects the row, ey = 60 the column
        f.DrawConstant(5, 5, 40, 60);
        EXPECT_EQ(f.Pixel(3, 14), c.pixel);
        EXPECT_EQ(f.Depth(3, 14), 10 * 256);
    }
}

TEST(FillBumpTextured, TextureAtTheBumpCoordinatesAndBlackOffTheMap) {
    // (600, 511) is texel 88 of the ring for both the bump map and the texture.
    // Its neighbours 87 and 89 give gx, 262144 - 424 and 600 (rows above and below) give gy.
    struct Case { int left, right, up, down, ex, ey; bool onMap; };
    const Case cases[] = {{255, 0, 0, 0, 300, 100, true},  {0, 255, 0, 0, 300, 100, false},
                          {255, 0, 0, 0, 300, 256, true},  {255, 0, 0, 0, 300, 257, false},
                          {0, 0, 200, 0, 300, 40, true},   {0, 0, 0, 200, 300, 40, true},
                          {0, 0, 0, 200, 199, 40, false},  {0, 0, 212, 0, 300, 40, false}};
    const int i = 88;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.right << " " << c.up << " " << c.down << " @ " << c.ex
                                        << ", " << c.ey);
        BumpTexturedFixture f;
        std::fill(f.bump.begin(), f.bump.end(), uint8_t(0));
        f.bump[i - 1] = uint8_t(c.left), f.bump[i + 1] = uint8_t(c.right);
        f.bump[kImageCells + i - kImageSize] = uint8_t(c.up), f.bump[i + kImageSize] = uint8_t(c.down);
        f.texture[i] = 0x80C04020;
        std::fill(f.screen.begin(), f.screen.end(), 0xDEADBEEFu);
        f.DrawConstant(600, 511, c.ex, c.ey);
        const uint32_t environment = PatternTexel(c.left - c.right + c.ey, c.up - c.down + c.ex);
        EXPECT_EQ(f.Pixel(6, 6), c.onMap ? Modulated(environment, 0x80C04020) : 0u);
    }
}

TEST(FillBumpTextured, EdgeStepsDivideByTheExactQuotient) {
    // u runs down the left edge from A (5, 0) to C (5, dy) with a flat map and a white environment,
    // so the pixel is the texture at U >> 8: round(d / (dy / 255)) per row.
    struct Case { int d, dy, rows[2]; };
    const Case cases[] = {{200, 200, {100, 199}}, {30000, 3, {1, 2}}, {-7000, 7, {3, 6}}, {511, 13, {5, 12}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d << " over " << c.dy);
        BumpTexturedFixture f(40, 200);
        FillPattern(f.texture);
        std::fill(f.environment.begin(), f.environment.end(), 0xFFFFFFFFu);
        ScreenVertex a = EnvTexVertex(5, 0, 0, 0, 0, 0, 0), b = EnvTexVertex(200, 1, 0, 0, 0, 0, 0),
                     cv = EnvTexVertex(5, c.dy, 0, c.d, 0, 0, 0);
        f.DrawBothBands(FillBumpTexturedTriangle, a, b, cv);
        const int32_t slope = int32_t(lrintf(float(c.d) / (float(c.dy) / 255.0f)));
        for (int row : c.rows) {
            uint32_t index = uint32_t((row * slope) >> 8) & (kImageCells - 1);
            EXPECT_EQ(f.Pixel(5, row), Modulated(0xFFFFFFFF, PatternAt(index))) << row;
        }
    }
}

TEST(FillBumpTextured, SpanDepthStepIsRoundedAndEqualDepthFails) {
    // Depth 0 -> 2 over three pixels: 512 / 3 rounds to 171 (mode 4 truncates to 170).
    BumpTexturedFixture f;
    ScreenVertex l = EnvTexVertex(4, 6, 0, 0, 0, 0, 0), r = EnvTexVertex(7, 6, 2, 0, 0, 0, 0),
                 below = EnvTexVertex(4, 7, 0, 0, 0, 0, 0);
    f.DrawBothBands(FillBumpTexturedTriangle, l, r, below);
    EXPECT_EQ(f.Depth(4, 6), 0);
    EXPECT_EQ(f.Depth(5, 6), 171);
    EXPECT_EQ(f.Depth(6, 6), 342);
    EXPECT_EQ(f.DrawnRun(6).end, 7);

    const std::vector<uint32_t> first = f.screen;
    std::fill(f.texture.begin(), f.texture.end(), 0x40404040u);
    f.DrawBothBands(FillBumpTexturedTriangle, l, r, below);
    EXPECT_EQ(f.screen, first);
}

}  // namespace
