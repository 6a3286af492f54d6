#pragma once
// The platform's virtual key codes, the ANSI key codes of the original
// desktop's keyboard events, which name keys by their place on the keyboard
// and not by the character they type. Under X11 they come from the event's
// scan code (the evdev code + 8), so a French or German layout plays the
// same keys; where an event has no scan code (the offscreen platform, other
// windowing systems) they come from Qt's key value, by the US layout.

#include <cstdint>

namespace Platform {

constexpr int32_t kNoKeyCode = -1;

// A few codes the program's key handlers name.
enum VirtualKeyCode : int32_t {
    kKeyCodeA = 0,
    kKeyCodeS = 1,
    kKeyCodeZ = 6,
    kKeyCodeReturn = 36,
    kKeyCodeBackslash = 42,
    kKeyCodeTab = 48,
    kKeyCodeSpace = 49,
    kKeyCodeDelete = 51,
    kKeyCodeEscape = 53,
    kKeyCodeKeypadEnter = 76,
    kKeyCodeLeftArrow = 123,
    kKeyCodeRightArrow = 124,
    kKeyCodeDownArrow = 125,
    kKeyCodeUpArrow = 126,
};

// Modifier flags as the original desktop's key events carry them.
constexpr uint32_t kShiftKeyFlag = 1u << 17;
constexpr uint32_t kControlKeyFlag = 1u << 18;
constexpr uint32_t kOptionKeyFlag = 1u << 19;
constexpr uint32_t kCommandKeyFlag = 1u << 20;

// The code of an X11 scan code; kNoKeyCode for 0 and for keys the table lacks.
int32_t VirtualKeyCodeFromScanCode(uint32_t scanCode);
// The code of a Qt::Key value; `keypad` picks the keypad's digits and signs.
int32_t VirtualKeyCodeFromQtKey(int qtKey, bool keypad);
// The scan code's answer where it has one, else the Qt key's.
int32_t VirtualKeyCode(uint32_t scanCode, int qtKey, bool keypad);

} // namespace Platform
