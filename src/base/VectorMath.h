// Shared vector and matrix operations: rows of three floats, points as row vectors.
#pragma once
#include <cstdint>
#include "base/Base.h"

struct Matrix3 { float m[9]; };          // row-major
struct Matrix4 { float m[16]; };         // rows 0..2 linear, row 3 translation

Vec3f Subtract(const Vec3f& a, const Vec3f& b);
Vec3f Cross(const Vec3f& a, const Vec3f& b);
float Dot(const Vec3f& a, const Vec3f& b);
void Normalize(Vec3f* v);
// Normalises count four-float vectors that lie 64 bytes apart (length over all four lanes).
void NormalizeVec4Array(float* first, int count);
void TransformPoints(const Vec3f* source, Vec3f* destination, int count, const Matrix3& matrix);
void TransformPointsAffine(const Vec3f* source, Vec3f* destination, int count, const Matrix4& matrix);
void ScaleMatrix(Matrix3* matrix, float s);
Matrix3 BuildRotationMatrix(int angleX, int angleY, int angleZ);
Matrix3 InvertMatrix3(const Matrix3& m);
