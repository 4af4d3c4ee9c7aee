// Shared set-up and checks of the fuzz targets: a headless session with a 200 x 200 render area, the
// start-up state restored before every input, and the invariants every mesh must keep.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "app/App.h"
#include "app/Input.h"
#include "app/Script.h"
#include "app/platform/Platform.h"
#include "io/ObjectFiles.h"
#include "material/Material.h"
#include "mesh/Prepare.h"
#include "panel/Panel.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

namespace fuzz {

// A finding: the input broke an invariant. Abort so that libFuzzer keeps the reproducer.
#define FUZZ_CHECK(condition)                                                               \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)

// The program's start-up after the window exists, with a tetrahedron as the first object; the
// material images are built once and copied back for every input.
inline std::vector<uint8_t> TetrahedronFile() {
    auto put16 = [](std::vector<uint8_t>& b, uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    auto chunk = [&](uint16_t id, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> b;
        put16(b, id);
        const uint32_t length = uint32_t(body.size() + 6);
        put16(b, length & 0xFFFF);
        put16(b, length >> 16);
        b.insert(b.end(), body.begin(), body.end());
        return b;
    };
    const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const uint16_t f[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    std::vector<uint8_t> vertices, faces;
    put16(vertices, 4);
    for (const auto& v : p)
        for (float c : v) {
            uint32_t bits;
            std::memcpy(&bits, &c, 4);
            put16(vertices, bits & 0xFFFF);
            put16(vertices, bits >> 16);
        }
    put16(faces, 4);
    for (const auto& t : f) {
        for (uint16_t i : t) put16(faces, i);
        put16(faces, 0);
    }
    std::vector<uint8_t> mesh = chunk(0x4110, vertices);
    const std::vector<uint8_t> faceChunk = chunk(0x4120, faces);
    mesh.insert(mesh.end(), faceChunk.begin(), faceChunk.end());
    std::vector<uint8_t> object = {'t', 0};
    const std::vector<uint8_t> meshChunk = chunk(0x4100, mesh);
    object.insert(object.end(), meshChunk.begin(), meshChunk.end());
    return chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, object)));
}

struct Session {
    std::string folder;                 // the working folder: saves and inputs land here
    MaterialState* startMaterial;       // the material after the start-up steps
};

inline Session& TheSession() {
    static Session session = [] {
        Session s;
        char pattern[] = "/tmp/lumenar-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        s.folder = made ? made : "/tmp";
        if (chdir(s.folder.c_str()) != 0) std::abort();
        PlatformInit(true);
        InitFrameBuffers(600, 300);   // render area 200 x 200
        PlatformOpenWindow(gFrame.screenWidth, gFrame.screenHeight + kRenderTop, "fuzz");
        ResetAllSubsystems();
        PrepareLightsAtStartUp();
        BuildBumpMap();
        GenerateTexture();
        s.startMaterial = new MaterialState(gMaterial);
        return s;
    }();
    return session;
}

// Every subsystem back at its start-up values, the first object loaded and prepared.
inline void RestoreStartUp() {
    Session& s = TheSession();
    PlatformInit(true);   // empties the message and dialog queues
    gApp = AppState{};
    ResetScript();
    ResetAllSubsystems();
    gMaterial = *s.startMaterial;
    if (!LoadObjectFromBytes(TetrahedronFile())) std::abort();
    PrepareMesh();
    DrawPanel();
}

inline std::string WriteInput(const char* name, const uint8_t* data, size_t size) {
    const std::string path = TheSession().folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}

// The mesh's arrays and counts agree: every corner and edge end names a vertex, and after a
// preparation every coordinate is finite and within -1 to 1 (up to the fast reciprocal's error).
inline void CheckMesh(bool prepared) {
    const uint32_t n = gMesh.vertexCount;
    if (gMesh.triangleCount > 0) FUZZ_CHECK(gMesh.triangles != nullptr);
    if (n > 0 && gMesh.triangles) FUZZ_CHECK(gMesh.vertices != nullptr);
    for (uint32_t t = 0; gMesh.triangles && t < gMesh.triangleCount; ++t) {
        const Triangle& tri = gMesh.triangles[t];
        FUZZ_CHECK(tri.i0 < n && tri.i1 < n && tri.i2 < n);
    }
    for (uint32_t e = 0; gMesh.edges && e < gMesh.edgeCount; ++e) FUZZ_CHECK(gMesh.edges[e].a < n && gMesh.edges[e].b < n);
    FUZZ_CHECK(gMesh.edgeCount <= 3u * gMesh.triangleCount);
    FUZZ_CHECK(gMesh.nextModelVertexCount <= n);
    if (!prepared || !gMesh.vertices) return;
    const float limit = 1.0f + 1.5f / 4096;
    for (uint32_t i = 0; i < n; ++i) {
        const Vec3f& v = gMesh.vertices[i];
        FUZZ_CHECK(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        FUZZ_CHECK(std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit);
    }
}

// The object as a byte image, to tell that a refused load changed nothing.
struct MeshSnapshot {
    uint16_t vertexCount, triangleCount, nextModelVertexCount;
    std::vector<uint8_t> vertices, triangles;
};

inline MeshSnapshot TakeSnapshot() {
    MeshSnapshot s{gMesh.vertexCount, gMesh.triangleCount, gMesh.nextModelVertexCount, {}, {}};
    if (gMesh.vertices) {
        const auto* p = reinterpret_cast<const uint8_t*>(gMesh.vertices);
        s.vertices.assign(p, p + size_t(gMesh.vertexCount) * sizeof(Vec3f));
    }
    if (gMesh.triangles) {
        const auto* p = reinterpret_cast<const uint8_t*>(gMesh.triangles);
        s.triangles.assign(p, p + size_t(gMesh.triangleCount) * sizeof(Triangle));
    }
    return s;
}

inline bool SameAs(const MeshSnapshot& a) {
    const MeshSnapshot b = TakeSnapshot();
    return a.vertexCount == b.vertexCount && a.triangleCount == b.triangleCount &&
           a.nextModelVertexCount == b.nextModelVertexCount && a.vertices == b.vertices && a.triangles == b.triangles;
}

inline void RenderInMode(int mode) {
    SetButtonState(Button::DrawModel, mode % 21);
    RenderFrame();
}

inline void Key(uint16_t key) {
    WindowProcedure(WindowMessage{Message::KeyDown, key, 0, 0});
    WindowProcedure(WindowMessage{Message::KeyUp, key, 0, 0});
}

}  // namespace fuzz
