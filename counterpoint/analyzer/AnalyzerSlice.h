#pragma once
// What the analyzer sees of one moment of a song: the notes sounding at one
// note onset, each with its melodic surroundings, and the chord of that
// moment. Every rule check reads these records.

#include <cstdint>

namespace CantavoCore {

class Staff;
class StaffItem;

// At most this many sounding notes are checked at one moment.
constexpr int kSliceVoiceCount = 8;

// Bits of SliceVoice::flags.
constexpr uint16_t kSliceFirstInMeasure = 1;
constexpr uint16_t kSliceNotChordTone = 2;
constexpr uint16_t kSliceTwoBeforeAutomatic = 4; // the note two before was made by bar filling
constexpr uint16_t kSliceNothingBefore = 8;      // no note or rest directly before, not at tick 0

// One sounding note of a slice. Interval codes are those of the chord
// identifier without their 500: a code of 16 or more is a leap.
struct SliceVoice {
    uint16_t intervalFromPrevious = 0;
    uint16_t intervalToNext = 0;
    uint16_t pitchTwoBefore = 0;
    uint16_t pitchBefore = 0;
    uint16_t pitchAfter = 0;
    uint16_t pitchTwoAfter = 0;
    uint16_t pitch = 0; // 0: an empty record
    // The duration code when the note begins here; 0 when it was struck
    // earlier or is tied from the note before.
    uint16_t attackCode = 0;
    uint32_t startTick = 0;
    uint32_t durationTicks = 0;
    uint16_t beatOffset = 0;
    uint16_t measureNumber = 1;
    uint16_t flags = 0;
    StaffItem* previousItem = nullptr; // note or rest directly before
    StaffItem* item = nullptr;
    StaffItem* nextItem = nullptr;
    StaffItem* itemTwoAfter = nullptr;
    Staff* staff = nullptr;
    // 100 x the staff's place from the top (every staff counted) + the voice.
    uint16_t voiceId = 0;
    // The note's place in the analyzer's index of the song's notes, + 1; 0
    // for a record made otherwise. What the rules ask of the note again and
    // again is kept there.
    uint32_t noteIndex = 0;

    bool IsAttacked() const { return attackCode != 0; }
};

// One moment: the records packed from the first (staves from the top,
// voices upward), zero after the last.
struct AnalyzerSlice {
    SliceVoice voices[kSliceVoiceCount];
    uint32_t time = 0; // the onset of the slice
    uint16_t root = 0; // pitch class; 0 when none
    uint16_t chordType = 0;
    uint16_t inversion = 0;

    bool IsEmpty() const { return voices[0].pitch == 0; }
    void Clear()
    {
        // Copied from one empty slice: a walk clears a slice at every onset.
        static const AnalyzerSlice kEmpty{};
        *this = kEmpty;
    }
    int CountVoices() const
    {
        int count = 0;
        for (const SliceVoice& voice : voices)
            if (voice.pitch != 0)
                ++count;
        return count;
    }
};

// The chord of slice n of the piece, in row n (row 0 belongs to no slice).
struct SliceChordInfo {
    uint16_t chordType = 0;
    uint16_t root = 0;
    uint16_t inversion = 0;
    uint16_t beatNumber = 1;
    uint16_t measureNumber = 0;
    uint32_t time = 0; // the slice's onset + 1
};

} // namespace CantavoCore
