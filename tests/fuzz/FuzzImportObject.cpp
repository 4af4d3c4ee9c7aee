// Fuzz target: an imported mesh file (its kind named by the first input byte) as the first object,
// merged with key M and replacing with key N; every refusal leaves the object as it was, every
// accepted file keeps the mesh's limits, and the prepared mesh renders.
#include "tests/fuzz/FuzzSession.h"

namespace {

const char* const kKinds[] = {"obj", "ply", "stl", "off", "gltf", "glb", "dae"};

void Press(uint16_t key, const std::string& path) {
    PlatformQueueDialogAnswer(path, false);
    fuzz::Key(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::RestoreStartUp();
    const std::string kind = kKinds[data[0] % 7];
    std::vector<uint8_t> file(data + 1, data + size);
    const std::string path = fuzz::WriteInput(("import." + kind).c_str(), file.data(), file.size());

    std::vector<Vec3f> vertices;
    std::vector<Triangle> triangles;
    const bool readable = ImportObject(file.data(), file.size(), kind, &vertices, &triangles);
    FUZZ_CHECK(readable == !triangles.empty());
    FUZZ_CHECK(vertices.size() <= 65534 && triangles.size() <= 65534);
    for (const Triangle& t : triangles) FUZZ_CHECK(t.i0 < vertices.size() && t.i1 < vertices.size() && t.i2 < vertices.size());

    // Key M: the file follows the tetrahedron as the next model.
    fuzz::MeshSnapshot before = fuzz::TakeSnapshot();
    const bool threeDs = file.size() >= 2 && file[0] == 0x4D && file[1] == 0x4D;
    Press('M', path);
    if (!threeDs) {
        const bool fits = readable && before.vertexCount + vertices.size() <= 65534 &&
                          before.triangleCount + triangles.size() <= 65534;
        if (!fits) {
            FUZZ_CHECK(fuzz::SameAs(before));
        } else {
            FUZZ_CHECK(gMesh.vertexCount == before.vertexCount + vertices.size());
            FUZZ_CHECK(gMesh.nextModelVertexCount == vertices.size());
        }
    }
    fuzz::CheckMesh(true);
    fuzz::RenderInMode(size > 1 ? data[size - 1] : 2);

    // Start-up load: exactly the file's object, or nothing changed.
    before = fuzz::TakeSnapshot();
    const bool loaded = LoadObjectFromBytes(file, kind);
    if (!loaded) {
        FUZZ_CHECK(fuzz::SameAs(before));
        return 0;
    }
    if (!threeDs) FUZZ_CHECK(gMesh.vertexCount == vertices.size() && gMesh.triangleCount == triangles.size());
    PrepareMesh();
    fuzz::CheckMesh(true);
    fuzz::RenderInMode(size > 2 ? data[size - 2] : 16);
    // "cur object" = "file" gives the same object again.
    const fuzz::MeshSnapshot loadedMesh = fuzz::TakeSnapshot();
    FUZZ_CHECK(RebuildFromRetainedFile());
    FUZZ_CHECK(gMesh.vertexCount == loadedMesh.vertexCount && gMesh.triangleCount == loadedMesh.triangleCount);
    return 0;
}
