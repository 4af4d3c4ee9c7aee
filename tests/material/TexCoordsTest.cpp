// Texture coordinates generated from vertex positions by the four projections.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "material/Material.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

namespace {

// Checks GenerateTextureCoordinates on small arrays that the fixture owns and lends to the global
// gMesh. A test picks a projection through the control table, calls Install to point the mesh at
// its vertices, and reads the results from texCoords. Entries start as 0x7777, so an untouched one
// can be told from a written one.
class TexCoordsTest : public ::testing::Test {
protected:
    // Arrays laid out like the mesh's own: spare bytes after the last element.
    std::vector<Vec3f> vertices;
    std::vector<TexCoord> texCoords;

    void SetUp() override
    {
        ResetMesh();
        ResetControlTable();
    }
    void TearDown() override
    {
        // The vectors die with the fixture, so the global pointers are dropped first or they would
        // dangle.
        gMesh.vertices = nullptr;
        gMesh.texCoords = nullptr;
        gMesh.vertexCount = 0;
    }
    void Install(const std::vector<Vec3f>& points)
    {
        vertices = points;
        vertices.resize(points.size() + 2, Vec3f{0, 0, 0});
        texCoords.assign(points.size() + 2, TexCoord{0x7777, 0x7777});
        gMesh.vertexCount = uint16_t(points.size());
        // Taken after the resizing above, which may move the storage.
        gMesh.vertices = vertices.data();
        gMesh.texCoords = texCoords.data();
    }
};

TEST_F(TexCoordsTest, Projections)
{
    struct Case { int mapping; Vec3f p; int u, v; };
    const float half = 0.5f / 256, threeHalves = 1.5f / 256;
    // A plane gives 256 + 256 * coordinate: 0.5 becomes 384 and -0.75 becomes 64, so PlaneXZ takes
    // u from y and v from z, and PlaneYZ the reverse. The sphere values follow u = 256 + 128 *
    // atan2(x, z) / pi, so x = 1 is a quarter turn and gives 320; v changes by 128 from level to
    // straight up or down.
    const Case cases[] = {
        {TexMapping::PlaneXY, {1, 1, 1}, 512, 512},
        {TexMapping::PlaneXY, {-1, -1, -1}, 0, 0},
        {TexMapping::PlaneXY, {half, threeHalves, 0}, 256, 258},   // halves go to even
        {TexMapping::PlaneXY, {-half, -threeHalves, 0}, 256, 254},
        {TexMapping::PlaneXZ, {0.125f, 0.5f, -0.75f}, 384, 64},
        {TexMapping::PlaneYZ, {0.125f, 0.5f, -0.75f}, 64, 384},
        {TexMapping::Sphere, {0, 0, -1}, 384, 256},
        {TexMapping::Sphere, {0, 0, 1}, 256, 256},
        {TexMapping::Sphere, {1, 0, 0}, 320, 256},
        {TexMapping::Sphere, {-1, 0, 0}, 192, 256},
        {TexMapping::Sphere, {0, 1, 0}, 256, 384},
        {TexMapping::Sphere, {0, -1, 0}, 256, 128},
        {TexMapping::Sphere, {0.5f, 0.5f, 0}, 320, 320},   // 45 degrees up
        {TexMapping::Sphere, {0, 0, 0}, 256, 256},
    };
    for (const Case& c : cases) {
        SetButtonState(Button::TexMapping, c.mapping);
        Install({c.p});
        GenerateTextureCoordinates();
        EXPECT_EQ(texCoords[0].u, c.u) << "mapping " << c.mapping << " at " << c.p.x << "," << c.p.y << "," << c.p.z;
        EXPECT_EQ(texCoords[0].v, c.v) << "mapping " << c.mapping << " at " << c.p.x << "," << c.p.y << "," << c.p.z;
    }
}

TEST_F(TexCoordsTest, WritesOneEntryPastTheLastVertex)
{
    SetButtonState(Button::TexMapping, TexMapping::PlaneXY);
    Install({{1, 1, 1}, {-1, -1, -1}});
    GenerateTextureCoordinates();
    EXPECT_EQ(texCoords[2].u, 256);   // from the zeroed spare bytes
    EXPECT_EQ(texCoords[2].v, 256);
    EXPECT_EQ(texCoords[3].u, 0x7777);

    // A marker word after the last vertex is not a number; the extra entry is still defined.
    const uint32_t marker = 0xFFFFFFFF;
    std::memcpy(&vertices[2], &marker, sizeof marker);
    for (int mapping : {TexMapping::PlaneXY, TexMapping::Sphere}) {
        SetButtonState(Button::TexMapping, mapping);
        GenerateTextureCoordinates();
        // On the sphere atan2(-1, -1) is -135 degrees, and 256 - 128 * 135 / 180 = 160.
        EXPECT_EQ(texCoords[1].u, mapping == TexMapping::PlaneXY ? 0 : 160);   // (-1, -1, -1)
        EXPECT_EQ(texCoords[3].u, 0x7777);
    }
}

TEST_F(TexCoordsTest, SkipsMissingArrays)
{
    Install({{1, 1, 1}});
    gMesh.texCoords = nullptr;
    GenerateTextureCoordinates();
    // Put back so that only the vertices are missing in the second call.
    gMesh.texCoords = texCoords.data();
    gMesh.vertices = nullptr;
    GenerateTextureCoordinates();
    EXPECT_EQ(texCoords[0].u, 0x7777);
}

} // namespace
