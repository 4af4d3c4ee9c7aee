// Tests of the frame driver: clears, motion blur, the pre-passes, fragment tables, drag preview,
// worker layouts and the overlays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/App.h"
#include "app/Input.h"
#include "base/Base.h"
#include "material/Material.h"
#include "panel/Panel.h"
#include "pipeline/DrawModes.h"
#include "pipeline/Overlays.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include "mesh/MeshEdit.h"
#include "tests/pipeline/ScreenMesh.h"

namespace {

constexpr int kW = 40, kH = 40, kCells = kW * kH;
constexpr uint32_t kPoison = 0x12345678;

constexpr int Mode(DrawMode m) { return int(m); }

float FloatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitFrameBuffers(440, 140);
        ASSERT_EQ(gFrame.renderWidth, kW);
        ASSERT_EQ(gFrame.renderHeight, kH);
        ResetAllSubsystems();
        gView.zoom = 1.0f;   // with all angles 0, screen = object position + centre (20, 20)
    }
    void TearDown() override {
        SetRenderThreads(-1);
        ResetMesh();
    }

    // A mesh given by its screen positions; object space is those minus the centre.
    void SetMesh(const std::vector<Vec3f>& screen, const std::vector<Triangle>& triangles) {
        SetScreenMesh(screen, triangles, kW, kH);
    }

    // Screen position of vertex i (object space plus the centre).
    static Vec3f ScreenOf(uint32_t i) {
        const Vec3f& v = gMesh.vertices[i];
        return Vec3f{v.x + kW / 2, v.y + kH / 2, v.z};
    }
    static float* Depth() { return reinterpret_cast<float*>(gFrame.depthBuffer); }
    static uint32_t& Pixel(int x, int y) { return gFrame.screenBuffer[y * kW + x]; }
    static uint32_t PickCell(int x, int y) { return reinterpret_cast<uint32_t*>(gFrame.pickBuffer)[y * kW + x]; }
    void FillDepth(float value, int slots = 1) {
        for (int i = 0; i < kCells * slots; ++i) Depth()[i] = value;
    }
};

// Whichever thread clears (the frame thread, or each worker its own region), every mode leaves
// the whole screen black and every depth cell at the mode's clear value; mode 0 draws its
// backdrop over all but row 0 and column 0 straight after the clear.
TEST_F(FrameTest, EveryModeClearsTheWholeScreenAndDepth) {
    for (int mode = 0; mode < kDrawModeCount; ++mode) {
        FillCells(gFrame.screenBuffer, kCells, kPoison);
        FillCells(gFrame.depthBuffer, 4 * kCells, kPoison);
        SetButtonState(Button::DrawModel, mode);
        RenderFrame();
        const uint32_t value = DepthClearValue(kDrawModes[mode].depth);
        int cells = 0, screen = 0, depth = 0;
        for (int i = 0; i < kCells; ++i) {
            if (mode == 0 && i >= kW && i % kW != 0) continue;
            ++cells;
            screen += gFrame.screenBuffer[i] == 0;
            depth += gFrame.depthBuffer[i] == value;
        }
        EXPECT_EQ(screen, cells) << mode;
        EXPECT_EQ(depth, cells) << mode;
    }
}

// ---- clears ----

TEST_F(FrameTest, DepthClearsFollowTheMode) {
    const struct { int mode; uint32_t value; int cells; bool second; } cases[] = {
        {Mode(DrawMode::Gouraud), kDepthClearInteger, kCells, false},
        {Mode(DrawMode::EnvironmentLine), kDepthClearInteger, kCells, false},
        {Mode(DrawMode::GouraudLine), kDepthClearFloatBits, kCells, false},
        {Mode(DrawMode::SimpleLine), kDepthClearFloatBits, kCells, false},
        {Mode(DrawMode::Phong), kDepthClearFloatBits, kCells, true},
        {Mode(DrawMode::WeightedTransparency), kDepthClearFloatBits, 4 * kCells, false},
    };
    for (const auto& c : cases) {
        FillCells(gFrame.depthBuffer, 4 * kCells, kPoison);
        FillCells(gFrame.secondDepthBuffer, kCells, kPoison);
        SetButtonState(Button::DrawModel, c.mode);
        RenderFrame();
        int cleared = 0;
        while (cleared < 4 * kCells && gFrame.depthBuffer[cleared] == c.value) ++cleared;
        EXPECT_EQ(cleared, c.cells) << c.mode;
        int second = 0;
        for (int i = 0; i < kCells; ++i) second += gFrame.secondDepthBuffer[i] == kDepthClearFloatBits;
        EXPECT_EQ(second, c.second ? kCells : 0) << c.mode;
    }
    EXPECT_EQ(FloatOf(kDepthClearFloatBits), 6000.1f);
}

TEST_F(FrameTest, MotionBlurReplacesTheClear) {
    for (int blur : {OnOff::Off, OnOff::On}) {
        SetButtonState(Button::MotionBlur, blur);
        FillCells(gFrame.screenBuffer, kCells, 0x00808080);
        RenderFrame();
        EXPECT_EQ(Pixel(7, kH - 1), blur == OnOff::On ? 0x00808080u : 0u);
        EXPECT_EQ(Pixel(0, 1), blur == OnOff::On ? 0x003F3F3Fu : 0u);
    }
}

TEST_F(FrameTest, BlurWorksInPlaceFourPixelsAtATime) {
    FillCells(gFrame.screenBuffer, kCells, 0x40302010);
    BlurScreenBuffer();
    for (int x = 0; x < kW; ++x) {
        EXPECT_EQ(Pixel(x, 0), 0u);
        EXPECT_EQ(Pixel(x, kH - 3), 0u);
        EXPECT_EQ(Pixel(x, kH - 2), 0x40302010u);
        EXPECT_EQ(Pixel(x, kH - 1), 0x40302010u);
    }
    // Row 1, group 0: above and left (row 0) are already 0; per byte A(A(v, 0), A(0, v)) - 1.
    EXPECT_EQ(Pixel(0, 1), 0x1F170F07u);
    EXPECT_EQ(Pixel(3, 1), 0x1F170F07u);
    // Group 1 sees the new group 0 on its left.
    EXPECT_EQ(Pixel(4, 1), 0x271D1309u);

    // Black stays black: the subtraction saturates.
    FillCells(gFrame.screenBuffer, kCells, 0);
    BlurScreenBuffer();
    for (int i = 0; i < kCells; ++i) ASSERT_EQ(gFrame.screenBuffer[i], 0u) << i;
}

// Per byte: A(a, b) = (a + b + 1) >> 1, S(x) = max(x - 1, 0).
uint32_t BlurPixel(uint32_t below, uint32_t above, uint32_t left, uint32_t right) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        auto byte = [shift](uint32_t p) { return (p >> shift) & 0xFF; };
        auto avg = [](uint32_t a, uint32_t b) { return (a + b + 1) >> 1; };
        const uint32_t m = avg(avg(byte(below), byte(above)), avg(byte(left), byte(right)));
        out |= (m > 0 ? m - 1 : 0) << shift;
    }
    return out;
}

TEST_F(FrameTest, BlurMatchesAPixelByPixelReference) {
    std::vector<uint32_t> reference(kCells);
    uint32_t seed = 12345;
    for (uint32_t& p : reference) p = seed = seed * 1103515245u + 12345u;
    std::copy(reference.begin(), reference.end(), gFrame.screenBuffer);
    // In place in memory order: pixels i - 4 and i - W are already new, i + 4 and i + W still old.
    std::fill(reference.begin(), reference.begin() + kW, 0u);
    for (int i = kW; i < kW + kW * (kH - 4); ++i)
        reference[i] = BlurPixel(reference[i + kW], reference[i - kW], reference[i - 4], reference[i + 4]);
    std::fill(reference.begin() + (kH - 3) * kW, reference.begin() + (kH - 2) * kW, 0u);
    BlurScreenBuffer();
    for (int i = 0; i < kCells; ++i) ASSERT_EQ(gFrame.screenBuffer[i], reference[i]) << i;
}

// ---- fragments ----

// A whole frame: with motion blur on, the frame thread runs the pre-pass over the whole area;
// off, every worker over its quadrant. Both give the same depths and the same picture.
TEST_F(FrameTest, LayeredModesGiveOnePictureWhoeverRunsThePrepass) {
    SetMesh({{-5, 3, 4}, {37, 8, 9}, {12, 39, 2}, {30, -4, 6}, {2, 30, 5}, {20, 20, 1}},
            {{0, 1, 2}, {3, 4, 5}, {1, 5, 4}, {0, 2, 3}});
    std::fill(gMaterial.textureImage, gMaterial.textureImage + kImageCells, 0x00C0C0C0u);
    for (int mode : {17, 18, 19}) {
        SCOPED_TRACE(mode);
        SetButtonState(Button::DrawModel, mode);
        std::vector<uint32_t> depth[2], screen[2];
        for (int blur : {OnOff::On, OnOff::Off}) {
            SetButtonState(Button::MotionBlur, blur);
            FillCells(gFrame.screenBuffer, kCells, 0);
            RenderFrame();
            depth[blur == OnOff::On] = std::vector<uint32_t>(gFrame.depthBuffer, gFrame.depthBuffer + kCells * 4);
            // The blur fades what was there before; the screen was black, so only rows H - 3
            // and below differ in how they are cleared. Compare the rows above.
            screen[blur == OnOff::On] = std::vector<uint32_t>(gFrame.screenBuffer, gFrame.screenBuffer + kW * (kH - 3));
        }
        EXPECT_EQ(depth[0], depth[1]);
        EXPECT_EQ(screen[0], screen[1]);
        int lit = 0;
        for (uint32_t p : screen[0]) lit += p != 0;
        EXPECT_GT(lit, kCells / 4);
    }
}

// Degenerate and extreme meshes in the layered modes: huge, tiny and coincident coordinates, a
// normal of length 0, and a mesh of 65,534 vertices. Nothing may be read or written outside the
// buffers (the sanitizer build checks), row 0 stays black in mode 19, and the large mesh shows.
TEST_F(FrameTest, LayeredModesDrawExtremeMeshesWithoutFault) {
    const std::vector<Vec3f> extreme = {{3e38f, 3e38f, 3e38f},  {-3e38f, 20, -3e38f}, {20, -3e38f, 1e30f},
                                        {1e-38f, 1e-45f, 0},    {20, 20, 1e-30f},     {20, 20, 1e-30f},
                                        {20, 20, 1e-30f},       {-1e30f, 1e30f, 5},   {25, 30, 6000.0f},
                                        {2, 3, -1e30f},         {38, 3, 4},           {2, 37, 4}};
    const std::vector<Triangle> extremeTriangles = {{0, 1, 2}, {3, 4, 5}, {4, 5, 6}, {6, 6, 6}, {7, 8, 9},
                                                    {9, 10, 11}, {0, 10, 11}, {1, 2, 8}, {3, 10, 7}};
    std::vector<Vec3f> large;
    std::vector<Triangle> strip;
    for (int i = 0; i < 65534; ++i)
        large.push_back({float((i * 37) % 44) - 2.0f, float((i * 53) % 44) - 2.0f, float(i % 97) * 0.5f});
    for (int i = 0; i + 2 < 65534; i += 2) strip.push_back({uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
    std::fill(gMaterial.textureImage, gMaterial.textureImage + kImageCells, 0x00C0C0C0u);
    for (int blur : {OnOff::Off, OnOff::On}) {
        SetButtonState(Button::MotionBlur, blur);
        for (int which = 0; which < 2; ++which) {
            if (which == 0) {
                SetMesh(extreme, extremeTriangles);
                gMesh.vertexNormals[3] = Vec3f{0, 0, 0};
                gMesh.vertexNormals[0] = Vec3f{3e38f, -3e38f, 1e-45f};
            } else {
                SetMesh(large, strip);
            }
            for (int mode : {17, 18, 19}) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << " mesh " << which << " blur " << blur);
                SetButtonState(Button::DrawModel, mode);
                FillCells(gFrame.screenBuffer, kCells, 0);
                RenderFrame();
                if (mode == 19) {
                    for (int x = 0; x < kW; ++x) ASSERT_EQ(Pixel(x, 0), 0u) << x;
                }
                if (which == 1) {
                    int lit = 0;
                    for (int i = kW; i < kCells; ++i) lit += gFrame.screenBuffer[i] != 0;
                    EXPECT_GT(lit, kCells / 2);
                }
            }
        }
    }
}

TEST(BuildFragmentStarts, NamesSlotsPlusOneAndZeroForEmptyPixels) {
    const uint8_t counts[] = {0, 2, 0, 3, 1, 255, 0};
    uint32_t starts[7];
    std::memset(starts, 0xAB, sizeof starts);
    BuildFragmentStarts(counts, starts, 7);
    EXPECT_EQ(std::vector<uint32_t>(starts, starts + 7), (std::vector<uint32_t>{0, 1, 0, 3, 6, 7, 0}));
}

TEST(BuildFragmentStarts, EmptyRunsOfSixteenMatchTheRunningPosition) {
    // Groups of sixteen empty pixels, groups with one counted pixel at either end, and a short tail.
    std::vector<uint8_t> counts(16 * 5 + 5, 0);
    counts[16] = 4;
    counts[47] = 255;
    counts[48] = 1;
    counts[83] = 2;
    std::vector<uint32_t> starts(counts.size(), 0xABABABABu);
    BuildFragmentStarts(counts.data(), starts.data(), uint32_t(counts.size()));
    uint32_t position = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(starts[i], counts[i] ? position + 1 : 0u) << i;
        position += counts[i];
    }
}

// ---- fragment tables ----

TEST_F(FrameTest, FragmentPreparationFillsTheTablesAndReleaseFreesTheArray) {
    const struct { float dx; uint32_t total; } cases[] = {
        {-100.0f, 0},   // every vertex left of the area: nothing to allocate, no message
        {0.0f, 3},      // pixels (5,5), (6,5), (5,6)
    };
    for (const auto& c : cases) {
        SetMesh({{5 + c.dx, 5, 0}, {7 + c.dx, 5, 0}, {5 + c.dx, 7, 0}}, {{0, 1, 2}});
        for (uint32_t i = 0; i < gMesh.vertexCount; ++i) gMesh.viewVertices[i] = ScreenOf(i);
        FillCells(gFrame.secondDepthBuffer, kCells, kPoison);
        PrepareFragments();
        EXPECT_EQ(gPipeline.fragmentTotal, c.total);
        EXPECT_EQ(gPipeline.fragmentArray != nullptr, c.total > 0);
        if (gPipeline.fragmentArray) {
            for (uint32_t i = 0; i < c.total; ++i) EXPECT_EQ(gPipeline.fragmentArray[i], 60000.1f) << i;
        }
        ReleaseFragments();
        EXPECT_EQ(gPipeline.fragmentArray, nullptr);
        EXPECT_FALSE(gPipeline.memoryFailShown);
        uint32_t named = 0;
        for (int i = 0; i < kCells; ++i) {
            ASSERT_NE(gFrame.secondDepthBuffer[i], kPoison) << i;
            named += gFrame.secondDepthBuffer[i] != 0;
        }
        EXPECT_EQ(named, c.total);
        if (c.total) {
            EXPECT_EQ(gFrame.secondDepthBuffer[5 * kW + 5], 1u);
            EXPECT_EQ(gFrame.secondDepthBuffer[5 * kW + 6], 2u);
            EXPECT_EQ(gFrame.secondDepthBuffer[6 * kW + 5], 3u);
        }
    }
}

// ---- drag preview and workers ----

// On the frame thread (nodes) and where the render workers move the vertices to the screen
// themselves, a slice each (a band mode and a quadrant mode, on the layout's threads and on more).
TEST_F(FrameTest, DragPreviewMovesTheSelectedViewVerticesOnly) {
    for (DrawMode mode : {DrawMode::Nodes, DrawMode::Gouraud, DrawMode::PhongTextured}) {
        for (int threads : {-1, 3}) {
            SCOPED_TRACE(testing::Message() << int(mode) << " threads " << threads);
            SetRenderThreads(threads);
            SetButtonState(Button::DrawModel, Mode(mode));
            SetMesh({{10, 10, 0}, {20, 10, 0}, {10, 20, 0}}, {{0, 1, 2}});
            gMeshEdit.editDragStart[0] = 100;
            gMeshEdit.editDragStart[1] = 50;
            gMeshEdit.editDragCurrent[0] = 105;
            gMeshEdit.editDragCurrent[1] = 47;
            gMeshEdit.dragPreviewActive = true;
            gMeshEdit.dragVertices[0] = 2;
            gMeshEdit.dragVertices[1] = 7;   // not a vertex of this mesh: ignored
            gMeshEdit.dragVertexCount = 2;
            RenderFrame();
            EXPECT_EQ(gMesh.viewVertices[2].x, 15.0f);
            EXPECT_EQ(gMesh.viewVertices[2].y, 17.0f);
            EXPECT_EQ(gMesh.viewVertices[0].x, 10.0f);
            EXPECT_EQ(gMesh.vertices[2].x, 10.0f - kW / 2) << "object space is untouched";
            if (mode == DrawMode::Nodes) {
                EXPECT_EQ(Pixel(15, 17), 0x00FFFFFFu);
            }

            gMeshEdit.dragPreviewActive = false;
            RenderFrame();
            EXPECT_EQ(gMesh.viewVertices[2].x, 10.0f);
        }
    }
}

// Mode 20 writes no depth; its threads' cover is shown by the peeling tests.
TEST_F(FrameTest, EveryWorkerLayoutCoversTheWholeArea) {
    SetMesh({{-50, -50, 0}, {150, -50, 0}, {-50, 150, 0}}, {{0, 1, 2}});
    std::fill(gMaterial.textureImage, gMaterial.textureImage + kImageCells, 0x00808080u);
    for (int mode = 0; mode < kDrawModeCount; ++mode) {
        if (kDrawModes[mode].route != Route::Triangles || mode == 20) continue;
        SetButtonState(Button::DrawModel, mode);
        RenderFrame();
        int untouched = 0;
        if (RegionPrepass(ActivePrepass(mode))) {
            // The layered modes add onto the picture and leave the depth to their pre-pass; mode
            // 19 never draws row 0.
            const int first = mode == int(DrawMode::WeightedTransparency) ? kW : 0;
            for (int i = first; i < kCells; ++i) untouched += gFrame.screenBuffer[i] == 0;
        } else {
            const uint32_t clear = DepthClearValue(kDrawModes[mode].depth);
            for (int i = 0; i < kCells; ++i) untouched += gFrame.depthBuffer[i] == clear;
        }
        EXPECT_EQ(untouched, 0) << "mode " << mode;
    }
}

// ---- overlays ----

TEST_F(FrameTest, HandlesAreDrawnOnlyWellInsideTheArea) {
    const struct { float x, y; bool drawn; } cases[] = {
        {10.0f, 10.0f, true}, {6.0f, 20.0f, true},   {5.0f, 20.0f, false}, {20.0f, 5.0f, false},
        {kW - 5, 20.0f, true}, {kW - 4, 20.0f, false}, {20.0f, kH - 4, false}, {5.6f, 20.0f, true},
    };
    for (const auto& c : cases) {
        FillCells(gFrame.screenBuffer, kCells, 0);
        ClearPickBuffer();
        DrawHandle(c.x, c.y, 0xABCD1234);
        int yellow = 0, picks = 0;
        for (int i = 0; i < kCells; ++i) {
            yellow += gFrame.screenBuffer[i] == 0x00FFFF00;
            picks += reinterpret_cast<uint32_t*>(gFrame.pickBuffer)[i] == 0xABCD1234;
        }
        EXPECT_EQ(yellow, c.drawn ? 36 : 0) << c.x << "," << c.y;
        EXPECT_EQ(picks, c.drawn ? 36 : 0) << c.x << "," << c.y;
    }
    DrawHandle(10.0f, 10.0f, 7);
    EXPECT_EQ(PickCell(7, 7), 7u);
    EXPECT_EQ(PickCell(12, 12), 7u);
    EXPECT_EQ(PickCell(13, 10), 0u);
    EXPECT_EQ(PickCell(10, 6), 0u);
}

TEST_F(FrameTest, ClearPickBufferClearsSixBytesPerPixel) {
    std::memset(gFrame.pickBuffer, 0x5A, size_t(kCells) * 24);
    ClearPickBuffer();
    for (size_t i = 0; i < size_t(kCells) * 6; ++i) ASSERT_EQ(gFrame.pickBuffer[i], 0) << i;
    EXPECT_EQ(gFrame.pickBuffer[size_t(kCells) * 6], 0x5A);
}

TEST_F(FrameTest, TriangulationAreaIsARectangleWithTwoPickableCorners) {
    gMeshEdit.triangulationArea[0][0] = 7.0f;
    gMeshEdit.triangulationArea[0][1] = 8.4f;
    gMeshEdit.triangulationArea[1][0] = 30.0f;
    gMeshEdit.triangulationArea[1][1] = 25.5f;   // rounds to 26
    SetButtonState(Button::SetTriArea, OnOff::On);
    RenderFrame();
    EXPECT_EQ(Pixel(18, 8), 0x0000FF00u);
    EXPECT_EQ(Pixel(18, 26), 0x0000FF00u);
    EXPECT_EQ(Pixel(7, 17), 0x0000FF00u);
    EXPECT_EQ(Pixel(30, 17), 0x0000FF00u);
    EXPECT_EQ(Pixel(18, 17), 0u);
    EXPECT_EQ(Pixel(7, 8), 0x00FFFF00u);
    EXPECT_EQ(PickCell(7, 8) & 0xFFFF, 0xFFFDu);
    EXPECT_EQ(PickCell(30, 26) & 0xFFFF, 0xFFFCu);

    SetButtonState(Button::SetTriArea, OnOff::Off);
    RenderFrame();
    EXPECT_EQ(Pixel(18, 8), 0u);
}

TEST_F(FrameTest, NormalsAreDrawnWholeOrNotAtAll) {
    SetMesh({{10, 20, 0}, {30, 20, 0}, {10, 36, 0}}, {{0, 1, 2}});
    gMesh.vertexNormals[0] = {0.1f, 0.0f, -0.99f};   // 3 pixels right
    gMesh.vertexNormals[1] = {0.5f, 0.0f, -0.8f};    // ends at x = 45: outside the margin
    gMesh.vertexNormals[2] = {0.0f, -0.2f, -0.98f};  // 6 pixels up
    gMesh.faceNormals[0] = {0.0f, 0.1f, -0.99f};     // from the centre (16.67, 25.33) to y = 28.33
    SetButtonState(Button::DrawModel, Mode(DrawMode::Nodes));
    const uint32_t cyan = 0x0000FFFF;

    SetButtonState(Button::DrawNormals, DrawNormals::Vertex);
    RenderFrame();
    EXPECT_EQ(Pixel(11, 20), cyan);
    EXPECT_EQ(Pixel(12, 20), cyan);
    EXPECT_EQ(Pixel(31, 20), 0u);
    EXPECT_EQ(Pixel(10, 33), cyan);
    EXPECT_EQ(Pixel(17, 27), 0u);

    SetButtonState(Button::DrawNormals, DrawNormals::Triangle);
    RenderFrame();
    EXPECT_EQ(Pixel(17, 27), cyan);
    EXPECT_EQ(Pixel(11, 20), 0u);
}

}  // namespace
