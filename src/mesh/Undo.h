// Undo and redo of the operations that change the mesh: before an operation changes it, the whole
// mesh is copied onto the undo list; undo and redo then swap the current mesh with the top of one
// list, moving the arrays without copying them.
#pragma once
#include <cstddef>

// At most this many steps are kept, and the oldest go first once both lists together hold more than
// kUndoByteLimit bytes (the newest step always stays).
constexpr int kUndoStepLimit = 32;
constexpr size_t kUndoByteLimit = size_t(512) << 20;

// Start-up state: both lists empty, their meshes freed.
void ResetUndo();
// Copies the current mesh onto the undo list and drops the redo list; called by an operation just
// before it changes the mesh. When the copy cannot be made, both lists are dropped instead (an
// undo past this operation would not lead back to the meshes in between).
void RecordUndoStep();
// The same in two halves, for an operation that may refuse or change nothing (a file that does not
// load, a button at its limit, a drag that ends where it began): the copy is made before it runs
// and kept only when the counts, positions or triangles differ afterwards. Calls nest: a change
// begun inside another (a button pressed by a mouse click) is part of the outer one.
void BeginMeshChange();
void EndMeshChange();
// Back to the mesh before the last recorded operation (the current one goes onto the redo list);
// false, changing nothing, when there is nothing to undo.
bool UndoMeshStep();
// The reverse of the last undo; false, changing nothing, when there is nothing to redo.
bool RedoMeshStep();
int UndoStepCount();
int RedoStepCount();
