// Vertex clean-up: removal of unused vertices and welding of close vertices, both in linear time.
#include "mesh/CleanUp.h"

#include <algorithm>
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
// A box covering more cells than this (a tolerance near the float range) is searched through the
// list of all kept vertices instead of cell by cell.
constexpr int64_t kMaxCellsPerBox = 64;

int32_t CellOf(float coordinate, double inverseWidth) {
    const double cell = std::floor(double(coordinate) * inverseWidth);
    if (cell >= kCellLimit) return kCellLimit;
    if (cell <= -kCellLimit) return -kCellLimit;
    return cell == cell ? int32_t(cell) : 0;   // a non-number never passes the box test anyway
}

struct Cell {
    int32_t x, y, z;
    uint32_t head;   // first kept vertex in the cell, or kNone
};

// The kept vertices of one group: an open-addressing table of cells, each with a doubly linked
// list of its kept vertices, and one list of all kept vertices for very large boxes.
class WeldGrid {
public:
    explicit WeldGrid(uint32_t vertexCount)
        : cellOfVertex_(vertexCount), nextInCell_(vertexCount), prevInCell_(vertexCount),
          nextKept_(vertexCount), prevKept_(vertexCount) {}

    void Clear(uint32_t groupSize) {
        bits_ = 4;
        while ((1u << bits_) < groupSize * 2) ++bits_;
        cells_.assign(size_t(1) << bits_, Cell{0, 0, 0, kNone});
        used_.assign(size_t(1) << bits_, 0);
        firstKept_ = kNone;
    }

    // The slot of the cell, or kNone when no vertex was ever put into it.
    uint32_t Find(int32_t x, int32_t y, int32_t z) const {
        const uint32_t mask = (1u << bits_) - 1;
        for (uint32_t slot = Hash(x, y, z); used_[slot]; slot = (slot + 1) & mask)
            if (cells_[slot].x == x && cells_[slot].y == y && cells_[slot].z == z) return slot;
        return kNone;
    }

    void Insert(uint32_t v, int32_t x, int32_t y, int32_t z) {
        const uint32_t mask = (1u << bits_) - 1;
        uint32_t slot = Hash(x, y, z);
        while (used_[slot] && !(cells_[slot].x == x && cells_[slot].y == y && cells_[slot].z == z))
            slot = (slot + 1) & mask;
        if (!used_[slot]) {
            used_[slot] = 1;
            cells_[slot] = Cell{x, y, z, kNone};
        }
        cellOfVertex_[v] = slot;
        prevInCell_[v] = kNone;
        nextInCell_[v] = cells_[slot].head;
        if (cells_[slot].head != kNone) prevInCell_[cells_[slot].head] = v;
        cells_[slot].head = v;
        prevKept_[v] = kNone;
        nextKept_[v] = firstKept_;
        if (firstKept_ != kNone) prevKept_[firstKept_] = v;
        firstKept_ = v;
    }

    void Remove(uint32_t v) {
        Cell& cell = cells_[cellOfVertex_[v]];
        if (prevInCell_[v] != kNone) nextInCell_[prevInCell_[v]] = nextInCell_[v];
        else cell.head = nextInCell_[v];
        if (nextInCell_[v] != kNone) prevInCell_[nextInCell_[v]] = prevInCell_[v];
        if (prevKept_[v] != kNone) nextKept_[prevKept_[v]] = nextKept_[v];
        else firstKept_ = nextKept_[v];
        if (nextKept_[v] != kNone) prevKept_[nextKept_[v]] = prevKept_[v];
    }

    uint32_t Head(uint32_t slot) const { return cells_[slot].head; }
    uint32_t NextInCell(uint32_t v) const { return nextInCell_[v]; }
    uint32_t FirstKept() const { return firstKept_; }
    uint32_t NextKept(uint32_t v) const { return nextKept_[v]; }

private:
    uint32_t Hash(int32_t x, int32_t y, int32_t z) const {
        const uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
        return (h * 0x9E3779B1u) >> (32 - bits_);
    }

    std::vector<Cell> cells_;
    std::vector<uint8_t> used_;
    uint32_t bits_ = 4;
    std::vector<uint32_t> cellOfVertex_, nextInCell_, prevInCell_, nextKept_, prevKept_;
    uint32_t firstKept_ = kNone;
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
    grid.Clear(end - begin);
    const double inverseWidth = 1.0 / (2.0 * double(epsilon));
    for (uint32_t i = begin; i < end; ++i) {
        const Vec3f& p = vertices[i];
        const float coordinates[3] = {p.x, p.y, p.z};
        Box box;
        int32_t first[3], last[3];
        int64_t cellTotal = 1;
        for (int a = 0; a < 3; ++a) {
            box.lo[a] = coordinates[a] - epsilon;
            box.hi[a] = coordinates[a] + epsilon;
            first[a] = CellOf(box.lo[a], inverseWidth);
            last[a] = CellOf(box.hi[a], inverseWidth);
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
                        const uint32_t slot = grid.Find(x, y, z);
                        if (slot == kNone) continue;
                        for (uint32_t j = grid.Head(slot), next; j != kNone; j = next) {
                            next = grid.NextInCell(j);
                            take(j);
                        }
                    }
        } else {
            for (uint32_t j = grid.FirstKept(), next; j != kNone; j = next) {
                next = grid.NextKept(j);
                take(j);
            }
        }
        grid.Insert(i, CellOf(p.x, inverseWidth), CellOf(p.y, inverseWidth), CellOf(p.z, inverseWidth));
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
    // Nothing lies in an empty box: p - epsilon < q <= p + epsilon needs epsilon > 0.
    if (!(epsilon > 0.0f)) return vertexCount;
    const uint32_t tailStart = tailCount ? vertexCount - std::min<uint32_t>(*tailCount, vertexCount) : vertexCount;

    std::vector<uint32_t> mergeTarget(vertexCount, kNone);
    WeldGrid grid(vertexCount);
    WeldGroup(vertices, 0, tailStart, epsilon, grid, mergeTarget);
    WeldGroup(vertices, tailStart, vertexCount, epsilon, grid, mergeTarget);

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
