// Test helper: runs the lumenar binary and reads back the PNG shots it writes (decoded by the
// program's own image reader).
#pragma once
#include <sys/wait.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/platform/Platform.h"
#include "io/ObjectFiles.h"

struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0x00RRGGBB
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

inline bool ReadShot(const std::string& path, Shot* shot) {
    std::vector<uint8_t> file;
    return ReadWholeFile(path, &file) && file.size() > 8 && file[1] == 'P' && file[2] == 'N' && file[3] == 'G' &&
           PlatformDecodeImage(file, false, 1 << 15, &shot->pixels, &shot->width, &shot->height);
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
