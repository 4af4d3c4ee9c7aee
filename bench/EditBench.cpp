// Edit-state benchmarks at 1520 x 980: a main-loop frame with the mesh handles (PickBuffer clear
// included) on the 64,000-triangle sphere, the long pipe's edit view, and "calc" of the largest tube.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchMeshes.h"
#include "app/App.h"
#include "io/ObjectFiles.h"
#include "material/Material.h"
#include "mesh/Prepare.h"
#include "panel/Panel.h"
#include "pipeline/EditViews.h"
#include "pipeline/Overlays.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include "shapes/LongPipe.h"

namespace {

bool StartWithSphere() {
    InitFrameBuffers(1920, 1080);
    ResetAllSubsystems();
    PrepareLightsAtStartUp();
    BuildBumpMap();
    GenerateTexture();
    BuildLightMap();   // mode 2 reads it
    if (!LoadObjectFromBytes(MakeSphere3ds(200, 161))) return false;
    PrepareMesh();
    return true;
}

// Main-loop steps 1 and 2 in a draw mode (16, the initial one, or 2): the frame, then, unless
// "edit mesh." is "off" (the peer in the same run), the cleared PickBuffer and the handles. State 4
// is the long pipe's edit view in place of the frame.
void BM_EditFrame(benchmark::State& state) {
    if (!StartWithSphere()) {
        state.SkipWithError("cannot load the sphere");
        return;
    }
    const int edit = int(state.range(0));
    const bool longPipe = edit == 4;
    SetButtonState(Button::DrawModel, int(state.range(1)));
    if (longPipe) {
        SetButtonState(Button::LongPipe, LongPipe::Edit);
        FitLongPipeControlPoints();
    } else {
        SetButtonState(Button::EditMesh, edit);
    }
    for (auto _ : state) {
        if (longPipe) {
            DrawLongPipeEditView(gPanel.longPipeSamples);
        } else {
            RenderFrame();
            if (edit != EditMesh::Off) {
                ClearPickBuffer();
                DrawMeshHandles();
            }
        }
        benchmark::ClobberMemory();
    }
    static const char* const kNames[] = {"off (frame only)", "vert", "face", "edge", "long pipe edit view"};
    state.SetLabel(kNames[edit]);
    ResetMesh();
}
BENCHMARK(BM_EditFrame)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {16, 2}})
    ->ArgNames({"edit", "mode"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The handles alone over one drawn frame: the PickBuffer clear and DrawMeshHandles.
void BM_MeshHandles(benchmark::State& state) {
    if (!StartWithSphere()) {
        state.SkipWithError("cannot load the sphere");
        return;
    }
    SetButtonState(Button::EditMesh, int(state.range(0)));
    RenderFrame();
    for (auto _ : state) {
        ClearPickBuffer();
        DrawMeshHandles();
        benchmark::ClobberMemory();
    }
    ResetMesh();
}
BENCHMARK(BM_MeshHandles)->DenseRange(1, 3)->ArgName("edit")->Unit(benchmark::kMillisecond)->UseRealTime();

// "calc" at the largest polygon and quality: n = 11, "Bspl", q = 16 (496 rings), with the
// preparation of the mesh that follows it.
void BM_LongPipeCalc(benchmark::State& state) {
    if (!StartWithSphere()) {
        state.SkipWithError("cannot load the sphere");
        return;
    }
    SetButtonState(Button::LongPipeSegments, 3);
    SetButtonState(Button::LongPipeCurve, 1);
    gPanel.longPipeSamples = 16;
    SetUpLongPipeControlPoints();
    FitLongPipeControlPoints();
    DrawLongPipeEditView(gPanel.longPipeSamples);
    for (auto _ : state) {
        if (BuildLongPipeMesh(gFrame.curveSamples, gLongPipe.sampleCount, gPanel.longPipeSamples)) PrepareMesh();
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(gMesh.vertexCount) + " vertices, " + std::to_string(gMesh.triangleCount) + " triangles");
    ResetMesh();
}
BENCHMARK(BM_LongPipeCalc)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
