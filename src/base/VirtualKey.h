// Virtual-key codes: the one name of every key the program reads, shared by the control table, the
// window procedure, the script key names and the platform's key map. Includes no project header.
#pragma once
#include <cstdint>

// Letters and digits are their upper-case characters: 'M', 'T', '0'.
namespace VirtualKey {
constexpr uint16_t Tab = 0x09, Escape = 0x1B, Space = 0x20;
constexpr uint16_t PrintScreen = 0x2C;
constexpr uint16_t Question = '?';   // the '?' key (Shift+/ on most layouts); no button carries it
constexpr uint16_t ImeOn = 0x16;   // sent by no ordinary key; "NextM edit" carries it
// Ctrl+Z and Ctrl+Y arrive as the control characters they type, so they never press the letter's
// button.
constexpr uint16_t Undo = 0x1A, Redo = 0x19;
constexpr uint16_t Add = 0x6B, Subtract = 0x6D;   // keypad + and -
constexpr uint16_t F1 = 0x70, F2 = 0x71, F3 = 0x72, F4 = 0x73, F5 = 0x74, F6 = 0x75;
constexpr uint16_t F7 = 0x76, F8 = 0x77, F9 = 0x78, F10 = 0x79, F11 = 0x7A, F12 = 0x7B;
// F1 to F12 are consecutive codes.
constexpr uint16_t Function(int n) { return uint16_t(F1 + n - 1); }
static_assert(Function(12) == F12);
}  // namespace VirtualKey
