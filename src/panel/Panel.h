// Control panel: the panel and editor images, bitmap text, and the button actions with their settings.
#pragma once
#include <cstdint>
#include "scene/ControlTable.h"

extern const uint8_t PanelFont[4096];   // generated from the bundled 8 x 16 font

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
void DrawRectangleOutline(uint32_t* image, int rowWidth, int x1, int y1, int x2, int y2, uint32_t colour);
void DrawPanelText(uint32_t* image, int rowWidth, int x, int y, const char* text);
// Press feedback: inset outline, then the panel is presented at once.
void HighlightButton(const PanelButton* entry);
// Runs the action of the button pressed during this message, then clears activeButtonId.
void DispatchButtonAction();
