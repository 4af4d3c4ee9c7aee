// The Bezier control net with its handles, and the box around the current profile segment.
#include "pipeline/ShapeOverlays.h"

#include <algorithm>
#include <cmath>

#include "base/Base.h"
#include "pipeline/FrameBuffers.h"
#include "pipeline/Overlays.h"
#include "raster/Raster.h"
#include "scene/ControlTable.h"
#include "shapes/PatchObjects.h"
#include "shapes/Profile.h"
#include "shapes/ProfileSurfaces.h"

namespace {

constexpr uint32_t kNetColour = 0x0000FF00;

}  // namespace

void DrawPatchNet(int bezierState) {
    uint32_t* screen = gFrame.screenBuffer;
    const int width = gFrame.renderWidth, height = gFrame.renderHeight;
    const PatchSet* set = PatchSetFor(bezierState);
    if (!set || !screen) return;
    const Vec3f* points = gPatches.screenPoints;
    auto line = [&](int a, int b) {
        const int x0 = RoundNearest(points[a].x), y0 = RoundNearest(points[a].y);
        const int x1 = RoundNearest(points[b].x), y1 = RoundNearest(points[b].y);
        auto inside = [&](int x, int y) { return x >= 1 && x <= width - 1 && y >= 1 && y <= height - 1; };
        if (inside(x0, y0) && inside(x1, y1)) DrawLine2D(screen, width, x0, y0, x1, y1, kNetColour);
    };
    for (int p = 0; p < set->patchCount; ++p) {
        const uint16_t* q = set->patches[p];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) line(q[4 * r + c], q[4 * r + c + 1]);
        for (int i = 0; i < 12; ++i) line(q[i], q[i + 4]);
    }
}

void DrawPatchHandles(int bezierState) {
    const PatchSet* set = PatchSetFor(bezierState);
    if (!set) return;
    for (int p = 0; p < set->patchCount; ++p)
        for (int i = 0; i < 16; ++i) {
            const uint16_t q = set->patches[p][i];
            DrawHandle(gPatches.screenPoints[q].x, gPatches.screenPoints[q].y, q);
        }
}

bool SegmentRun(int objectSource, int segment, int* first, int* count) {
    const int n = gProfileSurface.segmentVertexCount;
    int start = 0, length = 0;
    switch (objectSource) {
    case ObjectSource::Revolved:
        start = kBlockVertices * segment, length = kBlockVertices;
        break;
    case ObjectSource::Pipe:
        start = n * segment, length = n;
        break;
    case ObjectSource::RevolvedPipe:
        start = segment == 0 ? 0 : n, length = segment == 0 ? n : kBlockVertices;
        break;
    default:
        return false;
    }
    // The mesh may hold fewer vertices than the run (the pipe's second segment, or another object
    // loaded while a profile object is chosen): only vertices that exist are read.
    const int end = std::min(start + length, int(gMesh.vertexCount));
    if (start >= end) return false;
    *first = start;
    *count = end - start;
    return true;
}

void DrawSegmentBox(int objectSource) {
    uint32_t* screen = gFrame.screenBuffer;
    const float(&boxMin)[2] = gFrame.segmentBoxMin;
    const float(&boxMax)[2] = gFrame.segmentBoxMax;
    int first, count;
    if (!screen || !gMesh.viewVertices || !SegmentRun(objectSource, gProfile.currentSegment & 1, &first, &count))
        return;
    const Vec3f* v = gMesh.viewVertices + first;
    float lo[2] = {v[0].x, v[0].y}, hi[2] = {v[0].x, v[0].y};
    for (int i = 1; i < count; ++i) {
        lo[0] = std::min(lo[0], v[i].x);
        lo[1] = std::min(lo[1], v[i].y);
        hi[0] = std::max(hi[0], v[i].x);
        hi[1] = std::max(hi[1], v[i].y);
    }
    // The largest is limited to the maximum and the smallest to at least the minimum; both corners
    // are also kept inside the clamp on their other side, so a run wholly off the picture gives a
    // rectangle along the border instead of one outside the buffer.
    int corner[2][2];
    for (int a = 0; a < 2; ++a) {
        if (!std::isfinite(lo[a]) || !std::isfinite(hi[a])) return;
        corner[0][a] = RoundNearest(std::clamp(lo[a], boxMin[a], boxMax[a]));
        corner[1][a] = RoundNearest(std::clamp(hi[a], boxMin[a], boxMax[a]));
    }
    DrawRectangleOutline(screen, gFrame.renderWidth, corner[0][0], corner[0][1], corner[1][0], corner[1][1], kNetColour);
}

void DrawPatchOverlays() {
    const int bezierState = ButtonState(Button::BezierSurface);
    if (bezierState == BezierSet::Off || ButtonState(Button::BezierEdit) != OnOff::On || !gFrame.pickBuffer) return;
    FillCells(gFrame.pickBuffer, uint32_t(gFrame.renderWidth) * uint32_t(gFrame.renderHeight), 0);
    DrawPatchNet(bezierState);
    DrawPatchHandles(bezierState);
}
