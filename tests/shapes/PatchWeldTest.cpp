// The weld of close vertices that the patch objects use: the box rule, chains, and the grid's
// agreement with the pairwise search on random clusters.
#include "tests/shapes/ShapesSession.h"

#include <random>

#include "mesh/CleanUp.h"

namespace {

using PatchWeld = ShapesSession;

void SetMesh(const std::vector<Vec3f>& vertices, const std::vector<Triangle>& triangles) {
    gMesh.vertexCount = uint16_t(vertices.size());
    gMesh.triangleCount = uint16_t(triangles.size());
    AllocateMeshArrays(MeshScope::All);
    std::copy(vertices.begin(), vertices.end(), gMesh.vertices);
    std::copy(triangles.begin(), triangles.end(), gMesh.triangles);
}

// The pairwise form: for each vertex, every earlier kept vertex in its half-open box is merged into it.
void ReferenceWeld(std::vector<Vec3f>& vertices, std::vector<Triangle>& triangles, float e) {
    const size_t n = vertices.size();
    std::vector<bool> kept(n, false);
    for (size_t i = 0; i < n; ++i) {
        const Vec3f p = vertices[i];
        for (size_t j = 0; j < i; ++j) {
            const Vec3f q = vertices[j];
            if (kept[j] && p.x - e < q.x && q.x <= p.x + e && p.y - e < q.y && q.y <= p.y + e && p.z - e < q.z &&
                q.z <= p.z + e) {
                kept[j] = false;
                for (Triangle& t : triangles)
                    for (uint16_t* c : {&t.i0, &t.i1, &t.i2})
                        if (*c == j) *c = uint16_t(i);
            }
        }
        kept[i] = true;
    }
    std::vector<uint16_t> index(n);
    std::vector<Vec3f> out;
    for (size_t i = 0; i < n; ++i)
        if (kept[i]) index[i] = uint16_t(out.size()), out.push_back(vertices[i]);
    for (Triangle& t : triangles)
        for (uint16_t* c : {&t.i0, &t.i1, &t.i2}) *c = index[*c];
    vertices = out;
}

TEST_F(PatchWeld, BoxRuleAtEachTolerance) {
    struct Case {
        float offset;
        float epsilon;
        bool merged;
    };
    const Case cases[] = {
        {0.00005f, 0.00009f, true}, {0.00005f, 0.1f, true}, {0.05f, 0.04f, false},
        {0.05f, 0.1f, true},        {0.01f, 0.01f, true},  // earlier vertex exactly epsilon above: merged
        {-0.01f, 0.01f, false},                            // exactly epsilon below: kept
    };
    for (const Case& c : cases) {
        // The earlier vertex sits at 0.5 + offset in float, so offset = +-epsilon is exactly on the
        // box edges as the weld computes them.
        SetMesh({{0.5f + c.offset, 0.25f, 0.0f}, {0.5f, 0.25f, 0.0f}}, {{0, 1, 1}});
        RemoveRedundantVertices(c.epsilon);
        EXPECT_EQ(gMesh.vertexCount, c.merged ? 1 : 2) << c.offset << " " << c.epsilon;
        EXPECT_EQ(gMesh.triangles[0].i0, c.merged ? 0 : 0);
        EXPECT_EQ(gMesh.triangles[0].i1, c.merged ? 0 : 1);
    }
}

TEST_F(PatchWeld, MergesChainToTheLastOfACluster) {
    SetMesh({{0, 0, 0}, {0.006f, 0, 0}, {0.012f, 0, 0}, {1, 1, 1}}, {{0, 1, 3}, {2, 3, 1}});
    RemoveRedundantVertices(0.009f);
    ASSERT_EQ(gMesh.vertexCount, 2);
    EXPECT_EQ(gMesh.vertices[0].x, 0.012f);  // the survivor is the last one
    EXPECT_EQ(gMesh.triangles[0].i0, 0);
    EXPECT_EQ(gMesh.triangles[0].i1, 0);
    EXPECT_EQ(gMesh.triangles[0].i2, 1);
    EXPECT_EQ(gMesh.triangleCount, 2);  // triangles with equal corners stay
}

TEST_F(PatchWeld, GridAgreesWithThePairwiseSearch) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> centre(-1.0f, 1.0f), jitter(-0.01f, 0.01f);
    std::uniform_int_distribution<int> pick(0, 79);
    for (float e : {0.00009f, 0.009f, 0.02f, 0.1f}) {
        std::vector<Vec3f> centres(80), vertices;
        for (Vec3f& c : centres) c = {centre(random), centre(random), centre(random)};
        for (int i = 0; i < 1500; ++i) {
            const Vec3f& c = centres[pick(random)];
            vertices.push_back({c.x + jitter(random), c.y + jitter(random), c.z + (i % 3 ? jitter(random) : 0.0f)});
        }
        std::vector<Triangle> triangles;
        for (int i = 0; i + 2 < 1500; i += 2) triangles.push_back({uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
        SetMesh(vertices, triangles);
        RemoveRedundantVertices(e);
        ReferenceWeld(vertices, triangles, e);
        ASSERT_EQ(gMesh.vertexCount, vertices.size()) << e;
        EXPECT_EQ(std::memcmp(gMesh.vertices, vertices.data(), vertices.size() * sizeof(Vec3f)), 0) << e;
        EXPECT_EQ(std::memcmp(gMesh.triangles, triangles.data(), triangles.size() * sizeof(Triangle)), 0) << e;
    }
}

TEST_F(PatchWeld, NonNumbersNeverMerge) {
    SetMesh({{NAN, 0, 0}, {NAN, 0, 0}, {INFINITY, 0, 0}, {INFINITY, 0, 0}, {0, 0, 0}}, {{0, 1, 2}});
    RemoveRedundantVertices(0.1f);
    EXPECT_EQ(gMesh.vertexCount, 5);
    RemoveRedundantVertices(NAN);
    EXPECT_EQ(gMesh.vertexCount, 5);
}

}  // namespace
