// Removal of unused vertices and welding of close vertices, against the plain search forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "PlainMeshOps.h"
#include "mesh/CleanUp.h"

namespace {

constexpr float kTolerances[7] = {0.00009f, 0.0009f, 0.009f, 0.02f, 0.03f, 0.04f, 0.1f};

bool SameBits(const std::vector<Vec3f>& a, const std::vector<Vec3f>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3f)) == 0;
}
bool SameTriangles(const std::vector<Triangle>& a, const std::vector<Triangle>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Triangle)) == 0;
}

// Welds copies of the arrays and returns the compacted vertices.
std::vector<Vec3f> Weld(std::vector<Vec3f> vertices, std::vector<Triangle>* triangles, float epsilon,
                        uint16_t* tail = nullptr) {
    const uint32_t kept = WeldCloseVertices(vertices.data(), uint32_t(vertices.size()), triangles->data(),
                                            uint32_t(triangles->size()), epsilon, tail);
    vertices.resize(kept);
    return vertices;
}

// Random vertices in -1..1 with planted copies: exact duplicates, copies just inside and just
// outside the box of every tolerance, exactly epsilon above and below, and chains of steps of 0.9
// epsilon that end on one survivor. Triangles use random vertices, some degenerate.
void RandomMesh(std::mt19937& random, float epsilon, std::vector<Vec3f>* vertices, std::vector<Triangle>* triangles) {
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    std::uniform_int_distribution<int> pick(0, 9);
    vertices->clear();
    for (int i = 0; i < 300; ++i) {
        const Vec3f p = {coordinate(random), coordinate(random), coordinate(random)};
        vertices->push_back(p);
        const int axis = pick(random) % 3;
        auto moved = [&](float by) {
            Vec3f q = p;
            (axis == 0 ? q.x : axis == 1 ? q.y : q.z) += by;
            return q;
        };
        switch (pick(random)) {
        case 0: vertices->push_back(p); break;
        case 1: vertices->push_back(moved(epsilon)); break;
        case 2: vertices->push_back(moved(-epsilon)); break;
        case 3: vertices->push_back(moved(0.5f * epsilon)); break;
        case 4: vertices->push_back(moved(1.001f * epsilon)); break;
        case 5:
            for (int k = 1; k <= 4; ++k) vertices->push_back(moved(0.9f * epsilon * float(k)));
            break;
        case 6: vertices->push_back(moved(0.00005f)); break;
        default: break;
        }
    }
    std::shuffle(vertices->begin() + vertices->size() / 2, vertices->end(), random);
    std::uniform_int_distribution<int> index(0, int(vertices->size()) - 1);
    triangles->clear();
    for (size_t t = 0; t < vertices->size(); ++t)
        triangles->push_back({uint16_t(index(random)), uint16_t(index(random)), uint16_t(index(random))});
}

TEST(WeldCloseVerticesTest, MatchesThePlainSearchBitForBitAtEveryTolerance) {
    std::mt19937 random(12);
    for (float epsilon : kTolerances)
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(testing::Message() << "epsilon " << epsilon << " round " << round);
            std::vector<Vec3f> vertices;
            std::vector<Triangle> triangles;
            RandomMesh(random, epsilon, &vertices, &triangles);
            std::vector<Triangle> welded = triangles;
            const std::vector<Vec3f> result = Weld(vertices, &welded, epsilon);
            EXPECT_LT(result.size() + 50, vertices.size());   // the planted copies merged
            plain::RemoveRedundantVertices(&vertices, &triangles, epsilon);
            EXPECT_TRUE(SameBits(result, vertices));
            EXPECT_TRUE(SameTriangles(welded, triangles));
        }
}

TEST(WeldCloseVerticesTest, OddPositionsAndTolerancesMatchThePlainSearch) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Vec3f> vertices = {{0, 0, 0},   {nan, 0, 0}, {inf, 0, 0},   {1e30f, 0, 0},   {1e30f, 0, 0},
                                         {0, 0, 0},   {-inf, 1, 1}, {1e-40f, 0, 0}, {0, -0.0f, 0},  {3, 3, 3},
                                         {nan, 0, 0}, {inf, 0, 0}};
    const std::vector<Triangle> triangles = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}, {11, 0, 5}};
    // Zero, negative and not-a-number tolerances weld nothing; a huge or infinite one takes the
    // search of all kept vertices instead of the cells.
    for (float epsilon : {0.0f, -1.0f, nan, 1e-45f, 0.1f, 1e30f, 3e38f, inf}) {
        SCOPED_TRACE(epsilon);
        std::vector<Vec3f> expected = vertices;
        std::vector<Triangle> expectedTriangles = triangles, welded = triangles;
        const std::vector<Vec3f> result = Weld(vertices, &welded, epsilon);
        plain::RemoveRedundantVertices(&expected, &expectedTriangles, epsilon);
        EXPECT_TRUE(SameBits(result, expected)) << result.size() << " vs " << expected.size();
        EXPECT_TRUE(SameTriangles(welded, expectedTriangles));
    }
}

struct WeldCase {
    const char* name;
    std::vector<Vec3f> vertices;
    float epsilon;
    std::vector<Vec3f> expected;           // survivors in order
    std::vector<Triangle> expectedTriangle;   // the one triangle (0, 1, 2) afterwards
};

TEST(WeldCloseVerticesTest, Examples) {
    const Vec3f a = {0.5f, 0.25f, -0.125f};
    const std::vector<WeldCase> cases = {
        // A chain: 1 lies close to 0 and 2 close to 1 but not to 0; everything ends on vertex 2.
        {"chain", {{0, 0, 0}, {0.06f, 0, 0}, {0.12f, 0, 0}}, 0.1f, {{0.12f, 0, 0}}, {{0, 0, 0}}},
        // The box is half-open: an earlier vertex exactly epsilon above the later one merges into
        // it, one exactly epsilon below does not.
        {"epsilon above", {{0.75f, 0.25f, -0.125f}, a, {2, 2, 2}}, 0.25f, {a, {2, 2, 2}}, {{0, 0, 1}}},
        {"epsilon below", {{0.25f, 0.25f, -0.125f}, a, {2, 2, 2}}, 0.25f,
         {{0.25f, 0.25f, -0.125f}, a, {2, 2, 2}}, {{0, 1, 2}}},
        // The box test is per axis: a vertex close on two axes only stays.
        {"one axis far", {{0, 0, 0}, {0.05f, 0.05f, 0.2f}, {0.01f, 0, 0}}, 0.1f,
         {{0.05f, 0.05f, 0.2f}, {0.01f, 0, 0}}, {{1, 0, 1}}},
    };
    for (const WeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Triangle> triangles = {{0, 1, 2}};
        EXPECT_TRUE(SameBits(Weld(c.vertices, &triangles, c.epsilon), c.expected));
        EXPECT_TRUE(SameTriangles(triangles, c.expectedTriangle));
    }
}

TEST(WeldCloseVerticesTest, PairsMergeByTolerance) {
    // 0.00005 apart merges at every tolerance; 0.05 apart only at the largest.
    for (float epsilon : kTolerances) {
        SCOPED_TRACE(epsilon);
        std::vector<Triangle> triangles = {{0, 1, 2}, {2, 3, 0}};
        const std::vector<Vec3f> vertices = {{0.3f, 0.2f, 0.1f}, {0.3f, 0.20005f, 0.1f}, {-0.5f, 0, 0}, {-0.45f, 0, 0}};
        const size_t kept = Weld(vertices, &triangles, epsilon).size();
        EXPECT_EQ(kept, epsilon == 0.1f ? 2u : 3u);
        EXPECT_EQ(triangles[0].i0, triangles[0].i1);
    }
}

TEST(WeldCloseVerticesTest, TheNextModelIsWeldedOnlyWithinItselfAndStaysLast) {
    // Main object 0..2, next model 3..6. Vertex 3 lies on main vertex 0, vertex 5 on vertex 4.
    const std::vector<Vec3f> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {1, 1, 1}};
    std::vector<Triangle> triangles = {{0, 1, 2}, {3, 4, 6}, {3, 5, 6}};
    uint16_t tail = 4;
    const std::vector<Vec3f> result = Weld(vertices, &triangles, 0.1f, &tail);
    EXPECT_TRUE(SameBits(result, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0.5f, 0.5f, 0}, {1, 1, 1}}));
    EXPECT_EQ(tail, 3);
    EXPECT_TRUE(SameTriangles(triangles, {{0, 1, 2}, {3, 4, 5}, {3, 4, 5}}));

    // On the mesh: the count of the next model follows its survivors.
    ResetMesh();
    gMesh.vertexCount = 7;
    gMesh.triangleCount = 3;
    AllocateMeshArrays(MeshScope::All);
    std::copy(vertices.begin(), vertices.end(), gMesh.vertices);
    const Triangle merged[3] = {{0, 1, 2}, {3, 4, 6}, {3, 5, 6}};
    std::copy(merged, merged + 3, gMesh.triangles);
    gMesh.nextModelVertexCount = 4;
    RemoveRedundantVertices(0.1f);
    EXPECT_EQ(gMesh.vertexCount, 6);
    EXPECT_EQ(gMesh.nextModelVertexCount, 3);
    EXPECT_EQ(gMesh.triangles[2].i1, 4);
    ResetMesh();
}

TEST(RemoveUnusedVerticesTest, MatchesThePlainSearchBitForBit) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    for (int round = 0; round < 8; ++round) {
        const int vertexCount = 50 + 40 * round;
        std::vector<Vec3f> vertices(vertexCount);
        for (Vec3f& v : vertices) v = {coordinate(random), coordinate(random), coordinate(random)};
        // Triangles use a random subset: about a third of the vertices stay unused.
        std::uniform_int_distribution<int> index(0, vertexCount - 1);
        std::vector<Triangle> triangles(vertexCount / 2);
        for (Triangle& t : triangles) t = {uint16_t(index(random)), uint16_t(index(random)), uint16_t(index(random))};
        std::vector<Vec3f> expected = vertices;
        std::vector<Triangle> expectedTriangles = triangles;
        const uint32_t expectedCount = plain::RemoveUnusedVertices(expectedTriangles.data(), expected.data(),
                                                                   uint32_t(triangles.size()), uint32_t(vertexCount));
        const uint32_t count =
            RemoveUnusedVertices(triangles.data(), vertices.data(), uint32_t(triangles.size()), uint32_t(vertexCount));
        ASSERT_EQ(count, expectedCount);
        EXPECT_LT(count, uint32_t(vertexCount));
        EXPECT_TRUE(SameBits(vertices, expected));
        EXPECT_TRUE(SameTriangles(triangles, expectedTriangles));
    }
}

TEST(RemoveUnusedVerticesTest, Examples) {
    // Every vertex used: nothing changes.
    std::vector<Vec3f> vertices = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    std::vector<Triangle> triangles = {{0, 1, 2}, {3, 2, 1}};
    const std::vector<Vec3f> before = vertices;
    EXPECT_EQ(RemoveUnusedVertices(triangles.data(), vertices.data(), 2, 4), 4u);
    EXPECT_TRUE(SameBits(vertices, before));
    EXPECT_TRUE(SameTriangles(triangles, {{0, 1, 2}, {3, 2, 1}}));

    // Vertex 0 unused: every index drops by one and the positions move down.
    triangles = {{1, 2, 3}, {3, 2, 1}};
    EXPECT_EQ(RemoveUnusedVertices(triangles.data(), vertices.data(), 2, 4), 3u);
    EXPECT_TRUE(SameTriangles(triangles, {{0, 1, 2}, {2, 1, 0}}));
    EXPECT_TRUE(SameBits({vertices.begin(), vertices.begin() + 3}, {before.begin() + 1, before.end()}));

    // A merged next model of 3 vertices with one unused keeps its 2 survivors last.
    vertices = before;
    vertices.push_back({5, 5, 5});
    triangles = {{0, 1, 1}, {2, 4, 4}};   // 3 unused
    uint16_t tail = 3;
    EXPECT_EQ(RemoveUnusedVertices(triangles.data(), vertices.data(), 2, 5, &tail), 4u);
    EXPECT_EQ(tail, 2);
    EXPECT_TRUE(SameTriangles(triangles, {{0, 1, 1}, {2, 3, 3}}));
}

}  // namespace
