// Object files: the 3DS and ASC readers, the retained file, the object writers, raw textures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "scene/Mesh.h"

enum class FileKind { None, Object3ds, ObjectAsc };

struct ObjectFileState {
    std::vector<uint8_t> retainedFile;   // bytes of the last successfully loaded object file
    FileKind retainedKind;
    std::vector<uint8_t> rawBuffer;      // kept by the raw texture loader between loads
};

extern ObjectFileState gObjectFile;

void ResetObjectFiles();

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes);

// 3DS passes over a buffer. Count3dsObjects returns false for "not a 3DS file" (every count,
// length and record must lie inside the buffer and its chunk; every corner index plus its
// object's base must stay below the file's vertex total).
bool Count3dsObjects(const uint8_t* data, uint32_t size, uint32_t* vertexTotal, uint32_t* faceTotal);
// Writes all vertices from vertexOut on and all faces from triangleOut on (buffer already counted).
void Read3dsObjects(const uint8_t* data, uint32_t size, Vec3f* vertexOut, Triangle* triangleOut);

enum class LoadMode { Replace, Merge };
// Keys N and M on the bytes of the chosen file: count, read, fit and install a 3DS object, and retain
// the bytes. Replace makes it the object; Merge appends it to the current object as the next model
// (nextModelVertexCount = its vertices; the last four of its faces are left out of triangleCount).
// False for anything but a 3DS file with vertices that fits, and then nothing changes. The caller
// runs PrepareMesh after a load.
bool Load3dsFromBytes(std::vector<uint8_t> bytes, LoadMode mode);

// Builds the mesh from bytes as the start-up load does (3DS magic or ASC) and retains them.
// False when the bytes are not a readable object (the caller shows the message and ends).
bool LoadObjectFromBytes(std::vector<uint8_t> bytes);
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

// Key X: the raw 512 x 512 texture file at path becomes the texture image. Its bytes are read into
// the kept buffer (rawBuffer), which grows only for a bigger file. False refuses the file: the
// texture stays as it was and the kept buffer is released; the caller shows the message.
bool LoadRawTexture(const std::string& path);
// The conversion and checks behind it, on bytes already read; false refuses as above.
bool ApplyRawTexture(const std::vector<uint8_t>& bytes);
