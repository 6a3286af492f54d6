// Reading a typed chord name: a letter name (Cm7) or a roman numeral with
// figures (V6/5) read in the key at the symbol's beat.

#include "core/items/chords/ChordObject.h"

#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/items/chords/ChordTypes.h"
#include "framework/strings/LocalizedLists.h"

#include <algorithm>
#include <string>

namespace CantavoCore {

namespace {

constexpr int32_t kPitchNameList = 256;
constexpr int32_t kChordSuffixList = 675;
constexpr wchar_t kDegreeSign = 0x00B0;
constexpr wchar_t kHalfDiminishedSign = 0x00F8;

// The pitch names and chord suffixes of the strings table, which is read
// once, so they are read once too: an analysis parses a chord name at every
// slice.
struct NameLists {
    std::wstring pitchNames[kPitchCodesPerOctave];
    std::wstring suffixes[kChordTypeCount + 1];
    std::wstring printedSuffixes[kChordTypeCount + 1];
};

const NameLists& Lists()
{
    static const NameLists lists = [] {
        NameLists read;
        for (int slot = 0; slot < kPitchCodesPerOctave; ++slot)
            read.pitchNames[slot] = GetLocalizedListString(kPitchNameList, slot);
        for (int type = 1; type <= kChordTypeCount; ++type) {
            read.suffixes[type] = GetLocalizedListString(kChordSuffixList, type);
            read.printedSuffixes[type] = ChordObject::SuffixAsPrinted(read.suffixes[type]);
        }
        return read;
    }();
    return lists;
}

// The key in force at the symbol's beat in its song; C major without one.
KeyDefinition KeyAtSymbol(const ChordObject& chord)
{
    KeyDefinition key{};
    if (chord.owner)
        chord.owner->GetKeyAtBeat(&key, chord.beat);
    return key;
}

// Typed names that are not a printed suffix: read by their first
// character, and for "M" and "m" by the one after it.
int LetterNameType(wchar_t t, wchar_t t2)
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
        return t2 == L'6' ? 8 : t2 == L'7' ? 9 : 1;
    case L'm':
        return t2 == L'a' ? 1 : t2 == L'7' ? 6 : t2 == L'6' ? 12 : 2;
    default:
        return 1;
    }
}

// The chord type whose printed suffix (list 675) the text is, bare or in
// the parentheses that the name puts around a suffix starting with an
// accidental sign; the first such type where two share a suffix. An empty
// text is the major chord. 0 when the text is no suffix.
int PrintedSuffixType(const std::wstring& text)
{
    if (text.empty())
        return 1;
    const NameLists& lists = Lists();
    for (int type = 1; type <= kChordTypeCount; ++type) {
        const std::wstring& suffix = lists.suffixes[type];
        if (suffix.empty())
            continue;
        if (text == suffix || text == lists.printedSuffixes[type])
            return type;
    }
    return 0;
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
    for (int i = 0; i < 31 && uniName[i] != 0; ++i)
        name += static_cast<wchar_t>(uniName[i]);
    if (name.empty())
        return;
    const wchar_t c0 = name[0];
    const bool upperLetter = c0 >= L'A' && c0 <= L'G';
    const bool lowerLetter = c0 >= L'a' && c0 <= L'g';
    if (upperLetter || lowerLetter) {
        const int letter = (upperLetter ? c0 - L'A' : c0 - L'a'); // A 0 ... G 6
        const int natural = NaturalSlotOfLetter(letter);
        // A name the program printed: a root as the pitch names write it
        // (the longest that fits), then exactly a chord suffix.
        int slots[5];
        for (int i = 0; i < 5; ++i)
            slots[i] = natural - 2 + i;
        const NameLists& lists = Lists();
        std::stable_sort(slots, slots + 5, [&lists](int a, int b) {
            return lists.pitchNames[a].size() > lists.pitchNames[b].size();
        });
        for (int slot : slots) {
            const std::wstring& rootName = lists.pitchNames[slot];
            if (rootName.empty() || name.compare(0, rootName.size(), rootName) != 0)
                continue;
            const int type = PrintedSuffixType(name.substr(rootName.size()));
            if (type != 0) {
                chordType = static_cast<int16_t>(type);
                inversion = 0;
                RealizePitches(slot);
                return;
            }
        }
        // A typed name: one accidental, then the type by its first characters.
        int rootCode = natural;
        size_t t = 1;
        if (name.size() > 1 && name[1] == L'#') {
            ++rootCode;
            t = 2;
        } else if (name.size() > 1 && name[1] == L'b') {
            --rootCode;
            t = 2;
        }
        const wchar_t type = t < name.size() ? name[t] : 0;
        const wchar_t next = t + 1 < name.size() ? name[t + 1] : 0;
        chordType = static_cast<int16_t>(LetterNameType(type, next));
        inversion = 0;
        RealizePitches(rootCode);
        return;
    }

    // Roman numerals are read in their first seven characters.
    if (name.size() > 7)
        name.resize(7);
    const int len = static_cast<int>(name.size());
    auto at = [&](int i) -> wchar_t { return i >= 0 && i < len ? name[i] : 0; };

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
