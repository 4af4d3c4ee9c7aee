// Renders the program's icon: the bundled sample object in a shaded draw mode, headless, through the
// program's own start-up and main loop; the square render area is halved by 2 x 2 averages and
// written as a PNG.
//
//   make_icon OBJECT_FILE OUT.png
#include <cstdio>
#include <vector>

#include "app/App.h"
#include "app/Script.h"
#include "app/platform/Platform.h"
#include "app/platform/PlatformInternal.h"
#include "pipeline/FrameBuffers.h"

namespace {

constexpr int kRenderSize = 512;    // a display of 912 x 612 gives a 512 x 512 render area
constexpr int kIconSize = kRenderSize / 2;
// The spin is stopped after a few frames, in the start-up draw mode (Phong shading with the texture).
constexpr const char* kEvents = "wait 12\nkey F11\nwait 2\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OBJECT_FILE OUT.png\n", argv[0]);
        return 2;
    }
    std::vector<ScriptItem> script;
    int badLine = 0;
    if (!ParseScript(kEvents, &script, &badLine) || !PlatformInit(true)) return 1;
    InitFrameBuffers(kRenderSize + 400, kRenderSize + 100);
    if (!PlatformOpenWindow(gFrame.screenWidth, gFrame.screenHeight + kRenderTop, "Lumenar SSE3")) return 1;
    RunOptions options;
    options.headless = true;
    options.haveSeed = true;
    options.seed = 1;
    options.objectPath = argv[1];
    gApp = AppState{};
    LoadScript(std::move(script));
    if (!StartUp(options)) return 1;
    while (MainLoopIteration()) {}

    std::vector<uint32_t> icon(size_t(kIconSize) * kIconSize);
    const uint32_t* picture = gFrame.screenBuffer;
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) {
            uint32_t sum[3] = {0, 0, 0};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const uint32_t p = picture[size_t(2 * y + dy) * gFrame.renderWidth + 2 * x + dx];
                    for (int c = 0; c < 3; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                }
            icon[size_t(y) * kIconSize + x] = ((sum[2] + 2) / 4) << 16 | ((sum[1] + 2) / 4) << 8 | (sum[0] + 2) / 4;
        }
    const bool written = WritePng(argv[2], icon.data(), kIconSize, kIconSize);
    FreeFrameBuffers();
    PlatformShutdown();
    if (!written) std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
    return written ? 0 : 1;
}
