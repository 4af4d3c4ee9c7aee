// The platform layer: display, window, presentation, messages, dialogs, message boxes, sleep.
// Two back ends, SDL2 and headless, chosen once at start. Nothing outside this folder includes SDL.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class Message : uint8_t { None, Quit, KeyDown, KeyUp, MouseMove, LeftDown, LeftUp, RightDown, RightUp, Destroy,
                              Drop };

struct WindowMessage {
    Message kind;
    uint16_t key;       // virtual-key code for key messages; exit code for Quit; 1 for a Drop with Shift held
    int16_t x, y;       // client coordinates for pointer messages
};

struct FileFilter { const char* name; const char* pattern; };

// Chooses the back end. Returns false (with a reason on stderr) when SDL cannot start, or when there
// is no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY, and no SDL_VIDEODRIVER chosen).
bool PlatformInit(bool headless);
void PlatformShutdown();
bool PlatformIsHeadless();

// Size of the primary display (headless: 1920 x 1080 unless overridden).
void PlatformDisplaySize(int* width, int* height);

// Creates the one window with the given client area, filled with the background colour.
bool PlatformOpenWindow(int clientWidth, int clientHeight, const char* caption);
void PlatformCloseWindow();

// Unscaled copy of a 32-bit top-down image into the client area at (x, y), clipped.
void PlatformPresent(const uint32_t* pixels, int width, int height, int x, int y);
// Fills a client rectangle with one colour, clipped.
void PlatformFillRect(int x, int y, int width, int height, uint32_t colour);
// Draws text with the program's 8 x 16 font, black on white, at client position (x, y).
void PlatformDrawText(int x, int y, const char* text);
// Shows what was presented so far (SDL: uploads and presents the window; headless: nothing).
void PlatformShow();
// The composed client area as shown (0x00RRGGBB), for screenshots and tests.
const uint32_t* PlatformClientPixels(int* width, int* height);
// Writes the client area as a PNG; false on failure.
bool PlatformWriteShot(const std::string& path);
// Decodes a PNG, JPEG or BMP file (known by its first bytes) or, when tgaByName, a TGA file into
// 0x00RRGGBB pixels, row by row from the top, alpha dropped. False for anything else, a broken file,
// or a width or height (declared or decoded) outside 1 to maxSide.
bool PlatformDecodeImage(const std::vector<uint8_t>& bytes, bool tgaByName, int maxSide, std::vector<uint32_t>* pixels,
                         int* width, int* height);

// Message queue. Peek looks without removing; Take removes the first message.
void PlatformPumpEvents();
bool PlatformPeekMessage(WindowMessage* message);
bool PlatformTakeMessage(WindowMessage* message);
void PlatformPostMessage(const WindowMessage& message);
void PlatformPostQuit(int exitCode);
// A file dropped on the window: posts a Drop message and keeps its path; the window procedure takes
// the paths in the order of their Drop messages. False when no dropped path is waiting.
void PlatformPostDrop(const std::string& path, bool shift);
bool PlatformTakeDroppedPath(std::string* path);

// File-open dialog: script answers first, then (SDL) zenity. Returns false when cancelled.
bool PlatformOpenFileDialog(const char* title, const FileFilter* filters, int filterCount, std::string* path);
// Queues an answer for the next file dialog (scripts): a path, or cancel when path is empty.
void PlatformQueueDialogAnswer(const std::string& path, bool cancel);
// Error message box with no caption and the given text. The text always goes to stderr as well. The
// window shows SDL's box, or zenity's when SDL has no message system; headless, stderr is the box.
// False when no box could be shown: the caller then shows the text in the window itself.
bool PlatformMessageBox(const char* text);
// For tests: every message box fails from now on (true) or is shown again (false), as in a window
// whose display has no message system and no zenity.
void PlatformFailMessageBoxes(bool fail);

void PlatformSleep(int milliseconds);
