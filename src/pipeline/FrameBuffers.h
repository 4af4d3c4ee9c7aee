// Render-area geometry and the frame buffers: sized once from the display, allocated once at start.
#pragma once
#include <cstdint>
#include "base/Base.h"

struct FrameBuffers {
    // Sizes derived once from the display.
    int screenWidth, screenHeight;   // display size rounded down to even
    int renderWidth, renderHeight;   // W = (screenWidth - 400) rounded down to a multiple of 4, H = screenHeight - 100
    int centreX, centreY;            // W/2, H/2
    // Window layout in client coordinates: the panel and the curve editor sit at the right edge.
    int panelLeft;                   // screenWidth - 400
    int editorLeft, editorTop;       // screenWidth - 400, screenHeight - 500

    // W x H cells, row-major, allocated once, zero-filled, 16-byte aligned.
    uint32_t* screenBuffer;          // W*H pixels 0x00RRGGBB
    uint32_t* depthBuffer;           // W*H*4 cells (four float slots per pixel in mode 19)
    uint32_t* secondDepthBuffer;     // W*H cells
    uint8_t* fragmentCounts;         // W*H bytes
    uint8_t* shadowMask;             // W*H*4 bytes reserved
    uint8_t* pickBuffer;             // W*H*24 + 65536 bytes
    Vec3f* curveSamples;             // 65536 bytes

    int16_t clampMin[2], clampMax[2];   // pointer clamp during drags: (6, 6) to (W - 6, H - 6)
    float segmentBoxMax[2], segmentBoxMin[2];  // (W - 3, H - 3) and (1, 1)
};

extern FrameBuffers gFrame;

constexpr int kRenderTop = 30;       // the render area starts at client row 30
constexpr int kPanelWidth = 400, kPanelHeight = 250;
constexpr int kEditorWidth = 400, kEditorHeight = 400;

// Computes the sizes and derived values for a display; allocates (or reallocates) the frame
// buffers zero-filled. Used by start-up and by tests.
void InitFrameBuffers(int displayWidth, int displayHeight);
void FreeFrameBuffers();
