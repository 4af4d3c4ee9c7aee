// Filler benchmarks: a 64,000-triangle sphere at 1520 x 980 drawn by each integer-depth filler, and short spans.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "material/Material.h"
#include "pipeline/Pipeline.h"
#include "raster/Raster.h"

namespace {

// Measures fillers on a sphere, plus one benchmark of very flat triangles. Scene owns the mesh,
// the buffers and a RasterTarget pointing into them, and SharedScene() builds it once for all
// benchmarks. The frame helpers share one pattern: clear with the timer paused, then call DrawBand
// for one half of the picture or both, on one thread or two. DrawBand walks the complete triangle
// list each time and leaves it to the filler to keep to the band. The path benchmark also changes
// the process-wide shading path and resets it at the end.
constexpr int kWidth = 1520, kHeight = 980;

struct Scene {
    std::vector<ScreenVertex> vertices;
    std::vector<int> triangles;   // three vertex indices each, in mesh order
    std::vector<uint32_t> screen, depth, texture;
    // Points into the vectors above, so they must keep their size and the scene must not be copied
    // after construction.
    RasterTarget target;

    Scene() : screen(size_t(kWidth) * kHeight), depth(size_t(kWidth) * kHeight), texture(kImageCells) {
        // 200 x 160 quads of a latitude-longitude sphere of radius H/2: 64,000 triangles, both
        // hemispheres drawn as the renderer draws them (no culling).
        const int columns = 200, rows = 160;
        const double radius = kHeight / 2.0, pi = 3.14159265358979323846;
        for (int i = 0; i <= rows; ++i)
            for (int j = 0; j <= columns; ++j) {
                const double theta = pi * i / rows, phi = 2 * pi * j / columns;
                // Row 0 has ny = 1 and lands at y 980, the bottom edge, so the mesh runs from the
                // bottom of the picture to the top.
                const double nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta), nz = std::sin(theta) * std::sin(phi);
                ScreenVertex v{};
                v.x = int16_t(std::lrint(kWidth / 2.0 + radius * nx));
                v.y = int16_t(std::lrint(kHeight / 2.0 + radius * ny));
                v.z = int16_t(std::lrint(radius * nz));
                // Each colour channel maps a normal component from -1..1 to 0..255; red is
                // reversed, so nz = -1 gives 255.
                v.b = uint16_t(std::lrint(127.5 + 127.5 * nx));
                v.g = uint16_t(std::lrint(127.5 + 127.5 * ny));
                v.r = uint16_t(std::lrint(127.5 - 127.5 * nz));
                // Texture coordinates follow the grid, not the position: column 0 gets 0, column
                // 100 gets 256 and column 200 gets 511. This is why the seam needs its own
                // vertices, with the same place but a different u.
                v.u = int16_t(std::lrint(511.0 * j / columns));
                v.v = int16_t(std::lrint(511.0 * i / rows));
                vertices.push_back(v);
            }
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j) {
                // q is the vertex one row after p, 201 entries further on: i = 1, j = 0 gives p =
                // 201 and q = 402. The two triangles share the edge from q to p + 1.
                const int p = i * (columns + 1) + j, q = p + columns + 1;
                triangles.insert(triangles.end(), {p, q, p + 1, p + 1, q, q + 1});
            }
        // The product wraps modulo 2^32 to a repeatable scatter of colours. The OR keeps each of
        // the low three bytes at 64 or more, so no texel equals the cleared screen's 0.
        for (int k = 0; k < kImageCells; ++k) texture[k] = uint32_t(k * 2654435761u) | 0x00404040u;
        // The second depth buffer, environment, bump map and lights are null, so a filler that
        // reads any of them cannot be used with this scene.
        target = RasterTarget{screen.data(), depth.data(), nullptr, kWidth, kHeight, texture.data(),
                              texture.data(), nullptr, nullptr, nullptr};
    }
    void Clear() {
        std::fill(screen.begin(), screen.end(), 0u);
        std::fill(depth.begin(), depth.end(), kDepthClearInteger);
    }
    // Const for the scene's members, yet it writes pixels through the target's pointers. Two
    // threads may call it together as long as their k differs, since the bands do not overlap.
    void DrawBand(TriangleFiller fill, int k) const {
        // k is 0 or 1: rows 0 to 490, or 490 to 980, over the full width.
        const WorkerBand band{k * kHeight / 2, (k + 1) * kHeight / 2, 0, kWidth, false};
        const ScreenVertex* v = vertices.data();
        for (size_t t = 0; t < triangles.size(); t += 3)
            fill(&v[triangles[t]], &v[triangles[t + 1]], &v[triangles[t + 2]], band, target, 0x00808080u);
    }
};

Scene& SharedScene() {
    static Scene scene;
    return scene;
}

// One frame as the two render workers draw it: each thread walks every triangle in its own band.
void DrawFrameTwoWorkers(benchmark::State& state, TriangleFiller fill) {
    Scene& scene = SharedScene();
    for (auto _ : state) {
        state.PauseTiming();
        scene.Clear();
        state.ResumeTiming();
        // The second band gets a new thread while the caller draws the first, so the measured time
        // includes starting and joining that thread.
        std::thread lower([&] { scene.DrawBand(fill, 1); });
        scene.DrawBand(fill, 0);
        // Must come before the next iteration's Clear, which writes the same buffers.
        lower.join();
        benchmark::DoNotOptimize(scene.screen.data());
    }
    state.counters["triangles"] = double(scene.triangles.size() / 3);
}

// Both bands on one thread: the total work of a frame.
void DrawFrameOneThread(benchmark::State& state, TriangleFiller fill) {
    Scene& scene = SharedScene();
    for (auto _ : state) {
        state.PauseTiming();
        scene.Clear();
        state.ResumeTiming();
        scene.DrawBand(fill, 0);
        scene.DrawBand(fill, 1);
        benchmark::DoNotOptimize(scene.screen.data());
    }
}

// Needs at least one value, as it dereferences the minimum. Registered as "min", it reports the
// repetition least disturbed by other load.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// One band alone on one thread: the share of one worker, free of the other thread's noise.
void DrawOneBand(benchmark::State& state, TriangleFiller fill) {
    Scene& scene = SharedScene();
    for (auto _ : state) {
        state.PauseTiming();
        scene.Clear();
        state.ResumeTiming();
        // The benchmark argument is the band index, so registrations must pass 0 or 1.
        scene.DrawBand(fill, int(state.range(0)));
        benchmark::DoNotOptimize(scene.screen.data());
    }
}

void BM_GouraudSphereBand(benchmark::State& s) { DrawOneBand(s, FillGouraudTriangle); }
void BM_FlatSphereBand(benchmark::State& s) { DrawOneBand(s, FillFlatTriangle); }
void BM_TexturedSphereBand(benchmark::State& s) { DrawOneBand(s, FillTexturedTriangle); }
void BM_GouraudTexturedSphereBand(benchmark::State& s) { DrawOneBand(s, FillGouraudTexturedTriangle); }
BENCHMARK(BM_GouraudSphereBand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_FlatSphereBand)->Arg(0)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_TexturedSphereBand)->Arg(0)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
// The texture spans on the four-lane path (avx2:0) and the eight-lane one (avx2:1, skipped where
// the processor lacks AVX2), band 0.
void BM_TexturedBandOnPath(benchmark::State& state) {
    const ShadingPath path = state.range(0) ? ShadingPath::Avx2 : ShadingPath::Sse3;
    // Returns before the path is touched; the loop must not run after SkipWithError.
    if (path == ShadingPath::Avx2 && DetectShadingPath() != ShadingPath::Avx2) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    SetShadingPath(path);
    Scene& scene = SharedScene();
    for (auto _ : state) {
        state.PauseTiming();
        scene.Clear();
        state.ResumeTiming();
        scene.DrawBand(FillTexturedTriangle, 0);
        benchmark::DoNotOptimize(scene.screen.data());
    }
    // Puts back the detected path, so benchmarks that run later are not tied to this one's
    // argument.
    SetShadingPath(DetectShadingPath());
}
BENCHMARK(BM_TexturedBandOnPath)->Arg(0)->Arg(1)->ArgName("avx2")->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_GouraudTexturedSphereBand)->Arg(0)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

void BM_GouraudSphereTwoWorkers(benchmark::State& s) { DrawFrameTwoWorkers(s, FillGouraudTriangle); }
void BM_GouraudSphereOneThread(benchmark::State& s) { DrawFrameOneThread(s, FillGouraudTriangle); }
void BM_FlatSphereTwoWorkers(benchmark::State& s) { DrawFrameTwoWorkers(s, FillFlatTriangle); }
void BM_TexturedSphereTwoWorkers(benchmark::State& s) { DrawFrameTwoWorkers(s, FillTexturedTriangle); }
void BM_GouraudTexturedSphereTwoWorkers(benchmark::State& s) { DrawFrameTwoWorkers(s, FillGouraudTexturedTriangle); }
// Wall time, because the calling thread's processor time would leave out the second worker. The
// one-thread variant below does all its work on the caller and needs no such setting.
BENCHMARK(BM_GouraudSphereTwoWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);
BENCHMARK(BM_GouraudSphereOneThread)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_FlatSphereTwoWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);
BENCHMARK(BM_TexturedSphereTwoWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);
BENCHMARK(BM_GouraudTexturedSphereTwoWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);

// One-row triangles of the given width, repeated over the rows of the lower band: the span loop
// with its set-up, for the short spans a dense mesh is made of.
void BM_GouraudSpan(benchmark::State& state) {
    Scene& scene = SharedScene();
    const int width = int(state.range(0));
    const WorkerBand band{kHeight / 2, kHeight, 0, kWidth, false};
    for (auto _ : state) {
        state.PauseTiming();
        scene.Clear();
        state.ResumeTiming();
        // Stops one row early so that c.y = y + 1 stays inside the picture: 489 triangles, the
        // last from row 978 to 979.
        for (int y = kHeight / 2; y < kHeight - 1; ++y) {
            ScreenVertex a{}, b{}, c{};
            // Shifts the left edge through columns 0 to 63 so that spans start at varied
            // alignments; row 490 starts at 42. Even width 1000 ends by column 1063, inside the
            // picture.
            a.x = c.x = int16_t(y % 64);
            b.x = int16_t(a.x + width);
            a.y = b.y = int16_t(y);
            c.y = int16_t(y + 1);
            // Vertex c keeps zero colour and depth, so the values change down the triangle as well
            // as along it.
            a.b = 10, b.b = 240, a.g = 200, b.g = 30, a.r = 0, b.r = 255, a.z = 5, b.z = 90;
            FillGouraudTriangle(&a, &b, &c, band, scene.target, 0);
        }
        benchmark::DoNotOptimize(scene.screen.data());
    }
    // Counts the nominal width for each row, not the pixels written: width 8 gives 489 x 8 = 3,912
    // items per iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(kHeight / 2 - 1) * width);
}
BENCHMARK(BM_GouraudSpan)->Arg(3)->Arg(8)->Arg(64)->Arg(1000);

}  // namespace
