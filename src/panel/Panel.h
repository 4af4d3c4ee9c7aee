// Control panel: the panel and editor images, bitmap text, and the button actions with their settings.
#pragma once
#include <cstdint>
#include "base/PanelFont.h"
#include "io/ObjectFiles.h"
#include "scene/ControlTable.h"

constexpr uint32_t kPanelGreen = 0x0000FF00;
constexpr uint32_t kPanelWhite = 0x00FFFFFF;

struct PanelState {
    alignas(16) uint32_t panelImage[400 * 250];
    alignas(16) uint32_t editorImage[400 * 400];   // top byte names the element drawn there
    // Settings owned by the button actions.
    int32_t displacementDivisor;     // 5800
    uint32_t displacementSkipColour; // 0x00FFFFFF
    int32_t longPipeSamples;         // 12
};

extern PanelState gPanel;

// Start-up values: images cleared, the other settings' initial values.
void ResetPanel();
void DrawPanel();
void DrawPanelText(uint32_t* image, int rowWidth, int x, int y, const char* text);
// Press feedback: the inset outline in the panel image (the window presents the panel at once).
void HighlightButton(const PanelButton* entry);

// What a button action leaves to the window, which the panel cannot reach: the window procedure
// does it right after DispatchButtonAction returns.
struct WindowRequests {
    bool clearModeNameStrip;         // "dr. model": the strip above the render area is filled black
    bool presentEditor;              // "NextM edit": the editor image is copied to the window at once
    bool saveRan;                    // "save obj.": the window reports which files were written
    SaveResult save;
};
// Runs the action of the button pressed during this message, then clears activeButtonId.
WindowRequests DispatchButtonAction();
