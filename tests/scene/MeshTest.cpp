// Mesh arrays (capacities, alignment, zero fill, DerivedOnly reallocation) and the unique-edge list.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>
#include <xmmintrin.h>

#include "scene/Mesh.h"

namespace {

using EdgeList = std::vector<std::pair<uint16_t, uint16_t>>;

// The mesh is a global too. Resetting it on both sides gives each test a start without arrays,
// which the test of the missing arrays relies on.
class MeshTest : public ::testing::Test {
protected:
    void SetUp() override { ResetMesh(); }
    void TearDown() override { ResetMesh(); }

    // The counts must be set before the allocation, which sizes the arrays by them. Indices are
    // copied unchecked and may exceed vertexCount, as in the "top index loop" case.
    static void LoadTriangles(const std::vector<Triangle>& triangles, uint16_t vertexCount) {
        gMesh.vertexCount = vertexCount;
        gMesh.triangleCount = uint16_t(triangles.size());
        AllocateMeshArrays(MeshScope::All);
        ASSERT_NE(gMesh.triangles, nullptr);
        std::copy(triangles.begin(), triangles.end(), gMesh.triangles);
    }

    // Copies the first edgeCount entries in their stored order, so a comparison also checks order
    // and orientation.
    static EdgeList Edges() {
        EdgeList list;
        for (uint32_t i = 0; i < gMesh.edgeCount; ++i) list.push_back({gMesh.edges[i].a, gMesh.edges[i].b});
        return list;
    }
};


// The edge list as defined: search the list so far for either orientation, append if missing.
EdgeList ReferenceEdgeList(const std::vector<Triangle>& triangles) {
    // Searches the whole list for each side, which is slow but leaves little to get wrong.
    // Triangle 5 5 7 offers (5, 5), (5, 7) and (7, 5); the last is the reverse of the second and
    // is left out.
    EdgeList list;
    for (const Triangle& t : triangles) {
        const std::pair<uint16_t, uint16_t> candidates[3] = {{t.i0, t.i1}, {t.i1, t.i2}, {t.i2, t.i0}};
        for (const auto& [a, b] : candidates) {
            bool found = false;
            for (const auto& [c, d] : list) found = found || (c == a && d == b) || (c == b && d == a);
            if (!found) list.push_back({a, b});
        }
    }
    return list;
}

struct EdgeCase {
    const char* name;
    uint16_t vertexCount;
    std::vector<Triangle> triangles;
    EdgeList expected;
};

// In the reversed case the second triangle starts with (2, 1). The list already has that side as
// (1, 2), so only (1, 3) and (3, 2) are added and (1, 2) keeps its direction.
TEST_F(MeshTest, EdgeListKeepsFirstAppearanceAndOrientation) {
    const EdgeCase cases[] = {
        {"single triangle", 3, {{0, 1, 2}}, {{0, 1}, {1, 2}, {2, 0}}},
        {"tetrahedron", 4, {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}}, {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {3, 1}, {3, 2}}},
        {"shared edge reversed", 4, {{0, 1, 2}, {2, 1, 3}}, {{0, 1}, {1, 2}, {2, 0}, {1, 3}, {3, 2}}},
        {"degenerate 5 5 7", 8, {{5, 5, 7}}, {{5, 5}, {5, 7}}},
        // The pair (65535, 65535) has the largest key the set can hold.
        {"top index loop", 4, {{65535, 65535, 0}, {65535, 65535, 1}}, {{65535, 65535}, {65535, 0}, {65535, 1}}},
        {"no triangles", 3, {}, {}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetMesh();
        LoadTriangles(c.triangles, c.vertexCount);
        // A stale count shows whether the builder starts again from zero, above all when there are
        // no triangles to add.
        gMesh.edgeCount = 99;
        BuildEdgeList();
        EXPECT_EQ(Edges(), c.expected);
    }
}

TEST_F(MeshTest, EdgeListMatchesListSearchOnRandomMeshes) {
    std::mt19937 random(7);
    // A small index range gives many repeated and degenerate edges; a large one many collisions
    // in neither orientation.
    for (uint16_t range : {uint16_t(12), uint16_t(300), uint16_t(65535)}) {
        SCOPED_TRACE(range);
        // The upper bound is inclusive, hence range - 1. With 12 indices there are only 78
        // different edges, loops included, for the 9000 sides of 3000 triangles.
        std::uniform_int_distribution<int> index(0, range - 1);
        std::vector<Triangle> triangles(3000);
        for (Triangle& t : triangles) t = {uint16_t(index(random)), uint16_t(index(random)), uint16_t(index(random))};
        ResetMesh();
        LoadTriangles(triangles, range);
        BuildEdgeList();
        EXPECT_EQ(Edges(), ReferenceEdgeList(triangles));
    }
}

// After a reset there are no arrays, so the builder has to return before it reads or writes
// through them.
TEST_F(MeshTest, EdgeListWithoutArraysDoesNothing) {
    BuildEdgeList();
    EXPECT_EQ(gMesh.edges, nullptr);
    EXPECT_EQ(gMesh.edgeCount, 0u);
}

TEST_F(MeshTest, DerivedOnlyKeepsPositionsAndTrianglesAndClearsTheRest) {
    LoadTriangles({{0, 1, 2}, {2, 1, 3}}, 4);
    for (int i = 0; i < 4; ++i) gMesh.vertices[i] = {float(i), float(2 * i), -1.0f};
    // The addresses are kept to show later that these two arrays stay where they are and are not
    // copied to new memory.
    Vec3f* vertices = gMesh.vertices;
    Triangle* triangles = gMesh.triangles;
    BuildEdgeList();
    // Fills the derived arrays with values other than zero, so that an array left uncleared is
    // noticed.
    for (Vec3f* a : {gMesh.faceNormals, gMesh.viewFaceNormals}) std::fill(a, a + 2, Vec3f{5, 5, 5});
    for (Vec3f* a : {gMesh.vertexNormals, gMesh.viewVertexNormals, gMesh.viewVertices}) std::fill(a, a + 4, Vec3f{5, 5, 5});
    // Writes five elements for four vertices: the fifth lies in the spare bytes, which must be
    // cleared as well.
    std::fill(gMesh.texCoords, gMesh.texCoords + 5, TexCoord{5, 5});

    // Triangulation raises the triangle count with its own arrays in place, then reallocates.
    gMesh.triangleCount = 3;
    AllocateMeshArrays(MeshScope::DerivedOnly);

    ASSERT_EQ(gMesh.vertices, vertices);
    ASSERT_EQ(gMesh.triangles, triangles);
    EXPECT_EQ(gMesh.vertices[3].y, 6.0f);
    EXPECT_EQ(gMesh.triangles[1].i2, 3);
    // The old edges no longer fit the new triangle count, so the list is empty until it is built
    // again.
    EXPECT_EQ(gMesh.edgeCount, 0u);
    // Looks at raw bytes, so one check serves all element types and the spare bytes behind them.
    auto allZero = [](const void* p, size_t bytes) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        return std::all_of(b, b + bytes, [](uint8_t x) { return x == 0; });
    };
    // Room for three edges of 4 bytes per triangle, the most there can be when no side is shared.
    EXPECT_TRUE(allZero(gMesh.edges, 3 * 12 + kEdgeSpareBytes));
    EXPECT_TRUE(allZero(gMesh.faceNormals, 3 * 12));
    EXPECT_TRUE(allZero(gMesh.viewFaceNormals, 3 * 12));
    EXPECT_TRUE(allZero(gMesh.vertexNormals, 4 * 12));
    EXPECT_TRUE(allZero(gMesh.viewVertexNormals, 4 * 12));
    EXPECT_TRUE(allZero(gMesh.viewVertices, 4 * 12 + kVertexSpareBytes));
    EXPECT_TRUE(allZero(gMesh.texCoords, 4 * 4 + kTexCoordSpareBytes));
}

// With 65535 vertices the data takes 786420 bytes, 4 past a multiple of 16, so rounding up alone
// would leave room. 65532 vertices take exactly 786384 = 49149 x 16 bytes and leave none.
TEST_F(MeshTest, LargestMeshLeavesRoomForAGroupLoadAfterTheLastVertex) {
    // 65532 vertices fill whole 16-byte groups, so only the spare bytes hold the load.
    for (uint16_t count : {uint16_t(65535), uint16_t(65532)}) {
        SCOPED_TRACE(count);
        ResetMesh();
        gMesh.vertexCount = count;
        gMesh.triangleCount = count;
        AllocateMeshArrays(MeshScope::All);
        const void* arrays[] = {gMesh.vertices, gMesh.triangles, gMesh.edges, gMesh.faceNormals, gMesh.viewFaceNormals,
                                gMesh.vertexNormals, gMesh.viewVertexNormals, gMesh.viewVertices, gMesh.texCoords};
        for (const void* a : arrays) {
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
        }
        // Under the address sanitizer these reads and writes fail if the spare bytes are missing.
        for (const Vec3f* a : {gMesh.vertices, gMesh.viewVertices}) {
            float lanes[4];
            // Loads x, y and z of the last vertex and one float beyond it, which must be readable
            // and zero. The load is unaligned because vertices are 12 bytes apart.
            _mm_storeu_ps(lanes, _mm_loadu_ps(&a[count - 1].x));
            EXPECT_EQ(lanes[3], 0.0f);
        }
        // Index count is one past the last vertex, so this write needs the spare bytes.
        gMesh.texCoords[count] = TexCoord{1, 1};
        // The last slot when no two triangles share a side: 196604 for the larger count, which no
        // longer fits in 16 bits.
        gMesh.edges[3 * count - 1] = Edge{1, 1};
    }
}

}  // namespace
