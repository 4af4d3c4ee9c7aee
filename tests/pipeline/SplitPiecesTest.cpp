// Row pieces of the split frame: their rectangles, the triangles binned to each, the order they are taken in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pipeline/DrawModes.h"
#include "pipeline/Pipeline.h"
#include "pipeline/SplitPieces.h"
#include "scene/Mesh.h"

namespace {

int LayoutMode(WorkerLayout layout) {
    return int(layout == WorkerLayout::Quadrants ? DrawMode::Phong : DrawMode::Gouraud);
}

// The pieces of every grid cover the cells of the layout's regions exactly once, also for odd
// sizes (the row bands leave an odd area's last row out) and for more pieces than rows.
TEST(SplitPieces, PiecesTileTheRegionsExactlyOnce) {
    for (WorkerLayout layout : {WorkerLayout::TwoBands, WorkerLayout::Quadrants}) {
        for (const auto& [width, height] : std::vector<std::pair<int, int>>{{37, 23}, {40, 2}, {16, 64}}) {
            for (int perRegion : {1, 2, 3, 7, 40}) {
                SCOPED_TRACE(testing::Message() << int(layout) << " " << width << "x" << height << " " << perRegion);
                PlanPieces(layout, perRegion, width, height, 1);
                ASSERT_EQ(PieceCount(), WorkerCount(layout) * perRegion);
                std::vector<int> cover(size_t(width * height), 0), regionCover(cover.size(), 0);
                for (int p = 0; p < PieceCount(); ++p) {
                    const WorkerBand b = PieceBand(p);
                    ASSERT_LE(b.rowLo, b.rowHi);
                    for (int y = b.rowLo; y < b.rowHi; ++y)
                        for (int x = b.colLo; x < b.colHi; ++x) ++cover[size_t(y * width + x)];
                }
                for (int k = 0; k < WorkerCount(layout); ++k) {
                    const WorkerBand r = WorkerBandFor(LayoutMode(layout), k, width, height);
                    for (int y = r.rowLo; y < r.rowHi; ++y)
                        for (int x = r.colLo; x < r.colHi; ++x) ++regionCover[size_t(y * width + x)];
                }
                EXPECT_EQ(cover, regionCover);
            }
        }
    }
}

// Triangles whose rounded screen positions have the given bounds: (xMin, yMin), (xMax, yMax),
// (xMin, yMax), in varying order.
struct BoundedMesh {
    std::vector<Triangle> triangles;
    std::vector<int16_t> x, y;

    explicit BoundedMesh(const std::vector<TriangleBounds>& bounds) {
        for (const TriangleBounds& b : bounds) {
            const uint16_t k = uint16_t(x.size());
            x.insert(x.end(), {b.xMin, b.xMax, b.xMin});
            y.insert(y.end(), {b.yMin, b.yMax, b.yMax});
            const uint16_t turn = uint16_t(triangles.size() % 3);
            triangles.push_back({uint16_t(k + turn), uint16_t(k + (turn + 1) % 3), uint16_t(k + (turn + 2) % 3)});
        }
    }
    void Bin(int slice, int slices) {
        BinTriangleSlice(slice, slices, triangles.data(), uint32_t(triangles.size()), x.data(), y.data());
    }
};

// The fillers' rejection of a triangle by its bounds against a piece.
bool Misses(const TriangleBounds& b, const WorkerBand& band) {
    if (b.yMax <= band.rowLo || b.yMin >= band.rowHi) return true;
    return band.quadrant && (b.xMax < band.colLo || b.xMin >= band.colHi);
}

// Each piece's runs list exactly the triangles the fillers would not reject there, in mesh order,
// whichever way the mesh is cut into slices: small and huge triangles, triangles on one row (on a
// piece's first row and inside one), off every edge, on the middle column and the last row.
TEST(SplitPieces, EachPieceListsItsTrianglesInMeshOrder) {
    const int width = 61, height = 47;
    std::vector<TriangleBounds> bounds = {
        {3, 9, 0, 4},          {-50, 200, -80, 300},  {10, 12, 8, 8},     {10, 12, 9, 9},    {30, 30, 23, 24},
        {29, 31, 22, 25},      {-9, -1, 5, 9},        {61, 70, 5, 9},     {0, 60, -5, 0},    {0, 60, 47, 52},
        {0, 60, 46, 47},       {-3, 29, 10, 30},      {30, 90, 10, 30},   {29, 30, 1, 46},   {5, 5, 23, 23},
        {-32768, 32767, -32768, 32767},
    };
    uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, int((seed >> 8) % 1000); };
    for (int i = 0; i < 300; ++i) {
        const int x = next() % 80 - 10, y = next() % 60 - 6;
        bounds.push_back({int16_t(x), int16_t(x + next() % 12), int16_t(y), int16_t(y + next() % 9)});
    }
    const uint32_t count = uint32_t(bounds.size());
    BoundedMesh mesh(bounds);
    for (WorkerLayout layout : {WorkerLayout::TwoBands, WorkerLayout::Quadrants}) {
        for (int perRegion : {1, 4, 23}) {
            for (int slices : {1, 3, 16}) {
                SCOPED_TRACE(testing::Message() << int(layout) << " " << perRegion << " pieces, " << slices << " slices");
                PlanPieces(layout, perRegion, width, height, slices);
                for (int s = slices - 1; s >= 0; --s) mesh.Bin(s, slices);
                std::vector<TriangleRun> runs(static_cast<size_t>(slices));
                for (int p = 0; p < PieceCount(); ++p) {
                    const WorkerBand band = PieceBand(p);
                    std::vector<uint32_t> expected, listed;
                    for (uint32_t t = 0; t < count; ++t)
                        if (!Misses(bounds[t], band)) expected.push_back(t);
                    const int n = PieceRuns(p, runs.data());
                    for (int r = 0; r < n; ++r) {
                        EXPECT_GT(runs[size_t(r)].count, 0u);
                        listed.insert(listed.end(), runs[size_t(r)].triangles, runs[size_t(r)].triangles + runs[size_t(r)].count);
                    }
                    EXPECT_EQ(listed, expected) << "piece " << p;
                }
            }
        }
    }
}

// A slice that was not binned this frame lists nothing, rather than what it held last frame.
TEST(SplitPieces, SlicesNotBinnedListNothing) {
    BoundedMesh mesh({{1, 5, 1, 5}, {1, 5, 30, 40}});
    PlanPieces(WorkerLayout::TwoBands, 2, 20, 40, 2);
    mesh.Bin(0, 2);
    mesh.Bin(1, 2);
    TriangleRun runs[2];
    ASSERT_EQ(PieceRuns(0, runs), 1);
    PlanPieces(WorkerLayout::TwoBands, 2, 20, 40, 2);
    EXPECT_EQ(PieceRuns(0, runs), 0);
    EXPECT_EQ(PieceRuns(3, runs), 0);
}

// Pieces are taken costliest first by the last frame's times while the grid stays; a new grid
// starts from the top again. Every piece is taken once either way.
TEST(SplitPieces, CostliestPiecesAreTakenFirst) {
    PlanPieces(WorkerLayout::Quadrants, 2, 64, 32, 1);
    for (int t = 0; t < PieceCount(); ++t) EXPECT_EQ(PieceInTurn(t), t);
    const int64_t costs[8] = {5, 90, 20, 20, 70, 1, 0, 40};
    for (int p = 0; p < 8; ++p) RecordPieceCost(p, costs[p]);
    PlanPieces(WorkerLayout::Quadrants, 2, 64, 32, 4);
    std::vector<int> turns;
    for (int t = 0; t < PieceCount(); ++t) turns.push_back(PieceInTurn(t));
    EXPECT_EQ(turns, (std::vector<int>{1, 4, 7, 2, 3, 0, 5, 6}));
    PlanPieces(WorkerLayout::Quadrants, 3, 64, 32, 4);
    for (int t = 0; t < PieceCount(); ++t) EXPECT_EQ(PieceInTurn(t), t);
}

}  // namespace
