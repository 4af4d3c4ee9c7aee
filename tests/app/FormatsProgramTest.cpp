// Whole-program runs with the files of other programs: the sample mesh as OBJ, PLY, binary STL and
// GLB opened first and merged with M, the same files written by --export and opened, and a PNG
// texture loaded with key X, against the same runs with the sample's 3DS file and a raw texture.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/TestPaths.h"
#include "tests/app/ShotReader.h"
#include "tests/io/MeshFiles.h"

namespace {

const std::string kSample = std::string(LUMENAR_SOURCE_DIR) + "/data/sample.3ds";

std::string TempPath(const std::string& name) { return TestTempPath("formats-" + name); }

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

meshfiles::MeshData SampleMesh() {
    std::vector<uint8_t> bytes;
    meshfiles::MeshData mesh;
    if (!ReadWholeFile(kSample, &bytes) || !LoadObjectFromBytes(bytes)) return mesh;
    mesh.vertices.assign(gMesh.vertices, gMesh.vertices + gMesh.vertexCount);
    mesh.triangles.assign(gMesh.triangles, gMesh.triangles + gMesh.triangleCount);
    ResetMesh();
    ResetObjectFiles();
    return mesh;
}

// One headless run: the --stats line and the picture after the script.
struct ProgramRun {
    std::string stats;
    Shot shot;
};

ProgramRun RunWith(const std::string& name, const std::string& script, const std::string& objectPath) {
    ProgramRun run;
    const std::string scriptPath = TempPath(name + ".txt"), shotPath = TempPath(name + ".png");
    const std::string statsPath = TempPath(name + ".stats");
    std::ofstream(scriptPath) << script << "wait 2\n";
    const std::string command = std::string(LUMENAR_BINARY) + " --headless --screen 1024x700 --seed 7 --stats --script " +
                                scriptPath + " --shot " + shotPath + " " + objectPath + " >" + statsPath + " 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
    std::vector<uint8_t> stats;
    ReadWholeFile(statsPath, &stats);
    run.stats.assign(stats.begin(), stats.end());
    EXPECT_TRUE(ReadShot(shotPath, &run.shot)) << name;
    return run;
}

// The spin stopped first, so that every run shows the same pose.
const std::string kStop = "key F11\n";

TEST(FormatsProgram, EveryKindOpensAndMergesLikeThe3dsFile) {
    const meshfiles::MeshData sample = SampleMesh();
    ASSERT_EQ(sample.vertices.size(), 2520u);
    const struct { const char* name; std::vector<uint8_t> bytes; } files[] = {
        {"sample.obj", meshfiles::Bytes(meshfiles::ObjText(sample))},
        {"sample.ply", meshfiles::PlyBinary(sample)},
        {"sample.stl", meshfiles::StlBinary(sample)},
        {"sample.glb", meshfiles::Glb(sample)},
    };
    const ProgramRun opened3ds = RunWith("open-3ds", kStop, kSample);
    ASSERT_EQ(opened3ds.stats.rfind("vertices=2520 triangles=5040 edges=7560 bbox=", 0), 0u) << opened3ds.stats;
    const std::string mergeScript = kStop + "key M\nopen " + kSample + "\n";
    const ProgramRun merged3ds = RunWith("merge-3ds", mergeScript, kSample);
    // The merge leaves the last four faces of the file out of the count.
    ASSERT_EQ(merged3ds.stats.rfind("vertices=5040 triangles=10076 ", 0), 0u) << merged3ds.stats;

    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = TempPath(file.name);
        WriteFile(path, file.bytes);
        // Binary formats and nine-digit text keep every position: the same numbers and picture.
        const ProgramRun opened = RunWith(std::string("open-") + file.name, kStop, path);
        EXPECT_EQ(opened.stats, opened3ds.stats);
        EXPECT_EQ(opened.shot.pixels, opened3ds.shot.pixels);
        const ProgramRun merged = RunWith(std::string("merge-") + file.name, kStop + "key M\nopen " + path + "\n", kSample);
        EXPECT_EQ(merged.stats, merged3ds.stats);
        EXPECT_EQ(merged.shot.pixels, merged3ds.shot.pixels);
    }
}

int ProgramStatus(const std::string& arguments) {
    const int status = std::system((std::string(LUMENAR_BINARY) + " " + arguments + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --export writes what opens as the 3DS file does: the same counts, bounds and picture (OBJ through
// Assimp's text reader: coordinates below 1e-15 may come back a float step off, which the fitting
// and the picture do not show).
TEST(FormatsProgram, ExportedFilesOpenLikeThe3dsFile) {
    const ProgramRun opened3ds = RunWith("export-3ds", kStop, kSample);
    for (const char* name : {"exported.obj", "exported.ply", "exported.stl", "exported.GLB"}) {
        SCOPED_TRACE(name);
        const std::string path = TempPath(name);
        std::remove(path.c_str());
        ASSERT_EQ(ProgramStatus("--export " + path + " " + kSample), 0);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadWholeFile(path, &bytes));
        EXPECT_FALSE(ReadWholeFile(path + ".part", &bytes));   // no temporary file left behind
        const ProgramRun opened = RunWith(std::string("open-") + name, kStop, path);
        EXPECT_EQ(opened.stats, opened3ds.stats);
        EXPECT_EQ(opened.shot.pixels, opened3ds.shot.pixels);
    }
}

TEST(FormatsProgram, PngTextureChangesTheTextureMappedPicture) {
    // Mode 5 (texture mapping) is ten presses of Space from the start-up mode 16.
    std::string toMode5 = kStop;
    for (int i = 0; i < 10; ++i) toMode5 += "key Space\n";
    // A 512 x 512 picture of stripes, as PNG and as the raw file of the same texels.
    std::vector<uint32_t> pixels(512 * 512);
    std::vector<uint8_t> raw;
    for (int k = 0; k < 512 * 512; ++k) {
        const int x = k % 512, y = k / 512;
        pixels[k] = ((x / 16 + y / 16) % 2) ? 0x00FF2010u : 0x000030E0u;
        raw.insert(raw.end(), {uint8_t(pixels[k]), uint8_t(pixels[k] >> 8), uint8_t(pixels[k] >> 16)});
    }
    const std::string pngPath = TempPath("stripes.png"), rawPath = TempPath("stripes.raw");
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), 512, 512, 32, 512 * 4, SDL_PIXELFORMAT_RGB888);
    ASSERT_EQ(IMG_SavePNG(surface, pngPath.c_str()), 0);
    SDL_FreeSurface(surface);
    WriteFile(rawPath, raw);

    const ProgramRun generated = RunWith("mode5", toMode5, kSample);
    const ProgramRun fromPng = RunWith("mode5-png", toMode5 + "key X\nopen " + pngPath + "\n", kSample);
    const ProgramRun fromRaw = RunWith("mode5-raw", toMode5 + "key X\nopen " + rawPath + "\n", kSample);
    EXPECT_NE(fromPng.shot.pixels, generated.shot.pixels);
    EXPECT_EQ(fromPng.shot.pixels, fromRaw.shot.pixels);
    // The stripes' colours show in the render area.
    int red = 0;
    for (int y = 30; y < fromPng.shot.height; ++y)
        for (int x = 0; x < 624; ++x) {
            const uint32_t p = fromPng.shot.At(x, y);
            red += (p >> 16 & 0xFF) > 2 * (p & 0xFF) + 20;
        }
    EXPECT_GT(red, 1000);
}

}  // namespace
