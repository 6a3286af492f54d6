// The melodic rules of the line (w0 bits 7 to 14): compensation of leaps,
// chromatic motion, outlined tritones, repeated pitches and pitch pairs.

#include "counterpoint/rules/MelodicRules.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/KeyArithmetic.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>

namespace CantavoCore {

namespace {

constexpr uint16_t kPedalMark = 0x4000; // of the analysis-mark word
constexpr uint16_t kDurationTypeAndDots = 0x7 | 0x2000 | 0x4000;
constexpr int kLoweredSixthDegree = 17;

constexpr int kLeapMark = 13;
constexpr int kChromaticMark = 9;
constexpr int kOutlineMark = 16;
constexpr int kRepeatMark = 17;

// A set of interval codes below 128 as bits, for a test every voice of
// every slice asks.
struct CodeSet {
    uint64_t bits[2] = {};
    constexpr CodeSet(std::initializer_list<int> codes)
    {
        for (int code : codes)
            bits[code >> 6] |= uint64_t{1} << (code & 63);
    }
    constexpr bool Has(int code) const
    {
        return code >= 0 && code < 128 && ((bits[code >> 6] >> (code & 63)) & 1) != 0;
    }
};

// The diatonic intervals a line may move by, up to two octaves.
constexpr CodeSet kDiatonicMotions = {0,  5,  14, 15, 24, 25, 34, 43,  52,  53, 62,
                                      63, 72, 81, 82, 91, 92, 101, 110, 119, 120};
// Unisons and seconds, a line's steps.
constexpr CodeSet kStepMotions = {4, 5, 6, 14, 15};
// The diminished leaps a step back may make good.
constexpr CodeSet kCompensableDiminishedLeaps = {33, 51, 61};

// After a rising leap the note two after lies below the next, after a
// falling one above it.
bool MovesBack(int pitch, int after, int twoAfter)
{
    return after > pitch ? twoAfter < after : twoAfter > after;
}
bool MovesBack(const SliceVoice& r) { return MovesBack(r.pitch, r.pitchAfter, r.pitchTwoAfter); }

bool IsTritoneClass(int a, int b)
{
    // PitchClassDistance, here where every turning point asks it.
    const int d = std::abs(a - b) % kPitchCodesPerOctave;
    return d == 24 || d == 30;
}

// Whether the note is a turning point of its voice in a slice built at its time.
bool TurnsInItsOwnSlice(Analyzer& analyzer, const SliceVoice& r, StaffItem* note)
{
    if (!note || !r.staff || !r.staff->song)
        return false;
    // Read in place: the slice the walk keeps there, else one built for it.
    std::optional<AnalyzerSlice> scratch;
    const AnalyzerSlice& later =
        analyzer.SliceAt(static_cast<uint32_t>(std::max(0, r.staff->GetItemTime(note))), r.staff->song, scratch);
    for (int i = 0; i < kSliceVoiceCount; ++i)
        if (later.voices[i].item == note)
            return Analyzer::IsMelodicTurningPoint(&later, i);
    return false;
}

uint16_t Rhythm(StaffItem* note) { return note ? note->GetDurationCode() & kDurationTypeAndDots : 0; }

// The note struck at or after `note` in its voice: a note tied back to the
// one before only continues it.
StaffItem* StruckFrom(StaffItem* note)
{
    while (note && note->kind == kStaffItemNote && note->IsTiedBackward())
        note = note->FindFollowingNoteInVoice();
    return note && note->kind == kStaffItemNote ? note : nullptr;
}

int PitchOf(StaffItem* note) { return note ? note->GetPitch() : 0; }

} // namespace

namespace Melodic {

void CheckFifthCompensation(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w1 = analyzer.Word(Analyzer::kMelodicExceptions);
    for (SliceVoice& r : RecordsToWalk(analyzer, slice)) {
        if (r.pitch == 0 || r.pitchAfter == 0 || r.pitchTwoAfter == 0)
            continue;
        const int code = IntervalCode(r.pitch, r.pitchAfter);
        if (code < 35 || code > 51 || MovesBack(r))
            continue;
        if ((w1 & kMelodicAllowUncompensatedDescendingFifth) && r.pitchAfter < r.pitch)
            continue;
        if ((w1 & kMelodicAllowUncompensatedFifthOfBeatOrMore) && LastsABeat(analyzer, r.item, false) &&
            LastsABeat(analyzer, r.nextItem, false))
            continue;
        // Reported where the line fails to turn back after the leap.
        if (!IsLocked(r))
            MarkAndReport(analyzer, r.item, kLeapMark, MelodicError::kFifthLeapWithoutTurn, r.itemTwoAfter);
    }
}

void CheckSixthCompensation(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w0 = analyzer.Word(Analyzer::kMelodicRules);
    const uint32_t w1 = analyzer.Word(Analyzer::kMelodicExceptions);
    for (int v = 0, end = analyzer.RecordEnd(&slice); v < end; ++v) {
        SliceVoice& r = slice.voices[v];
        if (r.pitch == 0 || r.pitchAfter == 0 || r.pitchTwoAfter == 0)
            continue;
        const int leap = IntervalCode(r.pitch, r.pitchAfter);
        if (leap < 44)
            continue;
        // The note that turns the line or fails to: held over by a tie, the
        // leap's note goes on sounding, and the note after the tie decides.
        int turn = r.pitchTwoAfter;
        StaffItem* turning = r.itemTwoAfter;
        if (r.pitchTwoAfter == r.pitchAfter && r.itemTwoAfter && r.itemTwoAfter->IsTiedBackward()) {
            turning = analyzer.FindThirdFollowingNote(&slice, v);
            turn = PitchOf(turning);
            if (turn == 0)
                turn = r.pitchAfter; // held to its end: no turn
        }
        const bool byStep = kStepMotions.Has(IntervalCode(r.pitchAfter, turn));
        const bool rising = r.pitchAfter > r.pitch;
        int code = 0;
        bool returned = false;
        if (MovesBack(r.pitch, r.pitchAfter, turn)) {
            returned = true;
            if (leap >= 52 && (w0 & kMelodicCompensateSixthsByStepOnly))
                code = byStep ? 0 : MelodicError::kCompensatedNotByStep;
            else if ((w0 & kMelodicCompensateByStepAscendingLeapsOfSixthOrMore) && rising)
                code = byStep ? 0 : MelodicError::kCompensatedNotByStep;
        } else {
            code = MelodicError::kLargeLeapWithoutTurn; // a repeated pitch is no turn
        }
        if (code == 0)
            continue;
        const bool durationExcuses = ((w1 & kMelodicAllowUncompensatedAscendingSixthOfBeatOrMore) && returned) ||
                                     (w1 & kMelodicAllowUncompensatedSixthOfBeatOrMore);
        if (durationExcuses && LastsABeat(analyzer, r.item, false) && LastsABeat(analyzer, r.nextItem, false))
            continue;
        if (analyzer.InRepairMode()) {
            analyzer.RepairNote(&slice, v, code);
            analyzer.changed = 1;
        } else if (!IsLocked(r)) {
            // Where the line fails to turn back, or turns back by a leap.
            MarkAndReport(analyzer, r.item, kLeapMark, code, turning ? turning : r.itemTwoAfter);
        }
    }
}

void CheckChromaticMotion(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w1 = analyzer.Word(Analyzer::kMelodicExceptions);
    for (int v = 0, end = analyzer.RecordEnd(&slice); v < end; ++v) {
        SliceVoice& r = slice.voices[v];
        if (r.pitch == 0 || r.pitchAfter == 0)
            continue;
        const int interval = IntervalCode(r.pitch, r.pitchAfter);
        if (kDiatonicMotions.Has(interval))
            continue;
        const bool rising = r.pitchAfter > r.pitch;
        int code = MelodicError::kChromaticInterval;
        bool allowed = false;
        switch (interval) {
        case 4:
        case 6:
            allowed = (w1 & kMelodicAllowChromaticHalfstep) != 0;
            break;
        case 16:
            allowed =
                (rising && (w1 & kMelodicAllowAscendingAug2nd)) || (!rising && (w1 & kMelodicAllowDescendingAug2nd));
            break;
        case 35:
        case 42:
            code = MelodicError::kTritoneLeap;
            break;
        default: break;
        }
        if (interval == 61 && (w1 & kMelodicAllowDescendingDim7thFromMin6) && !rising && r.item) {
            const KeyDefinition key = KeyAt(r.item);
            allowed = GetDegreeCodeInKey(&key, r.pitch) == kLoweredSixthDegree;
        }
        if (!allowed && (w1 & kMelodicAllowDimLeapIfCompensated) && kCompensableDiminishedLeaps.Has(interval) && r.nextItem) {
            // A step back after the leap.
            StaffItem* after = r.nextItem->FindFollowingNoteInVoice();
            const int back = after && after->kind == kStaffItemNote ? after->GetPitch() : 0;
            allowed = back != 0 && IntervalCode(r.pitchAfter, back) < 23 &&
                      (rising ? back < r.pitchAfter : back > r.pitchAfter);
        }
        if (allowed)
            continue;
        if (analyzer.InRepairMode())
            analyzer.RepairNote(&slice, v, code);
        else if (!IsLocked(r))
            // The interval is the fault of the note it reaches (F-B is B's).
            MarkAndReport(analyzer, r.item, kChromaticMark, code, r.nextItem);
    }
}

void CheckOutlinedTritone(Analyzer& analyzer, AnalyzerSlice& slice)
{
    for (int v = 0, end = analyzer.RecordEnd(&slice); v < end; ++v) {
        SliceVoice& r = slice.voices[v];
        if (r.pitch == 0 || !r.item)
            continue;
        if (!(r.flags & kSliceFirstInMeasure) && !Analyzer::IsMelodicTurningPoint(&slice, v))
            continue;
        StaffItem* far = nullptr;
        if (r.pitch != r.pitchAfter && r.itemTwoAfter && r.pitchTwoAfter != 0 &&
            IsTritoneClass(r.pitch, r.pitchTwoAfter) && TurnsInItsOwnSlice(analyzer, r, r.itemTwoAfter))
            far = r.itemTwoAfter;
        if (!far && r.itemTwoAfter) {
            StaffItem* third = analyzer.FollowingOfTwoAfter(r);
            const int thirdPitch = third && third->kind == kStaffItemNote ? third->GetPitch() : 0;
            if (thirdPitch > 0 && IsTritoneClass(r.pitch, thirdPitch) && TurnsInItsOwnSlice(analyzer, r, third))
                far = third;
        }
        if (!far)
            continue;
        if (!analyzer.Reports()) {
            analyzer.RepairNote(&slice, v, MelodicError::kOutlinedTritone);
            continue;
        }
        // An outline spread wider than two beats is not heard as one.
        if (analyzer.BeatPlaceOf(far).number - analyzer.BeatPlaceOf(r.item).number > 2)
            continue;
        if (!IsLocked(r))
            MarkAndReport(analyzer, far, kOutlineMark, MelodicError::kOutlinedTritone);
    }
}

void CheckRepeatedPitch(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w1 = analyzer.Word(Analyzer::kMelodicExceptions);
    const uint32_t w5 = analyzer.Word(Analyzer::kDissonanceExceptions);
    Song* owner = slice.voices[0].staff ? slice.voices[0].staff->song : nullptr;
    const bool fewVoices = !owner || owner->CountSoundingVoices() < 3;
    for (int v = 0, end = analyzer.RecordEnd(&slice); v < end; ++v) {
        SliceVoice& r = slice.voices[v];
        if (r.pitch == 0 || !r.IsAttacked() || r.pitchBefore != r.pitch)
            continue;
        // The next two notes struck, a tie's continuation being part of the
        // note it holds.
        StaffItem* next = r.nextItem;
        StaffItem* twoAfter = r.itemTwoAfter;
        if (next && next->IsTiedBackward()) {
            next = StruckFrom(twoAfter);
            twoAfter = next ? StruckFrom(next->FindFollowingNoteInVoice()) : nullptr;
        } else if (twoAfter && twoAfter->IsTiedBackward()) {
            twoAfter = StruckFrom(twoAfter);
        }
        const int pitchAfter = next == r.nextItem ? r.pitchAfter : PitchOf(next);
        const int pitchTwoAfter = twoAfter == r.itemTwoAfter ? r.pitchTwoAfter : PitchOf(twoAfter);
        int code = 0;
        StaffItem* at = nullptr;
        if (!(w1 & (kMelodicAllowRepeatToTwo | kMelodicAllowRepeatToThree))) {
            code = MelodicError::kRepeatedPitch;
            at = r.item;
            const bool anticipation = r.beatOffset == 0 && r.previousItem && r.previousItem->GetBeatOffset() != 0 &&
                                      r.item && r.previousItem->GetDurationTicks() < r.item->GetDurationTicks();
            if ((w1 & kMelodicAllowRepeatIfAnticipation) && anticipation)
                code = 0;
        } else if ((w1 & kMelodicAllowRepeatToTwo) && pitchAfter == r.pitch && fewVoices) {
            code = MelodicError::kMoreThanTwoRepeats;
            at = next;
        } else if ((w1 & kMelodicAllowRepeatToThree) && pitchAfter == r.pitch && pitchTwoAfter == r.pitch) {
            code = MelodicError::kMoreThanThreeRepeats;
            at = twoAfter;
        }
        if (code == 0)
            continue;
        if ((w1 & (kMelodicAllowRepeatToTwoIfInner | kMelodicAllowRepeatToThreeIfInner)) &&
            Analyzer::IsInnerVoice(&slice, v) && pitchAfter == r.pitch &&
            (pitchTwoAfter != r.pitch || (w1 & kMelodicAllowRepeatToThreeIfInner)))
            continue;
        if ((w5 & kDissonanceAllowPedalTone) && r.item && (r.item->alternateBits & kPedalMark))
            continue;
        if (analyzer.InRepairMode())
            analyzer.RepairNote(&slice, v, code);
        else if (!IsLocked(r))
            MarkAndReport(analyzer, at, kRepeatMark, code);
    }
}

void CheckPitchPairs(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w1 = analyzer.Word(Analyzer::kMelodicExceptions);
    for (int v = 0, end = analyzer.RecordEnd(&slice); v < end; ++v) {
        SliceVoice& r = slice.voices[v];
        if (r.pitch == 0 || r.pitchBefore == 0 || r.pitchAfter == 0 || r.pitchTwoAfter == 0 || !r.IsAttacked())
            continue;
        // A B A B.
        if (PitchClassDistance(r.pitchBefore, r.pitch) == 0 || r.pitchAfter != r.pitchBefore ||
            r.pitchTwoAfter != r.pitch)
            continue;
        if (Rhythm(r.previousItem) != Rhythm(r.nextItem) || Rhythm(r.item) != Rhythm(r.itemTwoAfter))
            continue;
        if (r.previousItem && analyzer.BeatPlaceOf(r.previousItem).offset != 0)
            continue;
        if ((w1 & kMelodicAllowConsecutivePairsIfInner) && Analyzer::IsInnerVoice(&slice, v))
            continue;
        if (analyzer.InRepairMode()) {
            analyzer.RepairNote(&slice, v, MelodicError::kConsecutivePitchPair);
            continue;
        }
        if (!IsLocked(r))
            MarkAndReport(analyzer, r.nextItem, kRepeatMark, MelodicError::kConsecutivePitchPair);
        return; // one pitch-pair fault per slice
    }
}

} // namespace Melodic
} // namespace CantavoCore
