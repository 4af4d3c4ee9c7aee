// Bezier patch objects: the tea-set tables, their 8 x 8 tessellation, the weld and the screen points.
#include "shapes/PatchObjects.h"

#include "material/Material.h"
#include "mesh/CleanUp.h"
#include "mesh/Prepare.h"
#include "shapes/TeaSetData.h"

PatchState gPatches;

namespace {

template <int P, int N>
void LoadSet(PatchSet& set, const uint16_t (&patches)[P][16], const float (&points)[N][3]) {
    static_assert(P <= kMaxPatches && N <= kMaxPatchPoints);
    set.patchCount = P;
    set.pointCount = N;
    // The tables are one-based as published; every number is at least 1 (the generator checks).
    for (int p = 0; p < P; ++p)
        for (int i = 0; i < 16; ++i) set.patches[p][i] = uint16_t(patches[p][i] - 1);
    for (int i = 0; i < N; ++i) set.points[i] = Vec3f{points[i][0], points[i][1], points[i][2]};
}

// Bernstein weights ((1 - u)^3, 3 u (1 - u)^2, 3 u^2 (1 - u), u^3).
void Weights(float u, float (&w)[4]) {
    const float v = 1.0f - u;
    w[0] = v * v * v;
    w[1] = 3.0f * u * v * v;
    w[2] = 3.0f * u * u * v;
    w[3] = u * u * u;
}

}  // namespace

void ResetPatchSets() {
    gPatches = PatchState{};
    LoadSet(gPatches.sets[0], kTeapotPatches, kTeapotPoints);
    LoadSet(gPatches.sets[1], kTeacupPatches, kTeacupPoints);
    LoadSet(gPatches.sets[2], kTeaspoonPatches, kTeaspoonPoints);
}

PatchSet* PatchSetFor(int bezierState) {
    return bezierState >= 1 && bezierState <= kPatchSetCount ? &gPatches.sets[bezierState - 1] : nullptr;
}

float PatchWeldTolerance(int toleranceState) {
    constexpr float kTolerances[3] = {0.009f, 0.0009f, 0.00009f};
    // "4" to "7" take the widest of the three: wider ones would merge grid points of the
    // teaspoon's thin handle.
    return toleranceState >= 0 && toleranceState < 3 ? kTolerances[toleranceState] : kTolerances[0];
}

void TessellatePatch(const Vec3f (&control)[16], Vec3f* vertices, Triangle* triangles, uint16_t base) {
    // The parameters grow by repeated addition of the fast reciprocal of 8, so the last row and
    // column sit slightly off 1; the weld closes those hairline seams.
    const float step = FastRcp(float(kPatchSteps));
    float s = 0.0f;
    for (int i = 0; i <= kPatchSteps; ++i, s += step) {
        float b[4];
        Weights(s, b);  // within a row
        float t = 0.0f;
        for (int j = 0; j <= kPatchSteps; ++j, t += step) {
            float c[4];
            Weights(t, c);  // across the rows
            float x = 0.0f, y = 0.0f, z = 0.0f;
            for (int r = 0; r < 4; ++r)
                for (int col = 0; col < 4; ++col) {
                    const float w = c[r] * b[col];
                    const Vec3f& p = control[4 * r + col];
                    x += w * p.x;
                    y += w * p.y;
                    z += w * p.z;
                }
            vertices[9 * i + j] = Vec3f{x, y, z};
        }
    }
    for (int i = 0; i < kPatchSteps; ++i)
        for (int j = 0; j < kPatchSteps; ++j) {
            const uint16_t v = uint16_t(base + 9 * i + j);
            *triangles++ = Triangle{v, uint16_t(v + 9), uint16_t(v + 1)};
            *triangles++ = Triangle{uint16_t(v + 9), uint16_t(v + 10), uint16_t(v + 1)};
        }
}

bool TessellatePatchSet(PatchSet& set) {
    gMesh.vertexCount = kPatchMeshCapacity;
    gMesh.triangleCount = kPatchMeshCapacity;
    AllocateMeshArrays(MeshScope::All);
    gMesh.vertexCount = 0;
    gMesh.triangleCount = 0;
    if (!gMesh.vertices || !gMesh.triangles) return false;

    FitObject(set.points, set.pointCount);
    for (int p = 0; p < set.patchCount; ++p) {
        Vec3f control[16];
        for (int i = 0; i < 16; ++i) control[i] = set.points[set.patches[p][i]];
        TessellatePatch(control, gMesh.vertices + kPatchVertices * p, gMesh.triangles + kPatchTriangles * p,
                        uint16_t(kPatchVertices * p));
    }
    gMesh.vertexCount = uint16_t(kPatchVertices * set.patchCount);
    gMesh.triangleCount = uint16_t(kPatchTriangles * set.patchCount);
    return true;
}

void BuildPatchObject(int bezierState, int toleranceState) {
    PatchSet* set = PatchSetFor(bezierState);
    if (!set) return;
    gMesh.nextModelVertexCount = 0;
    if (!TessellatePatchSet(*set)) return;
    RemoveRedundantVertices(PatchWeldTolerance(toleranceState));
    ComputeFaceNormals();
    ComputeVertexNormals();
    GenerateTextureCoordinates();
    BuildEdgeList();
}

void TransformPatchScreenPoints(int bezierState, const Matrix3& projection, float centreX, float centreY) {
    const PatchSet* set = PatchSetFor(bezierState);
    if (!set) return;
    TransformPoints(set->points, gPatches.screenPoints, set->pointCount, projection);
    for (int i = 0; i < set->pointCount; ++i) {
        gPatches.screenPoints[i].x += centreX;
        gPatches.screenPoints[i].y += centreY;
    }
}
