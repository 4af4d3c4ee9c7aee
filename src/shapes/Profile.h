// Profile curve editor state: the eight profile points, the two axis points, the two curve
// segments with their tilt angles, and the samples the surface generators read.
#pragma once
#include <cstdint>
#include "scene/Mesh.h"

constexpr int kProfilePointCount = 8;
constexpr int kSamplesPerSegment = 12;
constexpr int kProfileSampleCount = 2 * kSamplesPerSegment;
constexpr int kAxisPointId0 = 253, kAxisPointId1 = 254;  // editor ids of the axis handles

struct ProfileState {
    int16_t points[kProfilePointCount][2];  // editor pixels 0..399; points 0-3 segment 0, 4-7 segment 1
    int16_t axisPoints[2][2];               // ids 253 and 254; only their difference is used
    int32_t segmentParameters[2][3];        // tilt angles per segment in 1/256 of a turn
    int currentSegment;                     // 0 or 1
    // Segment 0 at t = 1/12 .. 12/12, then segment 1; rebuilt by every DrawProfileEditor.
    Vec3f samples[kProfileSampleCount];
};

extern ProfileState gProfile;

// Start-up values: points zero (drawn later), axis points (15, 15) and (30, 30), angles 0, segment 0.
void ResetProfile();
// Start-up: 16 draws RandomInRange(0, 399), x then y for each point.
void DrawInitialProfilePoints();
