// Mesh files for other programs: OBJ text, binary PLY, binary STL and binary glTF 2.0 (GLB), written
// by the program itself from a vertex and a triangle list (the --export option and key O).
//
// Every position is kept exactly: the binary kinds hold the float bits, OBJ text and the GLB's
// bounds hold each coordinate as decimal text that reads back as the same float. A
// coordinate that is not a finite number is written as 0, as the ASC writer does.
//
// Sections: numbers | OBJ | PLY | STL | GLB | entry points
#include "io/ObjectFiles.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

const char* const kExportExtensions[] = {"obj", "ply", "stl", "glb"};   // in ExportKind order

// ---- numbers

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

Vec3f FinitePosition(const Vec3f& p) { return Vec3f{Finite(p.x), Finite(p.y), Finite(p.z)}; }

// Shortest round-trip text of a finite float, independent of the locale ("0.1", "-2", "1e-07").
void AppendNumber(std::string* out, float value) {
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    out->append(text, end.ptr);
}

// An OBJ coordinate: its integer digits, then the fraction's own shortest fixed text. A correctly
// rounding reader gets the float back (the fraction's text lies within a quarter of the float's step
// of it), and so does Assimp's reader, which adds the separately rounded fraction to the integer part
// and would often miss by a step on the shortest text of the whole number. A number whose integer
// part needs more than 18 digits, or whose fraction more than 15 decimals (all Assimp reads), is
// written as its shortest text.
constexpr float kLargestFixed = 1e18f;
constexpr size_t kMostFractionDigits = 15;

void AppendObjNumber(std::string* out, float value) {
    const float magnitude = std::fabs(value);
    if (magnitude < kLargestFixed) {
        const float whole = std::trunc(magnitude), fraction = magnitude - whole;   // both exact
        char text[64];   // "0" or "0.ddd"
        const std::to_chars_result end = std::to_chars(text, text + sizeof text, fraction, std::chars_format::fixed);
        const size_t length = size_t(end.ptr - text);
        if (length <= 2 + kMostFractionDigits) {
            if (std::signbit(value)) *out += '-';
            *out += std::to_string(uint64_t(whole));
            if (length > 2) out->append(text + 1, end.ptr);
            return;
        }
    }
    AppendNumber(out, value);
}

void AppendU16(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back(uint8_t(value));
    out->push_back(uint8_t(value >> 8));
}

void AppendU32(std::vector<uint8_t>* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(value >> (8 * i)));
}

void AppendFloat(std::vector<uint8_t>* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    AppendU32(out, bits);
}

void AppendPosition(std::vector<uint8_t>* out, const Vec3f& p) {
    const Vec3f f = FinitePosition(p);
    AppendFloat(out, f.x);
    AppendFloat(out, f.y);
    AppendFloat(out, f.z);
}

void AppendText(std::vector<uint8_t>* out, const std::string& text) { out->insert(out->end(), text.begin(), text.end()); }

// ---- OBJ

// One "v" line per vertex, one "f" line per triangle (vertex numbers count from 1).
std::vector<uint8_t> BuildObj(const MeshLists& mesh) {
    std::string text = "# lumenar\no object\n";
    for (uint32_t k = 0; k < mesh.vertexCount; ++k) {
        const Vec3f p = FinitePosition(mesh.vertices[k]);
        text += "v ";
        AppendObjNumber(&text, p.x);
        text += ' ';
        AppendObjNumber(&text, p.y);
        text += ' ';
        AppendObjNumber(&text, p.z);
        text += '\n';
    }
    for (uint32_t k = 0; k < mesh.triangleCount; ++k) {
        const Triangle& t = mesh.triangles[k];
        text += "f " + std::to_string(t.i0 + 1) + ' ' + std::to_string(t.i1 + 1) + ' ' + std::to_string(t.i2 + 1) + '\n';
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

// ---- PLY

// Binary little endian: float x, y, z per vertex; per face a count byte (3) and three 32-bit indices.
std::vector<uint8_t> BuildPly(const MeshLists& mesh) {
    std::vector<uint8_t> out;
    AppendText(&out, "ply\nformat binary_little_endian 1.0\ncomment lumenar\nelement vertex " +
                         std::to_string(mesh.vertexCount) +
                         "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                         std::to_string(mesh.triangleCount) + "\nproperty list uchar int vertex_indices\nend_header\n");
    for (uint32_t k = 0; k < mesh.vertexCount; ++k) AppendPosition(&out, mesh.vertices[k]);
    for (uint32_t k = 0; k < mesh.triangleCount; ++k) {
        const Triangle& t = mesh.triangles[k];
        out.push_back(3);
        for (uint32_t index : {t.i0, t.i1, t.i2}) AppendU32(&out, index);
    }
    return out;
}

// ---- STL

// Binary: an 80-byte header, the triangle count, then per triangle its unit normal (0 for a
// degenerate one), three corners and a zero attribute word: 50 bytes. The header must not begin
// with "solid", which marks the text kind. Vertices no triangle uses have no place in the file.
std::vector<uint8_t> BuildStl(const MeshLists& mesh) {
    std::vector<uint8_t> out(80, ' ');
    static const char kHeader[] = "binary STL written by lumenar";
    std::memcpy(out.data(), kHeader, sizeof kHeader - 1);
    AppendU32(&out, mesh.triangleCount);
    for (uint32_t k = 0; k < mesh.triangleCount; ++k) {
        const Triangle& t = mesh.triangles[k];
        const Vec3f a = FinitePosition(mesh.vertices[t.i0]), b = FinitePosition(mesh.vertices[t.i1]),
                    c = FinitePosition(mesh.vertices[t.i2]);
        const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
        const double v[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double& component : n) component = length > 0.0 && std::isfinite(length) ? component / length : 0.0;
        for (double component : n) AppendFloat(&out, float(component));
        AppendPosition(&out, a);
        AppendPosition(&out, b);
        AppendPosition(&out, c);
        AppendU16(&out, 0);
    }
    return out;
}

// ---- GLB

constexpr uint32_t kGlbMagic = 0x46546C67;        // "glTF"
constexpr uint32_t kGlbJsonChunk = 0x4E4F534A;    // "JSON"
constexpr uint32_t kGlbBinaryChunk = 0x004E4942;  // "BIN\0"
constexpr int kGlFloat = 5126, kGlUnsignedShort = 5123;
constexpr int kGlArrayBuffer = 34962, kGlElementArrayBuffer = 34963;
constexpr int kGlPoints = 0, kGlTriangles = 4;

void AppendBounds(std::string* json, const char* name, const Vec3f& p) {
    *json += std::string(",\"") + name + "\":[";
    AppendNumber(json, p.x);
    *json += ',';
    AppendNumber(json, p.y);
    *json += ',';
    AppendNumber(json, p.z);
    *json += ']';
}

// One scene, one node, one mesh with one primitive: float positions, then 16-bit indices. Both
// chunks are padded to four bytes (the JSON with blanks, the buffer with zeros). Vertices without
// triangles are a primitive of points; an empty mesh is a scene without nodes.
std::vector<uint8_t> BuildGlb(const MeshLists& mesh) {
    std::vector<uint8_t> buffer;
    for (uint32_t k = 0; k < mesh.vertexCount; ++k) AppendPosition(&buffer, mesh.vertices[k]);
    const size_t positionBytes = buffer.size();
    for (uint32_t k = 0; k < mesh.triangleCount; ++k) {
        const Triangle& t = mesh.triangles[k];
        for (uint32_t index : {t.i0, t.i1, t.i2}) AppendU16(&buffer, index);
    }
    const size_t indexBytes = buffer.size() - positionBytes;
    while (buffer.size() % 4) buffer.push_back(0);

    std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"lumenar\"},\"scene\":0,";
    if (mesh.vertexCount == 0) {
        json += "\"scenes\":[{}]}";
    } else {
        Vec3f lo = FinitePosition(mesh.vertices[0]), hi = lo;
        for (uint32_t k = 1; k < mesh.vertexCount; ++k) {
            const Vec3f p = FinitePosition(mesh.vertices[k]);
            lo = Vec3f{std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
            hi = Vec3f{std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
        }
        const bool indexed = mesh.triangleCount > 0;
        json += "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":"
                "{\"POSITION\":0}" + std::string(indexed ? ",\"indices\":1" : "") +
                ",\"mode\":" + std::to_string(indexed ? kGlTriangles : kGlPoints) + "}]}],\"buffers\":[{\"byteLength\":" +
                std::to_string(buffer.size()) + "}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" +
                std::to_string(positionBytes) + ",\"target\":" + std::to_string(kGlArrayBuffer) + "}";
        if (indexed)
            json += ",{\"buffer\":0,\"byteOffset\":" + std::to_string(positionBytes) + ",\"byteLength\":" +
                    std::to_string(indexBytes) + ",\"target\":" + std::to_string(kGlElementArrayBuffer) + "}";
        json += "],\"accessors\":[{\"bufferView\":0,\"componentType\":" + std::to_string(kGlFloat) +
                ",\"count\":" + std::to_string(mesh.vertexCount) + ",\"type\":\"VEC3\"";
        AppendBounds(&json, "min", lo);
        AppendBounds(&json, "max", hi);
        json += "}";
        if (indexed)
            json += ",{\"bufferView\":1,\"componentType\":" + std::to_string(kGlUnsignedShort) + ",\"count\":" +
                    std::to_string(3 * size_t(mesh.triangleCount)) + ",\"type\":\"SCALAR\"}";
        json += "]}";
    }
    while (json.size() % 4) json += ' ';

    const bool withBuffer = !buffer.empty();
    std::vector<uint8_t> out;
    AppendU32(&out, kGlbMagic);
    AppendU32(&out, 2);
    AppendU32(&out, uint32_t(12 + 8 + json.size() + (withBuffer ? 8 + buffer.size() : 0)));
    AppendU32(&out, uint32_t(json.size()));
    AppendU32(&out, kGlbJsonChunk);
    AppendText(&out, json);
    if (withBuffer) {
        AppendU32(&out, uint32_t(buffer.size()));
        AppendU32(&out, kGlbBinaryChunk);
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    return out;
}

// Every corner names a vertex of the list.
bool CornersInRange(const MeshLists& mesh) {
    if ((mesh.vertexCount && !mesh.vertices) || (mesh.triangleCount && !mesh.triangles)) return false;
    for (uint32_t k = 0; k < mesh.triangleCount; ++k) {
        const Triangle& t = mesh.triangles[k];
        if (t.i0 >= mesh.vertexCount || t.i1 >= mesh.vertexCount || t.i2 >= mesh.vertexCount) return false;
    }
    return true;
}

}  // namespace

// ---- entry points

bool ExportKindOf(const std::string& path, ExportKind* kind) {
    const std::string extension = LowerCaseExtension(path);
    for (size_t k = 0; k < std::size(kExportExtensions); ++k) {
        if (extension == kExportExtensions[k]) {
            *kind = ExportKind(k);
            return true;
        }
    }
    return false;
}

bool BuildMeshFile(const MeshLists& mesh, ExportKind kind, std::vector<uint8_t>* bytes) {
    bytes->clear();
    if (!CornersInRange(mesh)) return false;
    switch (kind) {
    case ExportKind::Obj: *bytes = BuildObj(mesh); break;
    case ExportKind::Ply: *bytes = BuildPly(mesh); break;
    case ExportKind::Stl: *bytes = BuildStl(mesh); break;
    case ExportKind::Glb: *bytes = BuildGlb(mesh); break;
    }
    return true;
}

bool WriteMeshFile(const std::string& path, const MeshLists& mesh, ExportKind kind) {
    std::vector<uint8_t> bytes;
    return BuildMeshFile(mesh, kind, &bytes) && WriteFileReplacing(path, bytes.data(), bytes.size());
}

SavedMeshFiles SaveMeshFiles() {
    SavedMeshFiles result;
    const MeshLists shown{gMesh.viewVertices, gMesh.vertexCount, gMesh.triangles, gMesh.triangleCount};
    for (int k = 0; k < kSavedMeshFileCount; ++k)
        result.written[k] = WriteMeshFile(kSavedMeshFiles[k].name, shown, kSavedMeshFiles[k].kind);
    return result;
}
