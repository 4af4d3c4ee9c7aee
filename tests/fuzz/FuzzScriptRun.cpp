// Fuzz target: a script driving up to 40 frames of the main loop from the start-up state. Shots are
// written to one file in the working folder, every dialog is answered and every drop made with the
// input itself, and the screenshot key's files are removed after each run.
#include "tests/fuzz/FuzzSession.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptItem> items;
    int badLine = 0;
    if (!ParseScript(text, &items, &badLine)) return 0;
    fuzz::RestoreStartUp();
    const std::string self = fuzz::WriteInput("script-input.3ds", data, size);
    for (ScriptItem& item : items) {
        if (item.kind == ScriptItemKind::Shot) item.text = fuzz::TheSession().folder + "/shot.png";
        if (item.kind == ScriptItemKind::Open || item.kind == ScriptItemKind::Drop) item.text = self;
        if (item.kind == ScriptItemKind::Wait) item.count = std::min(item.count, 40L);
    }
    SetButtonState(Button::Speed, Speed::Full);   // no pause between frames
    gApp.frameLimit = 40;
    LoadScript(std::move(items));
    while (MainLoopIteration()) fuzz::CheckMesh(false);
    fuzz::CheckMesh(false);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::TheSession().folder, error))
        if (entry.path().filename().string().rfind("lumenar-", 0) == 0) std::filesystem::remove(entry.path(), error);
    return 0;
}
