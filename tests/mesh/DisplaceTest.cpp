// Displacement along the vertex normals by the texture brightness.
#include <gtest/gtest.h>

#include <vector>

#include "material/Material.h"
#include "mesh/Displace.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;

class DisplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMesh();
        ResetControlTable();
        ResetMaterial();
    }
    void TearDown() override { ResetMesh(); }

    // One vertex per entry at (k, 0, 0) with the given normal and texture coordinate, facing the viewer.
    static void Load(const std::vector<Vec3f>& normals, const std::vector<TexCoord>& texCoords) {
        gMesh.vertexCount = uint16_t(normals.size());
        gMesh.triangleCount = 0;
        AllocateMeshArrays(MeshScope::All);
        for (size_t k = 0; k < normals.size(); ++k) {
            gMesh.vertices[k] = {float(k), 0, 0};
            gMesh.vertexNormals[k] = normals[k];
            gMesh.viewVertexNormals[k] = {0, 0, -1};
            gMesh.texCoords[k] = texCoords[k];
        }
    }
    static uint32_t& Texel(int u, int v) { return gMaterial.textureImage[v * kImageSize + u]; }
};

TEST_F(DisplaceTest, StepIsBrightnessOverTheDivisorUnlessTheSkipColour) {
    const Vec3f n = {0.6f, 0.0f, -0.8f};
    Texel(1, 2) = kWhite;
    Texel(3, 4) = 0;
    Texel(5, 6) = 0x00102030;   // 0x10 + 0x20 + 0x30 = 96
    struct Case {
        uint32_t skip;
        int32_t divisor;
        float step[3];   // of the white, black and grey vertex
    };
    const Case cases[] = {
        {kWhite, 5800, {0, 0, 96.0f / 5800.0f}},                  // "whit": white stays, black moves 0
        {0, 5800, {765.0f / 5800.0f, 0, 96.0f / 5800.0f}},       // "blck": white moves 765 / divisor
        {0, 60000, {765.0f / 60000.0f, 0, 96.0f / 60000.0f}},
        {0x00102030, 13000, {765.0f / 13000.0f, 0, 0}},
    };
    for (const Case& c : cases) {
        Load({n, n, n}, {{1, 2}, {3, 4}, {5, 6}});
        Displace(c.divisor, c.skip);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "skip " << c.skip << " divisor " << c.divisor << " vertex " << k);
            EXPECT_EQ(gMesh.vertices[k].x, float(k) + c.step[k] * n.x);
            EXPECT_EQ(gMesh.vertices[k].y, 0.0f);
            EXPECT_EQ(gMesh.vertices[k].z, 0.0f + c.step[k] * n.z);
        }
    }
    EXPECT_NEAR(765.0f / 5800.0f, 0.132f, 0.0005f);
}

TEST_F(DisplaceTest, SeamVerticesMoveApartAndPosiLeavesVerticesFacingAway) {
    Texel(0, 0) = 0x00808080;
    Load({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 0}, {0, 0}, {0, 0}});
    gMesh.vertices[1] = gMesh.vertices[0];
    gMesh.viewVertexNormals[2] = {0, 0, 0.25f};   // faces away
    SetButtonState(Button::WholeOrPositive, WholeOrPositive::Positive);
    Displace(5800, kWhite);
    const float d = 384.0f / 5800.0f;
    EXPECT_EQ(gMesh.vertices[0].x, d);
    EXPECT_EQ(gMesh.vertices[1].y, d);
    EXPECT_EQ(gMesh.vertices[1].x, 0.0f);
    EXPECT_EQ(gMesh.vertices[2].z, 0.0f);
    SetButtonState(Button::WholeOrPositive, WholeOrPositive::Whole);
    Displace(5800, kWhite);
    EXPECT_EQ(gMesh.vertices[2].z, d);
}

TEST_F(DisplaceTest, CoordinatesOffTheImageReadItsNearestEdge) {
    // 512 (the far edge of a planar mapping) reads 511; coordinates after a vertex drag lie far
    // outside and read the nearest edge texel.
    Texel(511, 0) = 0x00000001;
    Texel(0, 511) = 0x00000002;
    Texel(511, 511) = 0x00000003;
    Texel(0, 0) = 0x00000004;
    Texel(511, 7) = 0x00000005;
    Load({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
         {{653, -141}, {-32768, 512}, {512, 32767}, {-1, -1}, {512, 7}, {-141, 653}});
    Displace(1000, kWhite);
    const float expected[6] = {1, 2, 3, 4, 5, 2};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(gMesh.vertices[k].x, float(k) + expected[k] / 1000.0f) << k;
}

}  // namespace
