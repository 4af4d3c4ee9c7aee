// ASC reader: takes the first object of an ASC text by its key words and the numbers after them.
#include "io/ObjectFiles.h"

#include <cstring>

namespace {

constexpr int kMaxIntegerDigits = 9;
constexpr uint16_t kMaxObjectCount = 65534;
constexpr int kMaxFractionDigits = 7;
// The search for a face's first corner starts this many bytes after the last digit of the face
// number, the search for each further corner this many after the last digit of the one before.
constexpr uint32_t kFirstCornerGap = 2;
constexpr uint32_t kNextCornerGap = 3;

constexpr long double kFractionScale[kMaxFractionDigits + 1] = {1.0L,   1e-1L, 1e-2L, 1e-3L,
                                                                1e-4L, 1e-5L, 1e-6L, 1e-7L};

// A text cursor: every search stops at the end, and a failed one leaves failed set.
struct TextCursor {
    const uint8_t* data;
    uint32_t size;
    uint32_t pos;
    bool failed;
};

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Moves past the next occurrence of the word.
void FindWord(TextCursor* text, const char* word) {
    if (text->failed) return;
    const uint32_t length = uint32_t(std::strlen(word));
    for (uint32_t at = text->pos; at < text->size && text->size - at >= length; ++at) {
        if (std::memcmp(text->data + at, word, length) == 0) {
            text->pos = at + length;
            return;
        }
    }
    text->failed = true;
}

// Moves to the next byte that begins a number: a digit, or with signs allowed also "-" or ".".
void FindNumberStart(TextCursor* text, bool signsAllowed) {
    if (text->failed) return;
    for (uint32_t at = text->pos; at < text->size; ++at) {
        const uint8_t c = text->data[at];
        if (IsDigit(c) || (signsAllowed && (c == '-' || c == '.'))) {
            text->pos = at;
            return;
        }
    }
    text->failed = true;
}

// Reads the digit run at pos. Only the first nine digits count; further digits are passed
// over with the run, so a long number never splits into two. Leaves pos after the run and
// gives the position of its last digit.
uint32_t ReadInteger(TextCursor* text, uint32_t* lastDigit) {
    uint32_t value = 0;
    int digits = 0;
    while (text->pos < text->size && IsDigit(text->data[text->pos])) {
        if (digits < kMaxIntegerDigits) value = value * 10 + uint32_t(text->data[text->pos] - '0');
        ++digits;
        ++text->pos;
    }
    *lastDigit = text->pos - 1;
    return value;
}

uint16_t ReadCount(TextCursor* text) {
    FindNumberStart(text, false);
    if (text->failed) return 0;
    uint32_t lastDigit;
    return uint16_t(ReadInteger(text, &lastDigit));
}

// Optional "-", digits, optional "." and digits, of which seven are used. No exponent.
float ReadCoordinate(TextCursor* text) {
    FindNumberStart(text, true);
    if (text->failed) return 0.0f;
    bool negative = false;
    if (text->data[text->pos] == '-') {
        negative = true;
        ++text->pos;
    }
    long double value = 0.0L;
    while (text->pos < text->size && IsDigit(text->data[text->pos])) {
        value = value * 10.0L + (text->data[text->pos] - '0');
        ++text->pos;
    }
    if (text->pos < text->size && text->data[text->pos] == '.') {
        ++text->pos;
        int k = 0;
        while (text->pos < text->size && IsDigit(text->data[text->pos])) {
            if (k < kMaxFractionDigits) {
                ++k;
                value += (text->data[text->pos] - '0') * kFractionScale[k];
            }
            ++text->pos;
        }
    }
    const float stored = float(value);
    return negative ? -stored : stored;
}

// Both passes: the counts, then (into the destinations when given) the vertices and faces.
// False when a key word or number is missing, the vertex count is 0, a count is 65535 or a corner
// index does not name a vertex.
bool ParseAsc(const uint8_t* data, uint32_t size, uint32_t* vertexCount, uint32_t* triangleCount,
              Vec3f* vertexOut, Triangle* triangleOut) {
    *vertexCount = 0;
    *triangleCount = 0;
    TextCursor text{data, size, 0, false};
    FindWord(&text, "Vertices");
    const uint16_t vertices = ReadCount(&text);
    FindWord(&text, "Face");
    const uint16_t faces = ReadCount(&text);
    // 0xFFFF is kept free in the 16-bit counts, as for 3DS files: a larger object could be read but
    // not saved as 3DS again.
    if (text.failed || vertices == 0 || vertices > kMaxObjectCount || faces > kMaxObjectCount) return false;

    FindWord(&text, "Vert");
    for (uint32_t k = 0; k < vertices && !text.failed; ++k) {
        FindWord(&text, "Vert");
        FindWord(&text, "X");
        const float x = ReadCoordinate(&text);
        FindWord(&text, "Y");
        const float y = ReadCoordinate(&text);
        FindWord(&text, "Z");
        const float z = ReadCoordinate(&text);
        if (vertexOut && !text.failed) vertexOut[k] = Vec3f{x, y, z};
    }

    FindWord(&text, "Face");
    for (uint32_t k = 0; k < faces && !text.failed; ++k) {
        FindWord(&text, "Face");
        FindNumberStart(&text, false);
        if (text.failed) break;
        uint32_t lastDigit;
        ReadInteger(&text, &lastDigit);   // the face's own number is not used
        uint16_t corners[3];
        for (int c = 0; c < 3; ++c) {
            const uint32_t gap = c == 0 ? kFirstCornerGap : kNextCornerGap;
            text.pos = lastDigit + gap < size ? lastDigit + gap : size;
            FindNumberStart(&text, false);
            if (text.failed) break;
            corners[c] = uint16_t(ReadInteger(&text, &lastDigit));
            if (corners[c] >= vertices) text.failed = true;
        }
        if (triangleOut && !text.failed) triangleOut[k] = Triangle{corners[0], corners[1], corners[2]};
    }
    if (text.failed) return false;
    *vertexCount = vertices;
    *triangleCount = faces;
    return true;
}

}  // namespace

bool CountAscObject(const uint8_t* data, uint32_t size, uint32_t* vertexCount, uint32_t* triangleCount) {
    return ParseAsc(data, size, vertexCount, triangleCount, nullptr, nullptr);
}

bool ReadAscObject(const uint8_t* data, uint32_t size, Vec3f* vertexOut, Triangle* triangleOut) {
    uint32_t vertexCount, triangleCount;
    return ParseAsc(data, size, &vertexCount, &triangleCount, vertexOut, triangleOut);
}
