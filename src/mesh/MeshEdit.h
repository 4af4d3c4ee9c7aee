// Mesh-editing state: the on-screen triangulation area and the element being dragged.
#pragma once
#include <cstdint>

struct MeshEditState {
    float triangulationArea[2][2];       // corner 1, corner 2 in render-area pixels
    int16_t editDragStart[2], editDragCurrent[2];   // render-area pixels of the drag
    bool dragPreviewActive;              // the frame adds editDragCurrent - editDragStart to the dragged vertices
    uint16_t dragVertices[3];
    int dragVertexCount;
};

extern MeshEditState gMeshEdit;

// Start-up state; the triangulation area spans the render area of the given size, 7 pixels in.
void ResetMeshEdit(int renderWidth, int renderHeight);
