// Per-frame mapping of the mesh to the screen: projection of the vertices, rotated normals, centring.
#include <algorithm>

#include "pipeline/FrameBuffers.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

// Vertices of the merged next model: the last n of the array, never more than there are.
static uint32_t NextModelCount() { return std::min<uint32_t>(gMesh.nextModelVertexCount, gMesh.vertexCount); }

// Reads gPipeline.rotationMatrix, which the frame driver has just built from the angles.
void TransformVertices() {
    Matrix3 projection = gPipeline.rotationMatrix;
    ScaleMatrix(&projection, gView.zoom);
    // The stored projection stays rotation times zoom: picking inverts it for the main object.
    gPipeline.projectionMatrix = projection;
    if (!gMesh.vertices || !gMesh.viewVertices) return;

    const uint32_t n = NextModelCount(), mainCount = gMesh.vertexCount - n;
    TransformPoints(gMesh.vertices, gMesh.viewVertices, int(mainCount), projection);
    if (n > 0) {
        ScaleMatrix(&projection, float(gPipeline.nextModelScale) / 200.0f);
        TransformPoints(gMesh.vertices + mainCount, gMesh.viewVertices + mainCount, int(n), projection);
    }
}

void RotateNormals() {
    const Matrix3& rotation = gPipeline.rotationMatrix;
    if (gMesh.vertexNormals && gMesh.viewVertexNormals)
        TransformPoints(gMesh.vertexNormals, gMesh.viewVertexNormals, gMesh.vertexCount, rotation);
    if (ButtonState(Button::DrawNormals) == DrawNormals::Triangle && gMesh.faceNormals && gMesh.viewFaceNormals)
        TransformPoints(gMesh.faceNormals, gMesh.viewFaceNormals, gMesh.triangleCount, rotation);
}

static void AddOffset(Vec3f* points, uint32_t count, float x, float y, float z) {
    for (uint32_t i = 0; i < count; ++i) {
        points[i].x += x;
        points[i].y += y;
        points[i].z += z;
    }
}

void CentreViewVertices() {
    if (!gMesh.viewVertices) return;
    const uint32_t n = NextModelCount(), mainCount = gMesh.vertexCount - n;
    AddOffset(gMesh.viewVertices, mainCount, float(gFrame.centreX), float(gFrame.centreY), 0.0f);
    // The next model sits 2 pixels away per editor unit from the reference position (200, 200, 200).
    const int dx = 2 * (int(gPipeline.nextModelPosition[0]) - 200);
    const int dy = 2 * (int(gPipeline.nextModelPosition[1]) - 200);
    const int dz = 2 * (int(gPipeline.nextModelDepth) - 200);
    AddOffset(gMesh.viewVertices + mainCount, n, float(gFrame.centreX + dx), float(gFrame.centreY + dy), float(dz));
}
