// Profile curve editor state: the eight profile points and the two segments.
#pragma once
#include <cstdint>

struct ProfileState {
    int16_t points[8][2];            // editor coordinates 0..399, drawn at start-up
    int32_t segmentParameters[2][2];
    int currentSegment;
};

extern ProfileState gProfile;

void ResetProfile();
// Start-up: 16 draws RandomInRange(0, 399), x then y for each point.
void DrawInitialProfilePoints();
