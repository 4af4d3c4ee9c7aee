// Object loading: the retained object file, loads from bytes (start-up, keys N and M), whole-file reads.
#include "io/ObjectFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "mesh/Prepare.h"

ObjectFileState gObjectFile;

void ResetObjectFiles() {
    gObjectFile.retainedFile = std::vector<uint8_t>();
    gObjectFile.retainedKind = FileKind::None;
    gObjectFile.retainedImportKind = std::string();
    gObjectFile.rawBuffer = std::vector<uint8_t>();
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    // Only regular files: a device or a pipe could block or never end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const uintmax_t size = std::filesystem::file_size(path, error);
    // The readers address a file with 32-bit offsets.
    if (error || size > UINT32_MAX) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bytes->resize(size_t(size));   // keeps the capacity of a buffer that is reused
    const size_t got = size ? std::fread(bytes->data(), 1, size_t(size), file) : 0;
    const bool ok = got == size && !std::ferror(file);
    std::fclose(file);
    if (!ok) bytes->clear();
    return ok;
}

std::string LowerCaseExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension;
}

namespace {

constexpr uint32_t kMaxLoadTotal = 65534;

bool Has3dsMagic(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 0x4D && data[1] == 0x4D; }

// New vertex and triangle arrays, built aside and installed only when the whole load worked,
// so that a failed load leaves the current object as it was.
struct NewArrays {
    Vec3f* vertices;
    Triangle* triangles;
    uint32_t vertexCount, triangleCount;
};

bool AllocateNewArrays(uint32_t vertexCount, uint32_t triangleCount, NewArrays* out) {
    out->vertexCount = vertexCount;
    out->triangleCount = triangleCount;
    out->vertices = static_cast<Vec3f*>(AllocateMeshBlock(vertexCount * sizeof(Vec3f) + kVertexSpareBytes));
    out->triangles = out->vertices ? static_cast<Triangle*>(
                                         AllocateMeshBlock(triangleCount * sizeof(Triangle) + kTriangleSpareBytes))
                                   : nullptr;
    if (out->vertices && out->triangles) return true;
    FreeMeshBlock(out->vertices);
    out->vertices = nullptr;
    return false;
}

void DiscardNewArrays(NewArrays* arrays) {
    FreeMeshBlock(arrays->vertices);
    FreeMeshBlock(arrays->triangles);
    arrays->vertices = nullptr;
    arrays->triangles = nullptr;
}

void InstallNewArrays(const NewArrays& arrays) {
    FreeMeshArrays(MeshScope::All);
    gMesh.vertices = arrays.vertices;
    gMesh.triangles = arrays.triangles;
    gMesh.vertexCount = uint16_t(arrays.vertexCount);
    gMesh.triangleCount = uint16_t(arrays.triangleCount);
    AllocateMeshArrays(MeshScope::DerivedOnly);
}

// An imported file's object in new arrays.
bool BuildImportedArrays(const uint8_t* data, size_t size, const std::string& importKind, NewArrays* arrays) {
    std::vector<Vec3f> vertices;
    std::vector<Triangle> triangles;
    if (!ImportObject(data, size, importKind, &vertices, &triangles)) return false;
    if (!AllocateNewArrays(uint32_t(vertices.size()), uint32_t(triangles.size()), arrays)) return false;
    std::memcpy(arrays->vertices, vertices.data(), vertices.size() * sizeof(Vec3f));
    std::memcpy(arrays->triangles, triangles.data(), triangles.size() * sizeof(Triangle));
    return true;
}

// Builds the object of a whole object file into new arrays: a 3DS file by its first two bytes, then
// a file of an imported kind (named by the file), else an ASC file.
bool BuildObjectArrays(const uint8_t* data, size_t size, const std::string& importKind, NewArrays* arrays,
                       FileKind* kind) {
    if (size > UINT32_MAX) return false;
    const uint32_t length = uint32_t(size);
    uint32_t vertexCount = 0, triangleCount = 0;
    if (Has3dsMagic(data, size)) {
        *kind = FileKind::Object3ds;
        // A file without a single vertex gives no object to show.
        if (Count3dsObjects(data, length, &vertexCount, &triangleCount) && vertexCount > 0) {
            if (!AllocateNewArrays(vertexCount, triangleCount, arrays)) return false;
            Read3dsObjects(data, length, arrays->vertices, arrays->triangles);
            return true;
        }
        // A binary STL header may begin with the same two bytes.
        if (importKind.empty()) return false;
    }
    if (!importKind.empty()) {
        *kind = FileKind::ObjectImported;
        return BuildImportedArrays(data, size, importKind, arrays);
    }
    *kind = FileKind::ObjectAsc;
    if (!CountAscObject(data, length, &vertexCount, &triangleCount)) return false;
    if (!AllocateNewArrays(vertexCount, triangleCount, arrays)) return false;
    if (!ReadAscObject(data, length, arrays->vertices, arrays->triangles)) {
        DiscardNewArrays(arrays);
        return false;
    }
    return true;
}

}  // namespace

bool LoadObjectFromBytes(std::vector<uint8_t> bytes, const std::string& importKind) {
    NewArrays arrays;
    FileKind kind;
    if (!BuildObjectArrays(bytes.data(), bytes.size(), importKind, &arrays, &kind)) return false;
    InstallNewArrays(arrays);
    gMesh.nextModelVertexCount = 0;
    gObjectFile.retainedFile = std::move(bytes);
    gObjectFile.retainedKind = kind;
    gObjectFile.retainedImportKind = kind == FileKind::ObjectImported ? importKind : std::string();
    return true;
}

bool RebuildFromRetainedFile() {
    if (gObjectFile.retainedKind == FileKind::None || gObjectFile.retainedFile.empty()) return false;
    NewArrays arrays;
    FileKind kind;
    if (!BuildObjectArrays(gObjectFile.retainedFile.data(), gObjectFile.retainedFile.size(),
                           gObjectFile.retainedImportKind, &arrays, &kind)) {
        return false;
    }
    InstallNewArrays(arrays);
    gMesh.nextModelVertexCount = 0;
    return true;
}

bool LoadObjectBytes(std::vector<uint8_t> bytes, LoadMode mode, const std::string& importKind) {
    if (bytes.size() > UINT32_MAX) return false;
    const uint32_t size = uint32_t(bytes.size());
    uint32_t vertexTotal = 0, faceTotal = 0;
    // A 3DS file is known by its magic bytes whatever its name; other files by their names.
    const bool is3ds = Has3dsMagic(bytes.data(), bytes.size()) &&
                       Count3dsObjects(bytes.data(), size, &vertexTotal, &faceTotal) && vertexTotal > 0;
    std::vector<Vec3f> importedVertices;
    std::vector<Triangle> importedTriangles;
    if (!is3ds) {
        if (importKind.empty() ||
            !ImportObject(bytes.data(), bytes.size(), importKind, &importedVertices, &importedTriangles)) {
            return false;
        }
        vertexTotal = uint32_t(importedVertices.size());
        faceTotal = uint32_t(importedTriangles.size());
    }

    // A merge keeps the current object in front of the file's one.
    const bool merge = mode == LoadMode::Merge && gMesh.vertices && gMesh.triangles;
    const uint32_t baseVertices = merge ? gMesh.vertexCount : 0;
    const uint32_t baseTriangles = merge ? gMesh.triangleCount : 0;
    if (baseVertices + vertexTotal > kMaxLoadTotal || baseTriangles + faceTotal > kMaxLoadTotal) return false;
    NewArrays arrays;
    if (!AllocateNewArrays(baseVertices + vertexTotal, baseTriangles + faceTotal, &arrays)) return false;

    if (merge) {
        std::memcpy(arrays.triangles, gMesh.triangles, baseTriangles * sizeof(Triangle));
        std::memcpy(arrays.vertices, gMesh.vertices, baseVertices * sizeof(Vec3f));
        FitObject(arrays.vertices, int(baseVertices));
    }
    if (is3ds) {
        Read3dsObjects(bytes.data(), size, arrays.vertices + baseVertices, arrays.triangles + baseTriangles);
    } else {
        std::memcpy(arrays.vertices + baseVertices, importedVertices.data(), vertexTotal * sizeof(Vec3f));
        std::memcpy(arrays.triangles + baseTriangles, importedTriangles.data(), faceTotal * sizeof(Triangle));
    }
    FitObject(arrays.vertices + baseVertices, int(vertexTotal));
    if (merge) {
        for (uint32_t i = baseTriangles; i < baseTriangles + faceTotal; ++i) {
            Triangle& t = arrays.triangles[i];
            t = Triangle{uint16_t(t.i0 + baseVertices), uint16_t(t.i1 + baseVertices), uint16_t(t.i2 + baseVertices)};
        }
    }

    // The derived arrays are sized for every triangle, the four left out of the count included.
    InstallNewArrays(arrays);
    gObjectFile.retainedFile = std::move(bytes);
    gObjectFile.retainedKind = is3ds ? FileKind::Object3ds : FileKind::ObjectImported;
    gObjectFile.retainedImportKind = is3ds ? std::string() : importKind;
    if (mode == LoadMode::Replace) {
        gMesh.nextModelVertexCount = 0;   // a replaced object has no next model
        return true;
    }
    // The last four faces of the merged file are left out of the count; never more faces than the
    // file brought, so the current object's triangles stay counted.
    gMesh.triangleCount = uint16_t(gMesh.triangleCount - std::min<uint32_t>(4, faceTotal));
    gMesh.nextModelVertexCount = uint16_t(vertexTotal);
    return true;
}
