// Fuzz target: the first object (3DS or ASC by its first bytes), its preparation, two frames in the
// modes named by the first two input bytes, and both writers, whose files must load back; the mesh
// files of key O are built from the same positions.
#include "tests/fuzz/FuzzSession.h"

namespace {

bool CountingPass(const std::vector<uint8_t>& bytes, uint32_t* vertices, uint32_t* triangles) {
    const uint32_t size = uint32_t(bytes.size());
    if (bytes.size() >= 2 && bytes[0] == 0x4D && bytes[1] == 0x4D)
        return Count3dsObjects(bytes.data(), size, vertices, triangles) && *vertices > 0;
    return CountAscObject(bytes.data(), size, vertices, triangles);
}

// A saved file, when the writer left one, holds the object's counts.
void CheckSavedFile(const char* name, bool threeDs) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(name, &bytes)) return;
    uint32_t vertices = 0, triangles = 0;
    const bool ok = threeDs ? Count3dsObjects(bytes.data(), uint32_t(bytes.size()), &vertices, &triangles)
                            : CountAscObject(bytes.data(), uint32_t(bytes.size()), &vertices, &triangles);
    FUZZ_CHECK(ok);
    FUZZ_CHECK(vertices == gMesh.vertexCount && triangles == gMesh.triangleCount);
    std::remove(name);
}

// Every corner lies in the vertex list, so each kind is built; the binary STL and GLB hold their
// own lengths.
void CheckMeshFiles() {
    const MeshLists shown{gMesh.viewVertices, gMesh.vertexCount, gMesh.triangles, gMesh.triangleCount};
    for (ExportKind kind : {ExportKind::Obj, ExportKind::Ply, ExportKind::Stl, ExportKind::Glb}) {
        std::vector<uint8_t> bytes;
        FUZZ_CHECK(BuildMeshFile(shown, kind, &bytes));
        if (kind == ExportKind::Stl) FUZZ_CHECK(bytes.size() == 84 + 50 * size_t(gMesh.triangleCount));
        if (kind == ExportKind::Glb) {
            uint32_t length = 0;
            if (bytes.size() >= 12) std::memcpy(&length, bytes.data() + 8, 4);
            FUZZ_CHECK(length == bytes.size());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    fuzz::RestoreStartUp();
    const int modeA = data[0], modeB = data[1];
    std::vector<uint8_t> file(data + 2, data + size);

    uint32_t countedVertices = 0, countedTriangles = 0;
    const bool countable = CountingPass(file, &countedVertices, &countedTriangles);
    const fuzz::MeshSnapshot before = fuzz::TakeSnapshot();
    const bool loaded = LoadObjectFromBytes(std::move(file));
    if (!loaded) {
        FUZZ_CHECK(fuzz::SameAs(before));
        return 0;
    }
    FUZZ_CHECK(countable);
    FUZZ_CHECK(gMesh.vertexCount == countedVertices && gMesh.triangleCount == countedTriangles);
    PrepareMesh();
    fuzz::CheckMesh(true);

    fuzz::RenderInMode(modeA);
    fuzz::RenderInMode(modeB);
    fuzz::CheckMesh(true);

    SaveObjectFiles();
    CheckSavedFile("object.asc", false);
    CheckSavedFile("object.3ds", true);
    CheckMeshFiles();
    return 0;
}
