// Fuzz target: key X with a raw texture file made from the input: its first byte picks the file's
// length (short, exact, one short, longer), the rest is repeated to fill it.
#include "tests/fuzz/FuzzSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::RestoreStartUp();
    constexpr size_t kRawBytes = size_t(kImageCells) * 3;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    size_t length = restSize;
    switch (data[0] % 4) {
    case 0: length = restSize; break;
    case 1: length = kRawBytes; break;
    case 2: length = kRawBytes - 1; break;
    default: length = kRawBytes + restSize; break;
    }
    std::vector<uint8_t> file(length);
    for (size_t i = 0; i < length; ++i) file[i] = restSize ? rest[i % restSize] : uint8_t(i);
    const std::string path = fuzz::WriteInput("texture.raw", file.data(), file.size());

    std::vector<uint32_t> before(gMaterial.textureImage, gMaterial.textureImage + kImageCells);
    PlatformQueueDialogAnswer(path, false);
    fuzz::Key('X');
    if (length < kRawBytes) {
        FUZZ_CHECK(std::memcmp(before.data(), gMaterial.textureImage, before.size() * 4) == 0);
    } else {
        for (int k = 0; k < kImageCells; k += 4099) {
            const uint32_t expected = file[3 * k] | file[3 * k + 1] << 8 | file[3 * k + 2] << 16;
            FUZZ_CHECK(gMaterial.textureImage[k] == expected);
        }
    }
    fuzz::RenderInMode(5);   // texture mapping reads the new picture
    return 0;
}
