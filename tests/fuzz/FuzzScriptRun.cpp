// Fuzz target: a script driving up to 40 frames of the main loop from the start-up state. Shots are
// written to one file in the working folder and every dialog is answered with the input itself.
#include "tests/fuzz/FuzzSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptItem> items;
    int badLine = 0;
    if (!ParseScript(text, &items, &badLine)) return 0;
    fuzz::RestoreStartUp();
    const std::string self = fuzz::WriteInput("script-input.3ds", data, size);
    for (ScriptItem& item : items) {
        if (item.kind == ScriptItemKind::Shot) item.text = fuzz::TheSession().folder + "/shot.png";
        if (item.kind == ScriptItemKind::Open) item.text = self;
        if (item.kind == ScriptItemKind::Wait) item.count = std::min(item.count, 40L);
    }
    SetButtonState(Button::Speed, Speed::Full);   // no pause between frames
    gApp.frameLimit = 40;
    LoadScript(std::move(items));
    while (MainLoopIteration()) fuzz::CheckMesh(false);
    fuzz::CheckMesh(false);
    return 0;
}
