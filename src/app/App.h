// Application shell: run control, start-up and the main loop.
#pragma once
#include <cstdint>
#include <string>
#include "pipeline/FrameBuffers.h"

// Run control (command line) and the program's exit status.
struct AppState {
    long frameLimit;                 // quit after this many main-loop iterations, 0 = none
    long frameCounter;
    int exitCode;
};

extern AppState gApp;

constexpr uint32_t kBackgroundColour = 0x00C8C8C8;  // light grey wherever no image is drawn

struct RunOptions {
    bool headless = false;
    int screenWidth = 0, screenHeight = 0;   // 0 = the primary display (1920x1080 when headless)
    long frames = 0;
    std::string scriptPath;
    std::string shotPath;
    bool haveSeed = false;
    uint16_t seed = 0;
    bool stats = false;
    int threads = -1;                        // --threads; -1 = the draw modes' own layouts
    std::string objectPath;
    std::string exportPath;   // --export: no window; objectPath is written to this file, then the program ends
};

// The whole program after the command line is parsed; returns the exit status (with exportPath,
// 0 when the file was written, 1 when objectPath was refused or the file not written).
int RunProgram(const RunOptions& options);
// Puts every subsystem's state to its start-up values (needs the render-area size). Start-up and
// every test begin here.
void ResetAllSubsystems();
// The file dialog for an object file (start-up, keys N and M); false when cancelled.
bool AskForObjectFile(std::string* path);
// Start-up steps after the window exists, up to the first panel drawing. Returns false when the
// program must end (cancelled or unreadable first object; exit code set in gApp).
bool StartUp(const RunOptions& options);
// The error box (its text also goes to stderr). When no box can be shown, the text becomes a message
// in the mode-name strip instead and ShowMessage returns false.
bool ShowMessage(const char* text);
// The window's stand-in for a box that could not be shown before the program ends: the text (drawn
// from the strip's left end, as no mode name is shown yet) stays up until a key, a button press or
// closing the window.
void HoldMessageUntilInput(const char* text);
// Shows "Memory fail." for every allocation the lower layers reported as failed since the last call.
void ShowReportedFailures();
// Main-loop step 3: advances the angles by "rotary", "run / stop" and the drag rule.
void AdvanceRotation();
// One main-loop iteration; returns false once the quit message was taken.
bool MainLoopIteration();
