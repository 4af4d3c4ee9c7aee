// Overlays drawn straight into the ScreenBuffer without depth: normals, handles, the triangulation area.
#include "pipeline/Overlays.h"

#include "base/Base.h"
#include "pipeline/FrameBuffers.h"
#include "raster/Raster.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include "mesh/MeshEdit.h"
#include "pipeline/HandleCells.h"

namespace {

constexpr uint32_t kNormalColour = 0x0000FFFF;
constexpr uint32_t kAreaColour = 0x0000FF00;
constexpr uint32_t kAreaCorner1 = 0xFFFD, kAreaCorner2 = 0xFFFC;
constexpr float kNormalLength = 30.0f;

// Positions are rounded by RoundNearest: out-of-range and non-number values convert to INT_MIN,
// which every margin test rejects.

void DrawNormalLine(const Vec3f& c, const Vec3f& n) {
    const int width = gFrame.renderWidth, height = gFrame.renderHeight;
    const int x0 = RoundNearest(c.x), y0 = RoundNearest(c.y);
    const int x1 = RoundNearest(c.x + kNormalLength * n.x), y1 = RoundNearest(c.y + kNormalLength * n.y);
    auto inMargin = [&](int x, int y) { return x > 4 && x <= width - 4 && y > 4 && y <= height - 4; };
    // Both ends or nothing: a normal is never cut.
    if (inMargin(x0, y0) && inMargin(x1, y1)) DrawLine2D(gFrame.screenBuffer, width, x0, y0, x1, y1, kNormalColour);
}

}  // namespace

void DrawNormalsOverlay() {
    const Vec3f* p = gMesh.viewVertices;
    if (!p || !gFrame.screenBuffer) return;
    switch (ButtonState(Button::DrawNormals)) {
    case DrawNormals::Triangle:
        if (!gMesh.triangles || !gMesh.viewFaceNormals) return;
        for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
            const Triangle& tri = gMesh.triangles[t];
            const Vec3f c{(p[tri.i0].x + p[tri.i1].x + p[tri.i2].x) / 3.0f, (p[tri.i0].y + p[tri.i1].y + p[tri.i2].y) / 3.0f,
                          (p[tri.i0].z + p[tri.i1].z + p[tri.i2].z) / 3.0f};
            DrawNormalLine(c, gMesh.viewFaceNormals[t]);
        }
        return;
    case DrawNormals::Vertex:
        if (!gMesh.viewVertexNormals) return;
        for (uint32_t v = 0; v < gMesh.vertexCount; ++v) DrawNormalLine(p[v], gMesh.viewVertexNormals[v]);
        return;
    default:
        return;
    }
}

void DrawHandle(float x, float y, uint32_t identifier) {
    const int width = gFrame.renderWidth, height = gFrame.renderHeight;
    const int cx = RoundNearest(x), cy = RoundNearest(y);
    if (!(cx > 5 && cx < width - 4 && cy > 5 && cy < height - 4)) return;
    const uint16_t cell[2] = {uint16_t(identifier), uint16_t(identifier >> 16)};   // little-endian 32-bit cell
    WriteHandleSquare<2>(gFrame.screenBuffer, gFrame.pickBuffer, width, cx, cy, cell);
}

void DrawTriangulationArea() {
    const float (&area)[2][2] = gMeshEdit.triangulationArea;
    const int x1 = RoundNearest(area[0][0]), y1 = RoundNearest(area[0][1]);
    const int x2 = RoundNearest(area[1][0]), y2 = RoundNearest(area[1][1]);
    // The corners are kept 6 pixels inside the render area while dragged; anything else is not drawn.
    const int width = gFrame.renderWidth, height = gFrame.renderHeight;
    auto inside = [&](int x, int y) { return x >= 0 && x < width && y >= 0 && y < height; };
    if (inside(x1, y1) && inside(x2, y2)) DrawRectangleOutline(gFrame.screenBuffer, width, x1, y1, x2, y2, kAreaColour);
    DrawHandle(area[0][0], area[0][1], kAreaCorner1);
    DrawHandle(area[1][0], area[1][1], kAreaCorner2);
}

void ClearPickBuffer() {
    // W is a multiple of 4, so 6 W H bytes are a whole number of 32-bit cells.
    FillCells(gFrame.pickBuffer, uint32_t(6 * size_t(gFrame.renderWidth) * gFrame.renderHeight / 4), 0);
}
