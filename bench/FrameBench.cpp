// Whole-frame benchmark: RenderFrame at 1520 x 980 on a 64,000-triangle sphere and the sample object.
#include <benchmark/benchmark.h>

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
#include "pipeline/Pipeline.h"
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
    const int mesh = int(state.range(0)), mode = int(state.range(1));
    if (!StartLikeTheProgram(mesh)) {
        state.SkipWithError("cannot load the mesh");
        return;
    }
    SetButtonState(Button::DrawModel, mode);
    for (auto _ : state) {
        gView.angleY = (gView.angleY + 1) & 255;   // spin so that frames differ
        RenderFrame();
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(kMeshNames[mesh]) + ", " + std::to_string(gMesh.triangleCount) + " triangles");
    ResetMesh();
}
BENCHMARK(BM_RenderFrame)
    ->ArgsProduct({{0, 1}, {2, 1, 3, 4, 5, 6, 7, 8, 10, 15, 16}})
    ->ArgNames({"mesh", "mode"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
