// Test helper: runs the lumenar binary and reads back the PNG shots it writes (our own writer's
// subset: 8-bit RGB, filter 0).
#pragma once
#include <sys/wait.h>
#include <zlib.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0x00RRGGBB
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

inline uint32_t ReadBigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

inline bool ReadShot(const std::string& path, Shot* shot) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 33) return false;
    std::vector<uint8_t> packed;
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t length = ReadBigEndian(&file[at]);
        std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        if (at + 12 + length > file.size()) return false;
        const uint8_t* data = &file[at + 8];
        if (type == "IHDR") { shot->width = int(ReadBigEndian(data)); shot->height = int(ReadBigEndian(data + 4)); }
        if (type == "IDAT") packed.insert(packed.end(), data, data + length);
        at += 12 + length;
    }
    uLongf rawSize = uLongf(shot->height) * (1 + 3 * uLongf(shot->width));
    std::vector<uint8_t> raw(rawSize);
    if (uncompress(raw.data(), &rawSize, packed.data(), uLong(packed.size())) != Z_OK) return false;
    shot->pixels.resize(size_t(shot->width) * shot->height);
    for (int y = 0; y < shot->height; ++y) {
        const uint8_t* row = &raw[size_t(y) * (1 + 3 * size_t(shot->width))];
        if (row[0] != 0) return false;
        for (int x = 0; x < shot->width; ++x)
            shot->pixels[size_t(y) * shot->width + x] = uint32_t(row[1 + 3 * x]) << 16 | uint32_t(row[2 + 3 * x]) << 8 | row[3 + 3 * x];
    }
    return true;
}

// Runs lumenar headless with a script; returns its exit status.
inline int RunLumenar(const std::string& arguments, const std::string& script, const std::string& scriptPath) {
    if (!script.empty()) {
        std::ofstream(scriptPath) << script;
    }
    std::string command = std::string(LUMENAR_BINARY) + " --headless " + arguments + " 2>/dev/null >/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
