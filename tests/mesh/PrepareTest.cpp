// Object fitting, face and vertex normals, degenerate input, and the full preparation sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "mesh/Prepare.h"
#include "base/VectorMath.h"
#include "scene/ControlTable.h"

namespace {

// Checks the steps that turn a loaded mesh into one ready to draw, first one at a time and then as
// a whole. The fitting tests pass plain arrays to FitObject, while the fixture tests work on the
// global gMesh, which Load sizes and fills. Vertex normals are built from face normals, so
// ComputeFaceNormals has to run before ComputeVertexNormals; PrepareMesh is called alone and
// covers the entire sequence. Expected values come from hand-worked shapes or, for random meshes,
// from a slow reference search compared bit for bit.
class PrepareTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMesh();
        ResetControlTable();
    }
    void TearDown() override { ResetMesh(); }

    static void Load(const std::vector<Vec3f>& vertices, const std::vector<Triangle>& triangles) {
        // The counts go in first because AllocateMeshArrays receives only a scope, no sizes. They
        // are 16 bits wide, so a list of more than 65535 entries would wrap.
        gMesh.vertexCount = uint16_t(vertices.size());
        gMesh.triangleCount = uint16_t(triangles.size());
        AllocateMeshArrays(MeshScope::All);
        // A failed assertion leaves only Load, not the calling test. The "empty" case passes here
        // too, so allocation must give a non-null vertex pointer even for zero vertices.
        ASSERT_NE(gMesh.vertices, nullptr);
        std::copy(vertices.begin(), vertices.end(), gMesh.vertices);
        std::copy(triangles.begin(), triangles.end(), gMesh.triangles);
    }
};

void ExpectNear(const Vec3f& got, const Vec3f& expected, float tolerance) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
}

// With a count of 0 this is true without touching the pointer.
bool AllFinite(const Vec3f* a, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(a[i].x) || !std::isfinite(a[i].y) || !std::isfinite(a[i].z)) return false;
    return true;
}

// Stricter than comparing floats: 0 and -0 count as different.
bool SameBits(const Vec3f& a, const Vec3f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(FitObjectTest, BoxIsCentredAndScaledByItsLongestHalfExtent) {
    std::vector<Vec3f> box;
    // Bits 0, 1 and 2 of i pick the x, y and z end, so corner 5 is (5, 0, 1). The centre is (1, 1,
    // 0.5) and the half extents are 4, 1 and 0.5, hence the factor 1/4 for all three axes.
    for (int i = 0; i < 8; ++i) box.push_back({i & 1 ? 5.0f : -3.0f, i & 2 ? 2.0f : 0.0f, i & 4 ? 1.0f : 0.0f});
    FitObject(box.data(), 8);
    // The exact comparisons below hold only if fitting multiplies the centred offset by this same
    // approximate reciprocal; a true division could differ in the last bits.
    const float r = FastRcp(4.0f);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(box[i].x, (i & 1 ? 4.0f : -4.0f) * r);
        EXPECT_EQ(box[i].y, (i & 2 ? 1.0f : -1.0f) * r);
        EXPECT_EQ(box[i].z, (i & 4 ? 0.5f : -0.5f) * r);
    }
    EXPECT_NEAR(box[1].x, 1.0f, 1.5f / 4096);
    // The error of the reciprocal is relative, so the tolerance shrinks with the expected value.
    EXPECT_NEAR(box[0].y, -0.25f, 0.25f * 1.5f / 4096);
    EXPECT_NEAR(box[7].z, 0.125f, 0.125f * 1.5f / 4096);
}

TEST(FitObjectTest, NarrowAxesEndWithinTheUnitRangeOnBothSides) {
    // Extents of a few float steps: the centre is rounded away from the middle, so one side's
    // offset is larger than the other's.
    const float big = 1e38f, next = std::nextafter(big, INFINITY);
    const float tiny = 3e-42f;   // below the normal numbers
    struct Case { float lo, hi; };
    // At 1e7 floats are 1 apart, so the middle of the first case, 10000001.5, cannot be stored:
    // one offset becomes 1 and the other 2. Dividing by the half extent 1.5 would put the wider
    // side at 1.33, outside the range.
    const Case cases[] = {{1e7f, 1e7f + 3.0f}, {big, next}, {tiny, 2 * tiny + 1e-45f}, {-5e-43f, 7e-42f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi);
        std::vector<Vec3f> run = {{0.0f, c.lo, 0.0f}, {0.0f, c.hi, 0.0f}};
        FitObject(run.data(), 2);
        const float lo = std::min(run[0].y, run[1].y), hi = std::max(run[0].y, run[1].y);
        EXPECT_GE(lo, -1.0f - 1.5f / 4096);
        EXPECT_LE(hi, 1.0f + 1.5f / 4096);
        // The wider side reaches the end of the range.
        EXPECT_NEAR(std::max(-lo, hi), 1.0f, 1.5f / 4096);
    }
}

TEST(FitObjectTest, FlatMeshStaysFlatAtZeroDepth) {
    // The half extents are 5, 3 and 0, so x sets the scale: vertex 2 gets y = (6 - 3) / 5 = 0.6,
    // and each z offset is 3 - 3 = 0.
    std::vector<Vec3f> flat = {{0, 0, 3}, {10, 2, 3}, {4, 6, 3}};
    FitObject(flat.data(), 3);
    for (const Vec3f& p : flat) EXPECT_EQ(p.z, 0.0f);
    EXPECT_NEAR(flat[1].x, 1.0f, 1.5f / 4096);
    EXPECT_NEAR(flat[2].y, 0.6f, 0.6f * 1.5f / 4096);
}

// Degenerate runs never produce non-numbers: a point (or coinciding points) moves to the origin
// unscaled, and a damaged coordinate counts as 0.
TEST(FitObjectTest, DegenerateRunsStayFinite) {
    // The last two rows strain the float range: the "huge" width of 6e38 exceeds the largest
    // float, and the reciprocal of 1e-40 would overflow as well.
    const struct { const char* name; std::vector<Vec3f> in, out; } cases[] = {
        {"single vertex", {{3, -2, 7}}, {{0, 0, 0}}},
        {"coinciding", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"not a number", {{NAN, 0, 0}, {2, 0, 0}}, {{-1, 0, 0}, {1, 0, 0}}},
        {"infinite", {{INFINITY, 4, 0}, {0, -4, 0}}, {{0, 1, 0}, {0, -1, 0}}},
        {"huge", {{3e38f, 0, 0}, {-3e38f, 0, 0}}, {{1, 0, 0}, {-1, 0, 0}}},
        {"below the normal numbers", {{0, 1e-40f, 0}, {0, -1e-40f, 0}}, {{0, 1, 0}, {0, -1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec3f> v = c.in;
        FitObject(v.data(), int(v.size()));
        ASSERT_TRUE(AllFinite(v.data(), int(v.size())));
        for (size_t i = 0; i < v.size(); ++i) ExpectNear(v[i], c.out[i], 1.0f / 2048);
    }
    // A count of 0 must leave the memory behind the pointer alone.
    Vec3f untouched{5, 5, 5};
    FitObject(&untouched, 0);
    EXPECT_EQ(untouched.x, 5.0f);
}

TEST_F(PrepareTest, FaceNormalFollowsCornerOrder) {
    const struct { const char* name; Triangle t; Vec3f expected; } cases[] = {
        {"counter-clockwise", {0, 1, 2}, {0, 0, 1}},
        {"reversed", {0, 2, 1}, {0, 0, -1}},
        {"collinear", {0, 1, 3}, {0, 0, 0}},
        {"repeated corner", {1, 1, 2}, {0, 0, 0}},
        {"tiny", {4, 5, 6}, {0, 0, 0}},   // squared length underflows
    };
    std::vector<Triangle> triangles;
    for (const auto& c : cases) triangles.push_back(c.t);
    // Vertices 0 to 2 form a unit right triangle, 3 lies on the line through 0 and 1, and 4 to 6
    // form the tiny one, whose edge product 1e-30 * 1e-30 = 1e-60 is too small for a float.
    Load({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0, 0, 0}, {1e-30f, 0, 0}, {0, 1e-30f, 0}}, triangles);
    ComputeFaceNormals();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ExpectNear(gMesh.faceNormals[i], cases[i].expected, 1.5f / 4096);
    }
}

TEST_F(PrepareTest, VertexNormalIsTheMeanOfItsFaces) {
    // Triangle 0 faces +z, triangle 1 faces +x; vertices 0 and 2 lie on both. Vertex 4 is unused.
    Load({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5}}, {{0, 1, 2}, {0, 2, 3}});
    ComputeFaceNormals();
    ExpectNear(gMesh.faceNormals[1], {1, 0, 0}, 1.5f / 4096);
    ComputeVertexNormals();
    // Vertices 0 and 2 average +z and +x to (0.5, 0, 0.5), which has length 0.7071 and so
    // normalizes to 0.7071 on both axes. The unused vertex gets the fallback (0, 0, -1).
    const Vec3f expected[5] = {{0.7071f, 0, 0.7071f}, {0, 0, 1}, {0.7071f, 0, 0.7071f}, {1, 0, 0}, {0, 0, -1}};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        ExpectNear(gMesh.vertexNormals[k], expected[k], 2e-4f);
    }
}

TEST_F(PrepareTest, CancellingOrMissingFaceNormalsFaceTheViewer) {
    // Triangles 0 and 1 are one face listed both ways; triangle 2 has no area.
    Load({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 3, 3}, {4, 4, 4}}, {{0, 1, 2}, {0, 2, 1}, {3, 4, 3}});
    ComputeFaceNormals();
    ComputeVertexNormals();
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        // Zero tolerance works because the fallback is an exact constant, not a computed
        // direction.
        ExpectNear(gMesh.vertexNormals[k], {0, 0, -1}, 0);
    }
}

// The quadratic rule as stated: for each vertex, visit every triangle in order.
std::vector<Vec3f> ReferenceVertexNormals() {
    std::vector<Vec3f> normals(gMesh.vertexCount);
    for (uint32_t k = 0; k < gMesh.vertexCount; ++k) {
        Vec3f sum{0, 0, 0};
        int count = 0;
        for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
            const Triangle& tri = gMesh.triangles[t];
            // A triangle that names vertex k twice still passes once, so its normal is added and
            // counted a single time. Code that walks over corners must skip such repeats to match.
            if (tri.i0 != k && tri.i1 != k && tri.i2 != k) continue;
            sum.x += gMesh.faceNormals[t].x;
            sum.y += gMesh.faceNormals[t].y;
            sum.z += gMesh.faceNormals[t].z;
            ++count;
        }
        Vec3f n{0, 0, -1};
        if (count > 0) {
            // Dividing by the count does not alter the direction but does alter the rounding, so
            // the bitwise comparison needs it. The order of the additions matters for the same
            // reason.
            const Vec3f mean{sum.x / float(count), sum.y / float(count), sum.z / float(count)};
            const float r = FastRsqrt(Dot(mean, mean));
            // A zero mean has no usable reciprocal root, so r is dropped and the fallback stays.
            if (Dot(mean, mean) > 0) n = {mean.x * r, mean.y * r, mean.z * r};
        }
        normals[k] = n;
    }
    return normals;
}

TEST_F(PrepareTest, VertexNormalsEqualThePerVertexSearchBitForBit) {
    // The fixed seed makes a failing mesh repeatable.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    constexpr int kVertices = 400;
    std::uniform_int_distribution<int> index(0, kVertices - 1), nearby(-3, 3);
    std::vector<Vec3f> vertices(kVertices);
    for (Vec3f& p : vertices) p = {coordinate(random), coordinate(random), coordinate(random)};
    std::vector<Triangle> triangles(3000);
    for (Triangle& t : triangles) {
        // Corners close together so that vertices share many triangles; some repeat a corner.
        const int a = index(random);
        // Clamping also creates repeats: with a = 0, offsets -3 to 0 all give corner 0. The 9000
        // corners over 400 vertices average 22.5 per vertex.
        auto near = [&] { return uint16_t(std::clamp(a + nearby(random), 0, kVertices - 1)); };
        t = {uint16_t(a), near(), near()};
    }
    Load(vertices, triangles);
    ComputeFaceNormals();
    ComputeVertexNormals();
    // The reference reads the face normals just computed, so only the vertex step is under
    // comparison here.
    const std::vector<Vec3f> expected = ReferenceVertexNormals();
    for (int k = 0; k < kVertices; ++k)
        ASSERT_TRUE(SameBits(gMesh.vertexNormals[k], expected[k])) << "vertex " << k;
}

TEST_F(PrepareTest, PrepareMeshBuildsEveryDerivedArray) {
    // A tetrahedron with one corner far out, listed with outward normals.
    Load({{0, 0, 0}, {4, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
    PrepareMesh();
    // The longest half extent is 2, along x around the centre 2, so x = 4 becomes 1 and x = 0
    // becomes -1.
    EXPECT_NEAR(gMesh.vertices[1].x, 1.0f, 1.5f / 4096);
    EXPECT_NEAR(gMesh.vertices[0].x, -1.0f, 1.5f / 4096);
    ExpectNear(gMesh.faceNormals[0], {0, 0, -1}, 1.5f / 4096);
    // Vertex 0 lies on the faces towards -z, -y and -x, whose mean normalizes to -1/sqrt(3) on
    // each axis.
    ExpectNear(gMesh.vertexNormals[0], {-0.57735f, -0.57735f, -0.57735f}, 2e-4f);
    // Four triangles have 12 sides, and each edge is shared by two of them: 12 / 2 = 6.
    EXPECT_EQ(gMesh.edgeCount, 6u);
    EXPECT_EQ(gMesh.texCoords[1].u, 512);   // planar x-y mapping of x = 1
}

TEST_F(PrepareTest, DegenerateAndEmptyMeshesStoreOnlyFiniteValues) {
    const struct { const char* name; std::vector<Vec3f> vertices; std::vector<Triangle> triangles; } cases[] = {
        {"empty", {}, {}},
        {"vertices only", {{1, 2, 3}, {4, 5, 6}}, {}},
        {"all coinciding", {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, {{0, 1, 2}, {2, 1, 0}}},
        {"one vertex", {{9, 9, 9}}, {{0, 0, 0}}},
        {"needle", {{0, 0, 0}, {1, 0, 0}, {1, 1e-38f, 0}}, {{0, 1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test, not per case, so the previous case's mesh is cleared here.
        ResetMesh();
        Load(c.vertices, c.triangles);
        PrepareMesh();
        EXPECT_TRUE(AllFinite(gMesh.vertices, gMesh.vertexCount));
        EXPECT_TRUE(AllFinite(gMesh.faceNormals, gMesh.triangleCount));
        EXPECT_TRUE(AllFinite(gMesh.vertexNormals, gMesh.vertexCount));
        // Unit length is required even of vertices without a usable face, which only the fallback
        // normal can give.
        for (uint32_t k = 0; k < gMesh.vertexCount; ++k) EXPECT_NEAR(Dot(gMesh.vertexNormals[k], gMesh.vertexNormals[k]), 1.0f, 1e-3f);
    }
}

}  // namespace
