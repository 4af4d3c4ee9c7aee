// Application shell: render-area geometry and frame buffers, start-up, the main loop and shutdown.
//
// Sections: geometry and buffers | start-up | main loop | program
#include "app/App.h"

#include <emmintrin.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
#include "shapes/PatchObjects.h"
#include "shapes/Profile.h"
#include "shapes/ProfileEditor.h"
#include "shapes/ProfileSurfaces.h"

AppState gApp;

const char kModeNames[21][37] = {
    "Shadow + spot light                 ",
    "Flat Shading                        ",
    "Gouraud Shading                     ",
    "Spherical Environment Mapping       ",
    "Bump Mapping                        ",
    "Texture Maping                      ",
    "Gouraud Shading and Texture Mapping ",
    "Double Texture Mapping              ",
    "Bump and Texture Mapping Pararell   ",
    "Gouraud Shaded Line                 ",
    "Flat Shading with Float zBuffer     ",
    "Textured Line - Env. Mapping        ",
    "Textured Line                       ",
    "Simple line without z coord. interp.",
    "Nodes of object                     ",
    "Real Phongs Shading                 ",
    "Tex. with bilinear filtering + Phong",
    "Glass like rendering                ",
    "Glass + texture mapping rendering   ",
    "Weighted transparency               ",
    "Depth peeling transparency          ",
};

// ---- geometry and buffers ----

namespace {

void* AllocateZeroed(size_t bytes) {
    // calloc is 16-byte aligned on this platform and gives zero pages for large blocks.
    return std::calloc(1, bytes);
}

}  // namespace

void FreeFrameBuffers() {
    std::free(gApp.screenBuffer);
    std::free(gApp.depthBuffer);
    std::free(gApp.secondDepthBuffer);
    std::free(gApp.fragmentCounts);
    std::free(gApp.shadowMask);
    std::free(gApp.pickBuffer);
    std::free(gApp.curveSamples);
    gApp.screenBuffer = gApp.depthBuffer = gApp.secondDepthBuffer = nullptr;
    gApp.fragmentCounts = gApp.shadowMask = gApp.pickBuffer = nullptr;
    gApp.curveSamples = nullptr;
}

void InitAppState(int displayWidth, int displayHeight) {
    FreeFrameBuffers();
    AppState keep = gApp;
    gApp = AppState{};
    gApp.headless = keep.headless;
    gApp.frameLimit = keep.frameLimit;

    gApp.screenWidth = displayWidth & ~1;
    gApp.screenHeight = displayHeight & ~1;
    gApp.renderWidth = (gApp.screenWidth - 400) & ~3;
    gApp.renderHeight = gApp.screenHeight - 100;
    gApp.centreX = gApp.renderWidth / 2;
    gApp.centreY = gApp.renderHeight / 2;
    const int w = gApp.renderWidth, h = gApp.renderHeight;
    gApp.clampMin[0] = gApp.clampMin[1] = 6;
    gApp.clampMax[0] = int16_t(w - 6);
    gApp.clampMax[1] = int16_t(h - 6);
    gApp.segmentBoxMax[0] = float(w - 3);
    gApp.segmentBoxMax[1] = float(h - 3);
    gApp.segmentBoxMin[0] = gApp.segmentBoxMin[1] = 1.0f;

    const size_t cells = size_t(w) * h;
    gApp.fragmentCounts = static_cast<uint8_t*>(AllocateZeroed(cells));
    gApp.secondDepthBuffer = static_cast<uint32_t*>(AllocateZeroed(cells * 4));
    gApp.depthBuffer = static_cast<uint32_t*>(AllocateZeroed(cells * 16));
    gApp.pickBuffer = static_cast<uint8_t*>(AllocateZeroed(cells * 24 + 65536));
    gApp.shadowMask = static_cast<uint8_t*>(AllocateZeroed(cells * 4));
    gApp.curveSamples = static_cast<Vec3f*>(AllocateZeroed(65536));
    gApp.screenBuffer = static_cast<uint32_t*>(AllocateZeroed(cells * 4));
}

void FillCells(void* destination, uint32_t count, uint32_t value) {
    uint32_t* cell = static_cast<uint32_t*>(destination);
    uint32_t head = count % 16;
    for (uint32_t i = 0; i < head; ++i) cell[i] = value;
    // The rest in blocks of sixteen cells; the block start may sit off the 16-byte grid when
    // count mod 16 is not a multiple of 4, so the stores are unaligned.
    __m128i v = _mm_set1_epi32(int(value));
    for (uint32_t i = head; i < count; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i + 4), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i + 8), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i + 12), v);
    }
}

// ---- start-up ----

namespace {

const FileFilter kObjectFilters[] = {
    {"3ds objects (*.3ds)", "*.3ds"}, {"asc objects (*.asc)", "*.asc"}, {"All files (*.*)", "*.*"}};

}  // namespace

void ResetAllSubsystems() {
    ResetMesh();
    ResetControlTable();
    ResetMaterial();
    ResetPipeline();
    ResetInputState();
    ResetPanel();
    ResetProfile();
    ResetProfileSurfaces();
    ResetPatchSets();   // the patch tables made zero-based
    ResetObjectFiles();
}

bool StartUp(const RunOptions& options) {
    ResetAllSubsystems();
    if (options.haveSeed) {
        gMaterial.fixedClockSeed = true;
        gMaterial.clockSeed = options.seed;
    }
    // Zoom, profile segments and the cleared panel image come with the resets above.
    SeedRandomFromClock();
    DrawInitialProfilePoints();

    std::string path = options.objectPath;
    if (path.empty() && !PlatformOpenFileDialog("Open", kObjectFilters, 3, &path)) {
        gApp.exitCode = 0;
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes) || !LoadObjectFromBytes(std::move(bytes))) {
        PlatformMessageBox("Not an 3d object file or read error.");
        gApp.exitCode = 1;
        return false;
    }
    PrepareMesh();
    PrepareLightsAtStartUp();
    BuildBumpMap();
    GenerateTexture();
    DrawPanel();
    return true;
}

// ---- main loop ----

void AdvanceRotation() {
    int step = ButtonState(Button::RunStop) == RunStop::Run ? 1 : 0;
    if (ButtonState(Button::EditMesh) != EditMesh::Off) step = 0;
    int rotary = ButtonState(Button::Rotary);
    if (ButtonState(Button::LongPipe) == LongPipe::Edit) rotary = Rotary::Custom;
    switch (rotary) {
    case Rotary::Y: gApp.angleY = (gApp.angleY + step) % 256; break;
    case Rotary::X: gApp.angleX = (gApp.angleX + step) % 256; break;
    case Rotary::Z: gApp.angleZ = (gApp.angleZ + step) % 256; break;
    default:
        // The drag values hold (offset >> 2) as 16-bit numbers; their low bytes are the angles.
        gApp.angleY = gInput.rotationDrag[1] & 0xFF;
        gApp.angleX = gInput.rotationDrag[0] & 0xFF;
        break;
    }
}

bool MainLoopIteration() {
    if (gApp.frameLimit > 0 && gApp.frameCounter >= gApp.frameLimit) return false;

    // 1. Render. The long-pipe edit view takes the frame's place once it exists; until then the
    //    frame is drawn in every loop state.
    RenderFrame();
    // 2. The mesh edit handles are drawn here while "edit mesh." is not "off" (mesh editing).

    // 3. Rotation.
    AdvanceRotation();

    // 4-7. Presentation: render area, panel, profile editor, mode name.
    PlatformPresent(gApp.screenBuffer, gApp.renderWidth, gApp.renderHeight, 0, kRenderTop);
    PlatformPresent(gPanel.panelImage, kPanelWidth, kPanelHeight, gApp.screenWidth - 400, 0);
    if (ButtonState(Button::CurrentObject) >= ObjectSource::Revolved) {
        DrawProfileEditor(gPanel.editorImage);
        PlatformPresent(gPanel.editorImage, kEditorWidth, kEditorHeight, gApp.screenWidth - 400, gApp.screenHeight - 500);
    }
    PlatformDrawText(10, 10, kModeNames[CurrentDrawMode() % 21]);
    PlatformShow();

    // 8. Pause.
    if (ButtonState(Button::EditMesh) == EditMesh::Off && ButtonState(Button::Speed) != Speed::Full)
        PlatformSleep(3);

    ++gApp.frameCounter;

    // 9. At most one message per frame.
    PlatformPumpEvents();
    WindowMessage message;
    if (!PlatformPeekMessage(&message) && gScript.loaded) {
        if (!FeedScript() && gApp.headless && gApp.frameLimit == 0) PlatformPostQuit(0);
    }
    if (!PlatformTakeMessage(&message)) return true;
    if (message.kind == Message::Quit) {
        gApp.exitCode = message.key;
        return false;
    }
    WindowProcedure(message);
    return true;
}

// ---- program ----

namespace {

void PrintStats() {
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int i = 0; i < gMesh.vertexCount && gMesh.vertices; ++i) {
        const float p[3] = {gMesh.vertices[i].x, gMesh.vertices[i].y, gMesh.vertices[i].z};
        for (int a = 0; a < 3; ++a) {
            if (i == 0 || p[a] < lo[a]) lo[a] = p[a];
            if (i == 0 || p[a] > hi[a]) hi[a] = p[a];
        }
    }
    std::printf("vertices=%u triangles=%u edges=%u bbox=%g,%g,%g:%g,%g,%g\n", gMesh.vertexCount, gMesh.triangleCount,
                gMesh.edgeCount, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    std::fflush(stdout);
}

}  // namespace

int RunProgram(const RunOptions& options) {
    gApp = AppState{};
    gApp.headless = options.headless;
    gApp.frameLimit = options.frames;
    ResetScript();

    std::vector<ScriptItem> script;
    if (!options.scriptPath.empty()) {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(options.scriptPath, &bytes)) {
            std::fprintf(stderr, "lumenar: cannot read the script %s\n", options.scriptPath.c_str());
            return 2;
        }
        int badLine = 0;
        if (!ParseScript(std::string(bytes.begin(), bytes.end()), &script, &badLine)) {
            std::fprintf(stderr, "lumenar: %s:%d: unknown script line\n", options.scriptPath.c_str(), badLine);
            return 2;
        }
    }

    if (!PlatformInit(options.headless)) return 2;
    int displayWidth = options.screenWidth, displayHeight = options.screenHeight;
    if (displayWidth == 0) PlatformDisplaySize(&displayWidth, &displayHeight);
    if (displayWidth < 404 || displayHeight < 104) {
        std::fprintf(stderr, "lumenar: the display %dx%d is smaller than 404x104\n", displayWidth, displayHeight);
        PlatformShutdown();
        return 2;
    }
    InitAppState(displayWidth, displayHeight);
    if (!PlatformOpenWindow(gApp.screenWidth, gApp.screenHeight + kRenderTop, "Lumenar SSE3")) {
        FreeFrameBuffers();
        PlatformShutdown();
        return 2;
    }
    if (!options.scriptPath.empty()) LoadScript(std::move(script));

    if (StartUp(options)) {
        while (MainLoopIteration()) {}
        if (!options.shotPath.empty() && !PlatformWriteShot(options.shotPath))
            std::fprintf(stderr, "lumenar: cannot write %s\n", options.shotPath.c_str());
        if (options.stats) PrintStats();
    }

    FreeFrameBuffers();
    FreeMeshArrays(MeshScope::All);
    PlatformCloseWindow();
    PlatformShutdown();
    return gApp.exitCode;
}
