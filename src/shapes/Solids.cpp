// The built-in solids: the heart (a slab with domed faces) and the tetrahedron.
#include "shapes/Solids.h"

#include <cstring>

#include "scene/Mesh.h"

// Vertices 0-11 outline the front face (z = 0), 26-37 the back face (z = 20), 12, 13 and 38, 39
// are the dome tips; 14-25, 40-51 and 52-75 belong to no triangle but still count, fit and show
// as nodes.
// clang-format off
const int16_t kHeartVertices[kHeartVertexCount][3] = {
    {125, 175, 0},   {175, 175, 0},   {212, 212, 0},   {250, 175, 0},   {300, 175, 0},   {325, 200, 0},
    {325, 250, 0},   {300, 300, 0},   {212, 350, 0},   {125, 300, 0},   {100, 250, 0},   {100, 200, 0},
    {175, 250, -20}, {250, 250, -20}, {175, 125, 0},   {200, 125, 0},   {200, 100, 0},   {225, 100, 0},
    {225, 125, 0},   {250, 125, 0},   {250, 150, 0},   {225, 150, 0},   {225, 200, 0},   {200, 200, 0},
    {200, 150, 0},   {175, 150, 0},   {125, 175, 20},  {175, 175, 20},  {212, 212, 20},  {250, 175, 20},
    {300, 175, 20},  {325, 200, 20},  {325, 250, 20},  {300, 300, 20},  {212, 350, 20},  {125, 300, 20},
    {100, 250, 20},  {100, 200, 20},  {175, 250, 40},  {250, 250, 40},  {175, 125, 20},  {200, 125, 20},
    {200, 100, 20},  {225, 100, 20},  {225, 125, 20},  {250, 125, 20},  {250, 150, 20},  {225, 150, 20},
    {225, 200, 20},  {200, 200, 20},  {200, 150, 20},  {175, 150, 20},  {50, 250, -25},  {50, 250, 25},
    {100, 250, 75},  {175, 250, 100}, {275, 250, 100}, {350, 250, 75},  {380, 250, 25},  {380, 250, -25},
    {350, 250, -75}, {275, 250, -100}, {175, 250, -100}, {100, 250, -75}, {50, 265, -25},  {100, 265, 75},
    {275, 265, 100}, {380, 265, 25},  {350, 265, -75}, {175, 265, -100}, {50, 250, -50},  {75, 260, 103},
    {275, 240, 150}, {365, 250, 25},  {350, 260, -41}, {150, 240, -125},
};

// Triangles 0-13 the front dome, 14-27 the back dome, 28-51 the side wall.
const uint16_t kHeartTriangles[kHeartTriangleCount][3] = {
    {1, 0, 12},   {2, 1, 12},   {9, 8, 12},   {10, 9, 12},  {11, 10, 12}, {0, 11, 12},  {12, 13, 2},
    {13, 12, 8},  {3, 2, 13},   {4, 3, 13},   {5, 4, 13},   {6, 5, 13},   {7, 6, 13},   {8, 7, 13},
    {26, 27, 38}, {27, 28, 38}, {34, 35, 38}, {35, 36, 38}, {36, 37, 38}, {37, 26, 38}, {38, 39, 34},
    {28, 29, 39}, {29, 30, 39}, {30, 31, 39}, {31, 32, 39}, {32, 33, 39}, {33, 34, 39}, {39, 38, 28},
    {0, 1, 26},   {1, 27, 26},  {1, 2, 27},   {28, 27, 2},  {2, 3, 28},   {29, 28, 3},  {3, 4, 29},
    {30, 29, 4},  {4, 5, 30},   {31, 30, 5},  {5, 6, 31},   {32, 31, 6},  {6, 7, 32},   {33, 32, 7},
    {7, 8, 33},   {34, 33, 8},  {8, 9, 34},   {35, 34, 9},  {9, 10, 35},  {36, 35, 10}, {10, 11, 36},
    {37, 36, 11}, {11, 0, 37},  {26, 37, 0},
};

const float kTetrahedronVertices[kTetrahedronVertexCount][3] = {
    {-1.0f, -1.0f, 1.0f}, {1.0f, -1.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, -1.0f}};
const uint16_t kTetrahedronTriangles[kTetrahedronTriangleCount][3] = {{0, 1, 2}, {2, 3, 0}, {2, 1, 3}, {1, 0, 3}};
// clang-format on

namespace {

constexpr uint32_t kEndMark = 0xFFFFFFFF;

// Fresh arrays for the counts; false when the allocation failed (the mesh is then empty).
bool AllocateFor(int vertexCount, int triangleCount) {
    gMesh.vertexCount = uint16_t(vertexCount);
    gMesh.triangleCount = uint16_t(triangleCount);
    AllocateMeshArrays(MeshScope::All);
    return gMesh.vertices && gMesh.triangles;
}

void CopyTriangles(const uint16_t (*table)[3], int count) {
    for (int t = 0; t < count; ++t) gMesh.triangles[t] = Triangle{table[t][0], table[t][1], table[t][2]};
}

// The all-ones word after the last vertex, inside the spare bytes; nothing reads it.
void MarkVertexEnd(int count) { std::memcpy(&gMesh.vertices[count], &kEndMark, sizeof kEndMark); }

}  // namespace

void BuildHeart() {
    if (!AllocateFor(kHeartVertexCount, kHeartTriangleCount)) return;
    CopyTriangles(kHeartTriangles, kHeartTriangleCount);
    for (int v = 0; v < kHeartVertexCount; ++v)
        gMesh.vertices[v] =
            Vec3f{float(kHeartVertices[v][0]), float(kHeartVertices[v][1]), float(kHeartVertices[v][2])};
    MarkVertexEnd(kHeartVertexCount);
}

void BuildTetrahedron() {
    if (!AllocateFor(kTetrahedronVertexCount, kTetrahedronTriangleCount)) return;
    CopyTriangles(kTetrahedronTriangles, kTetrahedronTriangleCount);
    for (int v = 0; v < kTetrahedronVertexCount; ++v)
        gMesh.vertices[v] = Vec3f{kTetrahedronVertices[v][0], kTetrahedronVertices[v][1], kTetrahedronVertices[v][2]};
    MarkVertexEnd(kTetrahedronVertexCount);
}
