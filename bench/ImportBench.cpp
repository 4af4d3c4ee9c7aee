// Import benchmark: a 65,000-vertex mesh from its file to the first frame, as OBJ, binary PLY and
// binary STL through the importer, next to the 3DS file of the same mesh through our own reader;
// and the importer's part alone (the reader process and the joining of corners).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchMeshes.h"
#include "app/App.h"
#include "io/ObjectFiles.h"
#include "material/Material.h"
#include "mesh/Prepare.h"
#include "pipeline/Pipeline.h"
#include "scene/Mesh.h"
#include "tests/io/MeshFiles.h"

namespace {

// A ribbon wound as a helix: two rows of 32,500 vertices, 64,998 triangles.
meshfiles::MeshData Ribbon() {
    constexpr int kColumns = 32500;
    meshfiles::MeshData mesh;
    for (int j = 0; j < kColumns; ++j) {
        const double angle = j * 0.01, height = j * 0.00005;
        for (int row = 0; row < 2; ++row)
            mesh.vertices.push_back(Vec3f{float(std::cos(angle)), float(height + row * 0.04), float(std::sin(angle))});
    }
    for (int j = 0; j + 1 < kColumns; ++j) {
        const uint16_t a = uint16_t(2 * j), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
        mesh.triangles.push_back({a, c, b});
        mesh.triangles.push_back({b, c, d});
    }
    return mesh;
}

const char* const kKinds[] = {"3ds", "obj", "ply", "stl"};

// The four files, written once into a temporary folder.
const std::vector<std::string>& Files() {
    static const std::vector<std::string> paths = [] {
        const meshfiles::MeshData mesh = Ribbon();
        std::vector<float> xyz;
        std::vector<int> tris;
        for (const Vec3f& v : mesh.vertices) xyz.insert(xyz.end(), {v.x, v.y, v.z});
        for (const Triangle& t : mesh.triangles) tris.insert(tris.end(), {t.i0, t.i1, t.i2});
        const std::vector<std::vector<uint8_t>> contents = {Make3dsMesh(xyz, tris),
                                                            meshfiles::Bytes(meshfiles::ObjText(mesh)),
                                                            meshfiles::PlyBinary(mesh), meshfiles::StlBinary(mesh)};
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "lumenar-import-bench";
        std::filesystem::create_directories(folder);
        std::vector<std::string> out;
        for (int k = 0; k < 4; ++k) {
            const std::string path = (folder / (std::string("ribbon.") + kKinds[k])).string();
            std::FILE* file = std::fopen(path.c_str(), "wb");
            if (file) {
                std::fwrite(contents[k].data(), 1, contents[k].size(), file);
                std::fclose(file);
            }
            out.push_back(path);
        }
        return out;
    }();
    return paths;
}

// Read, import or read the file, prepare the mesh and draw the first frame, as start-up does.
void BM_ImportToFirstFrame(benchmark::State& state) {
    const int kind = int(state.range(0));
    const std::string path = Files()[kind];
    InitFrameBuffers(1920, 1080);
    ResetAllSubsystems();
    PrepareLightsAtStartUp();
    BuildBumpMap();
    GenerateTexture();
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(path, &bytes) || !LoadObjectFromBytes(std::move(bytes), ImportedKindOf(path))) {
            state.SkipWithError("cannot load the file");
            return;
        }
        PrepareMesh();
        RenderFrame();
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(kKinds[kind]) + ", " + std::to_string(gMesh.vertexCount) + " vertices, " +
                   std::to_string(gMesh.triangleCount) + " triangles, " +
                   std::to_string(std::filesystem::file_size(path) / 1024) + " KiB");
    ResetMesh();
    ResetObjectFiles();
}
BENCHMARK(BM_ImportToFirstFrame)->DenseRange(0, 3)->ArgName("kind")->Unit(benchmark::kMillisecond)->UseRealTime();

// Only the reading of the file's bytes into vertex and triangle lists (no preparation, no frame).
void BM_ImportOnly(benchmark::State& state) {
    const std::string path = Files()[state.range(0)];
    std::vector<uint8_t> bytes;
    ReadWholeFile(path, &bytes);
    std::vector<Vec3f> vertices;
    std::vector<Triangle> triangles;
    for (auto _ : state) {
        if (!ImportObject(bytes.data(), bytes.size(), ImportedKindOf(path), &vertices, &triangles)) {
            state.SkipWithError("refused");
            return;
        }
    }
}
BENCHMARK(BM_ImportOnly)->DenseRange(1, 3)->ArgName("kind")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
