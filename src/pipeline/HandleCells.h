// Writing one 6 x 6 handle square into the ScreenBuffer and its identifier into the PickBuffer,
// a row at a time, for the three cell sizes of the pick layouts (16, 32 and 48 bits).
#pragma once
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

constexpr uint32_t kHandleYellow = 0x00FFFF00;

// The low 32 bits of v at any byte address (the cells are only 2-byte aligned).
inline void StoreLow32(uint8_t* at, __m128i v) {
    const int32_t low = _mm_cvtsi128_si32(v);
    std::memcpy(at, &low, sizeof(low));
}

// Square x - 3 .. x + 2, y - 3 .. y + 2 around (cx, cy); the caller has checked that it lies inside
// the width-wide images. identifier holds Words 16-bit values (1, 2 or 3), the cell of one pixel.
// A row of six pick cells is 12, 24 or 36 bytes: the repeated identifier is built in registers
// (a pattern assembled in memory from 16-bit stores and read back as 16 bytes stalls every handle).
template <int Words>
inline void WriteHandleSquare(uint32_t* screen, uint8_t* pick, int width, int cx, int cy, const uint16_t* identifier) {
    static_assert(Words >= 1 && Words <= 3);
    const __m128i yellow = _mm_set1_epi32(int(kHandleYellow));
    const short a = short(identifier[0]), b = Words > 1 ? short(identifier[1]) : a;
    const short c = Words > 2 ? short(identifier[2]) : a;
    // Words 1: a a a a a a; 2: a b a b ...; 3: a b c a b c ... over 6 cells.
    const __m128i p0 = Words == 3 ? _mm_setr_epi16(a, b, c, a, b, c, a, b)
                                  : (Words == 2 ? _mm_setr_epi16(a, b, a, b, a, b, a, b) : _mm_set1_epi16(a));
    const __m128i p1 = _mm_setr_epi16(c, a, b, c, a, b, c, a);   // bytes 16 .. 31 of the 3-word row
    const __m128i p2 = _mm_setr_epi16(b, c, 0, 0, 0, 0, 0, 0);   // bytes 32 .. 35
    for (int py = cy - 3; py <= cy + 2; ++py) {
        const size_t first = size_t(py) * width + (cx - 3);
        uint32_t* s = screen + first;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s), yellow);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(s + 4), yellow);
        uint8_t* row = pick + first * (2 * Words);
        if constexpr (Words == 1) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row), p0);
            StoreLow32(row + 8, p0);
        } else if constexpr (Words == 2) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row), p0);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 16), p0);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row), p0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 16), p1);
            StoreLow32(row + 32, p2);
        }
    }
}
