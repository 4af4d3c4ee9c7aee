// Tests of the triangle dispatcher: per-vertex values, light-map reads, routing and worker bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "app/App.h"
#include "app/Input.h"
#include "base/Base.h"
#include "material/Material.h"
#include "panel/Panel.h"
#include "pipeline/DrawModes.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

namespace {

constexpr int kW = 40, kH = 40;
constexpr Vec3f kFacing{0.0f, 0.0f, -1.0f};
constexpr int Mode(DrawMode m) { return int(m); }
constexpr int kFlat = Mode(DrawMode::Flat), kGouraud = Mode(DrawMode::Gouraud);

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitFrameBuffers(440, 140);
        ASSERT_EQ(gFrame.renderWidth, kW);
        ASSERT_EQ(gFrame.renderHeight, kH);
        ResetAllSubsystems();
        PrepareRasterTarget();
    }
    void TearDown() override { ResetMesh(); }

    // A mesh given by its screen positions (already centred) and normals, with its edge list.
    void SetMesh(const std::vector<Vec3f>& positions, const std::vector<Triangle>& triangles,
                 const std::vector<Vec3f>& normals = {}) {
        ResetMesh();
        gMesh.vertexCount = uint16_t(positions.size());
        gMesh.triangleCount = uint16_t(triangles.size());
        AllocateMeshArrays(MeshScope::All);
        for (size_t i = 0; i < positions.size(); ++i) {
            gMesh.viewVertices[i] = positions[i];
            gMesh.viewVertexNormals[i] = i < normals.size() ? normals[i] : kFacing;
        }
        if (!triangles.empty()) std::memcpy(gMesh.triangles, triangles.data(), triangles.size() * sizeof(Triangle));
        BuildEdgeList();
    }

    // Clears the screen to 0 and the depth cells as the frame does for the mode.
    void StartFrame(int mode) {
        SetButtonState(Button::DrawModel, mode);
        depthClear = DepthClearValue(ModeInfo(mode).depth);
        FillCells(gFrame.screenBuffer, kW * kH, 0);
        FillCells(gFrame.depthBuffer, kW * kH * 4, depthClear);
    }
    void DispatchAll(int workers) {
        for (int k = 0; k < workers; ++k) DispatchTriangles(k);
    }
    // Every worker of the current mode's layout in turn (the frame thread's one call when it has none).
    void DispatchLayout() { DispatchAll(std::max(1, WorkerCount(ModeInfo(CurrentDrawMode()).workers))); }

    static uint32_t Pixel(int x, int y) { return gFrame.screenBuffer[y * kW + x]; }
    static int32_t DepthCell(int x, int y) { return int32_t(gFrame.depthBuffer[y * kW + x]); }
    int DrawnCount() const {
        int n = 0;
        for (int i = 0; i < kW * kH; ++i) n += gFrame.screenBuffer[i] != 0;
        return n;
    }

    uint32_t depthClear = kDepthClearInteger;
};

// A light-map texel that names its own row and column.
uint32_t MapTexel(int row, int column) { return uint32_t(row) << 9 | uint32_t(column); }
void FillLightMapPattern() {
    for (int r = 0; r < kImageSize; ++r)
        for (int c = 0; c < kImageSize; ++c) gMaterial.lightMap[r * kImageSize + c] = MapTexel(r, c);
}

const std::vector<Vec3f> kSmallTriangle = {{5.0f, 5.0f, 0.0f}, {30.0f, 5.0f, 0.0f}, {5.0f, 30.0f, 0.0f}};
// Covers the whole 40 x 40 render area with no vertex on it.
const std::vector<Vec3f> kCoveringTriangle = {{-50.0f, -50.0f, 0.0f}, {150.0f, -50.0f, 0.0f}, {-50.0f, 150.0f, 0.0f}};

TEST(RoundScreenPosition, RoundsHalvesToEvenAndSaturates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct { float in; int16_t out; } cases[] = {
        {40000.0f, 32767}, {-40000.0f, -32768}, {2.5f, 2}, {3.5f, 4}, {-2.5f, -2},
        {-0.6f, -1}, {1e10f, 32767}, {-1e10f, -32768}, {nan, -32768},
    };
    for (const auto& c : cases) {
        int16_t x = 0, y = 0;
        RoundScreenPosition(Vec3f{c.in, c.in, 0.0f}, &x, &y);
        EXPECT_EQ(x, c.out) << c.in;
        EXPECT_EQ(y, c.out) << c.in;
    }
}

TEST_F(DispatchTest, TriangleDepthKeepsTheLow16BitsWhileLineDepthSaturates) {
    const struct { int mode; float z; int32_t cell; } cases[] = {
        {kFlat, 40000.0f, -25536 * 256},   // 40000 - 65536
        {kFlat, -40000.0f, 25536 * 256},
        {kFlat, 123.5f, 124 * 256},
        {Mode(DrawMode::TexturedLine), 40000.0f, 32767 * 256},
        {Mode(DrawMode::TexturedLine), -40000.0f, -32768 * 256},
    };
    for (const auto& c : cases) {
        std::vector<Vec3f> p = kSmallTriangle;
        for (Vec3f& v : p) v.z = c.z;
        SetMesh(p, {{0, 1, 2}});
        StartFrame(c.mode);
        DispatchLayout();
        // (10, 5) lies on the top edge (a textured line) and inside the filled triangle.
        EXPECT_EQ(DepthCell(10, 5), c.cell) << c.mode << " " << c.z;
    }
}

TEST_F(DispatchTest, VertexColourIsTheLightMapTexelOfTheNormal) {
    FillLightMapPattern();
    const struct { Vec3f n; int row, column; } cases[] = {
        {{0.0f, 0.0f, -1.0f}, 255, 255},
        {{1.0f, 0.0f, 0.0f}, 255, 510},
        {{0.0f, 1.0f, 0.0f}, 510, 255},
        {{-1.0f, 0.0f, 0.0f}, 255, 0},
        {{0.5f, 0.0f, 0.0f}, 255, 382},   // 382.5, halves to even
        // Normals longer than 1 stay on the map.
        {{2.0f, 0.0f, 0.0f}, 255, 511},
        {{0.0f, -3.0f, 0.0f}, 0, 255},
    };
    for (const auto& c : cases) {
        SetMesh(kSmallTriangle, {{0, 1, 2}}, {c.n, c.n, c.n});
        StartFrame(kGouraud);
        DispatchAll(2);
        EXPECT_EQ(Pixel(8, 8) & 0x00FFFFFF, MapTexel(c.row, c.column)) << c.row << " " << c.column;
    }
}

TEST_F(DispatchTest, FlatColourComesFromTheMeanNormal) {
    FillLightMapPattern();
    const struct { int mode; float nx[3]; float ny; int row, column; } cases[] = {
        {kFlat, {-0.003f, -0.002f, -0.001f}, 0.0f, 255, 254},   // 254.49
        {kFlat, {-0.5f, 0.0f, 0.5f}, 0.0f, 255, 255},           // the first normal alone would give 128
        {Mode(DrawMode::FlatFloatDepth), {-0.003f, -0.002f, -0.001f}, 1.0f, 510, 254},
    };
    for (const auto& c : cases) {
        std::vector<Vec3f> n;
        for (float x : c.nx) n.push_back({x, c.ny, -0.5f});
        SetMesh(kSmallTriangle, {{0, 1, 2}}, n);
        StartFrame(c.mode);
        DispatchLayout();
        EXPECT_EQ(Pixel(8, 8), MapTexel(c.row, c.column) | 0xFF000000u) << c.mode;
    }
}

TEST_F(DispatchTest, SpotLightColourRotatesTheChannels) {
    const struct { uint16_t diffuse[3], ambient[3], specular[3]; Vec3f n; uint32_t pixel; } cases[] = {
        // Facing the spot (d ~ 1): c = specular + diffuse + ambient = (15, 24, 41); blue c2, green c0, red c1.
        {{10, 20, 30}, {1, 2, 3}, {4, 2, 8}, {0.0f, 0.0f, -1.0f}, 0x00180F29},
        // Facing away (d = 0): the diffuse triple alone.
        {{10, 20, 30}, {1, 2, 3}, {4, 2, 8}, {0.0f, 0.0f, 1.0f}, 0x00140A1E},
        // Limited to 255.
        {{250, 0, 0}, {10, 0, 0}, {0, 0, 0}, {0.0f, 0.0f, -1.0f}, 0x0000FF00},
    };
    for (const auto& c : cases) {
        LightSource& light = gMaterial.lights[0];
        std::memcpy(light.diffuse, c.diffuse, sizeof light.diffuse);
        std::memcpy(light.ambient, c.ambient, sizeof light.ambient);
        std::memcpy(light.specular, c.specular, sizeof light.specular);
        // Far in front of the triangle, so every vertex sees it straight ahead.
        const float spot[4] = {15.0f, 15.0f, -1.0e6f, 0.0f};
        std::memcpy(gMaterial.spotLightPosition, spot, sizeof spot);
        SetMesh(kSmallTriangle, {{0, 1, 2}}, {c.n, c.n, c.n});
        StartFrame(Mode(DrawMode::ShadowSpotLight));
        DispatchLayout();
        EXPECT_EQ(Pixel(8, 8) & 0x00FFFFFF, c.pixel) << std::hex << c.pixel;
    }
}

TEST_F(DispatchTest, WorkerBandsFollowTheMode) {
    struct Rect { int x0, y0, x1, y1; };   // x0 <= x < x1, y0 <= y < y1
    const struct { int mode, worker; Rect drawn; } cases[] = {
        {kGouraud, 0, {0, 0, kW, kH / 2}},
        {kGouraud, 1, {0, kH / 2, kW, kH}},
        {kFlat, 1, {0, kH / 2, kW, kH}},
        {Mode(DrawMode::Phong), 1, {kW / 2, 0, kW, kH / 2}},
        {Mode(DrawMode::PhongTextured), 2, {0, kH / 2, kW / 2, kH}},
        {Mode(DrawMode::DepthPeeling), 3, {kW / 2, kH / 2, kW, kH}},   // without its threads: the fallback's in its quadrant
        {Mode(DrawMode::FlatFloatDepth), 0, {0, 0, kW, kH}},
        {99, 1, {0, kH / 2, kW, kH}},        // an unknown mode draws as the fallback mode
    };
    for (const auto& c : cases) {
        SetMesh(kCoveringTriangle, {{0, 1, 2}});
        StartFrame(c.mode);
        DispatchTriangles(c.worker);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool inside = x >= c.drawn.x0 && x < c.drawn.x1 && y >= c.drawn.y0 && y < c.drawn.y1;
                ASSERT_EQ(uint32_t(DepthCell(x, y)) != depthClear, inside)
                    << "mode " << c.mode << " worker " << c.worker << " at " << x << "," << y;
            }
    }
}

TEST_F(DispatchTest, LineModesDrawEdgesOnlyWhenTheirRuleAllows) {
    FillLightMapPattern();
    std::fill(gMaterial.environmentMap, gMaterial.environmentMap + kImageCells, 0x00E0E0E0u);
    std::fill(gMaterial.textureImage, gMaterial.textureImage + kImageCells, 0x00707070u);
    const uint32_t firstEndColour = MapTexel(255, 255);
    const int gouraudLine = Mode(DrawMode::GouraudLine), simpleLine = Mode(DrawMode::SimpleLine);
    const int environmentLine = Mode(DrawMode::EnvironmentLine), texturedLine = Mode(DrawMode::TexturedLine);
    const struct { int mode; float xb; uint32_t colour; } cases[] = {
        {gouraudLine, 39.4f, 0}, {gouraudLine, 39.6f, 0},   // 39.6 rounds to W: not drawn at all
        {simpleLine, 39.4f, firstEndColour}, {simpleLine, 39.6f, 0},
        {environmentLine, 39.4f, 0x00E0E0E0}, {environmentLine, 39.6f, 0},
        {texturedLine, 39.4f, 0x00707070}, {texturedLine, 39.6f, 0},
    };
    for (const auto& c : cases) {
        SetMesh({{3.0f, 10.0f, 1.0f}, {c.xb, 10.0f, 1.0f}}, {}, {kFacing, {1.0f, 0.0f, 0.0f}});
        gMesh.edges[0] = Edge{0, 1};
        gMesh.edgeCount = 1;
        StartFrame(c.mode);
        DispatchTriangles(0);
        const bool drawn = c.xb < 39.5f;
        EXPECT_EQ(DrawnCount(), drawn ? 36 : 0) << c.mode << " " << c.xb;
        if (drawn && c.colour) {
            EXPECT_EQ(Pixel(20, 10), c.colour) << c.mode;
        }
        if (c.mode == gouraudLine && drawn) {
            // Interpolated from the first end's texel towards the second's, 1.0 in byte 3.
            EXPECT_EQ(Pixel(3, 10), firstEndColour | 0x01000000u);
            EXPECT_NE(Pixel(38, 10), Pixel(3, 10));
        }
    }
}

TEST_F(DispatchTest, NodesModeDrawsOnlyTheVerticesInside) {
    SetMesh({{3.0f, 4.0f, 0.0f}, {50.0f, 5.0f, 0.0f}, {10.0f, 10.0f, 0.0f}, {10.2f, 9.8f, 0.0f}}, {{0, 1, 2}});
    StartFrame(Mode(DrawMode::Nodes));
    DispatchTriangles(0);
    EXPECT_EQ(Pixel(3, 4), 0x00FFFFFFu);
    EXPECT_EQ(Pixel(10, 10), 0x00FFFFFFu);
    EXPECT_EQ(DrawnCount(), 2);
}

TEST_F(DispatchTest, EmptyMeshDrawsNothingInAnyMode) {
    SetMesh({}, {});
    for (int mode = 0; mode < kDrawModeCount; ++mode) {
        StartFrame(mode);
        DispatchAll(4);
        EXPECT_EQ(DrawnCount(), 0) << mode;
        EXPECT_EQ(uint32_t(DepthCell(20, 20)), depthClear) << mode;
    }
    // Before any object is loaded the counts are 4 but no array exists.
    ResetMesh();
    StartFrame(kGouraud);
    DispatchAll(2);
    EXPECT_EQ(DrawnCount(), 0);
}

}  // namespace

namespace {

// The flat colour's map index equals the plain extended-precision rule, also next to halves.
TEST(DispatchMeanMapIndex, EqualsTheExtendedPrecisionRule) {
    auto reference = [](float a, float b, float c) {
        const long double r = 255.0L * (((long double)a + b + c) / 3) + 255.0L;
        if (!(r > 0.0L)) return 0;
        if (r > 511) return 511;
        return int(lrintl(r));
    };
    uint32_t seed = 12345;
    auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23); };
    for (int i = 0; i < 200000; ++i) {
        const float a = next(), b = next(), c = next();
        ASSERT_EQ(MeanMapIndex(a, b, c), reference(a, b, c)) << a << " " << b << " " << c;
    }
    // Means whose map coordinate lies at or next to a half: k + 0.5 = 255 m + 255.
    for (int k = 0; k < 511; ++k) {
        const float m = float((k + 0.5 - 255.0) / 255.0);
        for (float d : {0.0f, 1e-7f, -1e-7f}) {
            const float a = m + d, b = m, c = m - d;
            EXPECT_EQ(MeanMapIndex(a, b, c), reference(a, b, c)) << k;
            EXPECT_EQ(MeanMapIndex(nextafterf(a, 2.0f), b, c), reference(nextafterf(a, 2.0f), b, c)) << k;
        }
    }
    EXPECT_EQ(MeanMapIndex(NAN, 0.0f, 0.0f), 0);
    EXPECT_EQ(MeanMapIndex(1e30f, 1e30f, 1e30f), 511);
    EXPECT_EQ(MeanMapIndex(-0.002f, -0.002f, -0.002f), 254);
}

}  // namespace

// The row pieces of a split cover every cell of the layout's regions exactly once, each piece inside
// its region's columns, for more pieces than regions, as many, and fewer (a count below the regions
// keeps one piece per region).
TEST(SplitBand, PiecesTileTheRegionsExactlyOnce) {
    const int width = 37, height = 23;
    for (WorkerLayout layout : {WorkerLayout::TwoBands, WorkerLayout::Quadrants}) {
        const int regions = WorkerCount(layout);
        for (int tasks : {1, 2, 3, 4, 5, 8, 13, 64}) {
            std::vector<int> cover(width * height, 0);
            const int pieces = std::max(tasks, regions);
            for (int t = 0; t < pieces; ++t) {
                const WorkerBand b = SplitBand(layout, t, tasks, width, height);
                ASSERT_LE(b.rowLo, b.rowHi);
                for (int y = b.rowLo; y < b.rowHi; ++y)
                    for (int x = b.colLo; x < b.colHi; ++x) ++cover[y * width + x];
            }
            std::vector<int> regionCover(width * height, 0);
            for (int k = 0; k < regions; ++k) {
                const WorkerBand r = WorkerBandFor(int(layout == WorkerLayout::Quadrants ? DrawMode::Phong : DrawMode::Gouraud),
                                                   k, width, height);
                for (int y = r.rowLo; y < r.rowHi; ++y)
                    for (int x = r.colLo; x < r.colHi; ++x) ++regionCover[y * width + x];
            }
            EXPECT_EQ(cover, regionCover) << int(layout) << " " << tasks;
        }
    }
}
