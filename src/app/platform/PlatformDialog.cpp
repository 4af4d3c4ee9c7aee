// The native file-open dialog through zenity, started with an argument vector (never a shell).
#include "app/platform/PlatformInternal.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

bool ZenityOpenFile(const char* title, const FileFilter* filters, int filterCount, std::string* path) {
    std::vector<std::string> args = {"zenity", "--file-selection", std::string("--title=") + title};
    // zenity preselects the first filter given.
    for (int i = 0; i < filterCount; ++i)
        args.push_back(std::string("--file-filter=") + filters[i].name + " | " + filters[i].pattern);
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
        std::fprintf(stderr, "lumenar: zenity is not installed; the file dialog is treated as cancelled\n");
        return false;
    }
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
            std::fprintf(stderr, "lumenar: zenity could not be started; the file dialog is treated as cancelled\n");
        return false;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return false;
    *path = text;
    return true;
}
