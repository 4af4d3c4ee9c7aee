// Object fitting, face and vertex normals, and the sequence that prepares the mesh after a change.
#include "mesh/Prepare.h"

#include <cmath>
#include <vector>

#include "material/Material.h"
#include "base/VectorMath.h"

namespace {

// Degenerate geometry gets fixed normals instead of non-numbers: a face without area has the
// zero normal, a vertex without a usable normal faces the viewer.
constexpr Vec3f kZeroNormal = {0.0f, 0.0f, 0.0f};
constexpr Vec3f kViewerNormal = {0.0f, 0.0f, -1.0f};

bool IsFinite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// v times the fast reciprocal square root of its squared length, or the fallback where that
// length is zero or the result is not finite (tiny or huge lengths).
Vec3f UnitOr(Vec3f v, const Vec3f& fallback) {
    const float lengthSquared = Dot(v, v);
    if (!(lengthSquared > 0.0f)) return fallback;
    const float r = FastRsqrt(lengthSquared);
    v = Vec3f{v.x * r, v.y * r, v.z * r};
    return IsFinite(v) && Dot(v, v) > 0.0f ? v : fallback;
}

float& Axis(Vec3f& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

void FitObject(Vec3f* vertices, int count) {
    if (!vertices || count < 1) return;
    float largest = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        // A coordinate that is not a number or infinite (a damaged file) is taken as 0.
        float lo = INFINITY, hi = -INFINITY;
        for (int i = 0; i < count; ++i) {
            float& c = Axis(vertices[i], axis);
            if (!std::isfinite(c)) c = 0.0f;
            lo = std::fmin(lo, c);
            hi = std::fmax(hi, c);
        }
        float centre = (lo + hi) / 2.0f;
        if (!std::isfinite(centre)) centre = lo / 2.0f + hi / 2.0f;  // lo + hi overflowed
        // The rounded centre can sit a few float steps off the middle of a narrow axis, so the
        // offsets on both sides set the scale: every coordinate then ends within -1 to 1.
        for (int i = 0; i < count; ++i) {
            float& c = Axis(vertices[i], axis);
            c -= centre;
            if (c > largest) largest = c;
            if (-c > largest) largest = -c;
        }
    }
    // All vertices at one point (or one vertex): centred, not scaled.
    if (!(largest > 0.0f)) return;
    const float scale = FastRcp(largest);
    if (scale > 0.0f && std::isfinite(scale)) {
        for (int i = 0; i < count; ++i) {
            vertices[i].x *= scale;
            vertices[i].y *= scale;
            vertices[i].z *= scale;
        }
        return;
    }
    // The estimate gives 0 or infinity for extents beyond its range (near the float limits or
    // below the normal numbers); dividing keeps those objects finite and within -1 to 1.
    for (int i = 0; i < count; ++i) {
        vertices[i].x /= largest;
        vertices[i].y /= largest;
        vertices[i].z /= largest;
    }
}

void ComputeFaceNormals() {
    if (!gMesh.vertices || !gMesh.triangles || !gMesh.faceNormals) return;
    const Vec3f* p = gMesh.vertices;
    for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
        const Triangle& tri = gMesh.triangles[t];
        if (tri.i0 >= gMesh.vertexCount || tri.i1 >= gMesh.vertexCount || tri.i2 >= gMesh.vertexCount) {
            gMesh.faceNormals[t] = kZeroNormal;
            continue;
        }
        const Vec3f e1 = Subtract(p[tri.i1], p[tri.i0]);
        const Vec3f e2 = Subtract(p[tri.i2], p[tri.i1]);
        gMesh.faceNormals[t] = UnitOr(Cross(e1, e2), kZeroNormal);
    }
}

// Each vertex's normal is the mean of the face normals of the triangles that use it, summed in
// triangle order. One walk over the triangles adds each face normal to its distinct corners, so
// every vertex sees the same additions in the same order as a search of all triangles per vertex.
void ComputeVertexNormals() {
    if (!gMesh.vertexNormals) return;
    const uint32_t vertexCount = gMesh.vertexCount;
    std::vector<uint32_t> uses(vertexCount, 0);
    Vec3f* sum = gMesh.vertexNormals;
    for (uint32_t k = 0; k < vertexCount; ++k) sum[k] = kZeroNormal;

    if (gMesh.triangles && gMesh.faceNormals) {
        for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
            const Triangle& tri = gMesh.triangles[t];
            const Vec3f& n = gMesh.faceNormals[t];
            const uint16_t corners[3] = {tri.i0, tri.i1, tri.i2};
            for (int c = 0; c < 3; ++c) {
                const uint16_t k = corners[c];
                if (k >= vertexCount || (c > 0 && k == corners[0]) || (c > 1 && k == corners[1])) continue;
                sum[k].x += n.x;
                sum[k].y += n.y;
                sum[k].z += n.z;
                ++uses[k];
            }
        }
    }

    for (uint32_t k = 0; k < vertexCount; ++k) {
        if (uses[k] == 0) {
            sum[k] = kViewerNormal;
            continue;
        }
        const float count = float(uses[k]);
        sum[k] = UnitOr(Vec3f{sum[k].x / count, sum[k].y / count, sum[k].z / count}, kViewerNormal);
    }
}

void PrepareMesh() {
    FitObject(gMesh.vertices, gMesh.vertexCount);
    ComputeFaceNormals();
    ComputeVertexNormals();
    GenerateTextureCoordinates();
    BuildEdgeList();
}
