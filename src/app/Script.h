// Input scripts: one event per line, fed to the message queue one frame at a time.
#pragma once
#include <string>
#include <vector>
#include "app/platform/Platform.h"

enum class ScriptItemKind { Event, KeyPress, Wait, Shot, Open, Cancel, Drop };

struct ScriptItem {
    ScriptItemKind kind;
    WindowMessage message;   // Event; KeyPress uses message.key; Drop: key 1 with Shift held
    long count;              // Wait
    std::string text;        // Shot, Open and Drop paths
};

struct ScriptState {
    std::vector<ScriptItem> items;
    size_t next;
    long waitRemaining;
    bool loaded;
};

extern ScriptState gScript;

void ResetScript();
// The script name of a key ("F3", "KP_Add", "T"), or empty for a key that scripts cannot name.
std::string ScriptKeyName(uint16_t key);
// Parses the script text; on a line it cannot read returns false with its 1-based number and, when
// `expected` is given, what such a line must look like.
bool ParseScript(const std::string& text, std::vector<ScriptItem>* items, int* badLine,
                 std::string* expected = nullptr);
// What a script line of this verb must look like (for an unknown verb: the verbs there are).
std::string ScriptLineExpectation(const std::string& line);
// Installs parsed items: dialog answers go to the platform's answer queue in script order.
void LoadScript(std::vector<ScriptItem> items);
// Called when the message queue is empty at the end of a frame: posts the next event (a key press
// posts its down and up messages, a drop its Drop message), writes shots, counts waits. Returns false once exhausted.
bool FeedScript();
