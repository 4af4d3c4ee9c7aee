// Cell fills shared by the frame buffers, the images and the mesh arrays.
#include "base/Base.h"

#include <emmintrin.h>

void FillCells(void* destination, uint32_t count, uint32_t value) {
    uint32_t* cell = static_cast<uint32_t*>(destination);
    uint32_t head = count % 16;
    for (uint32_t i = 0; i < head; ++i) cell[i] = value;
    // The rest in blocks of sixteen cells; the block start may sit off the 16-byte grid when
    // count mod 16 is not a multiple of 4, so the stores are unaligned.
    __m128i v = _mm_set1_epi32(int(value));
    for (uint32_t i = head; i < count; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i + 4), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i + 8), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i + 12), v);
    }
}

void StreamCells(void* destination, uint32_t count, uint32_t value) {
    uint32_t* cell = static_cast<uint32_t*>(destination);
    const __m128i v = _mm_set1_epi32(int(value));
    uint32_t i = 0;
    for (; i < count && (reinterpret_cast<uintptr_t>(cell + i) & 15) != 0; ++i) cell[i] = value;
    for (; i + 4 <= count; i += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(cell + i), v);
    for (; i < count; ++i) cell[i] = value;
}
