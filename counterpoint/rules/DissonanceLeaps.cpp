// Leaping into a dissonance: a dissonant note reached by a leap, or that
// begins its voice, is a fault unless a figure of the exception word accepts
// it; a held pedal tone in a dissonance must lie on the tonic or dominant.

#include "counterpoint/rules/DissonanceRules.h"

#include "core/items/StaffItem.h"
#include "core/music/Duration.h"
#include "core/song/Staff.h"
#include "counterpoint/rules/DissonanceTerms.h"

namespace CantavoCore {

using namespace DissonanceTerms;

namespace {

// One exception of word 5 after another, in their order; true when one
// accepts the leap into the dissonant note.
bool LeapIsExcused(Analyzer& analyzer, DissonanceFigures& figures, const AnalyzerSlice& slice, int v)
{
    const SliceVoice& record = slice.voices[v];
    const uint32_t w5 = analyzer.Word(Analyzer::kDissonanceExceptions);
    StaffItem* previous = IsNote(record.previousItem) ? record.previousItem : nullptr;

    if ((w5 & kDissonanceAllowLeapBetweenEssentials) && !(record.flags & kSliceNotChordTone) && previous &&
        !IsNonChordMarked(previous))
        return true;

    if ((w5 & kDissonanceAllowUnaccentedLeapToAnticipation) && record.pitchAfter == record.pitch &&
        IsNote(record.nextItem) && record.nextItem->staff && record.nextItem->staff->song) {
        const int32_t time = record.nextItem->GetTime();
        uint32_t search = time > 0 ? static_cast<uint32_t>(time - 1) : 0;
        AnalyzerSlice atNext;
        analyzer.BuildNextSlice(record.nextItem->staff->song, &search, &atNext);
        const int next = RecordOfNote(atNext, record.nextItem);
        const bool consonantRepeat = next < 0 || !analyzer.ClassifyDissonance(&atNext, next, nullptr, nullptr);
        if (consonantRepeat && !analyzer.IsAccented(&slice, v))
            return true;
    }

    if ((w5 & kDissonanceAllowCambiataLeapTo) && record.pitchBefore > record.pitch &&
        IsThird(record.intervalFromPrevious) && IsSecond(record.intervalToNext) && record.pitchAfter > record.pitch &&
        !analyzer.ClassifyDissonanceOfNote(record.staff, record.nextItem))
        return true;

    uint32_t code = 0;
    if ((w5 & kDissonanceAllowAppoggiatura) && figures.CheckAppoggiatura(slice, v, &code))
        return true;
    // The suspension exception asks the same question: once refused, it is not asked again.
    const bool suspensionAsked = (w5 & kDissonanceAllowLeapToSuspension) != 0;
    if (suspensionAsked && figures.AccompaniesSuspension(slice, v, &code))
        return true;

    if ((w5 & kDissonanceAllowLeapFromRapidChordTone) && LeapsFromRapidChordTone(analyzer, record))
        return true;

    if (w5 & kDissonanceAllowSuspension) {
        if (!suspensionAsked && figures.AccompaniesSuspension(slice, v, &code))
            return true;
        if ((w5 & kDissonanceAllowRepeatedNoteSuspension) && record.pitchBefore == record.pitch)
            return figures.CheckSuspension(slice, v, record.item, &code);
    }
    return false;
}

} // namespace

bool LeapsFromRapidChordTone(const Analyzer& analyzer, const SliceVoice& record)
{
    StaffItem* previous = IsNote(record.previousItem) ? record.previousItem : nullptr;
    if (!previous || IsNonChordMarked(previous) || record.pitchTwoBefore == 0)
        return false;
    // The pitches are in the record; the note before's length is asked only then.
    const int distance = record.pitch > record.pitchTwoBefore ? record.pitch - record.pitchTwoBefore
                                                               : record.pitchTwoBefore - record.pitch;
    if (distance >= 14)
        return false;
    const int64_t beat = analyzer.BeatTicksOf(previous);
    const int64_t length = previous->GetDurationTicks();
    const bool halfCounts = (analyzer.Word(Analyzer::kRhythmicExceptions) & kRhythmicDefineRapid) != 0;
    return halfCounts ? 2 * length <= beat : 2 * length < beat;
}

void CheckLeapToDissonance(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w4 = analyzer.Word(Analyzer::kDissonanceRules);
    const uint32_t w5 = analyzer.Word(Analyzer::kDissonanceExceptions);
    DissonanceFigures figures(analyzer);
    for (int v = 0; v < kSliceVoiceCount; ++v) {
        const SliceVoice& record = slice.voices[v];
        StaffItem* note = record.item;
        // A record without a note has nothing to judge, whatever the classification.
        if (!note)
            continue;
        // What the record tells is asked before the classification.
        StaffItem* culprit = nullptr;
        bool clash = false;
        if (!record.IsAttacked() || note->IsTiedBackward()) {
            // A held tone is never leapt into; only a pedal off the tonic
            // and dominant is a fault when pedals must lie there.
            if (!(w5 & kDissonanceAllowPedalTone) || !(w4 & kDissonancePedalMustBe1Or5) ||
                !(note->alternateBits & kPedalMark))
                continue;
            if (!analyzer.ClassifyDissonance(&slice, v, &culprit, &clash))
                continue;
            if (culprit && culprit != note && !note->IsKeyTonic()) {
                note->EditMarks().highlight |= kDissonanceMark;
                if (analyzer.Reports())
                    note->ReportError(DissonanceError::kPedalNotTonicOrDominant);
            }
            continue;
        }
        const bool byStep = record.intervalFromPrevious <= 15 && record.pitchBefore != 0;
        if (byStep)
            continue;
        if (!analyzer.ClassifyDissonance(&slice, v, &culprit, &clash))
            continue;
        if (culprit && culprit != note)
            continue;
        if (LeapIsExcused(analyzer, figures, slice, v))
            continue;
        const uint32_t code = analyzer.sliceNumber != 0 && record.pitchBefore != 0 ? DissonanceError::kLeapToDissonance
                                                                                    : DissonanceError::kDissonanceBegins;
        const uint32_t mark = !culprit && clash ? kDissonanceMark : kDissonanceMotionMark;
        if (record.staff)
            ReportDissonanceAtVoice(analyzer, slice, v, code, mark);
    }
}

} // namespace CantavoCore
