// Frame driver: clears, transforms, pre-passes, the render workers and the overlays of one frame.
//
// Sections: state | raster target | motion blur | fragments | frame
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <emmintrin.h>
#include <thread>
#include <utility>

#include "base/Base.h"
#include "material/Material.h"
#include "pipeline/FrameBuffers.h"
#include "pipeline/DrawModes.h"
#include "pipeline/Overlays.h"
#include "pipeline/Pipeline.h"
#include "raster/Prepass.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include "mesh/MeshEdit.h"
#include "shapes/PatchObjects.h"
#include "pipeline/ShapeOverlays.h"

PipelineState gPipeline;
ViewState gView;

// ---- state ----

void ResetPipeline() {
    std::free(gPipeline.fragmentArray);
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
        gPipeline.fragmentArray = static_cast<float*>(std::malloc(size_t(total) * sizeof(float)));
    if (gPipeline.fragmentArray) return true;
    // Shown once, not on every frame that cannot get the array.
    if (total > 0 && !gPipeline.memoryFailShown) {
        gPipeline.memoryFailShown = true;
        gPipeline.memoryFailPending = true;   // the main loop shows "Memory fail." after the frame
    }
    return false;
}

// Sixteen pixels at a time where none has a fragment (most of the background), one by one elsewhere.
void BuildFragmentStarts(const uint8_t* counts, uint32_t* starts, uint32_t pixelCount) {
    uint32_t position = 0, i = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= pixelCount; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(c, zero)) == 0xFFFF) {
            for (int j = 0; j < 4; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(starts + i) + j, zero);
            continue;
        }
        for (uint32_t j = i; j < i + 16; ++j) {
            const uint32_t n = counts[j];
            starts[j] = n > 0 ? position + 1 : 0;
            position += n;
        }
    }
    for (; i < pixelCount; ++i) {
        const uint32_t n = counts[i];
        starts[i] = n > 0 ? position + 1 : 0;
        position += n;
    }
}

namespace {

// Screen positions and float depths of one triangle, as the dispatcher rounds them.
struct PrepassTriangle {
    int16_t x[3], y[3];
    float z[3];
};

PrepassTriangle PrepassVertices(const Triangle& t) {
    PrepassTriangle p;
    const uint16_t index[3] = {t.i0, t.i1, t.i2};
    for (int j = 0; j < 3; ++j) {
        const Vec3f& v = gMesh.viewVertices[index[j]];
        RoundScreenPosition(v, &p.x[j], &p.y[j]);
        p.z[j] = v.z;
    }
    return p;
}

bool MeshDrawable() { return gMesh.triangles && gMesh.viewVertices; }

}  // namespace

// What the depth-peeling threads walk: one screen vertex per mesh vertex and the triangles. Set
// with the fragment tables; empty in a frame without them.
PeelScene gPeelScene;

// Counts, allocates and fills the fragment array and the start table. With no fragments, or when
// the allocation fails, no array exists and every count and start is 0, so nothing names a slot.
void PrepareFragments() {
    gPeelScene = PeelScene{};
    const uint32_t cells = uint32_t(gFrame.renderWidth) * gFrame.renderHeight;
    FillCells(gFrame.fragmentCounts, cells / 4, 0);
    if (MeshDrawable()) {
        for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
            const PrepassTriangle p = PrepassVertices(gMesh.triangles[t]);
            CountFragments(p.x, p.y, gFrame.fragmentCounts, gFrame.renderWidth, gFrame.renderHeight);
        }
    }
    const uint64_t total = SumFragmentCounts();
    if (!ReserveFragments(total)) {
        gPipeline.fragmentTotal = 0;
        FillCells(gFrame.fragmentCounts, cells / 4, 0);
        FillCells(gFrame.secondDepthBuffer, cells, 0);
        return;
    }
    gPipeline.fragmentTotal = uint32_t(total);   // at most kMaxFragmentTotal
    FillCells(gPipeline.fragmentArray, uint32_t(total), kFragmentFillBits);
    BuildFragmentStarts(gFrame.fragmentCounts, gFrame.secondDepthBuffer, cells);
    static_assert(sizeof(Triangle) == 3 * sizeof(uint16_t), "a triangle is three 16-bit indices");
    if (MeshDrawable()) gPeelScene = {BuildPeelVertexTable(), &gMesh.triangles[0].i0, gMesh.triangleCount};
}

void RunPeelQuadrant(int quadrant) {
    _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
    const FragmentLists lists{gFrame.fragmentCounts, gFrame.secondDepthBuffer, gPipeline.fragmentArray};
    PeelQuadrant(quadrant, gPeelScene, lists, gPipeline.rasterTarget);
}

void ReleaseFragments() {
    std::free(gPipeline.fragmentArray);
    gPipeline.fragmentArray = nullptr;
}

namespace {

// The element being dragged in an edit view is shown at the pointer before the drag ends.
void ApplyDragPreview() {
    if (!gMeshEdit.dragPreviewActive || gMeshEdit.dragTarget != PickTarget::Mesh || !gMesh.viewVertices) return;
    const float dx = float(gMeshEdit.editDragCurrent[0] - gMeshEdit.editDragStart[0]);
    const float dy = float(gMeshEdit.editDragCurrent[1] - gMeshEdit.editDragStart[1]);
    const int count = std::clamp(gMeshEdit.dragVertexCount, 0, 3);
    for (int i = 0; i < count; ++i) {
        const uint16_t v = gMeshEdit.dragVertices[i];
        if (v >= gMesh.vertexCount) continue;   // a selection left over from a previous mesh
        gMesh.viewVertices[v].x += dx;
        gMesh.viewVertices[v].y += dy;
    }
}

// Screen positions of every vertex for the depth pre-passes, rounded once per frame on the frame
// thread before the workers start; the workers only read them. 16-bit indices cannot pass the end.
int16_t prepassX[65536], prepassY[65536];

void RoundPrepassPositions() {
    if (!gMesh.viewVertices) return;
    for (uint32_t k = 0; k < gMesh.vertexCount; ++k) RoundScreenPosition(gMesh.viewVertices[k], &prepassX[k], &prepassY[k]);
}

// The passes after centring; the shadow pass runs before it. The depth passes run here only
// when the frame thread clears; otherwise each worker runs them over its region.
void RunPrepass(Prepass prepass) {
    switch (prepass) {
    case Prepass::Nearest:
    case Prepass::Layers: DepthPrepassIn(prepass, {0, gFrame.renderHeight, 0, gFrame.renderWidth, false}); break;
    case Prepass::Fragments: PrepareFragments(); break;
    case Prepass::None:
    case Prepass::Shadow: break;
    }
}

// Motion blur reads across the workers' regions, so it keeps the clear on the frame thread.
bool WorkersClear(const DrawModeInfo& m) {
    return m.workersClear && ButtonState(Button::MotionBlur) == OnOff::Off;
}

// The same cells get the same values as from the frame thread's clear, one region per worker.
void ClearRegion(const WorkerBand& band, const DrawModeInfo& m) {
    const int width = gFrame.renderWidth;
    const uint32_t columns = uint32_t(band.colHi - band.colLo), depthClear = DepthClearValue(m.depth);
    const uint32_t slots = uint32_t(DepthSlots(m.depth));
    for (int y = band.rowLo; y < band.rowHi; ++y) {
        const size_t start = size_t(y) * width + band.colLo;
        FillCells(gFrame.screenBuffer + start, columns, 0);
        FillCells(gFrame.depthBuffer + start * slots, columns * slots, depthClear);
        if (m.clearsSecondDepth) FillCells(gFrame.secondDepthBuffer + start, columns, depthClear);
    }
}

// A plain triangle mode (the dispatcher's filler, no pre-pass) in a banded layout is drawn by
// RenderThreadsFor(layout) workers: they first convert the vertices together into one shared table,
// then each takes row pieces of the regions until none is left, clearing each piece first when the
// workers clear. With more workers than the layout's regions there are two pieces per worker, so
// that on a busy machine the workers that run take over the pieces of one that waits for a
// processor. A piece is drawn whole by one worker, so the picture does not depend on who takes it.
struct SplitPlan {
    WorkerLayout layout;
    int tasks, workers;
    bool clear;
    std::atomic<int> converted;   // workers whose slice of the shared table is written
    std::atomic<int> nextTask;    // the first piece no worker has taken
};
SplitPlan gSplit;

// Every worker's slice is in the table before any worker reads it. The wait is short (the slices
// are even), so it spins, yielding once it has spun for a while on a busy machine.
void WaitForAllSlices() {
    gSplit.converted.fetch_add(1, std::memory_order_acq_rel);
    for (int spins = 0; gSplit.converted.load(std::memory_order_acquire) < gSplit.workers; ++spins) {
        if (spins < 4096) _mm_pause();
        else std::this_thread::yield();
    }
}

bool SplitsWork(const DrawModeInfo& m, Prepass prepass) {
    return m.route == Route::Triangles && !m.threadEntry && prepass == Prepass::None &&
           m.workers != WorkerLayout::FrameThread;
}

void DrawSplitTasks(int workerIndex) {
    const DrawModeInfo& m = ModeInfo(CurrentDrawMode());
    ConvertSharedVertexSlice(workerIndex, gSplit.workers);
    WaitForAllSlices();
    for (int t = gSplit.nextTask.fetch_add(1); t < gSplit.tasks; t = gSplit.nextTask.fetch_add(1)) {
        const WorkerBand band = SplitBand(gSplit.layout, t, gSplit.tasks, gFrame.renderWidth, gFrame.renderHeight);
        if (gSplit.clear) ClearRegion(band, m);
        DispatchSharedTriangles(band);
    }
}

void RunSplitWorkers(const DrawModeInfo& m, bool clear) {
    const int threads = RenderThreadsFor(m.workers);
    gSplit.layout = m.workers;
    const int regions = WorkerCount(m.workers);
    gSplit.tasks = threads > regions ? 2 * threads : regions;
    gSplit.workers = threads;
    gSplit.clear = clear;
    gSplit.converted.store(0);
    gSplit.nextTask.store(0);
    RunRenderWorkers(gSplit.workers, DrawSplitTasks);
}

// Mode 0's backdrop and shadows go in the same way: each worker draws them in its own rows after
// the clear and before the mesh, the same cells in the same order as one pass over the whole area.
void ClearAndDispatch(int workerIndex) {
    const int mode = CurrentDrawMode();
    const DrawModeInfo& info = ModeInfo(mode);
    const WorkerBand band = WorkerBandFor(mode, workerIndex, gFrame.renderWidth, gFrame.renderHeight);
    if (!CopyBackdropRows(band)) ClearRegion(band, info);
    if (RegionPrepass(ActivePrepass(mode))) DepthPrepassIn(ActivePrepass(mode), band);
    (info.threadEntry ? info.threadEntry : DispatchTriangles)(workerIndex);
}

}  // namespace

void DepthPrepassIn(Prepass prepass, const WorkerBand& region) {
    if (!MeshDrawable()) return;
    float* depth = reinterpret_cast<float*>(gFrame.depthBuffer);
    const int width = gFrame.renderWidth, height = gFrame.renderHeight;
    for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
        const Triangle& tri = gMesh.triangles[t];
        const int16_t y[3] = {prepassY[tri.i0], prepassY[tri.i1], prepassY[tri.i2]};
        // Rows yA .. yC-1 outside the region: the walk would visit nothing.
        if (std::max({y[0], y[1], y[2]}) <= region.rowLo || std::min({y[0], y[1], y[2]}) >= region.rowHi) continue;
        const int16_t x[3] = {prepassX[tri.i0], prepassX[tri.i1], prepassX[tri.i2]};
        const float z[3] = {gMesh.viewVertices[tri.i0].z, gMesh.viewVertices[tri.i1].z, gMesh.viewVertices[tri.i2].z};
        if (prepass == Prepass::Layers) DepthPrepassLayers(x, y, z, depth, width, height, region);
        else DepthPrepassNearest(x, y, z, depth, width, height, region);
    }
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

    const bool workersClear = WorkersClear(info);
    if (!workersClear) {
        if (ButtonState(Button::MotionBlur) == OnOff::On) BlurScreenBuffer();
        else FillCells(gFrame.screenBuffer, cells, 0);
        const uint32_t depthClear = DepthClearValue(info.depth);
        FillCells(gFrame.depthBuffer, DepthSlots(info.depth) * cells, depthClear);
        if (info.clearsSecondDepth) FillCells(gFrame.secondDepthBuffer, cells, depthClear);
    }
    endStage(kStageClear);

    gPipeline.rotationMatrix = BuildRotationMatrix(gView.angleX, gView.angleY, gView.angleZ);
    TransformVertices();
    TransformPatchScreenPoints(ButtonState(Button::BezierSurface), gPipeline.projectionMatrix, float(gFrame.centreX),
                               float(gFrame.centreY));
    RotateNormals();
    if (prepass == Prepass::Shadow) ProjectShadowPoints();
    ApplyDragPreview();
    CentreViewVertices();
    PrepareRasterTarget();
    endStage(kStageTransform);

    if (RegionPrepass(prepass)) RoundPrepassPositions();
    RunPrepass(workersClear && RegionPrepass(prepass) ? Prepass::None : prepass);
    if (prepass == Prepass::Shadow) PrepareBackdrop(workersClear);
    endStage(kStagePrepass);

    const int workers = WorkerCount(info.workers);
    const WorkerEntry entry = info.threadEntry ? info.threadEntry : DispatchTriangles;
    if (SplitsWork(info, prepass)) RunSplitWorkers(info, workersClear);
    else if (workers == 0) entry(0);
    else RunRenderWorkers(workers, workersClear ? ClearAndDispatch : entry);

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
