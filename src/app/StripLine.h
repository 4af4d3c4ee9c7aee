// A short line of news in the mode-name strip, right of the mode name: what a key or a drop did
// ("wrote lumenar-20261222-080102.png"). It stays for a fixed number of frames, then its cells are
// given back to the strip's own colour.
#pragma once
#include <string>

struct StripLineState {
    std::string text;     // the line shown, empty when none
    int framesLeft;       // frames it is still drawn
    int drawnLength;      // characters drawn last frame, cleared when the line goes
};

extern StripLineState gStripLine;

void ResetStripLine();
// Shows text from the next frame on (replacing a line still shown); headless runs also print it on stderr.
void ShowStripLine(const std::string& text);
// Main loop, after the mode name: draws the line, or clears it once its frames are over.
void DrawStripLine();
