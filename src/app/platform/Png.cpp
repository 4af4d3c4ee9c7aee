// Minimal PNG writer for screenshots: 8-bit RGB, filter 0, zlib-compressed image data.
#include "app/platform/PlatformInternal.h"

#include <zlib.h>
#include <cstdio>
#include <vector>

namespace {

// Builds the whole PNG in memory and writes it to disk in one go, so a failed compression leaves
// no file behind. WritePng turns the pixels into rows of bytes, compresses them and wraps header,
// data and end mark with PutChunk, which relies on PutU32 for the high-byte-first numbers PNG
// requires.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24)); out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8)); out.push_back(uint8_t(v));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    PutU32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers type and data but not the length. start is an index because the inserts
    // may move the vector's storage.
    uLong crc = crc32(0L, out.data() + start, uInt(out.size() - start));
    PutU32(out, uint32_t(crc));
}

}  // namespace

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height) {
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (1 + 3 * size_t(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[size_t(y) * width + x];
            raw.push_back(uint8_t(p >> 16)); raw.push_back(uint8_t(p >> 8)); raw.push_back(uint8_t(p));
        }
    }
    // The worst-case size goes in; compress2 replaces it with the real one, to which packed is
    // then cut.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) return false;
    packed.resize(packedSize);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutU32(header, uint32_t(width));
    PutU32(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});   // 8-bit, RGB, deflate, filter 0, no interlace
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose stands first so that it runs even after a short write; it also reports errors from
    // flushing buffered bytes.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}
