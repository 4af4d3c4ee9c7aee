// Frame-sized benchmarks of the per-pixel fillers: a 64,000-triangle sphere at 1520 x 980 on the workers.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>
#include "material/Material.h"
#include "pipeline/Pipeline.h"
#include "base/VectorMath.h"
#include "raster/LayerQueue.h"
#include "raster/Prepass.h"
#include "raster/Raster.h"

namespace {

// Times triangle fillers by drawing one shared sphere into memory buffers. SphereScene builds the
// mesh, images, lights and a RasterTarget pointing at them, and Scene() hands the same instance to
// each benchmark. RunFrames clears the buffers with the timer paused, then passes the whole
// triangle list to the filler once per band, on threads or on the calling thread.
// RunQuadrantOnPath wraps it to force a shading path, a process-wide setting that it puts back
// afterwards. The weighted benchmark also swaps the target's depth pointer for the length of its
// run.
constexpr int kWidth = 1520, kHeight = 980;
constexpr int kSlices = 200, kStacks = 160;   // 2 x 200 x 160 = 64,000 triangles

struct SphereScene {
    std::vector<ScreenVertex> vertices;
    std::vector<int> triangles;   // index triples
    std::vector<uint32_t> screen, depth;
    std::vector<float> secondDepth;
    std::vector<uint32_t> texture, environment;
    std::vector<uint8_t> bump;
    LightVector lights[3];
    // Holds raw pointers into the vectors and lights above, so those vectors must not be resized,
    // nor the scene copied, once the constructor has set it.
    RasterTarget target;

    SphereScene()
        : screen(size_t(kWidth) * kHeight), depth(size_t(kWidth) * kHeight), secondDepth(size_t(kWidth) * kHeight),
          texture(kImageCells), environment(kImageCells), bump(kImageCells) {
        const float radius = kHeight / 2.0f, pi = 3.14159265f;
        for (int s = 0; s <= kStacks; ++s) {
            // Both loops include their end value, giving 161 rows of 201 vertices. The last column
            // repeats the first one's position, so the index arithmetic below needs no
            // wrap-around.
            for (int l = 0; l <= kSlices; ++l) {
                float t = pi * s / kStacks, p = 2 * pi * l / kSlices;
                // Row 0 has n = (0, -1, 0) and lands at x 760, y 0; the middle row's first vertex
                // has n = (1, 0, 0) and lands at x 1250, y 490.
                float n[3] = {std::sin(t) * std::cos(p), -std::cos(t), std::sin(t) * std::sin(p)};
                ScreenVertex v{};
                v.x = int16_t(lrintf(kWidth / 2.0f + radius * n[0]));
                v.y = int16_t(lrintf(kHeight / 2.0f + radius * n[1]));
                // The unrounded depth is kept beside the integer one; the layer pre-pass further
                // down is fed from zf.
                v.zf = radius * n[2];
                v.z = int16_t(lrintf(v.zf));
                v.n[0] = n[0], v.n[1] = n[1], v.n[2] = n[2], v.n[3] = 0;
                // Maps a normal component from -1..1 to 0..510, with 0 landing on 255.
                v.ex = int16_t(lrintf(255 * n[0] + 255));
                v.ey = int16_t(lrintf(255 * n[1] + 255));
                // The angle spans -pi to pi, so u stays within 128..384. For v, atan2(n, 1)
                // reaches only pi/4 either way, which keeps it within 192..320.
                v.u = int16_t(lrintf(256 + 256 * std::atan2(n[0], n[2]) / (2 * pi)));
                v.v = int16_t(lrintf(256 + 256 * std::atan2(n[1], 1.0f) / pi));
                vertices.push_back(v);
            }
        }
        for (int s = 0; s < kStacks; ++s) {
            for (int l = 0; l < kSlices; ++l) {
                // A row is 201 vertices long: s = 1, l = 0 gives i = 201 and below = 402. In the
                // first and last stacks one triangle of each quad collapses, because a pole row is
                // a single point.
                int i = s * (kSlices + 1) + l, below = i + kSlices + 1;
                triangles.insert(triangles.end(), {i, i + 1, below, i + 1, below + 1, below});
            }
        }
        for (int i = 0; i < kImageCells; ++i) {
            // Vertical stripes 16 cells wide: columns 0 to 15 are white, 16 to 31 take the other
            // colour, and so on.
            texture[i] = ((i & 511) / 16) % 2 ? 0x00FF0000u : 0xFFFFFFFFu;
            int c = (i & 511) - 256, r = (i >> 9) - 256;
            // Brightness falls by one per cell of distance from column 256, row 256. The corner at
            // index 0 is about 362 cells away, so the clamp keeps it at 0 instead of going
            // negative.
            int g = std::max(0, 255 - int(std::sqrt(float(c * c + r * r))));
            environment[i] = 0xFF000000u | uint32_t(g) * 0x010101u;
            // The unsigned product wraps modulo 2^32 and its top byte is kept, giving scattered
            // heights that are the same on every run; i = 1 gives 0x9E.
            bump[i] = uint8_t((i * 2654435761u) >> 24);
        }
        const float d[3][3] = {{50, 49, 44}, {32, 27, 17}, {13, 1, 1}}, a[3][3] = {{30, 41, 30}, {1, 1, 1}, {7, 3, 7}};
        const float sp[3][4] = {{255, 255, 5, 1}, {255, 255, 255, 0}, {25, 255, 255, 0}};
        const float dir[3][3] = {{0, 0, -1}, {-0.5f, -0.5f, -1}, {0.5f, 0.5f, -1}};
        for (int k = 0; k < 3; ++k) {
            float r = FastRsqrt(dir[k][0] * dir[k][0] + dir[k][1] * dir[k][1] + dir[k][2] * dir[k][2]);
            lights[k] = LightVector{{dir[k][0] * r, dir[k][1] * r, dir[k][2] * r, 0},
                                    {d[k][0], d[k][1], d[k][2], 0},
                                    {a[k][0], a[k][1], a[k][2], 0},
                                    {sp[k][0], sp[k][1], sp[k][2], sp[k][3]}};
        }
        target = RasterTarget{screen.data(), depth.data(), secondDepth.data(), kWidth, kHeight, texture.data(),
                              texture.data(), environment.data(), bump.data(), lights};
    }
};

// Built on the first call and then shared, so a benchmark that changes the target has to restore
// it for the next one.
SphereScene& Scene() {
    static SphereScene scene;
    return scene;
}

// One frame: clear (untimed), then every worker walks all triangles inside its band. With
// oneWorker only the first band is drawn, on the calling thread: the cost of one worker alone.
void RunFrames(benchmark::State& state, TriangleFiller filler, bool quadrants, bool floatDepth, uint32_t colour,
               bool oneWorker = false) {
    SphereScene& s = Scene();
    const int workers = quadrants ? 4 : 2;
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(s.screen.begin(), s.screen.end(), 0u);
        // The same 32-bit cells hold float bits or integers depending on the filler, so the clear
        // pattern must match the depth format that filler uses.
        std::fill(s.depth.begin(), s.depth.end(), floatDepth ? kDepthClearFloatBits : kDepthClearInteger);
        float clear;
        // Copies the bit pattern into a float; a plain conversion would turn the integer's numeric
        // value into a float instead.
        std::memcpy(&clear, &kDepthClearFloatBits, 4);
        std::fill(s.secondDepth.begin(), s.secondDepth.end(), clear);
        state.ResumeTiming();
        if (oneWorker) {
            const WorkerBand band = quadrants ? WorkerBand{0, kHeight / 2, 0, kWidth / 2, true}
                                              : WorkerBand{0, kHeight / 2, 0, kWidth, false};
            const ScreenVertex* v = s.vertices.data();
            for (size_t t = 0; t < s.triangles.size(); t += 3)
                filler(&v[s.triangles[t]], &v[s.triangles[t + 1]], &v[s.triangles[t + 2]], band, s.target, colour);
            FlushLayerQueue();
            benchmark::DoNotOptimize(s.screen.data());
            continue;
        }
        std::vector<std::thread> threads;
        for (int k = 0; k < workers; ++k) {
            // k / 2 selects the row half and k % 2 the column half: k = 3 covers rows 490 to 980
            // and columns 760 to 1520.
            WorkerBand band = quadrants ? WorkerBand{(k / 2) * kHeight / 2, (k / 2 + 1) * kHeight / 2,
                                                    (k % 2) * kWidth / 2, (k % 2 + 1) * kWidth / 2, true}
                                        : WorkerBand{k * kHeight / 2, (k + 1) * kHeight / 2, 0, kWidth, false};
            // The band is captured by value because the loop variable is gone before the thread
            // finishes; the scene is static, so a reference to it is enough.
            threads.emplace_back([&s, band, filler, colour] {
                const ScreenVertex* v = s.vertices.data();
                for (size_t t = 0; t < s.triangles.size(); t += 3)
                    filler(&v[s.triangles[t]], &v[s.triangles[t + 1]], &v[s.triangles[t + 2]], band, s.target, colour);
                FlushLayerQueue();
            });
        }
        // Joining inside the timed part makes a frame last as long as its slowest worker, and
        // keeps the next clear from racing with drawing. Thread creation is timed too.
        for (std::thread& t : threads) t.join();
        benchmark::DoNotOptimize(s.screen.data());
    }
}

void BM_PhongSphere(benchmark::State& state) { RunFrames(state, FillPhongTriangle, true, true, 0x00AA3333); }
void BM_PhongTexturedSphere(benchmark::State& state) { RunFrames(state, FillPhongTexturedTriangle, true, true, 0); }
void BM_BumpSphere(benchmark::State& state) { RunFrames(state, FillBumpTriangle, false, false, 0); }
void BM_DoubleTexturedSphere(benchmark::State& state) { RunFrames(state, FillDoubleTexturedTriangle, false, false, 0); }
void BM_BumpTexturedSphere(benchmark::State& state) { RunFrames(state, FillBumpTexturedTriangle, false, false, 0); }

// Argument 0: the four-lane shading, 1: the eight-lane one (skipped where the processor lacks AVX2).
void RunQuadrantOnPath(benchmark::State& state, TriangleFiller filler, uint32_t colour) {
    const ShadingPath path = state.range(0) ? ShadingPath::Avx2 : ShadingPath::Sse3;
    // Checked before the path is changed, so a skipped run leaves the setting as it was.
    if (path == ShadingPath::Avx2 && DetectShadingPath() != ShadingPath::Avx2) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    SetShadingPath(path);
    RunFrames(state, filler, true, true, colour, true);
    // Without this, later benchmarks would inherit the forced path.
    SetShadingPath(DetectShadingPath());
}
void BM_PhongOneQuadrant(benchmark::State& state) { RunQuadrantOnPath(state, FillPhongTriangle, 0x00AA3333); }
void BM_PhongTexturedOneQuadrant(benchmark::State& state) { RunQuadrantOnPath(state, FillPhongTexturedTriangle, 0); }
void BM_GlassOneQuadrant(benchmark::State& state) { RunQuadrantOnPath(state, FillGlassTriangle, 0); }
void BM_GlassTexturedOneQuadrant(benchmark::State& state) { RunQuadrantOnPath(state, FillGlassTexturedTriangle, 0); }
// Weighted transparency reads four depth slots per pixel: the sphere's own four nearest, prepared
// once by the layer pre-pass and only read by the filler.
void BM_WeightedOneQuadrant(benchmark::State& state) {
    SphereScene& s = Scene();
    // The static initialiser runs once, although Google Benchmark may enter this function several
    // times for each argument. Four floats per pixel make 5,958,400 slots.
    static const std::vector<float> slots = [&s] {
        float clear;
        std::memcpy(&clear, &kDepthClearFloatBits, 4);
        std::vector<float> d(size_t(kWidth) * kHeight * 4, clear);
        for (size_t t = 0; t < s.triangles.size(); t += 3) {
            const ScreenVertex* v[3] = {&s.vertices[s.triangles[t]], &s.vertices[s.triangles[t + 1]],
                                        &s.vertices[s.triangles[t + 2]]};
            const int16_t x[3] = {v[0]->x, v[1]->x, v[2]->x}, y[3] = {v[0]->y, v[1]->y, v[2]->y};
            const float z[3] = {v[0]->zf, v[1]->zf, v[2]->zf};
            DepthPrepassLayers(x, y, z, d.data(), kWidth, kHeight);
        }
        return d;
    }();
    const RasterTarget saved = s.target;
    // RunFrames clears the scene's own depth vector, not whatever the target points at, so the
    // prepared slots survive every iteration.
    s.target.depth = const_cast<float*>(slots.data());
    RunQuadrantOnPath(state, FillWeightedTriangle, 0);
    s.target = saved;
}
void BM_BumpOneBand(benchmark::State& state) { RunFrames(state, FillBumpTriangle, false, false, 0, true); }
void BM_DoubleTexturedOneBand(benchmark::State& state) {
    RunFrames(state, FillDoubleTexturedTriangle, false, false, 0, true);
}
void BM_BumpTexturedOneBand(benchmark::State& state) {
    RunFrames(state, FillBumpTexturedTriangle, false, false, 0, true);
}

BENCHMARK(BM_PhongOneQuadrant)->Arg(0)->Arg(1)->ArgName("avx2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhongTexturedOneQuadrant)->Arg(0)->Arg(1)->ArgName("avx2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlassOneQuadrant)->Arg(0)->Arg(1)->ArgName("avx2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlassTexturedOneQuadrant)->Arg(0)->Arg(1)->ArgName("avx2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeightedOneQuadrant)->Arg(0)->Arg(1)->ArgName("avx2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BumpOneBand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoubleTexturedOneBand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BumpTexturedOneBand)->Unit(benchmark::kMillisecond);
// Real time is used because the drawing happens on other threads, while the calling thread mostly
// waits in join.
BENCHMARK(BM_PhongSphere)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhongTexturedSphere)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BumpSphere)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DoubleTexturedSphere)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BumpTexturedSphere)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
