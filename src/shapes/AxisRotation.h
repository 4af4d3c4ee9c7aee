// Rotation about a unit axis, as a 3 x 3 matrix for row vectors.
#pragma once
#include "base/VectorMath.h"

// For c = cos(theta) and s = sin(theta), v' = v M turns v by +theta about the unit axis
// (counter-clockwise when the axis points at the viewer). Entries are computed in extended
// precision and stored as floats.
Matrix3 RotationAboutAxis(const Vec3f& axis, long double c, long double s);
