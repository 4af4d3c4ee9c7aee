// Inside the platform layer: the table of back-end functions (SDL2 and headless), chosen once by
// PlatformInit, and the helpers the back ends share.
#pragma once
#include <cstdint>
#include <string>
#include "app/platform/Platform.h"

// What differs between a real window and a memory-only run. Everything else (the composed client
// area, the message queue, dialog answers, clock, workers) is shared and lives in Platform.cpp.
struct PlatformBackEnd {
    bool headless;
    bool (*start)();
    void (*stop)();
    bool (*displaySize)(int* width, int* height);   // false: the size is unknown
    bool (*openWindow)(int clientWidth, int clientHeight, const char* caption);
    void (*closeWindow)();
    void (*show)(const uint32_t* pixels, int width, int height);
    // Moves pending window events into the platform message queue.
    void (*pumpEvents)();
    // The file-open dialog once no script answer is left; false when cancelled.
    bool (*openFileDialog)(const char* title, const FileFilter* filters, int filterCount, std::string* path);
    // The error box; false when it could not be shown.
    bool (*messageBox)(const char* text);
};

extern const PlatformBackEnd kSdlBackEnd;
extern const PlatformBackEnd kHeadlessBackEnd;

// A file pattern with each letter as a bracket of both cases: "*.3ds" gives "*.3[dD][sS]".
std::string CaseBlindPattern(const char* pattern);
// Zenity file selection, started with an argument vector; false when cancelled or missing.
bool ZenityOpenFile(const char* title, const FileFilter* filters, int filterCount, std::string* path);

// Zenity error box with the text shown as it is (no markup), started with an argument vector; true
// once the box was shown and closed with its button, false when zenity is missing or cannot show it.
bool ZenityErrorBox(const char* text);

// PNG writer of the screenshots (SDL2_image).
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height);

