// Construction aids drawn flat over the finished picture: normals, handles, the triangulation area.
#pragma once
#include <cstdint>

// The normals of the "Draw norm." setting ("tri." per triangle, "vert" per vertex), 30 units long,
// each drawn only when both ends lie inside the margin. (Named apart from the setting's states.)
void DrawNormalsOverlay();
// The triangulation-area rectangle with a handle at each corner (identifiers 0xFFFD and 0xFFFC).
void DrawTriangulationArea();
// One 6 x 6 yellow handle around the rounded centre, with its identifier in the 32-bit pick layout;
// drawn only when 5 < x < W - 4 and 5 < y < H - 4.
void DrawHandle(float x, float y, uint32_t identifier);
// Zeroes the first 6 W H bytes of the PickBuffer, room for the widest layout.
void ClearPickBuffer();
