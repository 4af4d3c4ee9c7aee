// Prints rows of the draw-mode table for the shell tools: number, tab, name without its padding.
//
//   print_draw_modes                  every mode
//   print_draw_modes --single-layer   the triangle modes drawn by their own filler in one pass
#include <cstdio>
#include <cstring>
#include <string_view>

#include "pipeline/DrawModes.h"

namespace {

bool SingleLayer(const DrawModeInfo& m) {
    return m.route == Route::Triangles && DrawsItself(m) && m.prepass == Prepass::None;
}

}  // namespace

int main(int argc, char** argv) {
    bool singleLayer = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--single-layer") == 0) {
            singleLayer = true;
        } else {
            std::fprintf(stderr, "usage: %s [--single-layer]\n", argv[0]);
            return 2;
        }
    }
    for (int mode = 0; mode < kDrawModeCount; ++mode) {
        const DrawModeInfo& m = kDrawModes[mode];
        if (singleLayer && !SingleLayer(m)) continue;
        std::string_view name(m.name);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        std::printf("%d\t%.*s\n", mode, int(name.size()), name.data());
    }
    return 0;
}
