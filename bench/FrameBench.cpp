// Whole-frame benchmark: RenderFrame at 1520 x 980 on a 64,000-triangle sphere and the sample object.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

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

// The sphere is made by the peer benchmark's mesh script; the sample object ships with the program.
const char* const kMeshPaths[] = {"/tmp/meshes/sphere64k.3ds", LUMENAR_SOURCE_DIR "/data/sample.3ds"};
const char* const kMeshNames[] = {"sphere64k", "sample"};

// The state start-up leaves behind, with the object read from path. False when the file is missing.
bool StartLikeTheProgram(const char* path) {
    InitFrameBuffers(1920, 1080);
    ResetAllSubsystems();
    PrepareLightsAtStartUp();
    BuildBumpMap();
    GenerateTexture();
    BuildLightMap();   // start-up leaves the light map black; build it so mode 2 shows a picture
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes) || !LoadObjectFromBytes(std::move(bytes))) return false;
    PrepareMesh();
    return true;
}

void BM_RenderFrame(benchmark::State& state) {
    const int mesh = int(state.range(0)), mode = int(state.range(1));
    if (!StartLikeTheProgram(kMeshPaths[mesh])) {
        state.SkipWithError((std::string(kMeshPaths[mesh]) + " is not there").c_str());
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
