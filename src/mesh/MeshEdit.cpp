// Mesh-editing state, picking through the PickBuffer and the mapping of a drag back into object space.
#include "mesh/MeshEdit.h"

#include "scene/ControlTable.h"

MeshEditState gMeshEdit;

void ResetMeshEdit(int renderWidth, int renderHeight) {
    gMeshEdit = MeshEditState{};
    gMeshEdit.triangulationArea[0][0] = 7.0f;
    gMeshEdit.triangulationArea[0][1] = 7.0f;
    gMeshEdit.triangulationArea[1][0] = float(renderWidth - 7);
    gMeshEdit.triangulationArea[1][1] = float(renderHeight - 7);
}

PickLayout CurrentPickLayout() {
    if (ButtonState(Button::LongPipe) == LongPipe::Edit) return PickLayout::Vertex;
    switch (ButtonState(Button::EditMesh)) {
    case EditMesh::Vertex: return PickLayout::Vertex;
    case EditMesh::Face: return PickLayout::Face;
    case EditMesh::Edge: return PickLayout::Edge;
    default: return PickLayout::None;
    }
}

int ReadPickCell(const PickGrid& grid, int x, int y, PickLayout layout, uint16_t indices[3]) {
    // Anything outside the render area (the mode-name strip, the panel, beyond the edges) is an
    // empty cell: no cell index is formed for it.
    if (!grid.cells || x < 0 || y < 0 || x >= grid.width || y >= grid.height) return 0;
    const size_t cell = size_t(y) * grid.width + x;
    const uint16_t* cells = reinterpret_cast<const uint16_t*>(grid.cells);
    int count = 0;
    switch (layout) {
    case PickLayout::Vertex: count = 1; break;
    case PickLayout::Edge: count = 2; break;
    case PickLayout::Face: count = 3; break;
    case PickLayout::None: return 0;
    }
    bool empty = true;
    for (int i = 0; i < count; ++i) {
        indices[i] = cells[cell * count + i];
        empty = empty && indices[i] == 0;
    }
    return empty ? 0 : count;
}

bool ElementSelected() { return gMeshEdit.dragPreviewActive && gMeshEdit.dragVertexCount > 0; }
bool ElementSelectedOn(PickTarget target) { return ElementSelected() && gMeshEdit.dragTarget == target; }

void ClearSelection() {
    gMeshEdit.dragPreviewActive = false;
    gMeshEdit.dragVertexCount = 0;
    gMeshEdit.dragTarget = PickTarget::Mesh;
    gMeshEdit.dragVertices[0] = gMeshEdit.dragVertices[1] = gMeshEdit.dragVertices[2] = 0;
    gMeshEdit.editDragStart[0] = gMeshEdit.editDragStart[1] = 0;
    gMeshEdit.editDragCurrent[0] = gMeshEdit.editDragCurrent[1] = 0;
}

namespace {

void Press(const PickGrid& grid, int x, int y, const PickSource& source) {
    uint16_t indices[3];
    const int count = ReadPickCell(grid, x, y, CurrentPickLayout(), indices);
    if (count == 0) return;
    for (int i = 0; i < count; ++i)
        if (indices[i] >= source.count) return;   // a stale identifier: no such element
    for (int i = 0; i < count; ++i) gMeshEdit.dragVertices[i] = indices[i];
    gMeshEdit.dragVertexCount = count;
    gMeshEdit.dragPreviewActive = true;
    gMeshEdit.dragTarget = source.target;
    gMeshEdit.editDragStart[0] = gMeshEdit.editDragCurrent[0] = int16_t(x);
    gMeshEdit.editDragStart[1] = gMeshEdit.editDragCurrent[1] = int16_t(y);
}

void Release(const PickGrid& grid, int x, int y, const PickSource& source) {
    uint16_t indices[3];
    if (!ElementSelectedOn(source.target) || ReadPickCell(grid, x, y, CurrentPickLayout(), indices) == 0) return;
    // Screen offsets relative to the centre, mapped back through the inverse of rotation times
    // zoom: the vertex keeps its view depth and moves parallel to the screen.
    const Matrix3 inverse = InvertMatrix3(source.projection);
    const Vec3f centre{grid.centreX, grid.centreY, 0.0f};
    const int count = gMeshEdit.dragVertexCount < 3 ? gMeshEdit.dragVertexCount : 3;
    for (int i = 0; i < count; ++i) {
        const uint16_t k = gMeshEdit.dragVertices[i];
        if (k >= source.count) continue;
        const Vec3f q = Subtract(source.viewPositions[k], centre);
        TransformPoints(&q, &source.positions[k], 1, inverse);
    }
}

}  // namespace

void PickElement(const PickGrid& grid, int x, int y, PickPhase phase, const PickSource& source) {
    if (!source.positions || !source.viewPositions) return;
    if (phase == PickPhase::Press) Press(grid, x, y, source);
    else Release(grid, x, y, source);
}
