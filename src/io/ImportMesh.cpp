// Mesh files of other programs (OBJ, PLY, STL, OFF, glTF 2.0, COLLADA), read through Assimp: every
// mesh triangulated, positions only, meshes joined in file order like the objects of a 3DS file.
#include "io/ObjectFiles.h"

#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string.h>   // memmem

namespace {

constexpr uint32_t kMaxImportTotal = 65534;

// The file kinds read here, by lower-case file-name extension; each is passed to Assimp as the
// format hint.
const char* const kImportedKinds[] = {"obj", "ply", "stl", "off", "gltf", "glb", "dae"};

// An imported file is read from memory alone: references to other files (glTF buffers, OBJ
// material libraries, COLLADA external parts) are refused, so a file can make the reader open
// neither a device nor anything outside what the user chose. Assimp asks for a file system object
// of its own class; this is the one place that derives from it.
class NoFileSystem : public Assimp::IOSystem {
public:
    bool Exists(const char*) const override { return false; }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char*, const char*) override { return nullptr; }
    void Close(Assimp::IOStream*) override {}
};

// World transform of the first node (in depth-first file order) that uses each mesh; a mesh that
// no node uses keeps its own coordinates.
void FindMeshTransforms(const aiNode* node, const aiMatrix4x4& parent, std::vector<aiMatrix4x4>* transforms,
                        std::vector<uint8_t>* found, int depth) {
    if (!node || depth > 256) return;
    const aiMatrix4x4 world = parent * node->mTransformation;
    for (unsigned k = 0; k < node->mNumMeshes; ++k) {
        const unsigned m = node->mMeshes[k];
        if (m < transforms->size() && !(*found)[m]) {
            (*transforms)[m] = world;
            (*found)[m] = 1;
        }
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c) FindMeshTransforms(node->mChildren[c], world, transforms, found, depth + 1);
}

// Corners of one mesh with bit-identical positions become one vertex (formats such as STL and
// Assimp's OBJ reading give every face corner a vertex of its own). An open-addressed table of
// new vertex numbers, keyed by the position's bits.
struct PositionTable {
    std::vector<uint32_t> slots;   // new vertex number + 1; 0 is free
    uint32_t mask = 0;

    void Clear(size_t corners) {
        size_t size = 16;
        while (size < corners * 2) size *= 2;
        slots.assign(size, 0);
        mask = uint32_t(size - 1);
    }
    static uint32_t Hash(const Vec3f& p) {
        uint32_t bits[3];
        std::memcpy(bits, &p, sizeof bits);
        uint32_t h = bits[0] * 0x9E3779B1u;
        h = (h ^ (h >> 15) ^ bits[1]) * 0x85EBCA77u;
        h = (h ^ (h >> 13) ^ bits[2]) * 0xC2B2AE3Du;
        return h ^ (h >> 16);
    }
    // The number of the vertex at p, adding it to vertices when it is new.
    uint32_t Find(const Vec3f& p, std::vector<Vec3f>* vertices) {
        for (uint32_t at = Hash(p) & mask;; at = (at + 1) & mask) {
            if (slots[at] == 0) {
                vertices->push_back(p);
                slots[at] = uint32_t(vertices->size());
                return slots[at] - 1;
            }
            if (std::memcmp(&(*vertices)[slots[at] - 1], &p, sizeof p) == 0) return slots[at] - 1;
        }
    }
};

bool AppendMesh(const aiMesh& mesh, const aiMatrix4x4& transform, PositionTable* table, std::vector<Vec3f>* vertices,
                std::vector<Triangle>* triangles) {
    if (!mesh.mVertices || (mesh.mNumFaces && !mesh.mFaces)) return false;
    const size_t firstVertex = vertices->size();
    table->Clear(std::min<size_t>(mesh.mNumVertices, size_t(kMaxImportTotal) * 3));
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices != 3) continue;   // points and lines have no surface to show
        if (!face.mIndices) return false;
        uint32_t corner[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned index = face.mIndices[c];
            if (index >= mesh.mNumVertices) return false;
            const aiVector3D p = transform * mesh.mVertices[index];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
            corner[c] = table->Find(Vec3f{p.x, p.y, p.z}, vertices) - uint32_t(firstVertex);
            if (vertices->size() > kMaxImportTotal) return false;
        }
        if (triangles->size() >= kMaxImportTotal) return false;
        const uint32_t base = uint32_t(firstVertex);
        triangles->push_back(Triangle{uint16_t(base + corner[0]), uint16_t(base + corner[1]), uint16_t(base + corner[2])});
    }
    return true;
}

uint32_t ReadLittle32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The binary glTF container is checked before Assimp reads it: a chunk length beyond the file makes
// it reserve and clear that much memory first (seconds for a 2 GB claim in a file of a few bytes).
bool GlbContainerFits(const uint8_t* data, size_t size) {
    if (size < 20 || ReadLittle32(data) != 0x46546C67 || ReadLittle32(data + 4) != 2) return false;
    if (ReadLittle32(data + 8) > size) return false;
    for (size_t at = 12; at < size;) {
        if (size - at < 8) return false;
        const uint32_t length = ReadLittle32(data + at);
        if (length > size - at - 8) return false;
        at += 8 + size_t(length);
    }
    return true;
}

// Reads the decimal number at text[at] (after blanks), capped just above limit; false when none.
bool NumberAt(const uint8_t* text, size_t size, size_t at, uint64_t limit, uint64_t* value) {
    while (at < size && (text[at] == ' ' || text[at] == '\t' || text[at] == ':' || text[at] == '"')) ++at;
    if (at >= size || text[at] < '0' || text[at] > '9') return false;
    uint64_t n = 0;
    for (; at < size && text[at] >= '0' && text[at] <= '9'; ++at) n = std::min(n * 10 + uint64_t(text[at] - '0'), limit + 1);
    *value = n;
    return true;
}

// Every occurrence of key in the first length bytes is followed (after one name when named, as in
// "element vertex 8") by a number no larger than limit.
bool KeyedCountsFit(const uint8_t* data, size_t length, const char* key, uint64_t limit, bool named = false) {
    const size_t keyLength = std::strlen(key);
    for (size_t at = 0; at + keyLength <= length; ++at) {
        if (std::memcmp(data + at, key, keyLength) != 0) continue;
        size_t number = at + keyLength;
        if (named) {
            while (number < length && (data[number] == ' ' || data[number] == '\t')) ++number;
            while (number < length && data[number] > ' ') ++number;
        }
        uint64_t value = 0;
        if (NumberAt(data, length, number, limit, &value) && value > limit) return false;
    }
    return true;
}

// A file cannot hold more elements than it has bytes. The element, vertex, face, array and buffer
// counts a file declares are checked against its length before Assimp reads it, because Assimp
// reserves memory for a declared count first: a few bytes could otherwise ask for gigabytes.
bool DeclaredCountsFit(const uint8_t* data, size_t size, const std::string& kind) {
    if (kind == "ply") {
        const uint8_t* end = static_cast<const uint8_t*>(memmem(data, size, "end_header", 10));
        return KeyedCountsFit(data, end ? size_t(end - data) : size, "element", size, true);
    }
    if (kind == "off") {
        // Header word, then the vertex and face counts, with comment lines possibly between.
        size_t at = 0;
        int found = 0;
        while (at < size && found < 2) {
            if (data[at] == '#') {
                while (at < size && data[at] != '\n') ++at;
            } else if (data[at] >= '0' && data[at] <= '9') {
                uint64_t value = 0;
                NumberAt(data, size, at, size, &value);
                if (value > size) return false;
                ++found;
                while (at < size && data[at] >= '0' && data[at] <= '9') ++at;
            } else {
                ++at;
            }
        }
        return true;
    }
    if (kind == "dae") return KeyedCountsFit(data, size, "count=", size);
    if (kind == "gltf" || kind == "glb") {
        // For a binary file the JSON chunk is searched; byte lengths count bytes, counts elements.
        const size_t length = kind == "glb" ? std::min<size_t>(size, 20 + ReadLittle32(data + 12)) : size;
        return KeyedCountsFit(data, length, "\"count\"", size) && KeyedCountsFit(data, length, "\"byteLength\"", size);
    }
    return true;
}

}  // namespace

std::string ImportedKindOf(const std::string& path) {
    const std::string extension = LowerCaseExtension(path);
    for (const char* kind : kImportedKinds)
        if (extension == kind) return extension;
    return {};
}

bool ImportObject(const uint8_t* data, size_t size, const std::string& kind, std::vector<Vec3f>* vertices,
                  std::vector<Triangle>* triangles) {
    vertices->clear();
    triangles->clear();
    bool known = false;
    for (const char* k : kImportedKinds) known = known || kind == k;
    if (!known || !data || size == 0) return false;
    if (kind == "glb" && !GlbContainerFits(data, size)) return false;
    if (!DeclaredCountsFit(data, size, kind)) return false;

    Assimp::Importer importer;
    importer.SetIOHandler(new NoFileSystem);   // the importer owns and deletes it
    // Only positions and faces are used: the other parts are not built.
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS |
                                                            aiComponent_COLORS | aiComponent_TEXCOORDS |
                                                            aiComponent_BONEWEIGHTS | aiComponent_ANIMATIONS |
                                                            aiComponent_TEXTURES | aiComponent_LIGHTS |
                                                            aiComponent_CAMERAS | aiComponent_MATERIALS);
    const aiScene* scene = nullptr;
    try {
        scene = importer.ReadFileFromMemory(data, size,
                                            aiProcess_RemoveComponent | aiProcess_Triangulate |
                                                aiProcess_ValidateDataStructure,
                                            kind.c_str());
    } catch (...) {
        scene = nullptr;
    }
    if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || scene->mNumMeshes == 0 || !scene->mMeshes) {
        return false;
    }

    std::vector<aiMatrix4x4> transforms(scene->mNumMeshes);
    std::vector<uint8_t> found(scene->mNumMeshes, 0);
    FindMeshTransforms(scene->mRootNode, aiMatrix4x4(), &transforms, &found, 0);
    PositionTable table;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        if (!scene->mMeshes[m] || !AppendMesh(*scene->mMeshes[m], transforms[m], &table, vertices, triangles)) {
            vertices->clear();
            triangles->clear();
            return false;
        }
    }
    // A file without a single triangle gives no object to show.
    if (triangles->empty()) {
        vertices->clear();
        return false;
    }
    return true;
}
