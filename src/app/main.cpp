// Command line of lumenar: options, then the program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/App.h"
#include "app/Help.h"
#include "io/ObjectFiles.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"

namespace {

// Turns the command line into a RunOptions and hands it to RunProgram, whose result becomes the
// exit status. main reads the arguments once, left to right, and the first one it cannot accept
// ends the run through UsageError with status 2. --help and --version print and return 0 as soon
// as they are met, so arguments after them are not looked at. Rules that tie --export to other
// options are checked after the loop, so the order of the options does not matter to them.
const char kUsage[] =
    "usage: lumenar [OPTIONS] [OBJECT_FILE]\n"
    "  OBJECT_FILE      the first object (3DS, ASC, OBJ, PLY, STL, OFF, glTF/GLB, COLLADA); without it the\n"
    "                   file dialog asks\n"
    "  --headless       no window, no display needed\n"
    "  --screen WxH     display size to assume (default: the primary display; 1920x1080 when headless)\n"
    "  --frames N       quit after N main-loop iterations\n"
    "  --script FILE    queue the input events of FILE\n"
    "  --shot FILE.png  when the program quits, write the window's client area as a PNG\n"
    "  --seed N         use N wherever the program would seed its random generator from the clock\n"
    "  --threads N      render workers: 0 = every processor (default: 2 or 4 by draw mode, the line, node and\n"
    "                   float-flat modes on the main thread, nodes always; pictures are the same)\n"
    "  --stats          when the program quits, print vertices=V triangles=T edges=E bbox=...\n"
    "  --export OUT     no window: write OBJECT_FILE's object to OUT (.obj, .ply, .stl or .glb by its\n"
    "                   extension; binary PLY and STL), positions as the file holds them, then quit\n"
    "  -h, --help       this text\n"
    "  --version        the program's version\n";

int UsageError(const char* reason) {
    std::fprintf(stderr, "lumenar: %s (try --help)\n", reason);
    return 2;
}

// The whole text has to be a decimal number in [lo, hi], so "12x" and an empty argument are
// refused and *value is left alone. On overflow strtol gives LONG_MAX or LONG_MIN; even with a
// 32-bit long these lie outside the ranges of --frames and --seed.
bool ParseLong(const char* text, long lo, long hi, long* value) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v < lo || v > hi) return false;
    *value = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    RunOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // Moves i onto the value it returns, so the loop does not read that argument again as an
        // option. A following argument that starts with a dash is taken as the value too; null
        // means the line has ended.
        auto value = [&](const char*) -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (!std::strcmp(a, "-h") || !std::strcmp(a, "--help")) {
            std::fputs(kUsage, stdout);
            // This path returns without reaching RunProgram, so the table is reset here before the
            // key lines are asked for.
            ResetControlTable();
            std::fputs("\nKeys and buttons (script key names; \"mouse\": on the panel only):\n", stdout);
            for (const std::string& line : KeyTableLines()) std::printf("  %s\n", line.c_str());
            return 0;
        } else if (!std::strcmp(a, "--version")) {
            std::puts("lumenar 0.1.0");
            return 0;
        } else if (!std::strcmp(a, "--headless")) {
            options.headless = true;
        } else if (!std::strcmp(a, "--stats")) {
            options.stats = true;
        } else if (!std::strcmp(a, "--screen")) {
            const char* v = value(a);
            int w = 0, h = 0;
            char tail = 0;
            // The %c catches anything after the height: "1920x1080" converts two items,
            // "1920x1080p" three and "1920" one, so only a count of 2 is accepted.
            if (!v || std::sscanf(v, "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0)
                return UsageError("--screen needs WxH, for example 1920x1080");
            if (w < 404 || h < 104 || w > 16384 || h > 16384)
                return UsageError("--screen must be from 404x104 to 16384x16384");
            options.screenWidth = w;
            options.screenHeight = h;
        } else if (!std::strcmp(a, "--frames")) {
            const char* v = value(a);
            // The lower limit of 1 leaves 0 to mean that --frames was not given, which the
            // --export check after the loop relies on.
            if (!v || !ParseLong(v, 1, 2000000000L, &options.frames)) return UsageError("--frames needs a positive number");
        } else if (!std::strcmp(a, "--seed")) {
            const char* v = value(a);
            long seed = 0;
            // The upper limit is that of uint16_t, so the cast below keeps the number whole.
            if (!v || !ParseLong(v, 0, 65535, &seed)) return UsageError("--seed needs a number from 0 to 65535");
            options.haveSeed = true;
            options.seed = uint16_t(seed);
        } else if (!std::strcmp(a, "--threads")) {
            const char* v = value(a);
            long threads = 0;
            if (!v || !ParseLong(v, 0, kMaxRenderWorkers, &threads))
                return UsageError("--threads needs a number from 0 to 64");
            options.threads = int(threads);
        } else if (!std::strcmp(a, "--script")) {
            const char* v = value(a);
            if (!v) return UsageError("--script needs a file");
            options.scriptPath = v;
        } else if (!std::strcmp(a, "--shot")) {
            const char* v = value(a);
            if (!v) return UsageError("--shot needs a file");
            options.shotPath = v;
        } else if (!std::strcmp(a, "--export")) {
            const char* v = value(a);
            if (!v) return UsageError("--export needs a file");
            if (!options.exportPath.empty()) return UsageError("only one --export may be given");
            ExportKind kind;
            // Only the check of the extension matters here: kind is dropped and the path alone
            // goes into the options.
            if (!ExportKindOf(v, &kind)) return UsageError("--export writes .obj, .ply, .stl or .glb files");
            options.exportPath = v;
        } else if (a[0] == '-' && a[1] != 0) {
            std::string reason = std::string("unknown option ") + a;
            return UsageError(reason.c_str());
        } else {
            // A lone "-" lands here too, since the option test above wants a character after the
            // dash.
            if (!options.objectPath.empty()) return UsageError("only one object file may be given");
            options.objectPath = a;
        }
    }
    if (!options.exportPath.empty()) {
        if (options.objectPath.empty()) return UsageError("--export needs an object file to read");
        // --headless, --screen, --seed, --threads and --stats are accepted next to --export.
        if (!options.scriptPath.empty() || !options.shotPath.empty() || options.frames != 0)
            return UsageError("--export runs no frames: --script, --shot and --frames do not go with it");
    }
    return RunProgram(options);
}
