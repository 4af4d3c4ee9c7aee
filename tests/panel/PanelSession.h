// Shared fixture of the panel and input tests: a headless window and every subsystem at its start-up values.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/Input.h"
#include "app/platform/Platform.h"
#include "io/ObjectFiles.h"
#include "material/Material.h"
#include "mesh/Prepare.h"
#include "panel/Panel.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include "shapes/Profile.h"
#include "tests/TestPaths.h"

// Tests drive the program by passing mouse and key messages straight to the window procedure, then
// check the results in the global panel image or in the platform's client pixels. The state under
// test lives in globals, so it is set up afresh before each test and the mesh and platform are
// released afterwards. The free functions supply the expected font pixels, and build small model
// files in memory that reach the program as queued file-dialog answers.
class PanelSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PlatformInit(true));
        InitFrameBuffers(1920, 1080);
        // Needs InitFrameBuffers first, since the window size is taken from gFrame; the extra
        // kRenderTop rows come on top of the screen height.
        ASSERT_TRUE(PlatformOpenWindow(gFrame.screenWidth, gFrame.screenHeight + kRenderTop, "test"));
        ResetAllSubsystems();
    }
    void TearDown() override {
        // Runs even when an assertion in SetUp failed, because GoogleTest then skips only the test
        // body.
        ResetMesh();
        PlatformShutdown();
    }

    static void Send(Message kind, int x, int y) { WindowProcedure(WindowMessage{kind, 0, int16_t(x), int16_t(y)}); }
    static void Key(uint16_t key) { WindowProcedure(WindowMessage{Message::KeyDown, key, 0, 0}); }
    static void Click(int x, int y) {
        Send(Message::LeftDown, x, y);
        Send(Message::LeftUp, x, y);
    }
    // Client coordinates of a panel pixel and of an editor pixel.
    static int PanelX(int x) { return gFrame.panelLeft + x; }
    // The editor is offset in both directions, while panel rows are used directly as client rows.
    static int EditorX(int x) { return gFrame.editorLeft + x; }
    static int EditorY(int y) { return gFrame.editorTop + y; }
    static uint32_t ClientPixel(int x, int y) {
        int width = 0, height = 0;
        const uint32_t* pixels = PlatformClientPixels(&width, &height);
        // Steps by the width the platform reports; x and y are not range-checked, so they must lie
        // inside the client area.
        return pixels[size_t(y) * width + x];
    }
};

// The source font, read from the bundled PSF file: glyph rows top first, most significant bit leftmost.
inline const std::vector<uint8_t>& SourceFont() {
    static std::vector<uint8_t> psf = [] {
        // 4 header bytes plus 256 glyphs of 16 rows make 4100; a shorter read shrinks the vector.
        std::vector<uint8_t> bytes(4100);
        FILE* file = std::fopen(LUMENAR_SOURCE_DIR "/data/font/font8x16-cp437.psf", "rb");
        if (file) {
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
            std::fclose(file);
        }
        return bytes;
    }();
    return psf;
}
inline bool SourceInk(unsigned char c, int row, int column) {
    // For 'A' (65), row 0 is byte 4 + 16 * 65 = 1044, and column 0 tests bit 7. A byte beyond the
    // data makes at() throw.
    return (SourceFont().at(4 + 16 * c + row) >> (7 - column)) & 1;
}

// Every pixel of the text's 8 x 16 cells is white exactly where the source font has ink.
inline ::testing::AssertionResult TextShownAt(const uint32_t* image, int rowWidth, int x, int y, const char* text) {
    for (int i = 0; text[i]; ++i)
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column < 8; ++column) {
                const int px = x + 8 * i + column, py = y + row;
                const bool white = image[py * rowWidth + px] == kPanelWhite;
                // The cast keeps codes above 127 from becoming negative indices where char is
                // signed: '\xDB' must select glyph 219.
                if (white != SourceInk(static_cast<unsigned char>(text[i]), row, column))
                    return ::testing::AssertionFailure() << "\"" << text << "\" character " << i << " pixel ("
                                                         << px << ", " << py << ") " << (white ? "white" : "not white");
            }
    return ::testing::AssertionSuccess();
}

// A one-object 3DS file with the given vertices and faces.
inline std::vector<uint8_t> Build3dsFile(const std::vector<Vec3f>& vertices, const std::vector<Triangle>& faces) {
    auto put16 = [](std::vector<uint8_t>& b, uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](std::vector<uint8_t>& b, uint32_t v) { put16(b, v & 0xFFFF); put16(b, v >> 16); };
    auto chunk = [&](uint16_t id, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> b;
        put16(b, id);
        // The stored length counts the 6-byte header (2 for the id, 4 for the length) as well as
        // the body.
        put32(b, uint32_t(body.size() + 6));
        b.insert(b.end(), body.begin(), body.end());
        return b;
    };
    // Only object starts filled: its zero-terminated name must precede the mesh chunk.
    std::vector<uint8_t> vertexList, faceList, mesh, object = {'o', 0};
    put16(vertexList, uint32_t(vertices.size()));
    for (const Vec3f& v : vertices)
        for (float f : {v.x, v.y, v.z}) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            put32(vertexList, bits);
        }
    put16(faceList, uint32_t(faces.size()));
    for (const Triangle& t : faces) {
        // Each face record takes four 16-bit words: three vertex indices and a flags word, left
        // zero.
        put16(faceList, t.i0); put16(faceList, t.i1); put16(faceList, t.i2); put16(faceList, 0);
    }
    mesh = chunk(0x4110, vertexList);
    const std::vector<uint8_t> faceChunk = chunk(0x4120, faceList);
    mesh.insert(mesh.end(), faceChunk.begin(), faceChunk.end());
    const std::vector<uint8_t> meshChunk = chunk(0x4100, mesh);
    object.insert(object.end(), meshChunk.begin(), meshChunk.end());
    // Chunks are wrapped from the inside out because each length needs a finished body. The
    // tetrahedron's object body of 104 bytes grows to 110, 116 and finally 122.
    return chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, object)));
}

// Tetrahedron: 4 vertices, 4 faces.
inline std::vector<uint8_t> TetrahedronFile() {
    return Build3dsFile({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}});
}

// Writes bytes to a file in the test folder and queues it as the next file dialog's answer.
inline void AnswerDialogWith(const std::vector<uint8_t>& bytes, const char* name) {
    const std::string path = TestTempPath(name);
    FILE* file = std::fopen(path.c_str(), "wb");
    // A failure here leaves only this helper, with no answer queued; the calling test carries on.
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    PlatformQueueDialogAnswer(path, false);
}
