// Application shell: start-up, the main loop and shutdown.
//
// Sections: messages | start-up | main loop | program
#include "app/App.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "app/Help.h"
#include "app/Input.h"
#include "app/Script.h"
#include "app/StripLine.h"
#include "app/platform/Platform.h"
#include "io/ObjectFiles.h"
#include "material/Material.h"
#include "mesh/MeshEdit.h"
#include "mesh/Undo.h"
#include "mesh/Prepare.h"
#include "panel/Panel.h"
#include "pipeline/DrawModes.h"
#include "pipeline/EditViews.h"
#include "pipeline/Overlays.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include "shapes/LongPipe.h"
#include "shapes/PatchObjects.h"
#include "shapes/Profile.h"
#include "shapes/ProfileEditor.h"
#include "shapes/ProfileSurfaces.h"

AppState gApp;

// ---- messages ----

bool ShowMessage(const char* text) {
    if (PlatformMessageBox(text)) return true;
    ShowStripMessage(text);
    return false;
}

void HoldMessageUntilInput(const char* text) {
    std::string line = std::string(text) + "  (press a key)";
    const int room = (gFrame.renderWidth - 10) / 8;
    line.resize(size_t(std::max(0, std::min(room, int(line.size())))));
    PlatformDrawText(10, 10, line.c_str());
    PlatformShow();
    for (;;) {
        PlatformPumpEvents();
        WindowMessage message;
        while (PlatformTakeMessage(&message)) {
            switch (message.kind) {
            case Message::KeyDown: case Message::LeftDown: case Message::RightDown: case Message::Destroy:
            case Message::Quit:
                return;
            default: break;
            }
        }
        PlatformSleep(20);
    }
}

// ---- start-up ----

void ShowReportedFailures() {
    for (; gMesh.failedAllocations > 0; --gMesh.failedAllocations) ShowMessage("Memory fail.");
    if (gPipeline.memoryFailPending) {
        gPipeline.memoryFailPending = false;
        ShowMessage("Memory fail.");
    }
}

namespace {

constexpr const char* kObjectFileError = "Not an 3d object file or read error.";

const FileFilter kObjectFilters[] = {
    {"3ds objects (*.3ds)", "*.3ds"},
    {"asc objects (*.asc)", "*.asc"},
    {"mesh files (*.obj *.ply *.stl *.off *.gltf *.glb *.dae)", "*.obj *.ply *.stl *.off *.gltf *.glb *.dae"},
    {"All files (*.*)", "*.*"}};

}  // namespace

bool AskForObjectFile(std::string* path) {
    return PlatformOpenFileDialog("Open", kObjectFilters, int(std::size(kObjectFilters)), path);
}

void ResetAllSubsystems() {
    ResetMesh();
    ResetControlTable();
    ResetLongPipe();   // reads "Lp segs cn"
    ResetMaterial();
    ResetPipeline();
    ResetInputState();
    ResetMeshEdit(gFrame.renderWidth, gFrame.renderHeight);
    ResetPanel();
    ResetProfile();
    ResetProfileSurfaces();
    ResetPatchSets();   // the patch tables made zero-based
    ResetObjectFiles();
    ResetUndo();
    ResetStripLine();
    ResetHelp();
}

bool StartUp(const RunOptions& options) {
    ResetAllSubsystems();
    if (options.haveSeed) {
        gMaterial.fixedClockSeed = true;
        gMaterial.clockSeed = options.seed;
    }
    SetRenderThreads(options.threads);
    // Zoom, profile segments and the cleared panel image come with the resets above.
    SeedRandomFromClock();
    DrawInitialProfilePoints();

    std::string path = options.objectPath;
    if (path.empty() && !AskForObjectFile(&path)) {
        // A cancelled first dialog ends the program normally; headless, nobody saw a dialog, so say why.
        if (PlatformIsHeadless())
            std::fprintf(stderr, "lumenar: no object file (the file dialog was cancelled; give OBJECT_FILE or a "
                                 "script 'open PATH' line)\n");
        gApp.exitCode = 0;
        return false;
    }
    std::vector<uint8_t> bytes;
    const bool loaded = ReadWholeFile(path, &bytes) && LoadObjectFromBytes(std::move(bytes), ImportedKindOf(path));
    ShowReportedFailures();
    if (!loaded) {
        // With no box to show it in, the window holds the message before the program ends.
        const char* text = kObjectFileError;
        if (!ShowMessage(text) && !PlatformIsHeadless()) HoldMessageUntilInput(text);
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
    case Rotary::Y: gView.angleY = (gView.angleY + step) % 256; break;
    case Rotary::X: gView.angleX = (gView.angleX + step) % 256; break;
    case Rotary::Z: gView.angleZ = (gView.angleZ + step) % 256; break;
    default:
        // The drag values hold (offset >> 2) as 16-bit numbers; their low bytes are the angles.
        gView.angleY = gInput.rotationDrag[1] & 0xFF;
        gView.angleX = gInput.rotationDrag[0] & 0xFF;
        break;
    }
}

bool MainLoopIteration() {
    if (gApp.frameLimit > 0 && gApp.frameCounter >= gApp.frameLimit) return false;

    // 1. Render: the long pipe's edit view replaces the frame.
    const bool longPipeEdit = ButtonState(Button::LongPipe) == LongPipe::Edit;
    if (longPipeEdit) {
        DrawLongPipeEditView(gPanel.longPipeSamples);
    } else {
        RenderFrame();
        ShowReportedFailures();   // the frame's own failure ("Memory fail." for the fragment array)
    }
    // 2. Mesh handles over the frame. The long pipe's view is the one shown, so its control-point
    //    handles keep the PickBuffer while both edit states are on.
    if (ButtonState(Button::EditMesh) != EditMesh::Off && !longPipeEdit) {
        ClearPickBuffer();
        DrawMeshHandles();
    }

    // 3. Rotation.
    AdvanceRotation();

    // 4-7. Presentation: render area, panel, profile editor, mode name.
    PlatformPresent(gFrame.screenBuffer, gFrame.renderWidth, gFrame.renderHeight, 0, kRenderTop);
    DrawHelpOverlay();
    PlatformPresent(gPanel.panelImage, kPanelWidth, kPanelHeight, gFrame.panelLeft, 0);
    if (ButtonState(Button::CurrentObject) >= ObjectSource::Revolved) {
        DrawProfileEditor(gPanel.editorImage);
        PlatformPresent(gPanel.editorImage, kEditorWidth, kEditorHeight, gFrame.editorLeft, gFrame.editorTop);
    }
    PlatformDrawText(10, 10, kDrawModes[CurrentDrawMode() % kDrawModeCount].name);
    DrawStripLine();
    PlatformShow();

    // 8. Pause, except at full speed and in the edit states.
    if (ButtonState(Button::EditMesh) == EditMesh::Off && !longPipeEdit && ButtonState(Button::Speed) != Speed::Full)
        PlatformSleep(3);

    ++gApp.frameCounter;

    // 9. At most one message per frame.
    PlatformPumpEvents();
    WindowMessage message;
    if (!PlatformPeekMessage(&message) && gScript.loaded) {
        if (!FeedScript() && PlatformIsHeadless() && gApp.frameLimit == 0) PlatformPostQuit(0);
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

// --export: the file's object as it was read (before the fitting of the mesh preparation, which
// only the picture needs), written in the kind the output's name gives.
int RunExport(const RunOptions& options) {
    ResetMesh();
    ResetObjectFiles();
    std::vector<uint8_t> bytes;
    const std::string& path = options.objectPath;
    int status = 0;
    ExportKind kind = ExportKind::Obj;
    if (!ReadWholeFile(path, &bytes) || !LoadObjectFromBytes(std::move(bytes), ImportedKindOf(path))) {
        std::fprintf(stderr, "lumenar: %s: %s\n", path.c_str(), kObjectFileError);
        status = 1;
    } else if (!ExportKindOf(options.exportPath, &kind) ||
               !WriteMeshFile(options.exportPath, MeshLists{gMesh.vertices, gMesh.vertexCount, gMesh.triangles,
                                                            gMesh.triangleCount}, kind)) {
        std::fprintf(stderr, "lumenar: cannot write %s\n", options.exportPath.c_str());
        status = 1;
    } else if (options.stats) {
        BuildEdgeList();
        PrintStats();
    }
    FreeMeshArrays(MeshScope::All);
    ResetObjectFiles();
    return status;
}

}  // namespace

int RunProgram(const RunOptions& options) {
    if (!options.exportPath.empty()) return RunExport(options);
    gApp = AppState{};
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
        std::string expected;
        if (!ParseScript(std::string(bytes.begin(), bytes.end()), &script, &badLine, &expected)) {
            std::fprintf(stderr, "lumenar: %s:%d: bad script line; expected %s\n", options.scriptPath.c_str(), badLine,
                         expected.c_str());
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
    InitFrameBuffers(displayWidth, displayHeight);
    if (!PlatformOpenWindow(gFrame.screenWidth, gFrame.screenHeight + kRenderTop, "Lumenar SSE3")) {
        FreeFrameBuffers();
        PlatformShutdown();
        return 2;
    }
    if (!options.scriptPath.empty()) LoadScript(std::move(script));

    if (StartUp(options)) {
        while (MainLoopIteration()) {}
        // A picture that was asked for and not written is a failed run, whatever ended the loop.
        if (!options.shotPath.empty() && !PlatformWriteShot(options.shotPath)) {
            std::fprintf(stderr, "lumenar: cannot write %s\n", options.shotPath.c_str());
            if (gApp.exitCode == 0) gApp.exitCode = 1;
        }
        if (options.stats) PrintStats();
    }

    FreeFrameBuffers();
    FreeMeshArrays(MeshScope::All);
    PlatformCloseWindow();
    PlatformShutdown();
    return gApp.exitCode;
}
