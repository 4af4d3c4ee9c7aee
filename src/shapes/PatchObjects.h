// Bezier patch objects: the teapot, teacup and teaspoon, tessellated 8 x 8 per patch and welded.
#pragma once
#include <cstdint>
#include "base/VectorMath.h"
#include "scene/Mesh.h"

constexpr int kPatchSetCount = 3;  // teapot, teacup, teaspoon ("bezier sr." states 1 to 3)
constexpr int kMaxPatches = 32, kMaxPatchPoints = 306;
constexpr int kPatchSteps = 8;                                         // grid steps per direction
constexpr int kPatchVertices = (kPatchSteps + 1) * (kPatchSteps + 1);  // 81
constexpr int kPatchTriangles = 2 * kPatchSteps * kPatchSteps;         // 128
constexpr int kPatchMeshCapacity = 32768;  // vertices and triangles the arrays are sized for

struct PatchSet {
    int patchCount, pointCount;
    uint16_t patches[kMaxPatches][16];  // zero-based control point numbers, four rows of four
    Vec3f points[kMaxPatchPoints];      // fitted in place by every build of the set
};

struct PatchState {
    PatchSet sets[kPatchSetCount];
    Vec3f screenPoints[kMaxPatchPoints];  // the selected set's points on the screen, per frame
};

extern PatchState gPatches;

// Start-up: the sets from the built-in tables, their point numbers made zero-based.
void ResetPatchSets();
// The set of a "bezier sr." state (1 "pot", 2 "cup", 3 "spoo"), or null for "off".
PatchSet* PatchSetFor(int bezierState);
// The weld tolerance of a "set ap tol" state for the patch objects: "1" 0.009, "2" 0.0009,
// "3" 0.00009 (the reverse of the clean-up button's order), and 0.009 for "4" to "7".
float PatchWeldTolerance(int toleranceState);

// Evaluates one patch on the 9 x 9 grid into 81 vertices (vertex 9 i + j at step i of s, step j
// of t) and its 128 triangles with indices raised by base.
void TessellatePatch(const Vec3f (&control)[16], Vec3f* vertices, Triangle* triangles, uint16_t base);
// Replaces the mesh with the tessellated set, unwelded: fresh arrays for 32768 vertices and
// triangles, the set's points fitted, every patch tessellated. Returns false if allocation failed.
bool TessellatePatchSet(PatchSet& set);
// The whole build of a patch object: tessellation, weld with the tolerance, face and vertex
// normals, texture coordinates, edge list (no fit of the mesh). The next model's count is reset:
// the merged model is gone with the old mesh.
void BuildPatchObject(int bezierState, int toleranceState);

// PatchScreenPoints: the selected set's points times the projection, plus the screen centre.
void TransformPatchScreenPoints(int bezierState, const Matrix3& projection, float centreX, float centreY);
