#include "counterpoint/analyzer/ChordTones.h"

#include "core/items/chords/ChordTypes.h"
#include "core/music/Pitch.h"

#include <array>
#include <initializer_list>

namespace CantavoCore {

namespace {

constexpr int kLastJudgedCode = 57;

// Which chords the rules grant each tone: a suspension has no third, and
// the sevenths of ninth and eleventh chords do not count. How far the tone
// lies above the root comes from the chord row itself.
constexpr uint64_t Codes(std::initializer_list<int> codes)
{
    uint64_t bits = 0;
    for (int code : codes)
        bits |= uint64_t{1} << code;
    return bits;
}
constexpr uint64_t kWithThird = Codes({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 16, 17, 18, 20, 21, 22,
                                       23, 24, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 44,
                                       45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57});
constexpr uint64_t kWithFifth = Codes({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 16, 17, 18, 20, 21, 22,
                                       23, 24, 26, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 44, 45, 46, 47,
                                       48, 49, 50, 51, 52, 53, 54, 55, 56, 57});
constexpr uint64_t kWithSeventh = Codes({5, 6, 7, 9, 10, 11, 23, 24, 31, 32, 33, 34, 35, 36, 44, 45, 49, 52, 54});

bool Has(uint64_t set, int code) { return (set >> code) & 1; }

ChordToneDistances TonesFromRow(int chordCode)
{
    ChordToneDistances tones;
    if (chordCode < 1 || chordCode > kLastJudgedCode || !IsChordType(chordCode))
        return tones;
    const int16_t* offsets = ChordTypeOffsets(chordCode);
    // Distances are taken from the root; a row may spell its bottom tone
    // off the root (code 24: C# E G Bb over C).
    for (int i = 1; i < 6; ++i) {
        const int d = offsets[i];
        if ((d == 15 || d == 16) && Has(kWithThird, chordCode) && !tones.third)
            tones.third = static_cast<uint16_t>(d);
        else if (d >= 30 && d <= 32 && Has(kWithFifth, chordCode) && !tones.fifth)
            tones.fifth = static_cast<uint16_t>(d);
        else if (d >= 45 && d <= 47 && Has(kWithSeventh, chordCode) && !tones.seventh)
            tones.seventh = static_cast<uint16_t>(d);
    }
    return tones;
}

} // namespace

ChordToneDistances ChordTonesOfCode(int chordCode)
{
    // Every rule asks at every slice: the rows are read once.
    static const std::array<ChordToneDistances, kLastJudgedCode + 1> kTones = [] {
        std::array<ChordToneDistances, kLastJudgedCode + 1> tones{};
        for (int code = 1; code <= kLastJudgedCode; ++code)
            tones[static_cast<size_t>(code)] = TonesFromRow(code);
        return tones;
    }();
    return chordCode >= 1 && chordCode <= kLastJudgedCode ? kTones[static_cast<size_t>(chordCode)] : ChordToneDistances{};
}

int ChordSeventhClass(int rootClass, int chordCode)
{
    const ChordToneDistances tones = ChordTonesOfCode(chordCode);
    if (tones.seventh == 0 || rootClass <= 0)
        return 0;
    return PitchSlot(rootClass + tones.seventh);
}

} // namespace CantavoCore
