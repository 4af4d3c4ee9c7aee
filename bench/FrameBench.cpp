// Whole-frame benchmark: RenderFrame at 1520 x 980 on a 64,000-triangle sphere and the sample object.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "BenchMeshes.h"
#include "app/App.h"
#include "app/Input.h"
#include "io/ObjectFiles.h"
#include "material/Material.h"
#include "mesh/Prepare.h"
#include "panel/Panel.h"
#include "pipeline/FrameBuffers.h"
#include "pipeline/Pipeline.h"
#include "raster/Prepass.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

namespace {

// The 64,000-triangle sphere is made here, the same mesh as the peer benchmark's sphere64k; the
// sample object ships with the program.
const char* const kSamplePath = LUMENAR_SOURCE_DIR "/data/sample.3ds";
const char* const kMeshNames[] = {"sphere64k", "sample"};

// The state start-up leaves behind, with mesh 0 (the sphere) or 1 (the sample). False when the sample
// cannot be read.
bool StartLikeTheProgram(int mesh) {
    InitFrameBuffers(1920, 1080);
    ResetAllSubsystems();
    PrepareLightsAtStartUp();
    BuildBumpMap();
    GenerateTexture();
    BuildLightMap();   // start-up leaves the light map black; build it so mode 2 shows a picture
    std::vector<uint8_t> bytes;
    if (mesh == 0) bytes = MakeSphere3ds(200, 161);
    else if (!ReadWholeFile(kSamplePath, &bytes)) return false;
    if (!LoadObjectFromBytes(std::move(bytes))) return false;
    PrepareMesh();
    return true;
}

void BM_RenderFrame(benchmark::State& state) {
    const int mesh = int(state.range(0)), mode = int(state.range(1)), threads = int(state.range(2));
    if (!StartLikeTheProgram(mesh)) {
        state.SkipWithError("cannot load the mesh");
        return;
    }
    SetButtonState(Button::DrawModel, mode);
    SetRenderThreads(threads);
    // The per-stage breakdown: the mean time per frame of each stage, and of the busiest and the
    // idlest worker inside the workers' stage.
    double stage[kStageCount] = {}, busiest = 0, idlest = 0;
    for (auto _ : state) {
        gView.angleY = (gView.angleY + 1) & 255;   // spin so that frames differ
        RenderFrame();
        benchmark::ClobberMemory();
        for (int s = 0; s < kStageCount; ++s) stage[s] += double(gFrameTimes.stage[s]);
        if (gFrameTimes.workers > 0) {
            int64_t hi = gFrameTimes.worker[0], lo = hi;
            for (int k = 1; k < gFrameTimes.workers; ++k) {
                hi = std::max(hi, gFrameTimes.worker[k]);
                lo = std::min(lo, gFrameTimes.worker[k]);
            }
            busiest += double(hi);
            idlest += double(lo);
        }
    }
    const char* const names[kStageCount] = {"clear", "transform", "prepass", "workers", "overlays"};
    auto perFrameMs = [&](double ns) { return benchmark::Counter(ns * 1e-6, benchmark::Counter::kAvgIterations); };
    for (int s = 0; s < kStageCount; ++s) state.counters[names[s]] = perFrameMs(stage[s]);
    state.counters["busiest"] = perFrameMs(busiest);
    state.counters["idlest"] = perFrameMs(idlest);
    state.SetLabel(std::string(kMeshNames[mesh]) + ", " + std::to_string(gMesh.triangleCount) + " triangles");
    SetRenderThreads(-1);
    ResetMesh();
}
// threads -1: the modes' own layouts (2 bands, 4 quadrants, the frame thread); 0: every processor.
BENCHMARK(BM_RenderFrame)
    ->ArgsProduct({{0, 1}, {2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, {-1, 0}})
    ->ArgNames({"mesh", "mode", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The depth pre-passes of the layered modes on their own, on the positions of one rendered frame:
// mode 17's nearest depth (also that of 18), mode 19's four nearest. Region 4: the depth clear and
// one pass over the whole area on one thread; regions 0 to 3: the share of that quadrant's worker
// (the clear of its depth cells and its pass over all triangles), on the calling thread. Without
// the clear every pass after the first would find its depths already stored.
void BM_DepthPrepass(benchmark::State& state) {
    const int mesh = int(state.range(0)), mode = int(state.range(1)), region = int(state.range(2));
    if (!StartLikeTheProgram(mesh)) {
        state.SkipWithError("cannot load the mesh");
        return;
    }
    SetButtonState(Button::DrawModel, mode);
    RenderFrame();   // leaves the centred view positions of the frame
    std::vector<int16_t> x(gMesh.vertexCount), y(gMesh.vertexCount);
    for (uint32_t k = 0; k < gMesh.vertexCount; ++k) RoundScreenPosition(gMesh.viewVertices[k], &x[k], &y[k]);
    const uint32_t cells = uint32_t(gFrame.renderWidth) * gFrame.renderHeight;
    if (region < 4) {
        const WorkerBand band = WorkerBandFor(mode, region, gFrame.renderWidth, gFrame.renderHeight);
        const uint32_t slots = mode == 19 ? 4 : 1, columns = uint32_t(band.colHi - band.colLo);
        for (auto _ : state) {
            for (int row = band.rowLo; row < band.rowHi; ++row)
                FillCells(gFrame.depthBuffer + (size_t(row) * gFrame.renderWidth + band.colLo) * slots,
                          columns * slots, kDepthClearFloatBits);
            DepthPrepassIn(ModeInfo(mode).prepass, band);
            benchmark::ClobberMemory();
        }
        ResetMesh();
        return;
    }
    for (auto _ : state) {
        FillCells(gFrame.depthBuffer, mode == 19 ? 4 * cells : cells, kDepthClearFloatBits);
        for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
            const Triangle& tri = gMesh.triangles[t];
            const int16_t tx[3] = {x[tri.i0], x[tri.i1], x[tri.i2]}, ty[3] = {y[tri.i0], y[tri.i1], y[tri.i2]};
            const float tz[3] = {gMesh.viewVertices[tri.i0].z, gMesh.viewVertices[tri.i1].z,
                                 gMesh.viewVertices[tri.i2].z};
            float* depth = reinterpret_cast<float*>(gFrame.depthBuffer);
            if (mode == 19) DepthPrepassLayers(tx, ty, tz, depth, gFrame.renderWidth, gFrame.renderHeight);
            else DepthPrepassNearest(tx, ty, tz, depth, gFrame.renderWidth, gFrame.renderHeight);
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(kMeshNames[mesh]) + ", " + std::to_string(gMesh.triangleCount) + " triangles");
    ResetMesh();
}
BENCHMARK(BM_DepthPrepass)
    ->ArgsProduct({{0, 1}, {17, 19}, {4, 0, 1, 2, 3}})
    ->ArgNames({"mesh", "mode", "region"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The stages of mode 20's fragment preparation on the frame thread, each on its own, at the pose
// of one drawn frame: counting the fragments of every triangle, summing the counts, filling the
// array, building the start table.
void BM_FragmentPreparation(benchmark::State& state) {
    const int mesh = int(state.range(0)), stage = int(state.range(1));
    if (!StartLikeTheProgram(mesh)) {
        state.SkipWithError("cannot load the mesh");
        return;
    }
    SetButtonState(Button::DrawModel, 20);
    RenderFrame();   // leaves the centred view vertices and this pose's counts behind
    const uint32_t cells = uint32_t(gFrame.renderWidth) * uint32_t(gFrame.renderHeight);
    std::vector<int16_t> x(gMesh.vertexCount), y(gMesh.vertexCount);
    for (uint32_t i = 0; i < gMesh.vertexCount; ++i) RoundScreenPosition(gMesh.viewVertices[i], &x[i], &y[i]);
    const uint64_t total = SumFragmentCounts();
    std::vector<float> slots(total);
    for (auto _ : state) {
        switch (stage) {
        case 0:
            FillCells(gFrame.fragmentCounts, cells / 4, 0);
            for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
                const Triangle& tri = gMesh.triangles[t];
                const int16_t tx[3] = {x[tri.i0], x[tri.i1], x[tri.i2]}, ty[3] = {y[tri.i0], y[tri.i1], y[tri.i2]};
                CountFragments(tx, ty, gFrame.fragmentCounts, gFrame.renderWidth, gFrame.renderHeight);
            }
            break;
        case 1: benchmark::DoNotOptimize(SumFragmentCounts()); break;
        case 2: FillCells(slots.data(), uint32_t(total), kFragmentFillBits); break;
        default: BuildFragmentStarts(gFrame.fragmentCounts, gFrame.secondDepthBuffer, cells);
        }
        benchmark::ClobberMemory();
    }
    static const char* const kStages[] = {"count", "sum", "fill", "starts"};
    state.SetLabel(std::string(kMeshNames[mesh]) + ", " + kStages[stage] + ", " + std::to_string(total) + " fragments");
    ResetMesh();
}
// Mode 0's pass alone over the whole area on one thread: the clear (without it the backdrop
// would fail the depth test from the second round on), shadow points, backdrop, mask clear and
// the shadow of every triangle, at the pose of one drawn frame (a frame splits it over two bands
// and copies the kept backdrop in place of clear and backdrop).
void BM_ShadowPass(benchmark::State& state) {
    const int mesh = int(state.range(0));
    if (!StartLikeTheProgram(mesh)) {
        state.SkipWithError("cannot load the mesh");
        return;
    }
    SetButtonState(Button::DrawModel, 0);
    RenderFrame();
    TransformVertices();   // the view positions before centring, as the pass sees them
    PrepareRasterTarget();
    const WorkerBand whole{0, gFrame.renderHeight, 0, gFrame.renderWidth, false};
    const uint32_t cells = uint32_t(gFrame.renderWidth) * uint32_t(gFrame.renderHeight);
    for (auto _ : state) {
        FillCells(gFrame.screenBuffer, cells, 0);
        FillCells(gFrame.depthBuffer, cells, DepthClearValue(DepthKind::Integer));
        ProjectShadowPoints();
        DrawShadowPass(whole);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kMeshNames[mesh]);
    ResetMesh();
}
BENCHMARK(BM_ShadowPass)->Arg(0)->Arg(1)->ArgName("mesh")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_FragmentPreparation)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->ArgNames({"mesh", "stage"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
