// Frame driver: clears, transforms, pre-passes, the render workers and the overlays of one frame.
//
// Sections: state | raster target | motion blur | fragments | frame
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <emmintrin.h>
#include <thread>
#include <utility>
#include <vector>

#include "base/Base.h"
#include "material/Material.h"
#include "pipeline/FrameBuffers.h"
#include "pipeline/DrawModes.h"
#include "pipeline/Overlays.h"
#include "pipeline/Pipeline.h"
#include "raster/LayerQueue.h"
#include "raster/Prepass.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include "mesh/MeshEdit.h"
#include "shapes/PatchObjects.h"
#include "pipeline/ShapeOverlays.h"
#include "pipeline/SplitPieces.h"

PipelineState gPipeline;
ViewState gView;

namespace {

// The memory behind mode 20's fragment array, kept from frame to frame while it holds at most
// kKeptFragmentSlots slots: a fresh block of megabytes costs a page fault per page in every frame
// it is filled. A larger block goes back after its frame.
constexpr uint64_t kKeptFragmentSlots = uint64_t(16) << 20;   // 64 MiB
struct FragmentBlock {
    float* slots = nullptr;
    uint64_t capacity = 0;
};
FragmentBlock gFragmentBlock;

void FreeFragmentBlock() {
    std::free(gFragmentBlock.slots);
    gFragmentBlock = {};
}

// A block of at least `total` slots: the kept one when it is large enough, else a new one with an
// eighth more room for the next frames (the view turns a little from frame to frame), or of the
// exact size when that much cannot be had; null when neither can.
float* FragmentBlockFor(uint64_t total) {
    if (gFragmentBlock.capacity >= total) return gFragmentBlock.slots;
    FreeFragmentBlock();
    for (const uint64_t size : {std::min(total + total / 8, kMaxFragmentTotal), total}) {
        if (float* slots = static_cast<float*>(std::malloc(size_t(size) * sizeof(float)))) {
            gFragmentBlock = {slots, size};
            return slots;
        }
    }
    return nullptr;
}

}  // namespace

// ---- state ----

void ResetPipeline() {
    FreeFragmentBlock();   // the fragment array, if any, lies in it
    gPipeline = PipelineState{};
    gPipeline.nextModelPosition[0] = gPipeline.nextModelPosition[1] = 200;
    gPipeline.nextModelDepth = 200;
    gPipeline.nextModelScale = 200;
    gView = ViewState{};
    gView.zoom = float(gFrame.renderHeight / 2);   // H is even, so this is exact
}

// ---- raster target ----

void PrepareRasterTarget() {
    RasterTarget& t = gPipeline.rasterTarget;
    t.screen = gFrame.screenBuffer;
    t.depth = gFrame.depthBuffer;
    t.secondDepth = reinterpret_cast<float*>(gFrame.secondDepthBuffer);
    t.width = gFrame.renderWidth;
    t.height = gFrame.renderHeight;
    t.image = gMaterial.textureImage;   // the dispatcher picks the single image per mode
    t.texture = gMaterial.textureImage;
    t.environment = gMaterial.environmentMap;
    t.bump = gMaterial.bumpMap;
    t.lights = gMaterial.lightVectors;
}

// ---- motion blur ----

// In place, four pixels at a time in memory order: the groups above and to the left already hold
// new values, those below and to the right still the old ones. Left and right are the neighbouring
// groups of four, which at a row end belong to the neighbouring row.
void BlurScreenBuffer() {
    uint32_t* screen = gFrame.screenBuffer;
    const int width = gFrame.renderWidth, height = gFrame.renderHeight;
    if (!screen || width <= 0 || height < 4) return;
    std::fill(screen, screen + width, 0u);
    const __m128i one = _mm_set1_epi8(1);
    const size_t groups = size_t(width) * (height - 4) / 4;
    uint32_t* p = screen + width;
    for (size_t g = 0; g < groups; ++g, p += 4) {
        const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - width));
        const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + width));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 4));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
        const __m128i mean = _mm_avg_epu8(_mm_avg_epu8(below, above), _mm_avg_epu8(left, right));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_subs_epu8(mean, one));
    }
    std::fill(screen + size_t(height - 3) * width, screen + size_t(height - 2) * width, 0u);
}

// ---- fragments ----

// Sixteen counts at a time by sums of absolute differences against 0.
uint64_t SumFragmentCounts(const uint8_t* counts, size_t cells) {
    __m128i sums = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= cells; i += 16)
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + i)),
                                                _mm_setzero_si128()));
    uint64_t total = uint64_t(_mm_cvtsi128_si64(sums)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    for (; i < cells; ++i) total += counts[i];
    return total;
}

uint64_t SumFragmentCounts() {
    return SumFragmentCounts(gFrame.fragmentCounts, size_t(gFrame.renderWidth) * size_t(gFrame.renderHeight));
}

bool ReserveFragments(uint64_t total) {
    gPipeline.fragmentArray = nullptr;
    if (total > 0 && total <= kMaxFragmentTotal)
        gPipeline.fragmentArray = FragmentBlockFor(total);
    if (gPipeline.fragmentArray) return true;
    // Shown once, not on every frame that cannot get the array.
    if (total > 0 && !gPipeline.memoryFailShown) {
        gPipeline.memoryFailShown = true;
        gPipeline.memoryFailPending = true;   // the main loop shows "Memory fail." after the frame
    }
    return false;
}

// Sixteen pixels at a time: the counts' running sums in 16-bit lanes (sixteen counts sum to at
// most 4080) by three shifted additions per eight, each pixel's start the position before it + 1,
// or 0 where the count is 0.
void BuildFragmentStarts(const uint8_t* counts, uint32_t* starts, uint32_t pixelCount, uint32_t position) {
    uint32_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= pixelCount; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + i));
        __m128i* out = reinterpret_cast<__m128i*>(starts + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(c, zero)) == 0xFFFF) {
            for (int j = 0; j < 4; ++j) _mm_storeu_si128(out + j, zero);
            continue;
        }
        const __m128i count[2] = {_mm_unpacklo_epi8(c, zero), _mm_unpackhi_epi8(c, zero)};
        __m128i sum[2];
        for (int h = 0; h < 2; ++h) {
            sum[h] = _mm_add_epi16(count[h], _mm_slli_si128(count[h], 2));
            sum[h] = _mm_add_epi16(sum[h], _mm_slli_si128(sum[h], 4));
            sum[h] = _mm_add_epi16(sum[h], _mm_slli_si128(sum[h], 8));
        }
        const uint32_t firstHalf = uint32_t(_mm_extract_epi16(sum[0], 7));
        sum[1] = _mm_add_epi16(sum[1], _mm_set1_epi16(int16_t(firstHalf)));
        const __m128i base = _mm_set1_epi32(int32_t(position + 1));
        for (int h = 0; h < 2; ++h) {
            const __m128i before = _mm_sub_epi16(sum[h], count[h]);   // the counts ahead of each pixel
            const __m128i empty = _mm_cmpeq_epi16(count[h], zero);
            const __m128i low = _mm_add_epi32(base, _mm_unpacklo_epi16(before, zero));
            const __m128i high = _mm_add_epi32(base, _mm_unpackhi_epi16(before, zero));
            _mm_storeu_si128(out + 2 * h, _mm_andnot_si128(_mm_unpacklo_epi16(empty, empty), low));
            _mm_storeu_si128(out + 2 * h + 1, _mm_andnot_si128(_mm_unpackhi_epi16(empty, empty), high));
        }
        position += uint32_t(_mm_extract_epi16(sum[1], 7));
    }
    for (; i < pixelCount; ++i) {
        const uint32_t n = counts[i];
        starts[i] = n > 0 ? position + 1 : 0;
        position += n;
    }
}

namespace {

bool MeshDrawable() { return gMesh.triangles && gMesh.viewVertices; }

// Screen positions of every vertex for the pre-passes and the split's binning, rounded once per
// frame before they run (a slice per worker where the workers run them); they only read them.
// 16-bit indices cannot pass the end.
int16_t prepassX[65536], prepassY[65536];

void RoundPrepassSlice(int slice, int slices) {
    if (!gMesh.viewVertices || slices <= 0) return;
    const uint64_t n = gMesh.vertexCount;
    for (uint32_t k = uint32_t(n * slice / slices), end = uint32_t(n * (slice + 1) / slices); k < end; ++k)
        RoundScreenPosition(gMesh.viewVertices[k], &prepassX[k], &prepassY[k]);
}

// The fragments of each half row (columns 0 .. W/2-1 and W/2 .. W-1, the quadrants' columns), two
// entries per row, and the slot of each half row's first fragment: the fragment lists of all
// pixels follow each other in pixel order, so a half row's slots are known once every count is.
struct FragmentRows {
    std::vector<uint32_t> count, first;
};
FragmentRows gFragmentRows;

// The rows of mode 20 are cut into bands of kPeelBandRows rows that never cross the middle row
// (the top half's bands first): the fragment count lists, per band and half of the columns (a
// piece of a quadrant), the triangles that the peeling would not pass over there, and the
// peeling walks only those. A band's counts, starts, slots and pixels in
// one quadrant stay in the processor's cache from the filling of its slots to its shading.
constexpr int kPeelBandRows = 16;

struct PeelBands {
    int topBands = 0, count = 0, height = 0;
    std::vector<std::vector<uint16_t>> triples;   // per piece (band * 2 + side): 3 vertex indices per triangle, mesh order
};
PeelBands gPeelBands;

int BandRowLo(int b) {
    const int half = gPeelBands.height / 2;
    return b < gPeelBands.topBands ? b * kPeelBandRows : half + (b - gPeelBands.topBands) * kPeelBandRows;
}
int BandRowHi(int b) {
    const int half = gPeelBands.height / 2;
    return std::min(BandRowLo(b) + kPeelBandRows, b < gPeelBands.topBands ? half : gPeelBands.height);
}
// The band holding row y, 0 <= y < H.
int BandOfRow(int y) {
    const int half = gPeelBands.height / 2;
    return y < half ? y / kPeelBandRows : gPeelBands.topBands + (y - half) / kPeelBandRows;
}

void SizeFragmentRows() {
    const int height = std::max(gFrame.renderHeight, 0);
    const size_t entries = 2 * size_t(height);
    gFragmentRows.count.assign(entries, 0);
    gFragmentRows.first.assign(entries, 0);
    PeelBands& b = gPeelBands;
    b.height = height;
    b.topBands = (height / 2 + kPeelBandRows - 1) / kPeelBandRows;
    b.count = b.topBands + (height - height / 2 + kPeelBandRows - 1) / kPeelBandRows;
    b.triples.resize(2 * size_t(b.count));
}

enum class DepthStores { Cached, PastCache };
void ClearRegion(const WorkerBand& band, const DrawModeInfo& m, DepthStores depthStores = DepthStores::Cached);

// The extent of a triangle's rounded positions, as the shared bounds give it.
TriangleBounds PrepassBounds(const Triangle& t) {
    const int16_t x[3] = {prepassX[t.i0], prepassX[t.i1], prepassX[t.i2]};
    const int16_t y[3] = {prepassY[t.i0], prepassY[t.i1], prepassY[t.i2]};
    return {std::min({x[0], x[1], x[2]}), std::max({x[0], x[1], x[2]}), std::min({y[0], y[1], y[2]}),
            std::max({y[0], y[1], y[2]})};
}

// The first of triangles t .. end-1 whose rows reach into rows rowLo .. rowHi-1 by their bounds
// (yMax > rowLo and yMin < rowHi), or end: four at a time, since a band's rows hold few of them.
uint32_t NextTriangleInRows(const TriangleBounds* bounds, uint32_t t, uint32_t end, int rowLo, int rowHi) {
    static_assert(sizeof(TriangleBounds) == 8, "bounds are four 16-bit values");
    if (rowLo < -32767 || rowHi > 32767) return t;   // rows the 16-bit compares cannot hold
    const __m128i lo = _mm_set1_epi16(int16_t(std::clamp(rowLo, -32768, 32767)));
    const __m128i hi = _mm_set1_epi16(int16_t(std::clamp(rowHi, -32768, 32767)));
    for (; t + 4 <= end; t += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bounds + t));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bounds + t + 2));
        // Lane 3 of each triangle: yMax > rowLo, and yMin (lane 2, moved up one lane) < rowHi.
        const __m128i inA = _mm_and_si128(_mm_cmpgt_epi16(a, lo), _mm_slli_si128(_mm_cmpgt_epi16(hi, a), 2));
        const __m128i inB = _mm_and_si128(_mm_cmpgt_epi16(b, lo), _mm_slli_si128(_mm_cmpgt_epi16(hi, b), 2));
        if (_mm_movemask_epi8(_mm_or_si128(inA, inB)) & 0xC0C0) break;
    }
    for (; t < end; ++t)
        if (bounds[t].yMax > rowLo && bounds[t].yMin < rowHi) break;
    return t;
}

// Counts the rows of bands first .. end-1 of FragmentCounts (every triangle, in mesh order, only
// the cells of these rows), lists each band's triangles and sums the half rows.
void CountFragmentBands(int first, int end, const TriangleBounds* bounds) {
    if (first >= end) return;
    const int width = gFrame.renderWidth, half = width / 2, height = gFrame.renderHeight;
    const int rowLo = BandRowLo(first), rowHi = BandRowHi(end - 1);
    uint8_t* counts = gFrame.fragmentCounts;
    FillCells(counts + size_t(rowLo) * width, uint32_t(size_t(rowHi - rowLo) * width / 4), 0);
    for (int b = first; b < end; ++b) {
        gPeelBands.triples[2 * size_t(b)].clear();
        gPeelBands.triples[2 * size_t(b) + 1].clear();
    }
    if (MeshDrawable()) {
        const WorkerBand window{rowLo, rowHi, 0, INT32_MAX, false};
        for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
            if (bounds && (t = NextTriangleInRows(bounds, t, gMesh.triangleCount, rowLo, rowHi)) == gMesh.triangleCount)
                break;
            const Triangle& tri = gMesh.triangles[t];
            const TriangleBounds box = bounds ? bounds[t] : PrepassBounds(tri);
            const int top = box.yMin, bottom = box.yMax;   // rows yA .. yC-1
            // Rows outside the window: the walk would visit nothing.
            if (bottom <= rowLo || top >= rowHi) continue;
            const int16_t x[3] = {prepassX[tri.i0], prepassX[tri.i1], prepassX[tri.i2]};
            const int16_t y[3] = {prepassY[tri.i0], prepassY[tri.i1], prepassY[tri.i2]};
            CountFragments(x, y, counts, width, height, window);
            // The sides whose quadrants the peeling's rejection would not pass it over in.
            const bool left = box.xMin < half, right = box.xMax >= half && box.xMin < width;
            const int lastRow = std::min(bottom, rowHi) - 1;
            for (int b = BandOfRow(std::max(top, rowLo)), last = BandOfRow(lastRow); b <= last; ++b) {
                for (int side = 0; side < 2; ++side) {
                    if (!(side ? right : left)) continue;
                    std::vector<uint16_t>& list = gPeelBands.triples[2 * size_t(b) + size_t(side)];
                    list.insert(list.end(), {tri.i0, tri.i1, tri.i2});
                }
            }
        }
    }
    for (int y = rowLo; y < rowHi; ++y) {
        const uint8_t* row = counts + size_t(y) * width;
        gFragmentRows.count[2 * size_t(y)] = uint32_t(SumFragmentCounts(row, size_t(half)));
        gFragmentRows.count[2 * size_t(y) + 1] = uint32_t(SumFragmentCounts(row + half, size_t(width - half)));
    }
}

// Allocates the fragment array for the counted total and places the half rows. With no
// fragments, or when the allocation fails, no array exists and every count and start is 0, so
// nothing names a slot.
bool ReserveFragmentRows() {
    const uint32_t cells = uint32_t(gFrame.renderWidth) * gFrame.renderHeight;
    uint64_t total = 0;
    for (uint32_t n : gFragmentRows.count) total += n;
    if (!ReserveFragments(total)) {
        gPipeline.fragmentTotal = 0;
        FillCells(gFrame.fragmentCounts, cells / 4, 0);
        FillCells(gFrame.secondDepthBuffer, cells, 0);
        return false;
    }
    gPipeline.fragmentTotal = uint32_t(total);   // at most kMaxFragmentTotal
    uint32_t position = 0;
    for (size_t i = 0; i < gFragmentRows.count.size(); ++i) {
        gFragmentRows.first[i] = position;
        position += gFragmentRows.count[i];
    }
    return true;
}

// Fills the slots and writes the starts of the pixels of a band that lies in one half of the
// columns (a quadrant or a piece of its rows).
void BuildFragmentRows(const WorkerBand& band) {
    const int width = gFrame.renderWidth;
    const size_t side = band.colLo >= width / 2 ? 1 : 0;
    for (int y = band.rowLo; y < band.rowHi; ++y) {
        const size_t entry = 2 * size_t(y) + side, cell = size_t(y) * width + band.colLo;
        uint32_t* starts = gFrame.secondDepthBuffer + cell;
        const uint32_t columns = uint32_t(band.colHi - band.colLo), n = gFragmentRows.count[entry];
        if (n == 0) {   // a row without fragments: every start null
            FillCells(starts, columns, 0);
            continue;
        }
        FillCells(gPipeline.fragmentArray + gFragmentRows.first[entry], n, kFragmentFillBits);
        BuildFragmentStarts(gFrame.fragmentCounts + cell, starts, columns, gFragmentRows.first[entry]);
    }
}

WorkerBand ColumnHalf(int side) {
    const int width = gFrame.renderWidth;
    return {0, gFrame.renderHeight, side * (width / 2), side ? width : width / 2, true};
}

FragmentLists CurrentFragmentLists() {
    return {gFrame.fragmentCounts, gFrame.secondDepthBuffer, gPipeline.fragmentArray};
}

}  // namespace

// What the depth-peeling threads walk: one screen vertex per mesh vertex and the triangles. Set
// with the fragment tables; empty in a frame without them.
PeelScene gPeelScene;

namespace {

void SetPeelScene() {
    static_assert(sizeof(Triangle) == 3 * sizeof(uint16_t), "a triangle is three 16-bit indices");
    const ScreenVertex* table = PeelVertexTable();
    if (MeshDrawable()) gPeelScene = {table, &gMesh.triangles[0].i0, gMesh.triangleCount};
}

}  // namespace

// Counts, allocates and fills the fragment array and the start table on the calling thread.
void PrepareFragments() {
    gPeelScene = PeelScene{};
    SizeFragmentRows();
    RoundPrepassSlice(0, 1);
    CountFragmentBands(0, gPeelBands.count, nullptr);
    if (!ReserveFragmentRows()) return;
    BuildFragmentRows(ColumnHalf(0));
    BuildFragmentRows(ColumnHalf(1));
    BuildPeelVertexSlice(0, 1);
    SetPeelScene();
}

void RunPeelQuadrant(int quadrant) {
    _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
    PeelQuadrant(quadrant, gPeelScene, CurrentFragmentLists(), gPipeline.rasterTarget);
}

void ReleaseFragments() {
    gPipeline.fragmentArray = nullptr;
    if (gFragmentBlock.capacity > kKeptFragmentSlots) FreeFragmentBlock();
}

namespace {

// The element being dragged in an edit view is shown at the pointer before the drag ends: its
// vertices among first .. end-1 move.
void ApplyDragPreview(uint32_t first, uint32_t end) {
    if (!gMeshEdit.dragPreviewActive || gMeshEdit.dragTarget != PickTarget::Mesh || !gMesh.viewVertices) return;
    const float dx = float(gMeshEdit.editDragCurrent[0] - gMeshEdit.editDragStart[0]);
    const float dy = float(gMeshEdit.editDragCurrent[1] - gMeshEdit.editDragStart[1]);
    const int count = std::clamp(gMeshEdit.dragVertexCount, 0, 3);
    for (int i = 0; i < count; ++i) {
        const uint16_t v = gMeshEdit.dragVertices[i];
        if (v >= gMesh.vertexCount) continue;   // a selection left over from a previous mesh
        if (v < first || v >= end) continue;
        gMesh.viewVertices[v].x += dx;
        gMesh.viewVertices[v].y += dy;
    }
}

// The passes after centring; mode 0's shadow points are taken before it. The depth passes run here only
// when the frame thread clears; otherwise each worker runs them over its region.
void RunPrepass(Prepass prepass) {
    switch (prepass) {
    case Prepass::Nearest:
    case Prepass::Layers: DepthPrepassIn(prepass, {0, gFrame.renderHeight, 0, gFrame.renderWidth, false}); break;
    case Prepass::Fragments:   // prepared by the peeling workers themselves (RunPeelWorkers)
    case Prepass::None:
    case Prepass::Shadow: break;
    }
}

// Motion blur reads across the workers' regions, so it keeps the clear on the frame thread.
bool SplitsWork(const DrawModeInfo& m, Prepass prepass);
bool WorkersClear(const DrawModeInfo& m, Prepass prepass) {
    return m.workersClear && ButtonState(Button::MotionBlur) == OnOff::Off && SplitsWork(m, prepass);
}

// The same cells get the same values as from the frame thread's clear, one region per worker.
void ClearRegion(const WorkerBand& band, const DrawModeInfo& m, DepthStores depthStores) {
    const int width = gFrame.renderWidth;
    const uint32_t columns = uint32_t(band.colHi - band.colLo), depthClear = DepthClearValue(m.depth);
    const uint32_t slots = uint32_t(DepthSlots(m.depth));
    for (int y = band.rowLo; y < band.rowHi; ++y) {
        const size_t start = size_t(y) * width + band.colLo;
        FillCells(gFrame.screenBuffer + start, columns, 0);
        uint32_t* depth = gFrame.depthBuffer + start * slots;
        if (depthStores == DepthStores::PastCache) StreamCells(depth, columns * slots, depthClear);
        else FillCells(depth, columns * slots, depthClear);
        if (m.clearsSecondDepth) FillCells(gFrame.secondDepthBuffer + start, columns, depthClear);
    }
}

// A triangle mode in a banded layout is drawn by RenderThreadsFor(layout) workers: they first
// convert the vertices together into one shared table and bin the triangles by row piece (a
// slice each), then take the row pieces of the regions one after another until none is left.
// Each piece is drawn on its own: cleared first when the workers clear, then its depth pre-pass
// (the cells of the piece only) or mode 0's backdrop and shadows in its rows, then the mode's
// triangles inside it, each walking only the triangles binned to it. A piece's cells get the same
// values whichever worker draws it and in whatever order the pieces go, so the picture is that of
// any thread count and any cut.
struct SplitPlan {
    Prepass prepass;
    int workers, slices;
    bool clear;
    bool transform;                 // the workers also transform the vertices (a slice each)
    std::atomic<int> nextSlice[2];  // per round of slices (vertices, then triangles): the next not yet taken
    std::atomic<int> converted[2];  // slices written
    std::atomic<int> nextTask;      // the next piece not yet taken
};
SplitPlan gSplit;
int gSplitPieceRows = 0;          // rows per piece asked for; 0: by the cache budget below

// Slices per worker of the shared tables: more than one, so that a worker woken late still finds
// some to take.
constexpr int kSlicesPerWorker = 4;
constexpr int kMaxSlices = kSlicesPerWorker * kMaxRenderWorkers;

void StartSlices(int workers) {
    gSplit.workers = workers;
    gSplit.slices = kSlicesPerWorker * workers;
    for (int round = 0; round < 2; ++round) {
        gSplit.nextSlice[round].store(0);
        gSplit.converted[round].store(0);
    }
}

// The shared tables are written in slices that the workers take one after another, so that a
// worker woken late finds them written and goes on; every slice of a round is written before any
// worker goes past it. The wait is only for slices being written, which are short, so it spins,
// yielding once it has spun for a while on a busy machine.
template <class Convert>
void ConvertAllSlices(int round, const Convert& convert) {
    _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
    std::atomic<int>& next = gSplit.nextSlice[round];
    std::atomic<int>& converted = gSplit.converted[round];
    for (int s = next.fetch_add(1); s < gSplit.slices; s = next.fetch_add(1)) {
        convert(s, gSplit.slices);
        converted.fetch_add(1, std::memory_order_acq_rel);
    }
    for (int spins = 0; converted.load(std::memory_order_acquire) < gSplit.slices; ++spins) {
        if (spins < 4096) _mm_pause();
        else std::this_thread::yield();
    }
}

// Modes 0 to 19 with the dispatcher's filler: plain ones, those with a depth pre-pass over the
// workers' regions, and mode 0, whose thread entry is its band's backdrop and shadows before the
// mesh. Mode 20 peels with threads of its own.
bool SplitsWork(const DrawModeInfo& m, Prepass prepass) {
    if (m.route != Route::Triangles || m.workers == WorkerLayout::FrameThread) return false;
    if (prepass == Prepass::Shadow) return true;
    return !m.threadEntry && (prepass == Prepass::None || RegionPrepass(prepass));
}

// A piece's screen and depth cells, cleared and then drawn over by its pre-pass and triangles,
// should stay in the processor's own cache from the clear to the last triangle: this many bytes
// of them at most (half the 512 KiB second-level cache of a current core, the other half left to
// the images read). Pieces are also cut fine enough that the workers' shares even out, whatever
// the rows cost: at least this many per worker.
constexpr int kPieceCacheBytes = 256 << 10;
constexpr int kPiecesPerWorker = 4;

// Row pieces per region: the quadrant and band modes cut by the cache budget and the workers;
// mode 0 by the workers only: a shadow that crosses pieces is set up again in each, and its
// pieces start from the kept backdrop, copied in, so finer pieces cost it more than the cache
// gives back. A cut asked for (SetSplitPieceRows) holds for every mode.
int PiecesPerRegion(const DrawModeInfo& m, Prepass prepass, int threads, int width, int height) {
    const int regions = WorkerCount(m.workers), regionRows = std::max(height / 2, 1);
    if (gSplitPieceRows > 0) return std::clamp((regionRows + gSplitPieceRows - 1) / gSplitPieceRows, 1, regionRows);
    const int byWorkers = (kPiecesPerWorker * threads + regions - 1) / regions;
    if (prepass == Prepass::Shadow) return std::clamp(byWorkers, 1, regionRows);
    const int regionWidth = m.workers == WorkerLayout::Quadrants ? std::max(width / 2, 1) : std::max(width, 1);
    const int64_t bytesPerRow =
        int64_t(regionWidth) * 4 * (1 + DepthSlots(m.depth) + (m.clearsSecondDepth ? 1 : 0));
    const int64_t rows = std::max<int64_t>(kPieceCacheBytes / bytesPerRow, 1);
    const int byCache = int((regionRows + rows - 1) / rows);
    return std::clamp(std::max(byCache, byWorkers), 1, regionRows);
}

void DrawSplitTask(const DrawModeInfo& m, int piece) {
    const WorkerBand band = PieceBand(piece);
    TriangleRun runs[kMaxSlices];
    const int runCount = PieceRuns(piece, runs);
    if (gSplit.prepass == Prepass::Shadow) {
        TriangleRun shadows[kMaxSlices];
        const int shadowCount = PieceRuns(piece, shadows, PieceLists::Shadows);
        if (!(gSplit.clear && DrawShadowedBackdropRows(band, shadows, shadowCount))) {
            if (gSplit.clear) ClearRegion(band, m);
            DrawShadowPass(band, shadows, shadowCount);
        }
    } else {
        if (gSplit.clear) ClearRegion(band, m);
        if (gSplit.clear && RegionPrepass(gSplit.prepass)) DepthPrepassIn(gSplit.prepass, band, runs, runCount);
    }
    DispatchSharedTriangles(band, runs, runCount);
    // The glass and weighted pixels still queued reach the picture before the piece is done (every
    // other filler leaves nothing queued, so this costs one test).
    FlushLayerQueue();
}

// Vertices n*slice/slices .. n*(slice+1)/slices - 1: moved to the screen (mode 0's shadow points
// taken on the way, before the centring) when the workers transform, converted into the shared
// table, their positions rounded for the binning and the pre-pass.
void ConvertVertexSlice(int slice, int slices) {
    if (gSplit.transform) {
        const uint64_t n = gMesh.vertexCount;
        const uint32_t first = uint32_t(n * slice / slices), end = uint32_t(n * (slice + 1) / slices);
        TransformVertexRange(first, end);
        RotateVertexNormalRange(first, end);
        if (gSplit.prepass == Prepass::Shadow) ProjectShadowPointRange(first, end);
        ApplyDragPreview(first, end);
        CentreViewVertexRange(first, end);
    }
    ConvertSharedVertexSlice(slice, slices);
    RoundPrepassSlice(slice, slices);
}

// Triangles n*slice/slices .. n*(slice+1)/slices - 1, from the rounded positions of any vertices:
// their pieces, and those of mode 0's shadows.
void BinSlice(int slice, int slices) {
    if (MeshDrawable()) BinTriangleSlice(slice, slices, gMesh.triangles, gMesh.triangleCount, prepassX, prepassY);
    if (gSplit.prepass == Prepass::Shadow) BinShadowSlice(slice, slices);
}

// A triangle's vertices may lie in any slice: all of them are converted first.
void DrawSplitTasks(int workerIndex) {
    const DrawModeInfo& m = ModeInfo(CurrentDrawMode());
    ConvertAllSlices(0, ConvertVertexSlice);
    ConvertAllSlices(1, BinSlice);
    const int pieces = PieceCount();
    for (int t = gSplit.nextTask.fetch_add(1); t < pieces; t = gSplit.nextTask.fetch_add(1)) {
        const int piece = PieceInTurn(t);
        const int64_t start = SteadyNanoseconds();
        DrawSplitTask(m, piece);
        RecordPieceCost(piece, SteadyNanoseconds() - start);
    }
}

}  // namespace

void SetSplitPieceRows(int rows) { gSplitPieceRows = std::max(rows, 0); }

namespace {

// The split workers also transform the vertices (and take mode 0's shadow points from the
// positions before centring) unless something on the frame thread needs the view positions
// before them: the depth pre-passes the frame thread runs when it clears.
bool WorkersTransform(const DrawModeInfo& m, Prepass prepass, bool workersClear) {
    return SplitsWork(m, prepass) &&
           (prepass == Prepass::None || prepass == Prepass::Shadow || (workersClear && RegionPrepass(prepass)));
}

void RunSplitWorkers(const DrawModeInfo& m, Prepass prepass, bool clear, bool transform) {
    const int threads = RenderThreadsFor(m.workers), width = gFrame.renderWidth, height = gFrame.renderHeight;
    gSplit.prepass = prepass;
    gSplit.clear = clear;
    gSplit.transform = transform;
    StartSlices(threads);
    PlanPieces(m.workers, PiecesPerRegion(m, prepass, threads, width, height), width, height, gSplit.slices);
    gSplit.nextTask.store(0);
    RunRenderWorkers(gSplit.workers, DrawSplitTasks);
}

// Mode 20 on RenderThreadsFor(quadrants) workers in two rounds. First each converts its slices of
// the triangle bounds and of the rounded positions, and then they take runs of bands, counting
// their fragments and listing their triangles, and the slices of the peel table. Once the array
// for the total is allocated, they take the bands of the quadrants (a band's rows in one
// quadrant), those with the most work first, each clearing its cells (when the workers clear) and
// filling its pixels' slots and starts before it peels them, so that the cells are in the
// processor's cache when they are drawn. Without an array the frame thread clears instead.
struct PeelPlan {
    int countTasks;
    std::vector<int> countFirst;   // the first band of each count task, and the end after the last
    bool clear;
    std::vector<int> order;   // band-quadrant pieces, band * 2 + side, most work first
    std::atomic<int> nextCount, counted, nextPeel;
    std::atomic<int> stage;   // kCounting, then kPeeling, or kNoArray when there is no array
};
PeelPlan gPeel;
constexpr int kCounting = 0, kPeeling = 1, kNoArray = 2;

WorkerBand PeelPiece(int piece) {
    const int band = piece / 2, side = piece % 2, width = gFrame.renderWidth;
    return {BandRowLo(band), BandRowHi(band), side * (width / 2), side ? width : width / 2, true};
}

uint64_t PieceFragments(int piece) {
    uint64_t n = 0;
    for (int y = BandRowLo(piece / 2), end = BandRowHi(piece / 2); y < end; ++y)
        n += gFragmentRows.count[2 * size_t(y) + size_t(piece % 2)];
    return n;
}

// The work of peeling a piece, in about the cost of one fragment: its fragments and the setting
// up of its band's triangles (a mesh seen edge on packs many small ones into few rows).
uint64_t PieceWork(int piece) { return PieceFragments(piece) + 2 * gPeelBands.triples[size_t(piece)].size() / 3; }

// Count tasks of about equal work by the bands' triangles and fragments of the last frame (the
// view changes little from frame to frame; any cut counts the same), by rows on the first.
// Called before the counts and lists of this frame replace those of the last.
void PlanCountTasks(int tasks) {
    const int bands = gPeelBands.count;
    tasks = std::clamp(tasks, 1, std::max(bands, 1));
    std::vector<uint64_t> work(size_t(bands) + 1, 0);   // work before band b
    for (int b = 0; b < bands; ++b) {
        uint64_t fragments = 0;
        if (gFragmentRows.count.size() == 2 * size_t(gPeelBands.height))
            for (int y = BandRowLo(b); y < BandRowHi(b); ++y)
                fragments += gFragmentRows.count[2 * size_t(y)] + gFragmentRows.count[2 * size_t(y) + 1];
        const size_t triangles = (gPeelBands.triples[2 * size_t(b)].size() + gPeelBands.triples[2 * size_t(b) + 1].size()) / 3;
        work[size_t(b) + 1] = work[size_t(b)] + 1 + fragments / 4 + 2 * triangles;
    }
    gPeel.countTasks = tasks;
    gPeel.countFirst.assign(size_t(tasks) + 1, bands);
    gPeel.countFirst[0] = 0;
    int b = 0;
    for (int t = 1; t < tasks; ++t) {
        const uint64_t cut = work[size_t(bands)] * uint64_t(t) / uint64_t(tasks);
        while (b < bands && work[size_t(b)] < cut) ++b;
        gPeel.countFirst[size_t(t)] = std::max(b, gPeel.countFirst[size_t(t) - 1]);
    }
}

// The pieces by falling work (ties by position), so that the last pieces taken are small.
void OrderPeelPieces() {
    const int pieces = 2 * gPeelBands.count;
    std::vector<std::pair<uint64_t, int>> weighed(static_cast<size_t>(pieces));
    for (int p = 0; p < pieces; ++p) weighed[size_t(p)] = {PieceWork(p), p};
    std::sort(weighed.begin(), weighed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    gPeel.order.resize(size_t(pieces));
    for (int p = 0; p < pieces; ++p) gPeel.order[size_t(p)] = weighed[size_t(p)].second;
}

// Run by the worker that counted last, once every count is in: the array, the scene and the
// order of the pieces, then the others are let go on.
void StartPeeling() {
    if (!ReserveFragmentRows()) {
        gPeel.stage.store(kNoArray, std::memory_order_release);
        return;
    }
    SetPeelScene();
    OrderPeelPieces();
    gPeel.stage.store(kPeeling, std::memory_order_release);
}

void PeelTasks() {
    const FragmentLists lists = CurrentFragmentLists();
    const int pieces = int(gPeel.order.size());
    for (int t = gPeel.nextPeel.fetch_add(1); t < pieces; t = gPeel.nextPeel.fetch_add(1)) {
        const int piece = gPeel.order[size_t(t)];
        const WorkerBand band = PeelPiece(piece);
        // Mode 20 never reads its depth cells, so they are cleared past the cache, which keeps the
        // piece's slots, starts and pixels; the stores are fenced before the worker finishes.
        if (gPeel.clear) ClearRegion(band, ModeInfo(int(DrawMode::DepthPeeling)), DepthStores::PastCache);
        BuildFragmentRows(band);
        const std::vector<uint16_t>& triples = gPeelBands.triples[size_t(piece)];
        if (triples.empty() || !gPeelScene.vertices) continue;
        PeelBand(band, {gPeelScene.vertices, triples.data(), uint32_t(triples.size() / 3)}, lists,
                 gPipeline.rasterTarget);
    }
    _mm_sfence();
}

// Both rounds in one start of the workers: they wait for the last count only as long as the
// counting takes, spinning, then yielding once they have spun for a while on a busy machine.
// The counting needs the bounds and rounded positions of every triangle first; the peel table is
// needed only by the peeling, so its slices are taken after the count tasks, before the peeling.
void CountThenPeel(int) {
    ConvertAllSlices(0, [](int slice, int slices) {
        BuildTriangleBoundsSlice(slice, slices);
        RoundPrepassSlice(slice, slices);
    });
    const int countTasks = gPeel.countTasks, tasks = countTasks + gSplit.slices;
    for (int t = gPeel.nextCount.fetch_add(1); t < tasks; t = gPeel.nextCount.fetch_add(1)) {
        if (t < countTasks)
            CountFragmentBands(gPeel.countFirst[size_t(t)], gPeel.countFirst[size_t(t) + 1], SharedTriangleBounds());
        else
            BuildPeelVertexSlice(t - countTasks, gSplit.slices);
        if (gPeel.counted.fetch_add(1, std::memory_order_acq_rel) + 1 == tasks) StartPeeling();
    }
    int stage = gPeel.stage.load(std::memory_order_acquire);
    for (int spins = 0; stage == kCounting; ++spins, stage = gPeel.stage.load(std::memory_order_acquire)) {
        if (spins < 4096) _mm_pause();
        else std::this_thread::yield();
    }
    if (stage == kPeeling) PeelTasks();
}

void RunPeelWorkers(bool clear) {
    gPeelScene = PeelScene{};
    const int threads = RenderThreadsFor(WorkerLayout::Quadrants);
    if (gPeelBands.height == gFrame.renderHeight) PlanCountTasks(2 * threads);
    SizeFragmentRows();
    if (gPeel.countFirst.empty() || gPeel.countFirst.back() != gPeelBands.count) PlanCountTasks(2 * threads);
    StartSlices(threads);
    gPeel.clear = clear;
    gPeel.nextCount.store(0);
    gPeel.counted.store(0);
    gPeel.nextPeel.store(0);
    gPeel.stage.store(kCounting);
    RunRenderWorkers(threads, CountThenPeel);
    if (gPeel.stage.load() == kNoArray && clear)
        ClearRegion({0, gFrame.renderHeight, 0, gFrame.renderWidth, false}, ModeInfo(int(DrawMode::DepthPeeling)));
}

// The line modes and the float flat mode of the frame-thread layout split by rows when more than
// one render thread is asked for: RenderThreadsFor(layout) workers, each owning its stripes of
// rows, clear their own rows (when the workers clear) and draw in them everything the frame thread
// would draw there. With the default setting they stay on the frame thread alone, and so do the
// nodes always: one pixel per vertex is less work than waking the workers.
bool SplitsFrameThreadWork(const DrawModeInfo& m) {
    return m.workers == WorkerLayout::FrameThread && m.route != Route::Nodes && RenderThreadsFor(m.workers) > 1 &&
           SplitsFrameThreadRows(gFrame.renderHeight);
}

struct FrameThreadSplit {
    int workers;
    bool clear;
};
FrameThreadSplit gFrameThreadSplit;

void DrawFrameThreadStripes(int workerIndex) {
    const int n = gFrameThreadSplit.workers, width = gFrame.renderWidth, height = gFrame.renderHeight;
    if (gFrameThreadSplit.clear)
        for (int row = workerIndex * kSplitStripeRows; row < height; row += n * kSplitStripeRows)
            ClearRegion({row, std::min(row + kSplitStripeRows, height), 0, width, false}, ModeInfo(CurrentDrawMode()));
    DispatchFrameThreadStripes(workerIndex, n);
}

void RunFrameThreadSplit(const DrawModeInfo& m, bool clear) {
    const int stripes = (gFrame.renderHeight + kSplitStripeRows - 1) / kSplitStripeRows;
    gFrameThreadSplit = {std::clamp(RenderThreadsFor(m.workers), 1, std::max(stripes, 1)), clear};
    RunRenderWorkers(gFrameThreadSplit.workers, DrawFrameThreadStripes);
}

}  // namespace

void DepthPrepassIn(Prepass prepass, const WorkerBand& region, const TriangleRun* runs, int runCount) {
    if (!MeshDrawable()) return;
    float* depth = reinterpret_cast<float*>(gFrame.depthBuffer);
    const int width = gFrame.renderWidth, height = gFrame.renderHeight;
    auto walk = [&](uint32_t t) {
        const Triangle& tri = gMesh.triangles[t];
        const int16_t y[3] = {prepassY[tri.i0], prepassY[tri.i1], prepassY[tri.i2]};
        // Rows yA .. yC-1 outside the region: the walk would visit nothing.
        if (std::max({y[0], y[1], y[2]}) <= region.rowLo || std::min({y[0], y[1], y[2]}) >= region.rowHi) return;
        const int16_t x[3] = {prepassX[tri.i0], prepassX[tri.i1], prepassX[tri.i2]};
        const float z[3] = {gMesh.viewVertices[tri.i0].z, gMesh.viewVertices[tri.i1].z, gMesh.viewVertices[tri.i2].z};
        if (prepass == Prepass::Layers) DepthPrepassLayers(x, y, z, depth, width, height, region);
        else DepthPrepassNearest(x, y, z, depth, width, height, region);
    };
    if (!runs) {
        for (uint32_t t = 0; t < gMesh.triangleCount; ++t) walk(t);
        return;
    }
    for (int r = 0; r < runCount; ++r)
        for (uint32_t i = 0; i < runs[r].count; ++i) walk(runs[r].triangles[i]);
}

// ---- frame ----

void RenderFrame() {
    const int mode = CurrentDrawMode();
    const DrawModeInfo& info = ModeInfo(mode);
    const Prepass prepass = ActivePrepass(mode);
    const uint32_t cells = uint32_t(gFrame.renderWidth) * gFrame.renderHeight;

    int64_t mark = SteadyNanoseconds();
    auto endStage = [&mark](FrameStage stage) {
        const int64_t now = SteadyNanoseconds();
        gFrameTimes.stage[stage] = now - mark;
        mark = now;
    };
    gFrameTimes.workers = 0;

    const bool splitsFrameThread = SplitsFrameThreadWork(info);
    const bool workersClear =
        WorkersClear(info, prepass) || (splitsFrameThread && ButtonState(Button::MotionBlur) == OnOff::Off);
    // Mode 20's workers clear the pieces they peel (motion blur reads across them).
    const bool peelClears = prepass == Prepass::Fragments && ButtonState(Button::MotionBlur) == OnOff::Off;
    if (!workersClear && !peelClears) {
        if (ButtonState(Button::MotionBlur) == OnOff::On) BlurScreenBuffer();
        else FillCells(gFrame.screenBuffer, cells, 0);
        const uint32_t depthClear = DepthClearValue(info.depth);
        FillCells(gFrame.depthBuffer, DepthSlots(info.depth) * cells, depthClear);
        if (info.clearsSecondDepth) FillCells(gFrame.secondDepthBuffer, cells, depthClear);
    }
    endStage(kStageClear);

    gPipeline.rotationMatrix = BuildRotationMatrix(gView.angleX, gView.angleY, gView.angleZ);
    const bool workersTransform = WorkersTransform(info, prepass, workersClear);
    if (workersTransform) SetProjectionMatrix();
    else TransformVertices();
    TransformPatchScreenPoints(ButtonState(Button::BezierSurface), gPipeline.projectionMatrix, float(gFrame.centreX),
                               float(gFrame.centreY));
    if (workersTransform) RotateFaceNormals();
    else RotateNormals();
    if (prepass == Prepass::Shadow) {
        if (workersTransform) StartShadowPoints();   // each worker projects its slices' points
        else ProjectShadowPoints();
    }
    if (!workersTransform) {
        ApplyDragPreview(0, gMesh.vertexCount);
        CentreViewVertices();
    }
    PrepareRasterTarget();
    endStage(kStageTransform);

    if (RegionPrepass(prepass) && !workersClear) RoundPrepassSlice(0, 1);   // else each worker rounds a slice
    RunPrepass(workersClear && RegionPrepass(prepass) ? Prepass::None : prepass);
    if (prepass == Prepass::Shadow) PrepareBackdrop(workersClear);
    endStage(kStagePrepass);

    const int workers = WorkerCount(info.workers);
    const WorkerEntry entry = info.threadEntry ? info.threadEntry : DispatchTriangles;
    if (prepass == Prepass::Fragments) RunPeelWorkers(peelClears);
    else if (SplitsWork(info, prepass)) RunSplitWorkers(info, prepass, workersClear, workersTransform);
    else if (splitsFrameThread) RunFrameThreadSplit(info, workersClear);
    else if (workers == 0) entry(0);
    else RunRenderWorkers(workers, entry);

    if (prepass == Prepass::Fragments) ReleaseFragments();
    if (prepass == Prepass::Shadow) EndBackdrop();
    endStage(kStageWorkers);

    if (ButtonState(Button::DrawNormals) != DrawNormals::Off) DrawNormalsOverlay();
    // The area corners are drawn into a cleared PickBuffer, so a corner dragged away cannot be
    // taken at its old place (the Bezier net clears and rewrites its own cells after this).
    if (ButtonState(Button::SetTriArea) == OnOff::On) ClearPickBuffer();
    DrawPatchOverlays();
    if (ButtonState(Button::SetTriArea) == OnOff::On) DrawTriangulationArea();
    DrawSegmentBox(ButtonState(Button::CurrentObject));
    endStage(kStageOverlays);
}
