// Surfaces from the profile samples: revolved blocks, tube blocks, the segment tilt and the three objects.
#include "shapes/ProfileSurfaces.h"

#include <cmath>
#include <numbers>

#include "material/Material.h"
#include "mesh/Prepare.h"
#include "base/VectorMath.h"
#include "scene/ControlTable.h"
#include "shapes/AxisRotation.h"
#include "shapes/Profile.h"

ProfileSurfaceState gProfileSurface;

void ResetProfileSurfaces() {
    gProfileSurface = ProfileSurfaceState{};
    gProfileSurface.segmentVertexCount = kBlockVertices;
}

namespace {

// Step k turns by 90 degrees - k 30 degrees: the rotation is called with c = sin(theta) and
// s = cos(theta) for theta = k 2 pi / 12. The 13 step angles' sines and cosines are computed once.
Matrix3 StepRotation(const Vec3f& axis, int step) {
    struct SineCosine {
        long double sine[13], cosine[13];
    };
    static const SineCosine table = [] {
        SineCosine t;
        for (int k = 0; k <= 12; ++k) {
            const long double theta = (long double)k * 2.0L * std::numbers::pi_v<long double> / 12.0L;
            t.sine[k] = sinl(theta);
            t.cosine[k] = cosl(theta);
        }
        return t;
    }();
    return RotationAboutAxis(axis, table.sine[step], table.cosine[step]);
}

bool UsableDirection(const Vec3f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && Dot(v, v) > 0.0f;
}

// The axis direction from the difference of the axis points, and the tube radius (its exact
// length). Coincident axis points have no direction: the editor's vertical and radius 0 stand in.
Vec3f AxisDirection(float* radius) {
    // Both points are seen shifted by 400 in x, which leaves the difference unchanged.
    const Vec3f a0{float(gProfile.axisPoints[0][0] + 400), float(gProfile.axisPoints[0][1]), 0.0f};
    const Vec3f a1{float(gProfile.axisPoints[1][0] + 400), float(gProfile.axisPoints[1][1]), 0.0f};
    Vec3f d = Subtract(a1, a0);
    const float lengthSquared = Dot(d, d);
    if (!(lengthSquared > 0.0f)) {
        *radius = 0.0f;
        return Vec3f{0.0f, 1.0f, 0.0f};
    }
    *radius = std::sqrt(lengthSquared);
    Normalize(&d);
    return d;
}

// The sample after sample i; after the last sample of segment 1 (there is none) the last sample
// itself, whose ring then has no tangent of its own.
const Vec3f& SampleAfter(int i) {
    return gProfile.samples[i + 1 < kProfileSampleCount ? i + 1 : kProfileSampleCount - 1];
}

int RevolvedTriangles(Triangle* out, int base) {
    Triangle* start = out;
    for (int k = 0; k < 11; ++k)
        for (int j = 0; j < 11; ++j) {
            const uint16_t v = uint16_t(base + 12 * k + j);
            *out++ = Triangle{v, uint16_t(v + 12), uint16_t(v + 1)};
            *out++ = Triangle{uint16_t(v + 1), uint16_t(v + 12), uint16_t(v + 13)};
        }
    // The seam between ring 11 and ring 0; the ends of the profile stay open.
    for (int j = 0; j < 11; ++j) {
        const uint16_t b = uint16_t(base + j), c = uint16_t(base + 132 + j);
        *out++ = Triangle{b, uint16_t(b + 1), c};
        *out++ = Triangle{c, uint16_t(b + 1), uint16_t(c + 1)};
    }
    return int(out - start);  // 264
}

// Rings 0 .. 10 - segment are joined to the next ring: block 0 joins rings 0 to 10, block 1 rings
// 0 to 9.
int TubeTriangles(Triangle* out, int base, int segment) {
    Triangle* start = out;
    for (int k = 0; k <= 9 - segment; ++k) {
        for (int i = 0; i < 11; ++i) {
            const uint16_t v = uint16_t(base + 12 * k + i);
            *out++ = Triangle{v, uint16_t(v + 12), uint16_t(v + 1)};
            *out++ = Triangle{uint16_t(v + 12), uint16_t(v + 13), uint16_t(v + 1)};
        }
        const uint16_t v = uint16_t(base + 12 * k);
        *out++ = Triangle{v, uint16_t(v + 11), uint16_t(v + 12)};
        *out++ = Triangle{uint16_t(v + 12), uint16_t(v + 11), uint16_t(v + 23)};
    }
    return int(out - start);
}

void CopyBlock(const Vec3f* block, int count, int base) {
    for (int i = 0; i < count; ++i) gMesh.vertices[base + i] = block[i];
}

}  // namespace

void BuildRevolvedBlock(int segment, Vec3f* block) {
    float radius;
    const Vec3f axis = AxisDirection(&radius);
    const Vec3f* samples = gProfile.samples + kSamplesPerSegment * segment;
    for (int k = 0; k < kRingsPerBlock; ++k)
        TransformPoints(samples, block + kRingPoints * k, kRingPoints, StepRotation(axis, k));
}

void BuildTubeBlock(int segment, Vec3f* block) {
    float radius;
    AxisDirection(&radius);
    const int first = kSamplesPerSegment * segment;

    // Ring tangents; a ring whose sample equals the next one has none and takes the nearest
    // earlier ring's tangent, else the nearest later one's, else the x direction.
    Vec3f tangent[kRingsPerBlock];
    bool usable[kRingsPerBlock];
    for (int k = 0; k < kRingsPerBlock; ++k) {
        tangent[k] = Subtract(SampleAfter(first + k), gProfile.samples[first + k]);
        usable[k] = Dot(tangent[k], tangent[k]) > 0.0f;
        if (usable[k]) {
            Normalize(&tangent[k]);
            usable[k] = UsableDirection(tangent[k]);
        }
    }
    for (int k = 0; k < kRingsPerBlock; ++k) {
        if (usable[k]) continue;
        int from = -1;
        for (int e = k - 1; e >= 0 && from < 0; --e)
            if (usable[e]) from = e;
        for (int l = k + 1; l < kRingsPerBlock && from < 0; ++l)
            if (usable[l]) from = l;
        tangent[k] = from >= 0 ? tangent[from] : Vec3f{1.0f, 0.0f, 0.0f};
    }

    for (int k = 0; k < kRingsPerBlock; ++k) {
        const Vec3f& s = gProfile.samples[first + k];
        const Vec3f& next = SampleAfter(first + k);
        // Turned about the tangent, v sweeps the circle of radius r around the midpoint of s and
        // the next sample, in the plane square to the tangent.
        const Vec3f v{(next.x - s.x) / 2.0f, (next.y - s.y) / 2.0f, radius};
        for (int i = 0; i < kRingPoints; ++i) {
            Vec3f p;
            TransformPoints(&v, &p, 1, StepRotation(tangent[k], i + 1));
            block[kRingPoints * k + i] = Vec3f{p.x + s.x, p.y + s.y, p.z};
        }
    }
}

void TiltBlock(Vec3f* block, const int32_t (&angles)[3]) {
    float lo[3], hi[3];
    for (int axis = 0; axis < 3; ++axis) lo[axis] = hi[axis] = (&block[0].x)[axis];
    for (int i = 1; i < kBlockVertices; ++i)
        for (int axis = 0; axis < 3; ++axis) {
            const float c = (&block[i].x)[axis];
            if (c < lo[axis]) lo[axis] = c;
            if (c > hi[axis]) hi[axis] = c;
        }
    const Vec3f m{lo[0] + (hi[0] - lo[0]) / 2.0f, lo[1] + (hi[1] - lo[1]) / 2.0f, lo[2] + (hi[2] - lo[2]) / 2.0f};
    // The first angle takes the place of the view's angle about z, the second about y, the third about x.
    const Matrix3 tilt = BuildRotationMatrix(angles[2], angles[1], angles[0]);
    for (int i = 0; i < kBlockVertices; ++i) block[i] = Subtract(block[i], m);
    TransformPoints(block, block, kBlockVertices, tilt);
    for (int i = 0; i < kBlockVertices; ++i) block[i] = Vec3f{block[i].x + m.x, block[i].y + m.y, block[i].z + m.z};
}

void RunProfileGenerator(int objectSource) {
    if (objectSource != ObjectSource::Pipe && objectSource != ObjectSource::RevolvedPipe)
        objectSource = ObjectSource::Revolved;

    // Whatever the mesh held before (a file of any size, a patch object), the arrays are sized
    // for the generators before anything is written.
    gMesh.vertexCount = kProfileVertexCapacity;
    gMesh.triangleCount = kProfileTriangleCapacity;
    AllocateMeshArrays(MeshScope::All);
    if (!gMesh.vertices || !gMesh.triangles) return;

    // "r.s." revolves both segments; "pipe" sweeps a tube along both; "r.sp" a tube along segment 0
    // and a revolved surface from segment 1. Block g is tilted by segment g's angles.
    const bool tube0 = objectSource != ObjectSource::Revolved, tube1 = objectSource == ObjectSource::Pipe;
    Vec3f* block0 = gProfileSurface.blocks[0];
    Vec3f* block1 = gProfileSurface.blocks[1];
    if (tube0) BuildTubeBlock(0, block0);
    else BuildRevolvedBlock(0, block0);
    if (tube1) BuildTubeBlock(1, block1);
    else BuildRevolvedBlock(1, block1);
    TiltBlock(block0, gProfile.segmentParameters[0]);
    TiltBlock(block1, gProfile.segmentParameters[1]);
    // The pipe's block 1 carries no triangles on its last two rings: only rings 0 to 9 go to the mesh.
    const int block1Vertices = tube1 ? 10 * kRingPoints : kBlockVertices;
    CopyBlock(block0, kBlockVertices, 0);
    CopyBlock(block1, block1Vertices, kBlockVertices);
    const int vertexCount = kBlockVertices + block1Vertices;
    Triangle* triangles = gMesh.triangles;
    int triangleCount = tube0 ? TubeTriangles(triangles, 0, 0) : RevolvedTriangles(triangles, 0);
    triangleCount += tube1 ? TubeTriangles(triangles + triangleCount, kBlockVertices, 1)
                           : RevolvedTriangles(triangles + triangleCount, kBlockVertices);
    gProfileSurface.segmentVertexCount = kBlockVertices;

    gMesh.vertexCount = uint16_t(vertexCount);
    gMesh.triangleCount = uint16_t(triangleCount);
    FitObject(gMesh.vertices, vertexCount);
    ComputeFaceNormals();
    ComputeVertexNormals();
    GenerateTextureCoordinates();
    // The arrays are new, so the edge list is built here too (the old one named another object).
    BuildEdgeList();
}
