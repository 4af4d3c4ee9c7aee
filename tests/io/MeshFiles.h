// Test helpers: a mesh written in the file formats of other programs (OBJ, PLY, STL, OFF, glTF 2.0,
// COLLADA), so that the importer reads files whose every position and face is known.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/Base.h"
#include "scene/Mesh.h"

namespace meshfiles {

// Turns one small indexed triangle mesh into the complete contents of several mesh file formats,
// built in memory without touching the disk. Text writers format positions through Number, binary
// writers append little-endian records through the Put functions, and the two glTF containers
// share one buffer builder and one JSON builder that have to agree on byte offsets. EveryKind runs
// the writers over the same mesh and labels each result with a file name and a kind. Nothing here
// checks the mesh: the STL writers look corners up by index, so an index has to be below the
// vertex count.
struct MeshData {
    std::vector<Vec3f> vertices;
    std::vector<Triangle> triangles;
};

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Low byte first, whatever the host's byte order: 0x1234 is appended as 34 12. Bits above the low
// 16 are dropped.
inline void PutU16(std::vector<uint8_t>& b, uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
inline void PutU32(std::vector<uint8_t>& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); }
// Copies the bits instead of converting the value, so the sign of zero survives. 1.0f has the bits
// 3F800000 and is appended as 00 00 80 3F.
inline void PutF32(std::vector<uint8_t>& b, float f) { uint32_t u; std::memcpy(&u, &f, 4); PutU32(b, u); }

// Positions with the given number of significant digits (9 keeps every float exactly).
inline std::string Number(float f, int digits) {
    // Ample for 9 digits, where sign, point and exponent bring the longest result to about 15
    // characters; snprintf would cut a longer text rather than overrun.
    char text[48];
    std::snprintf(text, sizeof text, "%.*g", digits, double(f));
    return text;
}

inline std::string ObjText(const MeshData& mesh, int digits = 9) {
    std::string out = "# test mesh\no part\n";
    for (const Vec3f& v : mesh.vertices)
        out += "v " + Number(v.x, digits) + " " + Number(v.y, digits) + " " + Number(v.z, digits) + "\n";
    // OBJ counts vertices from 1, so corner 0 is written as 1. The addition is done in int, so a
    // 16-bit index of 65535 becomes 65536 and does not wrap to 0.
    for (const Triangle& t : mesh.triangles)
        out += "f " + std::to_string(t.i0 + 1) + " " + std::to_string(t.i1 + 1) + " " + std::to_string(t.i2 + 1) + "\n";
    return out;
}

inline std::string OffText(const MeshData& mesh) {
    // The third number is OFF's edge count, which is written as 0 because the mesh has no edge
    // list. Unlike in OBJ, the corners below count from 0.
    std::string out = "OFF\n" + std::to_string(mesh.vertices.size()) + " " + std::to_string(mesh.triangles.size()) + " 0\n";
    for (const Vec3f& v : mesh.vertices) out += Number(v.x, 9) + " " + Number(v.y, 9) + " " + Number(v.z, 9) + "\n";
    for (const Triangle& t : mesh.triangles)
        out += "3 " + std::to_string(t.i0) + " " + std::to_string(t.i1) + " " + std::to_string(t.i2) + "\n";
    return out;
}

// Shared by the ASCII and the binary writer, so the declared layout binds both: three floats a
// vertex, then for each face a one-byte corner count and 32-bit indices. A change here needs the
// same change in both bodies.
inline std::string PlyHeader(const MeshData& mesh, const char* format) {
    return std::string("ply\nformat ") + format + " 1.0\nelement vertex " + std::to_string(mesh.vertices.size()) +
           "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
           std::to_string(mesh.triangles.size()) + "\nproperty list uchar int vertex_indices\nend_header\n";
}

inline std::string PlyAsciiText(const MeshData& mesh) {
    std::string out = PlyHeader(mesh, "ascii");
    for (const Vec3f& v : mesh.vertices) out += Number(v.x, 9) + " " + Number(v.y, 9) + " " + Number(v.z, 9) + "\n";
    for (const Triangle& t : mesh.triangles)
        out += "3 " + std::to_string(t.i0) + " " + std::to_string(t.i1) + " " + std::to_string(t.i2) + "\n";
    return out;
}

inline std::vector<uint8_t> PlyBinary(const MeshData& mesh) {
    std::vector<uint8_t> out = Bytes(PlyHeader(mesh, "binary_little_endian"));
    for (const Vec3f& v : mesh.vertices) { PutF32(out, v.x); PutF32(out, v.y); PutF32(out, v.z); }
    // A face takes 13 bytes without padding: the count byte 3 and three indices widened from 16 to
    // 32 bits to match the "uchar int" list in the header.
    for (const Triangle& t : mesh.triangles) {
        out.push_back(3);
        PutU32(out, t.i0); PutU32(out, t.i1); PutU32(out, t.i2);
    }
    return out;
}

// Binary STL: an 80-byte header (its first bytes may be chosen), the count, 50 bytes a triangle.
inline std::vector<uint8_t> StlBinary(const MeshData& mesh, const char* header = "binary test mesh") {
    std::vector<uint8_t> out(80, ' ');
    // The header is cut at 80 bytes and a shorter one keeps the spaces after it; no terminating
    // zero is copied. The count must start at offset 80 whatever text the caller chose.
    std::memcpy(out.data(), header, std::min<size_t>(std::strlen(header), 80));
    PutU32(out, uint32_t(mesh.triangles.size()));
    for (const Triangle& t : mesh.triangles) {
        // A zero normal, which leaves the direction to be worked out from the corners.
        for (int i = 0; i < 3; ++i) PutF32(out, 0.0f);
        // STL has no shared vertices, so each triangle repeats its corner positions in full. A
        // mesh of 4 vertices and 2 triangles is written with 6 corners.
        for (uint16_t k : {t.i0, t.i1, t.i2}) {
            PutF32(out, mesh.vertices[k].x); PutF32(out, mesh.vertices[k].y); PutF32(out, mesh.vertices[k].z);
        }
        // The attribute field completes the record: 12 bytes of normal, 36 of corners and these 2
        // make 50.
        PutU16(out, 0);
    }
    return out;
}

inline std::string StlAsciiText(const MeshData& mesh) {
    std::string out = "solid test\n";
    for (const Triangle& t : mesh.triangles) {
        out += " facet normal 0 0 0\n  outer loop\n";
        for (uint16_t k : {t.i0, t.i1, t.i2}) {
            const Vec3f& v = mesh.vertices[k];
            out += "   vertex " + Number(v.x, 9) + " " + Number(v.y, 9) + " " + Number(v.z, 9) + "\n";
        }
        out += "  endloop\n endfacet\n";
    }
    return out + "endsolid test\n";
}

// glTF 2.0: one mesh with float positions and 16-bit indices; nodeJson places it.
inline std::vector<uint8_t> GltfBuffer(const MeshData& mesh) {
    std::vector<uint8_t> buffer;
    for (const Vec3f& v : mesh.vertices) { PutF32(buffer, v.x); PutF32(buffer, v.y); PutF32(buffer, v.z); }
    // Indices follow the positions directly. Positions take 12 bytes each, so the indices start on
    // a multiple of 4. One triangle adds 6 bytes, and the padding below then adds 2 to keep the
    // total a multiple of 4, as a GLB chunk needs.
    for (const Triangle& t : mesh.triangles) { PutU16(buffer, t.i0); PutU16(buffer, t.i1); PutU16(buffer, t.i2); }
    while (buffer.size() % 4) buffer.push_back(0);
    return buffer;
}

inline std::string GltfJson(const MeshData& mesh, const std::string& bufferJson,
                            const std::string& nodeJson = "{\"mesh\":0}") {
    // Starting from the first vertex rather than from zero keeps the origin out of the bounds when
    // the mesh lies away from it. An empty mesh gets zero bounds. glTF requires min and max on a
    // position accessor.
    Vec3f lo = mesh.vertices.empty() ? Vec3f{0, 0, 0} : mesh.vertices[0], hi = lo;
    for (const Vec3f& v : mesh.vertices) {
        lo = Vec3f{std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = Vec3f{std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    // These sizes mirror GltfBuffer's layout, 12 bytes a vertex and 6 a triangle, and leave out
    // its padding. With 4 vertices and 2 triangles the index view starts at byte 48 and is 12
    // bytes long.
    const size_t positionBytes = mesh.vertices.size() * 12, indexBytes = mesh.triangles.size() * 6;
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[" + nodeJson +
           "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}]," + "\"buffers\":[" +
           bufferJson + "],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" +
           std::to_string(positionBytes) + "},{\"buffer\":0,\"byteOffset\":" + std::to_string(positionBytes) +
           ",\"byteLength\":" + std::to_string(indexBytes) + "}],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,"
           "\"count\":" + std::to_string(mesh.vertices.size()) + ",\"type\":\"VEC3\",\"min\":[" + Number(lo.x, 9) + "," +
           Number(lo.y, 9) + "," + Number(lo.z, 9) + "],\"max\":[" + Number(hi.x, 9) + "," + Number(hi.y, 9) + "," +
           Number(hi.z, 9) + "]},{\"bufferView\":1,\"componentType\":5123,\"count\":" +
           std::to_string(mesh.triangles.size() * 3) + ",\"type\":\"SCALAR\"}]}";
}

inline std::vector<uint8_t> Glb(const MeshData& mesh, const std::string& nodeJson = "{\"mesh\":0}") {
    const std::vector<uint8_t> buffer = GltfBuffer(mesh);
    // The buffer object has no uri, which in a .glb means the binary chunk that follows the JSON.
    // The JSON is then padded with spaces, which JSON ignores, so that the next chunk starts on a
    // multiple of 4.
    std::string json = GltfJson(mesh, "{\"byteLength\":" + std::to_string(buffer.size()) + "}", nodeJson);
    while (json.size() % 4) json += ' ';
    std::vector<uint8_t> out;
    PutU32(out, 0x46546C67);   // "glTF"
    PutU32(out, 2);
    // The total covers the 12-byte file header and an 8-byte header before each chunk. It has to
    // be taken after the JSON is padded, since the padding counts in both the total and the chunk
    // length.
    PutU32(out, uint32_t(12 + 8 + json.size() + 8 + buffer.size()));
    PutU32(out, uint32_t(json.size()));
    PutU32(out, 0x4E4F534A);   // "JSON"
    out.insert(out.end(), json.begin(), json.end());
    PutU32(out, uint32_t(buffer.size()));
    PutU32(out, 0x004E4942);   // "BIN\0"
    out.insert(out.end(), buffer.begin(), buffer.end());
    return out;
}

inline std::string Base64(const std::vector<uint8_t>& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes form a 24-bit group that is written as four 6-bit digits. A missing second or
    // third byte counts as zero bits and its digit becomes '=': the single byte 0x4D gives 19 and
    // 16, so "TQ==".
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= bytes[i + 2];
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// A .gltf file with its buffer inside as a data URI, or referring to the file named uri.
inline std::string GltfText(const MeshData& mesh, const std::string& uri = std::string()) {
    const std::vector<uint8_t> buffer = GltfBuffer(mesh);
    // With a uri the file is only named, not written; a caller has to store the GltfBuffer bytes
    // under that name itself.
    const std::string reference =
        uri.empty() ? "data:application/octet-stream;base64," + Base64(buffer) : uri;
    return GltfJson(mesh, "{\"byteLength\":" + std::to_string(buffer.size()) + ",\"uri\":\"" + reference + "\"}");
}

// The references form a chain: the triangles name #v, which names #p, whose accessor reads #pa.
// The float array counts single numbers and the accessor counts vertices, so 4 vertices give 12
// and 4 with a stride of 3. The node has no transform, so the positions stand as written.
inline std::string DaeText(const MeshData& mesh) {
    std::string positions, corners;
    for (const Vec3f& v : mesh.vertices) positions += Number(v.x, 9) + " " + Number(v.y, 9) + " " + Number(v.z, 9) + " ";
    for (const Triangle& t : mesh.triangles)
        corners += std::to_string(t.i0) + " " + std::to_string(t.i1) + " " + std::to_string(t.i2) + " ";
    const std::string n = std::to_string(mesh.vertices.size());
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
           "<asset><unit name=\"meter\" meter=\"1\"/><up_axis>Y_UP</up_axis></asset>\n"
           "<library_geometries><geometry id=\"g\"><mesh>\n"
           "<source id=\"p\"><float_array id=\"pa\" count=\"" + std::to_string(mesh.vertices.size() * 3) + "\">" +
           positions + "</float_array><technique_common><accessor source=\"#pa\" count=\"" + n +
           "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
           "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>\n"
           "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>\n"
           "<triangles count=\"" + std::to_string(mesh.triangles.size()) +
           "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>" + corners + "</p></triangles>\n"
           "</mesh></geometry></library_geometries>\n"
           "<library_visual_scenes><visual_scene id=\"s\"><node id=\"n\"><instance_geometry url=\"#g\"/></node>"
           "</visual_scene></library_visual_scenes>\n"
           "<scene><instance_visual_scene url=\"#s\"/></scene>\n</COLLADA>\n";
}

// Every kind the importer reads, written from one mesh: the file name's extension and its bytes.
struct MeshFile {
    const char* name;   // also the test case's name
    const char* kind;   // the importer's kind, from the name
    std::vector<uint8_t> bytes;
    bool binary;        // positions as float bits; text is read back within a few units of the last digit
};

inline std::vector<MeshFile> EveryKind(const MeshData& mesh) {
    // The binary flag follows how positions are stored, not whether the file is text: mesh.gltf is
    // JSON, but its positions are float bits in base64, so it is marked true. PLY and STL appear
    // twice under one kind, so the file name is what tells the cases apart.
    return {{"mesh.obj", "obj", Bytes(ObjText(mesh)), false},
            {"ascii.ply", "ply", Bytes(PlyAsciiText(mesh)), false},
            {"binary.ply", "ply", PlyBinary(mesh), true},
            {"ascii.stl", "stl", Bytes(StlAsciiText(mesh)), false},
            {"binary.stl", "stl", StlBinary(mesh), true},
            {"mesh.off", "off", Bytes(OffText(mesh)), false},
            {"mesh.gltf", "gltf", Bytes(GltfText(mesh)), true},
            {"mesh.glb", "glb", Glb(mesh), true},
            {"mesh.dae", "dae", Bytes(DaeText(mesh)), false}};
}

}  // namespace meshfiles
