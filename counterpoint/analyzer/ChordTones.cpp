#include "counterpoint/analyzer/ChordTones.h"

#include "core/items/chords/ChordTypes.h"
#include "core/music/Pitch.h"

#include <algorithm>
#include <iterator>

namespace CantavoCore {

namespace {

constexpr int kLastJudgedCode = 57;
// The seventh chords whose seventh is a chord tone to the rules.
constexpr int kCodesWithSeventh[] = {5, 6, 7, 9, 10, 11, 23, 24, 31, 32, 33, 34, 35, 36, 44, 45, 49, 52, 54};

} // namespace

ChordToneDistances ChordTonesOfCode(int chordCode)
{
    ChordToneDistances tones;
    if (chordCode < 1 || chordCode > kLastJudgedCode || !IsChordType(chordCode))
        return tones;
    const int16_t* offsets = ChordTypeOffsets(chordCode);
    const bool countsSeventh = std::find(std::begin(kCodesWithSeventh), std::end(kCodesWithSeventh), chordCode) !=
                               std::end(kCodesWithSeventh);
    // A row may spell its bottom tone off the root (code 24): distances are
    // taken from the root, the row's first entry being the bottom tone.
    for (int i = 1; i < 6; ++i) {
        const int d = offsets[i];
        if (d == 15 || d == 16)
            tones.third = tones.third ? tones.third : static_cast<uint16_t>(d);
        else if (d >= 30 && d <= 32)
            tones.fifth = tones.fifth ? tones.fifth : static_cast<uint16_t>(d);
        else if (countsSeventh && d >= 45 && d <= 47)
            tones.seventh = tones.seventh ? tones.seventh : static_cast<uint16_t>(d);
    }
    return tones;
}

int ChordSeventhClass(int rootClass, int chordCode)
{
    const ChordToneDistances tones = ChordTonesOfCode(chordCode);
    if (tones.seventh == 0 || rootClass <= 0)
        return 0;
    return PitchSlot(rootClass + tones.seventh);
}

} // namespace CantavoCore
