// Whole frames of the shadow and depth-peeling modes on meshes with extreme coordinates and on the largest vertex count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/App.h"
#include "material/Material.h"
#include "pipeline/FrameBuffers.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

namespace {

constexpr int kW = 120, kH = 100;
constexpr int kModes[] = {0, 20};

class ExtremeMeshFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitFrameBuffers(kW + 400, kH + 100);
        ResetAllSubsystems();
        PrepareLightsAtStartUp();
        GenerateTexture();
        BuildLightMap();
        gView.zoom = 1.0f;
    }
    void TearDown() override { ResetMesh(); }

    static void AllocateMesh(uint32_t vertices, uint32_t triangles) {
        ResetMesh();
        gMesh.vertexCount = uint16_t(vertices);
        gMesh.triangleCount = uint16_t(triangles);
        AllocateMeshArrays(MeshScope::All);
    }
    // Draws a frame in each mode, twice with "mot. blur" on the second time; in mode 20 the
    // fragment array is released again and row 0 stays as the clear left it.
    static void DrawEveryMode() {
        for (int mode : kModes)
            for (int blur : {OnOff::Off, OnOff::On}) {
                SetButtonState(Button::DrawModel, mode);
                SetButtonState(Button::MotionBlur, blur);
                RenderFrame();
                EXPECT_EQ(gPipeline.fragmentArray, nullptr);
                if (mode == 20) {
                    for (int x = 0; x < kW; ++x) ASSERT_EQ(gFrame.screenBuffer[x], 0u) << x;
                }
            }
    }
};

// Huge (beyond 16 bits, beyond 32 bits, infinite), tiny, coincident and non-number positions,
// zero and non-number normals, texture coordinates outside the image.
TEST_F(ExtremeMeshFrameTest, HugeTinyAndCoincidentCoordinatesDrawWithoutFault) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Vec3f positions[] = {
        {0, 0, 0},         {0, 0, 0},          {0, 0, 0},          {1e-30f, -1e-30f, 1e-38f}, {40000, 10, 5},
        {-40000, 20, -5},  {10, 40000, 1e6f},  {1e30f, -1e30f, 0}, {-3e38f, 3e38f, 3e38f},    {inf, -inf, inf},
        {nan, 0, 0},       {5, nan, 7},        {20, 30, nan},      {-30, -20, -40000},        {30, 20, 40000},
        {0.49f, 0.5f, 0},  {-0.5f, 0.51f, 0},  {59, 49, -1},       {-60, -50, 1},             {59.5f, -50, 0},
    };
    const uint32_t n = sizeof positions / sizeof positions[0];
    std::vector<Triangle> triangles;
    for (uint16_t a = 0; a < n; ++a)
        for (uint16_t b = 0; b < n; b += 3) triangles.push_back({a, b, uint16_t((a + b + 1) % n)});
    AllocateMesh(n, uint32_t(triangles.size()));
    for (uint32_t i = 0; i < n; ++i) {
        gMesh.vertices[i] = positions[i];
        gMesh.vertexNormals[i] = i % 3 == 0 ? Vec3f{0, 0, 0} : i % 3 == 1 ? Vec3f{nan, 1, 0} : Vec3f{0.6f, 0, -0.8f};
        gMesh.texCoords[i] = {int16_t(i * 97 % 700 - 100), int16_t(-1 - int(i))};
    }
    std::copy(triangles.begin(), triangles.end(), gMesh.triangles);
    for (float zoom : {1.0f, 1e20f}) {
        gView.zoom = zoom;
        DrawEveryMode();
    }
    // The spot light and the shadow plane at extreme places too.
    gMaterial.spotLightPosition[0] = 0.0f;
    gMaterial.spotLightPosition[1] = 0.0f;
    gMaterial.spotLightPosition[2] = 0.0f;   // on a vertex: a zero-length direction
    gView.zoom = 1.0f;
    DrawEveryMode();
}

// 65,534 vertices on a grid wider than the area, one triangle per grid cell.
TEST_F(ExtremeMeshFrameTest, LargestMeshDrawsWithoutFault) {
    constexpr uint32_t kVertices = 65534, kColumns = 256;
    const uint32_t triangleCount = kVertices - kColumns - 1;
    AllocateMesh(kVertices, triangleCount);
    for (uint32_t i = 0; i < kVertices; ++i) {
        const float x = float(i % kColumns) * 0.6f - 40.0f, y = float(i / kColumns) * 0.5f - 60.0f;
        gMesh.vertices[i] = {x, y, float(int(i * 7919 % 2001) - 1000) * 0.01f};
        gMesh.vertexNormals[i] = {std::sin(float(i)), std::cos(float(i)), -0.5f};
        gMesh.texCoords[i] = {int16_t(i % 520), int16_t(i / 120)};
    }
    for (uint32_t t = 0; t < triangleCount; ++t)
        gMesh.triangles[t] = {uint16_t(t), uint16_t(t + 1), uint16_t(t + kColumns)};
    DrawEveryMode();
    SetButtonState(Button::DrawModel, 20);
    SetButtonState(Button::MotionBlur, OnOff::Off);
    RenderFrame();
    EXPECT_GT(gPipeline.fragmentTotal, uint32_t(kW * kH / 2));
    int drawn = 0;
    for (int i = kW; i < kW * kH; ++i) drawn += gFrame.screenBuffer[i] != 0;
    EXPECT_GT(drawn, kW * kH / 2);
}

}  // namespace
