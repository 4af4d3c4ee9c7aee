// Meshes the benchmarks make for themselves.
#include "BenchMeshes.h"

#include <cmath>
#include <cstring>

namespace {

// Low byte first, whatever the byte order of the machine: the id 0x4110 goes out as 10 then 41.
// The list is appended to, so calls must follow the order of the fields in the file.
void PutU16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

// Takes the float's bits through memcpy, since reading them through a cast pointer would break the
// aliasing rules, then appends them from the lowest byte up.
void PutF32(std::vector<uint8_t>* out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(bits >> (8 * i)));
}

// A chunk: id, then the 32-bit length that counts its own 6-byte header.
std::vector<uint8_t> Chunk(uint16_t id, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out;
    PutU16(&out, id);
    const uint32_t length = uint32_t(body.size() + 6);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(length >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace

std::vector<uint8_t> MakeSphere3ds(int slices, int bands) {
    const double pi = 3.14159265358979323846;
    std::vector<float> xyz = {0.0f, 1.0f, 0.0f};   // north pole, vertex 0
    for (int i = 1; i < bands; ++i) {
        const double theta = pi * i / bands, y = std::cos(theta), r = std::sin(theta);
        for (int j = 0; j < slices; ++j) {
            const double phi = 2.0 * pi * j / slices;
            // The minus sign on z goes with the vertex order of the triangles below: pole, column
            // j, column j + 1 faces outward. Flipping one without the other would turn the sphere
            // inside out.
            xyz.insert(xyz.end(), {float(r * std::cos(phi)), float(y), float(-r * std::sin(phi))});
        }
    }
    const int south = int(xyz.size() / 3);
    xyz.insert(xyz.end(), {0.0f, -1.0f, 0.0f});
    // Vertex number of column j on ring i, counted from 1 because vertex 0 is the pole. The
    // remainder closes the ring: with 200 slices, ring(1, 200) is 1 again, the same as ring(1, 0).
    auto ring = [slices](int i, int j) { return 1 + (i - 1) * slices + j % slices; };
    std::vector<int> tris;
    for (int j = 0; j < slices; ++j) tris.insert(tris.end(), {0, ring(1, j), ring(1, j + 1)});
    for (int i = 1; i < bands - 1; ++i)
        for (int j = 0; j < slices; ++j) {
            const int a = ring(i, j), b = ring(i, j + 1), c = ring(i + 1, j), d = ring(i + 1, j + 1);
            tris.insert(tris.end(), {a, c, d, a, d, b});
        }
    for (int j = 0; j < slices; ++j) tris.insert(tris.end(), {ring(bands - 1, j), south, ring(bands - 1, j + 1)});

    return Make3dsMesh(xyz, tris);
}

std::vector<uint8_t> Make3dsMesh(const std::vector<float>& xyz, const std::vector<int>& tris) {
    std::vector<uint8_t> vertexList, faceList;
    // Counts and vertex numbers are 16-bit, so at most 65,535 vertices and 65,535 triangles fit;
    // the 64,000-triangle sphere has 32,002 vertices.
    PutU16(&vertexList, uint16_t(xyz.size() / 3));
    for (float f : xyz) PutF32(&vertexList, f);
    PutU16(&faceList, uint16_t(tris.size() / 3));
    for (size_t t = 0; t < tris.size(); t += 3) {
        for (int k = 0; k < 3; ++k) PutU16(&faceList, uint16_t(tris[t + k]));
        // Each face record ends with a fourth 16-bit word, its flags, left at zero.
        PutU16(&faceList, 0);
    }
    std::vector<uint8_t> mesh = Chunk(0x4110, vertexList);
    const std::vector<uint8_t> faces = Chunk(0x4120, faceList);
    mesh.insert(mesh.end(), faces.begin(), faces.end());
    std::vector<uint8_t> object = {'m', 'e', 's', 'h', 0};
    const std::vector<uint8_t> meshChunk = Chunk(0x4100, mesh);
    object.insert(object.end(), meshChunk.begin(), meshChunk.end());
    // Chunks are built from the inside out, because each header needs the finished size of its
    // body.
    return Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x4000, object)));
}
