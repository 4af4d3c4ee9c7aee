// Vertex clean-up: removal of unused vertices and welding of close vertices, both in linear time.
#include "mesh/CleanUp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

// Rewrites each corner below vertexCount through cornerIndex and moves each kept vertex (newIndex
// not kNone) to its new place. New indices grow with the old ones, so the move can run in place.
void RenumberAndCompact(Triangle* triangles, uint32_t triangleCount, Vec3f* vertices, uint32_t vertexCount,
                        const std::vector<uint32_t>& cornerIndex, const std::vector<uint32_t>& newIndex) {
    for (uint32_t t = 0; t < triangleCount; ++t) {
        uint16_t* corners[3] = {&triangles[t].i0, &triangles[t].i1, &triangles[t].i2};
        for (uint16_t* c : corners)
            if (*c < vertexCount) *c = uint16_t(cornerIndex[*c]);
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
        if (newIndex[v] != kNone) vertices[newIndex[v]] = vertices[v];
}

// ---- the cell grid of the weld ----

// Cells are 2 epsilon wide, so the box of one vertex covers at most three cells per axis. Cell
// coordinates are floor(coordinate / width), limited to +-2^29: a monotone map, so every position
// inside a box falls in a cell between the cells of the box's two bounds.
constexpr int32_t kCellLimit = 1 << 29;
constexpr int32_t kNoCell = INT32_MIN;   // marks an empty slot; outside the cell range
// A box covering more occupied cells than this (only a tolerance near the float range, or
// infinite coordinates, lead there) is searched through all earlier vertices instead.
constexpr int64_t kMaxCellsPerBox = 64;

int32_t CellOf(float coordinate, double inverseWidth) {
    const double cell = std::floor(double(coordinate) * inverseWidth);
    if (cell >= kCellLimit) return kCellLimit;
    if (cell <= -kCellLimit) return -kCellLimit;
    return cell == cell ? int32_t(cell) : 0;   // a non-number never passes the box test anyway
}

struct CellSlot {
    int32_t x, y, z;   // x = kNoCell: empty
    uint32_t head;     // first kept vertex in the cell, or kNone
};

// A kept vertex's place: its cell's slot and its neighbours in the cell's list.
struct CellLink {
    uint32_t slot, next, prev;
};

// The kept vertices of one group: an open-addressing table of the cells that were ever used, each
// with a doubly linked list of its kept vertices, so a merged vertex leaves its cell at once.
struct WeldGrid {
    std::vector<CellSlot> slots;
    std::vector<CellLink> links;   // indexed by vertex
    uint32_t bits = 4;
    int32_t lowest[3], highest[3];  // the range of occupied cells per axis

    void Clear(uint32_t vertexCount, uint32_t groupSize) {
        bits = 4;
        while ((1u << bits) < groupSize * 2) ++bits;
        slots.assign(size_t(1) << bits, CellSlot{kNoCell, 0, 0, kNone});
        links.resize(vertexCount);
        for (int a = 0; a < 3; ++a) lowest[a] = kCellLimit, highest[a] = -kCellLimit;
    }

    uint32_t Home(int32_t x, int32_t y, int32_t z) const {
        const uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
        return (h * 0x9E3779B1u) >> (32 - bits);
    }
    // The slot of the cell, or the empty slot where it belongs.
    uint32_t Slot(int32_t x, int32_t y, int32_t z) const {
        const uint32_t mask = (1u << bits) - 1;
        uint32_t slot = Home(x, y, z);
        while (slots[slot].x != kNoCell && !(slots[slot].x == x && slots[slot].y == y && slots[slot].z == z))
            slot = (slot + 1) & mask;
        return slot;
    }

    void Insert(uint32_t v, const int32_t (&cell)[3]) {
        const uint32_t slot = Slot(cell[0], cell[1], cell[2]);
        CellSlot& s = slots[slot];
        if (s.x == kNoCell) s = CellSlot{cell[0], cell[1], cell[2], kNone};
        links[v] = CellLink{slot, s.head, kNone};
        if (s.head != kNone) links[s.head].prev = v;
        s.head = v;
        for (int a = 0; a < 3; ++a) lowest[a] = std::min(lowest[a], cell[a]), highest[a] = std::max(highest[a], cell[a]);
    }

    void Remove(uint32_t v) {
        const CellLink& link = links[v];
        if (link.prev != kNone) links[link.prev].next = link.next;
        else slots[link.slot].head = link.next;
        if (link.next != kNone) links[link.next].prev = link.prev;
    }
};

// The box of a later vertex: its position minus and plus epsilon, rounded to float.
struct Box {
    float lo[3], hi[3];
    bool Holds(const Vec3f& q) const {
        return lo[0] < q.x && q.x <= hi[0] && lo[1] < q.y && q.y <= hi[1] && lo[2] < q.z && q.z <= hi[2];
    }
};

// Runs the vertices [begin, end) in index order: each one takes over every kept earlier vertex of
// the group whose position lies in its box (mergeTarget of that vertex = this one), then is kept
// itself. This is the order of a search of all earlier kept vertices, so the targets are the same.
void WeldGroup(const Vec3f* vertices, uint32_t begin, uint32_t end, float epsilon, WeldGrid& grid,
               std::vector<uint32_t>& mergeTarget) {
    grid.Clear(uint32_t(mergeTarget.size()), end - begin);
    const double inverseWidth = 1.0 / (2.0 * double(epsilon));
    for (uint32_t i = begin; i < end; ++i) {
        const Vec3f& p = vertices[i];
        const float coordinates[3] = {p.x, p.y, p.z};
        Box box;
        int32_t first[3], last[3], own[3];
        int64_t cellTotal = 1;
        for (int a = 0; a < 3; ++a) {
            box.lo[a] = coordinates[a] - epsilon;
            box.hi[a] = coordinates[a] + epsilon;
            first[a] = std::max(CellOf(box.lo[a], inverseWidth), grid.lowest[a]);
            last[a] = std::min(CellOf(box.hi[a], inverseWidth), grid.highest[a]);
            own[a] = CellOf(coordinates[a], inverseWidth);
            cellTotal *= std::max<int64_t>(0, int64_t(last[a]) - first[a] + 1);
        }
        auto take = [&](uint32_t j) {
            if (box.Holds(vertices[j])) {
                mergeTarget[j] = i;
                grid.Remove(j);
            }
        };
        if (cellTotal <= kMaxCellsPerBox) {
            for (int32_t x = first[0]; x <= last[0]; ++x)
                for (int32_t y = first[1]; y <= last[1]; ++y)
                    for (int32_t z = first[2]; z <= last[2]; ++z) {
                        const CellSlot& cell = grid.slots[grid.Slot(x, y, z)];
                        for (uint32_t j = cell.head, next; j != kNone; j = next) {
                            next = grid.links[j].next;
                            take(j);
                        }
                    }
        } else {
            for (uint32_t j = begin; j < i; ++j)
                if (mergeTarget[j] == kNone) take(j);
        }
        grid.Insert(i, own);
    }
}

}  // namespace

uint32_t RemoveUnusedVertices(Triangle* triangles, Vec3f* vertices, uint32_t triangleCount, uint32_t vertexCount,
                              uint16_t* tailCount) {
    if (!vertices || vertexCount == 0) return vertexCount;
    if (!triangles) triangleCount = 0;
    std::vector<uint32_t> newIndex(vertexCount, kNone);
    for (uint32_t t = 0; t < triangleCount; ++t)
        for (uint16_t c : {triangles[t].i0, triangles[t].i1, triangles[t].i2})
            if (c < vertexCount) newIndex[c] = 0;
    const uint32_t tailStart = tailCount ? vertexCount - std::min<uint32_t>(*tailCount, vertexCount) : vertexCount;
    uint32_t kept = 0, keptInTail = 0;
    for (uint32_t v = 0; v < vertexCount; ++v)
        if (newIndex[v] != kNone) {
            newIndex[v] = kept++;
            if (v >= tailStart) ++keptInTail;
        }
    RenumberAndCompact(triangles, triangleCount, vertices, vertexCount, newIndex, newIndex);
    if (tailCount) *tailCount = uint16_t(keptInTail);
    return kept;
}

uint32_t WeldCloseVertices(Vec3f* vertices, uint32_t vertexCount, Triangle* triangles, uint32_t triangleCount,
                           float epsilon, uint16_t* tailCount) {
    if (!vertices || vertexCount == 0) return vertexCount;
    if (!triangles) triangleCount = 0;
    const uint32_t tailStart = tailCount ? vertexCount - std::min<uint32_t>(*tailCount, vertexCount) : vertexCount;

    std::vector<uint32_t> mergeTarget(vertexCount, kNone);
    // Nothing lies in an empty box: p - epsilon < q <= p + epsilon needs epsilon > 0.
    if (epsilon > 0.0f) {
        WeldGrid grid;
        WeldGroup(vertices, 0, tailStart, epsilon, grid, mergeTarget);
        WeldGroup(vertices, tailStart, vertexCount, epsilon, grid, mergeTarget);
    }

    std::vector<uint32_t> newIndex(vertexCount, kNone);
    uint32_t kept = 0, keptInTail = 0;
    for (uint32_t v = 0; v < vertexCount; ++v)
        if (mergeTarget[v] == kNone) {
            newIndex[v] = kept++;
            if (v >= tailStart) ++keptInTail;
        }
    // Each corner goes to the survivor at the end of its vertex's merge chain; targets lie later,
    // so a walk from the last vertex down finds every chain's end already resolved.
    std::vector<uint32_t> cornerIndex(vertexCount);
    for (uint32_t v = vertexCount; v-- > 0;)
        cornerIndex[v] = mergeTarget[v] == kNone ? newIndex[v] : cornerIndex[mergeTarget[v]];
    RenumberAndCompact(triangles, triangleCount, vertices, vertexCount, cornerIndex, newIndex);
    if (tailCount) *tailCount = uint16_t(keptInTail);
    return kept;
}

void RemoveRedundantVertices(float epsilon) {
    if (!gMesh.vertices) return;
    uint16_t tail = gMesh.nextModelVertexCount;
    gMesh.vertexCount = uint16_t(
        WeldCloseVertices(gMesh.vertices, gMesh.vertexCount, gMesh.triangles, gMesh.triangleCount, epsilon, &tail));
    if (gMesh.nextModelVertexCount) gMesh.nextModelVertexCount = tail;
}
