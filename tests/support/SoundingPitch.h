#pragma once
// What a pitch code sounds, decoded here from the layout of the codes apart
// from the program's pitch tables: an octave block of 54 codes starts at A,
// and each letter has five slots, double flat to double sharp, from its
// first slot.

namespace TestSupport {

// Semitones above the block's A of the natural letters A ... G.
inline constexpr int kLetterSemitonesFromA[7] = {0, 2, 3, 5, 7, 8, 10};
inline constexpr int kLetterFirstSlots[7] = {1, 9, 16, 24, 32, 39, 47};
inline constexpr int kCodesPerBlock = 54;

// The letter (A 0 ... G 6) of a code, -1 for a code that spells no note.
inline int LetterOfCode(int code)
{
    const int slot = code % kCodesPerBlock;
    for (int letter = 0; letter < 7; ++letter)
        if (slot >= kLetterFirstSlots[letter] && slot < kLetterFirstSlots[letter] + 5)
            return letter;
    return -1;
}

// Semitones from the A of block 0: what the student hears; -1 for a code
// that spells no note.
inline int SoundingKey(int code)
{
    const int letter = code > 0 ? LetterOfCode(code) : -1;
    if (letter < 0)
        return -1;
    const int accidental = code % kCodesPerBlock - kLetterFirstSlots[letter] - 2;
    return code / kCodesPerBlock * 12 + kLetterSemitonesFromA[letter] + accidental;
}

} // namespace TestSupport
