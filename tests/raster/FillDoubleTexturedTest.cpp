// Tests of the double texture filler (mode 7): byte products, wrapping lookups, edge and span steps.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include "tests/raster/BumpFamilyFixture.h"
#include "base/VectorMath.h"

namespace {

// Blue, green and red of e times t, each >> 8; the fourth byte 0xFF.
uint32_t Modulated(uint32_t e, uint32_t t) { return 0xFF000000u | ByteProducts(e, t, 3); }

void DrawConstant(RasterFixture& f, int u, int v, int ex, int ey) {
    DrawConstantTriangle(f, FillDoubleTexturedTriangle, u, v, ex, ey);
}

TEST(FillDoubleTextured, WhiteTextureScalesTheEnvironmentAndSetsTheFourthByte) {
    struct Case { uint32_t environment, pixel; };
    const Case cases[] = {{0xFF102030, 0xFF0F1F2F}, {0x00FFFFFF, 0xFFFEFEFE}, {0x00000001, 0xFF000000},
                          {0x12800000, 0xFF7F0000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        RasterFixture f;
        std::fill(f.texture.begin(), f.texture.end(), 0xFFFFFFFFu);
        f.environment[60 * kImageSize + 40] = c.environment;  // ex = 40 is the column, ey = 60 the row
        DrawConstant(f, 5, 5, 40, 60);
        EXPECT_EQ(f.Pixel(3, 14), c.pixel);
        EXPECT_EQ(f.Depth(3, 14), 10 * 256);
    }
}

TEST(FillDoubleTextured, CoordinatesBeyondTheImagesWrap) {
    struct Case { int u, v, ex, ey; uint32_t textureIndex, environmentIndex; };
    const Case cases[] = {
        {600, 511, 520, 10, 88, 11 * 512 + 8}, {512, 0, 0, 512, 512, 0},   {-1, 0, -1, -1, 262143, 261631},
        {1023, 1023, 511, 511, 511, 262143},   {-32768, 32767, 32767, -32768, 228864, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << ", " << c.v << " / " << c.ex << ", " << c.ey);
        RasterFixture f;
        FillPattern(f.texture);
        for (size_t i = 0; i < f.environment.size(); ++i) f.environment[i] = PatternAt(uint32_t(i)) ^ 0x00FFFFFFu;
        DrawConstant(f, c.u, c.v, c.ex, c.ey);
        EXPECT_EQ(f.Pixel(11, 12), Modulated(f.environment[c.environmentIndex], f.texture[c.textureIndex]));
    }
}

TEST(FillDoubleTextured, EdgeStepsUseTheFastReciprocalAndTheFactor255) {
    // u runs down the left edge from A (5, 0) to C (5, dy); v stays 0, so the texel index is U >> 8.
    struct Case { int d, dy, rows[2]; };
    const Case cases[] = {{200, 200, {100, 199}}, {30000, 3, {1, 2}}, {-7000, 7, {3, 6}}, {511, 13, {5, 12}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d << " over " << c.dy);
        RasterFixture f(40, 200);
        FillPattern(f.texture);
        std::fill(f.environment.begin(), f.environment.end(), 0xFFFFFFFFu);
        ScreenVertex a = EnvTexVertex(5, 0, 0, 0, 0, 0, 0), b = EnvTexVertex(200, 1, 0, 0, 0, 0, 0),
                     cv = EnvTexVertex(5, c.dy, 0, c.d, 0, 0, 0);
        f.DrawBothBands(FillDoubleTexturedTriangle, a, b, cv);
        const int32_t slope = int32_t(lrintf(float(c.d) * 255.0f * FastRcp(float(c.dy))));
        for (int row : c.rows) {
            uint32_t index = uint32_t((row * slope) >> 8) & (kImageCells - 1);
            EXPECT_EQ(f.Pixel(5, row), Modulated(0xFFFFFFFF, PatternAt(index))) << row;
        }
    }
}

TEST(FillDoubleTextured, LeftClipAdvancesByTheClippedPixelsAndEqualDepthFails) {
    // u from 0 at x = -5 to 150 at x = 10, in steps of 2560: x = 0 shows texel 50, x = 9 texel 140.
    RasterFixture f;
    FillPattern(f.texture);
    std::fill(f.environment.begin(), f.environment.end(), 0xFFFFFFFFu);
    ScreenVertex l = EnvTexVertex(-5, 4, 20, 0, 0, 0, 0), r = EnvTexVertex(10, 4, 20, 150, 0, 0, 0),
                 below = EnvTexVertex(-5, 5, 20, 0, 0, 0, 0);
    f.DrawBothBands(FillDoubleTexturedTriangle, l, r, below);
    EXPECT_EQ(f.Pixel(0, 4), Modulated(0xFFFFFFFF, PatternTexel(50, 0)));
    EXPECT_EQ(f.Pixel(9, 4), Modulated(0xFFFFFFFF, PatternTexel(140, 0)));
    EXPECT_EQ(f.DrawnCount(), 10);  // x = 0 .. 9 of row 4 only

    const std::vector<uint32_t> first = f.screen;
    std::fill(f.environment.begin(), f.environment.end(), 0x00808080u);
    f.DrawBothBands(FillDoubleTexturedTriangle, l, r, below);
    EXPECT_EQ(f.screen, first);
}

}  // namespace
