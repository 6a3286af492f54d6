/*
 * Splits pitch codes into octave, letter and accidental and derives key numbers, diatonic steps
 * and octave numbers from them. One rule for the letters' slots fills the lookup tables at compile
 * time, and codes outside the tables give zero or no accidental. Transposition moves the letter
 * first and then puts the accidental back, so the spelling survives; its results within three
 * octaves come from another table, filled on first use.
 */
#include "core/music/Pitch.h"

#include "core/music/ClefDefinition.h"

#include <array>

namespace {

// Each letter owns five slots, double flat to double sharp, with the natural in the middle: C has
// 16-20 and its natural is 18. Slot 0 and the gaps between letters, such as 6-8, spell nothing.
constexpr int kLetterFirstSlot[7] = {1, 9, 16, 24, 32, 39, 47};
constexpr int kLetterSemitone[7] = {1, 3, 4, 6, 8, 9, 11};

constexpr int LetterOfSlotRule(int slot)
{
    for (int letter = 0; letter < 7; ++letter) {
        if (slot >= kLetterFirstSlot[letter] && slot < kLetterFirstSlot[letter] + 5)
            return letter;
    }
    return -1;
}

struct PitchTables {
    std::array<int8_t, kPitchCodesPerOctave> letter{};
    std::array<int16_t, kPitchTableSize> keyNumber{};
    std::array<int16_t, kPitchTableSize> diatonicStep{};
    std::array<int16_t, kNaturalPitchTableSize> naturalByStep{};
    std::array<uint8_t, kPitchCodesPerOctave> accidental{};
};

constexpr PitchTables MakePitchTables()
{
    PitchTables t{};
    // Accidental by offset within a letter: double flat, flat, natural, sharp, double sharp.
    constexpr uint8_t byOffset[5] = {kAccidentalDoubleFlat, kAccidentalFlat, kAccidentalNatural,
                                     kAccidentalSharp, kAccidentalDoubleSharp};
    for (int slot = 0; slot < kPitchCodesPerOctave; ++slot) {
        const int letter = LetterOfSlotRule(slot);
        t.letter[slot] = static_cast<int8_t>(letter);
        t.accidental[slot] = letter < 0 ? static_cast<uint8_t>(kAccidentalNone) : byOffset[slot - kLetterFirstSlot[letter]];
    }
    for (int code = 0; code < kPitchTableSize; ++code) {
        const int octave = code / kPitchCodesPerOctave;
        const int slot = code % kPitchCodesPerOctave;
        const int letter = LetterOfSlotRule(slot);
        if (letter < 0)
            continue;
        const int offset = slot - kLetterFirstSlot[letter];
        // Middle C is code 180, octave 3 and slot 18: 36 + 4 + 2 - 2 = 40, or MIDI note 60 once 20
        // is added.
        int key = 12 * octave + kLetterSemitone[letter] + offset - 2;
        // These two would come out as -1 and 0, and 0 is the entry of codes that spell no note.
        if (key < 1)
            key += 12; // A double flat and A flat at the very bottom
        t.keyNumber[code] = static_cast<int16_t>(key);
        t.diatonicStep[code] = static_cast<int16_t>(7 * octave + letter + 1);
    }
    for (int step = 1; step < kNaturalPitchTableSize; ++step) {
        const int letter = (step - 1) % 7;
        // The inverse of diatonicStep for naturals: step 24 gives 54 * 3 + 16 + 2 = 180.
        t.naturalByStep[step] = static_cast<int16_t>(
            kPitchCodesPerOctave * ((step - 1) / 7) + kLetterFirstSlot[letter] + 2);
    }
    return t;
}

constexpr PitchTables kTables = MakePitchTables();

constexpr std::array<PitchCodeFacts, kPitchTableSize> MakePitchCodeFacts()
{
    std::array<PitchCodeFacts, kPitchTableSize> facts{};
    for (int code = 0; code < kPitchTableSize; ++code) {
        const int spelling = SpellingCodeOf(code);
        // Step and accidental belong to the code itself, while the key number is read at its
        // spelling code.
        facts[static_cast<size_t>(code)] = {kTables.diatonicStep[static_cast<size_t>(code)],
                                            kTables.accidental[static_cast<size_t>(code % kPitchCodesPerOctave)],
                                            static_cast<uint8_t>(spelling),
                                            kTables.keyNumber[static_cast<size_t>(spelling)]};
    }
    return facts;
}

// The range check in AccidentalOfSlot turns such a negative slot into kAccidentalNone.
int SlotOf(int code)
{
    return code % kPitchCodesPerOctave; // negative codes leave a negative slot
}

} // namespace

// Initialised at compile time, so static initialisers elsewhere can read both tables whatever the
// order they run in.
constinit const std::array<PitchCodeFacts, kPitchTableSize> kPitchCodeFacts = MakePitchCodeFacts();
constinit const std::array<int8_t, kPitchCodesPerOctave> kLetterOfSlot = kTables.letter;

int PitchKeyNumberEntry(int code)
{
    return code >= 0 && code < kPitchTableSize ? kTables.keyNumber[code] : 0;
}

int PitchDiatonicStepEntry(int code)
{
    return code >= 0 && code < kPitchTableSize ? kTables.diatonicStep[code] : 0;
}

int AccidentalOfSlot(int slot)
{
    return slot >= 0 && slot < kPitchCodesPerOctave ? kTables.accidental[slot] : static_cast<int>(kAccidentalNone);
}

int NaturalSlotOfLetter(int letterIndex)
{
    return letterIndex >= 0 && letterIndex < 7 ? kLetterFirstSlot[letterIndex] + 2 : 0;
}

int ScientificOctave(int code)
{
    const int slot = PitchSlot(code);
    // Scientific octaves change at C but code octaves at A, so slots from 16 up count one more:
    // 180 is in octave 3 + 1 = 4, while the B below it, 173, is in octave 3.
    return (code - slot) / kPitchCodesPerOctave + (slot >= kLetterFirstSlot[2] ? 1 : 0);
}

int CodeInScientificOctave(int slot, int octave)
{
    return (octave - (slot >= kLetterFirstSlot[2] ? 1 : 0)) * kPitchCodesPerOctave + slot;
}

int AccidentalOffsetOfSlot(int slot)
{
    const int letter = LetterOfSlot(slot);
    // 0 stands for a natural and also for a slot that spells nothing, so a caller that must tell
    // them apart checks the letter too.
    return letter < 0 ? 0 : slot - kLetterFirstSlot[letter] - 2;
}

int Pitch::GetMidiNote() const
{
    return PitchKeyNumberEntry(m_code) + 20;
}

int Pitch::GetAccidental() const
{
    return AccidentalOfSlot(SlotOf(m_code));
}

int Pitch::GetAccidentalOrZero() const
{
    const int accidental = GetAccidental();
    return accidental >= 1 && accidental <= 5 ? accidental : 0;
}

int Pitch::GetStaffPosition(const ClefDefinition* clef) const
{
    const ClefDefinition treble;
    const ClefDefinition& c = clef ? *clef : treble;
    // A note whose step equals the clef's offset gets position 1, and each letter higher adds one.
    return PitchDiatonicStepEntry(m_code) - c.offset + 1;
}

int PitchToKeyNumber(uint16_t code)
{
    return code >= 1 && code <= 379 ? kTables.keyNumber[code] : 0;
}

int PitchToMidiNote(uint16_t code)
{
    // Out of range gives 0, but an unspelled code within the range has key number 0 and so gives
    // 20.
    return code >= 1 && code <= 379 ? kTables.keyNumber[code] + 20 : 0;
}

int PitchLetterIndex(int code)
{
    return PitchDiatonicStepEntry(code);
}

int DiatonicStepOfCode(int code)
{
    if (code < 0)
        return 0;
    // Worked out by the rule and not read from a table, so codes beyond kPitchTableSize get a step
    // too.
    const int letter = LetterOfSlotRule(code % kPitchCodesPerOctave);
    return letter < 0 ? 0 : 7 * (code / kPitchCodesPerOctave) + letter + 1;
}

int LetterIndexToPitch(int step)
{
    return step >= 0 && step < kNaturalPitchTableSize ? kTables.naturalByStep[step] : 0;
}

bool IsUnusedPitchCode(int code)
{
    if (code > 374)
        return true;
    return AccidentalOfSlot(SlotOf(code)) == kAccidentalNone;
}

namespace {

int TransposeSpelledByRule(int code, int offset)
{
    const int slot = PitchSlot(code);
    if (LetterOfSlotRule(slot) < 0)
        return code + offset;
    // The interval's letter from the natural of the code's letter, then the
    // code's own accidental on top.
    const int natural = code - (slot - kLetterFirstSlot[LetterOfSlotRule(slot)] - 2);
    const int reached = natural + offset;
    const int reachedSlot = PitchSlot(reached);
    const int letter = LetterOfSlotRule(reachedSlot);
    if (letter < 0)
        return code + offset;
    int target = reached - (reachedSlot - kLetterFirstSlot[letter] - 2); // natural of the reached letter
    int accidental = (code - natural) + (reached - target);
    int l = letter;
    // A half step between the letters is 7 codes, a whole step 8.
    auto semitonesUp = [](int from) { return from == 1 || from == 4 ? 1 : 2; }; // B-C and E-F
    // Accidentals beyond a double move on to the next letter. B double sharp (13) plus 16 reaches
    // D with three sharps; one step of 8 codes and two semitones makes it E sharp, 35, where the
    // plain sum 29 would spell nothing.
    while (accidental > 2) {
        const int s = semitonesUp(l);
        target += s == 1 ? 7 : 8;
        accidental -= s;
        l = (l + 1) % 7;
    }
    while (accidental < -2) {
        const int below = (l + 6) % 7;
        const int s = semitonesUp(below);
        target -= s == 1 ? 7 : 8;
        accidental += s;
        l = below;
    }
    return target + accidental;
}

// A transposition moves every octave of a slot alike (the letters and
// accidentals repeat each 54 codes), so one table holds the move of each
// slot by each offset within three octaves either way.
constexpr int kTableReach = 3 * kPitchCodesPerOctave;
using MoveRow = std::array<int16_t, 2 * kTableReach + 1>;

const std::array<MoveRow, kPitchCodesPerOctave>& TranspositionMoves()
{
    static const std::array<MoveRow, kPitchCodesPerOctave> moves = [] {
        std::array<MoveRow, kPitchCodesPerOctave> table{};
        for (int slot = 0; slot < kPitchCodesPerOctave; ++slot) {
            // Starting from octave 4 keeps each reached code positive: 216 - 162 is still 54.
            const int code = 4 * kPitchCodesPerOctave + slot;
            for (int offset = -kTableReach; offset <= kTableReach; ++offset)
                table[slot][offset + kTableReach] = static_cast<int16_t>(TransposeSpelledByRule(code, offset) - code);
        }
        return table;
    }();
    return moves;
}

} // namespace

int TransposeSpelled(int code, int offset)
{
    // The table has no entries past its reach, so wider moves are worked out directly by the same
    // rule.
    if (offset < -kTableReach || offset > kTableReach)
        return TransposeSpelledByRule(code, offset);
    // The table holds distances, not codes, so one row serves a slot in each octave. Adding
    // kTableReach shifts offsets -162 to 162 onto indexes 0 to 324.
    return code + TranspositionMoves()[PitchSlot(code)][offset + kTableReach];
}
