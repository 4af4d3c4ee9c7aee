// Vertex clean-up: dropping the vertices no triangle uses and welding vertices that lie close together.
#pragma once
#include <cstdint>
#include "scene/Mesh.h"

// Drops every vertex that no corner of the triangleCount triangles references. The kept vertices
// move to the front in index order and every corner is rewritten to its vertex's new index; a
// corner at or above vertexCount is left as it is. The arrays are not reallocated. Returns the new
// vertex count. When tailCount is given, the last *tailCount vertices (a merged next model) are
// counted apart: on return it holds how many of them are kept, which again are the last ones.
uint32_t RemoveUnusedVertices(Triangle* triangles, Vec3f* vertices, uint32_t triangleCount, uint32_t vertexCount,
                              uint16_t* tailCount = nullptr);

// Welds the vertices of the run [0, vertexCount) that lie within epsilon of a later vertex.
//
// Vertex j is merged into the first later vertex i of its group whose position p has, for each of
// x, y and z, p - epsilon < q <= p + epsilon, where q is j's position and both bounds are rounded to
// float. The box is half-open: a vertex exactly epsilon above a later one merges into it, one
// exactly epsilon below does not. Merges chain (j moves on with i when i merges further), so each
// cluster ends on its last vertex in index order, which keeps its own position. The survivors move
// to the front in index order, every corner below vertexCount is rewritten to its survivor's new
// index (triangles whose corners become equal stay), and the new vertex count is returned.
//
// When tailCount is given, the last *tailCount vertices (a merged next model, placed apart on the
// screen) form a group of their own: nothing is welded across its start, its survivors stay last
// and *tailCount receives their number. epsilon <= 0 or not a number welds nothing.
//
// Runs in time linear in the vertices and corners: close vertices are found through a grid of cells
// 2 epsilon wide instead of a search of all earlier ones (only a tolerance near the float range, or
// infinite coordinates, fall back to that search).
uint32_t WeldCloseVertices(Vec3f* vertices, uint32_t vertexCount, Triangle* triangles, uint32_t triangleCount,
                           float epsilon, uint16_t* tailCount = nullptr);

// WeldCloseVertices on the current mesh with the tolerance epsilon; sets vertexCount and keeps the
// next model, if any, last and welded only within itself (nextModelVertexCount becomes the number
// of its survivors). The arrays are not reallocated; normals, texture coordinates and the edge
// list are left for the caller to rebuild.
void RemoveRedundantVertices(float epsilon);
