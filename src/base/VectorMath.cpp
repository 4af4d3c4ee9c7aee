// Vector and 3 x 3 matrix operations shared by the whole program; points are row vectors.
#include "base/VectorMath.h"

#include <bit>
#include <cmath>
#include <pmmintrin.h>

Vec3f Subtract(const Vec3f& a, const Vec3f& b) { return Vec3f{a.x - b.x, a.y - b.y, a.z - b.z}; }

Vec3f Cross(const Vec3f& a, const Vec3f& b) {
    return Vec3f{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void Normalize(Vec3f* v) {
    const float r = FastRsqrt(Dot(*v, *v));
    v->x *= r;
    v->y *= r;
    v->z *= r;
}

// The squared length is summed as two horizontal adds, (x² + y²) + (z² + w²); with w = 0 this
// equals the three-component sum of Dot.
void NormalizeVec4Array(float* first, int count) {
    for (int i = 0; i < count; ++i) {
        float* v = first + 16 * i;
        const __m128 p = _mm_loadu_ps(v);
        __m128 sum = _mm_mul_ps(p, p);
        sum = _mm_hadd_ps(sum, sum);
        sum = _mm_hadd_ps(sum, sum);
        _mm_storeu_ps(v, _mm_mul_ps(p, _mm_rsqrt_ps(sum)));
    }
}

namespace {

struct Rows {
    __m128 r0, r1, r2;
};

// Rows are built lane by lane: the ninth float ends the matrix, so no row is read as four floats.
inline Rows LoadRows(const float* m) {
    return Rows{_mm_setr_ps(m[0], m[1], m[2], 0.0f), _mm_setr_ps(m[3], m[4], m[5], 0.0f),
                _mm_setr_ps(m[6], m[7], m[8], 0.0f)};
}

// ((p.x * row0 + p.y * row1) + p.z * row2), each lane rounded as the plain float expression.
inline __m128 MultiplyRows(const Vec3f& p, const Rows& rows) {
    const __m128 x = _mm_mul_ps(_mm_set1_ps(p.x), rows.r0);
    const __m128 y = _mm_mul_ps(_mm_set1_ps(p.y), rows.r1);
    const __m128 z = _mm_mul_ps(_mm_set1_ps(p.z), rows.r2);
    return _mm_add_ps(_mm_add_ps(x, y), z);
}

// Writes exactly three floats: destinations need no slack and may be the source itself.
inline void StoreVec3(Vec3f* d, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(d), v);
    _mm_store_ss(&d->z, _mm_movehl_ps(v, v));
}

}  // namespace

void TransformPoints(const Vec3f* source, Vec3f* destination, int count, const Matrix3& matrix) {
    const Rows rows = LoadRows(matrix.m);
    for (int i = 0; i < count; ++i) StoreVec3(destination + i, MultiplyRows(source[i], rows));
}

void TransformPointsAffine(const Vec3f* source, Vec3f* destination, int count, const Matrix4& matrix) {
    const float* m = matrix.m;
    const Rows rows = {_mm_loadu_ps(m), _mm_loadu_ps(m + 4), _mm_loadu_ps(m + 8)};
    const __m128 translation = _mm_loadu_ps(m + 12);
    for (int i = 0; i < count; ++i)
        StoreVec3(destination + i, _mm_add_ps(MultiplyRows(source[i], rows), translation));
}

void ScaleMatrix(Matrix3* matrix, float s) {
    for (float& e : matrix->m) e *= s;
}

Matrix3 BuildRotationMatrix(int angleX, int angleY, int angleZ) {
    // Angles are in 1/256 of a turn; k is the float nearest to pi / 128.
    const float k = std::bit_cast<float>(0x3CC90FDAu);
    const float a = float(angleX) * k, b = float(angleY) * k, c = float(angleZ) * k;
    const float sx = float(sinl(a)), cx = float(cosl(a));
    const float sy = float(sinl(b)), cy = float(cosl(b));
    const float sz = float(sinl(c)), cz = float(cosl(c));
    return Matrix3{{
        cy * cz, cy * sz, -sy,
        sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy,
        cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy,
    }};
}

Matrix3 InvertMatrix3(const Matrix3& matrix) {
    long double m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = matrix.m[3 * r + c];
    const long double det = m[0][0] * m[1][1] * m[2][2] + m[1][0] * m[2][1] * m[0][2] + m[2][0] * m[0][1] * m[1][2] -
                            m[0][0] * m[2][1] * m[1][2] - m[2][0] * m[1][1] * m[0][2] - m[1][0] * m[0][1] * m[2][2];
    const long double cofactor[9] = {
        m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][1] * m[1][2] - m[0][2] * m[1][1],
        m[1][2] * m[2][0] - m[1][0] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][2] * m[1][0] - m[0][0] * m[1][2],
        m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1], m[0][0] * m[1][1] - m[0][1] * m[1][0],
    };
    Matrix3 inverse;
    for (int i = 0; i < 9; ++i) inverse.m[i] = float(cofactor[i] / det);
    return inverse;
}
