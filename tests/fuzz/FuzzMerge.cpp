// Fuzz target: key M merges the input as the next model, then key N replaces the object with it;
// every refused file leaves the object as it was, every accepted one brings the counted totals.
#include "tests/fuzz/FuzzSession.h"

namespace {

constexpr uint32_t kMaxTotal = 65534;

struct Counted {
    bool ok;
    uint32_t vertices, faces;
};

Counted CountFile(const uint8_t* data, size_t size) {
    Counted c{false, 0, 0};
    if (size < 2 || data[0] != 0x4D || data[1] != 0x4D) return c;
    c.ok = Count3dsObjects(data, uint32_t(size), &c.vertices, &c.faces) && c.vertices > 0;
    return c;
}

void Press(uint16_t key, const std::string& path) {
    PlatformQueueDialogAnswer(path, false);
    fuzz::Key(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RestoreStartUp();
    const std::string path = fuzz::WriteInput("merge.3ds", data, size);
    const Counted file = CountFile(data, size);

    // Merge: the file's vertices follow the current ones; the last four of its faces are not counted.
    fuzz::MeshSnapshot before = fuzz::TakeSnapshot();
    Press('M', path);
    const bool mergeFits = file.ok && before.vertexCount + file.vertices <= kMaxTotal &&
                           before.triangleCount + file.faces <= kMaxTotal;
    if (!mergeFits) {
        FUZZ_CHECK(fuzz::SameAs(before));
    } else {
        FUZZ_CHECK(gMesh.vertexCount == before.vertexCount + file.vertices);
        FUZZ_CHECK(gMesh.triangleCount == before.triangleCount + file.faces - std::min<uint32_t>(4, file.faces));
        FUZZ_CHECK(gMesh.nextModelVertexCount == file.vertices);
    }
    fuzz::CheckMesh(true);
    fuzz::RenderInMode(size > 0 ? data[size - 1] : 2);

    // Replace: exactly the file's object, or nothing changed.
    before = fuzz::TakeSnapshot();
    Press('N', path);
    if (!file.ok) {
        FUZZ_CHECK(fuzz::SameAs(before));
    } else {
        FUZZ_CHECK(gMesh.vertexCount == file.vertices && gMesh.triangleCount == file.faces);
        FUZZ_CHECK(gMesh.nextModelVertexCount == 0);
    }
    fuzz::CheckMesh(true);
    fuzz::RenderInMode(size > 1 ? data[size - 2] : 16);
    return 0;
}
