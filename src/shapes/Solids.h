// The built-in solids: the heart and the tetrahedron, carried as constant tables.
#pragma once
#include <cstdint>

constexpr int kHeartVertexCount = 76, kHeartTriangleCount = 52;
constexpr int kTetrahedronVertexCount = 4, kTetrahedronTriangleCount = 4;

extern const int16_t kHeartVertices[kHeartVertexCount][3];
extern const uint16_t kHeartTriangles[kHeartTriangleCount][3];
extern const float kTetrahedronVertices[kTetrahedronVertexCount][3];
extern const uint16_t kTetrahedronTriangles[kTetrahedronTriangleCount][3];

// Each replaces the mesh with fresh arrays holding the solid's raw table coordinates, with the
// all-ones word after the last vertex; the caller runs PrepareMesh.
void BuildHeart();
void BuildTetrahedron();
