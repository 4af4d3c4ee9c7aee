// Row pieces of the split frame and the per-slice triangle lists of each piece.
#include "pipeline/SplitPieces.h"

#include <algorithm>
#include <vector>

#include "pipeline/Pipeline.h"
#include "scene/Mesh.h"

namespace {

// One slice's lists: piece p's triangles are triangles[first[p] .. first[p+1]-1]. Only the worker
// binning the slice writes them; an empty `first` is a slice not binned this frame.
struct SliceLists {
    std::vector<uint32_t> first;
    std::vector<uint16_t> triangles;
};

struct PieceState {
    WorkerLayout layout = WorkerLayout::TwoBands;
    int width = 0, height = 0;
    int columns = 1, piecesPerRegion = 1, rowPieces = 0, slices = 0;
    int coveredRows = 0;            // rows 0 .. coveredRows-1 lie in a piece (all rows but an odd
                                    // area's last in the row bands)
    std::vector<int> rowPieceOf;    // row -> its row piece, for the covered rows
    std::vector<int> rowLo;         // row piece -> its first row
    std::vector<SliceLists> lists[2];   // per set of lists (PieceLists), one per slice
    // The order the pieces are taken in: the costliest of the last frame with the same grid first,
    // so that the pieces left for the end are the cheap ones and the workers finish together.
    std::vector<int> order;
    std::vector<int64_t> cost;      // per piece, nanoseconds it took last time (written by its worker)
};
PieceState gPieces;

// Piece numbers and runs of row pieces fit the 16 and 15 bits BinTriangleSlice packs them in.
constexpr int kMaxPiecesPerRegion = 8192;

int Pieces() { return gPieces.rowPieces * gPieces.columns; }

}  // namespace

void PlanPieces(WorkerLayout layout, int piecesPerRegion, int width, int height, int slices) {
    PieceState& g = gPieces;
    const bool sameGrid = g.layout == layout && g.width == width && g.height == height &&
                          g.piecesPerRegion == std::clamp(piecesPerRegion, 1, kMaxPiecesPerRegion) &&
                          g.cost.size() == size_t(Pieces());
    g.layout = layout;
    g.width = width;
    g.height = height;
    g.columns = layout == WorkerLayout::Quadrants ? 2 : 1;
    g.piecesPerRegion = std::clamp(piecesPerRegion, 1, kMaxPiecesPerRegion);
    g.rowPieces = std::max(WorkerCount(layout) / g.columns, 1) * g.piecesPerRegion;
    g.slices = std::max(slices, 0);
    g.coveredRows = std::max(PieceBand((g.rowPieces - 1) * g.columns).rowHi, 0);
    g.rowPieceOf.resize(size_t(g.coveredRows));
    g.rowLo.resize(size_t(g.rowPieces));
    for (int rp = 0; rp < g.rowPieces; ++rp) {
        const WorkerBand band = PieceBand(rp * g.columns);
        g.rowLo[size_t(rp)] = band.rowLo;
        for (int y = std::max(band.rowLo, 0); y < band.rowHi && y < g.coveredRows; ++y) g.rowPieceOf[size_t(y)] = rp;
    }
    for (std::vector<SliceLists>& set : g.lists) {
        set.resize(size_t(g.slices));
        for (SliceLists& l : set) l.first.clear();
    }
    const size_t pieces = size_t(Pieces());
    if (!sameGrid) g.cost.assign(pieces, 0);
    g.order.resize(pieces);
    for (size_t p = 0; p < pieces; ++p) g.order[p] = int(p);
    if (sameGrid)
        std::stable_sort(g.order.begin(), g.order.end(), [&g](int a, int b) { return g.cost[size_t(a)] > g.cost[size_t(b)]; });
}

int PieceInTurn(int turn) { return turn >= 0 && size_t(turn) < gPieces.order.size() ? gPieces.order[size_t(turn)] : 0; }

void RecordPieceCost(int piece, int64_t nanoseconds) {
    if (piece >= 0 && size_t(piece) < gPieces.cost.size()) gPieces.cost[size_t(piece)] = nanoseconds;
}

int PieceCount() { return Pieces(); }

WorkerBand PieceBand(int piece) {
    const PieceState& g = gPieces;
    const int rowPiece = piece / g.columns, column = piece % g.columns;
    const int region = (rowPiece / g.piecesPerRegion) * g.columns + column, part = rowPiece % g.piecesPerRegion;
    const int regions = WorkerCount(g.layout);
    return SplitBand(g.layout, region * g.piecesPerRegion + part, regions * g.piecesPerRegion, g.width, g.height);
}

void BinTriangleSlice(int slice, int slices, const Triangle* triangles, uint32_t triangleCount, const int16_t* x,
                      const int16_t* y, PieceLists set) {
    PieceState& g = gPieces;
    if (!triangles || !x || !y || slices != g.slices || slice < 0 || slice >= slices) return;
    SliceLists& out = g.lists[int(set)][size_t(slice)];
    const int pieces = Pieces(), columns = g.columns, half = g.width / 2, width = g.width;
    const int coveredRows = g.coveredRows;
    const int* rowPieceOf = g.rowPieceOf.data();
    const int* rowLo = g.rowLo.data();
    const uint32_t begin = uint32_t(uint64_t(triangleCount) * slice / slices);
    const uint32_t end = uint32_t(uint64_t(triangleCount) * (slice + 1) / slices);
    // The pieces a triangle meets by the fillers' rejection: rows min y .. max y - 1 reach into the
    // piece's rows and (quadrants) not all x lie left of its columns or at or right of their end.
    // Row pieces are consecutive rows, so the rows give a run of them, kept per triangle as the
    // first piece, the row pieces after it and whether the right column follows (bit 31).
    // A triangle on one row y meets the piece around it unless y is the piece's first row (it
    // draws nothing either way). 0 is a triangle that meets no piece.
    thread_local std::vector<uint32_t> reach;
    reach.resize(end - begin);
    out.first.assign(size_t(pieces) + 2, 0);
    uint32_t* first = out.first.data();
    // Counts in first[p + 2], summed so that first[p + 1] is where piece p starts; placing then
    // moves first[p + 1] on to piece p's end, which is where piece p + 1 starts. Neighbours in the
    // mesh mostly meet the same single piece, so that piece's count (and later its place) is kept
    // aside while they do.
    int current = 0;
    uint32_t run = 0;
    for (uint32_t t = begin; t < end; ++t) {
        const Triangle& tri = triangles[t];
        const int16_t x0 = x[tri.i0], x1 = x[tri.i1], x2 = x[tri.i2], y0 = y[tri.i0], y1 = y[tri.i1], y2 = y[tri.i2];
        const TriangleBounds b{std::min({x0, x1, x2}), std::max({x0, x1, x2}), std::min({y0, y1, y2}),
                               std::max({y0, y1, y2})};
        int top = std::max<int>(b.yMin, 0), bottom = std::min<int>(b.yMax - 1, coveredRows - 1);
        if (top > bottom && b.yMin == b.yMax && b.yMin >= 0 && b.yMin < coveredRows &&
            rowLo[rowPieceOf[b.yMin]] < b.yMin)
            top = bottom = b.yMin;
        int c0 = 0, c1 = 0;
        if (columns == 2) {
            c0 = b.xMax >= 0 && b.xMin < half ? 0 : 1;
            c1 = b.xMax >= half && b.xMin < width ? 1 : 0;
        }
        if (top > bottom || c0 > c1) {
            reach[t - begin] = 0;
            continue;
        }
        const int rp0 = rowPieceOf[top], more = rowPieceOf[bottom] - rp0, p0 = rp0 * columns + c0;
        reach[t - begin] = uint32_t(p0 + 1) | uint32_t(more) << 16 | uint32_t(c1 - c0) << 31;
        if ((more | (c1 - c0)) == 0) {
            if (p0 != current) {
                first[current + 2] += run;
                current = p0;
                run = 0;
            }
            ++run;
            continue;
        }
        for (int r = 0; r <= more; ++r)
            for (int p = p0 + r * columns, last = p + c1 - c0; p <= last; ++p) ++first[p + 2];
    }
    first[current + 2] += run;
    for (int p = 0; p < pieces; ++p) first[p + 2] += first[p + 1];
    out.triangles.resize(first[pieces + 1]);
    uint16_t* listed = out.triangles.data();
    current = 0;
    uint32_t place = first[1];
    for (uint32_t t = begin; t < end; ++t) {
        const uint32_t r = reach[t - begin];
        if (r == 0) continue;
        const int p0 = int(r & 0xFFFF) - 1, more = int((r >> 16) & 0x7FFF), right = int(r >> 31);
        if ((more | right) == 0) {
            if (p0 != current) {
                first[current + 1] = place;
                current = p0;
                place = first[p0 + 1];
            }
            listed[place++] = uint16_t(t);
            continue;
        }
        first[current + 1] = place;   // the piece kept aside may be one of this triangle's
        for (int k = 0; k <= more; ++k)
            for (int p = p0 + k * columns, last = p + right; p <= last; ++p) listed[first[p + 1]++] = uint16_t(t);
        place = first[current + 1];
    }
    first[current + 1] = place;
    out.first.pop_back();
}

int PieceRuns(int piece, TriangleRun* runs, PieceLists set) {
    const PieceState& g = gPieces;
    if (piece < 0 || piece >= Pieces()) return 0;
    int n = 0;
    for (const SliceLists& l : g.lists[int(set)]) {
        if (l.first.size() <= size_t(piece) + 1) continue;   // not binned this frame
        const uint32_t from = l.first[size_t(piece)], count = l.first[size_t(piece) + 1] - from;
        if (count > 0) runs[n++] = {l.triangles.data() + from, count};
    }
    return n;
}
