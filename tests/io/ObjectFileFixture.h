// Object file test helpers: a small 3DS builder, a temporary folder and a start-up-state fixture.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/platform/Platform.h"
#include "io/ObjectFiles.h"
#include "material/Material.h"
#include "scene/Mesh.h"

namespace iotest {

// Appends little-endian records and chunks; End() patches a chunk's length once its contents
// are written. Every chunk header's offset is kept in order, so tests can damage one on purpose.
struct Chunks3ds {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<uint16_t, size_t>> headers;

    void U16(uint32_t v) { bytes.push_back(uint8_t(v)); bytes.push_back(uint8_t(v >> 8)); }
    void U32(uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i))); }
    void F32(float f) { uint32_t u; std::memcpy(&u, &f, 4); U32(u); }
    void Text(const char* s, bool terminate = true) {
        bytes.insert(bytes.end(), s, s + std::strlen(s));
        if (terminate) bytes.push_back(0);
    }
    size_t Begin(uint16_t id) {
        const size_t at = bytes.size();
        headers.push_back({id, at});
        U16(id);
        U32(0);
        return at;
    }
    void End(size_t at) { Patch32(at + 2, uint32_t(bytes.size() - at)); }
    void Patch16(size_t at, uint32_t v) { bytes[at] = uint8_t(v); bytes[at + 1] = uint8_t(v >> 8); }
    void Patch32(size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i)); }
    // Offset of the n-th chunk header with this id.
    size_t Find(uint16_t id, int n = 0) const {
        for (const auto& h : headers) if (h.first == id && n-- == 0) return h.second;
        ADD_FAILURE() << "no chunk " << std::hex << id;
        return 0;
    }
};

// One object of a test file: a mesh (vertex list, optional face list) or a light.
struct ObjectRecipe {
    std::vector<Vec3f> vertices;
    std::vector<Triangle> faces;
    bool withFaceList = true;
    bool materialGroup = false;   // a material group sub-chunk after the face records
    bool light = false;           // an object chunk that holds a light instead of a mesh
    bool zeroLengthChunk = false; // instead of an object, a chunk header whose length is 0
};

// Vertex k of object j: distinct, asymmetric values.
inline Vec3f TestVertex(int j, int k) { return Vec3f{float(j * 100 + k), -0.5f * float(k), float(k) + 0.25f}; }

inline ObjectRecipe MeshObject(int j, int vertexCount, std::vector<Triangle> faces) {
    ObjectRecipe recipe;
    for (int k = 0; k < vertexCount; ++k) recipe.vertices.push_back(TestVertex(j, k));
    recipe.faces = std::move(faces);
    return recipe;
}

inline void AddObject(Chunks3ds* file, const ObjectRecipe& recipe) {
    if (recipe.zeroLengthChunk) {
        file->Begin(0x4000);
        return;
    }
    const size_t object = file->Begin(0x4000);
    file->Text(recipe.light ? "Light01" : "Box01");
    if (recipe.light) {
        const size_t light = file->Begin(0x4600);
        file->F32(1.0f); file->F32(2.0f); file->F32(3.0f);
        file->End(light);
    } else {
        const size_t mesh = file->Begin(0x4100);
        const size_t list = file->Begin(0x4110);
        file->U16(uint32_t(recipe.vertices.size()));
        for (const Vec3f& v : recipe.vertices) { file->F32(v.x); file->F32(v.y); file->F32(v.z); }
        file->End(list);
        if (recipe.withFaceList) {
            const size_t faces = file->Begin(0x4120);
            file->U16(uint32_t(recipe.faces.size()));
            for (const Triangle& t : recipe.faces) { file->U16(t.i0); file->U16(t.i1); file->U16(t.i2); file->U16(7); }
            if (recipe.materialGroup) {
                const size_t group = file->Begin(0x4130);
                file->Text("Mat");
                file->U16(1);
                file->U16(0);
                file->End(group);
            }
            file->End(faces);
        }
        const size_t axes = file->Begin(0x4160);   // local axes, not read
        for (int i = 0; i < 12; ++i) file->F32(float(i));
        file->End(axes);
        file->End(mesh);
    }
    file->End(object);
}

// A whole file: main chunk, a version chunk, the editor chunk with the objects, a key-frame chunk.
inline Chunks3ds Make3ds(const std::vector<ObjectRecipe>& objects) {
    Chunks3ds file;
    const size_t main = file.Begin(0x4D4D);
    const size_t version = file.Begin(0x0002);
    file.U32(3);
    file.End(version);
    const size_t editor = file.Begin(0x3D3D);
    for (const ObjectRecipe& recipe : objects) AddObject(&file, recipe);
    file.End(editor);
    const size_t keys = file.Begin(0xB000);
    file.U32(0);
    file.End(keys);
    file.End(main);
    return file;
}

// The mesh and retained file as a test sees them, to show that a refused load changed nothing.
struct ObjectSnapshot {
    uint16_t vertexCount, triangleCount, nextModelVertexCount;
    const Vec3f* vertices;
    const Triangle* triangles;
    std::vector<uint8_t> retainedFile;
    FileKind retainedKind;
    std::string retainedImportKind;

    static ObjectSnapshot Take() {
        return ObjectSnapshot{gMesh.vertexCount,       gMesh.triangleCount,        gMesh.nextModelVertexCount,
                              gMesh.vertices,          gMesh.triangles,            gObjectFile.retainedFile,
                              gObjectFile.retainedKind, gObjectFile.retainedImportKind};
    }
    void ExpectUnchanged() const {
        EXPECT_EQ(gMesh.vertexCount, vertexCount);
        EXPECT_EQ(gMesh.triangleCount, triangleCount);
        EXPECT_EQ(gMesh.nextModelVertexCount, nextModelVertexCount);
        EXPECT_EQ(gMesh.vertices, vertices);
        EXPECT_EQ(gMesh.triangles, triangles);
        EXPECT_EQ(gObjectFile.retainedFile, retainedFile);
        EXPECT_EQ(gObjectFile.retainedKind, retainedKind);
        EXPECT_EQ(gObjectFile.retainedImportKind, retainedImportKind);
    }
};

// A fresh folder that is removed again, with the working folder moved there while it lives.
struct TemporaryFolder {
    std::filesystem::path path;
    std::filesystem::path previous;
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumenar-io-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~TemporaryFolder() {
        std::filesystem::current_path(previous);
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string full = (path / name).string();
        std::FILE* file = std::fopen(full.c_str(), "wb");
        if (!file) { ADD_FAILURE() << "cannot write " << full; return full; }
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        return full;
    }
};

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace iotest

class ObjectFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PlatformInit(true));
        ResetMesh();
        ResetObjectFiles();
    }
    void TearDown() override {
        ResetMesh();
        ResetObjectFiles();
    }
};
