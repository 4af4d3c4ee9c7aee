// Shared part of the platform layer: the composed client area, the message queue, dialog answers and
// sleep. The back end (SDL2 or headless, chosen once by PlatformInit) only opens the window, shows
// what is composed here, delivers events, asks for files and shows messages.
#include "app/platform/Platform.h"
#include "app/platform/PlatformInternal.h"

#include <time.h>
#include <cstdio>
#include <deque>
#include <vector>

#include "base/PanelFont.h"

namespace {

// Keeps one global state that the Platform functions share, with no lock around it. Drawing calls
// change only a pixel buffer in memory; PlatformShow then hands it to the back end, so pictures
// can be composed and saved with no window. Events go the other way: PlatformPumpEvents lets the
// back end post into the queue, which the caller empties in order. PlatformOpenWindow must come
// before drawing, as it gives the buffer its size.
struct DialogAnswer { std::string path; bool cancel; };

struct PlatformState {
    // Until PlatformInit runs (tests of single subsystems), the platform is headless.
    const PlatformBackEnd* backEnd = &kHeadlessBackEnd;
    bool windowOpen = false;
    int clientWidth = 0, clientHeight = 0;
    std::vector<uint32_t> client;          // the composed client area, 0x00RRGGBB
    std::deque<WindowMessage> queue;
    std::deque<DialogAnswer> dialogAnswers;
    std::deque<std::string> droppedPaths;   // one per Drop message still queued or being handled
    bool failMessageBoxes = false;          // tests: no box can be shown
};

PlatformState gPlatform;

}  // namespace

bool PlatformInit(bool headless) {
    gPlatform.queue.clear();
    gPlatform.dialogAnswers.clear();
    gPlatform.droppedPaths.clear();
    const PlatformBackEnd* chosen = headless ? &kHeadlessBackEnd : &kSdlBackEnd;
    // The back end is switched only after its start succeeds; on failure the former one stays in
    // use.
    if (!chosen->start()) return false;
    gPlatform.backEnd = chosen;
    return true;
}

void PlatformShutdown() {
    // The window goes first, while its back end still runs. The headless table set afterwards
    // keeps later calls working without a display.
    PlatformCloseWindow();
    gPlatform.backEnd->stop();
    gPlatform.backEnd = &kHeadlessBackEnd;
}

bool PlatformIsHeadless() { return gPlatform.backEnd->headless; }

void PlatformDisplaySize(int* width, int* height) {
    if (!gPlatform.backEnd->displaySize(width, height)) { *width = 1920; *height = 1080; }
}

bool PlatformOpenWindow(int clientWidth, int clientHeight, const char* caption) {
    gPlatform.clientWidth = clientWidth;
    gPlatform.clientHeight = clientHeight;
    // Filled before the back end is asked, so even when the first open fails, drawing and
    // screenshots work on the buffer while PlatformShow does nothing.
    gPlatform.client.assign(size_t(clientWidth) * clientHeight, 0x00C8C8C8);
    if (!gPlatform.backEnd->openWindow(clientWidth, clientHeight, caption)) return false;
    gPlatform.windowOpen = true;
    return true;
}

void PlatformCloseWindow() {
    if (gPlatform.windowOpen) gPlatform.backEnd->closeWindow();
    gPlatform.windowOpen = false;
}

void PlatformPresent(const uint32_t* pixels, int width, int height, int x, int y) {
    if (gPlatform.client.empty() || !pixels) return;
    // x0 to x1 and y0 to y1 bound the visible part in image coordinates. With x = -5, width 20 and
    // a client 100 wide, x0 is 5 and x1 stays 20: 15 pixels land in client columns 0 to 14.
    int x0 = x < 0 ? -x : 0, y0 = y < 0 ? -y : 0;
    int x1 = width, y1 = height;
    if (x + x1 > gPlatform.clientWidth) x1 = gPlatform.clientWidth - x;
    if (y + y1 > gPlatform.clientHeight) y1 = gPlatform.clientHeight - y;
    // An image wholly left or right of the client area would otherwise give a wrong buffer index
    // below.
    if (x0 >= x1) return;
    for (int row = y0; row < y1; ++row) {
        const uint32_t* source = pixels + size_t(row) * width + x0;
        uint32_t* target = &gPlatform.client[size_t(y + row) * gPlatform.clientWidth + x + x0];
        // The fourth byte of a pixel is not shown.
        for (int i = 0; i < x1 - x0; ++i) target[i] = source[i] & 0x00FFFFFF;
    }
}

void PlatformFillRect(int x, int y, int width, int height, uint32_t colour) {
    if (gPlatform.client.empty()) return;
    // Clipped in client coordinates, unlike PlatformPresent: x = 90 and width 20 in a client 100
    // wide fill columns 90 to 99.
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int x1 = x + width > gPlatform.clientWidth ? gPlatform.clientWidth : x + width;
    int y1 = y + height > gPlatform.clientHeight ? gPlatform.clientHeight : y + height;
    for (int row = y0; row < y1; ++row)
        for (int col = x0; col < x1; ++col) gPlatform.client[size_t(row) * gPlatform.clientWidth + col] = colour & 0x00FFFFFF;
}

void PlatformDrawText(int x, int y, const char* text) {
    // Default text colours of a window: black ink on an opaque white cell.
    for (int i = 0; text[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        for (int r = 0; r < 16; ++r) {
            int py = y + r;
            // Clipping per pixel keeps the visible part of a cut glyph. Before the first open both
            // client sizes are 0, so the empty buffer is not indexed.
            if (py < 0 || py >= gPlatform.clientHeight) continue;
            uint8_t bits = PanelGlyphRow(c, r);
            for (int col = 0; col < 8; ++col) {
                int px = x + 8 * i + col;
                if (px < 0 || px >= gPlatform.clientWidth) continue;
                // A set bit is background: a row of 0xFE gives one black pixel at the left, then
                // seven white ones.
                gPlatform.client[size_t(py) * gPlatform.clientWidth + px] = (bits >> col) & 1 ? 0x00FFFFFF : 0x00000000;
            }
        }
    }
}

void PlatformShow() {
    if (!gPlatform.windowOpen) return;
    gPlatform.backEnd->show(gPlatform.client.data(), gPlatform.clientWidth, gPlatform.clientHeight);
}

const uint32_t* PlatformClientPixels(int* width, int* height) {
    *width = gPlatform.clientWidth;
    *height = gPlatform.clientHeight;
    // The pointer aims into the live buffer: later drawing shows through it, and a new
    // PlatformOpenWindow may invalidate it.
    return gPlatform.client.empty() ? nullptr : gPlatform.client.data();
}

bool PlatformWriteShot(const std::string& path) {
    if (gPlatform.client.empty()) return false;
    return WritePng(path, gPlatform.client.data(), gPlatform.clientWidth, gPlatform.clientHeight);
}

void PlatformPumpEvents() { gPlatform.backEnd->pumpEvents(); }

bool PlatformPeekMessage(WindowMessage* message) {
    if (gPlatform.queue.empty()) return false;
    *message = gPlatform.queue.front();
    return true;
}

bool PlatformTakeMessage(WindowMessage* message) {
    if (gPlatform.queue.empty()) return false;
    *message = gPlatform.queue.front();
    gPlatform.queue.pop_front();
    return true;
}

void PlatformPostMessage(const WindowMessage& message) { gPlatform.queue.push_back(message); }

void PlatformPostQuit(int exitCode) {
    // The code is cut to 16 bits: -1 arrives as 65535.
    PlatformPostMessage(WindowMessage{Message::Quit, uint16_t(exitCode), 0, 0});
}

void PlatformPostDrop(const std::string& path, bool shift) {
    // The message itself carries only the Shift flag. The two queues match by order alone, so a
    // handler that skips PlatformTakeDroppedPath for one drop would give the next drop this path.
    gPlatform.droppedPaths.push_back(path);
    PlatformPostMessage(WindowMessage{Message::Drop, uint16_t(shift ? 1 : 0), 0, 0});
}

bool PlatformTakeDroppedPath(std::string* path) {
    if (gPlatform.droppedPaths.empty()) return false;
    *path = std::move(gPlatform.droppedPaths.front());
    gPlatform.droppedPaths.pop_front();
    return true;
}

void PlatformQueueDialogAnswer(const std::string& path, bool cancel) {
    gPlatform.dialogAnswers.push_back(DialogAnswer{path, cancel});
}

bool PlatformOpenFileDialog(const char* title, const FileFilter* filters, int filterCount, std::string* path) {
    bool chosen = false;
    if (!gPlatform.dialogAnswers.empty()) {
        // One answer is used up per call, cancelled or not; a cancelled one leaves *path untouched
        // and opens no real dialog.
        DialogAnswer answer = gPlatform.dialogAnswers.front();
        gPlatform.dialogAnswers.pop_front();
        if (!answer.cancel) { *path = answer.path; chosen = true; }
    } else {
        chosen = gPlatform.backEnd->openFileDialog(title, filters, filterCount, path);
    }
    // The dialog's path buffer holds at most 260 characters with its terminator.
    if (chosen && path->size() >= 260) chosen = false;
    // 259 characters pass, 260 are refused. A refused path still stands in *path, so only the
    // return value counts.
    return chosen;
}

bool PlatformMessageBox(const char* text) {
    // stderr first: whatever happens to the box, the text is on record.
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    if (gPlatform.failMessageBoxes) return false;
    return gPlatform.backEnd->messageBox(text);
}

void PlatformFailMessageBoxes(bool fail) { gPlatform.failMessageBoxes = fail; }

void PlatformSleep(int milliseconds) {
    timespec t{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    // A signal ends nanosleep early with the remaining time written back into t, so the loop
    // sleeps on for just that rest.
    while (nanosleep(&t, &t) != 0) {}
}
