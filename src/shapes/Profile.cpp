// Profile curve editor state: the eight profile points, the axis points and the two curve segments.
#include "shapes/Profile.h"
#include "material/Material.h"

ProfileState gProfile;

void ResetProfile() {
    gProfile = ProfileState{};
    gProfile.axisPoints[0][0] = gProfile.axisPoints[0][1] = 15;
    gProfile.axisPoints[1][0] = gProfile.axisPoints[1][1] = 30;
}

void DrawInitialProfilePoints() {
    for (auto& point : gProfile.points) {
        point[0] = int16_t(RandomInRange(0, 399));
        point[1] = int16_t(RandomInRange(0, 399));
    }
}
