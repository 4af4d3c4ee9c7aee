// Rotation about a unit axis through the origin, for the generators that sweep and revolve.
#pragma once
#include "base/VectorMath.h"

// For c = cos(theta) and s = sin(theta), the matrix M with v' = v M turning v by +theta about the
// unit axis (right-hand rule): v M = c v + (1 - c)(a . v) a + s (a x v). Entries computed in
// extended precision, stored as floats.
Matrix3 RotationAboutAxis(const Vec3f& axis, long double c, long double s);
