// Headless back end: no window and no display; the client area is only composed in memory, a file
// dialog without a script answer is cancelled and message boxes go to stderr.
#include "app/platform/PlatformInternal.h"

#include <cstdio>

namespace {

bool StartHeadless() { return true; }
void StopHeadless() {}

bool HeadlessDisplaySize(int* width, int* height) {
    *width = 1920;
    *height = 1080;
    return true;
}

bool OpenHeadlessWindow(int, int, const char*) { return true; }
void CloseHeadlessWindow() {}
void ShowHeadless(const uint32_t*, int, int) {}
void PumpHeadlessEvents() {}
bool CancelFileDialog(const char*, const FileFilter*, int, std::string*) { return false; }
void PrintMessageBox(const char* text) { std::fprintf(stderr, "%s\n", text); }

}  // namespace

const PlatformBackEnd kHeadlessBackEnd = {
    .headless = true,
    .start = StartHeadless,
    .stop = StopHeadless,
    .displaySize = HeadlessDisplaySize,
    .openWindow = OpenHeadlessWindow,
    .closeWindow = CloseHeadlessWindow,
    .show = ShowHeadless,
    .pumpEvents = PumpHeadlessEvents,
    .openFileDialog = CancelFileDialog,
    .messageBox = PrintMessageBox,
};
