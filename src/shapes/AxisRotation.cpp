// Rotation about a unit axis through the origin, computed in extended precision.
#include "shapes/AxisRotation.h"

Matrix3 RotationAboutAxis(const Vec3f& axis, long double c, long double s) {
    const long double x = axis.x, y = axis.y, z = axis.z, k = 1.0L - c;
    return Matrix3{{
        float(c + x * x * k),
        float(x * y * k + z * s),
        float(x * z * k - y * s),
        float(x * y * k - z * s),
        float(c + y * y * k),
        float(y * z * k + x * s),
        float(x * z * k + y * s),
        float(y * z * k - x * s),
        float(c + z * z * k),
    }};
}
