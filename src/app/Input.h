// Window messages and pointer/key input state.
#pragma once
#include <cstdint>
#include "app/platform/Platform.h"
#include "io/ObjectFiles.h"

struct InputState {
    bool rotationAnchorSet;
    int16_t rotationAnchor[2];
    uint16_t rotationDrag[2];        // ((x - anchor x) >> 2, (y - anchor y) >> 2) in 16-bit arithmetic
    int areaCornerHeld;              // 0 none, 1 or 2
    bool rightButtonHeld;
    int16_t previousPointer[2];
    int nextModelHandle;             // 0 none, 1, 2, 3
    int profilePointHeld;            // -1 none
    bool segmentDragActive;
};

extern InputState gInput;

// Start-up state; needs the render-area size (gApp) for the triangulation area.
void ResetInputState();
// Handles one message; ends with the button action dispatch (except a next-model drag).
void WindowProcedure(const WindowMessage& message);
// The filters of the object-file dialogs: 3DS, ASC, all files.
extern const FileFilter kObjectFilters[3];
// Keys N and M: the file dialog, then the 3DS load of the chosen file. False when cancelled or not loaded.
bool Load3dsByDialog(LoadMode mode, uint32_t* fileVertices, uint32_t* fileFaces);
// Moves the texture picture so that texel (c, r) receives the old texel (c + dx, r + dy).
void ScrollTexture(int dx, int dy);
