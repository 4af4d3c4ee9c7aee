// Per-frame mapping of the mesh to the screen: projection of the vertices, rotated normals, centring.
#include <algorithm>

#include "pipeline/FrameBuffers.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

// Vertices of the merged next model: the last n of the array, never more than there are.
static uint32_t NextModelCount() { return std::min<uint32_t>(gMesh.nextModelVertexCount, gMesh.vertexCount); }

// Reads gPipeline.rotationMatrix, which the frame driver has just built from the angles.
void SetProjectionMatrix() {
    Matrix3 projection = gPipeline.rotationMatrix;
    ScaleMatrix(&projection, gView.zoom);
    // The stored projection stays rotation times zoom: picking inverts it for the main object.
    gPipeline.projectionMatrix = projection;
}

// The ranges below cut the vertices anywhere: every vertex gets the values of the whole-array
// passes, one vertex at a time (the main object's and the next model's vertices by their own
// matrix and offset).
void TransformVertexRange(uint32_t first, uint32_t end) {
    if (!gMesh.vertices || !gMesh.viewVertices) return;
    end = std::min<uint32_t>(end, gMesh.vertexCount);
    const uint32_t mainCount = gMesh.vertexCount - NextModelCount(), mainEnd = std::min(end, mainCount);
    const Matrix3& projection = gPipeline.projectionMatrix;
    if (first < mainEnd) TransformPoints(gMesh.vertices + first, gMesh.viewVertices + first, int(mainEnd - first), projection);
    const uint32_t nextFirst = std::max(first, mainCount);
    if (nextFirst < end) {
        Matrix3 next = projection;
        ScaleMatrix(&next, float(gPipeline.nextModelScale) / 200.0f);
        TransformPoints(gMesh.vertices + nextFirst, gMesh.viewVertices + nextFirst, int(end - nextFirst), next);
    }
}

void TransformVertices() {
    SetProjectionMatrix();
    TransformVertexRange(0, gMesh.vertexCount);
}

void RotateVertexNormalRange(uint32_t first, uint32_t end) {
    end = std::min<uint32_t>(end, gMesh.vertexCount);
    if (gMesh.vertexNormals && gMesh.viewVertexNormals && first < end)
        TransformPoints(gMesh.vertexNormals + first, gMesh.viewVertexNormals + first, int(end - first),
                        gPipeline.rotationMatrix);
}

void RotateFaceNormals() {
    if (ButtonState(Button::DrawNormals) == DrawNormals::Triangle && gMesh.faceNormals && gMesh.viewFaceNormals)
        TransformPoints(gMesh.faceNormals, gMesh.viewFaceNormals, gMesh.triangleCount, gPipeline.rotationMatrix);
}

void RotateNormals() {
    RotateVertexNormalRange(0, gMesh.vertexCount);
    RotateFaceNormals();
}

static void AddOffset(Vec3f* points, uint32_t count, float x, float y, float z) {
    for (uint32_t i = 0; i < count; ++i) {
        points[i].x += x;
        points[i].y += y;
        points[i].z += z;
    }
}

void CentreViewVertexRange(uint32_t first, uint32_t end) {
    if (!gMesh.viewVertices) return;
    end = std::min<uint32_t>(end, gMesh.vertexCount);
    const uint32_t mainCount = gMesh.vertexCount - NextModelCount(), mainEnd = std::min(end, mainCount);
    if (first < mainEnd)
        AddOffset(gMesh.viewVertices + first, mainEnd - first, float(gFrame.centreX), float(gFrame.centreY), 0.0f);
    // The next model sits 2 pixels away per editor unit from the reference position (200, 200, 200).
    const int dx = 2 * (int(gPipeline.nextModelPosition[0]) - 200);
    const int dy = 2 * (int(gPipeline.nextModelPosition[1]) - 200);
    const int dz = 2 * (int(gPipeline.nextModelDepth) - 200);
    const uint32_t nextFirst = std::max(first, mainCount);
    if (nextFirst < end)
        AddOffset(gMesh.viewVertices + nextFirst, end - nextFirst, float(gFrame.centreX + dx),
                  float(gFrame.centreY + dy), float(dz));
}

void CentreViewVertices() { CentreViewVertexRange(0, gMesh.vertexCount); }
