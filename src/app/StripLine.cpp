// The news line of the mode-name strip.
#include "app/StripLine.h"

#include <cstdio>

#include "app/platform/Platform.h"
#include "pipeline/FrameBuffers.h"

StripLineState gStripLine;

namespace {

// Frames a line stays: about three seconds in the window at the idle speed, and a fixed count so
// headless pictures repeat exactly.
constexpr int kStripLineFrames = 250;
// Right of the mode name, whose 36 characters start at x = 10, with two blank cells between.
constexpr int kStripLineX = 10 + 36 * 8 + 16;
constexpr int kStripLineY = 10;

// Characters that fit in the strip, which is as wide as the render area.
int FittingLength(size_t length) {
    const int room = (gFrame.renderWidth - kStripLineX) / 8;
    if (room <= 0) return 0;
    return length < size_t(room) ? int(length) : room;
}

// Gives characters [from, to) of the line back to the strip's colour, which fills the whole strip
// (light grey at start, black once "dr. model" has cleared it), so its first pixel tells it.
void ClearStripCells(int from, int to) {
    int width = 0, height = 0;
    const uint32_t* client = PlatformClientPixels(&width, &height);
    if (!client) return;
    PlatformFillRect(kStripLineX + 8 * from, kStripLineY, 8 * (to - from), 16, client[0]);
}

}  // namespace

void ResetStripLine() { gStripLine = StripLineState{}; }

void ShowStripLine(const std::string& text) {
    gStripLine.text = text;
    gStripLine.framesLeft = kStripLineFrames;
    gStripLine.held = false;
    if (PlatformIsHeadless()) std::fprintf(stderr, "lumenar: %s\n", text.c_str());
}

void ShowStripMessage(const std::string& text) {
    gStripLine.text = text;
    gStripLine.framesLeft = 1;
    gStripLine.held = true;
}

void EndStripMessage() {
    // The strip was filled with its new colour, so nothing of the message is left to clear.
    if (gStripLine.held) gStripLine = StripLineState{};
}

void DrawStripLine() {
    if (gStripLine.framesLeft > 0) {
        const int length = FittingLength(gStripLine.text.size());
        // A shorter line than the last leaves no tail of the old one.
        if (length < gStripLine.drawnLength) ClearStripCells(length, gStripLine.drawnLength);
        PlatformDrawText(kStripLineX, kStripLineY, gStripLine.text.substr(0, size_t(length)).c_str());
        gStripLine.drawnLength = length;
        if (!gStripLine.held) --gStripLine.framesLeft;
        return;
    }
    if (gStripLine.drawnLength > 0) {
        ClearStripCells(0, gStripLine.drawnLength);
        gStripLine = StripLineState{};
    }
}
