// Resolution of dissonance by step: a dissonance that stays dissonant while
// its note is held must move by step to a consonance, unless a figure of
// the exception word (escape tone, cambiata, double auxiliary, intervening
// essential tone, two successive dissonances ...) leaves it otherwise.

#include "counterpoint/rules/DissonanceRules.h"

#include "core/items/StaffItem.h"
#include "core/music/IntervalArithmetic.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/rules/DissonanceTerms.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace CantavoCore {

using namespace DissonanceTerms;

namespace {

// What became of one dissonant voice.
enum class Outcome { kNextVoice, kPassed, kFault };

// Judges one slice, voice by voice in index order. Judge sends a dissonance that moves into
// another dissonance to IntoSecondDissonance, and one that moves into a consonance to
// LeftToConsonance, with FurtherExceptions as a second chance. A kPassed verdict must still
// satisfy LastsLongEnough, while kNextVoice ends the voice's case at once. The voice order
// matters, because lastAttacked carries over from earlier voices to later ones.
class StepResolution {
public:
  StepResolution(Analyzer& analyzer, AnalyzerSlice& slice)
      : analyzer(analyzer), slice(slice), figures(analyzer), w4(analyzer.Word(Analyzer::kDissonanceRules)),
        w5(analyzer.Word(Analyzer::kDissonanceExceptions)),
        thirdSpeciesRhythm((analyzer.Word(Analyzer::kRhythmicRules) & kRhythmicThirdSpeciesRhythm) != 0),
        accented(analyzer.FindAccentedAttack(&slice)), bass(LowestPitch(slice, kBassCeiling))
  {
    }

    void Run()
    {
        for (int v = 0; v < kSliceVoiceCount; ++v) {
            if (slice.voices[v].pitch == 0)
                continue;
            // Preset anew for each voice, so a fault found before any step names a code, such as a
            // missing next note, is reported as not left by step.
            uint32_t code = DissonanceError::kNotLeftByStep;
            Outcome outcome = Judge(v, &code);
            if (outcome == Outcome::kPassed)
                outcome = LastsLongEnough(v, &code) ? Outcome::kNextVoice : Outcome::kFault;
            if (outcome == Outcome::kFault) {
                // The first fault ends the check for this moment.
                if (code != 0)
                    ReportDissonanceAtVoice(analyzer, slice, v, code, kDissonanceResolutionMark);
                // Later voices stay unjudged even when a code of 0 kept the report back.
                return;
            }
        }
    }

private:
    Outcome Judge(int v, uint32_t* code)
    {
        const SliceVoice& record = slice.voices[v];
        StaffItem* culprit = nullptr;
        if (!analyzer.ClassifyDissonance(&slice, v, &culprit, nullptr))
            return Outcome::kNextVoice;
        // Recorded before the skip below, so a note blamed on another still counts as the latest
        // attack when this voice or a later one asks CheckSuspension.
        if (record.IsAttacked())
            lastAttacked = record.item;
        // An attacked note that another note is blamed for is left to that
        // note, whether or not it stays dissonant; a held one goes on while
        // it stays so. A note that turns consonant while held is resolved
        // by the other voices.
        const bool blamesOther = culprit && culprit != record.item;
        if (blamesOther && record.IsAttacked())
            return Outcome::kNextVoice;
        if (!figures.StaysDissonantWhileHeld(slice, v))
            return Outcome::kNextVoice;
        // Without a next note there is nothing to resolve to. This test also guarantees the next
        // note, staff and song that the helpers below use unchecked.
        if (!IsNote(record.nextItem) || !record.staff || !record.staff->song)
            return Outcome::kFault;
        // The clamp comes before the cast because a negative time such as -1 would turn into
        // 4294967295 as an unsigned tick.
        const AnalyzerSlice& next = analyzer.SliceAt(
            static_cast<uint32_t>(std::max<int32_t>(0, record.nextItem->GetTime())), record.staff->song, scratch);
        const int k2 = RecordOfNote(next, record.nextItem);
        if (k2 < 0)
            return Outcome::kFault;
        if (analyzer.ClassifyDissonance(&next, k2, nullptr, nullptr))
            return IntoSecondDissonance(v, next, k2, code);
        const Outcome left = LeftToConsonance(v, code);
        // A fault from LeftToConsonance is provisional: the figures may still accept it. If they
        // refuse, the code it wrote stands unless the accented repeat replaces it.
        return left == Outcome::kFault ? FurtherExceptions(v, next, code) : left;
    }

    // The next note is dissonant too: a figure accepts it, or the fault is
    // the next note's.
    Outcome IntoSecondDissonance(int v, const AnalyzerSlice& next, int k2, uint32_t* code)
    {
        const SliceVoice& record = slice.voices[v];
        const SliceVoice& following = next.voices[k2];
        const int p = record.pitch;
        if ((w4 & kDissonanceMinAndDim7AreEssential) && !(record.flags & kSliceNotChordTone) && record.pitchAfter == p)
            return Outcome::kNextVoice;
        // The shape is a step, a third, then a turn back against the third. With pitches 100, 90,
        // 95 the line turns back, since 90 lies below both neighbours; with 100, 90, 85 it does
        // not.
        if ((w5 & kDissonanceAllowCambiataLeapTo) && !accented && InStepSet(record.intervalFromPrevious) &&
            IsThird(record.intervalToNext) && IsNote(record.itemTwoAfter) && record.pitchTwoAfter != 0) {
            const int d = PitchClassDistance(record.pitchAfter, record.pitchTwoAfter);
            const bool turnsBack = (p > record.pitchAfter && record.pitchTwoAfter > record.pitchAfter) ||
                                   (p < record.pitchAfter && record.pitchTwoAfter < record.pitchAfter);
            if (d >= 1 && d <= 8 && turnsBack)
                return Outcome::kNextVoice;
        }
        // From here on, a test may write its code before it decides. A later test overwrites it,
        // so the report names the last enabled one that wrote a code.
        if ((w5 & kDissonanceAllow2SuccessiveIfShortStepwiseUnaccented) && !accented) {
            *code = DissonanceError::kSuccessiveFirstUnaccented;
            // A pitch of 0 means there is no note before. It would count as lower than p and fake
            // a rising line, so only this direction needs the guard.
            const bool rising = record.pitchBefore != 0 && record.pitchBefore < p && p < record.pitchAfter;
            const bool falling = record.pitchBefore > p && p > record.pitchAfter;
            if (InStepSet(record.intervalFromPrevious) && InStepSet(record.intervalToNext) && (rising || falling) &&
                record.item->GetDurationTicks() < analyzer.BeatTicksOf(record.item))
                return Outcome::kNextVoice;
        } else {
            *code = (w5 & kDissonanceAllow2SuccessiveIfShortStepwiseUnaccented)
                        ? DissonanceError::kSuccessiveFirstUnaccented
                        : DissonanceError::kSuccessiveDissonance;
        }
        if (w5 & kDissonanceAllow2SuccessiveIfShortStepwise) {
            *code = DissonanceError::kSuccessiveRapid;
            // The step in the record before the lengths of the notes.
            if (InStepSet(record.intervalToNext)) {
                const int32_t beat = analyzer.BeatTicksOf(record.item);
                // What counts is the time left from this slice on, not the note's full length.
                // With a beat of 480, 240 ticks left is accepted and 241 is not; the next note may
                // last 479 but not 480.
                if (2 * RemainingTicks(record) <= beat && record.nextItem->GetDurationTicks() < beat)
                    return Outcome::kNextVoice;
            }
        }
        if (w5 & kDissonanceAllow2SuccessiveIfAnticipation) {
            *code = DissonanceError::kSuccessiveAnticipation;
            if (following.intervalToNext == 5 && figures.ClassifyNextConsonance(next, k2) != 0)
                return Outcome::kNextVoice;
        }
        // Asking for this figure resets the code to the general one, dropping a more specific code
        // written above.
        if ((w5 & kDissonanceAllowCambiata) && IsNote(record.previousItem)) {
            *code = DissonanceError::kSuccessiveDissonance;
            if (figures.IsCambiataFigure(slice, v))
                return Outcome::kNextVoice;
        }
        if ((w5 & kDissonanceAllowDoubleAuxiliary) && IsNote(record.previousItem)) {
            *code = DissonanceError::kSuccessiveDissonance;
            if (figures.IsDoubleAuxiliaryFigure(slice, v))
                return Outcome::kNextVoice;
        }
        if ((w5 & kDissonanceAllowInterveningEssentialTone) && !(following.flags & kSliceNotChordTone))
            return Outcome::kNextVoice;
        // The null code keeps the suspension test from replacing the code chosen so far. The same
        // call in FurtherExceptions relies on this too.
        if ((w5 & kDissonanceAllowDelayedSuspensionResolution) &&
            figures.CheckSuspension(slice, v, lastAttacked, nullptr))
            return Outcome::kNextVoice;
        // The next note only prolongs the same pitch without a new attack, so no second dissonance
        // is struck.
        if (following.pitch == p && !following.IsAttacked())
            return Outcome::kNextVoice;
        // With the fourth over the bass counted as consonant, the next note
        // would be a consonance left by step.
        if ((w4 & kDissonanceP4thWithBassIsDissonant) && InStepSet(following.intervalToNext) &&
            !analyzer.ClassifyDissonance(&next, k2, nullptr, nullptr, kDissonanceP4thWithBassIsDissonant))
            return Outcome::kNextVoice;
        if (record.staff->IsEditLocked())
            return Outcome::kNextVoice;
        // Mark and report go to the next note, not to the voice's own. The mark is set even when
        // the analyzer does not report.
        record.nextItem->EditMarks().highlight |= kDissonanceResolutionMark;
        if (analyzer.Reports())
            record.nextItem->ReportError(*code);
        // Not kFault, although an error may just have been reported: Run goes on to the other
        // voices, so one moment can yield several of these reports.
        return Outcome::kNextVoice;
    }

    // The next note is consonant: how the dissonance left for it.
    Outcome LeftToConsonance(int v, uint32_t* code)
    {
        const SliceVoice& record = slice.voices[v];
        const int p = record.pitch;
        if (!InStepSet(record.intervalToNext)) {
            *code = DissonanceError::kNotLeftByStep;
            return Outcome::kFault;
        }
        // Downward steps face the first-in-measure, imperfect-resolution and beat-offset tests;
        // other motion faces only the accented passing test at the end.
        if (record.pitchAfter < p) {
            if (thirdSpeciesRhythm && record.item->IsFirstNoteOrRestInMeasure()) {
                *code = DissonanceError::kFirstInMeasure;
                return Outcome::kFault;
            }
            if (accented && (w4 & kDissonanceAccentedResolvesToImperfect)) {
                // The first record dissonant with it.
                const uint32_t clashing = analyzer.ClashingRecords(&slice, v);
                // The lowest set bit is the first clashing record: a mask of binary 0110 gives 1.
                // An empty mask would give 32, which is no clashing record's index, so record 0
                // stands in.
                const int j = clashing != 0 ? std::countr_zero(clashing) : 0;
                const int kind = figures.ClassifyDissonanceResolution(slice, v, j);
                return DissonanceFigures::ResolutionKindPasses(kind, w5, code) ? Outcome::kPassed : Outcome::kFault;
            }
            // For an unaccented voice off the beat, the note must not outlast its offset. At
            // offset 120 a length of 240 is a fault, while 120 passes.
            if (record.beatOffset != 0 && int64_t{record.beatOffset} < record.item->GetDurationTicks() &&
                !analyzer.IsAccented(&slice, v)) {
                *code = DissonanceError::kResolution;
                return Outcome::kFault;
            }
            return Outcome::kPassed;
        }
        // Here the voice itself must be accented and attacked; the member accented speaks for the
        // slice as a whole.
        if (!record.IsAttacked() || !(w4 & kDissonanceRequireDownwardResForAccentedPt) ||
            !analyzer.IsAccented(&slice, v))
            return Outcome::kPassed;
        *code = thirdSpeciesRhythm && record.item->IsFirstNoteOrRestInMeasure() ? DissonanceError::kFirstInMeasure
                                                                                 : DissonanceError::kAccentedPassingUpward;
        return Outcome::kFault;
    }

    // The figures that leave a dissonance other than by step.
    Outcome FurtherExceptions(int v, const AnalyzerSlice& next, uint32_t* code)
    {
        const SliceVoice& record = slice.voices[v];
        const int p = record.pitch;
        StaffItem* nextNote = record.nextItem;
        // A repeated pitch passes outright when the slice is unaccented. Otherwise only the code
        // changes, and the figures below may still accept it.
        if (record.pitchAfter == p && IsNote(record.previousItem)) {
            if (!accented)
                return Outcome::kPassed;
            *code = DissonanceError::kAccentedRepeat;
        }
        if ((w5 & kDissonanceAllowEscapeTone) && !accented) {
            // A peak reached by a second may fall away by any interval. The second form needs a
            // third on leaving, but may go either way unless the rule word demands downward.
            if (p > record.pitchBefore && p > record.pitchAfter && IsSecond(record.intervalFromPrevious))
                return Outcome::kPassed;
            if (InStepSet(record.intervalFromPrevious) && IsThird(record.intervalToNext) &&
                (!(w4 & kDissonanceEscapeMustBeDownward) || record.pitchAfter < p))
                return Outcome::kPassed;
        }
        // The resolution is looked for one note later: the tone after next must lie at the
        // required distance from the dissonance and be consonant itself.
        if ((w5 & kDissonanceAllowInterveningEssentialTone) && !IsNonChordMarked(nextNote) &&
            record.pitchTwoAfter != 0) {
            const int d = PitchClassDistance(p, record.pitchTwoAfter);
            if ((d == 7 || d == 8) && !analyzer.ClassifyDissonanceOfNote(record.staff, record.itemTwoAfter))
                return Outcome::kPassed;
        }
        if ((w5 & kDissonanceAllowLeapBetweenEssentials) && !(record.flags & kSliceNotChordTone) &&
            !IsNonChordMarked(nextNote))
            return Outcome::kPassed;
        if ((w5 & kDissonanceAllowIndirectResolutionOf4th) && figures.IsIndirectFourthResolution(slice, v, bass, next))
            return Outcome::kPassed;
        // Unlike the cambiata leap in IntoSecondDissonance, the directions are fixed: down by
        // step, down a third, then up. An accented slice does not rule it out if this voice is off
        // the beat.
        if ((w5 & kDissonanceAllowCambiata) && (!accented || record.beatOffset != 0) &&
            InStepSet(record.intervalFromPrevious) && record.pitchBefore > p && IsThird(record.intervalToNext) &&
            record.pitchAfter < p && IsNote(record.itemTwoAfter) && record.pitchTwoAfter != 0) {
            const int d = PitchClassDistance(record.pitchAfter, record.pitchTwoAfter);
            if (d >= 1 && d <= 8 && record.pitchTwoAfter > record.pitchAfter)
                return Outcome::kPassed;
        }
        if ((w5 & kDissonanceAllowDelayedSuspensionResolution) &&
            figures.CheckSuspension(slice, v, lastAttacked, nullptr))
            return Outcome::kPassed;
        return Outcome::kFault;
    }

    // An accented dissonance that passed must last a beat, or, where short
    // ones are allowed, fall on a weak beat or off the beat.
    bool LastsLongEnough(int v, uint32_t* code)
    {
        const SliceVoice& record = slice.voices[v];
        // Run ignores the code when this returns true, so it can be written before the remaining
        // tests.
        if (!accented || !(w4 & kDissonanceAccentedMinimum1Beat) || !record.item ||
            record.item->GetDurationTicks() >= analyzer.BeatTicksOf(record.item))
            return true;
        *code = DissonanceError::kAccentedShort;
        if (!(w5 & kDissonanceAccentedUnder1BeatIfWeak))
            return false;
        // On a weak beat the next note must be short too. With beats of 480, a dissonance of 240
        // passes before a note of 240 but not before one of 480.
        if (Analyzer::IsWeakBeat(record.staff, record.item))
            return IsNote(record.nextItem) &&
                   record.nextItem->GetDurationTicks() < analyzer.BeatTicksOf(record.nextItem);
        return record.beatOffset != 0;
    }

    // Widened to 64 bits so the subtraction cannot wrap. For a note sounding from 720 to 1200, a
    // slice at 960 leaves 240.
    int64_t RemainingTicks(const SliceVoice& record) const { return EndOf(record) - int64_t{slice.time}; }

    Analyzer& analyzer;
    AnalyzerSlice& slice;
    DissonanceFigures figures;
    const uint32_t w4;
    const uint32_t w5;
    const bool thirdSpeciesRhythm;
    const bool accented;
    const int bass;
    // The latest attacked dissonant note among the voices judged so far, possibly the current
    // voice's own. It stays null until one is met, and CheckSuspension receives it either way.
    StaffItem* lastAttacked = nullptr;
    // Where a voice's next slice is built when the walk keeps none there;
    // one for the whole check, as a voice's is read only while it is judged.
    std::optional<AnalyzerSlice> scratch;
};

} // namespace

// A new object for each slice, so lastAttacked never carries over from one moment to the next.
void CheckStepResolution(Analyzer& analyzer, AnalyzerSlice& slice) { StepResolution(analyzer, slice).Run(); }

} // namespace CantavoCore
