// The key table and the help overlay.
//
// Sections: key table | overlay
#include "app/Help.h"

#include <algorithm>

#include "app/Script.h"
#include "app/platform/Platform.h"
#include "panel/Panel.h"
#include "pipeline/FrameBuffers.h"
#include "raster/Raster.h"
#include "scene/ControlTable.h"

HelpState gHelp;

namespace {

constexpr int kKeyColumn = 18;   // characters of the key column, blanks included

// The window's own commands and pointer actions, after the buttons.
constexpr struct { const char* keys; const char* what; } kCommands[] = {
    {"N", "replace the object with a file"},
    {"M", "merge a file as the next model"},
    {"X", "load a texture file"},
    {"O", "save object.obj, .ply, .stl (as F8)"},
    {"Ctrl+Z", "undo the last change of the mesh"},
    {"Ctrl+Y", "redo what Ctrl+Z undid"},
    {"F10, PrintScreen", "screenshot lumenar-DATE-TIME.png"},
    {"?", "show or hide this list"},
    {"Escape", "quit"},
    {"drop a file", "as N does (a texture file: as X)"},
    {"Shift + drop", "as M does"},
    {"left drag", "rotate (rotary cust), move handles"},
    {"right drag", "scroll the texture"},
};

std::string Trimmed(const char* text, size_t length) {
    std::string s(text, length);
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
    return s;
}

std::string KeyTableLine(const std::string& keys, const std::string& what) {
    std::string line = keys;
    line.resize(std::max<size_t>(kKeyColumn, keys.size() + 1), ' ');
    return line + what;
}

// The keys that press this entry: a key carried by an earlier entry, or none that a keyboard
// sends, does not.
std::string KeysOf(const PanelButton& entry) {
    std::string keys;
    for (uint16_t key : {entry.key, entry.key2}) {
        const std::string name = key ? ScriptKeyName(key) : std::string();
        if (name.empty() || FindButtonByKey(key) != &entry) continue;
        keys += (keys.empty() ? "" : ", ") + name;
    }
    return keys.empty() ? "mouse" : keys;
}

}  // namespace

void ResetHelp() { gHelp = HelpState{}; }

// ---- key table

std::vector<std::string> KeyTableLines() {
    std::vector<std::string> lines;
    for (const PanelButton* entry = gControls.buttons; entry->pressed != kTableEndMarker; ++entry) {
        std::string what = Trimmed(entry->label, sizeof entry->label - 1);
        if (entry->stateLabels) {
            for (int s = 0; s < entry->stateCount; ++s) what += (s ? " " : " (") + Trimmed(entry->stateLabels[s], 4);
            what += ")";
        }
        lines.push_back(KeyTableLine(KeysOf(*entry), what));
    }
    for (const auto& command : kCommands) lines.push_back(KeyTableLine(command.keys, command.what));
    return lines;
}

// ---- overlay

namespace {

constexpr int kMargin = 8;       // between the render area's edge and the overlay, and inside it
constexpr int kColumnGap = 16;
constexpr int kMinColumnChars = 32;
constexpr uint32_t kOverlayBlack = 0x00000000;
constexpr const char* kTitle = "Keys and buttons (? hides this list)";

// Lays the title and the lines out in as many columns as the render area takes; lines cut at the
// column width, and what does not fit is left out.
void BuildOverlayImage() {
    std::vector<std::string> lines = KeyTableLines();
    size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    const int roomWidth = gFrame.renderWidth - 2 * kMargin, roomHeight = gFrame.renderHeight - 2 * kMargin;
    const int rows = std::max(0, (roomHeight - 2 * kMargin) / 16 - 2);   // below the title and a blank row
    gHelp.image.clear();
    gHelp.width = gHelp.height = 0;
    if (rows <= 0) return;
    // Enough columns for every line, each narrowed to share the width, while a column keeps at
    // least kMinColumnChars; lines are cut at the column width.
    int columns = std::max(1, (int(lines.size()) + rows - 1) / rows), columnChars = 0;
    for (;; --columns) {
        columnChars = std::min(int(longest), ((roomWidth - 2 * kMargin + kColumnGap) / columns - kColumnGap) / 8);
        if (columnChars >= kMinColumnChars || columns == 1) break;
    }
    if (columnChars <= 0) return;
    const int columnWidth = 8 * columnChars + kColumnGap;
    const int usedRows = std::min(rows, (int(lines.size()) + columns - 1) / columns);   // columns of even length
    gHelp.width = 2 * kMargin + columns * columnWidth - kColumnGap;
    gHelp.height = 2 * kMargin + 16 * (usedRows + 2);
    gHelp.image.assign(size_t(gHelp.width) * gHelp.height, kOverlayBlack);

    auto put = [](int x, int y, std::string text, int chars) {
        if (int(text.size()) > chars) text.resize(size_t(chars));
        DrawPanelText(gHelp.image.data(), gHelp.width, x, y, text.c_str());
    };
    DrawRectangleOutline(gHelp.image.data(), gHelp.width, 0, 0, gHelp.width - 1, gHelp.height - 1, kPanelGreen);
    put(kMargin, kMargin, kTitle, (gHelp.width - 2 * kMargin) / 8);
    for (int i = 0; i < int(lines.size()) && i < columns * usedRows; ++i)
        put(kMargin + (i / usedRows) * columnWidth, kMargin + 16 * (2 + i % usedRows), lines[size_t(i)], columnChars);
}

}  // namespace

void ToggleHelpOverlay() {
    gHelp.shown = !gHelp.shown;
    if (gHelp.shown && gHelp.image.empty()) BuildOverlayImage();
}

void DrawHelpOverlay() {
    if (!gHelp.shown || gHelp.image.empty()) return;
    PlatformPresent(gHelp.image.data(), gHelp.width, gHelp.height, kMargin, kRenderTop + kMargin);
}
