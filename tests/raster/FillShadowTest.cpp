// Tests of the planar shadows: the shadow filler on hand-made points, and whole mode-0 frames (backdrop, shadow, spot light).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "RasterFixture.h"
#include "app/App.h"
#include "material/Material.h"
#include "pipeline/FrameBuffers.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include "tests/pipeline/ScreenMesh.h"

namespace {

constexpr uint32_t kShadow = 0xFFAFAFAF;
constexpr uint32_t kLit = 0x7FC8FF64;       // byte 3 127, red 200, green 255, blue 100
constexpr uint32_t kDarkened = 0x00195000;  // each byte less 175 (blue to 0), byte 3 to 0

struct ShadowFixture : RasterFixture {
    std::vector<uint8_t> mask;
    ShadowFixture() : RasterFixture(40, 40), mask(size_t(40) * 40, 0) {
        std::fill(screen.begin(), screen.end(), kLit);
    }
    void Shadow(std::vector<std::pair<int, int>> points) {
        int16_t x[3], y[3];
        for (int j = 0; j < 3; ++j) {
            x[j] = int16_t(points[j].first);
            y[j] = int16_t(points[j].second);
        }
        FillShadowTriangle(x, y, WholeBand(), target, mask.data());
    }
    void Apply() { ApplyShadowMask(kShadow, WholeBand(), target, mask.data()); }
    int Marked() const {
        int n = 0;
        for (uint8_t m : mask) n += m;
        return n;
    }
};

// Marks overlap; the darkening afterwards takes each marked pixel down once (blue below 175 to
// 0, byte 3 to 0) and leaves every other pixel alone.
TEST(FillShadow, OverlappingTrianglesDarkenAPixelOnce) {
    ShadowFixture f;
    f.Shadow({{5, 5}, {30, 5}, {5, 30}});
    f.Shadow({{5, 5}, {30, 5}, {5, 30}});
    f.Shadow({{0, 8}, {25, 12}, {12, 35}});
    EXPECT_EQ(f.DrawnRun(10, kLit).end, 0) << "marking alone changes no pixel";
    f.Apply();
    EXPECT_EQ(f.Pixel(10, 10), kDarkened);
    EXPECT_EQ(f.Pixel(5, 5), kDarkened);
    EXPECT_EQ(f.Pixel(30, 5), kLit) << "the right end is not drawn";
    EXPECT_EQ(f.Pixel(5, 30), kLit) << "the bottom row is not drawn";
    EXPECT_EQ(f.Pixel(4, 5), kLit);
    for (int i = 0; i < 40 * 40; ++i) ASSERT_EQ(f.mask[i] != 0, f.screen[i] == kDarkened) << i;
    const RasterFixture::Run run = f.DrawnRun(6, kLit);   // first triangle only: [5, 29)
    EXPECT_EQ(run.first, 5);
    EXPECT_EQ(run.end, 29);
}

// Thin triangles side by side and across each other, short runs next to earlier marks and near
// the right edge: the marks of all of them together are the union of each one's own marks.
TEST(FillShadow, LaterTrianglesKeepTheMarksOfEarlierOnes) {
    const std::vector<std::vector<std::pair<int, int>>> triangles = {
        {{12, 2}, {20, 2}, {16, 30}}, {{4, 3}, {12, 3}, {11, 28}}, {{20, 1}, {38, 20}, {21, 39}},
        {{33, 4}, {40, 4}, {36, 36}}, {{0, 10}, {39, 12}, {2, 14}}, {{13, 5}, {14, 5}, {13, 39}},
    };
    ShadowFixture together;
    std::vector<uint8_t> united(size_t(40) * 40, 0);
    for (const auto& t : triangles) {
        together.Shadow(t);
        ShadowFixture alone;
        alone.Shadow(t);
        for (size_t i = 0; i < united.size(); ++i) united[i] |= alone.mask[i];
    }
    EXPECT_EQ(together.mask, united);
}

// Clipped to the render area, never row 0; all three points at negative x (or y) draw nothing.
TEST(FillShadow, ClipsToTheAreaAndSkipsTrianglesLeftOfIt) {
    const struct { std::vector<std::pair<int, int>> points; int row; int first, end; int marked; } cases[] = {
        {{{-20, -10}, {100, -10}, {-20, 100}}, 1, 0, 40, 40 * 39},   // covers all but row 0
        {{{-20, 10}, {70, 10}, {-20, 100}}, 20, 0, 40, -1},
        {{{-1, 2}, {-30, 5}, {-5, 38}}, 10, 0, 0, 0},
        {{{-10, 2}, {0, 10}, {-30, 30}}, 10, 0, 0, 0},                // reaches x = 0 but draws no pixel
        {{{2, -1}, {30, -8}, {20, -30}}, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ShadowFixture f;
        f.Shadow(c.points);
        f.Apply();
        const RasterFixture::Run run = f.DrawnRun(c.row, kLit);
        EXPECT_EQ(run.first, c.first) << c.points[0].first << "," << c.points[0].second;
        EXPECT_EQ(run.end, c.end) << c.points[0].first << "," << c.points[0].second;
        if (c.marked >= 0) {
            EXPECT_EQ(f.Marked(), c.marked);
        }
        for (int x = 0; x < 40; ++x) ASSERT_EQ(f.Pixel(x, 0), kLit);
    }
}

// The long edge runs from (-32768, -32768) to (20, 39): its slope 32788 x 65536 / 32807 needs more
// than 32 bits before the division (wrapped, the edge would run off to the left and nothing would
// show). In 64 bits the edge crosses x = 0 at row 20 and reaches x = 18 in row 38.
TEST(FillShadow, SlopesOfFarPointsAreFormedIn64Bits) {
    ShadowFixture f;
    f.Shadow({{-32768, -32768}, {-32768, 39}, {20, 39}});
    f.Apply();
    for (int y = 1; y <= 20; ++y) EXPECT_EQ(f.DrawnRun(y, kLit).end, 0) << y;
    EXPECT_EQ(f.DrawnRun(21, kLit).end, 1);
    EXPECT_EQ(f.DrawnRun(38, kLit).end, 18);
    EXPECT_EQ(f.DrawnRun(39, kLit).end, 0);
    const int64_t slope = int64_t(32788) * 65536 / 32807;
    for (int y = 21; y <= 38; ++y) {
        const int64_t x = (int64_t(-32768) * 65536 + slope * (y + 32768)) >> 16;
        EXPECT_EQ(f.DrawnRun(y, kLit).end, x) << y;
        EXPECT_EQ(f.DrawnRun(y, kLit).first, 0) << y;
    }
}

// ---- mode-0 frames ----

constexpr int kW = 40, kH = 40;

class ShadowFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartScreenFrame(kW, kH, 0));
        FillPattern(texture);
        std::copy(texture.begin(), texture.end(), gMaterial.textureImage);
    }
    void TearDown() override { ResetMesh(); }
    static uint32_t Pixel(int x, int y) { return gFrame.screenBuffer[y * kW + x]; }
    static int32_t Depth(int x, int y) { return int32_t(gFrame.depthBuffer[y * kW + x]); }
    // The frame without the frame driver: cleared (or blurred), transformed, then the shadows and
    // the mesh of each band in turn, each band's worker converting the whole vertex table.
    static void DrawBandsOneAfterTheOther(bool blur = false) {
        if (blur) BlurScreenBuffer();
        else FillCells(gFrame.screenBuffer, kW * kH, 0);
        FillCells(gFrame.depthBuffer, kW * kH, kDepthClearInteger);
        TransformVertices();
        RotateNormals();
        ProjectShadowPoints();
        CentreViewVertices();
        PrepareRasterTarget();
        for (int band = 0; band < 2; ++band) DrawShadowsThenMesh(band);
    }
    std::vector<uint32_t> texture = std::vector<uint32_t>(kImageCells);
};

// Without triangles the backdrop fills columns 1 .. W-1 of rows 1 .. H-1 at depth 5500; row 0 and
// column 0 keep the clear. The texture's column runs down the screen and its row across.
TEST_F(ShadowFrameTest, BackdropCoversAllButRowAndColumnZero) {
    SetScreenMesh({}, {}, kW, kH);
    RenderFrame();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool backdrop = x >= 1 && y >= 1;
            ASSERT_EQ(Pixel(x, y) != 0, backdrop) << x << "," << y;
            ASSERT_EQ(Depth(x, y), backdrop ? 5500 * 256 : int32_t(kDepthClearInteger)) << x << "," << y;
        }
    EXPECT_EQ(Pixel(1, 1), PatternTexel(1, 1));
    EXPECT_EQ(Pixel(1, kH - 1) & 0x3FFFF, PatternTexel(497, 1) & 0x3FFFF) << "down the screen: u";
    EXPECT_EQ(Pixel(kW - 1, 1) & 0x3FFFF, PatternTexel(1, 497) & 0x3FFFF) << "across the screen: v";
}

// One mesh triangle in front of the backdrop casts a shadow: every marked pixel that the mesh does
// not cover is its backdrop texel darkened once; the mesh covers its own shadow. "rand. shd."
// moves the shadow and, through the spot light, the mesh's colours.
TEST_F(ShadowFrameTest, ShadowDarkensTheBackdropAndRandomShadowMovesItAndTheHighlight) {
    SetScreenMesh({}, {}, kW, kH);
    RenderFrame();
    const std::vector<uint32_t> backdrop(gFrame.screenBuffer, gFrame.screenBuffer + kW * kH);

    SetScreenMesh({{14, 10, -50}, {26, 12, -50}, {18, 24, -50}}, {{0, 1, 2}}, kW, kH);
    gMaterial.spotLightPosition[0] = -60.0f;
    gMaterial.spotLightPosition[1] = -40.0f;
    gMaterial.spotLightPosition[2] = -200.0f;
    auto frame = [&](std::vector<uint8_t>* mask, std::vector<uint32_t>* mesh, int* darkened) {
        RenderFrame();
        mask->assign(gFrame.shadowMask, gFrame.shadowMask + kW * kH);
        mesh->clear();
        *darkened = 0;
        for (int i = 0; i < kW * kH; ++i) {
            const bool covered = int32_t(gFrame.depthBuffer[i]) < 5500 * 256;
            if (covered) mesh->push_back(gFrame.screenBuffer[i]);
            else if ((*mask)[i]) {
                ++*darkened;
                const __m128i d = _mm_subs_epu8(_mm_cvtsi32_si128(int(backdrop[i])), _mm_cvtsi32_si128(int(kShadow)));
                ASSERT_EQ(gFrame.screenBuffer[i], uint32_t(_mm_cvtsi128_si32(d))) << i;
            } else {
                ASSERT_EQ(gFrame.screenBuffer[i], backdrop[i]) << i;
            }
        }
        EXPECT_GT(mesh->size(), 50u);
    };
    std::vector<uint8_t> before, after;
    std::vector<uint32_t> meshBefore, meshAfter;
    int darkened;
    frame(&before, &meshBefore, &darkened);
    EXPECT_GT(darkened, 10);
    gMaterial.fixedClockSeed = true;
    gMaterial.clockSeed = 7;
    RandomizeShadowLight();
    frame(&after, &meshAfter, &darkened);
    EXPECT_NE(before, after);
    EXPECT_NE(meshBefore, meshAfter);
}

// The backdrop kept from frame to frame: a frame gives the same screen and depth as the clear,
// shadow pass and mesh of each band drawn in turn without it, and the kept picture follows a new
// texture and a new area size.
TEST_F(ShadowFrameTest, KeptBackdropGivesTheFrameOfClearBackdropAndMeshAndFollowsTextureAndSize) {
    SetScreenMesh({{14, 10, -50}, {26, 12, -50}, {18, 24, -50}, {2, 30, -20}, {39, 25, -20}},
                  {{0, 1, 2}, {2, 3, 4}}, kW, kH);
    const auto snapshot = [] {   // screen, then depth
        std::vector<uint32_t> cells(gFrame.screenBuffer, gFrame.screenBuffer + kW * kH);
        cells.insert(cells.end(), gFrame.depthBuffer, gFrame.depthBuffer + kW * kH);
        return cells;
    };
    const auto drawnWithout = [&] {
        DrawBandsOneAfterTheOther();
        return snapshot();
    };
    for (int round = 0; round < 2; ++round) {   // the first frame draws the kept picture, the second reuses it
        RenderFrame();
        const std::vector<uint32_t> with = snapshot();
        EXPECT_EQ(with, drawnWithout()) << round;
        EXPECT_GT(std::count_if(with.begin() + kW * kH, with.end(), [](uint32_t d) { return int32_t(d) < 5500 * 256; }), 50)
            << "the mesh is drawn";
    }
    gMaterial.textureImage[1 * kImageSize + 1] ^= 0x00FFFFFF;
    RenderFrame();
    EXPECT_EQ(Pixel(1, 1) & 0x00FFFFFF, (PatternTexel(1, 1) ^ 0x00FFFFFF) & 0x00FFFFFF);

    ASSERT_TRUE(StartScreenFrame(2 * kW, kH / 2, 0));
    std::copy(texture.begin(), texture.end(), gMaterial.textureImage);
    SetScreenMesh({}, {}, 2 * kW, kH / 2);
    RenderFrame();
    for (int y = 0; y < kH / 2; ++y)
        for (int x = 0; x < 2 * kW; ++x)
            ASSERT_EQ(gFrame.screenBuffer[y * 2 * kW + x] != 0, x >= 1 && y >= 1) << x << "," << y;
}

// The split frame bins the shadows per row piece, takes the shadow points in the workers'
// slices of the vertices and, with the kept backdrop, marks the shadows before it copies the
// backdrop, darkened on the way: for every thread count and cut, with and without motion blur
// (which draws the backdrop and darkens in place), the frame is that of the bands drawn in turn
// after the plain clear or blur, whole-mesh walks and frame-thread projection.
TEST_F(ShadowFrameTest, EveryCutAndThreadCountGivesTheFrameOfThePlainPasses) {
    std::vector<Vec3f> grid;
    std::vector<Triangle> triangles;
    constexpr int kSide = 8;   // 64 vertices: slices start at every offset of the groups of four
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i)
            grid.push_back({2.0f + 5.3f * i + 0.7f * j, 1.5f + 5.1f * j, -30.0f - 4.0f * float((i * 7 + j * 3) % 5)});
    for (int j = 0; j + 1 < kSide; ++j)
        for (int i = 0; i + 1 < kSide; ++i) {
            const uint16_t a = uint16_t(j * kSide + i), b = uint16_t(a + 1), c = uint16_t(a + kSide), d = uint16_t(c + 1);
            triangles.push_back({a, b, c});
            triangles.push_back({b, d, c});
        }
    SetScreenMesh(grid, triangles, kW, kH);
    gMaterial.spotLightPosition[0] = -30.0f;
    gMaterial.spotLightPosition[1] = -20.0f;
    gMaterial.spotLightPosition[2] = -150.0f;
    std::vector<uint32_t> before(kW * kH);
    for (int i = 0; i < kW * kH; ++i) before[size_t(i)] = 0x01030507u * uint32_t(i * 37 % 251);
    const auto snapshot = [] {
        std::vector<uint32_t> cells(gFrame.screenBuffer, gFrame.screenBuffer + kW * kH);
        cells.insert(cells.end(), gFrame.depthBuffer, gFrame.depthBuffer + kW * kH);
        cells.insert(cells.end(), gFrame.shadowMask, gFrame.shadowMask + kW * kH);   // a byte per cell
        return cells;
    };
    gMaterial.fixedClockSeed = true;
    gMaterial.clockSeed = 7;
    for (int light = 0; light < 2; ++light) {
        if (light) RandomizeShadowLight();
        for (int blur : {OnOff::Off, OnOff::On})
            for (int threads : {1, 2, 3, 6})
                for (int rows : {0, 1, 3, 7}) {
                    SetButtonState(Button::MotionBlur, blur);
                    SetRenderThreads(threads);
                    SetSplitPieceRows(rows);
                    std::copy(before.begin(), before.end(), gFrame.screenBuffer);
                    RenderFrame();
                    const std::vector<uint32_t> split = snapshot();

                    std::copy(before.begin(), before.end(), gFrame.screenBuffer);
                    DrawBandsOneAfterTheOther(blur == OnOff::On);
                    ASSERT_EQ(split, snapshot()) << light << " " << blur << " " << threads << " " << rows;
                }
        const auto marks = std::count_if(gFrame.shadowMask, gFrame.shadowMask + kW * kH, [](uint8_t m) { return m != 0; });
        EXPECT_GT(marks, light == 0 ? 100 : 0) << "the shadows cross the pieces of every cut";
    }
    SetButtonState(Button::MotionBlur, OnOff::Off);
    SetRenderThreads(-1);
    SetSplitPieceRows(0);
}

}  // namespace

namespace {

// Shadow points are projected four vertices at a time and the last vertices one by one: the same
// positions cast the same shadow either way, also far off screen and at the rounding halves.
TEST_F(ShadowFrameTest, VerticesProjectedInGroupsAndAloneCastTheSameShadow) {
    const std::vector<std::vector<Vec3f>> corners = {
        {{5, 6, -50}, {30, 9, -40}, {12, 33, -60}},
        {{-3000, 20, 7}, {25.5f, -800, 3}, {38.5f, 39.5f, -2}},
        {{2e6f, -2e6f, 100}, {20, 20, -300}, {-1e7f, 3e5f, 0}},
    };
    // A far light straight ahead and the plane z = 0: each shadow lies close to its triangle.
    const float plane[4] = {0.0f, 0.0f, 1.0f, 0.0f}, light[4] = {0.0f, 0.0f, -10000.0f, 0.0f};
    std::copy(plane, plane + 4, gMaterial.shadowLightDirection);
    std::copy(light, light + 4, gMaterial.spotLightPosition);
    for (const auto& c : corners) {
        std::vector<uint8_t> masks[2];
        for (int copy = 0; copy < 2; ++copy) {
            // Vertices 0 .. 3 go as one group, 4 .. 6 one by one.
            SetScreenMesh({c[0], c[1], c[2], {1, 1, 0}, c[0], c[1], c[2]},
                          {copy == 0 ? Triangle{0, 1, 2} : Triangle{4, 5, 6}}, kW, kH);
            RenderFrame();
            masks[copy].assign(gFrame.shadowMask, gFrame.shadowMask + kW * kH);
        }
        EXPECT_EQ(masks[0], masks[1]) << c[0].x;
        EXPECT_GT(std::count(masks[0].begin(), masks[0].end(), 1), 0) << c[0].x;
    }
}

}  // namespace

namespace {

// The spot-light colours are made four vertices at a time and the last vertices one by one: the
// same vertices give the same mesh pixels either way, lit head-on (the highlight), at a slant and
// from behind (no light but the constant term). Each worker converts the whole table here, so the
// groups are those of the vertex numbers.
TEST_F(ShadowFrameTest, SpotLitVerticesInGroupsAndAloneGetTheSameColours) {
    const std::vector<Vec3f> corners = {{4, 3, -50}, {36, 8, -40}, {10, 37, -60}};
    const std::vector<Vec3f> normals = {{-0.47f, -0.47f, -0.75f}, {0.6f, 0.0f, -0.8f}, {0.0f, 0.3f, 0.95f}};
    std::vector<uint32_t> frames[2];
    for (int copy = 0; copy < 2; ++copy) {
        // Vertices 0 .. 3 go as one group, 4 .. 6 one by one.
        SetScreenMesh({corners[0], corners[1], corners[2], {1, 1, 0}, corners[0], corners[1], corners[2]},
                      {copy == 0 ? Triangle{0, 1, 2} : Triangle{4, 5, 6}}, kW, kH);
        for (int k = 0; k < 7; ++k) gMesh.vertexNormals[k] = normals[k % 4 == 3 ? 0 : k % 4];
        RenderFrame();   // the frame's own state; then the two bands drawn as whole tables
        DrawBandsOneAfterTheOther();
        frames[copy].assign(gFrame.screenBuffer, gFrame.screenBuffer + kW * kH);
    }
    EXPECT_EQ(frames[0], frames[1]);
    std::vector<uint32_t> meshColours;
    for (int i = 0; i < kW * kH; ++i)
        if (int32_t(gFrame.depthBuffer[i]) < 5500 * 256) meshColours.push_back(frames[0][i]);
    std::sort(meshColours.begin(), meshColours.end());
    ASSERT_GT(meshColours.size(), 300u);
    EXPECT_GT(std::unique(meshColours.begin(), meshColours.end()) - meshColours.begin(), 20) << "the colours vary";
}

}  // namespace
