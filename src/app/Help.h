// The key table: every key and button with what it does, printed by --help and shown by the help
// overlay over the render area (key '?', Shift+/ on most layouts).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct HelpState {
    bool shown;
    std::vector<uint32_t> image;   // the overlay as drawn, built when it is first shown
    int width, height;
};

extern HelpState gHelp;

void ResetHelp();
// One line per key and button: the control table's entries (key names as scripts write them, or
// "mouse" for a button pressed only on the panel, then the label and the states), then the
// window's own commands and pointer actions. Reads the control table's keys, labels and state labels.
std::vector<std::string> KeyTableLines();
// Key '?': shows or hides the overlay.
void ToggleHelpOverlay();
// Main loop, after the render area is presented: the overlay over it while shown. The picture
// itself is not touched, so hiding the overlay leaves no trace.
void DrawHelpOverlay();
