// The virtual key codes by X11 scan code (the position on the keyboard) and,
// where an event has none, by Qt's key value in the US layout.

#include "platform/input/KeyCodes.h"

#include <QtCore/qnamespace.h>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// X11 scan code (as `xev` shows it on a US pc105 keyboard), Qt key, virtual key code.
struct KeyCase {
    const char* name;
    uint32_t scanCode;
    int qtKey;
    int32_t code;
};

constexpr KeyCase kKeys[] = {
    {"A", 38, Qt::Key_A, 0},          {"S", 39, Qt::Key_S, 1},
    {"D", 40, Qt::Key_D, 2},          {"F", 41, Qt::Key_F, 3},
    {"H", 43, Qt::Key_H, 4},          {"G", 42, Qt::Key_G, 5},
    {"Z", 52, Qt::Key_Z, 6},          {"X", 53, Qt::Key_X, 7},
    {"C", 54, Qt::Key_C, 8},          {"V", 55, Qt::Key_V, 9},
    {"B", 56, Qt::Key_B, 11},         {"Q", 24, Qt::Key_Q, 12},
    {"W", 25, Qt::Key_W, 13},         {"E", 26, Qt::Key_E, 14},
    {"R", 27, Qt::Key_R, 15},         {"Y", 29, Qt::Key_Y, 16},
    {"T", 28, Qt::Key_T, 17},         {"1", 10, Qt::Key_1, 18},
    {"2", 11, Qt::Key_2, 19},         {"3", 12, Qt::Key_3, 20},
    {"4", 13, Qt::Key_4, 21},         {"6", 15, Qt::Key_6, 22},
    {"5", 14, Qt::Key_5, 23},         {"=", 21, Qt::Key_Equal, 24},
    {"9", 18, Qt::Key_9, 25},         {"7", 16, Qt::Key_7, 26},
    {"-", 20, Qt::Key_Minus, 27},     {"8", 17, Qt::Key_8, 28},
    {"0", 19, Qt::Key_0, 29},         {"]", 35, Qt::Key_BracketRight, 30},
    {"O", 32, Qt::Key_O, 31},         {"U", 30, Qt::Key_U, 32},
    {"[", 34, Qt::Key_BracketLeft, 33}, {"I", 31, Qt::Key_I, 34},
    {"P", 33, Qt::Key_P, 35},         {"Return", 36, Qt::Key_Return, 36},
    {"L", 46, Qt::Key_L, 37},         {"J", 44, Qt::Key_J, 38},
    {"'", 48, Qt::Key_Apostrophe, 39}, {"K", 45, Qt::Key_K, 40},
    {";", 47, Qt::Key_Semicolon, 41}, {"\\", 51, Qt::Key_Backslash, 42},
    {",", 59, Qt::Key_Comma, 43},     {"/", 61, Qt::Key_Slash, 44},
    {"N", 57, Qt::Key_N, 45},         {"M", 58, Qt::Key_M, 46},
    {".", 60, Qt::Key_Period, 47},    {"Tab", 23, Qt::Key_Tab, 48},
    {"space", 65, Qt::Key_Space, 49}, {"`", 49, Qt::Key_QuoteLeft, 50},
    {"Backspace", 22, Qt::Key_Backspace, 51}, {"Escape", 9, Qt::Key_Escape, 53},
    {"F1", 67, Qt::Key_F1, 122},      {"F5", 71, Qt::Key_F5, 96},
    {"F12", 96, Qt::Key_F12, 111},    {"Home", 110, Qt::Key_Home, 115},
    {"Delete", 119, Qt::Key_Delete, 117}, {"left", 113, Qt::Key_Left, 123},
    {"right", 114, Qt::Key_Right, 124}, {"down", 116, Qt::Key_Down, 125},
    {"up", 111, Qt::Key_Up, 126},
};

} // namespace

TEST(KeyCodes, ScanCodeAndQtKeyNameTheSameKeyInTheUsLayout)
{
    for (const KeyCase& key : kKeys) {
        EXPECT_EQ(VirtualKeyCodeFromScanCode(key.scanCode), key.code) << key.name;
        EXPECT_EQ(VirtualKeyCodeFromQtKey(key.qtKey, false), key.code) << key.name;
        EXPECT_EQ(VirtualKeyCode(key.scanCode, key.qtKey, false), key.code) << key.name;
        EXPECT_EQ(VirtualKeyCode(0, key.qtKey, false), key.code) << key.name;
    }
}

TEST(KeyCodes, ThePositionWinsOverTheCharacterTyped)
{
    // French AZERTY: the key where US has A types Q; German QWERTZ swaps Y and Z.
    EXPECT_EQ(VirtualKeyCode(38, Qt::Key_Q, false), 0);
    EXPECT_EQ(VirtualKeyCode(24, Qt::Key_A, false), 12);
    EXPECT_EQ(VirtualKeyCode(29, Qt::Key_Z, false), 16);
    // Shifted characters name the key they are typed on.
    EXPECT_EQ(VirtualKeyCodeFromQtKey(Qt::Key_Greater, false), 47);
    EXPECT_EQ(VirtualKeyCodeFromQtKey(Qt::Key_Bar, false), 42);
}

TEST(KeyCodes, TheKeypadHasItsOwnCodes)
{
    struct {
        uint32_t scanCode;
        int qtKey;
        int32_t code;
    } keypad[] = {{90, Qt::Key_0, 82},   {87, Qt::Key_1, 83},     {80, Qt::Key_8, 91},
                  {104, Qt::Key_Enter, 76}, {82, Qt::Key_Minus, 78}, {91, Qt::Key_Period, 65}};
    for (const auto& key : keypad) {
        EXPECT_EQ(VirtualKeyCodeFromScanCode(key.scanCode), key.code) << key.scanCode;
        EXPECT_EQ(VirtualKeyCodeFromQtKey(key.qtKey, true), key.code) << key.scanCode;
    }
    // Keys the keypad lacks fall back to the main keys.
    EXPECT_EQ(VirtualKeyCodeFromQtKey(Qt::Key_A, true), 0);
}

TEST(KeyCodes, KeysOutsideTheTablesHaveNoCode)
{
    for (uint32_t scanCode : {0u, 1u, 7u, 255u, 256u, 100000u})
        EXPECT_EQ(VirtualKeyCodeFromScanCode(scanCode), kNoKeyCode) << scanCode;
    EXPECT_EQ(VirtualKeyCodeFromQtKey(Qt::Key_unknown, false), kNoKeyCode);
    EXPECT_EQ(VirtualKeyCodeFromQtKey(Qt::Key_Eacute, false), kNoKeyCode);
    // An unknown scan code leaves the Qt key to answer.
    EXPECT_EQ(VirtualKeyCode(255, Qt::Key_S, false), 1);
    EXPECT_EQ(VirtualKeyCode(0, Qt::Key_unknown, false), kNoKeyCode);
}
