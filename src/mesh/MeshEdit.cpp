// Mesh-editing state and its start-up values.
#include "mesh/MeshEdit.h"

MeshEditState gMeshEdit;

void ResetMeshEdit(int renderWidth, int renderHeight) {
    gMeshEdit = MeshEditState{};
    gMeshEdit.triangulationArea[0][0] = 7.0f;
    gMeshEdit.triangulationArea[0][1] = 7.0f;
    gMeshEdit.triangulationArea[1][0] = float(renderWidth - 7);
    gMeshEdit.triangulationArea[1][1] = float(renderHeight - 7);
}
