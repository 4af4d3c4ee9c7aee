// Mesh-editing state and picking: the on-screen triangulation area, the element being dragged, and
// the press and release of a drag read through the PickBuffer.
#pragma once
#include <cstdint>
#include "base/VectorMath.h"

// What a drag works on: the mesh, or the long pipe's control points in its edit view.
enum class PickTarget : uint8_t { Mesh, LongPipe };

struct MeshEditState {
    float triangulationArea[2][2];       // corner 1, corner 2 in render-area pixels
    int16_t editDragStart[2], editDragCurrent[2];   // render-area pixels of the drag
    bool dragPreviewActive;              // the frame adds editDragCurrent - editDragStart to the dragged vertices
    uint16_t dragVertices[3];
    int dragVertexCount;
    PickTarget dragTarget;               // what the dragged indices name; only that target shows the drag
};

extern MeshEditState gMeshEdit;

// Start-up state; the triangulation area spans the render area of the given size, 7 pixels in.
void ResetMeshEdit(int renderWidth, int renderHeight);

// The PickBuffer as picking reads it (one cell per render-area pixel, row-major) and the screen
// centre that view positions include.
struct PickGrid {
    const uint8_t* cells;
    int width, height;
    float centreX, centreY;
};

// What a pick works on: the mesh's vertices and their last-frame view positions with the matrix
// that projected them, or the long pipe's control points and their edit-view copies.
struct PickSource {
    Vec3f* positions;            // rewritten on release
    const Vec3f* viewPositions;  // centred screen positions as last drawn, drag offset included
    int count;
    Matrix3 projection;          // the matrix that drew viewPositions (rotation times zoom)
    PickTarget target;
};

enum class PickPhase { Press, Release };

// The cell layout of the current edit state: the vertex layout while "Long pipe" is "edit",
// otherwise the one of "edit mesh." (none while it is "off").
enum class PickLayout { None, Vertex, Face, Edge };
PickLayout CurrentPickLayout();

// Reads the cell of render-area point (x, y) with a layout; returns the number of indices it
// names (0 for an empty cell or a point outside the render area).
int ReadPickCell(const PickGrid& grid, int x, int y, PickLayout layout, uint16_t indices[3]);

// Press: takes the element under (x, y) as the selection and starts the drag there; an empty cell
// or an index outside the source takes nothing. Release: unless the cell under (x, y) is empty,
// maps the selected vertices' view positions back into source space through the inverse of the
// source's projection. A release on another target than the press (the long pipe's edit view
// entered or left during the drag) writes nothing. The caller clears the selection afterwards
// (ClearSelection).
void PickElement(const PickGrid& grid, int x, int y, PickPhase phase, const PickSource& source);

bool ElementSelected();
// A selection of that target: the one whose view shows the drag.
bool ElementSelectedOn(PickTarget target);
void ClearSelection();
