// The rhythmic rules of w2 bits 0 to 9: how passages begin, voices that
// enter together, rapid notes (their leaps, their accents, their amount)
// and the values of tied notes; with the silent-mode repairs that give an
// opening note or a rapid note on the accent a whole beat.

#include "counterpoint/rules/RhythmicRules.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/music/Duration.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/MeterDefinition.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/rules/MelodicRules.h"

#include <algorithm>
#include <vector>

namespace CantavoCore {

namespace {

// The bit-0 repair stops after this many repairs of the analyzer.
constexpr uint32_t kMostOpeningRepairs = 100;
// Interval codes: below this a step; up to the fourth a leap may be compensated.
constexpr int kLeastLeapCode = 16;
constexpr int kLargestCompensatedLeap = 34;
// A pitch code above this carries 500 over its pitch.
constexpr int kAlternatePitchOffset = 500;

bool Silent(const Analyzer& analyzer) { return (analyzer.options & kAnalyzerSilentMode) != 0; }

MeterDefinition MeterOf(StaffItem* item)
{
    MeterDefinition meter;
    if (item)
        item->GetMeter(&meter);
    return meter;
}

int32_t LengthOf(StaffItem* item) { return item ? std::max(0, item->GetDurationTicks()) : 0; }
// A beat: under a species the species' beat, half the measure.
int32_t BeatOf(const Analyzer& analyzer, StaffItem* item) { return item ? analyzer.BeatTicksOf(item) : 0; }
int32_t HalfMeasureOf(StaffItem* item)
{
    const MeterDefinition meter = MeterOf(item);
    return meter.BeatTicks() * meter.beatsPerMeasure / 2;
}

// The note begins on a weak beat or off the beat; under a species every
// place but the downbeat is off its accent, as the species' beat is half
// the measure.
bool OffTheAccent(const Analyzer& analyzer, const SliceVoice& r)
{
    if (analyzer.Species() == 0)
        return Analyzer::IsWeakBeat(r.staff, r.item) || r.beatOffset != 0;
    const Analyzer::BeatPlace place = analyzer.BeatPlaceOf(r.item);
    return place.offset != 0 || place.inMeasure != 1;
}

bool IsRapid(const Analyzer& analyzer, StaffItem* item)
{
    if (!item)
        return false;
    const int32_t halfBeat = BeatOf(analyzer, item) / 2;
    const int32_t length = LengthOf(item);
    return (analyzer.Word(Analyzer::kRhythmicExceptions) & kRhythmicDefineRapid) ? length <= halfBeat
                                                                                 : length < halfBeat;
}

bool IsWrittenValue(int32_t ticks)
{
    bool found = false;
    WrittenValueForTicks(ticks, &found);
    return found && ticks > 0;
}

// A note or rest whose value a repair may set: on its own in the chain (no
// chord), in no tuplet, not fixed, not a grace note, not a beat rest.
bool IsPlainValue(StaffItem* item)
{
    if (!item || (item->kind != kStaffItemNote && item->kind != kStaffItemRest))
        return false;
    if (item->GetChordHead() != item || item->GetNextInChord() || item->IsTuplet() || item->HasTupletRatio())
        return false;
    if (item->kind == kStaffItemNote && (Analyzer::IsFixedNote(item) || item->IsGrace()))
        return false;
    return item->kind != kStaffItemRest || item->GetDurationType() != kRestBeat;
}

void ClearBeamOf(StaffItem* item)
{
    if (item->kind == kStaffItemNote && item->IsBeamed())
        item->ClearBeamGroup();
}

// A note that goes takes its ties with it.
void DeleteTaken(Staff* staff, StaffItem* item)
{
    if (item->kind == kStaffItemNote) {
        if (item->IsTiedBackward())
            if (StaffItem* before = item->PreviousNoteOrRest(); before && before->kind == kStaffItemNote)
                before->ClearTieForward();
        if (item->IsTiedForward())
            if (StaffItem* after = item->NextNoteOrRest(); after && after->kind == kStaffItemNote)
                after->ClearTieBackward();
    }
    staff->DeleteItem(item);
}

// Gives the record's note the value and lets the notes and rests after it
// in its measure give up the difference: those used up go, the first one
// longer than what is left is shortened. Made only when the measure keeps
// its length with written values (else false and nothing changes).
bool LengthenWithinMeasure(Analyzer& analyzer, const SliceVoice& record, int32_t value)
{
    StaffItem* note = record.item;
    Staff* staff = record.staff;
    if (!note || !staff || staff->IsEditLocked() || !IsPlainValue(note) || !IsWrittenValue(value))
        return false;
    int32_t remainder = value - LengthOf(note);
    if (remainder <= 0)
        return false;
    const int voice = note->GetVoice();
    std::vector<StaffItem*> taken;
    StaffItem* shortened = nullptr;
    for (StaffItem* item = note->NextNoteOrRestInMeasure(); item && remainder > 0;
         item = item->NextNoteOrRestInMeasure()) {
        if (!IsPlainValue(item) || item->GetVoice() != voice)
            return false;
        const int32_t length = LengthOf(item);
        if (length <= remainder) {
            taken.push_back(item);
            remainder -= length;
        } else if (IsWrittenValue(length - remainder)) {
            shortened = item;
            break;
        } else {
            return false;
        }
    }
    if (remainder > 0 && !shortened)
        return false; // the measure has too little after the note

    ClearBeamOf(note);
    for (StaffItem* item : taken)
        ClearBeamOf(item);
    if (shortened) {
        ClearBeamOf(shortened);
        shortened->ChangeDuration(LengthOf(shortened) - remainder);
    }
    note->SetDurationCodeFromTicks(value);
    for (StaffItem* item : taken)
        DeleteTaken(staff, item);
    staff->ReindexItems();
    staff->StampModificationTime();
    analyzer.RetimeChangedSong();
    return true;
}

// A silent repair that changed the measure: the analysis starts again on
// the changed song.
void CountRepair(Analyzer& analyzer)
{
    ++analyzer.rhythmRepairCount;
    analyzer.changed = 1;
    analyzer.stopRequested = 1;
}

// The rapid allowance counter of a voice, set to minus the allowance when
// the voice is in a new measure; -1 when no counter is free.
int AllowanceCounter(Analyzer& analyzer, const AnalyzerSlice& slice, const SliceVoice& record, int32_t allowance)
{
    int slot = -1;
    for (int i = 0; i < kSliceVoiceCount && slot < 0; ++i)
        if (analyzer.rapidAllowanceVoices[i] == record.voiceId)
            slot = i;
    // A new voice takes a free counter, else one of a voice not sounding now.
    for (int i = 0; i < kSliceVoiceCount && slot < 0; ++i)
        if (analyzer.rapidAllowanceVoices[i] == 0)
            slot = i;
    for (int i = 0; i < kSliceVoiceCount && slot < 0; ++i) {
        bool sounding = false;
        for (const SliceVoice& other : slice.voices)
            sounding = sounding || (other.pitch != 0 && other.voiceId == analyzer.rapidAllowanceVoices[i]);
        if (!sounding)
            slot = i;
    }
    if (slot < 0)
        return -1;
    if (analyzer.rapidAllowanceVoices[slot] != record.voiceId ||
        analyzer.rapidAllowanceMeasures[slot] != record.measureNumber) {
        analyzer.rapidAllowanceVoices[slot] = record.voiceId;
        analyzer.rapidAllowanceMeasures[slot] = record.measureNumber;
        analyzer.rapidAllowanceCounters[slot] = -allowance;
    }
    return slot;
}

void CheckTie(Analyzer& analyzer, AnalyzerSlice& slice, bool (*accepted)(int32_t first, int32_t second),
              uint32_t code)
{
    for (int v = 0, end = analyzer.RecordEnd(&slice); v < end; ++v) {
        const SliceVoice& r = slice.voices[v];
        if (r.pitch == 0 || !r.item || !r.item->IsTiedForward())
            continue;
        if (!r.nextItem || r.nextItem->kind != kStaffItemNote)
            continue;
        if (!accepted(LengthOf(r.item), LengthOf(r.nextItem)))
            Rhythmic::MarkAndReport(analyzer, slice, v, v, code, Rhythmic::kTieMark);
    }
}

} // namespace

namespace Rhythmic {

bool IsEditable(const SliceVoice& record) { return record.item && record.staff && !record.staff->IsEditLocked(); }

void MarkAndReport(Analyzer& analyzer, const AnalyzerSlice& slice, int target, int mark, uint32_t code,
                   uint32_t markBit)
{
    if (mark >= 0 && mark < kSliceVoiceCount && IsEditable(slice.voices[mark]))
        slice.voices[mark].item->EditMarks().highlight |= markBit;
    if (target < 0 || target >= kSliceVoiceCount)
        return;
    const SliceVoice& record = slice.voices[target];
    StaffItem* item = record.item;
    if (record.staff && record.staff->IsEditLocked())
        item = analyzer.FindSoundingNote(&slice, nullptr);
    if (item && analyzer.Reports())
        item->ReportError(code);
}

void CheckOpeningNoteLength(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w3 = analyzer.Word(Analyzer::kRhythmicExceptions);
    for (int v = 0, end = analyzer.RecordEnd(&slice); v < end; ++v) {
        const SliceVoice& r = slice.voices[v];
        if (r.pitch == 0 || !r.item || r.pitchBefore != 0)
            continue;
        const int32_t beat = BeatOf(analyzer, r.item);
        if (LengthOf(r.item) >= beat)
            continue;
        if ((w3 & kRhythmicAllowShortBeginningsIfOffbeat) && OffTheAccent(analyzer, r))
            continue;
        if (Silent(analyzer) && analyzer.rhythmRepairCount < kMostOpeningRepairs &&
            LengthenWithinMeasure(analyzer, r, beat)) {
            CountRepair(analyzer);
            return;
        }
        MarkAndReport(analyzer, slice, v, v, RhythmicError::kShortOpening, kOpeningMark);
    }
}

void CheckSimultaneousEntries(Analyzer& analyzer, AnalyzerSlice& slice)
{
    int entering = 0;
    int candidate = -1;
    for (int v = 0, end = analyzer.RecordEnd(&slice); v < end; ++v) {
        const SliceVoice& r = slice.voices[v];
        if (r.pitch == 0 || !r.item || r.pitchBefore != 0 || !r.IsAttacked())
            continue;
        ++entering;
        candidate = v;
    }
    if (entering < 2)
        return;
    const SliceVoice& r = slice.voices[candidate];
    // The voice's first chord must be the candidate's own: a later entry
    // after rests is no fault.
    if (!r.staff || r.staff->FindChordWithVoice(r.item->GetVoice()) != r.item->GetChordHead())
        return;
    MarkAndReport(analyzer, slice, candidate, candidate, RhythmicError::kEnterTogether, kRhythmMark);
}

void CheckRapidNotesByStep(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w3 = analyzer.Word(Analyzer::kRhythmicExceptions);
    for (int v = 0, end = analyzer.RecordEnd(&slice); v < end; ++v) {
        const SliceVoice& r = slice.voices[v];
        // The leap first: a step needs no look at the note's length.
        const int leap = r.intervalToNext;
        if (r.pitch == 0 || !r.item || leap < kLeastLeapCode || !IsRapid(analyzer, r.item))
            continue;
        if ((w3 & kRhythmicAllowRapid4thIfCompensated) && leap <= kLargestCompensatedLeap && r.nextItem &&
            r.pitchAfter != 0) {
            StaffItem* third = r.nextItem->FindFollowingNoteInVoice();
            int thirdPitch = third ? third->GetPitch() : 0;
            if (thirdPitch > kAlternatePitchOffset)
                thirdPitch -= kAlternatePitchOffset;
            if (thirdPitch > 0 && Melodic::IntervalCode(r.pitchAfter, thirdPitch) < kLeastLeapCode)
                continue; // the leap is made good by a step
        }
        if (analyzer.InRepairMode() && r.pitchAfter != 0 && r.nextItem && IsEditable(r)) {
            const KeyDefinition key = Melodic::KeyAt(r.item);
            const int pitch = r.pitchAfter < r.pitch ? StepDownInKey(r.pitch, &key) : StepUpInKey(r.pitch, &key);
            if (Analyzer::MoveNote(r.nextItem, pitch)) {
                // A tie never joins two pitches: the notes tied on follow.
                for (StaffItem* tied = r.nextItem; tied->IsTiedForward();) {
                    StaffItem* after = tied->FindFollowingNoteInVoice();
                    if (!after || !after->IsTiedBackward() || !Analyzer::SetNotePitch(after, pitch))
                        break;
                    tied = after;
                }
                analyzer.changed = 1;
                continue;
            }
        }
        MarkAndReport(analyzer, slice, v, v, RhythmicError::kRapidLeap, kLeapMark);
    }
}

void CheckRapidNotesOffbeat(Analyzer& analyzer, AnalyzerSlice& slice)
{
    for (int v = 0, end = analyzer.RecordEnd(&slice); v < end; ++v) {
        const SliceVoice& r = slice.voices[v];
        // The length first: most notes are no rapid ones, and their place
        // in the beat is the dearer question.
        if (r.pitch == 0 || !r.item || !IsRapid(analyzer, r.item) || OffTheAccent(analyzer, r))
            continue;
        if (!r.previousItem || IsRapid(analyzer, r.previousItem))
            continue;
        // The run begins with a whole beat instead.
        if (Silent(analyzer) && LengthenWithinMeasure(analyzer, r, BeatOf(analyzer, r.item))) {
            CountRepair(analyzer);
            return;
        }
        MarkAndReport(analyzer, slice, v, v, RhythmicError::kRapidOnAccent, kOpeningMark);
    }
}

void CheckOpeningAnapest(Analyzer& analyzer, AnalyzerSlice& slice)
{
    if (analyzer.sliceNumber != 1)
        return;
    for (int v = 0, end = analyzer.RecordEnd(&slice); v < end; ++v) {
        const SliceVoice& r = slice.voices[v];
        if (r.pitch == 0 || !r.item || r.pitchBefore != 0 || r.pitchAfter == 0 || !r.IsAttacked())
            continue;
        if (r.item->IsTiedBackward() || r.item->IsTiedForward() || !analyzer.IsAccented(&slice, v))
            continue;
        StaffItem* second = r.item->FindFollowingNoteInVoice();
        if (!second || second->IsTiedForward())
            continue;
        StaffItem* third = second->FindFollowingNoteInVoice();
        if (!third)
            continue;
        const int32_t first = LengthOf(r.item);
        const int32_t last = LengthOf(third);
        if (first != LengthOf(second) || last < 2 * first)
            continue;
        if (analyzer.Reports()) {
            MarkAndReport(analyzer, slice, v, v, RhythmicError::kOpeningAnapest, kRhythmMark);
            continue;
        }
        // Long, short, short: only within one measure, else the first note
        // would run over its bar line.
        const bool oneMeasure = r.item->NextNoteOrRestInMeasure() == second &&
                                second->NextNoteOrRestInMeasure() == third;
        if (IsEditable(r) && oneMeasure && IsPlainValue(r.item) && IsPlainValue(second) && IsPlainValue(third)) {
            r.item->ChangeDuration(last);
            third->ChangeDuration(first);
            analyzer.changed = 1;
            analyzer.RetimeChangedSong();
            continue;
        }
        MarkAndReport(analyzer, slice, v, v, RhythmicError::kOpeningAnapest, kRhythmMark);
    }
}

void CheckRapidNotes(Analyzer& analyzer, AnalyzerSlice& slice)
{
    if (analyzer.sliceNumber == 0)
        return;
    const uint32_t w3 = analyzer.Word(Analyzer::kRhythmicExceptions);
    const bool allowance = (w3 & (kRhythmicAllowRapidTo1Beat | kRhythmicAllowRapidTo1HalfBar)) != 0;
    for (int v = 0, end = analyzer.RecordEnd(&slice); v < end; ++v) {
        const SliceVoice& r = slice.voices[v];
        if (r.pitch == 0 || !r.item)
            continue;
        if (!IsRapid(analyzer, r.item))
            continue;
        uint32_t code = RhythmicError::kRapidNote;
        if (allowance) {
            const bool halfMeasure = (w3 & kRhythmicAllowRapidTo1HalfBar) != 0;
            const int32_t span = halfMeasure ? HalfMeasureOf(r.item) : BeatOf(analyzer, r.item);
            const int slot = AllowanceCounter(analyzer, slice, r, span);
            if (slot < 0)
                continue;
            // A note counts where it is struck, not again where it is held.
            if (r.IsAttacked())
                analyzer.rapidAllowanceCounters[slot] += LengthOf(r.item);
            if (analyzer.rapidAllowanceCounters[slot] <= 0)
                continue;
            code = halfMeasure ? RhythmicError::kRapidBeyondHalfMeasure : RhythmicError::kRapidBeyondBeat;
        }
        MarkAndReport(analyzer, slice, v, v, code, kRhythmMark);
    }
}

void CheckTieSameOrDouble(Analyzer& analyzer, AnalyzerSlice& slice)
{
    CheckTie(
        analyzer, slice, [](int32_t first, int32_t second) { return first == second || first == 2 * second; },
        RhythmicError::kTieNotSameOrDouble);
}

void CheckTieFirstLonger(Analyzer& analyzer, AnalyzerSlice& slice)
{
    CheckTie(
        analyzer, slice, [](int32_t first, int32_t second) { return first > second; },
        RhythmicError::kTieFirstNotLonger);
}

void CheckTiedNoteLength(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w2 = analyzer.Word(Analyzer::kRhythmicRules);
    for (int v = 0, end = analyzer.RecordEnd(&slice); v < end; ++v) {
        const SliceVoice& r = slice.voices[v];
        if (r.pitch == 0 || !r.item || !r.item->IsTiedForward())
            continue;
        const int32_t length = LengthOf(r.item);
        uint32_t code = 0;
        if ((w2 & kRhythmicTieFirstNoteBeatOrMore) && length < BeatOf(analyzer, r.item))
            code = RhythmicError::kTiedShorterThanBeat;
        if ((w2 & kRhythmicTieFirstNoteHalfMeasureLimit) && length > HalfMeasureOf(r.item))
            code = RhythmicError::kTiedLongerThanHalfMeasure;
        if (code != 0)
            MarkAndReport(analyzer, slice, v, v, code, kTieMark);
    }
}

} // namespace Rhythmic

std::vector<RuleEntry> RhythmicRuleChecks()
{
    using namespace Rhythmic;
    constexpr RuleFamily kFamily = RuleFamily::kRhythmic;
    // Bits 8 and 9 share one check, which reads both bits itself.
    return {
        {kFamily, BitIndex(kRhythmicBeginWithLongNote), CheckOpeningNoteLength},
        {kFamily, BitIndex(kRhythmicNoSimultaneousBeginning), CheckSimultaneousEntries},
        {kFamily, BitIndex(kRhythmicRapidByStepOnly), CheckRapidNotesByStep},
        {kFamily, BitIndex(kRhythmicRapidShouldBeginOffbeat), CheckRapidNotesOffbeat},
        {kFamily, BitIndex(kRhythmicAvoidBeginningWithAccentedAnapest), CheckOpeningAnapest},
        {kFamily, BitIndex(kRhythmicAvoidRapidNotes), CheckRapidNotes},
        {kFamily, BitIndex(kRhythmicTieFirstNoteSameOrDouble), CheckTieSameOrDouble},
        {kFamily, BitIndex(kRhythmicTieFirstNoteLonger), CheckTieFirstLonger},
        {kFamily, BitIndex(kRhythmicTieFirstNoteBeatOrMore), CheckTiedNoteLength},
        {kFamily, BitIndex(kRhythmicTieFirstNoteHalfMeasureLimit), CheckTiedNoteLength},
        {kFamily, BitIndex(kRhythmicFirstSpeciesRhythm), CheckFirstSpeciesRhythm},
        {kFamily, BitIndex(kRhythmicSecondSpeciesRhythm), CheckSecondSpeciesRhythm},
        {kFamily, BitIndex(kRhythmicThirdSpeciesRhythm), CheckThirdSpeciesRhythm},
        {kFamily, BitIndex(kRhythmicFourthSpeciesRhythm), CheckFourthSpeciesRhythm},
        {kFamily, BitIndex(kRhythmicFifthSpeciesRhythm), CheckFifthSpeciesRhythm},
    };
}

} // namespace CantavoCore
