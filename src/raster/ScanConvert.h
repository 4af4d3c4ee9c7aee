// Scan-conversion rules shared by every filler: the vertex sort, quick rejection and span clipping.
//
// Every filler walks rows yA .. yC-1 (row yC is never drawn): the upper part between the long edge
// AC and the short edge AB, the lower part between AC and BC restarted at B's exact values. Each
// edge starts at its top vertex with no sub-pixel correction. Spans draw xL .. xR-1 (left end in,
// right end out); a pixel passes the depth test only when strictly nearer.
#pragma once
#include <cstdint>
#include <utility>
#include "raster/Raster.h"

// Sorts three vertex pointers by y with the bubble rule (ties keep their incoming order):
// swap 0,1 if y0 > y1; swap 1,2 if y1 > y2 and start again; else stop.
inline void SortVerticesByY(const ScreenVertex*& a, const ScreenVertex*& b, const ScreenVertex*& c) {
    for (;;) {
        if (a->y > b->y) std::swap(a, b);
        if (b->y > c->y) { std::swap(b, c); continue; }
        return;
    }
}

// Same rule for plain index triples (pre-passes sort positions and depths together).
inline void SortOrderByY(const int16_t y[3], int order[3]) {
    order[0] = 0; order[1] = 1; order[2] = 2;
    for (;;) {
        if (y[order[0]] > y[order[1]]) std::swap(order[0], order[1]);
        if (y[order[1]] > y[order[2]]) { std::swap(order[1], order[2]); continue; }
        return;
    }
}

// Quick rejection of sorted vertices against a band: rows yA .. yC-1 all outside the band, or
// (quadrants) all three x left of the quadrant or all at or right of its right edge.
inline bool TriangleMissesBand(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                               const WorkerBand& band) {
    if (c->y <= band.rowLo || a->y >= band.rowHi) return true;
    if (band.quadrant) {
        if (a->x < band.colLo && b->x < band.colLo && c->x < band.colLo) return true;
        if (a->x >= band.colHi && b->x >= band.colHi && c->x >= band.colHi) return true;
    }
    return false;
}

// Rejection of the fillers without a band: all three x < 0 or all three y < 0.
inline bool TriangleOffScreen(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
    return (a->x < 0 && b->x < 0 && c->x < 0) || (a->y < 0 && b->y < 0 && c->y < 0);
}

// The column range a span may write: the quadrant's columns, or 0 .. W for row bands.
inline int SpanLeftLimit(const WorkerBand& band) { return band.quadrant ? band.colLo : 0; }
inline int SpanRightLimit(const WorkerBand& band, int width) { return band.quadrant ? band.colHi : width; }

// Reciprocal step: r = 32768 / n once per edge or span; step = (delta * r) >> s, with s = 7 for
// plain integer deltas (result in 24.8) and s = 15 for deltas already in 24.8.
inline int32_t ReciprocalOf(int n) { return 32768 / n; }
inline int32_t ReciprocalStep(int64_t delta, int32_t r, int shift) { return int32_t((delta * r) >> shift); }
