// Object writers: the current object as seen in the last frame, as "object.asc" and "object.3ds".
#include "io/ObjectFiles.h"

#include <cmath>
#include <cstdio>
#include <cstring>


namespace {

// Digits past the sixth are cut off, not rounded: a fraction just under 1 is written as .999999.
constexpr int kMaxFractionDigits = 6;
// Room for one line of the text: three coordinates of at most 39 integer digits each.
constexpr size_t kLineBytes = 256;
// Six chunk headers of 6 bytes, one byte for the empty name and two 2-byte counts: 36 + 1 + 4 =
// 41.
constexpr uint32_t k3dsFixedBytes = 41;   // every header and both counts

// Copies the text without its terminating zero and returns the position after it, so calls chain;
// the caller provides the room.
char* WriteText(const char* text, char* destination) {
    const size_t length = std::strlen(text);
    std::memcpy(destination, text, length);
    return destination + length;
}

// Stores the low 16 bits, lowest byte first: 0x1234 becomes 34 12. Higher bits are dropped.
void PutU16(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

// The length counts the six header bytes themselves as well as the chunk's contents.
void PutChunkHeader(uint8_t* at, uint16_t id, uint32_t length) {
    PutU16(at, id);
    PutU32(at + 2, length);
}

// A null array is acceptable only while its count is 0; the builders index the arrays without
// further checks.
bool MeshArraysPresent() {
    return (gMesh.vertexCount == 0 || gMesh.viewVertices) && (gMesh.triangleCount == 0 || gMesh.triangles);
}

}  // namespace

// The data goes to a ".part" file that takes the final name only after a complete write, so a
// failed write leaves an existing file at path as it was.
bool WriteFileReplacing(const std::string& path, const void* data, size_t size) {
    const std::string temporary = path + ".part";
    bool ok = false;
    if (std::FILE* file = std::fopen(temporary.c_str(), "wb")) {
        ok = (size == 0 || std::fwrite(data, 1, size, file) == size);
        // Closing flushes buffered data and can fail too. It stands before the && so that the file
        // is closed even after a short write.
        ok = (std::fclose(file) == 0) && ok;
        ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    }
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

// Digits come out lowest first and are then copied in reverse. Ten places hold the largest value,
// 4294967295, and the do loop gives "0" for zero.
char* WriteIntegerText(uint32_t value, char* destination) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) *destination++ = digits[--count];
    return destination;
}

// Every step below is exact in extended precision: the integer part and the fraction of a
// float fit its mantissa, and six multiplications by ten add fewer bits than it has to spare.
char* WriteFloatText(float value, char* destination) {
    // The minus sign overwrites the byte before destination, so the caller must already have
    // written a spare character there: "X:  " followed by -1.5 gives "X: -1.5".
    if (std::signbit(value)) destination[-1] = '-';
    long double magnitude = std::fabs((long double)value);
    if (!std::isfinite(magnitude)) magnitude = 0.0L;   // no text stands for these; keep the file readable
    const long double whole = std::trunc(magnitude);

    // Up to 39 digits: the largest float is below 2^128.
    unsigned __int128 integer = (unsigned __int128)whole;
    char digits[40];
    int count = 0;
    do {
        digits[count++] = char('0' + int(integer % 10));
        integer /= 10;
    } while (integer != 0);
    while (count > 0) *destination++ = digits[--count];

    *destination++ = '.';
    long double fraction = magnitude - whole;
    for (int k = 0; k < kMaxFractionDigits; ++k) {
        fraction *= 10.0L;
        const int digit = int(fraction);
        *destination++ = char('0' + digit);
        fraction -= digit;
        // Tested after a digit is written, so at least one follows the point: 3 gives "3.0", and
        // 2.75 stops after "2.75".
        if (fraction == 0.0L) break;
    }
    return destination;
}

std::string BuildAscText() {
    std::string text;
    if (!MeshArraysPresent()) return text;
    char line[kLineBytes];
    char* p;

    text += "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n";
    text += "Named Object: \"Object01\"\r\n";
    p = WriteText("Tri-mesh, Vertices:  ", line);
    p = WriteIntegerText(gMesh.vertexCount, p);
    p = WriteText("  Faces:  ", p);
    p = WriteIntegerText(gMesh.triangleCount, p);
    p = WriteText("  \r\n", p);
    text.append(line, p);

    // ParseAsc skips one "Vert" before it looks for the first vertex; this heading supplies it.
    text += "Vertex list: \r\n";
    for (uint32_t k = 0; k < gMesh.vertexCount; ++k) {
        const Vec3f& v = gMesh.viewVertices[k];
        p = WriteText("Vertex  ", line);
        p = WriteIntegerText(k, p);
        p = WriteText(" :  X:  ", p);
        p = WriteFloatText(v.x, p);
        p = WriteText(" Y:  ", p);
        p = WriteFloatText(v.y, p);
        p = WriteText(" Z:  ", p);
        p = WriteFloatText(v.z, p);
        p = WriteText("\r\n", p);
        text.append(line, p);
    }

    // Likewise, this heading is the "Face" that ParseAsc passes before the first face record.
    text += "Face list: \r\n";
    for (uint32_t k = 0; k < gMesh.triangleCount; ++k) {
        const Triangle& t = gMesh.triangles[k];
        p = WriteText("Face ", line);
        p = WriteIntegerText(k, p);
        p = WriteText(" :    A: ", p);
        p = WriteIntegerText(t.i0, p);
        p = WriteText("  B:  ", p);
        p = WriteIntegerText(t.i1, p);
        p = WriteText(" C: ", p);
        p = WriteIntegerText(t.i2, p);
        p = WriteText("  AB:1 BC:1 CA:1  \r\n", p);
        p = WriteText("Material:\"r0g0b255a255\"\r\n", p);
        text.append(line, p);
    }
    return text;
}

std::vector<uint8_t> Build3dsImage() {
    // An empty image means that a needed array is absent; an object with no vertices or faces
    // still gives 41 bytes.
    if (!MeshArraysPresent()) return {};
    const uint32_t v = gMesh.vertexCount, t = gMesh.triangleCount;
    // 12 bytes per vertex and 8 per face: 8 vertices and 12 faces give 41 + 96 + 96 = 233.
    const uint32_t s = k3dsFixedBytes + 12 * v + 8 * t;
    std::vector<uint8_t> image(s);
    uint8_t* out = image.data();
    // The enclosing chunks all run to the end of the image, so each length is s minus the chunk's
    // own offset. The vertex and face chunks lie side by side inside the last of them.
    PutChunkHeader(out + 0, 0x4D4D, s);
    PutChunkHeader(out + 6, 0x3D3D, s - 6);
    PutChunkHeader(out + 12, 0x4000, s - 12);
    out[18] = 0;   // the object's name is empty
    PutChunkHeader(out + 19, 0x4100, s - 19);
    PutChunkHeader(out + 25, 0x4110, 8 + 12 * v);
    PutU16(out + 31, v);
    uint8_t* record = out + 33;
    for (uint32_t k = 0; k < v; ++k, record += 12) {
        const float xyz[3] = {gMesh.viewVertices[k].x, gMesh.viewVertices[k].y, gMesh.viewVertices[k].z};
        std::memcpy(record, xyz, 12);   // little-endian like the file
    }
    // After the loop, record is just past the last vertex, which is where the face chunk begins.
    PutChunkHeader(record, 0x4120, 8 + 8 * t);
    PutU16(record + 6, t);
    record += 8;
    for (uint32_t k = 0; k < t; ++k, record += 8) {
        PutU16(record, gMesh.triangles[k].i0);
        PutU16(record + 2, gMesh.triangles[k].i1);
        PutU16(record + 4, gMesh.triangles[k].i2);
        PutU16(record + 6, 0);
    }
    return image;
}

bool WriteAscObject() {
    // Checked here because the builder's empty result would otherwise be written as an empty file
    // and reported as success.
    if (!MeshArraysPresent()) return false;
    const std::string text = BuildAscText();
    return WriteFileReplacing("object.asc", text.data(), text.size());
}

bool Write3dsObject() {
    if (!MeshArraysPresent()) return false;
    const std::vector<uint8_t> image = Build3dsImage();
    return WriteFileReplacing("object.3ds", image.data(), image.size());
}

// The two files are written independently: a failure of the first does not stop the second, and
// each outcome is reported separately.
SaveResult SaveObjectFiles() {
    SaveResult result;
    result.ascWritten = WriteAscObject();
    result.threeDsWritten = Write3dsObject();
    return result;
}
