// Raw texture loader: a headerless 512 x 512 file of 3 bytes per texel becomes the texture image.
#include "io/ObjectFiles.h"

#include "material/Material.h"

namespace {

constexpr uint32_t kRawFileBytes = uint32_t(kImageCells) * 3;   // 786432

// After a failed load the kept buffer is released, so the next load starts afresh.
bool RefuseRawFile() {
    gObjectFile.rawBuffer = std::vector<uint8_t>();
    return false;
}

}  // namespace

bool ApplyRawTexture(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < kRawFileBytes) return RefuseRawFile();
    // Bytes after the first 512 x 512 triples are ignored.
    const uint8_t* in = bytes.data();
    for (int k = 0; k < kImageCells; ++k, in += 3) {
        gMaterial.textureImage[k] = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16;
    }
    return true;
}

bool LoadRawTexture(const std::string& path) {
    // The buffer is kept between loads and grows only when a file is bigger than the last one.
    if (!ReadWholeFile(path, &gObjectFile.rawBuffer)) return RefuseRawFile();
    return ApplyRawTexture(gObjectFile.rawBuffer);
}
