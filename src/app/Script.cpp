// Input scripts: parsing and the per-frame feeding of their events into the message queue.
#include "app/Script.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "base/VirtualKey.h"

// Turns a script's text into a list of items and then plays them, one frame's worth per call.
// ParseScript hands each line that is not blank to ParseLine and gets the wording for a refused
// one from ScriptLineExpectation. LoadScript puts the finished list into gScript and queues the
// dialog answers at once; FeedScript then walks the list through gScript.next and posts the
// messages. LoadScript has to come first, since with an empty list FeedScript returns false
// straight away.
ScriptState gScript;

namespace {

// Script key names besides the letters and digits, which name themselves.
constexpr struct { const char* name; uint16_t key; } kKeyNames[] = {
    {"Space", VirtualKey::Space}, {"Tab", VirtualKey::Tab}, {"Escape", VirtualKey::Escape},
    {"Ctrl+Z", VirtualKey::Undo}, {"Ctrl+Y", VirtualKey::Redo}, {"KP_Add", VirtualKey::Add}, {"KP_Subtract", VirtualKey::Subtract},
    {"F1", VirtualKey::F1}, {"F2", VirtualKey::F2}, {"F3", VirtualKey::F3}, {"F4", VirtualKey::F4},
    {"F5", VirtualKey::F5}, {"F6", VirtualKey::F6}, {"F7", VirtualKey::F7}, {"F8", VirtualKey::F8},
    {"F9", VirtualKey::F9}, {"F10", VirtualKey::F10}, {"F11", VirtualKey::F11}, {"F12", VirtualKey::F12},
    {"PrintScreen", VirtualKey::PrintScreen}, {"?", VirtualKey::Question},
};

// A letter or digit uses its character code as the key code, so "T" gives 84; other names go
// through kKeyNames. The match is exact, so "t" and "f1" are refused and *key keeps its value.
bool ParseKeyName(const std::string& name, uint16_t* key) {
    const bool letter = name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z';
    const bool digit = name.size() == 1 && name[0] >= '0' && name[0] <= '9';
    if (letter || digit) { *key = uint16_t(name[0]); return true; }
    for (const auto& n : kKeyNames)
        if (name == n.name) { *key = n.key; return true; }
    return false;
}

// Takes the next blank-separated word and accepts it only if the whole word is a decimal number in
// [lo, hi]: for "12a" strtol stops at the "a", so it is refused. A number too big for long comes
// back as LONG_MAX or LONG_MIN, which lies outside the ranges used here. *value is written only on
// success.
bool ParseNumber(std::istringstream& in, long lo, long hi, long* value) {
    std::string word;
    if (!(in >> word)) return false;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (end == word.c_str() || *end != 0 || v < lo || v > hi) return false;
    *value = v;
    return true;
}

// Overwrites *item even when the line is refused, so the item counts only after true. A new verb
// needs its wording in ScriptLineExpectation as well.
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
        // These are the limits of int16_t, so the casts below lose nothing.
        if (!ParseNumber(in, -32768, 32767, &x) || !ParseNumber(in, -32768, 32767, &y)) return false;
        item->message = WindowMessage{p.kind, 0, int16_t(x), int16_t(y)};
        std::string rest;
        // Reading one more word has to fail, so "down 5 6 7" is refused.
        return !(in >> rest);
    }
    std::string rest;
    if (verb == "key") {
        std::string name;
        if (!(in >> name) || !ParseKeyName(name, &item->message.key)) return false;
        // message.kind stays None, because FeedScript builds the down and up messages from the key
        // alone.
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
    if (verb == "shot" || verb == "open" || verb == "drop" || verb == "drop-shift") {
        // The rest of the line, trimmed, is the path (it may contain blanks).
        std::string path;
        std::getline(in, path);
        // A carriage return counts as a blank, so a line with a CRLF ending does not leave one on
        // its path.
        size_t first = path.find_first_not_of(" \t\r");
        size_t last = path.find_last_not_of(" \t\r");
        if (first == std::string::npos) return false;
        item->text = path.substr(first, last - first + 1);
        item->kind = verb == "shot" ? ScriptItemKind::Shot : verb == "open" ? ScriptItemKind::Open : ScriptItemKind::Drop;
        // FeedScript turns this 1 back into the Shift flag of the drop.
        if (verb == "drop-shift") item->message.key = 1;
        return true;
    }
    return false;
}

}  // namespace

void ResetScript() { gScript = ScriptState{}; }

std::string ScriptKeyName(uint16_t key) {
    // Letters and digits name themselves.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, char(key));
    for (const auto& n : kKeyNames)
        if (n.key == key) return n.name;
    return {};
}

std::string ScriptLineExpectation(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    for (const char* p : {"down", "up", "move", "rdown", "rup"})
        if (verb == p) return verb + " X Y, with X and Y whole numbers from -32768 to 32767";
    if (verb == "key") {
        std::string names = "key NAME, with NAME one of A-Z, 0-9";
        for (const auto& n : kKeyNames) names += std::string(", ") + n.name;
        return names + " (names are case-sensitive)";
    }
    if (verb == "wait") return "wait N, with N a whole number of frames from 0 to 1000000000";
    if (verb == "quit" || verb == "cancel") return verb + " with nothing after it";
    if (verb == "shot" || verb == "open" || verb == "drop" || verb == "drop-shift") return verb + " PATH, with a path that is not empty";
    return "a line starting with down, up, move, rdown, rup, key, wait, quit, cancel, shot, open, drop or drop-shift";
}

// Stops at the first line it cannot read: the items before it stay in *items, and *badLine is set
// only in that case.
bool ParseScript(const std::string& text, std::vector<ScriptItem>* items, int* badLine, std::string* expected) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    items->clear();
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so the number matches the line in the script's
        // text.
        ++number;
        size_t hash = line.find('#');
        // The cut is made inside a path as well: "shot a#1.png" is parsed as "shot a".
        if (hash != std::string::npos) line.erase(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        ScriptItem item;
        if (!ParseLine(line, &item)) {
            *badLine = number;
            if (expected) *expected = ScriptLineExpectation(line);
            return false;
        }
        items->push_back(item);
    }
    return true;
}

void LoadScript(std::vector<ScriptItem> items) {
    ResetScript();
    gScript.items = std::move(items);
    gScript.loaded = true;
    // Answers for the whole script are queued now, not when FeedScript reaches their lines, so a
    // dialog can be answered by a line that stands after the key press that raises it.
    for (const ScriptItem& item : gScript.items) {
        if (item.kind == ScriptItemKind::Open) PlatformQueueDialogAnswer(item.text, false);
        if (item.kind == ScriptItemKind::Cancel) PlatformQueueDialogAnswer(std::string(), true);
    }
}

// Runs items until one uses up the frame. Shots, dialog answers and "wait 0" do not, so a shot is
// written in the same call as the event after it, but before that event is posted. Shots at the
// script's end are still written by the call that returns false.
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
            // This call is itself the first frame waited: "wait 3" stores 2, the next two calls
            // count that down, and the one after moves on.
            if (item.count > 0) { gScript.waitRemaining = item.count - 1; return true; }
            break;
        case ScriptItemKind::KeyPress:
            PlatformPostMessage(WindowMessage{Message::KeyDown, item.message.key, 0, 0});
            PlatformPostMessage(WindowMessage{Message::KeyUp, item.message.key, 0, 0});
            return true;
        case ScriptItemKind::Event:
            PlatformPostMessage(item.message);
            return true;
        case ScriptItemKind::Drop:
            PlatformPostDrop(item.text, item.message.key == 1);
            return true;
        }
    }
    return false;
}
