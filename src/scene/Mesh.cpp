// The one current mesh: its zero-filled, 16-byte aligned arrays and the unique-edge list.
#include "scene/Mesh.h"

#include <cstdlib>
#include <cstring>
#include <vector>

Mesh gMesh = {4, 4, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0};

void* AllocateMeshBlock(uint32_t bytes) {
    // Rounded up to whole 16-byte groups (and never empty) so aligned_alloc accepts the size
    // and every array can be read as 16-byte groups up to its end.
    size_t size = (size_t(bytes) + 15) & ~size_t(15);
    if (size == 0) size = 16;
    void* block = std::aligned_alloc(16, size);
    if (!block) {
        ++gMesh.failedAllocations;   // the window shows "Memory fail." for each at the end of the message
        return nullptr;
    }
    std::memset(block, 0, size);
    return block;
}

void FreeMeshBlock(void* block) { std::free(block); }

static void FreeArray(void* array) {
    void** slot = static_cast<void**>(array);
    FreeMeshBlock(*slot);
    *slot = nullptr;
}

void FreeMeshArrays(MeshScope scope) {
    if (scope == MeshScope::All) {
        FreeArray(&gMesh.vertices);
        FreeArray(&gMesh.triangles);
    }
    FreeArray(&gMesh.edges);
    FreeArray(&gMesh.faceNormals);
    FreeArray(&gMesh.viewFaceNormals);
    FreeArray(&gMesh.vertexNormals);
    FreeArray(&gMesh.viewVertexNormals);
    FreeArray(&gMesh.viewVertices);
    FreeArray(&gMesh.texCoords);
    gMesh.edgeCount = 0;
}

void AllocateMeshArrays(MeshScope scope) {
    FreeMeshArrays(scope);
    const uint32_t v = gMesh.vertexCount, t = gMesh.triangleCount;
    if (scope == MeshScope::All) {
        gMesh.vertices = static_cast<Vec3f*>(AllocateMeshBlock(v * sizeof(Vec3f) + kVertexSpareBytes));
        gMesh.triangles = static_cast<Triangle*>(AllocateMeshBlock(t * sizeof(Triangle) + kTriangleSpareBytes));
    }
    gMesh.edges = static_cast<Edge*>(AllocateMeshBlock(t * 12 + kEdgeSpareBytes));
    gMesh.faceNormals = static_cast<Vec3f*>(AllocateMeshBlock(t * sizeof(Vec3f)));
    gMesh.viewFaceNormals = static_cast<Vec3f*>(AllocateMeshBlock(t * sizeof(Vec3f)));
    gMesh.vertexNormals = static_cast<Vec3f*>(AllocateMeshBlock(v * sizeof(Vec3f)));
    gMesh.viewVertexNormals = static_cast<Vec3f*>(AllocateMeshBlock(v * sizeof(Vec3f)));
    gMesh.viewVertices = static_cast<Vec3f*>(AllocateMeshBlock(v * sizeof(Vec3f) + kVertexSpareBytes));
    gMesh.texCoords = static_cast<TexCoord*>(AllocateMeshBlock(v * sizeof(TexCoord) + kTexCoordSpareBytes));

    // After a failed allocation the operation is abandoned: the mesh becomes empty, so every
    // loop bounded by the counts reads nothing and no caller meets a missing array with a
    // non-zero count.
    if (!gMesh.vertices || !gMesh.triangles || !gMesh.edges || !gMesh.faceNormals || !gMesh.viewFaceNormals ||
        !gMesh.vertexNormals || !gMesh.viewVertexNormals || !gMesh.viewVertices || !gMesh.texCoords) {
        FreeMeshArrays(MeshScope::All);
        gMesh.vertexCount = 0;
        gMesh.triangleCount = 0;
        gMesh.nextModelVertexCount = 0;
    }
}

void ResetMesh() {
    FreeMeshArrays(MeshScope::All);
    gMesh = Mesh{};
    gMesh.vertexCount = 4;
    gMesh.triangleCount = 4;
}

// The edge list keeps every undirected edge once, in the order and orientation of its first
// appearance. An open-addressing set of the unordered pairs replaces the search of the list,
// which gives the same entries in time linear in the triangles.
void BuildEdgeList() {
    if (!gMesh.edges) return;
    gMesh.edgeCount = 0;
    if (!gMesh.triangles) return;

    const uint32_t edgeTotal = uint32_t(gMesh.triangleCount) * 3;
    // At most half full; the slot comes from the top bits of a multiplicative hash.
    uint32_t tableBits = 4;
    while ((1u << tableBits) < edgeTotal * 2) ++tableBits;
    const uint32_t tableSize = 1u << tableBits, mask = tableSize - 1;
    // The pair key is (low << 16) | high; 0xFFFFFFFF, the loop (65535, 65535), stands for an
    // empty slot, so that one key is tracked by a flag instead.
    constexpr uint32_t kEmpty = 0xFFFFFFFF;
    std::vector<uint32_t> table(tableSize, kEmpty);
    bool haveTopLoop = false;

    Edge* out = gMesh.edges;
    uint32_t count = 0;
    for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
        const Triangle& tri = gMesh.triangles[t];
        const uint16_t corners[4] = {tri.i0, tri.i1, tri.i2, tri.i0};
        for (int e = 0; e < 3; ++e) {
            const uint16_t a = corners[e], b = corners[e + 1];
            const uint32_t key = a < b ? (uint32_t(a) << 16 | b) : (uint32_t(b) << 16 | a);
            bool seen;
            if (key == kEmpty) {
                seen = haveTopLoop;
                haveTopLoop = true;
            } else {
                uint32_t slot = (key * 0x9E3779B1u) >> (32 - tableBits);
                while (table[slot] != kEmpty && table[slot] != key) slot = (slot + 1) & mask;
                seen = table[slot] == key;
                table[slot] = key;
            }
            if (!seen) out[count++] = Edge{a, b};
        }
    }
    gMesh.edgeCount = count;
}
