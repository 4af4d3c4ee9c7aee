// Triangulation of the screen area: one midpoint per split edge, found through a hash of the vertex pair.
#include "mesh/Triangulate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/MeshEdit.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

namespace {

constexpr uint32_t kEmptyPair = 0xFFFFFFFF;   // no vertex pair of a mesh within the limit has this key

// Midpoint index of each split edge, keyed by the unordered vertex pair (smaller index in the high
// half). An edge is looked up before its midpoint is made, so each pair is entered once and gets
// the index a search of the entries in either orientation would find.
struct MidpointTable {
    std::vector<uint32_t> keys;
    std::vector<uint16_t> midpoints;
    uint32_t bits;

    explicit MidpointTable(uint32_t edgeCapacity) : bits(4) {
        while ((1u << bits) < edgeCapacity * 2) ++bits;
        keys.assign(size_t(1) << bits, kEmptyPair);
        midpoints.assign(size_t(1) << bits, 0);
    }

    static uint32_t Key(uint16_t a, uint16_t b) { return a < b ? (uint32_t(a) << 16 | b) : (uint32_t(b) << 16 | a); }

    // The slot of the pair: where it is, or the empty slot where it belongs.
    uint32_t Slot(uint32_t key) const {
        const uint32_t mask = (1u << bits) - 1;
        uint32_t slot = (key * 0x9E3779B1u) >> (32 - bits);
        while (keys[slot] != kEmptyPair && keys[slot] != key) slot = (slot + 1) & mask;
        return slot;
    }
};

bool InArea(const Vec3f& p, const float (&area)[2][2]) {
    return ((p.x >= area[0][0]) != (p.x >= area[1][0])) && ((p.y >= area[0][1]) != (p.y >= area[1][1]));
}

}  // namespace

void Triangulate(const Matrix3& rotation) {
    const uint32_t vertexCount = gMesh.vertexCount, triangleCount = gMesh.triangleCount;
    if (!TriangulationAllowed(vertexCount, triangleCount)) return;
    if (!gMesh.vertices || !gMesh.triangles || !gMesh.viewVertices || !gMesh.viewVertexNormals) return;

    // Working positions: the last frame's, then the midpoints.
    std::vector<Vec3f> positions(vertexCount + 3 * triangleCount);
    std::copy(gMesh.viewVertices, gMesh.viewVertices + vertexCount, positions.begin());
    std::vector<Triangle> split;
    split.reserve(4 * size_t(triangleCount));
    MidpointTable table(3 * triangleCount);
    uint32_t n = vertexCount;

    const bool facingOnly = ButtonState(Button::WholeOrPositive) == WholeOrPositive::Positive;
    const float (&area)[2][2] = gMeshEdit.triangulationArea;
    auto cornerPasses = [&](uint16_t k) {
        return (!facingOnly || std::signbit(gMesh.viewVertexNormals[k].z)) && InArea(positions[k], area);
    };
    auto midpoint = [&](uint16_t a, uint16_t b) {
        const uint32_t key = MidpointTable::Key(a, b), slot = table.Slot(key);
        if (table.keys[slot] == key) return table.midpoints[slot];
        const Vec3f& pa = positions[a];
        const Vec3f& pb = positions[b];
        positions[n] = Vec3f{(pb.x - pa.x) / 2.0f + pa.x, (pb.y - pa.y) / 2.0f + pa.y, (pb.z - pa.z) / 2.0f + pa.z};
        table.keys[slot] = key;
        table.midpoints[slot] = uint16_t(n);
        return uint16_t(n++);
    };

    for (uint32_t t = 0; t < triangleCount; ++t) {
        const Triangle tri = gMesh.triangles[t];
        const bool valid = tri.i0 < vertexCount && tri.i1 < vertexCount && tri.i2 < vertexCount;
        if (!valid || !(cornerPasses(tri.i0) || cornerPasses(tri.i1) || cornerPasses(tri.i2))) {
            split.push_back(tri);
            continue;
        }
        const uint16_t m01 = midpoint(tri.i0, tri.i1);
        const uint16_t m12 = midpoint(tri.i1, tri.i2);
        const uint16_t m20 = midpoint(tri.i0, tri.i2);
        split.push_back(Triangle{m20, tri.i0, m01});
        split.push_back(Triangle{m12, m01, tri.i1});
        split.push_back(Triangle{m20, m01, m12});
        split.push_back(Triangle{m12, tri.i2, m20});
    }

    // Built aside with the spare bytes of the mesh arrays, installed only when both exist.
    const uint32_t newTriangleCount = uint32_t(split.size());
    auto* vertices = static_cast<Vec3f*>(AllocateMeshBlock(n * sizeof(Vec3f) + kVertexSpareBytes));
    auto* triangles = static_cast<Triangle*>(AllocateMeshBlock(newTriangleCount * sizeof(Triangle) + kTriangleSpareBytes));
    if (!vertices || !triangles) {
        FreeMeshBlock(vertices);
        FreeMeshBlock(triangles);
        return;
    }
    TransformPoints(positions.data(), vertices, int(n), InvertMatrix3(rotation));
    std::copy(split.begin(), split.end(), triangles);

    FreeMeshBlock(gMesh.vertices);
    FreeMeshBlock(gMesh.triangles);
    gMesh.vertices = vertices;
    gMesh.triangles = triangles;
    gMesh.vertexCount = uint16_t(n);
    gMesh.triangleCount = uint16_t(newTriangleCount);
    gMesh.nextModelVertexCount = 0;
}
