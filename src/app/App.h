// Application shell: render-area geometry, the frame buffers, rotation angles, start-up and main loop.
#pragma once
#include <cstdint>
#include <string>
#include "scene/Mesh.h"

struct AppState {
    // Sizes derived once from the display.
    int screenWidth, screenHeight;   // display size rounded down to even
    int renderWidth, renderHeight;   // W = (screenWidth - 400) rounded down to a multiple of 4, H = screenHeight - 100
    int centreX, centreY;            // W/2, H/2

    // Frame buffers, W x H cells, row-major, allocated once, zero-filled, 16-byte aligned.
    uint32_t* screenBuffer;          // W*H pixels 0x00RRGGBB
    uint32_t* depthBuffer;           // W*H*4 cells (four float slots per pixel in mode 19)
    uint32_t* secondDepthBuffer;     // W*H cells
    uint8_t* fragmentCounts;         // W*H bytes
    uint8_t* shadowMask;             // W*H*4 bytes reserved
    uint8_t* pickBuffer;             // W*H*24 + 65536 bytes
    Vec3f* curveSamples;             // 65536 bytes

    int16_t clampMin[2], clampMax[2];   // pointer clamp during drags: (6, 6) to (W - 6, H - 6)
    float segmentBoxMax[2], segmentBoxMin[2];  // (W - 3, H - 3) and (1, 1)

    // Rotation state in 1/256 of a turn.
    int angleX, angleY, angleZ;

    // Run control (command line).
    bool headless;
    long frameLimit;                 // quit after this many main-loop iterations, 0 = none
    long frameCounter;
    bool quitRequested;
    int exitCode;
};

extern AppState gApp;

constexpr int kPanelWidth = 400, kPanelHeight = 250;
constexpr int kEditorWidth = 400, kEditorHeight = 400;
constexpr int kRenderTop = 30;       // the render area starts at client row 30
constexpr uint32_t kBackgroundColour = 0x00C8C8C8;  // light grey wherever no image is drawn

// Computes the sizes and derived values for a display; allocates (or reallocates) the frame
// buffers zero-filled. Also resets the angles. Used by start-up and by tests.
void InitAppState(int displayWidth, int displayHeight);
void FreeFrameBuffers();
// Writes value into count consecutive 32-bit cells (16-byte aligned destination).
void FillCells(void* destination, uint32_t count, uint32_t value);

struct RunOptions {
    bool headless = false;
    int screenWidth = 0, screenHeight = 0;   // 0 = the primary display (1920x1080 when headless)
    long frames = 0;
    std::string scriptPath;
    std::string shotPath;
    bool haveSeed = false;
    uint16_t seed = 0;
    bool stats = false;
    std::string objectPath;
};

// The whole program after the command line is parsed; returns the exit status.
int RunProgram(const RunOptions& options);
// Puts every subsystem's state to its start-up values (needs the render-area size). Start-up and
// every test begin here.
void ResetAllSubsystems();
// Start-up steps after the window exists, up to the first panel drawing. Returns false when the
// program must end (cancelled or unreadable first object; exit code set in gApp).
bool StartUp(const RunOptions& options);
// Main-loop step 3: advances the angles by "rotary", "run / stop" and the drag rule.
void AdvanceRotation();
// One main-loop iteration; returns false once the quit message was taken.
bool MainLoopIteration();
