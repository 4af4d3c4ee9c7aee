// Fuzz target: key X with an image file made from the input, its name's extension picked by the
// first byte; a refused image leaves the texture as it was, an accepted one is what the decoder
// and the resampling give, and texture mapping renders it.
#include "tests/fuzz/FuzzSession.h"

namespace {

const char* const kNames[] = {"texture.png", "texture.jpg", "texture.bmp", "texture.tga", "texture.JPEG"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::RestoreStartUp();
    const char* name = kNames[data[0] % 5];
    const std::vector<uint8_t> file(data + 1, data + size);
    const std::string path = fuzz::WriteInput(name, file.data(), file.size());

    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    const bool decodable = PlatformDecodeImage(file, data[0] % 5 == 3, kMaxImageSide, &pixels, &width, &height);
    if (decodable) FUZZ_CHECK(width >= 1 && height >= 1 && pixels.size() == size_t(width) * size_t(height));

    const std::vector<uint32_t> before(gMaterial.textureImage, gMaterial.textureImage + kImageCells);
    PlatformQueueDialogAnswer(path, false);
    fuzz::Key('X');
    const std::vector<uint32_t> after(gMaterial.textureImage, gMaterial.textureImage + kImageCells);
    if (!decodable) {
        FUZZ_CHECK(after == before);
    } else {
        FUZZ_CHECK(ApplyImageTexture(pixels.data(), width, height));
        FUZZ_CHECK(std::memcmp(after.data(), gMaterial.textureImage, after.size() * 4) == 0);
        for (uint32_t texel : after) FUZZ_CHECK(texel <= 0x00FFFFFFu);
    }
    fuzz::RenderInMode(5);   // texture mapping reads the new picture
    return 0;
}
