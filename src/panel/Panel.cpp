// The button panel image: its drawing from the control table, the bitmap-text helper, the press highlight.
#include "panel/Panel.h"

#include <cstring>

#include "base/Base.h"
#include "pipeline/FrameBuffers.h"
#include "raster/Raster.h"

PanelState gPanel;

namespace {

constexpr int kPanelPixels = kPanelWidth * kPanelHeight;   // 100000
constexpr uint32_t kPanelBlack = 0x00000000;
// Labels start 3 pixels inside the outline; state labels 10 pixels right of a column-1 outline.
constexpr int kLabelOffset = 3;
constexpr int kStateLabelOffset = 93;
constexpr int kHighlightInset = 2;

}  // namespace

void ResetPanel() {
    std::memset(gPanel.panelImage, 0, sizeof(gPanel.panelImage));
    std::memset(gPanel.editorImage, 0, sizeof(gPanel.editorImage));
    gPanel.displacementDivisor = 5800;
    gPanel.displacementSkipColour = 0x00FFFFFF;
    gPanel.longPipeSamples = 12;
}

void DrawPanel() {
    FillCells(gPanel.panelImage, kPanelPixels, kPanelBlack);
    for (const PanelButton* entry = gControls.buttons; entry->pressed != kTableEndMarker; ++entry) {
        DrawRectangleOutline(gPanel.panelImage, kPanelWidth, entry->x1, entry->y1, entry->x2, entry->y2, kPanelGreen);
        DrawPanelText(gPanel.panelImage, kPanelWidth, entry->x1 + kLabelOffset, entry->y1, entry->label);
        // A state past the label list (only possible by a direct write) shows no state label.
        if (entry->stateLabels && entry->state < entry->stateCount)
            DrawPanelText(gPanel.panelImage, kPanelWidth, entry->x1 + kStateLabelOffset, entry->y1,
                          entry->stateLabels[entry->state]);
    }
}

void DrawPanelText(uint32_t* image, int rowWidth, int x, int y, const char* text) {
    for (; *text; ++text, x += 8) {
        const unsigned char c = static_cast<unsigned char>(*text);
        for (int row = 0; row < 16; ++row) {
            uint32_t bits = PanelGlyphRow(c, row);
            uint32_t* pixel = image + (y + row) * rowWidth + x;
            for (int column = 0; column < 8; ++column)
                if (!((bits >> column) & 1)) pixel[column] = kPanelWhite;   // a cleared bit is ink
        }
    }
}

void HighlightButton(const PanelButton* entry) {
    DrawRectangleOutline(gPanel.panelImage, kPanelWidth, entry->x1 + kHighlightInset, entry->y1 + kHighlightInset,
                         entry->x2 - kHighlightInset, entry->y2 - kHighlightInset, kPanelGreen);
}
