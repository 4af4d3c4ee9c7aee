// The 400 x 400 editor image: the profile curve editor and the next model's placement editor.
#pragma once
#include <cstdint>
#include "scene/Mesh.h"

constexpr int kEditorImageSize = 400;
constexpr uint32_t kEditorBackground = 0xFF1F1F1F;  // id 0xFF: no element
constexpr uint32_t kEditorNoElement = 0xFF;

// The 5 x 5 handle block of columns x - 5 .. x - 1 and rows y - 2 .. y + 2, after the point is
// clamped to 5..395 on each axis (for drawing only), filled with (id << 24) | colour.
void DrawEditorHandle(uint32_t* image, int x, int y, uint32_t id, uint32_t colour);
// The cubic Bezier through four control points (x, y pairs) at four parameters at once, in single
// precision: out[i] = B(t[i]) with z = 0.
void EvaluateBezier(const int16_t (&points)[4][2], const float (&t)[4], Vec3f (&out)[4]);
// Background, axis handles, control lines, point handles and the 24 curve samples (which also
// go to gProfile.samples).
void DrawProfileEditor(uint32_t* image);
// Background and the three handles: position (id 1), depth slider (id 2), scale slider (id 3).
void DrawNextModelEditor(uint32_t* image, int positionX, int positionY, int depth, int scale);

// The element id under an editor pixel (0xFF for none or outside the image).
uint32_t EditorElementAt(const uint32_t* image, int ex, int ey);
// Moves profile point 0..7 or axis point 253/254 to the editor position, kept within 0..399.
// Returns false for any other id.
bool MoveProfileElement(int id, int ex, int ey);
