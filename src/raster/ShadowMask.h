// Darkening of the pixels that mode 0's shadow mask marks: shared by the pass that darkens the
// screen in place and the one that copies the kept backdrop and darkens it on the way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

#include "raster/ScanConvert.h"

// to[i] = from[i] less `colour` byte by byte (saturating at 0) where marks[i] is set, else
// from[i], for i < count. `from` may be `to`: then the groups without a mark are not written.
// Sixteen pixels at a time; most groups of a frame carry no mark.
inline void DarkenMarkedCells(uint32_t colour, const uint32_t* from, uint32_t* to, const uint8_t* marks,
                              size_t count) {
    const __m128i amount = _mm_set1_epi32(int32_t(colour)), zero = _mm_setzero_si128();
    const bool inPlace = from == to;
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i clear = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(marks + i)), zero);
        const __m128i* in = reinterpret_cast<const __m128i*>(from + i);
        __m128i* out = reinterpret_cast<__m128i*>(to + i);
        if (_mm_movemask_epi8(clear) == 0xFFFF) {
            if (!inPlace)
                for (int g = 0; g < 4; ++g) _mm_storeu_si128(out + g, _mm_loadu_si128(in + g));
            continue;
        }
        const __m128i low = _mm_unpacklo_epi8(clear, clear), high = _mm_unpackhi_epi8(clear, clear);
        const __m128i keep[4] = {_mm_unpacklo_epi16(low, low), _mm_unpackhi_epi16(low, low),
                                 _mm_unpacklo_epi16(high, high), _mm_unpackhi_epi16(high, high)};
        for (int g = 0; g < 4; ++g) {
            const __m128i pixels = _mm_loadu_si128(in + g);
            _mm_storeu_si128(out + g, SelectBits(keep[g], pixels, _mm_subs_epu8(pixels, amount)));
        }
    }
    for (; i < count; ++i)
        to[i] = marks[i] ? uint32_t(_mm_cvtsi128_si32(_mm_subs_epu8(_mm_cvtsi32_si128(int32_t(from[i])), amount)))
                         : from[i];
}
