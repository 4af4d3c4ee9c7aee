// Test helper: the current mesh built from screen positions, for frames drawn at zoom 1 with all angles 0.
#pragma once
#include <cstring>
#include <vector>
#include "app/App.h"
#include "pipeline/FrameBuffers.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

// A width x height render area in the start-up state, drawn at zoom 1 with all angles 0 (screen =
// object position + centre) in draw mode `mode`. False when the area is not the size asked for.
inline bool StartScreenFrame(int width, int height, int mode) {
    InitFrameBuffers(width + kPanelWidth, height + 100);
    ResetAllSubsystems();
    gView.zoom = 1.0f;
    SetButtonState(Button::DrawModel, mode);
    return gFrame.renderWidth == width && gFrame.renderHeight == height;
}

// Object space is the screen position minus the centre (width / 2, height / 2); every normal
// faces the viewer and every texture coordinate is 0.
inline void SetScreenMesh(const std::vector<Vec3f>& screen, const std::vector<Triangle>& triangles, int width,
                          int height) {
    ResetMesh();
    gMesh.vertexCount = uint16_t(screen.size());
    gMesh.triangleCount = uint16_t(triangles.size());
    AllocateMeshArrays(MeshScope::All);
    for (size_t i = 0; i < screen.size(); ++i) {
        gMesh.vertices[i] = Vec3f{screen[i].x - width / 2, screen[i].y - height / 2, screen[i].z};
        gMesh.vertexNormals[i] = Vec3f{0.0f, 0.0f, -1.0f};
    }
    if (!triangles.empty()) std::memcpy(gMesh.triangles, triangles.data(), triangles.size() * sizeof(Triangle));
    BuildEdgeList();
}
