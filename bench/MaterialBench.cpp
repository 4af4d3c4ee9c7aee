// Speed of the texture, bump map and light map builders, which run on button presses.
#include <benchmark/benchmark.h>
#include "material/Material.h"
#include "scene/ControlTable.h"

namespace {

// Called ahead of the timing loop, so none of this is measured. The button states are set after
// ResetControlTable, so that the reset cannot undo them, and before GenerateTexture, so that the
// texture is made with Stripes chosen.
void SetUpMaterial(int bumps)
{
    ResetMaterial();
    ResetControlTable();
    SetButtonState(Button::Bumps, bumps);
    SetButtonState(Button::Texture, TextureKind::Stripes);
    GenerateTexture();
    PrepareLightsAtStartUp();
}

void BM_BuildBumpMapRandom(benchmark::State& state)
{
    SetUpMaterial(Bumps::Random);
    for (auto _ : state) {
        BuildBumpMap();
        // Using one cell from the middle of the map makes the compiler treat the result as needed;
        // the other benchmarks here do the same with their own arrays.
        benchmark::DoNotOptimize(gMaterial.bumpMap[kImageCells / 2]);
    }
}
BENCHMARK(BM_BuildBumpMapRandom)->Unit(benchmark::kMillisecond);

void BM_BuildBumpMapFromTexture(benchmark::State& state)
{
    // The stripes texture is already in place when the loop starts, so the time covers the bump
    // map alone and not the making of its source.
    SetUpMaterial(Bumps::FromTexture);
    for (auto _ : state) {
        BuildBumpMap();
        benchmark::DoNotOptimize(gMaterial.bumpMap[kImageCells / 2]);
    }
}
BENCHMARK(BM_BuildBumpMapFromTexture)->Unit(benchmark::kMillisecond);

void BM_BuildLightMap(benchmark::State& state)
{
    SetUpMaterial(Bumps::Random);
    for (auto _ : state) {
        BuildLightMap();
        benchmark::DoNotOptimize(gMaterial.lightMap[kImageCells / 2]);
    }
}
BENCHMARK(BM_BuildLightMap)->Unit(benchmark::kMillisecond);

void BM_BuildEnvironmentMap(benchmark::State& state)
{
    SetUpMaterial(Bumps::Random);
    for (auto _ : state) {
        BuildEnvironmentMap();
        benchmark::DoNotOptimize(gMaterial.environmentMap[kImageCells / 2]);
    }
}
BENCHMARK(BM_BuildEnvironmentMap)->Unit(benchmark::kMillisecond);

void BM_GenerateTexture(benchmark::State& state)
{
    // The setup has already generated the texture once, so each timed pass makes it again over an
    // existing one.
    SetUpMaterial(Bumps::Random);
    for (auto _ : state) {
        GenerateTexture();
        benchmark::DoNotOptimize(gMaterial.textureImage[kImageCells / 2]);
    }
}
BENCHMARK(BM_GenerateTexture)->Unit(benchmark::kMillisecond);

} // namespace
