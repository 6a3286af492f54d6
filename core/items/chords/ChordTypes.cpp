#include "core/items/chords/ChordTypes.h"

namespace {

constexpr int16_t kChordTypeRows[kChordTypeCount + 1][6] = {
    {0, 0, 0, 0, 0, 0},       // row 0 is no chord type
    {0, 16, 31, 0, 0, 0},     // 1 major
    {0, 15, 31, 0, 0, 0},     // 2 minor
    {0, 15, 30, 0, 0, 0},     // 3 diminished
    {0, 16, 32, 0, 0, 0},     // 4 augmented
    {0, 16, 31, 46, 0, 0},    // 5 dominant 7th
    {0, 15, 31, 46, 0, 0},    // 6 minor 7th
    {0, 15, 30, 45, 0, 0},    // 7 diminished 7th
    {0, 16, 31, 39, 0, 0},    // 8 6th
    {0, 16, 31, 47, 0, 0},    // 9 major 7th
    {0, 15, 31, 47, 0, 0},    // 10 minor-major 7th
    {0, 15, 30, 46, 0, 0},    // 11 half-diminished 7th
    {0, 15, 31, 39, 0, 0},    // 12 minor 6th
    {0, 16, 31, 46, 62, 0},   // 13 9th
    {0, 15, 31, 46, 61, 0},   // 14 minor flat 9
    {0, 23, 31, 54, 0, 0},    // 15 sus 4
    {0, 16, 31, 39, 62, 0},   // 16 6th add 9
    {0, 16, 31, 46, 62, 78},  // 17 sharp 11th: 9th with sharp 11
    {0, 15, 31, 46, 62, 77},  // 18 minor 11th
    {0, 23, 31, 46, 0, 0},    // 19 7th sus 4
    {0, 15, 31, 39, 62, 0},   // 20 minor 6th add 9
    {0, 16, 31, 46, 62, 93},  // 21 13th
    {0, 15, 31, 46, 62, 92},  // 22 minor flat 13th
    {0, 23, 31, 47, 0, 0},    // 23 major 7th sus 4
    {1, 16, 31, 46, 0, 0},    // 24 sharp diminished 7th: C# E G Bb on C
    {0, 24, 40, 63, 0, 0},    // 25 Tristan chord: F B D# G# on F
    {0, 16, 31, 40, 0, 0},    // 26 German augmented 6th
    {0, 16, 24, 40, 0, 0},    // 27 French augmented 6th
    {0, 16, 40, 0, 0, 0},     // 28 Italian augmented 6th
    {0, 16, 25, 40, 0, 0},    // 29 doubly-augmented 6th
    {0, 16, 30, 54, 0, 0},    // 30 major flat 5
    {0, 16, 32, 46, 0, 0},    // 31 7th aug 5
    {0, 16, 30, 46, 0, 0},    // 32 7th flat 5
    {0, 16, 31, 46, 61, 0},   // 33 7th min 9
    {0, 16, 31, 46, 63, 0},   // 34 7th aug 9
    {0, 16, 31, 47, 62, 0},   // 35 major 9th
    {0, 15, 31, 47, 62, 0},   // 36 minor 9th sharp 7
    {0, 16, 31, 46, 61, 93},  // 37 13th min 9
    {0, 16, 31, 46, 62, 0},   // 38 9th
    {0, 16, 31, 46, 62, 77},  // 39 11th
    {0, 16, 31, 47, 62, 77},  // 40 major 11th
    {0, 16, 31, 46, 78, 0},   // 41 sharp 11th
    {0, 15, 31, 46, 62, 0},   // 42 minor 9th
    {0, 15, 31, 61, 0, 0},    // 43 minor flat 9 no 7
    {0, 16, 46, 54, 0, 0},    // 44 7th no 5
    {0, 16, 47, 54, 0, 0},    // 45 major 7th no 5
    {0, 16, 46, 62, 0, 0},    // 46 9th no 5
    {0, 16, 31, 47, 62, 78},  // 47 major 9th sharp 11
    {0, 16, 31, 47, 62, 78},  // 48 major 9th aug 11
    {0, 16, 32, 46, 61, 0},   // 49 7th minor 9 aug 5
    {0, 16, 32, 46, 62, 0},   // 50 9th aug 5
    {0, 16, 30, 46, 62, 0},   // 51 9th dim 5
    {0, 15, 31, 47, 62, 0},   // 52 minor 9th major 7
    {0, 16, 30, 46, 61, 93},  // 53 13th minor 9th dim 5
    {0, 16, 46, 63, 0, 0},    // 54 7th aug 9
    {0, 15, 31, 62, 0, 0},    // 55 minor 9th no 7
    {0, 16, 31, 46, 62, 92},  // 56 major with minor 13th
    {0, 15, 31, 46, 62, 78},  // 57 minor with aug 11
    {0, 0, 0, 0, 0, 0},       // 58 unknown
    {0, 16, 31, 46, 77, 0},   // 59 7th add 11
    {0, 16, 31, 46, 93, 0},   // 60 7th add 13
    {0, 16, 31, 47, 77, 0},   // 61 maj 7th add 11
    {0, 16, 31, 47, 93, 0},   // 62 maj 7th add 13
    {0, 8, 31, 0, 0, 0},      // 63 sus 2
    {0, 23, 31, 39, 0, 0},    // 64 6th sus 4
    {0, 23, 31, 46, 62, 0},   // 65 9th sus 4
    {0, 23, 31, 47, 62, 0},   // 66 maj 9th sus 4
    {0, 15, 32, 46, 62, 0},   // 67 min 9th sharp 5
    {0, 15, 31, 46, 77, 0},   // 68 min 7th add 11
    {0, 15, 31, 47, 77, 0},   // 69 minor major 7th add 11
    {0, 15, 31, 46, 93, 0},   // 70 minor 7th add 13
    {0, 15, 31, 47, 93, 0},   // 71 minor major 7th add 13
    {0, 16, 32, 47, 0, 0},    // 72 major 7th aug 5
};

} // namespace

const int16_t* ChordTypeOffsets(int chordType)
{
    return IsChordType(chordType) ? kChordTypeRows[chordType] : nullptr;
}

bool IsChordType(int chordType)
{
    return chordType >= 1 && chordType <= kChordTypeCount;
}
