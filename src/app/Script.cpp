// Input scripts: parsing and the per-frame feeding of their events into the message queue.
#include "app/Script.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

ScriptState gScript;

namespace {

bool ParseKeyName(const std::string& name, uint16_t* key) {
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') { *key = uint16_t(name[0]); return true; }
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') { *key = uint16_t(name[0]); return true; }
    if (name.size() >= 2 && name[0] == 'F') {
        char* end = nullptr;
        long n = std::strtol(name.c_str() + 1, &end, 10);
        if (*end == 0 && n >= 1 && n <= 12) { *key = uint16_t(0x70 + n - 1); return true; }
    }
    static const struct { const char* name; uint16_t key; } named[] = {
        {"Space", 0x20}, {"Tab", 0x09}, {"Escape", 0x1B}, {"KP_Add", 0x6B}, {"KP_Subtract", 0x6D}};
    for (const auto& n : named)
        if (name == n.name) { *key = n.key; return true; }
    return false;
}

bool ParseNumber(std::istringstream& in, long lo, long hi, long* value) {
    std::string word;
    if (!(in >> word)) return false;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (end == word.c_str() || *end != 0 || v < lo || v > hi) return false;
    *value = v;
    return true;
}

bool ParseLine(const std::string& line, ScriptItem* item) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    *item = ScriptItem{ScriptItemKind::Event, WindowMessage{Message::None, 0, 0, 0}, 0, {}};
    static const struct { const char* verb; Message kind; } pointer[] = {
        {"down", Message::LeftDown}, {"up", Message::LeftUp}, {"move", Message::MouseMove},
        {"rdown", Message::RightDown}, {"rup", Message::RightUp}};
    for (const auto& p : pointer) {
        if (verb != p.verb) continue;
        long x, y;
        if (!ParseNumber(in, -32768, 32767, &x) || !ParseNumber(in, -32768, 32767, &y)) return false;
        item->message = WindowMessage{p.kind, 0, int16_t(x), int16_t(y)};
        std::string rest;
        return !(in >> rest);
    }
    std::string rest;
    if (verb == "key") {
        std::string name;
        if (!(in >> name) || !ParseKeyName(name, &item->message.key)) return false;
        item->kind = ScriptItemKind::KeyPress;
        return !(in >> rest);
    }
    if (verb == "wait") {
        item->kind = ScriptItemKind::Wait;
        return ParseNumber(in, 0, 1000000000L, &item->count) && !(in >> rest);
    }
    if (verb == "quit") {
        item->message = WindowMessage{Message::Quit, 0, 0, 0};
        return !(in >> rest);
    }
    if (verb == "cancel") {
        item->kind = ScriptItemKind::Cancel;
        return !(in >> rest);
    }
    if (verb == "shot" || verb == "open") {
        // The rest of the line, trimmed, is the path (it may contain blanks).
        std::string path;
        std::getline(in, path);
        size_t first = path.find_first_not_of(" \t\r");
        size_t last = path.find_last_not_of(" \t\r");
        if (first == std::string::npos) return false;
        item->text = path.substr(first, last - first + 1);
        item->kind = verb == "shot" ? ScriptItemKind::Shot : ScriptItemKind::Open;
        return true;
    }
    return false;
}

}  // namespace

void ResetScript() { gScript = ScriptState{}; }

bool ParseScript(const std::string& text, std::vector<ScriptItem>* items, int* badLine) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    items->clear();
    while (std::getline(in, line)) {
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        ScriptItem item;
        if (!ParseLine(line, &item)) { *badLine = number; return false; }
        items->push_back(item);
    }
    return true;
}

void LoadScript(std::vector<ScriptItem> items) {
    ResetScript();
    gScript.items = std::move(items);
    gScript.loaded = true;
    for (const ScriptItem& item : gScript.items) {
        if (item.kind == ScriptItemKind::Open) PlatformQueueDialogAnswer(item.text, false);
        if (item.kind == ScriptItemKind::Cancel) PlatformQueueDialogAnswer(std::string(), true);
    }
}

bool FeedScript() {
    if (gScript.waitRemaining > 0) { --gScript.waitRemaining; return true; }
    while (gScript.next < gScript.items.size()) {
        const ScriptItem& item = gScript.items[gScript.next++];
        switch (item.kind) {
        case ScriptItemKind::Open:
        case ScriptItemKind::Cancel:
            break;   // answered from the platform's dialog queue; takes no frame
        case ScriptItemKind::Shot:
            if (!PlatformWriteShot(item.text)) std::fprintf(stderr, "lumenar: cannot write %s\n", item.text.c_str());
            break;
        case ScriptItemKind::Wait:
            if (item.count > 0) { gScript.waitRemaining = item.count - 1; return true; }
            break;
        case ScriptItemKind::KeyPress:
            PlatformPostMessage(WindowMessage{Message::KeyDown, item.message.key, 0, 0});
            PlatformPostMessage(WindowMessage{Message::KeyUp, item.message.key, 0, 0});
            return true;
        case ScriptItemKind::Event:
            PlatformPostMessage(item.message);
            return true;
        }
    }
    return false;
}
