// Desktop conveniences: dropped files and the screenshot key.
//
// Sections: drop | screenshot
#include "app/Desktop.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/Input.h"
#include "app/StripLine.h"
#include "app/platform/Platform.h"
#include "io/ObjectFiles.h"
#include "mesh/Prepare.h"
#include "mesh/Undo.h"

namespace {

// Extensions, lower case, of the files a drop takes as a texture.
const char* const kTextureExtensions[] = {".raw", ".png", ".jpg", ".jpeg", ".bmp", ".tga"};

std::string LowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The replacing drop also takes what only the first object file may be (an ASC file); a file with
// the 3DS mark that key N refused stays refused.
bool LoadAsFirstObject(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes) || (bytes.size() >= 2 && bytes[0] == 0x4D && bytes[1] == 0x4D)) return false;
    if (!LoadObjectFromBytes(std::move(bytes))) return false;
    PrepareMesh();
    return true;
}

}  // namespace

// ---- drop

bool IsTextureFileName(const std::string& path) {
    const std::string extension = LowerCase(std::filesystem::path(path).extension().string());
    for (const char* known : kTextureExtensions)
        if (extension == known) return true;
    return false;
}

void HandleDrop(bool shift) {
    std::string path;
    if (!PlatformTakeDroppedPath(&path)) return;
    const std::string name = FileNameOf(path);
    if (IsTextureFileName(path)) {
        if (LoadTextureFile(path)) ShowStripLine("texture " + name);   // a refused one has its message
        return;
    }
    const LoadMode mode = shift ? LoadMode::Merge : LoadMode::Replace;
    BeginMeshChange();   // both tries are one step of the undo list
    bool loaded = LoadObjectFile(path, mode);
    if (!loaded && mode == LoadMode::Replace) loaded = LoadAsFirstObject(path);
    EndMeshChange();
    if (loaded) ShowStripLine((shift ? "merged " : "opened ") + name);
    else ShowStripLine((shift ? "cannot merge " : "cannot open ") + name);
}

// ---- screenshot

std::string ScreenshotPath(const std::tm& localTime) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "lumenar-%Y%m%d-%H%M%S", &localTime);
    std::string path = std::string(stamp) + ".png";
    std::error_code error;
    for (int n = 2; n < 1000 && std::filesystem::exists(std::filesystem::symlink_status(path, error)); ++n)
        path = std::string(stamp) + "-" + std::to_string(n) + ".png";
    return path;
}

void WriteScreenshotKey() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string path = ScreenshotPath(local);
    ShowStripLine(PlatformWriteShot(path) ? "wrote " + path : "cannot write " + path);
}
