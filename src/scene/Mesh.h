// The one current triangle mesh: element types, the Mesh record and its array management.
#pragma once
#include <cstdint>
#include "base/Base.h"

struct Triangle { uint16_t i0, i1, i2; };
struct Edge { uint16_t a, b; };
struct TexCoord { int16_t u, v; };

static_assert(sizeof(Triangle) == 6 && sizeof(Edge) == 4 && sizeof(TexCoord) == 4);

// Spare bytes after the last element: positions are loaded as 16-byte groups, and the texture
// coordinates get one extra entry written after the last vertex.
constexpr uint32_t kVertexSpareBytes = 20;
constexpr uint32_t kTriangleSpareBytes = 65536;
constexpr uint32_t kEdgeSpareBytes = 65536;
constexpr uint32_t kTexCoordSpareBytes = 20;

struct Mesh {
    uint16_t vertexCount;
    uint16_t triangleCount;
    Vec3f* vertices;           // object space
    Triangle* triangles;
    Edge* edges;               // every undirected edge once, by first appearance
    uint32_t edgeCount;
    Vec3f* faceNormals;
    Vec3f* viewFaceNormals;    // rotated per frame, only while "Draw norm." is "tri."
    Vec3f* vertexNormals;
    Vec3f* viewVertexNormals;  // rotated per frame
    Vec3f* viewVertices;       // projected per frame (screen x, y, depth z once centred)
    TexCoord* texCoords;
    uint16_t nextModelVertexCount;  // the last vertices that belong to a merged next model
    uint32_t failedAllocations;     // array allocations that failed and are not yet reported to the user
};

extern Mesh gMesh;

enum class MeshScope { All, DerivedOnly };

// Start-up state: both counts 4, no arrays (frees any arrays first).
void ResetMesh();
// Zero-filled allocation of the arrays from the current counts. Scope DerivedOnly keeps
// vertices and triangles. A failed allocation leaves that array null and counts in failedAllocations.
void AllocateMeshArrays(MeshScope scope);
void FreeMeshArrays(MeshScope scope);
// Allocates a zero-filled array of the given bytes the way mesh arrays are allocated (null and
// counted in failedAllocations when the memory is not there); loaders
// build new vertex and triangle arrays with it and install them after FreeMeshArrays(All).
void* AllocateMeshBlock(uint32_t bytes);
void FreeMeshBlock(void* block);
// Rebuilds edges and edgeCount from triangles, in time linear in the triangle count.
void BuildEdgeList();
