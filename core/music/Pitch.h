#pragma once
// The spelled pitch code: octave index x 54 + slot, octaves changing between
// G and A. Each letter owns five consecutive slots (double flat to double
// sharp), so transposing by a fixed number of codes keeps the spelling.

#include <array>
#include <cstddef>
#include <cstdint>

struct ClefDefinition;

// Accidental of a slot.
enum PitchAccidental : int {
    kAccidentalNatural = 1,
    kAccidentalSharp = 2,
    kAccidentalFlat = 3,
    kAccidentalDoubleSharp = 4,
    kAccidentalDoubleFlat = 5,
    kAccidentalNone = 6,  // unused slot or slot 0
};

constexpr int kPitchCodesPerOctave = 54;
constexpr int kHighestPitchCode = 375;     // G double sharp of octave index 6
constexpr int kPitchTableSize = 381;       // codes 0-380 have table entries
constexpr int kNaturalPitchTableSize = 64; // diatonic steps 0-63

class Pitch {
public:
    Pitch() = default;
    explicit Pitch(int code) : m_code(code) {}

    int GetCode() const { return m_code; }
    void SetCode(int code) { m_code = code; }

    int GetMidiNote() const;
    int GetAccidental() const;
    int GetAccidentalOrZero() const;
    // Diatonic step relative to the clef: 13-21 are the staff's lines and spaces.
    int GetStaffPosition(const ClefDefinition* clef) const;

private:
    int32_t m_code = 0;
};

// The code by which later input spells a code's semitone, as the accidental
// bookkeeping keeps it: its slot, the lowest slots an octave up.
constexpr int SpellingCodeOf(int code)
{
    const int slot = code % kPitchCodesPerOctave;
    return slot < 3 ? slot + kPitchCodesPerOctave : slot;
}

// What the accidental bookkeeping of every note asks of its pitch code, for
// the codes with table entries, read in place of working it out each time:
// the letter step (PitchLetterIndex), the slot's accidental
// (AccidentalOfSlot), and the code in the lowest octave by which later input
// spells the semitone (the slot, C flat and lower ones an octave up) with
// that code's key number (PitchToKeyNumber).
struct PitchCodeFacts {
    int16_t step = 0;
    uint8_t accidental = 0;
    uint8_t spellingCode = 0;
    int16_t spellingKey = 0;
};
extern const std::array<PitchCodeFacts, kPitchTableSize> kPitchCodeFacts;

// The facts of a code with a table entry; null for any other code.
inline const PitchCodeFacts* FactsOfPitchCode(int code)
{
    return code >= 0 && code < kPitchTableSize ? &kPitchCodeFacts[static_cast<size_t>(code)] : nullptr;
}

// The slot of a code (code modulo 54), 0-53 also for negative codes.
inline int PitchSlot(int code)
{
    const int s = code % kPitchCodesPerOctave;
    return s < 0 ? s + kPitchCodesPerOctave : s;
}

// The octave number of scientific pitch notation, which counts octaves from
// C: middle C (180) is in octave 4 and the A below it (165) in octave 3,
// while the code's octave index changes between G and A. The spelling
// decides, not the sound: B sharp 3 (174) sounds as C4, C flat 4 (179) as B3.
// Slots below C's count with A and B.
int ScientificOctave(int code);
// The code of a slot in a scientific octave, the inverse of the above.
int CodeInScientificOctave(int slot, int octave);

// Tables generated from the pitch code's own rules.
int PitchKeyNumberEntry(int code);    // semitone number, A0 = 1; 0 for unused or out of range
int PitchDiatonicStepEntry(int code); // A0 = 1, middle C = 24; 0 for unused or out of range
int AccidentalOfSlot(int slot);       // 1-6 as PitchAccidental; 6 outside 0-53
int NaturalSlotOfLetter(int letterIndex); // A 0 ... G 6 -> 3, 11, 18, 26, 34, 41, 49
// A 0 ... G 6; -1 for an unused slot. The chord guess and the rules ask it
// of every note they weigh, so it is a table read in place.
extern const std::array<int8_t, kPitchCodesPerOctave> kLetterOfSlot;
inline int LetterOfSlot(int slot)
{
    if (slot < 0 || slot >= kPitchCodesPerOctave)
        return -1;
    return kLetterOfSlot[static_cast<size_t>(slot)];
}
int AccidentalOffsetOfSlot(int slot); // -2 double flat ... +2 double sharp; 0 for unused

int PitchToKeyNumber(uint16_t code);
int PitchToMidiNote(uint16_t code);
int PitchLetterIndex(int code);
// The diatonic step by the same rule for any code whose slot spells a note,
// also past the last octave: arithmetic that raises a pitch by octaves above
// the highest one in use still needs its step. 0 for unused slots.
int DiatonicStepOfCode(int code);
int LetterIndexToPitch(int step);
bool IsUnusedPitchCode(int code);
// Whether the code's slot spells a note, in any octave.
inline bool IsSpelledSlot(int code)
{
    return LetterOfSlot(PitchSlot(code)) >= 0;
}
// The code an interval of `offset` codes above (or below) a spelled code
// reaches. Where plain addition would need a triple accidental (a major
// third above D double sharp is F triple sharp) the tone is spelled on the
// neighbouring letter (G sharp), so the result never lies on an unused
// slot. An unspelled code just gets the offset added.
int TransposeSpelled(int code, int offset);
