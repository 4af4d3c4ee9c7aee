// Procedural texture image, the smoothed bump height map and the texture scroll of right-button drags.
#include "material/Material.h"
#include "scene/ControlTable.h"
#include <emmintrin.h>
#include <cstring>

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kStripeRed = 0x00FF0000u;
constexpr int kStripeWidth = 16;
constexpr int kSmoothingPasses = 4;

// One in-place smoothing pass. Each cell becomes the floor mean of its four ring neighbours;
// left and upper neighbours already hold this pass's values. Within a row only the left
// neighbour depends on the pass, so the other three are summed for the whole row first and
// only the add-and-shift chain runs cell by cell.
void SmoothBumpMapPass(uint8_t* map) {
    alignas(16) uint16_t partial[kImageSize];
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < kImageSize; ++y) {
        uint8_t* row = map + y * kImageSize;
        const uint8_t* up = map + ((y + kImageSize - 1) & kImageMask) * kImageSize;
        const uint8_t* down = map + ((y + 1) & kImageMask) * kImageSize;

        // The last block's right neighbours run into the next row (or wrap to cell 0), so it
        // is done by hand.
        constexpr int kVectorEnd = kImageSize - 16;
        for (int x = 0; x < kVectorEnd; x += 16) {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + x));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + x));
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 1));
            const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(d, zero)),
                                             _mm_unpacklo_epi8(r, zero));
            const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(d, zero)),
                                             _mm_unpackhi_epi8(r, zero));
            _mm_store_si128(reinterpret_cast<__m128i*>(partial + x), lo);
            _mm_store_si128(reinterpret_cast<__m128i*>(partial + x + 8), hi);
        }
        for (int x = kVectorEnd; x < kImageSize - 1; ++x) partial[x] = uint16_t(up[x] + down[x] + row[x + 1]);
        partial[kImageSize - 1] = uint16_t(up[kImageSize - 1] + down[kImageSize - 1] + down[0]);

        uint32_t left = map[(uint32_t(y * kImageSize) - 1) & kImageCellMask];  // the map is one ring of cells
        for (int x = 0; x < kImageSize; ++x) {
            left = (left + partial[x]) >> 2;
            row[x] = uint8_t(left);
        }
    }
}

}  // namespace

void GenerateTexture() {
    uint32_t* texels = gMaterial.textureImage;
    switch (ButtonState(Button::Texture)) {
    case TextureKind::Stripes:
        for (int v = 0; v < kImageSize; ++v)
            for (int u = 0; u < kImageSize; ++u)
                texels[v * kImageSize + u] = ((u / kStripeWidth) & 1) ? kStripeRed : kWhite;
        break;
    case TextureKind::Xor:
        for (int v = 0; v < kImageSize; ++v)
            for (int u = 0; u < kImageSize; ++u) texels[v * kImageSize + u] = uint32_t((u ^ v) & 0xFF) * 0x010101u;
        break;
    default:  // "none"
        for (int i = 0; i < kImageCells; ++i) texels[i] = kWhite;
        break;
    }
}

void BuildBumpMap() {
    uint8_t* map = gMaterial.bumpMap;
    if (ButtonState(Button::Bumps) == Bumps::FromTexture) {
        const uint32_t* texels = gMaterial.textureImage;
        for (int i = 0; i < kImageCells; ++i) {
            const uint32_t t = texels[i];
            map[i] = uint8_t(((t & 0xFF) + ((t >> 8) & 0xFF) + ((t >> 16) & 0xFF)) / 3);
        }
    } else {
        for (int i = 0; i < kImageCells; ++i) map[i] = uint8_t(RandomInRange(0, 255));
    }
    for (int pass = 0; pass < kSmoothingPasses; ++pass) SmoothBumpMapPass(map);
}

void ScrollTexture(int dx, int dy) {
    uint32_t* texels = gMaterial.textureImage;
    // Rows first: row r receives old row r + dy; rows that no old row reaches keep their texels.
    if (dy > 0 && dy < kImageSize)
        std::memmove(texels, texels + dy * kImageSize, size_t(kImageSize - dy) * kImageSize * sizeof(uint32_t));
    else if (dy < 0 && dy > -kImageSize)
        std::memmove(texels - dy * kImageSize, texels, size_t(kImageSize + dy) * kImageSize * sizeof(uint32_t));
    // Then columns, within every row.
    if (dx == 0 || dx >= kImageSize || dx <= -kImageSize) return;
    for (int r = 0; r < kImageSize; ++r) {
        uint32_t* row = texels + r * kImageSize;
        if (dx > 0) std::memmove(row, row + dx, size_t(kImageSize - dx) * sizeof(uint32_t));
        else std::memmove(row - dx, row, size_t(kImageSize + dx) * sizeof(uint32_t));
    }
}
