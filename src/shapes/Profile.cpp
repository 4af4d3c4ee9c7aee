// Profile curve editor state: the eight profile points and the two curve segments.
#include "shapes/Profile.h"
#include "material/Material.h"

ProfileState gProfile;

void ResetProfile()
{
    gProfile = ProfileState{};
}

void DrawInitialProfilePoints()
{
    for (auto& point : gProfile.points) {
        point[0] = int16_t(RandomInRange(0, 399));
        point[1] = int16_t(RandomInRange(0, 399));
    }
}
