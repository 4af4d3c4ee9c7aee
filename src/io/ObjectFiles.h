// Object files: the 3DS and ASC readers, imported mesh files, the retained file, the object writers,
// raw and image textures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "scene/Mesh.h"

enum class FileKind { None, Object3ds, ObjectAsc, ObjectImported };

struct ObjectFileState {
    std::vector<uint8_t> retainedFile;   // bytes of the last successfully loaded object file
    FileKind retainedKind;
    std::string retainedImportKind;      // for an imported file, its kind ("obj", "glb", ...)
    std::vector<uint8_t> rawBuffer;      // kept by the raw texture loader between loads
};

extern ObjectFileState gObjectFile;

void ResetObjectFiles();

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes);
// The part of a file name after its last dot, in lower case; empty when the name has none.
std::string LowerCaseExtension(const std::string& path);

// 3DS passes over a buffer. Count3dsObjects returns false for "not a 3DS file" (every count,
// length and record must lie inside the buffer and its chunk; every corner index plus its
// object's base must stay below the file's vertex total).
bool Count3dsObjects(const uint8_t* data, uint32_t size, uint32_t* vertexTotal, uint32_t* faceTotal);
// Writes all vertices from vertexOut on and all faces from triangleOut on (buffer already counted).
void Read3dsObjects(const uint8_t* data, uint32_t size, Vec3f* vertexOut, Triangle* triangleOut);

// Imported mesh files (OBJ, PLY, STL, OFF, glTF 2.0 .gltf/.glb, COLLADA .dae), read from memory:
// ImportedKindOf gives the kind named by the file name's extension (any case), empty when the name
// is not one of them. ImportObject triangulates every mesh, keeps positions only (placed by the first
// node using the mesh), joins corners of one mesh with identical positions and appends the meshes in
// file order. No other file is ever opened (an OBJ material library is skipped). False (both arrays
// empty) for a broken file, one without triangles, a non-finite position, one whose geometry lies in
// another file, or more than 65,534 vertices or triangles.
std::string ImportedKindOf(const std::string& path);
bool ImportObject(const uint8_t* data, size_t size, const std::string& kind, std::vector<Vec3f>* vertices,
                  std::vector<Triangle>* triangles);
// The reader's side, in a process of its own (the lumenar-mesh-reader program, or a copy of this
// one): Assimp reads the file, each mesh goes to output as its triangle count and the placed corner
// positions of its triangles, then an end mark. Ends the process: status 0 when all was sent.
[[noreturn]] void RunMeshReader(int output, const uint8_t* data, size_t size, const std::string& kind);

enum class LoadMode { Replace, Merge };
// Keys N and M on the bytes of the chosen file: count, read, fit and install its object, and retain
// the bytes: a 3DS file by its magic bytes, else a file of an imported kind (importKind, from the
// file's name; empty for none). Replace makes it the object; Merge appends it to the current object
// as the next model (nextModelVertexCount = its vertices; the last four of its faces are left out of
// triangleCount). False for anything else or a file that does not fit, and then nothing changes.
// The caller runs PrepareMesh after a load.
bool LoadObjectBytes(std::vector<uint8_t> bytes, LoadMode mode, const std::string& importKind = std::string());

// Builds the mesh from bytes as the start-up load does and retains them: 3DS by its magic bytes,
// then an imported kind (importKind, from the file's name, empty for none), else ASC. False when the
// bytes are not a readable object (the caller shows the message and ends).
bool LoadObjectFromBytes(std::vector<uint8_t> bytes, const std::string& importKind = std::string());
// "cur object" = "file": rebuilds the mesh from the retained file; false leaves the object as it is.
bool RebuildFromRetainedFile();

// ASC reader over a buffer: counts, then the whole object. False when the file is not an object
// file (missing key words or numbers, vertex count 0, too short, corner index out of range).
bool CountAscObject(const uint8_t* data, uint32_t size, uint32_t* vertexCount, uint32_t* triangleCount);
bool ReadAscObject(const uint8_t* data, uint32_t size, Vec3f* vertexOut, Triangle* triangleOut);

// Writers ("save obj."): "object.asc" then "object.3ds" in the current directory, from viewVertices.
// Each file is written whole under a temporary name and then replaces the old one; a writer returns
// false when its file was not replaced (nothing to write, or the file system refused), and reports
// nothing itself.
char* WriteIntegerText(uint32_t value, char* destination);   // returns the end of the text
char* WriteFloatText(float value, char* destination);        // sign replaces the blank before it
std::string BuildAscText();
std::vector<uint8_t> Build3dsImage();
bool WriteAscObject();
bool Write3dsObject();
struct SaveResult {
    bool ascWritten = false;
    bool threeDsWritten = false;
};
SaveResult SaveObjectFiles();
// Writes a whole file under a temporary name beside it (name + ".part") and renames it over the old
// one, so a failed write never leaves a damaged file behind. False when the file was not replaced.
bool WriteFileReplacing(const std::string& path, const void* data, size_t size);

// Mesh files for other programs, written by the program itself: OBJ text, binary little-endian PLY,
// binary STL, binary glTF 2.0 (GLB). Positions are kept exactly (float bits, or the shortest text
// that reads back as the same float; a non-finite coordinate is written as 0). OBJ, PLY and GLB keep
// the vertex list and its order; STL holds each triangle's corners alone.
enum class ExportKind { Obj, Ply, Stl, Glb };
// The kind named by the file name's extension (any case); false when it names none of them.
bool ExportKindOf(const std::string& path, ExportKind* kind);
struct MeshLists {
    const Vec3f* vertices;
    uint32_t vertexCount;
    const Triangle* triangles;
    uint32_t triangleCount;
};
// The file's bytes; false (and no bytes) when a corner names no vertex of the list.
bool BuildMeshFile(const MeshLists& mesh, ExportKind kind, std::vector<uint8_t>* bytes);
// Builds the file and writes it as WriteFileReplacing does; false when it was not replaced.
bool WriteMeshFile(const std::string& path, const MeshLists& mesh, ExportKind kind);
// Key O: "object.obj", "object.ply" and "object.stl" in the current directory, from viewVertices
// and the counted triangles as "save obj." writes them; reports nothing itself.
constexpr int kSavedMeshFileCount = 3;
constexpr struct { const char* name; ExportKind kind; } kSavedMeshFiles[kSavedMeshFileCount] = {
    {"object.obj", ExportKind::Obj}, {"object.ply", ExportKind::Ply}, {"object.stl", ExportKind::Stl}};
struct SavedMeshFiles {
    bool written[kSavedMeshFileCount] = {};
};
SavedMeshFiles SaveMeshFiles();

// Key X: the raw 512 x 512 texture file at path becomes the texture image. Its bytes are read into
// the kept buffer (rawBuffer), which grows only for a bigger file. False refuses the file: the
// texture stays as it was and the kept buffer is released; the caller shows the message.
bool LoadRawTexture(const std::string& path);
// The conversion and checks behind it, on bytes already read; false refuses as above.
bool ApplyRawTexture(const std::vector<uint8_t>& bytes);

// Key X with an image file: true when the name's extension (any case) is png, jpg, jpeg, bmp or tga.
bool IsImageTextureName(const std::string& path);
// A decoded image (0x00RRGGBB texels, row by row from the top, alpha already dropped) of any size
// becomes the 512 x 512 texture, resampled bilinearly (texel centres mapped onto texel centres,
// edges clamped). False, with the texture kept, when width or height is not 1 to kMaxImageSide.
constexpr int kMaxImageSide = 16384;
bool ApplyImageTexture(const uint32_t* pixels, int width, int height);
