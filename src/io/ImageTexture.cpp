// Image textures: a decoded picture of any size resampled bilinearly to the 512 x 512 texture.
#include "io/ObjectFiles.h"

#include <cmath>

#include "material/Material.h"

namespace {

// Where destination texel i of 512 falls in a source line of n texels: the two neighbours and the
// weight of the second, texel centres onto texel centres, clamped at both edges.
struct Tap {
    int first, second;
    float weight;
};

Tap TapFor(int i, int n) {
    float at = (float(i) + 0.5f) * float(n) / float(kImageSize) - 0.5f;
    if (at < 0.0f) at = 0.0f;
    if (at > float(n - 1)) at = float(n - 1);
    const int first = int(at);
    const int second = first + 1 < n ? first + 1 : first;
    return Tap{first, second, at - float(first)};
}

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

}  // namespace

bool IsImageTextureName(const std::string& path) {
    const std::string extension = LowerCaseExtension(path);
    return extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "bmp" || extension == "tga";
}

bool ApplyImageTexture(const uint32_t* pixels, int width, int height) {
    if (!pixels || width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return false;
    Tap columns[kImageSize];
    for (int x = 0; x < kImageSize; ++x) columns[x] = TapFor(x, width);
    for (int y = 0; y < kImageSize; ++y) {
        const Tap row = TapFor(y, height);
        const uint32_t* upper = pixels + size_t(row.first) * size_t(width);
        const uint32_t* lower = pixels + size_t(row.second) * size_t(width);
        for (int x = 0; x < kImageSize; ++x) {
            const Tap& c = columns[x];
            uint32_t texel = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const float top = float(Channel(upper[c.first], shift)) * (1.0f - c.weight) +
                                  float(Channel(upper[c.second], shift)) * c.weight;
                const float bottom = float(Channel(lower[c.first], shift)) * (1.0f - c.weight) +
                                     float(Channel(lower[c.second], shift)) * c.weight;
                const float value = top * (1.0f - row.weight) + bottom * row.weight;
                texel |= uint32_t(std::lround(value)) << shift;
            }
            gMaterial.textureImage[y * kImageSize + x] = texel;
        }
    }
    return true;
}
