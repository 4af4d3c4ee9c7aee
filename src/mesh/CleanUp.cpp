// Vertex clean-up: the merge of close vertices, found through a grid instead of a search of all pairs.
#include "mesh/CleanUp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "scene/Mesh.h"

namespace {

// Grid cells are as wide as the tolerance, so the box around a point meets at most three cells
// per axis. Cell numbers are clamped far outside any fitted object; clamping and the float
// division are monotone, so every point inside the box lies in a cell of the box's cell range.
constexpr double kCellLimit = 1 << 20;

int64_t CellOf(float c, double width) {
    const double cell = std::floor(double(c) / width);
    return int64_t(std::clamp(cell, -kCellLimit, kCellLimit));
}

uint64_t CellKey(int64_t x, int64_t y, int64_t z) {
    auto part = [](int64_t v) { return uint64_t(v + (1 << 20)) & 0x1FFFFF; };
    return part(x) << 42 | part(y) << 21 | part(z);
}

}  // namespace

void RemoveRedundantVertices(float epsilon) {
    if (!gMesh.vertices || !gMesh.triangles) return;
    const uint32_t count = gMesh.vertexCount;
    const Vec3f* p = gMesh.vertices;

    // mergedInto[j] = the vertex j was merged into, or j itself while it is kept.
    std::vector<uint32_t> mergedInto(count);
    for (uint32_t i = 0; i < count; ++i) mergedInto[i] = i;

    // A non-positive or non-number tolerance makes the box empty; so does a non-finite coordinate
    // (every comparison with it fails), so such vertices never merge and stay out of the grid.
    if (epsilon > 0.0f && std::isfinite(epsilon)) {
        const double width = epsilon;
        std::unordered_map<uint64_t, std::vector<uint32_t>> grid;
        grid.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const Vec3f& q = p[i];
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) continue;
            const float lo[3] = {q.x - epsilon, q.y - epsilon, q.z - epsilon};
            const float hi[3] = {q.x + epsilon, q.y + epsilon, q.z + epsilon};
            int64_t c0[3], c1[3];
            for (int a = 0; a < 3; ++a) {
                c0[a] = CellOf(lo[a], width);
                c1[a] = CellOf(hi[a], width);
            }
            for (int64_t cx = c0[0]; cx <= c1[0]; ++cx)
                for (int64_t cy = c0[1]; cy <= c1[1]; ++cy)
                    for (int64_t cz = c0[2]; cz <= c1[2]; ++cz) {
                        auto found = grid.find(CellKey(cx, cy, cz));
                        if (found == grid.end()) continue;
                        std::vector<uint32_t>& cell = found->second;
                        for (size_t k = 0; k < cell.size();) {
                            const Vec3f& r = p[cell[k]];
                            if (lo[0] < r.x && r.x <= hi[0] && lo[1] < r.y && r.y <= hi[1] && lo[2] < r.z &&
                                r.z <= hi[2]) {
                                mergedInto[cell[k]] = i;
                                cell[k] = cell.back();
                                cell.pop_back();
                            } else {
                                ++k;
                            }
                        }
                    }
            grid[CellKey(CellOf(q.x, width), CellOf(q.y, width), CellOf(q.z, width))].push_back(i);
        }
    }

    // Survivors get new indices in index order; a merged vertex follows its chain to the survivor
    // (merges only go to later vertices, so resolving from the top down finds each final one).
    std::vector<uint32_t> newIndex(count);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (mergedInto[i] == i) newIndex[i] = kept++;
    for (uint32_t i = count; i-- > 0;)
        if (mergedInto[i] != i) newIndex[i] = newIndex[mergedInto[i]];

    for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
        Triangle& tri = gMesh.triangles[t];
        // Corners naming no vertex (a damaged mesh) are left as they are.
        if (tri.i0 < count) tri.i0 = uint16_t(newIndex[tri.i0]);
        if (tri.i1 < count) tri.i1 = uint16_t(newIndex[tri.i1]);
        if (tri.i2 < count) tri.i2 = uint16_t(newIndex[tri.i2]);
    }
    for (uint32_t i = 0, out = 0; i < count; ++i)
        if (mergedInto[i] == i) gMesh.vertices[out++] = p[i];
    gMesh.vertexCount = uint16_t(kept);
}
