// Whole frames of every draw mode over the sample, a 64,000-triangle sphere and random triangle sets,
// hashed (screen, depth and second depth buffers) and compared with the hashes recorded in
// tests/pipeline/picture_hashes.txt: any change to a picture, however it is sped up, shows here.
//
// LUMENAR_RECORD_HASHES=1 writes the file from the current build instead of comparing (for a new
// mode, or a deliberate change of a picture).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/App.h"
#include "bench/BenchMeshes.h"
#include "io/ObjectFiles.h"
#include "material/Material.h"
#include "mesh/Prepare.h"
#include "pipeline/DrawModes.h"
#include "pipeline/FrameBuffers.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

namespace {

const char* const kHashFile = LUMENAR_SOURCE_DIR "/tests/pipeline/picture_hashes.txt";
// A 640 x 480 render area: both bands and all four quadrants hold a fair share of every mesh.
constexpr int kDisplayWidth = 1040, kDisplayHeight = 580;

// FNV-1a over 64-bit words.
uint64_t HashWords(const void* data, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i + 8 <= bytes; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001b3ull;
    }
    return h;
}

// xorshift32: the random sets do not depend on the program's own generator.
struct Lcg {
    uint32_t s;
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    float Range(float lo, float hi) { return lo + (hi - lo) * float(Next() >> 8) / float(1 << 24); }
};

// A random triangle set in object space: small and large triangles, some reaching far off the
// screen, slivers on one row, shared and repeated vertices; unit normals in every direction and
// texture coordinates that sometimes lie outside 0 .. 511.
void BuildRandomMesh(uint32_t seed, int vertexCount, int triangleCount, float extent) {
    ResetMesh();
    Lcg rng{seed};
    gMesh.vertexCount = uint16_t(vertexCount);
    gMesh.triangleCount = uint16_t(triangleCount);
    AllocateMeshArrays(MeshScope::All);
    for (int i = 0; i < vertexCount; ++i) {
        gMesh.vertices[i] = Vec3f{rng.Range(-extent, extent), rng.Range(-extent, extent), rng.Range(-extent, extent)};
        Vec3f n{rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(-1, 1)};
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (length > 1e-3f) n = Vec3f{n.x / length, n.y / length, n.z / length};
        gMesh.vertexNormals[i] = n;
        gMesh.texCoords[i] = TexCoord{int16_t(rng.Next() % 520), int16_t(rng.Next() % 514)};
    }
    for (int t = 0; t < triangleCount; ++t) {
        Triangle& tri = gMesh.triangles[t];
        tri.i0 = uint16_t(rng.Next() % vertexCount);
        // Most triangles are local (neighbouring indices), some span the whole set.
        const bool local = rng.Next() % 4 != 0;
        tri.i1 = uint16_t(local ? (tri.i0 + 1 + rng.Next() % 3) % vertexCount : rng.Next() % vertexCount);
        tri.i2 = uint16_t(local ? (tri.i0 + 2 + rng.Next() % 5) % vertexCount : rng.Next() % vertexCount);
    }
    // Two vertices on the same row as a third: a sliver with no height.
    if (vertexCount > 3) gMesh.vertices[1].y = gMesh.vertices[2].y = gMesh.vertices[0].y;
    BuildEdgeList();
}

struct Scene {
    const char* name;
    int angleX, angleY, angleZ;
};
const Scene kScenes[] = {
    {"sample", 20, 45, 3},
    {"sphere64k", 10, 77, 0},
    {"random-small", 5, 30, 60},    // 400 small triangles inside the screen
    {"random-wide", 40, 100, 9},    // 300 triangles reaching far past every border
};
constexpr int kSceneCount = int(sizeof(kScenes) / sizeof(kScenes[0]));

bool LoadScene(int s) {
    InitFrameBuffers(kDisplayWidth, kDisplayHeight);
    ResetAllSubsystems();
    PrepareLightsAtStartUp();
    BuildBumpMap();
    GenerateTexture();
    BuildLightMap();
    const std::string name = kScenes[s].name;
    if (name == "sample" || name == "sphere64k") {
        std::vector<uint8_t> bytes;
        if (name == "sphere64k") bytes = MakeSphere3ds(200, 161);
        else if (!ReadWholeFile(LUMENAR_SOURCE_DIR "/data/sample.3ds", &bytes)) return false;
        if (!LoadObjectFromBytes(std::move(bytes))) return false;
        PrepareMesh();
    } else if (name == "random-small") {
        BuildRandomMesh(12345, 600, 400, 0.9f);
    } else {
        BuildRandomMesh(987, 200, 300, 6.0f);
    }
    gView.angleX = kScenes[s].angleX;
    gView.angleY = kScenes[s].angleY;
    gView.angleZ = kScenes[s].angleZ;
    return true;
}

// Renders one frame of a mode from buffers set to fixed values, and hashes what it leaves.
std::string FrameHashes(int mode) {
    const size_t cells = size_t(gFrame.renderWidth) * gFrame.renderHeight;
    FillCells(gFrame.screenBuffer, uint32_t(cells), 0x5A5A5A5A);
    FillCells(gFrame.depthBuffer, uint32_t(4 * cells), 0x3C3C3C3C);
    FillCells(gFrame.secondDepthBuffer, uint32_t(cells), 0x42424242);
    SetButtonState(Button::DrawModel, mode);
    RenderFrame();
    char line[96];
    std::snprintf(line, sizeof line, "%016" PRIx64 " %016" PRIx64 " %016" PRIx64,
                  HashWords(gFrame.screenBuffer, cells * 4), HashWords(gFrame.depthBuffer, cells * 16),
                  HashWords(gFrame.secondDepthBuffer, cells * 4));
    return line;
}

std::string Key(int scene, int mode) { return std::string(kScenes[scene].name) + " " + std::to_string(mode); }

std::map<std::string, std::string> ReadHashFile() {
    std::map<std::string, std::string> hashes;
    FILE* f = std::fopen(kHashFile, "r");
    if (!f) return hashes;
    char name[64], a[32], b[32], c[32];
    int mode;
    while (std::fscanf(f, "%63s %d %31s %31s %31s", name, &mode, a, b, c) == 5)
        hashes[std::string(name) + " " + std::to_string(mode)] = std::string(a) + " " + b + " " + c;
    std::fclose(f);
    return hashes;
}

class PictureIdentityTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetRenderThreads(-1);
        SetSplitPieceRows(0);
        SetShadingPath(DetectShadingPath());
        ResetMesh();
    }
};

// Every mode over every scene gives exactly the recorded buffers.
TEST_F(PictureIdentityTest, EveryModeMatchesTheRecordedHashes) {
    const bool record = std::getenv("LUMENAR_RECORD_HASHES") != nullptr;
    const std::map<std::string, std::string> expected = ReadHashFile();
    std::string written;
    for (int s = 0; s < kSceneCount; ++s) {
        ASSERT_TRUE(LoadScene(s)) << kScenes[s].name;
        for (int mode = 0; mode < kDrawModeCount; ++mode) {
            const std::string hashes = FrameHashes(mode), key = Key(s, mode);
            written += key + " " + hashes + "\n";
            if (record) continue;
            const auto it = expected.find(key);
            ASSERT_NE(it, expected.end()) << "no recorded hashes for " << key;
            EXPECT_EQ(hashes, it->second) << key;
        }
    }
    if (record) {
        FILE* f = std::fopen(kHashFile, "w");
        ASSERT_NE(f, nullptr);
        std::fputs(written.c_str(), f);
        std::fclose(f);
    }
}

// Any number of render workers, one or more than the layout has, gives the same buffers.
TEST_F(PictureIdentityTest, EveryThreadCountGivesTheRecordedHashes) {
    if (std::getenv("LUMENAR_RECORD_HASHES")) GTEST_SKIP() << "recording";
    const std::map<std::string, std::string> expected = ReadHashFile();
    for (int threads : {1, 3, 8, 0}) {
        SetRenderThreads(threads);
        for (int s = 0; s < kSceneCount; ++s) {
            ASSERT_TRUE(LoadScene(s)) << kScenes[s].name;
            for (int mode = 0; mode < kDrawModeCount; ++mode) {
                const auto it = expected.find(Key(s, mode));
                ASSERT_NE(it, expected.end()) << Key(s, mode);
                EXPECT_EQ(FrameHashes(mode), it->second) << Key(s, mode) << " with " << threads << " threads";
            }
        }
    }
}

// The split modes cut their regions into row pieces by the cache and the thread count; any other
// cut, down to pieces of one row and up to one piece per region, gives the same buffers.
TEST_F(PictureIdentityTest, EveryPieceCutGivesTheRecordedHashes) {
    if (std::getenv("LUMENAR_RECORD_HASHES")) GTEST_SKIP() << "recording";
    const std::map<std::string, std::string> expected = ReadHashFile();
    for (const auto& [rows, threads] : std::vector<std::pair<int, int>>{{1, 3}, {7, 2}, {64, 5}, {100000, 4}}) {
        SetSplitPieceRows(rows);
        SetRenderThreads(threads);
        for (int s = 0; s < kSceneCount; ++s) {
            ASSERT_TRUE(LoadScene(s)) << kScenes[s].name;
            for (int mode = 0; mode < kDrawModeCount; ++mode) {
                const DrawModeInfo& m = ModeInfo(mode);
                if (m.route != Route::Triangles || m.workers == WorkerLayout::FrameThread) continue;
                const auto it = expected.find(Key(s, mode));
                ASSERT_NE(it, expected.end()) << Key(s, mode);
                EXPECT_EQ(FrameHashes(mode), it->second)
                    << Key(s, mode) << " in pieces of " << rows << " rows on " << threads << " threads";
            }
        }
    }
}

// The Gouraud and flat spans (modes 0 to 2), the texture and environment spans (modes 3 and 5),
// and the Phong, glass, weighted-transparency and depth-peeling shaders have an eight-lane path
// where the processor has AVX2 and a four-lane path everywhere else (mode 6 divides with wider
// operations there): the four-lane path, which processors without AVX2 take, draws the recorded
// frames too (on an AVX2 processor the tests above drew them with eight).
TEST_F(PictureIdentityTest, FourLaneShadingGivesTheRecordedHashes) {
    if (std::getenv("LUMENAR_RECORD_HASHES")) GTEST_SKIP() << "recording";
    const std::map<std::string, std::string> expected = ReadHashFile();
    SetShadingPath(ShadingPath::Sse3);
    ASSERT_FALSE(WideShading());
    for (int s = 0; s < kSceneCount; ++s) {
        ASSERT_TRUE(LoadScene(s)) << kScenes[s].name;
        for (int mode : {0, 1, 2, 3, 5, 6, 15, 16, 17, 18, 19, 20}) {
            const auto it = expected.find(Key(s, mode));
            ASSERT_NE(it, expected.end()) << Key(s, mode);
            EXPECT_EQ(FrameHashes(mode), it->second) << Key(s, mode) << " on four lanes";
        }
    }
}

}  // namespace
