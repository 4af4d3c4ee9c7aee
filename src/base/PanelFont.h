// The program's 8 x 16 bitmap font, generated at build time from the bundled font; the panel text and
// the platform's window text both draw with it. Includes no project header.
#pragma once
#include <cstdint>

// Glyph c sits in block c / 16 as a mirrored strip of 16 glyphs: its row r is byte
// 256 (c / 16) + 16 r + (15 - c % 16). Bit 0 is the leftmost pixel; a cleared bit is ink.
extern const uint8_t PanelFont[4096];

inline uint8_t PanelGlyphRow(unsigned char c, int row) {
    return PanelFont[256 * (c >> 4) + 16 * row + (15 - (c & 15))];
}
