// Edge list and full mesh preparation on a closed 32,000-vertex, 64,000-triangle torus.
#include <benchmark/benchmark.h>

#include <cmath>

#include "mesh/Prepare.h"
#include "mesh/Undo.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

namespace {

constexpr int kRings = 160, kSegments = 200;   // 32,000 vertices, 64,000 triangles

// A torus grid: every edge is shared by two triangles, as in a closed object from a file.
void BuildTorus() {
    ResetMesh();
    ResetControlTable();
    gMesh.vertexCount = kRings * kSegments;
    gMesh.triangleCount = 2 * kRings * kSegments;
    AllocateMeshArrays(MeshScope::All);
    const float twoPi = 6.2831853f;
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSegments; ++s) {
            const float u = twoPi * r / kRings, v = twoPi * s / kSegments;
            const float radius = 2.0f + 0.7f * std::cos(v);
            gMesh.vertices[r * kSegments + s] = {radius * std::cos(u), radius * std::sin(u), 0.7f * std::sin(v)};
        }
    Triangle* t = gMesh.triangles;
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSegments; ++s) {
            const auto at = [](int ring, int segment) {
                return uint16_t((ring % kRings) * kSegments + segment % kSegments);
            };
            *t++ = {at(r, s), at(r + 1, s), at(r + 1, s + 1)};
            *t++ = {at(r, s), at(r + 1, s + 1), at(r, s + 1)};
        }
}

void BM_BuildEdgeList(benchmark::State& state) {
    BuildTorus();
    for (auto _ : state) {
        BuildEdgeList();
        benchmark::DoNotOptimize(gMesh.edgeCount);
    }
    state.counters["edges"] = gMesh.edgeCount;
    ResetMesh();
}
BENCHMARK(BM_BuildEdgeList)->Unit(benchmark::kMillisecond);

void BM_PrepareMesh(benchmark::State& state) {
    BuildTorus();
    for (auto _ : state) {
        PrepareMesh();
        benchmark::DoNotOptimize(gMesh.vertexNormals[0]);
    }
    ResetMesh();
}
BENCHMARK(BM_PrepareMesh)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Undo history on the 64,000-triangle torus: the copy an operation records, and an undo followed
// by its redo (each a swap of the arrays).
void BM_RecordUndoStep(benchmark::State& state) {
    BuildTorus();
    PrepareMesh();
    ResetUndo();
    for (auto _ : state) {
        RecordUndoStep();
        benchmark::ClobberMemory();
    }
    ResetUndo();
    ResetMesh();
}
BENCHMARK(BM_RecordUndoStep)->Unit(benchmark::kMillisecond);

void BM_UndoThenRedo(benchmark::State& state) {
    BuildTorus();
    PrepareMesh();
    ResetUndo();
    RecordUndoStep();
    for (auto _ : state) {
        UndoMeshStep();
        RedoMeshStep();
        benchmark::ClobberMemory();
    }
    ResetUndo();
    ResetMesh();
}
BENCHMARK(BM_UndoThenRedo)->Unit(benchmark::kMicrosecond);

}  // namespace
