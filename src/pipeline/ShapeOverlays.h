// Overlays of the shape generators drawn into the ScreenBuffer: the Bezier control net and its
// handles, and the box around the current profile segment.
#pragma once
#include <cstdint>

// Green lines along the rows and columns of every patch of the selected set, through the
// PatchScreenPoints; a line only when both rounded ends lie within 1..W-1 and 1..H-1.
void DrawPatchNet(int bezierState);
// A handle with the control point number as identifier at every point of every patch, in order.
void DrawPatchHandles(int bezierState);
// The rectangle around the screen positions of the current segment's vertices, limited to the
// segment-box clamp; the run of vertices is cut to the vertices that exist.
void DrawSegmentBox(int objectSource);
// The first vertex and the number of vertices of the current segment's run in the mesh, cut to
// the vertex count; false when no vertex of it exists.
bool SegmentRun(int objectSource, int segment, int* first, int* count);
// While "bezier sr." is not "off" and "b.der.edit" is "on": clears W x H 32-bit cells of the pick
// buffer, then the net and the handles.
void DrawPatchOverlays();
