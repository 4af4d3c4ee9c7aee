// Undo and redo lists of whole meshes.
#include "mesh/Undo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "scene/Mesh.h"

namespace {

// A mesh record whose arrays the list owns.
struct MeshStep {
    Mesh mesh;
    size_t bytes;
};

struct UndoState {
    std::deque<MeshStep> undo;   // oldest first
    std::deque<MeshStep> redo;   // most recently undone last
    size_t bytes;                // of both lists
    MeshStep pending;            // made by BeginMeshChange, not yet on a list
    bool pendingCopied;
    bool pendingChange;          // recorded whatever the mesh looks like afterwards
    int openChanges;             // BeginMeshChange calls not yet ended; only the outermost copies
};

UndoState gUndo;

size_t BlockSize(size_t bytes) {
    const size_t size = (bytes + 15) & ~size_t(15);
    return size == 0 ? 16 : size;
}

// What a mesh's arrays take, from its counts (the same sizes the mesh allocates).
size_t MeshBytes(const Mesh& m) {
    const size_t v = m.vertexCount, t = m.triangleCount;
    return sizeof(MeshStep) + BlockSize(v * sizeof(Vec3f) + kVertexSpareBytes) * 2 +
           BlockSize(t * sizeof(Triangle) + kTriangleSpareBytes) + BlockSize(t * 12 + kEdgeSpareBytes) +
           BlockSize(t * sizeof(Vec3f)) * 2 + BlockSize(v * sizeof(Vec3f)) * 2 +
           BlockSize(v * sizeof(TexCoord) + kTexCoordSpareBytes);
}

// A zero-filled block of elements * sizeof(T) + spare bytes holding the first `elements` of `from`.
template <class T>
void CopyArray(T** to, const T* from, size_t elements, size_t spare, bool* ok) {
    *to = nullptr;
    if (!from) return;
    const size_t used = elements * sizeof(T), size = BlockSize(used + spare);
    void* block = std::aligned_alloc(16, size);
    if (!block) {
        *ok = false;
        return;
    }
    std::memset(block, 0, size);
    std::memcpy(block, from, used);
    *to = static_cast<T*>(block);
}

void FreeStepArrays(Mesh* m) {
    void* arrays[] = {m->vertices,      m->triangles,         m->edges,        m->faceNormals, m->viewFaceNormals,
                      m->vertexNormals, m->viewVertexNormals, m->viewVertices, m->texCoords};
    for (void* a : arrays) std::free(a);
    m->vertices = m->viewVertices = m->faceNormals = m->viewFaceNormals = nullptr;
    m->vertexNormals = m->viewVertexNormals = nullptr;
    m->triangles = nullptr;
    m->edges = nullptr;
    m->texCoords = nullptr;
}

// A copy of the current mesh with the sizes and spare bytes its arrays were made with; false when
// the memory is not there (nothing is left allocated then).
bool CopyCurrentMesh(MeshStep* step) {
    const Mesh& m = gMesh;
    const size_t v = m.vertexCount, t = m.triangleCount;
    Mesh copy = m;
    bool ok = true;
    const size_t edgeSpare = t * 12 + kEdgeSpareBytes - std::min<size_t>(t * 12, size_t(m.edgeCount) * sizeof(Edge));
    CopyArray(&copy.vertices, m.vertices, v, kVertexSpareBytes, &ok);
    CopyArray(&copy.triangles, m.triangles, t, kTriangleSpareBytes, &ok);
    CopyArray(&copy.edges, m.edges, m.edgeCount, edgeSpare, &ok);
    CopyArray(&copy.faceNormals, m.faceNormals, t, 0, &ok);
    CopyArray(&copy.viewFaceNormals, m.viewFaceNormals, t, 0, &ok);
    CopyArray(&copy.vertexNormals, m.vertexNormals, v, 0, &ok);
    CopyArray(&copy.viewVertexNormals, m.viewVertexNormals, v, 0, &ok);
    CopyArray(&copy.viewVertices, m.viewVertices, v, kVertexSpareBytes, &ok);
    CopyArray(&copy.texCoords, m.texCoords, v, kTexCoordSpareBytes, &ok);
    if (!ok) {
        FreeStepArrays(&copy);
        return false;
    }
    step->mesh = copy;
    step->bytes = MeshBytes(copy);
    return true;
}

void DropList(std::deque<MeshStep>* list) {
    for (MeshStep& s : *list) {
        gUndo.bytes -= s.bytes;
        FreeStepArrays(&s.mesh);
    }
    list->clear();
}

// Keeps the step limit and the byte limit by dropping the oldest undo steps, then the redo steps
// furthest from the current mesh; the newest undo step stays.
void Trim() {
    while (int(gUndo.undo.size()) > kUndoStepLimit || (gUndo.bytes > kUndoByteLimit && gUndo.undo.size() > 1)) {
        gUndo.bytes -= gUndo.undo.front().bytes;
        FreeStepArrays(&gUndo.undo.front().mesh);
        gUndo.undo.pop_front();
    }
    while (gUndo.bytes > kUndoByteLimit && !gUndo.redo.empty()) {
        gUndo.bytes -= gUndo.redo.front().bytes;
        FreeStepArrays(&gUndo.redo.front().mesh);
        gUndo.redo.pop_front();
    }
}

// Installs a step's mesh as the current one; the current mesh, arrays and all, becomes the step.
// The count of unreported failed allocations belongs to the window, not to a mesh, and stays.
void SwapWithCurrent(MeshStep* step) {
    const uint32_t failed = gMesh.failedAllocations;
    const Mesh current = gMesh;
    gMesh = step->mesh;
    gMesh.failedAllocations = failed;
    step->mesh = current;
    gUndo.bytes -= step->bytes;
    step->bytes = MeshBytes(current);
    gUndo.bytes += step->bytes;
}

// Forgets a change that is still open: undo and redo close it, since the copy no longer shows the
// mesh before what follows.
void DiscardOpenChange() {
    FreeStepArrays(&gUndo.pending.mesh);
    gUndo.pending = MeshStep{};
    gUndo.pendingCopied = false;
    gUndo.pendingChange = false;
    gUndo.openChanges = 0;
}

bool SameBytes(const void* a, const void* b, size_t bytes) {
    if (bytes == 0) return true;
    if (!a || !b) return a == b;
    return std::memcmp(a, b, bytes) == 0;
}

bool DiffersFromCurrent(const Mesh& before) {
    const Mesh& now = gMesh;
    if (before.vertexCount != now.vertexCount || before.triangleCount != now.triangleCount ||
        before.nextModelVertexCount != now.nextModelVertexCount)
        return true;
    return !SameBytes(before.vertices, now.vertices, size_t(now.vertexCount) * sizeof(Vec3f)) ||
           !SameBytes(before.triangles, now.triangles, size_t(now.triangleCount) * sizeof(Triangle));
}

}  // namespace

void ResetUndo() {
    DropList(&gUndo.undo);
    DropList(&gUndo.redo);
    DiscardOpenChange();
    gUndo = UndoState{};
}

void BeginMeshChange() {
    if (gUndo.openChanges++ > 0) return;   // inside a larger change (a button pressed by a click)
    gUndo.pending = MeshStep{};
    gUndo.pendingCopied = CopyCurrentMesh(&gUndo.pending);
}

void EndMeshChange() {
    if (gUndo.openChanges == 0 || --gUndo.openChanges > 0) return;
    if (gUndo.pendingChange || !gUndo.pendingCopied || DiffersFromCurrent(gUndo.pending.mesh)) {
        DropList(&gUndo.redo);
        if (gUndo.pendingCopied) {
            gUndo.undo.push_back(gUndo.pending);
            gUndo.bytes += gUndo.pending.bytes;
            gUndo.pending = MeshStep{};
            Trim();
        } else {
            DropList(&gUndo.undo);
        }
    }
    DiscardOpenChange();
}

void RecordUndoStep() {
    BeginMeshChange();
    gUndo.pendingChange = true;
    EndMeshChange();
}

bool UndoMeshStep() {
    DiscardOpenChange();
    if (gUndo.undo.empty()) return false;
    MeshStep step = gUndo.undo.back();
    gUndo.undo.pop_back();
    SwapWithCurrent(&step);
    gUndo.redo.push_back(step);
    Trim();
    return true;
}

bool RedoMeshStep() {
    DiscardOpenChange();
    if (gUndo.redo.empty()) return false;
    MeshStep step = gUndo.redo.back();
    gUndo.redo.pop_back();
    SwapWithCurrent(&step);
    gUndo.undo.push_back(step);
    Trim();
    return true;
}

int UndoStepCount() { return int(gUndo.undo.size()); }
int RedoStepCount() { return int(gUndo.redo.size()); }
