// The long pipe: a square tube swept along a Bezier or B-spline control polygon shaped in its edit view.
#pragma once
#include <cstdint>
#include "mesh/MeshEdit.h"
#include "base/VectorMath.h"

constexpr int kLongPipeMaxPoints = 34;        // 3 x 11 + 1
constexpr int kLongPipeRingPoints = 4;
constexpr float kLongPipeRadius = 15.15f;     // in the units of the curve samples (edit-view pixels)
constexpr int kLongPipeCapacity = 65500;      // the mesh arrays are sized for this many vertices and triangles

struct LongPipeState {
    int segmentCount;                                // n: 2, 4, 8 or 11
    Vec3f controlPoints[kLongPipeMaxPoints + 2];     // 3n + 1 used; spare room for four-float loads
    // Set by the edit view each time it draws; picking maps the drag back with this matrix, not
    // with the frame's, which does not run while the edit view is shown.
    Matrix3 editProjection;
    Vec3f screenPoints[kLongPipeMaxPoints + 2];      // centred, drag offset included
    int sampleCount;                                 // curve samples the last edit view put in CurveSamples
};

extern LongPipeState gLongPipe;

// Start-up: the segment count from "Lp segs cn" and the initial circle.
void ResetLongPipe();
// n from "Lp segs cn", then the control polygon back to its circle: point k = (cos k t, sin k t, 0)
// with t = pi / ((3n + 1) div 2).
void SetUpLongPipeControlPoints();
int LongPipePointCount();
// Entering the edit view: the control polygon is fitted into the unit cube.
void FitLongPipeControlPoints();

// Samples the curve through points (3n + 1 of them) into samples: q per segment at t = j r for
// j = 1 .. q with r the fast reciprocal of q, four at a time; n Bezier segments (points 3i to
// 3i + 3) or 3n - 2 uniform B-spline segments (points i to i + 3). Returns the sample count.
int SampleLongPipeCurve(const Vec3f* points, int segmentCount, bool bspline, int q, Vec3f* samples);

// Ring count of the tube for the current settings: (n - 1) q for Bezier, (3n - 2) q for B-spline.
int LongPipeRingCount(int segmentCount, bool bspline, int q);
// Builds the tube into the Mesh from the curve samples of the last edit view (CurveSamples and
// its count) for q samples per segment ("Lp quality"): 4 R vertices, 8 (R - 2) triangles; the
// caller runs PrepareMesh. False when the arrays could not be allocated.
bool BuildLongPipeMesh(const Vec3f* samples, int sampleCount, int q);

// The control points as the edit view last drew them.
PickSource LongPipePickSource();
