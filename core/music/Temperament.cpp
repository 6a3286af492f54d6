#include "core/music/Temperament.h"

#include "core/music/Pitch.h"

#include <array>
#include <cstdint>

namespace {

// Semitone tables in the order A, A#, B, C, C#, D, D#, E, F, F#, G, G#.
constexpr int8_t kSemitoneCents[kTemperamentCount][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 17, -6, 10, -13, 3, 20, -3, 13, -10, 6, -17},
    {0, 6, -4, 6, 0, 2, 4, -2, 8, -2, 4, 2},
    {0, 1, -7, 5, -5, 9, -1, -9, 3, -5, 7, -3},
    {0, 0, -5, 10, -10, 3, -4, -4, 5, -6, 7, -8},
    {0, -10, 4, -6, -16, -2, -12, 2, -8, -18, -4, -14},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, // extended meantone: see SemitoneRow
    // Just tuning counts from A here and from C in the spelled table: each
    // white key stands as far from the piano's C as its spelling from the
    // spelled C (F a pure fourth above C, 14 = 16 - 2).
    {0, 12, 4, 16, 8, 20, 2, 2, 14, 6, 18, 10},
};

// Extended meantone sounds its keys as meantone does.
const int8_t* SemitoneRow(int temperament)
{
    return kSemitoneCents[temperament == kExtendedMeantone ? kMeantone : temperament];
}

// Temperaments that give each spelling its own value, by letter A..G and
// double flat, flat, natural, sharp, double sharp.
constexpr int8_t kExtendedMeantoneBySpelling[7][5] = {
    {49, 24, 0, -25, -49}, {42, 17, -7, -32, -56}, {59, 35, 10, -14, -39}, {52, 28, 3, -21, -46},
    {45, 21, -4, -28, -53}, {63, 38, 14, -11, -35}, {56, 31, 7, -18, -42},
};
constexpr int8_t kJustInCBySpelling[7][5] = {
    {18, 10, -16, 12, 4}, {0, 12, -12, -22, 8}, {12, 4, 0, 8, 20}, {16, 8, 4, 2, 2},
    {20, 10, -14, 2, 6},  {10, 2, -2, -16, 18}, {2, 6, 2, 10, 0},
};

using SlotTables = std::array<std::array<int8_t, kPitchCodesPerOctave>, kTemperamentCount>;

// Temperaments 1-5 give a spelling the offset of the key it sounds;
// 6 and 7 have their own value per spelling.
SlotTables MakeSlotTables()
{
    SlotTables t{};
    for (int slot = 0; slot < kPitchCodesPerOctave; ++slot) {
        const int letter = LetterOfSlot(slot);
        if (letter < 0)
            continue;
        const int semitone = (PitchKeyNumberEntry(slot) - 1) % 12; // 0 is A
        for (int temperament = 1; temperament <= kPythagorean; ++temperament)
            t[temperament][slot] = SemitoneRow(temperament)[semitone];
        const int spelling = AccidentalOffsetOfSlot(slot) + 2;
        t[kExtendedMeantone][slot] = kExtendedMeantoneBySpelling[letter][spelling];
        t[kJustTuningInC][slot] = kJustInCBySpelling[letter][spelling];
    }
    return t;
}

const SlotTables& SlotCents()
{
    static const SlotTables tables = MakeSlotTables();
    return tables;
}

bool IsTabled(int temperament)
{
    return temperament >= 1 && temperament < kTemperamentCount;
}

} // namespace

int TemperamentCentsForPitch(int pitch, int temperament)
{
    if (!IsTabled(temperament))
        return 0;
    int slot = pitch % kPitchCodesPerOctave;
    if (slot < 0)
        return 0;
    return SlotCents()[temperament][slot];
}

int TemperamentCentsForKey(int midiNote, int temperament)
{
    if (!IsTabled(temperament))
        return 0;
    const int fromC = ((midiNote % 12) + 12) % 12;
    return SemitoneRow(temperament)[(fromC + 3) % 12]; // C stands at index 3
}
