// Fuzz target: the script parser. Every accepted line gives one item whose fields are in range;
// a refused script names a line that exists.
#include "tests/fuzz/FuzzSession.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptItem> items;
    int badLine = 0;
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    if (!ParseScript(text, &items, &badLine)) {
        FUZZ_CHECK(badLine >= 1 && size_t(badLine) <= lines);
        return 0;
    }
    FUZZ_CHECK(items.size() <= lines);
    for (const ScriptItem& item : items) {
        if (item.kind == ScriptItemKind::Wait) FUZZ_CHECK(item.count >= 0);
        if (item.kind == ScriptItemKind::Shot || item.kind == ScriptItemKind::Open) {
            FUZZ_CHECK(!item.text.empty());
            FUZZ_CHECK(item.text.find('\n') == std::string::npos);
            const char first = item.text.front(), last = item.text.back();
            FUZZ_CHECK(first != ' ' && first != '\t' && first != '\r' && last != ' ' && last != '\t' && last != '\r');
        }
    }
    return 0;
}
