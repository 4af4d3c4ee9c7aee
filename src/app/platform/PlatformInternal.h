// Back-end hooks of the platform layer: the SDL side, called by the shared part only when not headless.
#pragma once
#include <cstdint>
#include <string>
#include "app/platform/Platform.h"

bool SdlInit();
void SdlShutdown();
bool SdlDisplaySize(int* width, int* height);
bool SdlOpenWindow(int clientWidth, int clientHeight, const char* caption);
void SdlCloseWindow();
void SdlShow(const uint32_t* pixels, int width, int height);
// Moves pending SDL events into the platform message queue.
void SdlPumpEvents();
void SdlMessageBox(const char* text);

// Zenity file selection, started with an argument vector; false when cancelled or missing.
bool ZenityOpenFile(const char* title, const FileFilter* filters, int filterCount, std::string* path);

// PNG writer of the screenshots (SDL2_image).
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height);

