// Triangulation: splits the triangles inside the on-screen triangulation area into four each.
#pragma once
#include <cstdint>
#include "base/VectorMath.h"

// "do triang." runs only on meshes of at most this many vertices and triangles, so the result
// (at most 4 times the triangles, the vertices plus 3 per triangle) keeps within 16-bit counts.
constexpr uint32_t kTriangulationLimit = 16000;

inline bool TriangulationAllowed(uint32_t vertexCount, uint32_t triangleCount) {
    return vertexCount <= kTriangulationLimit && triangleCount <= kTriangulationLimit;
}

// Splits every selected triangle of the mesh into four by its edge midpoints, working on the
// positions of the last frame, and maps the result back through the inverse of rotation, the
// rotation matrix that drew that frame. A triangle is selected when one of its corners lies in gMeshEdit.triangulationArea
// (half-open: from the smaller coordinate inclusive to the larger one exclusive) and, with
// "t&d wh|pos" at "posi", faces the viewer (the rotated vertex normal's z is negative).
//
// Neighbouring selected triangles share the midpoint of their common edge. Midpoints are numbered
// after the existing vertices in the order the triangles in array order first need them, and each
// selected triangle is replaced in place by (m20, i0, m01), (m12, m01, i1), (m20, m01, m12),
// (m12, i2, m20). The new arrays are built aside and installed only when complete, with both
// counts; the derived arrays, the edge list and PrepareMesh are left to the caller.
//
// The positions come back as they were on the screen, so a merged next model comes back in its
// screen placement: it becomes part of the object and nextModelVertexCount is reset to 0, so the
// frame does not place it a second time.
//
// Does nothing on a mesh above the limit, without the last frame's arrays, or when memory fails
// ("Memory fail."). A triangle with a corner index at or above vertexCount is never selected.
void Triangulate(const Matrix3& rotation);
