// Triangulation, displacement and vertex clean-up at a quarter, half and full size, and beside the
// plain search forms they replace at 16,000 triangles.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "../tests/mesh/PlainMeshOps.h"
#include "BenchMeshes.h"
#include "io/ObjectFiles.h"
#include "material/Material.h"
#include "mesh/CleanUp.h"
#include "mesh/Displace.h"
#include "mesh/MeshEdit.h"
#include "mesh/Prepare.h"
#include "mesh/Triangulate.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

namespace {

constexpr float kLargestTolerance = 0.1f;   // "set ap tol" "7"

// Everything an operation reads, so each timed run starts from the same mesh.
struct Snapshot {
    // One entry per vertex in each of these. The first two are in object space, the last two are
    // rotated as for a frame, and the view positions are also scaled and centred.
    std::vector<Vec3f> vertices, vertexNormals, viewVertices, viewVertexNormals;
    std::vector<Triangle> triangles;
    // One entry longer than the vertex arrays, as TakeDrawn copies n + 1.
    std::vector<TexCoord> texCoords;
};

// Replaces the current mesh with the snapshot. The counts are set before AllocateMeshArrays, which
// is told only the scope. They are 16-bit: the largest meshes here, 64,000 triangles and 65,000
// vertices, still fit. Button states, the selected area and the rotation matrix are not part of a
// snapshot and have to be set by the caller.
void Restore(const Snapshot& s) {
    ResetMesh();
    gMesh.vertexCount = uint16_t(s.vertices.size());
    gMesh.triangleCount = uint16_t(s.triangles.size());
    AllocateMeshArrays(MeshScope::All);
    std::memcpy(gMesh.vertices, s.vertices.data(), s.vertices.size() * sizeof(Vec3f));
    std::memcpy(gMesh.triangles, s.triangles.data(), s.triangles.size() * sizeof(Triangle));
    // Takes the byte count from the source vector, so the extra texture coordinate is carried over
    // too.
    auto copy = [](auto* destination, const auto& source) {
        std::memcpy(destination, source.data(), source.size() * sizeof(source[0]));
    };
    copy(gMesh.vertexNormals, s.vertexNormals);
    copy(gMesh.viewVertices, s.viewVertices);
    copy(gMesh.viewVertexNormals, s.viewVertexNormals);
    copy(gMesh.texCoords, s.texCoords);
}

// The current mesh after PrepareMesh, drawn as a frame would draw it: rotated, zoomed, centred.
Snapshot TakeDrawn() {
    // Resets the control table, so a benchmark must choose its buttons after it has fetched its
    // snapshot, not before.
    ResetControlTable();
    PrepareMesh();
    // Stays in gPipeline after the return, and Triangulate is later given it from there. The
    // angles are the same for each snapshot, so one taken from a cache still agrees with the
    // matrix.
    gPipeline.rotationMatrix = BuildRotationMatrix(30, 70, 110);
    Matrix3 projection = gPipeline.rotationMatrix;
    // Only the copy is scaled. The normals go through the plain rotation below and keep their
    // length.
    ScaleMatrix(&projection, 400.0f);
    const uint32_t n = gMesh.vertexCount;
    Snapshot s;
    s.vertices.assign(gMesh.vertices, gMesh.vertices + n);
    s.triangles.assign(gMesh.triangles, gMesh.triangles + gMesh.triangleCount);
    s.vertexNormals.assign(gMesh.vertexNormals, gMesh.vertexNormals + n);
    s.texCoords.assign(gMesh.texCoords, gMesh.texCoords + n + 1);
    s.viewVertices.resize(n);
    s.viewVertexNormals.resize(n);
    TransformPoints(s.vertices.data(), s.viewVertices.data(), int(n), projection);
    TransformPoints(s.vertexNormals.data(), s.viewVertexNormals.data(), int(n), gPipeline.rotationMatrix);
    // Moves the origin to the middle of the 1520 x 980 picture. A unit sphere scaled by 400 then
    // spans x from 360 to 1160 and y from 90 to 890; z stays centred on zero.
    for (Vec3f& p : s.viewVertices) p = {p.x + 760.0f, p.y + 490.0f, p.z};
    return s;
}

// The first triangleCount triangles of the 64,000-triangle sphere with just the vertices they use.
const Snapshot& SphereTriangles(int triangleCount) {
    // The library may call a benchmark function several times for one argument, so each size is
    // built once and kept. References into a std::map stay valid when other sizes are added, which
    // lets callers hold on to them.
    static std::map<int, Snapshot> cache;
    auto found = cache.find(triangleCount);
    if (found != cache.end()) return found->second;
    LoadObjectFromBytes(MakeSphere3ds(200, 161));
    // As MakeSphere3ds writes them, the triangles start with the 200 of the north cap, followed by
    // 400 for each strip. A cut at 4,000 therefore ends halfway through the tenth strip: 200 + 9 x
    // 400 + 200.
    gMesh.triangleCount = uint16_t(triangleCount);
    // Renumbers the triangles and packs the vertices in place, then the derived arrays are
    // allocated again for the smaller counts before TakeDrawn prepares the mesh.
    gMesh.vertexCount = uint16_t(RemoveUnusedVertices(gMesh.triangles, gMesh.vertices, gMesh.triangleCount, gMesh.vertexCount));
    AllocateMeshArrays(MeshScope::DerivedOnly);
    return cache.emplace(triangleCount, TakeDrawn()).first->second;
}

// A mesh of vertexCount vertices: ribbons of two rows wrapped around a sphere (about one triangle
// per vertex), with every tenth vertex a planted copy of an earlier one, 0.00005 or less away,
// that the odd triangles use in its place, as a seam.
const Snapshot& PlantedMesh(int vertexCount) {
    static std::map<int, Snapshot> cache;
    auto found = cache.find(vertexCount);
    if (found != cache.end()) return found->second;
    // Seeded with the size, so that repeated runs of the same build time the same mesh.
    std::mt19937 random{uint32_t(vertexCount)};
    std::uniform_real_distribution<float> offset(-0.00005f, 0.00005f);
    // For 65,000 vertices: 6,500 copies, 58,500 unique ones and 731 columns. The 80 rows use
    // 58,480 of the unique vertices, and the other 20 are put at the origin, where no triangle
    // uses them.
    const int copies = vertexCount / 10, unique = vertexCount - copies;
    constexpr int kRibbons = 40;
    const int columns = unique / (2 * kRibbons);
    std::vector<Vec3f> vertices;
    // Both are indexed by a unique vertex's running number. finalIndex gives its place in
    // vertices, which drifts as copies are slipped in between; copyOf gives the place of its copy,
    // or -1 if it has none.
    std::vector<int> finalIndex(unique), copyOf(unique, -1);
    int made = 0;
    auto emit = [&](Vec3f p) {
        finalIndex[made++] = int(vertices.size());
        vertices.push_back(p);
        // A copy after every ninth unique vertex makes every tenth vertex a copy. The size test
        // keeps a copy from taking the total past vertexCount.
        if (made % 9 == 0 && int(vertices.size()) < vertexCount) {
            // Picks among the unique vertices made so far, including the newest, so a copy is
            // never made from another copy and offsets do not add up. If a source is picked twice,
            // copyOf keeps the later copy and the earlier one is left unused.
            const int source = std::uniform_int_distribution<int>(0, made - 1)(random);
            const Vec3f q = vertices[finalIndex[source]];
            copyOf[source] = int(vertices.size());
            vertices.push_back({q.x + offset(random), q.y + offset(random), q.z + offset(random)});
        }
    };
    for (int r = 0; r < kRibbons; ++r)
        for (int row = 0; row < 2; ++row)
            for (int c = 0; c < columns; ++c) {
                // The rows of ribbon r lie at 0.3 and 0.7 of its fortieth of the half circle. No
                // row touches a pole, and neighbouring ribbons share no vertices.
                const float theta = 3.14159265f * (float(r) + 0.4f * float(row) + 0.3f) / kRibbons;
                const float phi = 6.2831853f * float(c) / float(columns);
                emit({std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
            }
    while (made < unique) emit({0, 0, 0});
    while (int(vertices.size()) < vertexCount) vertices.push_back(vertices.back());
    std::vector<Triangle> triangles;
    auto corner = [&](int u, bool odd) {
        return uint16_t(odd && copyOf[u] >= 0 ? copyOf[u] : finalIndex[u]);
    };
    for (int r = 0; r < kRibbons; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            // a and b are neighbours in the ribbon's first row, d and e those below them in the
            // second. The loop stops one column early, so a ribbon is not closed around the
            // sphere.
            const int a = (2 * r) * columns + c, b = a + 1, d = a + columns, e = d + 1;
            // Triangles are added in pairs, so the size is even here: the first of each pair takes
            // the originals and the second the copies, where there are any. Their shared side a-e
            // can thus run through different vertices on its two sides, like a seam.
            const bool odd = triangles.size() % 2 == 1;
            triangles.push_back({corner(a, odd), corner(d, odd), corner(e, odd)});
            triangles.push_back({corner(a, !odd), corner(e, !odd), corner(b, !odd)});
        }
    ResetMesh();
    gMesh.vertexCount = uint16_t(vertices.size());
    gMesh.triangleCount = uint16_t(triangles.size());
    AllocateMeshArrays(MeshScope::All);
    std::memcpy(gMesh.vertices, vertices.data(), vertices.size() * sizeof(Vec3f));
    std::memcpy(gMesh.triangles, triangles.data(), triangles.size() * sizeof(Triangle));
    return cache.emplace(vertexCount, TakeDrawn()).first->second;
}

// Times op alone on a fresh copy of the snapshot in every iteration.
template <class Operation>
void TimeOnCopies(benchmark::State& state, const Snapshot& s, Operation op) {
    // Restore runs before the clock starts, so copying is not counted. The measured seconds are
    // used only if the benchmark is registered with UseManualTime. After the loop the mesh still
    // holds the last result of op, which callers compare or count; the two counters give the sizes
    // before op.
    for (auto _ : state) {
        Restore(s);
        const auto start = std::chrono::steady_clock::now();
        op();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["vertices"] = double(s.vertices.size());
    state.counters["triangles"] = double(s.triangles.size());
}

// Corners a million units out take in every view position, which lie within about a thousand units
// of zero.
void SelectEverything() {
    gMeshEdit.triangulationArea[0][0] = gMeshEdit.triangulationArea[0][1] = -1e6f;
    gMeshEdit.triangulationArea[1][0] = gMeshEdit.triangulationArea[1][1] = 1e6f;
    SetButtonState(Button::WholeOrPositive, WholeOrPositive::Whole);
}

// The input borrows the snapshot's arrays, which outlive it because they sit in a static cache.
// The area is copied from gMeshEdit, so SelectEverything has to come first.
plain::TriangulationInput PlainInput(const Snapshot& s) {
    plain::TriangulationInput in{s.viewVertices.data(), s.viewVertexNormals.data(), s.triangles.data(),
                                 uint32_t(s.vertices.size()), uint32_t(s.triangles.size()), {}, false,
                                 gPipeline.rotationMatrix};
    std::memcpy(in.area, gMeshEdit.triangulationArea, sizeof in.area);
    return in;
}

// Compares bits, not values, so even 0.0 against -0.0 counts as a difference. The sizes are tested
// first, which keeps memcmp within both arrays. As a counter the result shows as 1 or 0.
bool SameAsMesh(const std::vector<Vec3f>& vertices, const std::vector<Triangle>& triangles) {
    return vertices.size() == gMesh.vertexCount && triangles.size() == gMesh.triangleCount &&
           std::memcmp(vertices.data(), gMesh.vertices, vertices.size() * sizeof(Vec3f)) == 0 &&
           std::memcmp(triangles.data(), gMesh.triangles, triangles.size() * sizeof(Triangle)) == 0;
}

void BM_Triangulate(benchmark::State& state) {
    const Snapshot& s = SphereTriangles(int(state.range(0)));
    // Comes after SphereTriangles, which resets the control table when it has to build a new size.
    SelectEverything();
    TimeOnCopies(state, s, [] { Triangulate(gPipeline.rotationMatrix); });
    std::vector<Vec3f> vertices;
    std::vector<Triangle> triangles;
    if (state.range(0) == 4000) {   // the plain search is checked once, on the smallest size
        plain::Triangulate(PlainInput(s), &vertices, &triangles);
        state.counters["sameAsPlain"] = SameAsMesh(vertices, triangles);
    }
}
BENCHMARK(BM_Triangulate)->Arg(4000)->Arg(8000)->Arg(16000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TriangulatePlainSearch(benchmark::State& state) {
    const Snapshot& s = SphereTriangles(int(state.range(0)));
    SelectEverything();
    Restore(s);
    // Run once outside the timing to leave the result in gMesh for the comparison. The plain form
    // reads the snapshot, so its input needs no renewal between rounds.
    Triangulate(gPipeline.rotationMatrix);
    std::vector<Vec3f> vertices;
    std::vector<Triangle> triangles;
    for (auto _ : state) {
        plain::Triangulate(PlainInput(s), &vertices, &triangles);
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["samePlainAndHash"] = SameAsMesh(vertices, triangles);
}
BENCHMARK(BM_TriangulatePlainSearch)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_Displace(benchmark::State& state) {
    const Snapshot& s = SphereTriangles(int(state.range(0)));
    ResetMaterial();
    // The displacement reads the texture, so it is made here, before any timed run.
    GenerateTexture();
    TimeOnCopies(state, s, [] { Displace(5800, 0x00FFFFFF); });
}
BENCHMARK(BM_Displace)->Arg(16000)->Arg(32000)->Arg(64000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The plain loop of the displacement: already linear, so this shows the two run alike.
void BM_DisplacePlainLoop(benchmark::State& state) {
    const Snapshot& s = SphereTriangles(int(state.range(0)));
    ResetMaterial();
    GenerateTexture();
    std::vector<Vec3f> vertices;
    for (auto _ : state) {
        state.PauseTiming();
        // The plain loop moves the vertices in place; without a fresh copy each round would
        // displace the result of the one before.
        vertices = s.vertices;
        state.ResumeTiming();
        plain::Displace(vertices.data(), s.vertexNormals.data(), s.texCoords.data(), s.viewVertexNormals.data(),
                        uint32_t(vertices.size()), gMaterial.textureImage, 5800, 0x00FFFFFF, false);
        benchmark::DoNotOptimize(vertices.data());
    }
    Restore(s);
    Displace(5800, 0x00FFFFFF);
    // The plain form is given no triangles, so the comparison uses the snapshot's, which also
    // checks that Displace leaves them as they were.
    state.counters["samePlainAndOurs"] = SameAsMesh(vertices, s.triangles);
    state.counters["vertices"] = double(s.vertices.size());
}
BENCHMARK(BM_DisplacePlainLoop)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_RemoveUnusedVertices(benchmark::State& state) {
    const Snapshot& s = PlantedMesh(int(state.range(0)));
    TimeOnCopies(state, s, [] {
        // The call returns the new vertex count but does not store it, so storing it is part of
        // the timed operation.
        gMesh.vertexCount =
            uint16_t(RemoveUnusedVertices(gMesh.triangles, gMesh.vertices, gMesh.triangleCount, gMesh.vertexCount));
    });
}
// The last size matches the plain search below: 17,867 vertices give 201 columns and so 40 x 200 x
// 2 = 16,000 triangles.
BENCHMARK(BM_RemoveUnusedVertices)->Arg(16250)->Arg(32500)->Arg(65000)->Arg(17867)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RemoveUnusedVerticesPlainSearch(benchmark::State& state) {
    const Snapshot& s = PlantedMesh(int(state.range(0)));
    std::vector<Vec3f> vertices;
    std::vector<Triangle> triangles;
    uint32_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Both lists are rewritten in place, so both are renewed, with the clock stopped.
        vertices = s.vertices;
        triangles = s.triangles;
        state.ResumeTiming();
        count = plain::RemoveUnusedVertices(triangles.data(), vertices.data(), uint32_t(triangles.size()),
                                            uint32_t(vertices.size()));
    }
    // The list keeps its full length while only the first count entries are still in use. Without
    // the cut the size test in SameAsMesh would fail whenever a vertex had been removed.
    vertices.resize(count);
    Restore(s);
    gMesh.vertexCount = uint16_t(RemoveUnusedVertices(gMesh.triangles, gMesh.vertices, gMesh.triangleCount, gMesh.vertexCount));
    state.counters["samePlainAndLinear"] = SameAsMesh(vertices, triangles);
    state.counters["triangles"] = double(s.triangles.size());
}
BENCHMARK(BM_RemoveUnusedVerticesPlainSearch)->Arg(17867)->Unit(benchmark::kMillisecond);

void BM_RemoveRedundantVertices(benchmark::State& state) {
    const Snapshot& s = PlantedMesh(int(state.range(0)));
    TimeOnCopies(state, s, [] { RemoveRedundantVertices(kLargestTolerance); });
    // Read from the mesh that the last timed run left behind, whereas the "vertices" counter is
    // the size before merging.
    state.counters["kept"] = gMesh.vertexCount;
}
BENCHMARK(BM_RemoveRedundantVertices)->Arg(16250)->Arg(32500)->Arg(65000)->Arg(17867)->UseManualTime()->Unit(benchmark::kMillisecond);

// The planted mesh at a small tolerance too: only the planted copies merge, no long chains.
void BM_RemoveRedundantVerticesSmallest(benchmark::State& state) {
    const Snapshot& s = PlantedMesh(int(state.range(0)));
    // A copy is off by up to 0.00005 on each axis, so at most about 0.000087 along the diagonal,
    // just under this tolerance.
    TimeOnCopies(state, s, [] { RemoveRedundantVertices(0.00009f); });
    state.counters["kept"] = gMesh.vertexCount;
}
BENCHMARK(BM_RemoveRedundantVerticesSmallest)->Arg(65000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RemoveRedundantVerticesPlainSearch(benchmark::State& state) {
    const Snapshot& s = PlantedMesh(int(state.range(0)));
    std::vector<Vec3f> vertices;
    std::vector<Triangle> triangles;
    for (auto _ : state) {
        state.PauseTiming();
        vertices = s.vertices;
        triangles = s.triangles;
        state.ResumeTiming();
        // Takes the vectors themselves and can shorten them, so no count has to be applied
        // afterwards.
        plain::RemoveRedundantVertices(&vertices, &triangles, kLargestTolerance);
    }
    Restore(s);
    RemoveRedundantVertices(kLargestTolerance);
    state.counters["samePlainAndGrid"] = SameAsMesh(vertices, triangles);
    state.counters["triangles"] = double(s.triangles.size());
}
BENCHMARK(BM_RemoveRedundantVerticesPlainSearch)->Arg(17867)->Unit(benchmark::kMillisecond);

// Both clean-ups on the 64,000-triangle sphere as well (every vertex used, no planted copies).
void BM_RemoveUnusedVerticesSphere(benchmark::State& state) {
    TimeOnCopies(state, SphereTriangles(int(state.range(0))), [] {
        gMesh.vertexCount =
            uint16_t(RemoveUnusedVertices(gMesh.triangles, gMesh.vertices, gMesh.triangleCount, gMesh.vertexCount));
    });
}
BENCHMARK(BM_RemoveUnusedVerticesSphere)->Arg(16000)->Arg(32000)->Arg(64000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RemoveRedundantVerticesSphere(benchmark::State& state) {
    // There are no copies here, but rings of the unit sphere are only pi / 161, about 0.02, apart,
    // so neighbouring vertices lie well within the tolerance of 0.1.
    TimeOnCopies(state, SphereTriangles(int(state.range(0))), [] { RemoveRedundantVertices(kLargestTolerance); });
    state.counters["kept"] = gMesh.vertexCount;
}
BENCHMARK(BM_RemoveRedundantVerticesSphere)->Arg(16000)->Arg(32000)->Arg(64000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
