/*
 * Maps a key press to a virtual key code, a number that names a key by its place on the keyboard
 * rather than by what it types. Two routes lead there: the X11 scan code indexes an array built at
 * compile time from the evdev pairs, and the Qt key value is searched for in a keypad list and a
 * main list. The combined lookup tries the scan code first and turns to the Qt value when that
 * gives kNoKeyCode.
 */
#include "platform/input/KeyCodes.h"

#include <QtCore/qnamespace.h>

#include <array>
#include <utility>

namespace Platform {

namespace {

// X11 adds 8 to the kernel's evdev key codes.
constexpr uint32_t kX11ScanCodeOffset = 8;

// Evdev key code (linux/input-event-codes.h) to virtual key code.
constexpr std::pair<uint32_t, int32_t> kEvdevCodes[] = {
    {1, 53},    // Escape
    {2, 18},    {3, 19},   {4, 20},   {5, 21},   {6, 23},   {7, 22},   {8, 26},   {9, 28},   {10, 25}, {11, 29},
    {12, 27},   // minus
    {13, 24},   // equal
    {14, 51},   // backspace: the Delete key
    {15, 48},   // Tab
    {16, 12},   {17, 13},  {18, 14},  {19, 15},  {20, 17},  {21, 16},  {22, 32},  {23, 34},  {24, 31}, {25, 35},
    {26, 33},   // [
    {27, 30},   // ]
    {28, 36},   // Return
    {29, 59},   // left Control
    {30, 0},    {31, 1},   {32, 2},   {33, 3},   {34, 5},   {35, 4},   {36, 38},  {37, 40},  {38, 37},
    {39, 41},   // ;
    {40, 39},   // '
    {41, 50},   // `
    {42, 56},   // left Shift
    {43, 42},   // backslash
    {44, 6},    {45, 7},   {46, 8},   {47, 9},   {48, 11},  {49, 45},  {50, 46},
    {51, 43},   // ,
    {52, 47},   // .
    {53, 44},   // /
    {54, 60},   // right Shift
    {55, 67},   // keypad *
    {56, 58},   // left Alt: Option
    {57, 49},   // space
    {58, 57},   // Caps Lock
    {59, 122},  {60, 120}, {61, 99},  {62, 118}, {63, 96},  {64, 97},  {65, 98},  {66, 100}, {67, 101}, {68, 109},
    {69, 71},   // Num Lock: keypad Clear
    {71, 89},   {72, 91},  {73, 92},  // keypad 7 8 9
    {74, 78},   // keypad -
    {75, 86},   {76, 87},  {77, 88},  // keypad 4 5 6
    {78, 69},   // keypad +
    {79, 83},   {80, 84},  {81, 85},  {82, 82},  // keypad 1 2 3 0
    {83, 65},   // keypad .
    {86, 10},   // the ISO key beside left Shift
    {87, 103},  {88, 111}, // F11 F12
    {96, 76},   // keypad Enter
    {97, 62},   // right Control
    {98, 75},   // keypad /
    {100, 61},  // right Alt
    {102, 115}, // Home
    {103, 126}, // up
    {104, 116}, // Page Up
    {105, 123}, // left
    {106, 124}, // right
    {107, 119}, // End
    {108, 125}, // down
    {109, 121}, // Page Down
    {110, 114}, // Insert: Help
    {111, 117}, // Delete: forward delete
    {113, 74},  {114, 73}, {115, 72}, // mute, volume down, volume up
    {117, 81},  // keypad =
    {125, 55},  // left Meta: Command
    {126, 54},  // right Meta
    {183, 105}, {184, 107}, {185, 113}, {186, 106}, {187, 64}, {188, 79}, {189, 80}, {190, 90}, // F13 to F20
};

// Spreads the sparse pairs over a flat array, so a lookup is one index operation instead of a
// search.
constexpr std::array<int32_t, 256> MakeScanTable()
{
    std::array<int32_t, 256> table{};
    // Zero is a real code, that of Qt::Key_A, so slots without a key must be marked explicitly;
    // left at zero, an unknown key would read as A.
    for (int32_t& code : table)
        code = kNoKeyCode;
    // The offset moves an evdev code to its X11 slot: the pair {30, 0} fills slot 38. The highest
    // evdev code, 190, lands in slot 198; one above 247 would fall outside the array and fail to
    // compile. If two pairs had the same evdev code, the later would win.
    for (const auto& [evdev, code] : kEvdevCodes)
        table[evdev + kX11ScanCodeOffset] = code;
    return table;
}

constexpr std::array<int32_t, 256> kScanTable = MakeScanTable();

// Pairs a Qt key value with a virtual key code. Several keys may share one code, as Key_1 and
// Key_Exclam share 18, so a code does not lead back to a single key.
struct QtKeyCode {
    int key;
    int32_t code;
};

// By the US layout: shifted characters name the key they are typed on.
constexpr QtKeyCode kQtKeys[] = {
    {Qt::Key_A, 0},           {Qt::Key_S, 1},          {Qt::Key_D, 2},           {Qt::Key_F, 3},
    {Qt::Key_H, 4},           {Qt::Key_G, 5},          {Qt::Key_Z, 6},           {Qt::Key_X, 7},
    {Qt::Key_C, 8},           {Qt::Key_V, 9},          {Qt::Key_B, 11},          {Qt::Key_Q, 12},
    {Qt::Key_W, 13},          {Qt::Key_E, 14},         {Qt::Key_R, 15},          {Qt::Key_Y, 16},
    {Qt::Key_T, 17},          {Qt::Key_1, 18},         {Qt::Key_Exclam, 18},     {Qt::Key_2, 19},
    {Qt::Key_At, 19},         {Qt::Key_3, 20},         {Qt::Key_NumberSign, 20}, {Qt::Key_4, 21},
    {Qt::Key_Dollar, 21},     {Qt::Key_6, 22},         {Qt::Key_AsciiCircum, 22}, {Qt::Key_5, 23},
    {Qt::Key_Percent, 23},    {Qt::Key_Equal, 24},     {Qt::Key_Plus, 24},       {Qt::Key_9, 25},
    {Qt::Key_ParenLeft, 25},  {Qt::Key_7, 26},         {Qt::Key_Ampersand, 26},  {Qt::Key_Minus, 27},
    {Qt::Key_Underscore, 27}, {Qt::Key_8, 28},         {Qt::Key_Asterisk, 28},   {Qt::Key_0, 29},
    {Qt::Key_ParenRight, 29}, {Qt::Key_BracketRight, 30}, {Qt::Key_BraceRight, 30}, {Qt::Key_O, 31},
    {Qt::Key_U, 32},          {Qt::Key_BracketLeft, 33}, {Qt::Key_BraceLeft, 33}, {Qt::Key_I, 34},
    {Qt::Key_P, 35},          {Qt::Key_Return, 36},    {Qt::Key_L, 37},          {Qt::Key_J, 38},
    {Qt::Key_Apostrophe, 39}, {Qt::Key_QuoteDbl, 39},  {Qt::Key_K, 40},          {Qt::Key_Semicolon, 41},
    {Qt::Key_Colon, 41},      {Qt::Key_Backslash, 42}, {Qt::Key_Bar, 42},        {Qt::Key_Comma, 43},
    {Qt::Key_Less, 43},       {Qt::Key_Slash, 44},     {Qt::Key_Question, 44},   {Qt::Key_N, 45},
    {Qt::Key_M, 46},          {Qt::Key_Period, 47},    {Qt::Key_Greater, 47},    {Qt::Key_Tab, 48},
    {Qt::Key_Backtab, 48},    {Qt::Key_Space, 49},     {Qt::Key_QuoteLeft, 50},  {Qt::Key_AsciiTilde, 50},
    {Qt::Key_Backspace, 51},  {Qt::Key_Escape, 53},    {Qt::Key_Meta, 55},       {Qt::Key_Shift, 56},
    {Qt::Key_CapsLock, 57},   {Qt::Key_Alt, 58},       {Qt::Key_Control, 59},    {Qt::Key_Enter, 76},
    {Qt::Key_F1, 122},        {Qt::Key_F2, 120},       {Qt::Key_F3, 99},         {Qt::Key_F4, 118},
    {Qt::Key_F5, 96},         {Qt::Key_F6, 97},        {Qt::Key_F7, 98},         {Qt::Key_F8, 100},
    {Qt::Key_F9, 101},        {Qt::Key_F10, 109},      {Qt::Key_F11, 103},       {Qt::Key_F12, 111},
    {Qt::Key_F13, 105},       {Qt::Key_F14, 107},      {Qt::Key_F15, 113},       {Qt::Key_F16, 106},
    {Qt::Key_Insert, 114},    {Qt::Key_Help, 114},     {Qt::Key_Home, 115},      {Qt::Key_PageUp, 116},
    {Qt::Key_Delete, 117},    {Qt::Key_End, 119},      {Qt::Key_PageDown, 121},  {Qt::Key_Left, 123},
    {Qt::Key_Right, 124},     {Qt::Key_Down, 125},     {Qt::Key_Up, 126},
};

// The keypad's keys by the same Qt values as the main keys.
constexpr QtKeyCode kQtKeypadKeys[] = {
    {Qt::Key_Period, 65}, {Qt::Key_Asterisk, 67}, {Qt::Key_Plus, 69},  {Qt::Key_Clear, 71}, {Qt::Key_Slash, 75},
    {Qt::Key_Enter, 76},  {Qt::Key_Minus, 78},    {Qt::Key_Equal, 81}, {Qt::Key_0, 82},     {Qt::Key_1, 83},
    {Qt::Key_2, 84},      {Qt::Key_3, 85},        {Qt::Key_4, 86},     {Qt::Key_5, 87},     {Qt::Key_6, 88},
    {Qt::Key_7, 89},      {Qt::Key_8, 91},        {Qt::Key_9, 92},
};

// Scans the table from the front, so the first of two equal keys would count. The size is deduced
// from the array, which lets both key lists use it.
template <size_t N>
int32_t Find(const QtKeyCode (&table)[N], int key)
{
    for (const QtKeyCode& entry : table)
        if (entry.key == key)
            return entry.code;
    return kNoKeyCode;
}

} // namespace

int32_t VirtualKeyCodeFromScanCode(uint32_t scanCode)
{
    // The bound check covers codes of 256 and above; being unsigned, the code cannot be negative.
    // Scan code 9 is evdev 1 and gives 53, while slots 0 to 8 hold kNoKeyCode.
    return scanCode < kScanTable.size() ? kScanTable[scanCode] : kNoKeyCode;
}

int32_t VirtualKeyCodeFromQtKey(int qtKey, bool keypad)
{
    // The keypad list goes first, as its keys share Qt values with the main keys: Key_1 gives 83
    // with keypad set and 18 without. Keys it lacks, such as Key_Left, fall through to the main
    // list, here giving 123.
    if (keypad)
        if (const int32_t code = Find(kQtKeypadKeys, qtKey); code != kNoKeyCode)
            return code;
    return Find(kQtKeys, qtKey);
}

// The scan code wins because it does not change with the keyboard layout: scan code 24 gives 12
// whatever character the key types. The Qt value, read by the US layout, serves when the scan code
// is 0 or has no entry.
int32_t VirtualKeyCode(uint32_t scanCode, int qtKey, bool keypad)
{
    const int32_t code = VirtualKeyCodeFromScanCode(scanCode);
    // Compared with kNoKeyCode rather than tested for truth, since 0 is a valid result.
    return code != kNoKeyCode ? code : VirtualKeyCodeFromQtKey(qtKey, keypad);
}

} // namespace Platform
