// The long pipe: control polygon, curve sampling and the square tube built along the samples.
#include "shapes/LongPipe.h"

#include <cfloat>
#include <cmath>
#include <xmmintrin.h>

#include "mesh/Prepare.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include "shapes/AxisRotation.h"

LongPipeState gLongPipe;

namespace {

constexpr int kSegmentCounts[4] = {2, 4, 8, 11};   // the states of "Lp segs cn"
// The longest tube: 11 B-spline segments, 3 x 11 - 2 curve segments of 16 samples.
constexpr int kMaxRings = (3 * 11 - 2) * 16;
constexpr long double kPi = 3.141592653589793238462643383279502884L;

}  // namespace

void ResetLongPipe() {
    gLongPipe = LongPipeState{};
    SetUpLongPipeControlPoints();
}

int LongPipePointCount() { return 3 * gLongPipe.segmentCount + 1; }

void SetUpLongPipeControlPoints() {
    gLongPipe.segmentCount = kSegmentCounts[ButtonState(Button::LongPipeSegments) & 3];
    const int count = LongPipePointCount();
    // Half a turn per N div 2 points: the polygon closes for N - 1 even and stops short for N = 34.
    const long double step = kPi / (count / 2);
    for (int k = 0; k < count; ++k) {
        const long double angle = step * k;
        gLongPipe.controlPoints[k] = Vec3f{float(cosl(angle)), float(sinl(angle)), 0.0f};
    }
}

void FitLongPipeControlPoints() { FitObject(gLongPipe.controlPoints, LongPipePointCount()); }

int SampleLongPipeCurve(const Vec3f* points, int segmentCount, bool bspline, int q, Vec3f* samples) {
    const int segments = bspline ? 3 * segmentCount - 2 : segmentCount;
    const int stride = bspline ? 1 : 3;
    // The step is the processor's reciprocal estimate, so the last sample of a segment lies at
    // q r, a little short of t = 1.
    const __m128 r = _mm_rcp_ps(_mm_set1_ps(float(q)));
    const __m128 one = _mm_set1_ps(1.0f), three = _mm_set1_ps(3.0f), six = _mm_set1_ps(6.0f);
    int out = 0;
    for (int s = 0; s < segments; ++s) {
        const Vec3f* p = points + s * stride;
        for (int j = 1; j <= q; j += 4) {
            const __m128 t = _mm_mul_ps(_mm_setr_ps(float(j), float(j + 1), float(j + 2), float(j + 3)), r);
            const __m128 u = _mm_sub_ps(one, t);
            __m128 b[4];
            if (bspline) {
                const __m128 t2 = _mm_mul_ps(t, t), t3 = _mm_mul_ps(t2, t);
                const __m128 t3x3 = _mm_mul_ps(three, t3);
                b[0] = _mm_div_ps(_mm_mul_ps(_mm_mul_ps(u, u), u), six);
                b[1] = _mm_div_ps(_mm_add_ps(_mm_sub_ps(t3x3, _mm_mul_ps(six, t2)), _mm_set1_ps(4.0f)), six);
                b[2] = _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_sub_ps(_mm_setzero_ps(), t3x3),
                                                                   _mm_mul_ps(three, t2)),
                                                        _mm_mul_ps(three, t)),
                                             one),
                                  six);
                b[3] = _mm_div_ps(t3, six);
            } else {
                const __m128 t3 = _mm_mul_ps(three, t);
                b[0] = _mm_mul_ps(_mm_mul_ps(u, u), u);
                b[1] = _mm_mul_ps(_mm_mul_ps(t3, u), u);
                b[2] = _mm_mul_ps(_mm_mul_ps(t3, t), u);
                b[3] = _mm_mul_ps(_mm_mul_ps(t, t), t);
            }
            __m128 axis[3];
            for (int a = 0; a < 3; ++a) {
                auto coordinate = [&](int i) {
                    const float* v = &p[i].x;
                    return _mm_set1_ps(v[a]);
                };
                axis[a] = _mm_mul_ps(b[0], coordinate(0));
                for (int i = 1; i < 4; ++i) axis[a] = _mm_add_ps(axis[a], _mm_mul_ps(b[i], coordinate(i)));
            }
            alignas(16) float x[4], y[4], z[4];
            _mm_store_ps(x, axis[0]);
            _mm_store_ps(y, axis[1]);
            _mm_store_ps(z, axis[2]);
            for (int lane = 0; lane < 4 && j + lane <= q; ++lane) samples[out++] = Vec3f{x[lane], y[lane], z[lane]};
        }
    }
    return out;
}

int LongPipeRingCount(int segmentCount, bool bspline, int q) {
    return (bspline ? 3 * segmentCount - 2 : segmentCount - 1) * q;
}

namespace {

// A squared length that the reciprocal square root turns into a finite unit vector.
bool Usable(float squaredLength) { return std::isfinite(squaredLength) && squaredLength >= FLT_MIN; }

Vec3f Scaled(const Vec3f& v, float s) { return Vec3f{v.x * s, v.y * s, v.z * s}; }

// The samples a tube of R rings reads: P[0] .. P[R + 1]. Past the computed samples (the last two
// of a B-spline tube) the curve is continued in a straight line from its last two samples.
void ExtendSamples(const Vec3f* samples, int available, int needed, Vec3f* out) {
    for (int i = 0; i < needed; ++i) {
        if (i < available) out[i] = samples[i];
        else if (i >= 2) out[i] = Subtract(Scaled(out[i - 1], 2.0f), out[i - 2]);
        else if (i == 1) out[i] = out[0];
        else out[i] = Vec3f{0.0f, 0.0f, 0.0f};
    }
}

}  // namespace

bool BuildLongPipeMesh(const Vec3f* samples, int sampleCount, int q) {
    const bool bspline = ButtonState(Button::LongPipeCurve) == 1;
    const int rings = LongPipeRingCount(gLongPipe.segmentCount, bspline, q);
    if (rings < 3 || rings > kMaxRings) return false;

    gMesh.nextModelVertexCount = 0;
    gMesh.vertexCount = kLongPipeCapacity;
    gMesh.triangleCount = kLongPipeCapacity;
    AllocateMeshArrays(MeshScope::All);
    if (!gMesh.vertices || !gMesh.triangles) return false;

    Vec3f path[kMaxRings + 2];
    ExtendSamples(samples, samples ? sampleCount : 0, rings + 2, path);

    // Each ring's frame: the tangent a and the first radius vector w along the bending plane
    // a x b. Coincident samples keep the previous tangent; a straight stretch keeps the previous
    // radius vector, which is square to the tangent there. The first ring of a straight start
    // takes a vector square to its tangent.
    Vec3f a{1.0f, 0.0f, 0.0f}, w{0.0f, kLongPipeRadius, 0.0f};
    bool haveRadius = false;
    for (int k = 0; k < rings; ++k) {
        Vec3f d = Subtract(path[k + 1], path[k]);
        if (Usable(Dot(d, d))) {
            Normalize(&d);
            a = d;
        }
        Vec3f b = Subtract(path[k + 2], path[k + 1]);
        if (Usable(Dot(b, b))) Normalize(&b);
        else b = a;
        Vec3f c = Cross(a, b);
        if (Usable(Dot(c, c))) {
            Normalize(&c);
            w = Scaled(c, kLongPipeRadius);
            haveRadius = true;
        } else if (!haveRadius) {
            c = Cross(a, Vec3f{0.0f, 0.0f, 1.0f});
            if (!Usable(Dot(c, c))) c = Cross(a, Vec3f{1.0f, 0.0f, 0.0f});
            Normalize(&c);
            w = Scaled(c, kLongPipeRadius);
            haveRadius = true;
        }
        for (int i = 0; i < kLongPipeRingPoints; ++i) {
            const long double phi = kPi / 2 * i;
            const Matrix3 turn = RotationAboutAxis(a, cosl(phi), sinl(phi));
            Vec3f turned;
            TransformPoints(&w, &turned, 1, turn);
            gMesh.vertices[4 * k + i] = Vec3f{path[k].x + turned.x, path[k].y + turned.y, path[k].z + turned.z};
        }
    }

    Triangle* t = gMesh.triangles;
    for (int k = 0; k + 2 < rings; ++k) {
        const uint16_t s = uint16_t(4 * k);
        for (uint16_t i = 0; i < 3; ++i) {
            const uint16_t v = uint16_t(s + i);
            *t++ = Triangle{v, uint16_t(v + 1), uint16_t(v + 4)};
            *t++ = Triangle{uint16_t(v + 5), uint16_t(v + 4), uint16_t(v + 1)};
        }
        *t++ = Triangle{uint16_t(s + 3), uint16_t(s + 4), uint16_t(s + 7)};
        *t++ = Triangle{s, uint16_t(s + 4), uint16_t(s + 3)};
    }
    gMesh.vertexCount = uint16_t(4 * rings);
    gMesh.triangleCount = uint16_t(8 * (rings - 2));
    return true;
}

PickSource LongPipePickSource() {
    return PickSource{gLongPipe.controlPoints, gLongPipe.screenPoints, LongPipePointCount(), gLongPipe.editProjection,
                      PickTarget::LongPipe};
}
