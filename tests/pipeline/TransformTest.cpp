// Per-frame projection of the vertices, the next model's placement, rotated normals and centring.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pipeline/FrameBuffers.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

namespace {

// Checks how model vertices and normals become view values, through globals that the tests share:
// gMesh holds the arrays, gPipeline the matrices and next-model placement, gView the zoom. SetUp
// resets the mesh, control table and pipeline, then a test loads vertices, adjusts settings and
// calls Frame, which runs the per-frame passes in order. The expected values are worked out by
// hand, except in the range test, which compares split passes with whole ones bit for bit.
class TransformTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitFrameBuffers(1200, 700);   // an 800 x 600 render area: centre (400, 300)
        ResetMesh();
        ResetControlTable();
        ResetPipeline();
        gView.zoom = 100.0f;
    }
    void TearDown() override { ResetMesh(); }

    // Both counts are set before the allocation because AllocateMeshArrays takes only a scope, not
    // sizes. The normals are not filled here; a test that needs them writes them afterwards.
    static void LoadVertices(std::initializer_list<Vec3f> vertices, uint16_t triangleCount = 0) {
        gMesh.vertexCount = uint16_t(vertices.size());
        gMesh.triangleCount = triangleCount;
        AllocateMeshArrays(MeshScope::All);
        std::copy(vertices.begin(), vertices.end(), gMesh.vertices);
    }

    // The rotation matrix must be stored first, as the passes take no arguments. Centring comes
    // after the transform because it shifts the view positions the transform has written.
    static void Frame(int angleX, int angleY, int angleZ) {
        gPipeline.rotationMatrix = BuildRotationMatrix(angleX, angleY, angleZ);
        TransformVertices();
        RotateNormals();
        CentreViewVertices();
    }
};

// A tolerance of 0 demands equal values, which works where inputs such as 0.5 and -0.25 scale
// without rounding.
void ExpectNear(const Vec3f& got, const Vec3f& expected, float tolerance) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
}

// For the first vertex, x = 400 + 0.5 * 100 = 450 and y = 300 - 0.25 * 100 = 275. Depth is scaled
// but not centred: 0.75 * 100 = 75.
TEST_F(TransformTest, ZeroAnglesScaleByZoomAroundTheCentre) {
    LoadVertices({{0.5f, -0.25f, 0.75f}, {1, 0, 0}});
    Frame(0, 0, 0);
    ExpectNear(gMesh.viewVertices[0], {450, 275, 75}, 0);
    ExpectNear(gMesh.viewVertices[1], {500, 300, 0}, 0);
    EXPECT_EQ(gPipeline.projectionMatrix.m[0], 100.0f);
}

TEST_F(TransformTest, QuarterTurnAboutYBringsXTowardsTheViewer) {
    LoadVertices({{1, 0, 0}});
    // A full turn is 256 angle units, so 64 is a quarter.
    Frame(0, 64, 0);
    ExpectNear(gMesh.viewVertices[0], {400, 300, -100}, 1e-4f);
}

TEST_F(TransformTest, NextModelHasItsOwnScaleAndOffset) {
    LoadVertices({{0.5f, 0.5f, 0.5f}, {-1, 0.25f, 0}, {0.5f, 0.5f, 0.5f}, {-1, 0.25f, 0}});
    // The next model takes the last two of the four vertices; both halves hold the same
    // coordinates, so differences come from the placement alone.
    gMesh.nextModelVertexCount = 2;
    gPipeline.nextModelScale = 400;
    gPipeline.nextModelPosition[0] = 210;
    gPipeline.nextModelPosition[1] = 190;
    Frame(0, 0, 0);
    ExpectNear(gMesh.viewVertices[0], {450, 350, 50}, 0);
    ExpectNear(gMesh.viewVertices[1], {300, 325, 0}, 0);       // the main object's last vertex
    ExpectNear(gMesh.viewVertices[2], {520, 380, 100}, 0);     // twice the scale, 20 right, 20 up
    ExpectNear(gMesh.viewVertices[3], {220, 330, 0}, 0);
    // The stored projection stays the main object's, so screen positions map back through it.
    EXPECT_EQ(gPipeline.projectionMatrix.m[0], 100.0f);

    // Depth 190 moves z from 100 to 80, and the main object's vertex stays at 0. The second Frame
    // starts again from the model vertices, so nothing accumulates.
    gPipeline.nextModelDepth = 190;
    Frame(0, 0, 0);
    EXPECT_EQ(gMesh.viewVertices[2].z, 80.0f);
    EXPECT_EQ(gMesh.viewVertices[1].z, 0.0f);
}

// With a count of 5 for 2 vertices, the start of the next model must stop at vertex 0 rather than
// go below it. Both vertices then get its scale: 1 unit becomes 50 pixels, not 100.
TEST_F(TransformTest, NextModelCountBeyondTheVerticesCoversThemAll) {
    LoadVertices({{1, 0, 0}, {0, 1, 0}});
    gMesh.nextModelVertexCount = 5;
    gPipeline.nextModelScale = 100;
    Frame(0, 0, 0);
    ExpectNear(gMesh.viewVertices[0], {450, 300, 0}, 0);
    ExpectNear(gMesh.viewVertices[1], {400, 350, 0}, 0);
}

TEST_F(TransformTest, FaceNormalsRotateOnlyWhileDrawnPerTriangle) {
    const struct { int drawNormals; bool faces; } cases[] = {
        {DrawNormals::Off, false}, {DrawNormals::Triangle, true}, {DrawNormals::Vertex, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drawNormals);
        ResetMesh();
        LoadVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1);
        gMesh.vertexNormals[2] = {0, 0, 1};
        gMesh.faceNormals[0] = {0, 0, 1};
        // This marker survives only if the face normals are left alone, which tells a skipped pass
        // from one that wrote a result.
        gMesh.viewFaceNormals[0] = {9, 9, 9};
        SetButtonState(Button::DrawNormals, c.drawNormals);
        Frame(0, 64, 0);   // z turns into x
        ExpectNear(gMesh.viewVertexNormals[2], {1, 0, 0}, 1e-6f);
        ExpectNear(gMesh.viewFaceNormals[0], c.faces ? Vec3f{1, 0, 0} : Vec3f{9, 9, 9}, 1e-6f);
    }
}

// The render workers transform, turn and centre the vertices in ranges that may cut anywhere, also
// through the boundary between the main object and the next model: every vertex gets exactly the
// values of the whole passes.
TEST_F(TransformTest, RangesGiveTheWholePassesValues) {
    LoadVertices({{0.5f, -0.25f, 0.75f}, {1, 0, 0}, {-0.3f, 0.7f, 0.1f}, {0.2f, 0.2f, -0.9f}, {0.5f, 0.5f, 0.5f},
                  {-1, 0.25f, 0}, {0.125f, -0.6f, 0.33f}});
    for (uint32_t k = 0; k < gMesh.vertexCount; ++k) gMesh.vertexNormals[k] = {0.6f, -0.8f * (k % 2 ? 1 : -1), 0};
    gMesh.nextModelVertexCount = 3;
    gPipeline.nextModelScale = 333;
    gPipeline.nextModelPosition[0] = 207;
    gPipeline.nextModelDepth = 191;
    Frame(17, 99, 201);
    const std::vector<Vec3f> positions(gMesh.viewVertices, gMesh.viewVertices + gMesh.vertexCount);
    const std::vector<Vec3f> normals(gMesh.viewVertexNormals, gMesh.viewVertexNormals + gMesh.vertexCount);
    // With 7 vertices and 3 in the next model, the boundary is at 4: the second list cuts exactly
    // there, while the third has the range 2 to 5 running across it.
    for (const std::vector<uint32_t>& cuts : std::vector<std::vector<uint32_t>>{{0, 7}, {0, 3, 4, 7}, {0, 1, 2, 5, 6, 7}}) {
        std::fill(gMesh.viewVertices, gMesh.viewVertices + gMesh.vertexCount, Vec3f{-1, -1, -1});
        std::fill(gMesh.viewVertexNormals, gMesh.viewVertexNormals + gMesh.vertexCount, Vec3f{-1, -1, -1});
        // Clearing the matrix shows that SetProjectionMatrix rebuilds it from the stored rotation
        // and the zoom; it runs once, before the ranges.
        gPipeline.projectionMatrix = Matrix3{};
        SetProjectionMatrix();
        for (size_t c = cuts.size() - 1; c > 0; --c) {   // last range first: the order does not matter
            TransformVertexRange(cuts[c - 1], cuts[c]);
            RotateVertexNormalRange(cuts[c - 1], cuts[c]);
            CentreViewVertexRange(cuts[c - 1], cuts[c]);
        }
        for (uint32_t k = 0; k < gMesh.vertexCount; ++k) {
            // Comparing bytes is stricter than ==, which would accept -0 for 0.
            EXPECT_EQ(std::memcmp(&gMesh.viewVertices[k], &positions[k], sizeof(Vec3f)), 0) << k;
            EXPECT_EQ(std::memcmp(&gMesh.viewVertexNormals[k], &normals[k], sizeof(Vec3f)), 0) << k;
        }
    }
    EXPECT_EQ(gPipeline.projectionMatrix.m[0], BuildRotationMatrix(17, 99, 201).m[0] * 100.0f);
}

// No vertices are loaded, so every pass must cope with null arrays and leave them null.
TEST_F(TransformTest, MissingArraysAreSkipped) {
    Frame(10, 20, 30);
    EXPECT_EQ(gMesh.viewVertices, nullptr);
}

}  // namespace
