// The native file-open dialog and the fallback error box through zenity, started with an argument
// vector (never a shell).
#include "app/platform/PlatformInternal.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs zenity with args (without the program name), collects its standard output and waits for it.
// Returns false when it could not be started; *exitStatus is -1 when it did not exit normally.
bool RunZenity(std::vector<std::string> args, std::string* output, int* exitStatus) {
    args.insert(args.begin(), "zenity");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid;
    int failed = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed) {
        close(out[0]);
        return false;
    }
    char buffer[512];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) output->append(buffer, size_t(got));
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The shell's "command not found" status: posix_spawnp may start a child that then fails to exec.
    return *exitStatus != 127;
}

}  // namespace

std::string CaseBlindPattern(const char* pattern) {
    std::string out;
    for (const char* c = pattern; *c; ++c) {
        const char lower = char(std::tolower(static_cast<unsigned char>(*c)));
        const char upper = char(std::toupper(static_cast<unsigned char>(*c)));
        if (lower == upper) {
            out += *c;
        } else {
            out += '[';
            out += lower;
            out += upper;
            out += ']';
        }
    }
    return out;
}

bool ZenityOpenFile(const char* title, const FileFilter* filters, int filterCount, std::string* path) {
    std::vector<std::string> args = {"--file-selection", std::string("--title=") + title};
    // zenity preselects the first filter given; its patterns match case-sensitively, so each
    // letter is given in both cases (KNOT.3DS is shown under "*.3ds").
    for (int i = 0; i < filterCount; ++i)
        args.push_back(std::string("--file-filter=") + filters[i].name + " | " + CaseBlindPattern(filters[i].pattern));
    std::string text;
    int status = 0;
    if (!RunZenity(std::move(args), &text, &status)) {
        std::fprintf(stderr, "lumenar: zenity could not be started; the file dialog is treated as cancelled\n");
        return false;
    }
    if (status != 0) return false;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return false;
    *path = text;
    return true;
}

bool ZenityErrorBox(const char* text) {
    // zenity exits 0 for its OK button. It exits 1 both when it cannot open the display and when the box
    // is closed without the button, so 1 counts as not shown: at worst the window repeats the message.
    std::string ignored;
    int status = 0;
    return RunZenity({"--error", "--no-markup", "--title=", std::string("--text=") + text}, &ignored, &status) &&
           status == 0;
}
