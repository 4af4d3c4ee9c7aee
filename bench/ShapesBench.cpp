// The shape generators and the profile editor drawing: each profile rebuild runs on every drag
// message and the editor on every frame while it is shown; the patch objects include their weld.
#include <benchmark/benchmark.h>

#include <cstring>

#include "app/App.h"
#include "pipeline/FrameBuffers.h"
#include "mesh/Prepare.h"
#include "panel/Panel.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include "shapes/PatchObjects.h"
#include "shapes/Profile.h"
#include "shapes/ProfileEditor.h"
#include "shapes/ProfileSurfaces.h"
#include "shapes/Solids.h"

namespace {

void StartShapes() {
    InitFrameBuffers(1920, 1080);
    ResetAllSubsystems();
    const int16_t points[8][2] = {{200, 40},  {300, 80},  {150, 160}, {260, 190},
                                  {240, 220}, {330, 260}, {180, 320}, {280, 380}};
    std::memcpy(gProfile.points, points, sizeof points);
    gProfile.segmentParameters[0][0] = 30;
    gProfile.segmentParameters[1][1] = 70;
}

// Argument 1 = 0: one drag message's work, the editor redrawn and the object rebuilt; 1: a
// "cur object" press, the rebuild followed by the whole preparation.
void BM_ProfileObject(benchmark::State& state) {
    StartShapes();
    const int source = int(state.range(0));
    const bool press = state.range(1) != 0;
    for (auto _ : state) {
        DrawProfileEditor(gPanel.editorImage);
        RunProfileGenerator(source);
        if (press) PrepareMesh();
        benchmark::DoNotOptimize(gMesh.edges);
    }
    ResetMesh();
}
BENCHMARK(BM_ProfileObject)
    ->ArgsProduct({{ObjectSource::Revolved, ObjectSource::Pipe, ObjectSource::RevolvedPipe}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_DrawProfileEditor(benchmark::State& state) {
    StartShapes();
    for (auto _ : state) {
        DrawProfileEditor(gPanel.editorImage);
        benchmark::DoNotOptimize(gPanel.editorImage[0]);
    }
}
BENCHMARK(BM_DrawProfileEditor)->Unit(benchmark::kMicrosecond);

void BM_Solid(benchmark::State& state) {
    StartShapes();
    for (auto _ : state) {
        if (state.range(0) == 0) BuildHeart();
        else BuildTetrahedron();
        PrepareMesh();
        benchmark::DoNotOptimize(gMesh.vertices);
    }
    ResetMesh();
}
BENCHMARK(BM_Solid)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// "pot" (1), "cup" (2), "spoo" (3) at "set ap tol" "1" (the widest patch weld), everything included.
void BM_PatchObject(benchmark::State& state) {
    StartShapes();
    for (auto _ : state) {
        BuildPatchObject(int(state.range(0)), 0);
        benchmark::DoNotOptimize(gMesh.edges);
    }
    ResetMesh();
}
BENCHMARK(BM_PatchObject)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
