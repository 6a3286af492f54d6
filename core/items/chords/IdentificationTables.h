#pragma once
// The tables that map the intervals of a chord above its lowest pitch to a
// chord type, inversion and root position. One table counts intervals in
// pitch codes (spelling-aware), the other in semitones.
//
// Each table starts with the voicings whose reading is fixed by hand (the
// triads, sevenths, suspended fourth, augmented sixths, Tristan chord and
// the telling extended chords); the rest is generated from the chord-type
// table: every reportable type in root position, then in each inversion,
// each voicing within an octave of its lowest pitch; last the ninth,
// eleventh and thirteenth chords with tones left out where no other chord
// reads the same, and the chords on E-sharp and B-sharp that write a tone on
// the next letter up in place of a triple sharp. A voicing already in the
// table keeps its first reading.

#include <cstdint>
#include <vector>

struct IdentificationRow {
    int16_t intervals[5]; // ascending above the lowest pitch, 0 in unused places
    int16_t chordCode;
    int16_t inversion;    // 0 root, 1 third, 2 fifth, 3 seventh, 4 ninth, 5 eleventh, 6 thirteenth
    int16_t rootIndex;    // position of the root among the sorted pitches
    int16_t unused;
};

enum IdentificationMode : int {
    kIntervalsInPitchCodes = 1,
    kIntervalsInSemitones = 2,
};

// The table of a mode (1 pitch codes, any other value semitones), ended by
// a row whose first interval is 0.
const std::vector<IdentificationRow>& IdentificationTable(int mode);
// Whether identification in that mode can ever report the chord type.
bool IsReportedChordType(int chordType, int mode);
// The inversion value of a chord member a number of letters above the root.
int InversionForLetterDistance(int letters);
