// Prints rows of the draw-mode table for the shell tools: number, tab, name without its padding.
//
//   print_draw_modes                  every mode
//   print_draw_modes --single-layer   the triangle modes drawn by their own filler in one pass
//   print_draw_modes --filled         the triangle modes drawn by their own filler, after at most a depth pre-pass
//   print_draw_modes --pictured       the triangle modes drawn by their own filler or threads, after any
//                                     pre-pass (the modes of the contact sheet)
#include <cstdio>
#include <cstring>
#include <string_view>

#include "pipeline/DrawModes.h"

namespace {

bool Triangles(const DrawModeInfo& m) { return m.route == Route::Triangles && DrawsItself(m); }

bool SingleLayer(const DrawModeInfo& m) { return Triangles(m) && m.prepass == Prepass::None; }

bool Filled(const DrawModeInfo& m) { return Triangles(m) && (m.prepass == Prepass::None || RegionPrepass(m.prepass)); }

}  // namespace

int main(int argc, char** argv) {
    bool singleLayer = false, filled = false, pictured = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--single-layer") == 0) {
            singleLayer = true;
        } else if (std::strcmp(argv[i], "--filled") == 0) {
            filled = true;
        } else if (std::strcmp(argv[i], "--pictured") == 0) {
            pictured = true;
        } else {
            std::fprintf(stderr, "usage: %s [--single-layer | --filled | --pictured]\n", argv[0]);
            return 2;
        }
    }
    for (int mode = 0; mode < kDrawModeCount; ++mode) {
        const DrawModeInfo& m = kDrawModes[mode];
        if (singleLayer && !SingleLayer(m)) continue;
        if (filled && !Filled(m)) continue;
        if (pictured && !Triangles(m)) continue;
        std::string_view name(m.name);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        std::printf("%d\t%.*s\n", mode, int(name.size()), name.data());
    }
    return 0;
}
