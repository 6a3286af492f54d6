#pragma once
// Terms the dissonance checks and figure tests share: the bits of the two
// dissonance words they read, steps, the bass of a slice, note ends.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/IntervalCodes.h"
#include "core/music/Pitch.h"
#include "counterpoint/analyzer/AnalyzerSlice.h"

#include <algorithm>
#include <cstdint>

namespace CantavoCore::DissonanceTerms {

// Word 4, dissonance rules.
constexpr uint32_t kThirdsDissonant = 1u << 0;
constexpr uint32_t kFourthWithBassDissonant = 1u << 1;
constexpr uint32_t kLongPreparation = 1u << 7;
constexpr uint32_t kUnaccentedPreparation = 1u << 8;
constexpr uint32_t kAvoidNoteOfResolution = 1u << 9;
constexpr uint32_t kNoContinuedSixth = 1u << 10;
constexpr uint32_t kResolveToImperfect = 1u << 11;
constexpr uint32_t kAccentedLastsABeat = 1u << 12;
constexpr uint32_t kPedalOnTonicOrDominant = 1u << 13;
constexpr uint32_t kSeventhEssential = 1u << 15;
constexpr uint32_t kEscapeDownward = 1u << 17;
constexpr uint32_t kAccentedPassingDownward = 1u << 22;
// Word 5, dissonance exceptions.
constexpr uint32_t kLeapToAnticipation = 1u << 0;
constexpr uint32_t kLeapBetweenEssentials = 1u << 1;
constexpr uint32_t kCambiataLeap = 1u << 2;
constexpr uint32_t kAppoggiaturas = 1u << 3;
constexpr uint32_t kInvertedAppoggiatura = 1u << 4;
constexpr uint32_t kUnaccentedAppoggiatura = 1u << 5;
constexpr uint32_t kLeapToSuspension = 1u << 6;
constexpr uint32_t kSuspensions = 1u << 7;
constexpr uint32_t kDelayedResolution = 1u << 8;
constexpr uint32_t kRepeatedNoteSuspension = 1u << 9;
constexpr uint32_t kUpwardResolution = 1u << 10;
constexpr uint32_t kAccentedPassing = 1u << 11;
constexpr uint32_t kNineEight = 1u << 12;
constexpr uint32_t kFourFive = 1u << 13;
constexpr uint32_t kTwoOne = 1u << 14;
constexpr uint32_t kShortOnWeakBeat = 1u << 15;
constexpr uint32_t kPedalTones = 1u << 16;
constexpr uint32_t kEscapeTone = 1u << 17;
constexpr uint32_t kCambiata = 1u << 18;
constexpr uint32_t kDoubleAuxiliary = 1u << 19;
constexpr uint32_t kIndirectFourth = 1u << 20;
constexpr uint32_t kInterveningEssential = 1u << 21;
constexpr uint32_t kEssentialResolves = 1u << 22;
constexpr uint32_t kTwoShortFirstUnaccented = 1u << 23;
constexpr uint32_t kTwoRapidStepwise = 1u << 24;
constexpr uint32_t kSecondAnAnticipation = 1u << 25;
constexpr uint32_t kLeapFromRapidTone = 1u << 27;
constexpr uint32_t kConsonantFourth = 1u << 28;
constexpr uint32_t kLongReturn = 1u << 29;
constexpr uint32_t kShortNotesFree = 1u << 30;
constexpr uint32_t kFreeTiming = 1u << 31;

// Rhythmic rule word: the third-species rhythm; exceptions: "rapid" takes
// in half a beat.
constexpr uint32_t kThirdSpeciesRhythm = 1u << 12;
constexpr uint32_t kRapidIncludesHalfBeat = 1u << 4;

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
    int code = IntervalCodeBetween(lower, upper);
    if (code > kIntervalCodeOffset)
        code -= kIntervalCodeOffset;
    return code;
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
