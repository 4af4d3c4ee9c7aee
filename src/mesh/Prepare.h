// Object fitting, face and vertex normals, and the after-change preparation of the mesh.
#pragma once
#include "scene/Mesh.h"

// Centres the run on the origin and scales it by the fast reciprocal of its largest half-extent.
void FitObject(Vec3f* vertices, int count);
void ComputeFaceNormals();
void ComputeVertexNormals();
// FitObject over all vertices, face normals, vertex normals, texture coordinates, edge list.
void PrepareMesh();
