// Mesh files of other programs (OBJ, PLY, STL, OFF, glTF 2.0, COLLADA), read through Assimp: every
// mesh triangulated, positions only, meshes joined in file order like the objects of a 3DS file.
//
// Assimp runs in a process of its own (the lumenar-mesh-reader program beside this one or installed,
// else a copy of this process): a file that makes it crash, hang or exhaust memory ends that process
// alone, and the load is refused. The reader sends back each mesh's triangles as placed corner
// positions; the checks, the joining of corners and the limits are done here.
//
// Sections: file system | pre-checks | reader process | joining | entry points
#include "io/ObjectFiles.h"

#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>   // memfd_create
#include <signal.h>
#include <string.h>   // memmem
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

extern char** environ;

namespace {

constexpr uint32_t kMaxImportTotal = 65534;

// The file kinds read here, by lower-case file-name extension; each is passed to Assimp as the
// format hint.
const char* const kImportedKinds[] = {"obj", "ply", "stl", "off", "gltf", "glb", "dae"};

// ---- file system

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

// ---- pre-checks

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

// A PLY header is read here before Assimp sees it: Assimp's reader faults or loops forever on some
// broken headers. Every line up to end_header must be one of the header's own statements, with
// known property types.
bool PlyHeaderIsSound(const uint8_t* data, size_t size) {
    static const char* const kTypes[] = {"char",  "uchar",  "short",  "ushort", "int",     "uint",
                                         "float", "double", "int8",   "uint8",  "int16",   "uint16",
                                         "int32", "uint32", "float32", "float64"};
    auto isType = [](const std::string& word) {
        for (const char* type : kTypes)
            if (word == type) return true;
        return false;
    };
    size_t at = 0;
    for (int line = 0;; ++line) {
        const uint8_t* newline = static_cast<const uint8_t*>(std::memchr(data + at, '\n', size - at));
        if (!newline) return false;
        std::string text(reinterpret_cast<const char*>(data + at), size_t(newline - (data + at)));
        at = size_t(newline - data) + 1;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::vector<std::string> words;
        for (size_t i = 0; i < text.size();) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
            const size_t start = i;
            while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
            if (i > start) words.push_back(text.substr(start, i - start));
        }
        for (char c : text)
            if (uint8_t(c) < 0x20 && c != '\t') return false;
        if (line == 0) {
            if (words.size() != 1 || words[0] != "ply") return false;
            continue;
        }
        if (words.empty()) return false;
        const std::string& key = words[0];
        if (key == "end_header") return words.size() == 1;
        if (key == "comment" || key == "obj_info") continue;
        if (key == "format") {
            if (words.size() != 3 || (words[1] != "ascii" && words[1] != "binary_little_endian" &&
                                      words[1] != "binary_big_endian")) return false;
        } else if (key == "element") {
            if (words.size() != 3 || words[2].find_first_not_of("0123456789") != std::string::npos) return false;
        } else if (key == "property") {
            const bool list = words.size() == 5 && words[1] == "list" && isType(words[2]) && isType(words[3]);
            if (!list && !(words.size() == 3 && isType(words[1]))) return false;
        } else {
            return false;
        }
    }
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

// ---- reader process

constexpr int kReaderMilliseconds = 5000;    // a reader still busy then is stopped and the file refused
constexpr uint32_t kEndOfMeshes = 0xFFFFFFFF;
// The most a reader may send: a count for each of at most kMaxImportTotal meshes, nine floats for
// each of at most kMaxImportTotal triangles, the end mark.
constexpr size_t kMaxReaderBytes = 4 * size_t(kMaxImportTotal) + 36 * size_t(kMaxImportTotal) + 4;

void PutWord(std::vector<uint8_t>* out, uint32_t word) {
    const size_t at = out->size();
    out->resize(at + 4);
    std::memcpy(out->data() + at, &word, 4);
}

// The reader's whole work, in the child process: Assimp reads the file; each mesh is sent as its
// triangle count and the placed positions of its triangles' corners, then the end mark. Exit status
// 0 when all was sent, 1 when the file is refused.
}  // namespace

[[noreturn]] void RunMeshReader(int output, const uint8_t* data, size_t size, const std::string& kind) {
    // A fault inside the library ends the reader quietly (no crash report of the program's own).
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(fault, SIG_DFL);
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
        scene = importer.ReadFileFromMemory(
            data, size, aiProcess_RemoveComponent | aiProcess_Triangulate | aiProcess_ValidateDataStructure, kind.c_str());
    } catch (...) {
        scene = nullptr;
    }
    if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mMeshes || scene->mNumMeshes > kMaxImportTotal)
        _exit(1);

    std::vector<aiMatrix4x4> transforms(scene->mNumMeshes);
    std::vector<uint8_t> found(scene->mNumMeshes, 0);
    FindMeshTransforms(scene->mRootNode, aiMatrix4x4(), &transforms, &found, 0);
    std::vector<uint8_t> out;
    size_t total = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        if (!mesh || !mesh->mVertices || (mesh->mNumFaces && !mesh->mFaces)) _exit(1);
        const size_t countAt = out.size();
        PutWord(&out, 0);
        uint32_t count = 0;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3) continue;   // points and lines have no surface to show
            if (!face.mIndices || ++total > kMaxImportTotal) _exit(1);
            for (int c = 0; c < 3; ++c) {
                if (face.mIndices[c] >= mesh->mNumVertices) _exit(1);
                const aiVector3D p = transforms[m] * mesh->mVertices[face.mIndices[c]];
                for (float coordinate : {p.x, p.y, p.z}) {
                    uint32_t bits;
                    std::memcpy(&bits, &coordinate, 4);
                    PutWord(&out, bits);
                }
            }
            ++count;
        }
        std::memcpy(out.data() + countAt, &count, 4);
    }
    PutWord(&out, kEndOfMeshes);
    for (size_t sent = 0; sent < out.size();) {
        const ssize_t n = write(output, out.data() + sent, out.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(1);
        sent += size_t(n);
    }
    _exit(0);
}

namespace {

int64_t NowMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Collects what a started reader sends on input (the read end of its output). False when it fails,
// dies, sends too much or takes too long (it is then stopped).
bool CollectFromReader(pid_t reader, int input, std::vector<uint8_t>* received) {
    const int64_t deadline = NowMilliseconds() + kReaderMilliseconds;
    bool ok = true;
    uint8_t chunk[65536];
    for (;;) {
        const int64_t left = deadline - NowMilliseconds();
        pollfd wait{input, POLLIN, 0};
        const int ready = left > 0 ? poll(&wait, 1, int(left)) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) { ok = false; break; }
        const ssize_t n = read(input, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) { ok = false; break; }
        if (n == 0) break;
        if (received->size() + size_t(n) > kMaxReaderBytes) { ok = false; break; }
        received->insert(received->end(), chunk, chunk + n);
    }
    close(input);
    if (!ok) kill(reader, SIGKILL);
    int status = 0;
    while (waitpid(reader, &status, 0) < 0 && errno == EINTR) {}
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The reader program (lumenar-mesh-reader) beside the running program, as in the build folder, else
// where it is installed; empty when there is none.
const std::string& ReaderProgram() {
    static const std::string path = [] {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            const std::string program(self, size_t(n));
            const std::string beside = program.substr(0, program.rfind('/') + 1) + "lumenar-mesh-reader";
            if (access(beside.c_str(), X_OK) == 0) return beside;
        }
#ifdef LUMENAR_MESH_READER
        if (access(LUMENAR_MESH_READER, X_OK) == 0) return std::string(LUMENAR_MESH_READER);
#endif
        return std::string();
    }();
    return path;
}

// The reader as a program of its own: a fresh process, so that its start costs the same however large
// this one is (a copy of this process would share every page of it). The file goes in through an
// in-memory file on its standard input.
bool ReadWithReaderProgram(const uint8_t* data, size_t size, const std::string& kind, std::vector<uint8_t>* received) {
    const int file = memfd_create("lumenar-mesh", MFD_CLOEXEC);
    if (file < 0) return false;
    bool written = true;
    for (size_t done = 0; written && done < size;) {
        const ssize_t n = write(file, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += size_t(n);
    }
    int ends[2] = {-1, -1};
    if (!written || lseek(file, 0, SEEK_SET) != 0 || pipe2(ends, O_CLOEXEC) != 0) {
        close(file);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, file, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    std::string program = ReaderProgram(), kindArgument = kind;
    char* arguments[] = {program.data(), kindArgument.data(), nullptr};
    pid_t reader = -1;
    const bool started = posix_spawn(&reader, program.c_str(), &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(file);
    close(ends[1]);
    if (!started) {
        close(ends[0]);
        return false;
    }
    return CollectFromReader(reader, ends[0], received);
}

// Starts the reader on the file and collects what it sends: the reader program when there is one,
// else a copy of this process.
bool ReadInChildProcess(const uint8_t* data, size_t size, const std::string& kind, std::vector<uint8_t>* received) {
    received->clear();
    if (!ReaderProgram().empty()) return ReadWithReaderProgram(data, size, kind, received);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (child == 0) {
        close(ends[0]);
        RunMeshReader(ends[1], data, size, kind);
    }
    close(ends[1]);
    return CollectFromReader(child, ends[0], received);
}

// ---- joining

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

// The reader's meshes become one vertex and triangle list: corners of one mesh with identical
// positions are one vertex, meshes follow each other. False for a malformed message, a non-finite
// position, or more than kMaxImportTotal vertices or triangles.
bool JoinMeshes(const std::vector<uint8_t>& message, std::vector<Vec3f>* vertices, std::vector<Triangle>* triangles) {
    PositionTable table;
    size_t at = 0;
    auto word = [&](uint32_t* value) {
        if (message.size() - at < 4) return false;
        std::memcpy(value, message.data() + at, 4);
        at += 4;
        return true;
    };
    for (;;) {
        uint32_t count = 0;
        if (!word(&count)) return false;
        if (count == kEndOfMeshes) return at == message.size();
        if (count > (message.size() - at) / 36 || triangles->size() + count > kMaxImportTotal) return false;
        table.Clear(size_t(count) * 3);
        for (uint32_t t = 0; t < count; ++t) {
            uint32_t corner[3];
            for (uint32_t& index : corner) {
                Vec3f p;
                std::memcpy(&p, message.data() + at, sizeof p);
                at += sizeof p;
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
                index = table.Find(p, vertices);
                if (vertices->size() > kMaxImportTotal) return false;
            }
            triangles->push_back(Triangle{uint16_t(corner[0]), uint16_t(corner[1]), uint16_t(corner[2])});
        }
    }
}

}  // namespace

// ---- entry points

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
    if (kind == "ply" && !PlyHeaderIsSound(data, size)) return false;
    if (!DeclaredCountsFit(data, size, kind)) return false;

    std::vector<uint8_t> message;
    // A file without a single triangle gives no object to show.
    if (!ReadInChildProcess(data, size, kind, &message) || !JoinMeshes(message, vertices, triangles) ||
        triangles->empty()) {
        vertices->clear();
        triangles->clear();
        return false;
    }
    return true;
}
