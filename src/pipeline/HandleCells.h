// Writing one 6 x 6 handle square into the ScreenBuffer and its identifier into the PickBuffer,
// a row at a time, for the three cell sizes of the pick layouts (16, 32 and 48 bits).
#pragma once
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

constexpr uint32_t kHandleYellow = 0x00FFFF00;

// Square x - 3 .. x + 2, y - 3 .. y + 2 around (cx, cy); the caller has checked that it lies inside
// the width-wide images. identifier holds Words 16-bit values (1, 2 or 3), the cell of one pixel.
template <int Words>
inline void WriteHandleSquare(uint32_t* screen, uint8_t* pick, int width, int cx, int cy, const uint16_t* identifier) {
    const __m128i yellow = _mm_set1_epi32(int(kHandleYellow));
    // Six cells of the row in the pick layout, repeated: at most 6 x 3 16-bit values (36 bytes).
    uint16_t cells[6 * Words];
    for (int i = 0; i < 6 * Words; ++i) cells[i] = identifier[i % Words];
    for (int py = cy - 3; py <= cy + 2; ++py) {
        const size_t first = size_t(py) * width + (cx - 3);
        uint32_t* s = screen + first;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s), yellow);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(s + 4), yellow);
        std::memcpy(pick + first * (2 * Words), cells, sizeof(cells));
    }
}
