// Vector operations, point transforms against plain float arithmetic, rotation and inversion.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "base/VectorMath.h"

namespace {

// Compares representations, not values: 0.0 and -0.0 differ here although == calls them equal, and
// a NaN matches a NaN with the same bits.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Row-major product: entry (r, c) is at 3 * r + c and sums row r of a with column c of b. The
// zeroed p matters because the loop only adds to it.
Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 p{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) p.m[3 * r + c] += a.m[3 * r + k] * b.m[3 * k + c];
    return p;
}

// Indices 0, 4 and 8 are the diagonal, which i % 4 == 0 picks out.
void ExpectNearIdentity(const Matrix3& m, float tolerance) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], i % 4 == 0 ? 1.0f : 0.0f, tolerance) << "entry " << i;
}

// Small integers are exact in float, so equality is fair. For example c.y = 3 * 4 - 1 * 6 = 6 and
// the dot product is 4 + 10 + 18 = 32.
TEST(VectorMathTest, SubtractCrossDot) {
    const Vec3f a{1, 2, 3}, b{4, 5, 6};
    const Vec3f d = Subtract(a, b), c = Cross(a, b);
    EXPECT_EQ(d.x, -3.0f);
    EXPECT_EQ(d.y, -3.0f);
    EXPECT_EQ(d.z, -3.0f);
    EXPECT_EQ(c.x, -3.0f);
    EXPECT_EQ(c.y, 6.0f);
    EXPECT_EQ(c.z, -3.0f);
    EXPECT_EQ(Dot(a, b), 32.0f);
}

TEST(VectorMathTest, NormalizeUsesTheFastEstimate) {
    Vec3f v{3, 0, -4};
    Normalize(&v);
    // The squared length is 9 + 0 + 16 = 25. Matching bits require Normalize to multiply by this
    // very estimate; dividing by an exact square root could differ in the last bits.
    const float r = FastRsqrt(25.0f);
    EXPECT_TRUE(SameBits(v.x, 3 * r) && SameBits(v.z, -4 * r));
    EXPECT_NEAR(v.x, 0.6f, 0.6f * 1.5f / 4096);
    EXPECT_EQ(v.y, 0.0f);
}

TEST(VectorMathTest, NormalizeVec4ArrayTakesFourLanesAndStrides64Bytes) {
    // Two records of 16 floats, each with its vector in the first four. The 9s mark the floats
    // that must stay untouched.
    alignas(16) float records[32];
    for (int i = 0; i < 32; ++i) records[i] = 9.0f;
    // The first length is sqrt(1 + 4 + 4 + 16) = 5, giving 0.2, 0.4, 0.4, 0.8. Leaving out the
    // fourth lane would give length 3 and fail.
    const float first[4] = {1, 2, 2, 4}, second[4] = {0, 0, 3, 0};
    std::memcpy(records, first, sizeof first);
    std::memcpy(records + 16, second, sizeof second);
    NormalizeVec4Array(records, 2);
    const float expected[8] = {0.2f, 0.4f, 0.4f, 0.8f, 0, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(records[i], expected[i], 1.0f / 2048);
        EXPECT_NEAR(records[16 + i], expected[4 + i], 1.0f / 2048);
    }
    for (int i : {4, 15, 20, 31}) EXPECT_EQ(records[i], 9.0f) << "outside the vectors, float " << i;
}

// Four vertices of random data transformed by the SSE path equal the plain row-vector
// expression bit for bit, and only three floats are written per point.
TEST(VectorMathTest, TransformsMatchPlainFloatArithmetic) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-300.0f, 300.0f);
    Matrix4 m4;
    for (float& e : m4.m) e = value(random);
    Matrix3 m3;
    // m3 is the upper-left 3 x 3 of m4, so one expected expression serves both passes.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m3.m[3 * r + c] = m4.m[4 * r + c];

    constexpr int kCount = 64;
    Vec3f source[kCount];
    for (Vec3f& p : source) p = {value(random), value(random), value(random)};
    for (bool affine : {false, true}) {
        SCOPED_TRACE(affine ? "affine" : "linear");
        // The extra point is a guard: a fourth float written for the last point would land in its
        // x. For earlier points the next write could hide it.
        Vec3f destination[kCount + 1];
        destination[kCount] = {7, 7, 7};
        if (affine)
            TransformPointsAffine(source, destination, kCount, m4);
        else
            TransformPoints(source, destination, kCount, m3);
        for (int i = 0; i < kCount; ++i) {
            const Vec3f& p = source[i];
            for (int c = 0; c < 3; ++c) {
                // The order of additions is part of the check, since float addition is not
                // associative and regrouping can change the last bit.
                float expected = p.x * m4.m[c] + p.y * m4.m[4 + c];
                expected = expected + p.z * m4.m[8 + c];
                if (affine) expected = expected + m4.m[12 + c];
                const float got = (&destination[i].x)[c];
                ASSERT_TRUE(SameBits(got, expected)) << "point " << i << " lane " << c << ": " << got << " vs " << expected;
            }
        }
        EXPECT_EQ(destination[kCount].x, 7.0f);
    }

    // In place.
    Vec3f points[2] = {{1, 2, 3}, {-1, 0, 0.5f}};
    // With row vectors this maps (x, y, z) to (z, x, y), so a result stored before its source is
    // fully read would show. The last check also needs points[1].x intact after point 0 is
    // written.
    const Matrix3 swap{{0, 1, 0, 0, 0, 1, 1, 0, 0}};
    TransformPoints(points, points, 2, swap);
    EXPECT_EQ(points[0].x, 3.0f);
    EXPECT_EQ(points[0].y, 1.0f);
    EXPECT_EQ(points[0].z, 2.0f);
    EXPECT_EQ(points[1].y, -1.0f);
}

TEST(VectorMathTest, ZeroAnglesGiveTheIdentity) {
    const Matrix3 r = BuildRotationMatrix(0, 0, 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(r.m[i], i % 4 == 0 ? 1.0f : 0.0f) << "entry " << i;
}

// Quarter turns show the axis of each angle, its sense and that x turns first, then y, then z.
TEST(VectorMathTest, RotationTurnsAboutXThenYThenZ) {
    // Angles count 256 to a full turn, so 64 is a quarter and 128 a half. In {0, 64, 64}, y takes
    // (0, 0, 1) to (1, 0, 0), then z takes that to (0, 1, 0).
    const struct { int ax, ay, az; Vec3f p, expected; } cases[] = {
        {0, 64, 0, {1, 0, 0}, {0, 0, -1}},
        {64, 0, 0, {0, 1, 0}, {0, 0, 1}},
        {0, 0, 64, {1, 0, 0}, {0, 1, 0}},
        {64, 0, 64, {0, 1, 0}, {0, 0, 1}},    // about z first would give (-1, 0, 0)
        {0, 64, 64, {0, 0, 1}, {0, 1, 0}},    // about z first would give (1, 0, 0)
        {128, 0, 0, {0, 1, 1}, {0, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ax << " " << c.ay << " " << c.az);
        Vec3f q;
        TransformPoints(&c.p, &q, 1, BuildRotationMatrix(c.ax, c.ay, c.az));
        EXPECT_NEAR(q.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(q.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(q.z, c.expected.z, 1e-6f);
    }
}

TEST(VectorMathTest, RotationIsOrthonormal) {
    // Includes a negative angle and one beyond three full turns.
    const Matrix3 r = BuildRotationMatrix(37, -201, 1000);
    Matrix3 transpose;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) transpose.m[3 * i + j] = r.m[3 * j + i];
    ExpectNearIdentity(Multiply(r, transpose), 1e-6f);
}

TEST(VectorMathTest, InverseTimesMatrixIsTheIdentity) {
    Matrix3 zoomed = BuildRotationMatrix(20, 45, 170);
    ScaleMatrix(&zoomed, 540.0f);
    // The other two have determinants 25 and -10; the last has a zero diagonal, so an elimination
    // would have to swap rows.
    const Matrix3 cases[] = {zoomed, Matrix3{{2, 1, 0, 0, 3, 1, 1, 0, 4}}, Matrix3{{0, 0, 2, 1, 0, 0, 0, -5, 0}}};
    for (const Matrix3& m : cases) {
        const Matrix3 inverse = InvertMatrix3(m);
        ExpectNearIdentity(Multiply(m, inverse), 1e-5f);
        ExpectNearIdentity(Multiply(inverse, m), 1e-5f);
    }
}

}  // namespace
