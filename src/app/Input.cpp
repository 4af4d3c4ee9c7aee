// The window procedure: keys, pointer presses, drags and releases on the panel, render area and editors.
//
// Sections: reset | keys | left press | pointer move | left release | right button | dispatch
#include "app/Input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/StripLine.h"
#include "app/Desktop.h"
#include "app/Help.h"
#include "io/ObjectFiles.h"
#include "material/Material.h"
#include "mesh/MeshEdit.h"
#include "mesh/Prepare.h"
#include "mesh/Undo.h"
#include "panel/Panel.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include "shapes/LongPipe.h"
#include "shapes/Profile.h"
#include "shapes/ProfileEditor.h"
#include "shapes/ProfileSurfaces.h"

InputState gInput;

namespace {

constexpr int kEditorSize = 400;
constexpr uint32_t kEditorBackgroundId = 0xFF;
constexpr uint16_t kPickAreaCorner2 = 0xFFFC;
constexpr uint16_t kPickAreaCorner1 = 0xFFFD;
constexpr int kSegmentDragTop = 100;        // the second segment parameter counts from client row 100
constexpr const char* kRawTextureError = "Not an RAW 512X512 file or read error.";
constexpr const char* kImageTextureError = "Not a PNG, JPEG, BMP or TGA image or read error.";
const FileFilter kTextureFilters[] = {{"raw file 512X512 (*.raw)", "*.raw"},
                                      {"images (*.png *.jpg *.jpeg *.bmp *.tga)", "*.png *.jpg *.jpeg *.bmp *.tga"},
                                      {"All files (*.*)", "*.*"}};

bool ProfileObjectCurrent() { return ButtonState(Button::CurrentObject) >= ObjectSource::Revolved; }
bool LongPipeEditing() { return ButtonState(Button::LongPipe) == LongPipe::Edit; }

// Picking works on the long pipe's control points while its edit view is shown, else on the mesh
// as the last frame drew it.
PickSource CurrentPickSource() {
    if (LongPipeEditing()) return LongPipePickSource();
    const bool present = gMesh.vertices && gMesh.viewVertices;
    return PickSource{gMesh.vertices, gMesh.viewVertices, present ? int(gMesh.vertexCount) : 0,
                      gPipeline.projectionMatrix, PickTarget::Mesh};
}

PickGrid CurrentPickGrid() {
    return PickGrid{gFrame.pickBuffer, gFrame.renderWidth, gFrame.renderHeight, float(gFrame.centreX),
                    float(gFrame.centreY)};
}

// Render-area point of a client position. Press, drag and release all use x - 1 (as the area
// corners do), so a picked element does not jump a pixel on its first move.
int RenderX(int x) { return x - 1; }
int RenderY(int y) { return y - kRenderTop; }

// Point relative to the editor image's top left corner.
int EditorX(int x) { return x - gFrame.editorLeft; }
int EditorY(int y) { return y - gFrame.editorTop; }
bool InsideEditor(int ex, int ey) { return ex >= 0 && ex < kEditorSize && ey >= 0 && ey < kEditorSize; }
uint32_t EditorIdAt(int ex, int ey) { return gPanel.editorImage[ey * kEditorSize + ex] >> 24; }

// The button under a client point, or null; y = kPanelHeight still counts as the panel.
PanelButton* PanelButtonAt(int x, int y) {
    if (x < gFrame.panelLeft || y > kPanelHeight) return nullptr;
    return FindButtonAt(x - gFrame.panelLeft, y);
}

void PresentEditor() {
    PlatformPresent(gPanel.editorImage, kEditorWidth, kEditorHeight, gFrame.editorLeft, gFrame.editorTop);
    PlatformShow();
}

// ---- keys

// Keys N and M: a cancelled dialog or a refused file changes nothing and shows nothing.
void LoadObjectByDialog(LoadMode mode) {
    std::string path;
    if (AskForObjectFile(&path)) LoadObjectFile(path, mode);
}

// Key X: a refused file is reported; a cancelled dialog is not.
void LoadRawTextureByDialog() {
    std::string path;
    if (PlatformOpenFileDialog("Open", kTextureFilters, int(std::size(kTextureFilters)), &path)) LoadTextureFile(path);
}

// A save's outcome: a message in the mode-name strip and a line on stderr.
void ReportSaveLine(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    ShowStripMessage(line);
}

// "save obj.": the outcome is a line in the mode-name strip and on stderr, short enough to fit beside
// the mode name in a 1024-pixel-wide window.
void ReportSave(const SaveResult& save) {
    const char* line = save.ascWritten && save.threeDsWritten ? "Saved object.asc, object.3ds"
                       : save.ascWritten                       ? "Saved object.asc; object.3ds failed"
                       : save.threeDsWritten                   ? "Saved object.3ds; object.asc failed"
                                                               : "Save failed: object.asc, object.3ds";
    ReportSaveLine(line);
}

// Key O writes the mesh files beside the files of "save obj." and reports as it does. The line names
// the first file whole and the others by their extensions, so that every outcome fits the strip as
// F8's does ("Saved object.obj .ply .stl", "Saved object.obj .stl; .ply failed").
void SaveMeshFilesKey() {
    const SavedMeshFiles saved = SaveMeshFiles();
    std::string written, failed;
    for (bool writtenList : {true, false}) {
        for (int k = 0; k < kSavedMeshFileCount; ++k) {
            if (saved.written[k] != writtenList) continue;
            const char* name = kSavedMeshFiles[k].name;
            std::string& list = writtenList ? written : failed;
            const bool first = written.empty() && failed.empty();
            list += first ? std::string(name) : std::string(list.empty() ? "" : " ") + std::strchr(name, '.');
        }
    }
    ReportSaveLine(failed.empty()    ? "Saved " + written
                   : written.empty() ? "Save failed: " + failed
                                     : "Saved " + written + "; " + failed + " failed");
}

void HandleKeyDown(uint16_t key) {
    if (PanelButton* entry = FindButtonByKey(key)) {
        PressButton(entry);
        DrawPanel();
    }
    switch (key) {
    case 'M': LoadObjectByDialog(LoadMode::Merge); break;
    case 'N': LoadObjectByDialog(LoadMode::Replace); break;
    case 'X': LoadRawTextureByDialog(); break;
    case 'O': SaveMeshFilesKey(); break;
    case VirtualKey::Undo: UndoMeshStep(); break;
    case VirtualKey::Redo: RedoMeshStep(); break;
    case VirtualKey::F10:
    case VirtualKey::PrintScreen: WriteScreenshotKey(); break;
    case VirtualKey::Question: ToggleHelpOverlay(); break;
    case VirtualKey::Escape: PlatformPostQuit(0); break;
    default: break;
    }
}

// ---- left press

void HandleLeftDown(int x, int y) {
    const int ex = EditorX(x), ey = EditorY(y);
    // A press and its drag up to the release are one step of the undo list (a profile point, a
    // mesh element, or a panel button that changes the mesh).
    BeginMeshChange();

    gInput.nextModelHandle = 0;
    if (ButtonState(Button::NextModelEdit) == OnOff::On && InsideEditor(ex, ey)) {
        uint32_t id = EditorIdAt(ex, ey);
        if (id >= 1 && id <= 3) gInput.nextModelHandle = int(id);
    }

    if (!LongPipeEditing() && ButtonState(Button::Rotary) == Rotary::Custom) {
        gInput.rotationAnchorSet = true;
        gInput.rotationAnchor[0] = int16_t(x);
        gInput.rotationAnchor[1] = int16_t(y);
    }

    const bool areaOn = ButtonState(Button::SetTriArea) == OnOff::On;
    const bool renderAreaActive = LongPipeEditing() || ButtonState(Button::EditMesh) != EditMesh::Off || areaOn;
    // x = W still lies on the picture (column W - 1): the picture starts one pixel right of the client edge.
    if (renderAreaActive && x >= 1 && x <= gFrame.renderWidth && y >= kRenderTop && y < gFrame.renderHeight + kRenderTop) {
        const int px = RenderX(x), py = RenderY(y);
        if (areaOn) {
            const uint32_t* cells = reinterpret_cast<const uint32_t*>(gFrame.pickBuffer);
            const uint16_t id = uint16_t(cells[size_t(py) * gFrame.renderWidth + px]);
            if (id == kPickAreaCorner2) gInput.areaCornerHeld = 2;
            if (id == kPickAreaCorner1) {
                gInput.areaCornerHeld = 1;
                return;   // corner 1 takes the press alone
            }
        }
        PickElement(CurrentPickGrid(), px, py, PickPhase::Press, CurrentPickSource());
    }

    if (PanelButton* entry = PanelButtonAt(x, y)) {
        HighlightButton(entry);
        PlatformPresent(gPanel.panelImage, kPanelWidth, kPanelHeight, gFrame.panelLeft, 0);
        PlatformShow();
        entry->pressed = 1;
    }

    if (ProfileObjectCurrent()) {
        if (InsideEditor(ex, ey)) {
            uint32_t id = EditorIdAt(ex, ey);
            if (id != kEditorBackgroundId) gInput.profilePointHeld = int(id);
        } else {
            gInput.segmentDragActive = true;   // a profile segment is always current
        }
    }
}

// ---- pointer move
//
// One function per drag, run in this order by HandlePointerMove.

// Returns true when a next-model handle is held: it ends the message without the action dispatch.
bool DragNextModelHandle(int x, int y) {
    if (ButtonState(Button::NextModelEdit) != OnOff::On || gInput.nextModelHandle < 1 || gInput.nextModelHandle > 3)
        return false;
    // Kept within the editor like the profile points: a handle pulled outside would otherwise
    // wrap through 16 bits to the far side or to a negative scale.
    const int px = std::clamp(EditorX(x), 0, kEditorSize - 1), py = std::clamp(EditorY(y), 0, kEditorSize - 1);
    switch (gInput.nextModelHandle) {
    case 1:
        gPipeline.nextModelPosition[0] = uint16_t(px);
        gPipeline.nextModelPosition[1] = uint16_t(py);
        break;
    case 2: gPipeline.nextModelDepth = uint16_t(py); break;
    case 3: gPipeline.nextModelScale = int16_t(py); break;
    }
    DrawNextModelEditor(gPanel.editorImage, gPipeline.nextModelPosition[0], gPipeline.nextModelPosition[1],
                        gPipeline.nextModelDepth, gPipeline.nextModelScale);
    PresentEditor();
    return true;
}

void DragRotation(int x, int y) {
    if (!(LongPipeEditing() || ButtonState(Button::Rotary) == Rotary::Custom) || !gInput.rotationAnchorSet) return;
    // 16-bit difference, shifted as an unsigned 16-bit value: the low 8 bits are floor(d / 4) mod 256.
    gInput.rotationDrag[0] = uint16_t(uint16_t(int16_t(x - gInput.rotationAnchor[0])) >> 2);
    gInput.rotationDrag[1] = uint16_t(uint16_t(int16_t(y - gInput.rotationAnchor[1])) >> 2);
}

// The render-area point of a drag, kept 6 pixels inside the render area.
int ClampedRenderX(int x) { return std::clamp(RenderX(x), int(gFrame.clampMin[0]), int(gFrame.clampMax[0])); }
int ClampedRenderY(int y) { return std::clamp(RenderY(y), int(gFrame.clampMin[1]), int(gFrame.clampMax[1])); }

void DragAreaCorner(int x, int y) {
    if (gInput.areaCornerHeld != 1 && gInput.areaCornerHeld != 2) return;
    gMeshEdit.triangulationArea[gInput.areaCornerHeld - 1][0] = float(ClampedRenderX(x));
    gMeshEdit.triangulationArea[gInput.areaCornerHeld - 1][1] = float(ClampedRenderY(y));
}

void DragTexture(int x, int y) {
    if (!gInput.rightButtonHeld) return;
    const int16_t dx = int16_t(gInput.previousPointer[0] - x);
    const int16_t dy = int16_t(gInput.previousPointer[1] - y);
    gInput.previousPointer[0] = int16_t(x);
    gInput.previousPointer[1] = int16_t(y);
    ScrollTexture(dx, dy);
}

// A selected mesh element (or long-pipe control point) follows the pointer, clamped as the area corner.
void DragMeshElement(int x, int y) {
    if (!ElementSelected()) return;
    gMeshEdit.editDragCurrent[0] = int16_t(ClampedRenderX(x));
    gMeshEdit.editDragCurrent[1] = int16_t(ClampedRenderY(y));
}

void DragProfileSegment(int x, int y) {
    if (!gInput.segmentDragActive || !ProfileObjectCurrent()) return;
    int32_t* parameters = gProfile.segmentParameters[gProfile.currentSegment & 1];
    parameters[0] = x & 255;                        // x modulo 256
    parameters[1] = (y - kSegmentDragTop) & 255;    // (y - 100) modulo 256, never negative
    DrawProfileEditor(gPanel.editorImage);
    RunProfileGenerator(ButtonState(Button::CurrentObject));
}

void DragProfilePoint(int x, int y) {
    if (gInput.profilePointHeld < 0 || x < gFrame.editorLeft || y < gFrame.editorTop) return;
    // Ids 0 to 7 are the profile points, 253 and 254 the axis points; "pipe" and "r.sp" rebuild
    // with their own generators, every other state with the "r.s." one.
    if (MoveProfileElement(gInput.profilePointHeld, EditorX(x), EditorY(y))) {
        DrawProfileEditor(gPanel.editorImage);
        RunProfileGenerator(ButtonState(Button::CurrentObject));
    }
}

// Returns false when the message ends without the action dispatch (a next-model handle drag).
bool HandlePointerMove(int x, int y) {
    if (DragNextModelHandle(x, y)) return false;
    DragRotation(x, y);
    DragAreaCorner(x, y);
    DragTexture(x, y);
    DragMeshElement(x, y);
    DragProfileSegment(x, y);
    DragProfilePoint(x, y);
    return true;
}

// ---- left release

void HandleLeftUp(int x, int y) {
    gInput.nextModelHandle = 0;
    if (!LongPipeEditing()) gInput.rotationAnchorSet = false;
    gInput.areaCornerHeld = 0;

    if (ElementSelected()) {
        PickElement(CurrentPickGrid(), RenderX(x), RenderY(y), PickPhase::Release, CurrentPickSource());
        GenerateTextureCoordinates();
        ClearSelection();
    }

    gInput.segmentDragActive = false;
    gInput.profilePointHeld = -1;

    PanelButton* entry = PanelButtonAt(x, y);
    if (entry && entry->pressed == 1) PressButton(entry);
    for (PanelButton* b = gControls.buttons; b->pressed != kTableEndMarker; ++b) b->pressed = 0;
    DrawPanel();
    EndMeshChange();   // the button released here runs after this, as a step of its own
}

// ---- right button

void HandleRightDown(int x, int y) {
    if (LongPipeEditing()) {
        gInput.rotationAnchorSet = true;
        gInput.rotationAnchor[0] = int16_t(x);
        gInput.rotationAnchor[1] = int16_t(y);
    }
    gInput.rightButtonHeld = true;
    gInput.previousPointer[0] = int16_t(x);
    gInput.previousPointer[1] = int16_t(y);
}

void HandleRightUp() {
    gInput.rightButtonHeld = false;
    if (LongPipeEditing()) gInput.rotationAnchorSet = false;
}

}  // namespace

bool LoadObjectFile(const std::string& path, LoadMode mode) {
    std::vector<uint8_t> bytes;
    BeginMeshChange();
    const bool loaded =
        ReadWholeFile(path, &bytes) && LoadObjectBytes(std::move(bytes), mode, ImportedKindOf(path));
    if (loaded) PrepareMesh();
    EndMeshChange();
    return loaded;
}

bool LoadTextureFile(const std::string& path) {
    if (!IsImageTextureName(path)) {
        if (LoadRawTexture(path)) return true;
        ShowMessage(kRawTextureError);
        return false;
    }
    // A picture: decoded by the platform, resampled into the texture; a refusal changes nothing.
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (ReadWholeFile(path, &bytes) &&
        PlatformDecodeImage(bytes, LowerCaseExtension(path) == "tga", kMaxImageSide, &pixels, &width, &height) &&
        ApplyImageTexture(pixels.data(), width, height)) {
        return true;
    }
    ShowMessage(kImageTextureError);
    return false;
}

// ---- reset

void ResetInputState() {
    std::memset(&gInput, 0, sizeof(gInput));
    gInput.profilePointHeld = -1;
}

// ---- dispatch

void WindowProcedure(const WindowMessage& message) {
    const int x = message.x, y = message.y;
    switch (message.kind) {
    case Message::KeyDown: HandleKeyDown(message.key); break;
    case Message::LeftDown: HandleLeftDown(x, y); break;
    case Message::MouseMove:
        if (!HandlePointerMove(x, y)) return;
        break;
    case Message::LeftUp: HandleLeftUp(x, y); break;
    case Message::RightDown: HandleRightDown(x, y); break;
    case Message::RightUp: HandleRightUp(); break;
    case Message::Destroy: PlatformPostQuit(0); break;
    case Message::Drop: HandleDrop(message.key == 1); break;
    default: break;   // key releases and the rest have no handling of their own
    }
    const WindowRequests requests = DispatchButtonAction();
    if (requests.clearModeNameStrip) {
        PlatformFillRect(0, 0, gFrame.renderWidth, kRenderTop, 0);
        EndStripMessage();
    }
    if (requests.saveRan) ReportSave(requests.save);
    if (requests.presentEditor) PresentEditor();
    ShowReportedFailures();
}
