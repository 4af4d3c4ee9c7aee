// Edit views: the mesh handles with their pick identifiers and the long pipe's control-curve view.
#pragma once

// The handles of the "edit mesh." state over the finished frame (the caller clears the PickBuffer
// first): one per vertex (16-bit cells), per triangle at its centre (48-bit cells) or per
// triangle edge at its midpoint (32-bit cells, the later triangle's identifier stays).
void DrawMeshHandles();
// Replaces the frame while "Long pipe" is "edit": the control points projected with the current
// angles and zoom (the matrix is kept for picking), the curve samples in white, the control
// polygon in green and one handle per control point. samplesPerSegment is q of "Lp quality".
void DrawLongPipeEditView(int samplesPerSegment);
