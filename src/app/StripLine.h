// A short line in the mode-name strip, right of the mode name. News of what a key or a drop did
// ("wrote lumenar-20261222-080102.png") stays for a fixed number of frames, then its cells are given
// back to the strip's own colour. A message (a box that could not be shown, F8's outcome) stays
// until the draw mode changes or the next line replaces it.
#pragma once
#include <string>

struct StripLineState {
    std::string text;     // the line shown, empty when none
    int framesLeft;       // frames it is still drawn
    int drawnLength;      // characters drawn last frame, cleared when the line goes
    bool held;            // a message: drawn until EndStripMessage or the next line, frames not counted
};

extern StripLineState gStripLine;

void ResetStripLine();
// Shows text from the next frame on (replacing a line still shown); headless runs also print it on stderr.
void ShowStripLine(const std::string& text);
// Shows a message from the next frame on (replacing any line); the caller has put it on stderr.
void ShowStripMessage(const std::string& text);
// "dr. model" has blanked the strip: a message ends with it; news runs its frames on.
void EndStripMessage();
// Main loop, after the mode name: draws the line, or clears it once its frames are over.
void DrawStripLine();
