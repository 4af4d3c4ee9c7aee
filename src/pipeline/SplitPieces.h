// Row pieces of a split frame, and the triangles of each piece binned once per frame.
//
// The split frame cuts every region of its layout (the two row bands, or the four quadrants) by
// rows into the same number of pieces; regions side by side share their rows, so a row piece
// runs across the area and piece p is row piece p / columns in column p % columns (top to
// bottom, left to right). The workers bin the triangles a slice each: slice s writes, for every
// piece, the triangles of its share of the mesh that meet the piece, in mesh order. A piece then
// walks the lists of slices 0, 1, 2, ... in turn, which is mesh order again, and passes over no
// triangle of another piece.
#pragma once
#include <cstdint>

#include "pipeline/DrawModes.h"
#include "raster/Raster.h"

struct Triangle;

// Consecutive triangle numbers of one slice's list for one piece, in mesh order.
struct TriangleRun {
    const uint16_t* triangles;
    uint32_t count;
};

// On the frame thread, before the workers: the grid of `piecesPerRegion` row pieces per region of
// the layout over a width x height area, and room for the lists of `slices` slices.
void PlanPieces(WorkerLayout layout, int piecesPerRegion, int width, int height, int slices);
int PieceCount();
// The piece to take as the turn-th (0 .. PieceCount()-1, each piece once): the costliest first by
// the times recorded in the last frame with the same grid, else top to bottom.
int PieceInTurn(int turn);
void RecordPieceCost(int piece, int64_t nanoseconds);
// Piece p: its region's columns and its share of the region's rows (the same rectangle as
// SplitBand(layout, region * piecesPerRegion + part, regions * piecesPerRegion, width, height)).
WorkerBand PieceBand(int piece);
// Each piece keeps two sets of lists: those of the mesh triangles, and those of mode 0's shadow
// triangles (one per mesh triangle, at its vertices' shadow points).
enum class PieceLists { Mesh, Shadows };
// On any worker, once per slice: bins triangles n*slice/slices .. n*(slice+1)/slices - 1 of
// `triangles` into the pieces whose rectangle the bounds of their vertices' rounded screen
// positions x[], y[] meet by the fillers' rejection rule.
void BinTriangleSlice(int slice, int slices, const Triangle* triangles, uint32_t triangleCount, const int16_t* x,
                      const int16_t* y, PieceLists set = PieceLists::Mesh);
// After every slice is binned: the piece's non-empty runs, slice by slice, into runs[] (room for
// `slices` entries); returns their number.
int PieceRuns(int piece, TriangleRun* runs, PieceLists set = PieceLists::Mesh);
