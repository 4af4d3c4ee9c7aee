// Triangulation of the screen area: selection, midpoints, corner order, mapping back, the next model.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "PlainMeshOps.h"
#include "mesh/MeshEdit.h"
#include "mesh/Triangulate.h"
#include "pipeline/FrameBuffers.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"

namespace {

// A mesh as the last frame left it: screen positions and rotated normals given directly, the
// identity rotation unless a test sets another, the area (10, 10) to (20, 20).
class TriangulateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMesh();
        ResetControlTable();
        ResetMeshEdit(1520, 980);
        gPipeline.rotationMatrix = BuildRotationMatrix(0, 0, 0);
        SetArea(10, 10, 20, 20);
    }
    void TearDown() override {
        ResetMesh();
        ResetPipeline();
    }

    static void SetArea(float ax, float ay, float bx, float by) {
        gMeshEdit.triangulationArea[0][0] = ax;
        gMeshEdit.triangulationArea[0][1] = ay;
        gMeshEdit.triangulationArea[1][0] = bx;
        gMeshEdit.triangulationArea[1][1] = by;
    }
    // Screen positions; every vertex faces the viewer unless facing says otherwise.
    static void Load(const std::vector<Vec3f>& screen, const std::vector<Triangle>& triangles,
                     const std::vector<float>& normalZ = {}) {
        gMesh.vertexCount = uint16_t(screen.size());
        gMesh.triangleCount = uint16_t(triangles.size());
        AllocateMeshArrays(MeshScope::All);
        std::copy(screen.begin(), screen.end(), gMesh.vertices);
        std::copy(screen.begin(), screen.end(), gMesh.viewVertices);
        std::copy(triangles.begin(), triangles.end(), gMesh.triangles);
        for (size_t k = 0; k < screen.size(); ++k)
            gMesh.viewVertexNormals[k] = {0, 0, normalZ.empty() ? -1.0f : normalZ[k]};
    }
    static std::vector<Triangle> Triangles() { return {gMesh.triangles, gMesh.triangles + gMesh.triangleCount}; }
    static std::vector<Vec3f> Vertices() { return {gMesh.vertices, gMesh.vertices + gMesh.vertexCount}; }
};

bool SameBits(const std::vector<Vec3f>& a, const std::vector<Vec3f>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3f)) == 0;
}
bool SameTriangles(const std::vector<Triangle>& a, const std::vector<Triangle>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Triangle)) == 0;
}

TEST_F(TriangulateTest, TetrahedronInsideBecomesTenVerticesAndSixteenTriangles) {
    Load({{12, 12, 0}, {18, 12, 1}, {12, 18, 2}, {14, 14, 6}}, {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}});
    Triangulate(gPipeline.rotationMatrix);
    ASSERT_EQ(gMesh.vertexCount, 10);
    ASSERT_EQ(gMesh.triangleCount, 16);
    // First triangle: midpoints 4 (0-1), 5 (1-2), 6 (0-2) in that order, four triangles in place.
    const std::vector<Triangle> t = Triangles();
    EXPECT_TRUE(SameTriangles({t.begin(), t.begin() + 8}, {{6, 0, 4}, {5, 4, 1}, {6, 4, 5}, {5, 2, 6},
                                                          // (0, 1, 3): 0-1 is shared (4); 1-3 is 7, 0-3 is 8
                                                          {8, 0, 4}, {7, 4, 1}, {8, 4, 7}, {7, 3, 8}}));
    const std::vector<Vec3f> v = Vertices();
    EXPECT_TRUE(SameBits({v.begin() + 4, v.begin() + 9},
                         {{15, 12, 0.5f}, {15, 15, 1.5f}, {12, 15, 1}, {16, 13, 3.5f}, {13, 13, 3}}));
    EXPECT_EQ(v[9].x, 13.0f);   // 2-3, made by the third triangle
}

TEST_F(TriangulateTest, SelectionAndSharedMidpoints) {
    // Square 0 1 2 3 split along 0-2; triangle A = (0, 1, 2), B = (0, 2, 3).
    struct Case {
        const char* name;
        std::vector<Vec3f> screen;
        std::vector<float> normalZ;
        bool facingOnly;
        int vertices, triangles;
    };
    const std::vector<Case> cases = {
        {"both inside share the 0-2 midpoint", {{11, 11, 0}, {19, 11, 0}, {19, 19, 0}, {11, 19, 0}}, {}, false, 9, 8},
        // Only corner 1 is inside: A is split whole, B keeps its edge 0-2 and leaves the midpoint to A.
        {"one corner inside", {{5, 5, 0}, {15, 15, 0}, {25, 25, 0}, {5, 25, 0}}, {}, false, 7, 5},
        {"all outside", {{5, 5, 0}, {25, 5, 0}, {25, 25, 0}, {5, 25, 0}}, {}, false, 4, 2},
        // "posi": corners facing away are never inside; -0 has its sign bit set and faces the viewer.
        {"posi facing away", {{11, 11, 0}, {19, 11, 0}, {19, 19, 0}, {11, 19, 0}}, {1, 0, 0.5f, 1}, true, 4, 2},
        {"posi minus zero faces", {{11, 11, 0}, {19, 11, 0}, {19, 19, 0}, {11, 19, 0}}, {1, 1, 1, -0.0f}, true, 7, 5},
        {"whol ignores facing", {{11, 11, 0}, {19, 11, 0}, {19, 19, 0}, {11, 19, 0}}, {1, 1, 1, 1}, false, 9, 8},
        // Half-open area: x = 10 and y = 10 are inside, x = 20 or y = 20 outside.
        {"left and top edges inside", {{10, 10, 0}, {30, 0, 0}, {30, 30, 0}, {0, 30, 0}}, {}, false, 9, 8},
        {"right edge outside", {{20, 15, 0}, {30, 0, 0}, {30, 30, 0}, {0, 30, 0}}, {}, false, 4, 2},
        {"bottom edge outside", {{15, 20, 0}, {30, 0, 0}, {30, 30, 0}, {0, 30, 0}}, {}, false, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetButtonState(Button::WholeOrPositive, c.facingOnly ? WholeOrPositive::Positive : WholeOrPositive::Whole);
        Load(c.screen, {{0, 1, 2}, {0, 2, 3}}, c.normalZ);
        Triangulate(gPipeline.rotationMatrix);
        EXPECT_EQ(gMesh.vertexCount, c.vertices);
        EXPECT_EQ(gMesh.triangleCount, c.triangles);
    }
    // One corner inside: A's four triangles, then B unchanged; B's edge 0-2 has the midpoint 6.
    SetUp();
    Load(cases[1].screen, {{0, 1, 2}, {0, 2, 3}});
    Triangulate(gPipeline.rotationMatrix);
    EXPECT_TRUE(SameTriangles(Triangles(), {{6, 0, 4}, {5, 4, 1}, {6, 4, 5}, {5, 2, 6}, {0, 2, 3}}));
}

TEST_F(TriangulateTest, AreaCornersInEitherOrder) {
    // The same half-open area whichever corner is where: x from 10 inclusive to 20 exclusive.
    const float corners[4][4] = {{10, 10, 20, 20}, {20, 20, 10, 10}, {10, 20, 20, 10}, {20, 10, 10, 20}};
    for (const auto& a : corners) {
        for (float x : {10.0f, 19.99f, 20.0f, 9.99f}) {
            SetUp();
            SetArea(a[0], a[1], a[2], a[3]);
            Load({{x, 15, 0}, {40, 40, 0}, {50, 40, 0}}, {{0, 1, 2}});
            Triangulate(gPipeline.rotationMatrix);
            EXPECT_EQ(gMesh.triangleCount, x >= 10.0f && x < 20.0f ? 4 : 1) << x << " area " << a[0] << "," << a[1];
        }
    }
}

TEST_F(TriangulateTest, PositionsGoBackThroughTheInverseRotation) {
    gPipeline.rotationMatrix = BuildRotationMatrix(37, 201, 90);
    const std::vector<Vec3f> screen = {{12, 12, 3}, {30, 12, -2}, {12, 30, 7}};
    Load(screen, {{0, 1, 2}});
    Triangulate(gPipeline.rotationMatrix);
    ASSERT_EQ(gMesh.vertexCount, 6);
    std::vector<Vec3f> working = screen;
    working.push_back({(30.0f - 12) / 2 + 12, 12, (-2.0f - 3) / 2 + 3});
    working.push_back({(12.0f - 30) / 2 + 30, (30.0f - 12) / 2 + 12, (7.0f - -2) / 2 + -2});
    working.push_back({12, (30.0f - 12) / 2 + 12, (7.0f - 3) / 2 + 3});
    std::vector<Vec3f> expected(6);
    TransformPoints(working.data(), expected.data(), 6, InvertMatrix3(gPipeline.rotationMatrix));
    EXPECT_TRUE(SameBits(Vertices(), expected));
}

TEST_F(TriangulateTest, MatchesThePlainSearchOnRandomSelections) {
    std::mt19937 random(3);
    // A grid mesh of 20 x 20 cells on a 200 x 200 pixel screen with random heights: most edges are
    // shared, and random areas and facing select random parts of it.
    constexpr int kSide = 21;
    std::uniform_real_distribution<float> jitter(-3.0f, 3.0f), facing(-1.0f, 1.0f), corner(-10.0f, 210.0f);
    std::uniform_int_distribution<int> angle(0, 255);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::vector<Vec3f> screen;
        std::vector<float> normalZ;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                screen.push_back({10.0f * x + jitter(random), 10.0f * y + jitter(random), jitter(random)});
                normalZ.push_back(facing(random));
            }
        std::vector<Triangle> triangles;
        for (int y = 0; y + 1 < kSide; ++y)
            for (int x = 0; x + 1 < kSide; ++x) {
                const uint16_t a = uint16_t(y * kSide + x), b = uint16_t(a + 1), c = uint16_t(a + kSide), d = uint16_t(c + 1);
                triangles.push_back(round % 2 ? Triangle{a, b, d} : Triangle{d, b, a});
                triangles.push_back({a, d, c});
            }
        std::shuffle(triangles.begin(), triangles.end(), random);
        SetUp();
        gPipeline.rotationMatrix = BuildRotationMatrix(angle(random), angle(random), angle(random));
        SetArea(corner(random), corner(random), corner(random), corner(random));
        const bool facingOnly = round % 3 == 0;
        SetButtonState(Button::WholeOrPositive, facingOnly ? WholeOrPositive::Positive : WholeOrPositive::Whole);
        Load(screen, triangles, normalZ);

        plain::TriangulationInput in{gMesh.viewVertices, gMesh.viewVertexNormals, gMesh.triangles,
                                     gMesh.vertexCount, gMesh.triangleCount, {}, facingOnly, gPipeline.rotationMatrix};
        std::memcpy(in.area, gMeshEdit.triangulationArea, sizeof in.area);
        std::vector<Vec3f> expectedVertices;
        std::vector<Triangle> expectedTriangles;
        plain::Triangulate(in, &expectedVertices, &expectedTriangles);
        Triangulate(gPipeline.rotationMatrix);
        EXPECT_GT(expectedTriangles.size(), triangles.size());
        EXPECT_TRUE(SameBits(Vertices(), expectedVertices));
        EXPECT_TRUE(SameTriangles(Triangles(), expectedTriangles));
    }
}

TEST_F(TriangulateTest, OutOfRangeCornersAndMissingFrameArraysAreSafe) {
    // A corner index beyond the vertices is never selected; the triangle stays as it is.
    Load({{12, 12, 0}, {18, 12, 0}, {12, 18, 0}}, {{0, 1, 7}, {0, 1, 2}});
    Triangulate(gPipeline.rotationMatrix);
    EXPECT_EQ(gMesh.vertexCount, 6);
    EXPECT_EQ(gMesh.triangles[0].i2, 7);
    FreeMeshBlock(gMesh.viewVertices);
    gMesh.viewVertices = nullptr;
    Triangulate(gPipeline.rotationMatrix);
    EXPECT_EQ(gMesh.triangleCount, 5);
}

TEST_F(TriangulateTest, MergedNextModelComesBackInItsScreenPlacementOnce) {
    // Main triangle 0-2 and next-model triangle 3-5, both inside; the next model drawn at half
    // size. After the split the whole mesh is one object as it was on the screen, so drawing it
    // again with the same rotation and zoom 1 puts every vertex, old or new, where it was.
    InitFrameBuffers(640, 480);
    ResetMeshEdit(gFrame.renderWidth, gFrame.renderHeight);
    SetArea(0, 0, float(gFrame.renderWidth), float(gFrame.renderHeight));
    gPipeline.rotationMatrix = BuildRotationMatrix(20, 40, 60);
    gPipeline.nextModelScale = 100;
    gView.zoom = 1.0f;
    const std::vector<Vec3f> screen = {{100, 100, 0}, {140, 100, 5}, {100, 150, 9}, {200, 100, 1}, {260, 120, 2}, {220, 180, 3}};
    Load(screen, {{0, 1, 2}, {3, 4, 5}});
    gMesh.nextModelVertexCount = 3;
    Triangulate(gPipeline.rotationMatrix);
    ASSERT_EQ(gMesh.vertexCount, 12);
    ASSERT_EQ(gMesh.triangleCount, 8);
    EXPECT_EQ(gMesh.nextModelVertexCount, 0);
    AllocateMeshArrays(MeshScope::DerivedOnly);
    TransformVertices();
    CentreViewVertices();
    const float cx = float(gFrame.centreX), cy = float(gFrame.centreY);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(gMesh.viewVertices[k].x, screen[k].x + cx, 0.01f) << k;
        EXPECT_NEAR(gMesh.viewVertices[k].y, screen[k].y + cy, 0.01f) << k;
    }
    // Midpoint 9 is on the next model's edge 3-4.
    EXPECT_NEAR(gMesh.viewVertices[9].x, 230 + cx, 0.01f);
    EXPECT_NEAR(gMesh.viewVertices[9].y, 110 + cy, 0.01f);
}

}  // namespace
