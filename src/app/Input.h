// Window messages and pointer/key input state.
#pragma once
#include <cstdint>
#include <string>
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

// Start-up state: nothing held, no rotation anchor, no drag.
void ResetInputState();
// Handles one message; ends with the button action dispatch (except a next-model drag).
void WindowProcedure(const WindowMessage& message);
// What keys N and M do with the chosen file, and a dropped object file: read, load (replace or merge)
// and prepare; false when the file was refused (nothing changed, nothing shown).
bool LoadObjectFile(const std::string& path, LoadMode mode);
// What key X does with the chosen file, and a dropped texture: false when refused, after the message.
bool LoadTextureFile(const std::string& path);
