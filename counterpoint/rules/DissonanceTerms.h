#pragma once
// Terms the dissonance checks and figure tests share: the analysis marks,
// steps, the bass of a slice, note ends. The bits of the dissonance words
// are named in RuleTerms.h.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/IntervalCodes.h"
#include "core/music/Pitch.h"
#include "counterpoint/analyzer/AnalyzerSlice.h"
#include "counterpoint/analyzer/IntervalTable.h"
#include "counterpoint/rules/RuleTerms.h"

#include <algorithm>
#include <cstdint>

namespace CantavoCore::DissonanceTerms {

// Rhythmic rule word: the third-species rhythm; exceptions: "rapid" takes
// in half a beat.

// Bits of the 16-bit analysis-mark word.
constexpr uint16_t kPedalMark = 0x4000;
constexpr uint16_t kNonChordToneMark = 0x8000;

constexpr int kBassCeiling = 375;
constexpr int kNoBass = 1000;

inline bool IsSecond(int code) { return code == 14 || code == 15; }
inline bool IsThird(int code) { return code == 24 || code == 25; }
// Steps of the step set: unison, augmented unison and the seconds.
inline bool InStepSet(int code) { return code == 4 || code == 5 || code == 6 || code == 14 || code == 15; }

inline bool IsNote(const StaffItem* item) { return item && item->kind == kStaffItemNote; }

inline bool IsNonChordMarked(const StaffItem* note) { return note && (note->alternateBits & kNonChordToneMark); }

// The lowest sounding pitch of the slice below the ceiling, or the ceiling.
inline int LowestPitch(const AnalyzerSlice& slice, int ceiling)
{
    int lowest = ceiling;
    for (const SliceVoice& voice : slice.voices)
        if (voice.pitch != 0 && voice.pitch < lowest)
            lowest = voice.pitch;
    return lowest;
}

// The record of the lowest sounding pitch (the first on a tie); -1 when empty.
inline int BassRecord(const AnalyzerSlice& slice)
{
    int bass = -1;
    for (int i = 0; i < kSliceVoiceCount; ++i)
        if (slice.voices[i].pitch != 0 && (bass < 0 || slice.voices[i].pitch < slice.voices[bass].pitch))
            bass = i;
    return bass;
}

inline int RecordOfNote(const AnalyzerSlice& slice, const StaffItem* note)
{
    if (!note)
        return -1;
    for (int i = 0; i < kSliceVoiceCount; ++i)
        if (slice.voices[i].item == note)
            return i;
    return -1;
}

inline int64_t EndOf(const SliceVoice& voice) { return int64_t{voice.startTick} + voice.durationTicks; }

inline int64_t EndOf(StaffItem* note) { return note ? int64_t{note->GetTime()} + note->GetDurationTicks() : 0; }

// The interval code of two pitches with the upper brought within an octave.
inline int SimpleIntervalCode(int a, int b)
{
    int lower = std::min(a, b);
    int upper = std::max(a, b);
    while (upper - lower > kPitchCodesPerOctave)
        upper -= kPitchCodesPerOctave;
    return PlainIntervalCode(lower, upper);
}

// Shorter than one beat: of its meter, or under a species the species' beat.
inline bool IsShorterThanBeat(const Analyzer& analyzer, StaffItem* note)
{
    if (!note)
        return false;
    if (analyzer.Species() != 0)
        return note->GetDurationTicks() < analyzer.BeatTicksOf(note);
    return note->GetBeatValueIn64ths() > note->GetDurationUnits();
}

} // namespace CantavoCore::DissonanceTerms
