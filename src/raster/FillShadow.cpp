// Planar shadow filler of mode 0: marks the pixels under each shadow triangle, then darkens every marked pixel once per frame.
//
// Formats: edge x in 16.16 with truncating slopes ((x_end - x_start) * 65536) / rows, kept in 64
// bits: shadow points are saturated to 16 bits, so a difference reaches 65535 and its product
// 2^32; in 64 bits the slope is the 32-bit one wherever that does not overflow. Fill rule: rows
// yA .. yC-1 but never row 0, columns xL .. xR-1 over the whole render area; no depth test or write.
#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include "raster/ScanConvert.h"
#include "raster/ShadowMask.h"

namespace {

// Sets n >= 16 bytes to 1: sixteen at a time, the last sixteen ending at the run's end (they may
// overlap the ones before, which hold 1 already), never a byte past the end.
inline void MarkBytes(uint8_t* p, int n) {
    const __m128i ones = _mm_set1_epi8(1);
    uint8_t* const last = p + n - 16;
    for (; p < last; p += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), ones);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), ones);
}

// Sets n < 16 bytes to 1, the rest by the binary digits of n: at a row's end, where sixteen bytes
// from the run's start would leave the row.
inline void MarkFewBytes(uint8_t* p, int n) {
    constexpr uint64_t kEight = 0x0101010101010101u;
    if (n & 8) { std::memcpy(p, &kEight, 8); p += 8; }
    if (n & 4) { std::memcpy(p, &kEight, 4); p += 4; }
    if (n & 2) { std::memcpy(p, &kEight, 2); p += 2; }
    if (n & 1) *p = 1;
}

// Sixteen 1 then sixteen 0: the sixteen bytes from 16 - n on are n marks followed by none.
alignas(32) constexpr uint8_t kRunMarks[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Marks a run of n < 16 bytes by one read, OR and write of sixteen: the bytes after the run are
// written back as they were read. Only for runs whose sixteen bytes lie in one row, which no
// other worker writes.
inline void MarkShortRun(uint8_t* p, int n) {
    const __m128i run = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRunMarks + 16 - n));
    __m128i* cells = reinterpret_cast<__m128i*>(p);
    _mm_storeu_si128(cells, _mm_or_si128(_mm_loadu_si128(cells), run));
}

// Marks the pixels between the two edge x of one row as shadowed (xL .. xR-1, clipped to the
// row; equal x mark nothing). Only the marks are set per span; the darkening follows once per
// frame over the marked pixels, so overlapping shadow triangles darken a pixel only once and a
// span costs no more than setting its bytes. The caller passes the row's cells of rows 1 .. H-1
// only, and the width as a value of its own: the mask's byte stores could change any record in
// memory, so a width read from one would be read again at every row.
[[gnu::always_inline]] inline void FillShadowSpan(uint8_t* row, int x0, int x1, int width) {
    // Ordering then clipping leaves an empty range exactly for the spans that draw nothing.
    const int xL = std::max(std::min(x0, x1), 0), xR = std::min(std::max(x0, x1), width);
    if (xL >= xR) return;
    const int n = xR - xL;
    if (n >= 16) MarkBytes(row + xL, n);
    else if (xL + 16 <= width) MarkShortRun(row + xL, n);
    else MarkFewBytes(row + xL, n);
}

// Truncating, in 64 bits; a difference that fits 16 bits signed gives a product that fits 32,
// and the cheaper 32-bit division then gives the same quotient.
// The 32-bit quotient comes from the exact double-reciprocal division of the shared rules.
inline int64_t ShadowSlope(int dx, int rows) {
    if (rows == 0) return 0;
    if (dx >= -32768 && dx <= 32767)
        return _mm_cvtsi128_si32(TruncateQuotients(_mm_cvtsi32_si128(dx * 65536), DoubleReciprocalOf(rows)));
    return (int64_t(dx) * 65536) / rows;
}

}  // namespace

void FillShadowTriangle(const int16_t x[3], const int16_t y[3], const WorkerBand& band, const RasterTarget& target,
                        uint8_t* shadowMask) {
    if (!target.screen || !shadowMask) return;
    int o[3];
    SortOrderByY(y, o);
    const int xA = x[o[0]], xB = x[o[1]], xC = x[o[2]];
    const int yA = y[o[0]], yB = y[o[1]], yC = y[o[2]];
    if ((xA < 0 && xB < 0 && xC < 0) || (yA < 0 && yB < 0 && yC < 0)) return;
    // Rows drawn: 1 .. H-1 within the band. The edges jump over the rows above, k steps being k
    // additions exactly.
    const int top = std::max(1, band.rowLo), end = std::min(target.height, band.rowHi), width = target.width;
    if (yC <= top || yA >= end) return;

    const int64_t sAC = ShadowSlope(xC - xA, yC - yA), sAB = ShadowSlope(xB - xA, yB - yA);
    const int64_t sBC = ShadowSlope(xC - xB, yC - yB);
    const int64_t xStartA = int64_t(xA) * 65536;
    const auto rowCells = [&](int row) { return shadowMask + size_t(row) * size_t(width); };
    int row = std::max(yA, top);
    int64_t xLong = xStartA + sAC * (row - yA), xShort = xStartA + sAB * (row - yA);
    for (uint8_t* cells = rowCells(row); row < yB && row < end; ++row, cells += width, xLong += sAC, xShort += sAB)
        FillShadowSpan(cells, int(xLong >> 16), int(xShort >> 16), width);
    row = std::max(yB, top);
    xLong = xStartA + sAC * (row - yA);
    xShort = int64_t(xB) * 65536 + sBC * (row - yB);
    for (uint8_t* cells = rowCells(row); row < yC && row < end; ++row, cells += width, xLong += sAC, xShort += sBC)
        FillShadowSpan(cells, int(xLong >> 16), int(xShort >> 16), width);
}

// W is a multiple of 4, so a band's cells are a multiple of 4 and only the last group may be short.
void ApplyShadowMask(uint32_t colour, const WorkerBand& band, const RasterTarget& target, const uint8_t* shadowMask) {
    if (!target.screen || !shadowMask) return;
    const int rowLo = std::max(band.rowLo, 0), rowHi = std::min(band.rowHi, target.height);
    if (rowLo >= rowHi) return;
    const size_t first = size_t(rowLo) * size_t(target.width), cells = size_t(rowHi) * size_t(target.width);
    DarkenMarkedCells(colour, target.screen + first, target.screen + first, shadowMask + first, cells - first);
}
