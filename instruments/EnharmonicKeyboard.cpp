/*
 * Builds five octaves of split keys from a seven-column table and finds them again by spelled
 * pitch. CreateKeys must run before a lookup can succeed, because KeyForPitch searches the list it
 * fills. A note number is first turned into a spelling, by the current song when there is one and
 * by DefaultSpelling otherwise, and then takes the same path.
 */
#include "instruments/EnharmonicKeyboard.h"

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "instruments/Key.h"

#include <algorithm>
#include <string>

namespace CantavoCore {

namespace {

constexpr float kColumnWidth = 47;
constexpr float kBlackWidth = 27;

// One column of the keyboard (F G A B C D E) with its spellings at octave
// group 0 and its images' names; a column without a black key has 0 there.
struct Column {
    int32_t upper;
    int32_t natural;
    int32_t lower;
    int32_t blackSharp;
    int32_t blackFlat;
    float blackLeft;
    const char* upperName;
    const char* naturalName;
    const char* lowerName;
};

// A sharp adds 1 to a spelled pitch and a flat takes 1 away. Neighbouring letters lie 8 apart, or
// 7 from E to F and from B to C, so an octave is 5 * 8 + 2 * 7 = 54. F is 41, so F sharp is 42,
// while G flat is 49 - 1 = 48.
constexpr Column kColumns[7] = {
    {35, 41, 47, 42, 48, 25, "Es", "F", "Gbb"},
    {43, 49, 55, 50, 56, 34, "Fx", "G", "Abb"},
    {51, 57, 63, 58, 64, 42, "Gx", "A", "Bbb"},
    {59, 65, 71, 0, 0, 0, "Ax", "B", "Cb"},
    {66, 72, 78, 73, 79, 31, "Bs", "C", "Dbb"},
    {74, 80, 86, 81, 87, 38, "Cx", "D", "Ebb"},
    {82, 88, 94, 0, 0, 0, "Dx", "E", "Fb"},
};

std::string WhiteImage(const char* spelling, bool down)
{
    return std::string("enharmonicwhite") + spelling + (down ? "down" : "") + ".pdf";
}

} // namespace

EnharmonicKeyboard::EnharmonicKeyboard()
{
    // The piano's sound settings stand; the keys are its own, at scale 1
    // whatever the view's width.
    kind = 1;
    labelStyle = 0;
    octaveCount = 5;
    octave = 2;
    imageScale = 1.0f;
    type = 307;
    lowestKey = kLowestSpelledPitch;
}

void EnharmonicKeyboard::CreateKeys()
{
    DeleteKeys();
    octaveCount = 5;
    imageScale = 1.0f;
    lowestKey = kLowestSpelledPitch;
    auto add = [&](Key* key, bool black) {
        (black ? blackKeys : whiteKeys).push_back(key);
        keysByNumber.push_back(key);
        // Ends as the pitch of the last key added, which is the highest: F flat in the last
        // column, 94 + 54 * 4 = 310.
        m_highestSpelledPitch = key->spelledPitch;
    };
    for (int32_t i = 0; i < octaveCount * 7; ++i) {
        const Column& c = kColumns[i % 7];
        const int32_t shift = 54 * (i / 7);
        const float x = kColumnWidth * static_cast<float>(i);
        auto white = [&](int32_t pitch, const char* name, float top, float bottom) {
            add(new EnharmonicKey(WhiteImage(name, false).c_str(), WhiteImage(name, true).c_str(), pitch + shift, this,
                                  {x, top}, {x + kColumnWidth, bottom}, 1.0f),
                false);
        };
        // A black key reaches into the next column: the one beside F spans x 25 to 52, while its
        // column is 47 wide.
        auto black = [&](int32_t pitch, const char* name, float top, float bottom) {
            const std::string up = std::string("enharmonicblack") + name + ".pdf";
            const std::string down = std::string("enharmonicblack") + name + "down.pdf";
            add(new EnharmonicKey(up.c_str(), down.c_str(), pitch + shift, this, {x + c.blackLeft, top},
                                  {x + c.blackLeft + kBlackWidth, bottom}, 1.0f),
                true);
        };
        white(c.upper, c.upperName, 175, 217);
        white(c.natural, c.naturalName, 0, 175);
        if (c.blackSharp)
            black(c.blackSharp, "s", 0, 65);
        white(c.lower, c.lowerName, 217, 259);
        if (c.blackFlat)
            black(c.blackFlat, "b", 65, 130);
    }
    ::SetKeyboardObject(this);
}

// Note 60 gives base 5 * 54 - 108 = 162 and slot 18, so pitch 180, the C of the third octave group
// (72 + 108). The double modulo keeps the slot index within 0 to 11 for a negative note.
int32_t EnharmonicKeyboard::DefaultSpelling(int32_t note)
{
    static constexpr int32_t kSlots[12] = {18, 19, 26, 33, 34, 41, 42, 49, 50, 57, 64, 65};
    const int32_t base = note < 25 ? 0 : std::max(note / 12, 2) * 54 - 108;
    return base + kSlots[((note % 12) + 12) % 12];
}

Key* EnharmonicKeyboard::KeyForNoteNumber(int32_t note, int32_t mode)
{
    int32_t pitch = DefaultSpelling(note);
    if (Song* song = ::GetCurrentSong())
        pitch = song->PitchFromMidiNote(note);
    return KeyForPitch(pitch, mode);
}

Key* EnharmonicKeyboard::KeyForPitch(int32_t pitch, int32_t)
{
    if (pitch < lowestKey || pitch > m_highestSpelledPitch)
        return nullptr;
    // The keys are not in pitch order (35, 41, 42, 47, 48, then 43), so the search is linear. A
    // pitch in a gap, such as 44, has no key.
    for (Key* key : keysByNumber)
        if (key->spelledPitch == pitch)
            return key;
    return nullptr;
}

int32_t EnharmonicKeyboard::LowestNoteShown() const
{
    return keysByNumber.empty() ? octave * 12 + 5 : keysByNumber.front()->NoteNumber(octave);
}

int32_t EnharmonicKeyboard::HighestNoteShown() const
{
    return keysByNumber.empty() ? octave * 12 + 64 : keysByNumber.back()->NoteNumber(octave);
}

} // namespace CantavoCore
