// Reading a typed chord name: a letter name (Cm7) or a roman numeral with
// figures (V6/5) read in the key at the symbol's beat.

#include "core/items/chords/ChordObject.h"

#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"

#include <string>

namespace CantavoCore {

namespace {

constexpr wchar_t kDegreeSign = 0x00B0;
constexpr wchar_t kHalfDiminishedSign = 0x00F8;

// The key in force at the symbol's beat. Songs do not answer that yet, so
// every name is read in C major, as for a symbol without a song.
KeyDefinition KeyAtSymbol(const ChordObject&)
{
    return KeyDefinition{};
}

int LetterNameType(wchar_t t, wchar_t t2, bool rootIsAOrB)
{
    switch (t) {
    case L'+':
    case L'a':
        return 4;
    case L'6':
        return 8;
    case L'7':
        return 5;
    case L'd':
        return 3;
    case L's':
        return 15;
    case L'M':
        if (rootIsAOrB)
            return 1;
        return t2 == L'6' ? 8 : t2 == L'7' ? 9 : 1;
    case L'm':
        return t2 == L'a' ? 1 : t2 == L'7' ? 6 : t2 == L'6' ? 12 : 2;
    default:
        return 1;
    }
}

int NumeralDegree(const std::wstring& numeral)
{
    static const wchar_t* const kNumerals[7] = {L"I", L"II", L"III", L"IV", L"V", L"VI", L"VII"};
    std::wstring upper = numeral;
    for (wchar_t& c : upper)
        c = c == L'i' ? L'I' : c == L'v' ? L'V' : c;
    for (int d = 0; d < 7; ++d) {
        if (upper == kNumerals[d])
            return d + 1;
    }
    return 0;
}

} // namespace

void ChordObject::ParseName()
{
    std::wstring name;
    for (int i = 0; i < 7 && uniName[i] != 0; ++i)
        name += static_cast<wchar_t>(uniName[i]);
    const int len = static_cast<int>(name.size());
    if (len == 0)
        return;
    auto at = [&](int i) -> wchar_t { return i >= 0 && i < len ? name[i] : 0; };

    const wchar_t c0 = name[0];
    const bool upperLetter = c0 >= L'A' && c0 <= L'G';
    const bool lowerLetter = c0 >= L'a' && c0 <= L'g';
    if (upperLetter || lowerLetter) {
        const int letter = (upperLetter ? c0 - L'A' : c0 - L'a'); // A 0 ... G 6
        int rootCode = NaturalSlotOfLetter(letter);
        int t = 1;
        if (at(1) == L'#') {
            ++rootCode;
            t = 2;
        } else if (at(1) == L'b') {
            --rootCode;
            t = 2;
        }
        chordType = static_cast<int16_t>(LetterNameType(at(t), at(t + 1), letter <= 1));
        inversion = 0;
        RealizePitches(rootCode);
        return;
    }

    if (c0 != L'I' && c0 != L'V' && c0 != L'i' && c0 != L'v')
        return;
    const bool upper = c0 == L'I' || c0 == L'V';
    int end = 0;
    while (end < len && (upper ? (name[end] == L'I' || name[end] == L'V') : (name[end] == L'i' || name[end] == L'v')))
        ++end;
    const int degree = NumeralDegree(name.substr(0, end));
    if (degree == 0)
        return;
    wchar_t sign = 0;
    if (at(end) == kDegreeSign || at(end) == kHalfDiminishedSign) {
        if (upper || (degree != 2 && degree != 7))
            return; // degree signs belong to ii and vii only
        sign = at(end);
        ++end;
    }

    // Figures: inversion and whether a seventh is asked for.
    const wchar_t f0 = at(end);
    const wchar_t f2 = at(end + 2);
    const bool numeralAloneIsI = (degree == 1);
    const bool slashBetween = at(end + 1) == L'/';
    int inv = 0;
    bool seventh = false;
    bool majorSeventhMark = false;
    if (f0 == 0) {
        inv = 0;
    } else if (f0 == L'6' && end + 1 == len) {
        inv = 1;
    } else if (f0 == L'6' && f2 == L'4' && (!numeralAloneIsI || slashBetween)) {
        inv = 2;
    } else if (f0 == L'7') {
        seventh = true;
    } else if (f0 == L'6' && f2 == L'5' && (!numeralAloneIsI || slashBetween)) {
        inv = 1;
        seventh = true;
    } else if (f0 == L'4' && f2 == L'3') {
        inv = 2;
        seventh = true;
    } else if (f0 == L'4' && f2 == L'2') {
        inv = 3;
        seventh = true;
    } else if (f0 == L'M' && degree == 1 && upper) {
        majorSeventhMark = true;
    } else {
        return;
    }

    const KeyDefinition key = KeyAtSymbol(*this);
    const int tonic = PitchSlot(GetKeyTonic(&key));
    uint16_t scale[12] = {};
    scale[0] = static_cast<uint16_t>(tonic);
    FillScaleFromTonic(key.scale, scale);
    int d[8] = {};
    for (int i = 0; i < 7; ++i)
        d[i + 1] = PitchSlot(scale[i]);
    const int s = PitchSlot(tonic - 8);
    const int l = PitchSlot(tonic - 15);

    int type = 0;
    int rootCode = d[degree];
    if (upper) {
        static constexpr int kSeventh[8] = {0, 9, 5, 5, 9, 5, 0, 5};
        int seventhType = kSeventh[degree];
        if (degree == 6)
            seventhType = d[6] == l ? 5 : 9;
        if (degree == 7)
            rootCode = key.scale == kScaleMajor ? d[7] : s;
        type = majorSeventhMark ? 9 : (seventh ? seventhType : 1);
    } else {
        if (degree == 7)
            rootCode = key.scale == kScaleMajor ? d[7] : PitchSlot(s + 1);
        if (sign == kDegreeSign) {
            type = seventh ? 7 : 3;
        } else if (sign == kHalfDiminishedSign) {
            type = seventh ? 11 : 3;
            if (f0 == L'6' && inv == 1 && !seventh)
                type = 11; // the half-diminished chord with 6 is the seventh's first inversion
        } else if (degree == 7) {
            if (f0 == L'7')
                return; // vii7 is not a chord of this system
            type = seventh ? 6 : 2;
            if (f0 == L'6' && inv == 1 && !seventh)
                type = 6;
        } else {
            type = seventh ? 6 : 2;
        }
    }
    chordType = static_cast<int16_t>(type);
    inversion = static_cast<uint8_t>(inv);
    RealizePitches(rootCode);
}

} // namespace CantavoCore
