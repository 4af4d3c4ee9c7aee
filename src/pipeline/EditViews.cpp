// Edit views: mesh handles for picking and the long pipe's control-curve view that replaces the frame.
#include "pipeline/EditViews.h"

#include "mesh/MeshEdit.h"
#include "pipeline/FrameBuffers.h"
#include "pipeline/HandleCells.h"
#include "pipeline/Overlays.h"
#include "pipeline/Pipeline.h"
#include "raster/Raster.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include "shapes/LongPipe.h"

namespace {

constexpr uint32_t kPolygonColour = 0x0000FF00;
constexpr uint32_t kSampleColour = 0x00FFFFFF;

// Makes no range test of its own, so each caller first checks the rounded centre against its
// margin.
template <int Words>
void PutHandle(int cx, int cy, const uint16_t* identifier) {
    WriteHandleSquare<Words>(gFrame.screenBuffer, gFrame.pickBuffer, gFrame.renderWidth, cx, cy, identifier);
}

// Vertex and face handles: 4 < x < W - 4 and 4 < y < H - 4 on the rounded centre.
template <int Words>
void MeshHandle(float x, float y, const uint16_t* identifier) {
    const int cx = RoundNearest(x), cy = RoundNearest(y);
    // With a width of 640, centres 5 to 635 pass; nearer the border the handle is dropped whole,
    // not cut.
    if (cx > 4 && cx < gFrame.renderWidth - 4 && cy > 4 && cy < gFrame.renderHeight - 4) PutHandle<Words>(cx, cy, identifier);
}

bool InsideRenderArea(int x, int y) { return x >= 0 && x < gFrame.renderWidth && y >= 0 && y < gFrame.renderHeight; }

}  // namespace

// Reads viewVertices as screen positions, so it has to run after the frame's vertices are
// transformed and centred. The edit state picks one handle kind, and the identifier holds vertex
// indices in every case.
void DrawMeshHandles() {
    const Vec3f* p = gMesh.viewVertices;
    const int width = gFrame.renderWidth, height = gFrame.renderHeight;
    if (!p || !gFrame.screenBuffer || !gFrame.pickBuffer) return;
    switch (ButtonState(Button::EditMesh)) {
    case EditMesh::Vertex:
        for (uint32_t v = 0; v < gMesh.vertexCount; ++v) {
            const uint16_t id = uint16_t(v);
            MeshHandle<1>(p[v].x, p[v].y, &id);
        }
        return;
    case EditMesh::Face:
        if (!gMesh.triangles) return;
        for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
            const Triangle& f = gMesh.triangles[t];
            // The identifier is the face's three vertex indices, not the triangle's number.
            const uint16_t id[3] = {f.i0, f.i1, f.i2};
            MeshHandle<3>((p[f.i0].x + p[f.i1].x + p[f.i2].x) / 3.0f, (p[f.i0].y + p[f.i1].y + p[f.i2].y) / 3.0f, id);
        }
        return;
    case EditMesh::Edge:
        if (!gMesh.triangles) return;
        for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
            const Triangle& f = gMesh.triangles[t];
            // Repeating the first index closes the outline: the pairs are i0-i1, i1-i2 and i2-i0.
            const uint16_t corner[4] = {f.i0, f.i1, f.i2, f.i0};
            for (int e = 0; e < 3; ++e) {
                // DrawHandle's square, margin (5 < x < W - 4, 5 < y < H - 4) and 32-bit cell, first
                // index in the low 16 bits; inlined in this loop of three handles per triangle.
                const uint16_t id[2] = {corner[e], corner[e + 1]};
                // The midpoint is the same whichever way round the edge runs, so two triangles
                // sharing an edge put their handles on the same centre.
                const int cx = RoundNearest((p[id[0]].x + p[id[1]].x) * 0.5f);
                const int cy = RoundNearest((p[id[0]].y + p[id[1]].y) * 0.5f);
                // A centre at x = 5 gets no handle here, although MeshHandle would accept it.
                if (cx > 5 && cx < width - 4 && cy > 5 && cy < height - 4) PutHandle<2>(cx, cy, id);
            }
        }
        return;
    default:
        return;
    }
}

// Projects the control points, samples the curve from those screen positions, then paints picture
// and handles from both. A drag in progress therefore moves the curve, the polygon and the handles
// together.
void DrawLongPipeEditView(int samplesPerSegment) {
    const int width = gFrame.renderWidth, height = gFrame.renderHeight;
    const int count = LongPipePointCount();
    Vec3f* screen = gLongPipe.screenPoints;

    // 1-2. Control points on the screen, the dragged one at the pointer.
    Matrix3 projection = BuildRotationMatrix(gView.angleX, gView.angleY, gView.angleZ);
    ScaleMatrix(&projection, gView.zoom);
    // Kept before the centre is added, so the matrix alone gives positions relative to the frame's
    // centre.
    gLongPipe.editProjection = projection;
    TransformPoints(gLongPipe.controlPoints, screen, count, projection);
    for (int i = 0; i < count; ++i) {
        screen[i].x += float(gFrame.centreX);
        screen[i].y += float(gFrame.centreY);
    }
    // The offset goes on the projected copy, which is rebuilt on each call, so it does not add up
    // over frames: a drag from 100 to 112 shows the point 12 pixels along each time.
    if (ElementSelectedOn(PickTarget::LongPipe)) {
        const float dx = float(gMeshEdit.editDragCurrent[0] - gMeshEdit.editDragStart[0]);
        const float dy = float(gMeshEdit.editDragCurrent[1] - gMeshEdit.editDragStart[1]);
        for (int i = 0; i < gMeshEdit.dragVertexCount && i < 3; ++i) {
            const uint16_t k = gMeshEdit.dragVertices[i];
            // An index beyond the current points would write outside the projected ones.
            if (k >= count) continue;
            screen[k].x += dx;
            screen[k].y += dy;
        }
    }

    // 3. The curve, kept for "calc".
    const bool bspline = ButtonState(Button::LongPipeCurve) == 1;
    // Runs before the screen buffer test, so the count is renewed even when nothing can be drawn.
    // Without a sample buffer it is 0, which also keeps the drawing loop below from reading the
    // null pointer.
    gLongPipe.sampleCount =
        gFrame.curveSamples ? SampleLongPipeCurve(screen, gLongPipe.segmentCount, bspline, samplesPerSegment,
                                                  gFrame.curveSamples)
                            : 0;
    if (!gFrame.screenBuffer) return;

    // 4-6. A black picture with the samples and the control polygon.
    FillCells(gFrame.screenBuffer, uint32_t(width) * height, 0);
    for (int i = 0; i < gLongPipe.sampleCount; ++i) {
        const int x = RoundNearest(gFrame.curveSamples[i].x), y = RoundNearest(gFrame.curveSamples[i].y);
        if (InsideRenderArea(x, y)) gFrame.screenBuffer[size_t(y) * width + x] = kSampleColour;
    }
    // Four points give three lines; none or one gives no line. Drawn after the samples, the
    // polygon covers them where they meet.
    for (int i = 0; i + 1 < count; ++i) {
        const int x0 = RoundNearest(screen[i].x), y0 = RoundNearest(screen[i].y);
        const int x1 = RoundNearest(screen[i + 1].x), y1 = RoundNearest(screen[i + 1].y);
        // A line with either end outside is left out whole, not clipped.
        if (InsideRenderArea(x0, y0) && InsideRenderArea(x1, y1))
            DrawLine2D(gFrame.screenBuffer, width, x0, y0, x1, y1, kPolygonColour);
    }

    // 7. Handles with the control point index in the 16-bit layout: 4 <= x < W - 4, 4 <= y < H - 4.
    if (!gFrame.pickBuffer) return;
    // Clears here itself, whereas DrawMeshHandles leaves that to its caller; it must come before
    // the first handle is written.
    ClearPickBuffer();
    for (int i = 0; i < count; ++i) {
        const int cx = RoundNearest(screen[i].x), cy = RoundNearest(screen[i].y);
        const uint16_t id = uint16_t(i);
        // The lower limit is inclusive, so a centre at 4 still gets a handle, unlike in the mesh
        // views.
        if (cx >= 4 && cx < width - 4 && cy >= 4 && cy < height - 4) PutHandle<1>(cx, cy, &id);
    }
}
