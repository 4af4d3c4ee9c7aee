// The window procedure: keys, pointer presses, drags and releases on the panel, render area and editors; texture scrolling.
//
// Sections: reset | keys | left press | pointer move | left release | right button | dispatch | texture scroll
#include "app/Input.h"

#include <algorithm>
#include <cstring>

#include "app/App.h"
#include "io/ObjectFiles.h"
#include "material/Material.h"
#include "mesh/Prepare.h"
#include "panel/Panel.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include "shapes/Profile.h"
#include "mesh/MeshEdit.h"

InputState gInput;

const FileFilter kObjectFilters[3] = {
    {"3ds objects (*.3ds)", "*.3ds"}, {"asc objects (*.asc)", "*.asc"}, {"All files (*.*)", "*.*"}};

namespace {

constexpr uint16_t kKeyMerge = 0x4D;        // M
constexpr uint16_t kKeyReplace = 0x4E;      // N
constexpr uint16_t kKeyRawTexture = 0x58;   // X
constexpr int kEditorSize = 400;
constexpr uint32_t kEditorBackgroundId = 0xFF;
constexpr uint16_t kPickAreaCorner2 = 0xFFFC;
constexpr uint16_t kPickAreaCorner1 = 0xFFFD;
constexpr int kProfilePointCount = 8;
constexpr int kSegmentDragTop = 100;        // the second segment parameter counts from client row 100
const FileFilter kRawFilters[] = {{"raw file 512X512 (*.raw)", "*.raw"}, {"All files (*.*)", "*.*"}};

bool ProfileObjectCurrent() { return ButtonState(Button::CurrentObject) >= ObjectSource::Revolved; }
bool LongPipeEditing() { return ButtonState(Button::LongPipe) == LongPipe::Edit; }

// Point relative to the editor image's top left corner.
int EditorX(int x) { return x - (gFrame.screenWidth - kPanelWidth); }
int EditorY(int y) { return y - (gFrame.screenHeight - 500); }
bool InsideEditor(int ex, int ey) { return ex >= 0 && ex < kEditorSize && ey >= 0 && ey < kEditorSize; }
uint32_t EditorIdAt(int ex, int ey) { return gPanel.editorImage[ey * kEditorSize + ex] >> 24; }

void PresentEditor() {
    PlatformPresent(gPanel.editorImage, kEditorWidth, kEditorHeight, gFrame.screenWidth - kEditorWidth,
                    gFrame.screenHeight - 500);
    PlatformShow();
}

// ---- keys

void HandleKeyDown(uint16_t key) {
    if (PanelButton* entry = FindButtonByKey(key)) {
        PressButton(entry);
        DrawPanel();
    }
    if (key == kKeyMerge) {
        uint32_t fileVertices = 0, fileFaces = 0;
        if (Load3dsByDialog(LoadMode::Merge, &fileVertices, &fileFaces)) {
            // The last four faces of the merged file are left out of the count; never more faces
            // than the file brought, so the main object's triangles stay counted.
            gMesh.triangleCount = uint16_t(gMesh.triangleCount - std::min<uint32_t>(4, fileFaces));
            gMesh.nextModelVertexCount = uint16_t(fileVertices);
            PrepareMesh();
        }
    } else if (key == kKeyReplace) {
        uint32_t fileVertices = 0, fileFaces = 0;
        if (Load3dsByDialog(LoadMode::Replace, &fileVertices, &fileFaces)) PrepareMesh();
    } else if (key == kKeyRawTexture) {
        std::string path;
        if (PlatformOpenFileDialog("Open", kRawFilters, 2, &path) && !LoadRawTexture(path))
            PlatformMessageBox("Not an RAW 512X512 file or read error.");
    } else if (key == VirtualKey::Escape) {
        PlatformPostQuit(0);
    }
}

// ---- left press

void HandleLeftDown(int x, int y) {
    const int ex = EditorX(x), ey = EditorY(y);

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
        const int px = x - 1, py = y - kRenderTop;
        if (areaOn) {
            const uint32_t* cells = reinterpret_cast<const uint32_t*>(gFrame.pickBuffer);
            const uint16_t id = uint16_t(cells[size_t(py) * gFrame.renderWidth + px]);
            if (id == kPickAreaCorner2) gInput.areaCornerHeld = 2;
            if (id == kPickAreaCorner1) {
                gInput.areaCornerHeld = 1;
                return;   // corner 1 takes the press alone
            }
        }
        // Mesh picking (or the long pipe's control points while "Long pipe" is "edit") at (px, py), press phase.
    }

    if (x >= gFrame.screenWidth - kPanelWidth && y <= kPanelHeight) {
        if (PanelButton* entry = FindButtonAt(x - (gFrame.screenWidth - kPanelWidth), y)) {
            HighlightButton(entry);
            PlatformPresent(gPanel.panelImage, kPanelWidth, kPanelHeight, gFrame.screenWidth - kPanelWidth, 0);
            PlatformShow();
            entry->pressed = 1;
        }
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

// Returns false when the message ends without the action dispatch (a next-model handle drag).
bool HandlePointerMove(int x, int y) {
    const int ex = EditorX(x), ey = EditorY(y);

    if (ButtonState(Button::NextModelEdit) == OnOff::On && gInput.nextModelHandle >= 1 && gInput.nextModelHandle <= 3) {
        switch (gInput.nextModelHandle) {
        case 1:
            gPipeline.nextModelPosition[0] = uint16_t(ex);
            gPipeline.nextModelPosition[1] = uint16_t(ey);
            break;
        case 2: gPipeline.nextModelDepth = uint16_t(ey); break;
        case 3: gPipeline.nextModelScale = int16_t(ey); break;
        }
        // The next-model editor is redrawn here before it is presented.
        PresentEditor();
        return false;
    }

    if ((LongPipeEditing() || ButtonState(Button::Rotary) == Rotary::Custom) && gInput.rotationAnchorSet) {
        // 16-bit difference, shifted as an unsigned 16-bit value: the low 8 bits are floor(d / 4) mod 256.
        gInput.rotationDrag[0] = uint16_t(uint16_t(int16_t(x - gInput.rotationAnchor[0])) >> 2);
        gInput.rotationDrag[1] = uint16_t(uint16_t(int16_t(y - gInput.rotationAnchor[1])) >> 2);
    }

    if (gInput.areaCornerHeld == 1 || gInput.areaCornerHeld == 2) {
        const int cx = std::clamp(x - 1, int(gFrame.clampMin[0]), int(gFrame.clampMax[0]));
        const int cy = std::clamp(y - kRenderTop, int(gFrame.clampMin[1]), int(gFrame.clampMax[1]));
        gMeshEdit.triangulationArea[gInput.areaCornerHeld - 1][0] = float(cx);
        gMeshEdit.triangulationArea[gInput.areaCornerHeld - 1][1] = float(cy);
    }

    if (gInput.rightButtonHeld) {
        const int16_t dx = int16_t(gInput.previousPointer[0] - x);
        const int16_t dy = int16_t(gInput.previousPointer[1] - y);
        gInput.previousPointer[0] = int16_t(x);
        gInput.previousPointer[1] = int16_t(y);
        ScrollTexture(dx, dy);
    }

    // A selected mesh element follows the pointer here: editDragCurrent = (x, y - 30), clamped as the area corner.

    if (gInput.segmentDragActive && ProfileObjectCurrent()) {
        int32_t* parameters = gProfile.segmentParameters[gProfile.currentSegment & 1];
        parameters[0] = x & 255;                        // x modulo 256
        parameters[1] = (y - kSegmentDragTop) & 255;    // (y - 100) modulo 256, never negative
        // The profile editor is redrawn and the current object rebuilt here.
    }

    if (gInput.profilePointHeld >= 0 && x >= gFrame.screenWidth - kPanelWidth && y >= gFrame.screenHeight - 500) {
        const int px = std::clamp(ex, 0, kEditorSize - 1), py = std::clamp(ey, 0, kEditorSize - 1);
        // Ids 0 to 7 are the profile points; an axis point (253, 254) moves here once the profile keeps its axis.
        if (gInput.profilePointHeld < kProfilePointCount) {
            gProfile.points[gInput.profilePointHeld][0] = int16_t(px);
            gProfile.points[gInput.profilePointHeld][1] = int16_t(py);
        }
        // The profile editor is redrawn and the object rebuilt here ("pipe" and "r.sp" by their own
        // generators, every other state by the "r.s." one).
    }
    return true;
}

// ---- left release

void HandleLeftUp(int x, int y) {
    gInput.nextModelHandle = 0;
    if (!LongPipeEditing()) gInput.rotationAnchorSet = false;
    gInput.areaCornerHeld = 0;

    // A selected mesh element is released here: picking (release phase) at (x, y - 30), texture
    // coordinates, then the selection and the drag points are cleared.

    gInput.segmentDragActive = false;
    gInput.profilePointHeld = -1;

    if (x >= gFrame.screenWidth - kPanelWidth && y <= kPanelHeight) {
        PanelButton* entry = FindButtonAt(x - (gFrame.screenWidth - kPanelWidth), y);
        if (entry && entry->pressed == 1) PressButton(entry);
    }
    for (PanelButton* entry = gControls.buttons; entry->pressed != kTableEndMarker; ++entry) entry->pressed = 0;
    DrawPanel();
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

bool Load3dsByDialog(LoadMode mode, uint32_t* fileVertices, uint32_t* fileFaces) {
    std::string path;
    if (PlatformOpenFileDialog("Open", kObjectFilters, 3, &path)) return Load3dsFile(mode, path, fileVertices, fileFaces);
    if (fileVertices) *fileVertices = 0;
    if (fileFaces) *fileFaces = 0;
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
    default: break;   // key releases and the rest have no handling of their own
    }
    if (DispatchButtonAction().clearModeNameStrip) PlatformFillRect(0, 0, gFrame.renderWidth, kRenderTop, 0);
    ShowReportedFailures();
}

// ---- texture scroll

void ScrollTexture(int dx, int dy) {
    uint32_t* texels = gMaterial.textureImage;
    // Rows first: row r receives old row r + dy; rows that no old row reaches keep their texels.
    if (dy > 0 && dy < kImageSize)
        std::memmove(texels, texels + dy * kImageSize, size_t(kImageSize - dy) * kImageSize * sizeof(uint32_t));
    else if (dy < 0 && dy > -kImageSize)
        std::memmove(texels - dy * kImageSize, texels, size_t(kImageSize + dy) * kImageSize * sizeof(uint32_t));
    // Then columns, within every row.
    if (dx == 0 || dx >= kImageSize || dx <= -kImageSize) return;
    for (int r = 0; r < kImageSize; ++r) {
        uint32_t* row = texels + r * kImageSize;
        if (dx > 0)
            std::memmove(row, row + dx, size_t(kImageSize - dx) * sizeof(uint32_t));
        else
            std::memmove(row - dx, row, size_t(kImageSize + dx) * sizeof(uint32_t));
    }
}
