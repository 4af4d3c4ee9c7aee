// Headless back end: no window and no display; the client area is only composed in memory, a file
// dialog without a script answer is cancelled and message boxes go to stderr.
#include "app/platform/PlatformInternal.h"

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
// The shared part has already written the text to stderr, which is all a headless box is.
bool PrintMessageBox(const char*) { return true; }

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
