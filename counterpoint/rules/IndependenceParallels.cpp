// Parallel motion between adjacent sonorities: fifths, octaves and
// unisons, fourths, major thirds whose outer tones make a tritone, runs of
// one imperfect interval in two-part writing, and one perfect consonance
// after another.

#include "counterpoint/rules/IndependenceRules.h"

#include "core/music/IntervalArithmetic.h"
#include "core/song/Song.h"
#include "counterpoint/rules/IndependenceTerms.h"

namespace CantavoCore {

namespace Independence {

namespace {

constexpr int kFifth = 43;
constexpr int kOctave = 72;
constexpr int kFourth = 34;
constexpr int kMajorThird = 25;

uint32_t Exceptions(const Analyzer& analyzer) { return analyzer.Word(Analyzer::kIndependenceExceptions); }

// A voice that keeps its pitch class (an octave leap) makes no parallel.
bool ChangesPitchClass(const SliceVoice& v) { return PitchSlot(v.pitch) != PitchSlot(v.pitchAfter); }

// Pitches that stand highest or lowest among the records.
bool IsOuterPitch(const AnalyzerSlice& slice, int pitch)
{
    // Lowest starts one above the highest code, so the first sounding pitch replaces it. With
    // pitches 100, 140 and 180, both 100 and 180 are outer and 140 is not; every voice doubling an
    // outer pitch counts as outer too.
    int highest = 0;
    int lowest = kHighestPitchCode + 1;
    for (const SliceVoice& v : slice.voices) {
        if (v.pitch == 0)
            break;
        highest = std::max<int>(highest, v.pitch);
        lowest = std::min<int>(lowest, v.pitch);
    }
    return pitch == highest || pitch == lowest;
}

// The slice at the moment of the voice's next note, with its chord, so that
// the next notes are classified as chord tones or not.
bool BuildSliceAtNext(Analyzer& analyzer, const SliceVoice& v, AnalyzerSlice* out)
{
    // On false the output slice has not been touched, so the caller must not take it for the next
    // sonority.
    if (!v.nextItem || !v.staff || !v.staff->song)
        return false;
    // A negative time is raised to 0 before the cast to unsigned, where -1 would otherwise become
    // 4294967295.
    const int32_t time = v.staff->GetItemTime(v.nextItem);
    analyzer.BuildSliceAt(static_cast<uint32_t>(std::max(0, time)), out, v.staff->song);
    return true;
}

// One struck voice is enough. If both are only held, the pair already stood at an earlier slice
// and is not taken up again.
bool CandidatePair(const SliceVoice& a, const SliceVoice& b)
{
    return b.pitchAfter != 0 && a.pitchAfter != 0 && (a.IsAttacked() || b.IsAttacked());
}

} // namespace

// Takes pairs that form a fifth now and asks whether their next notes form one again. Direction
// does not clear the pair, it only chooses the error code, while the exceptions may excuse it or
// replace that code.
void CheckParallelFifths(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w9 = Exceptions(analyzer);
    constexpr uint32_t kAsked = FactBits({kPairMovesOn});
    ForEachPairReducedTo(analyzer, slice, kFifth, [&](int a, int b) {
        const SliceVoice& A = slice.voices[a];
        const SliceVoice& B = slice.voices[b];
        if (!CandidatePair(A, B) || A.intervalToNext == 5)
            return;
        if (OrderedCode(A.pitchAfter, B.pitchAfter) != kFifth)
            return;
        // Two fifths reached by contrary motion are still reported, but under a different code
        // from those that move the same way.
        uint32_t code = SimilarIntoNext(A, B) ? IndependenceError::kParallelFifths
                                              : IndependenceError::kConsecutivePerfectNotSimilar;
        if (!MoveTogether(A, B))
            return;
        // Once this exception is on, every pair that it does not excuse is reported as
        // kParallelsExcepted, and the choice between similar and other motion made above is lost.
        if (w9 & kIndependenceAllowParallelPerfectIfSyncopated) {
            if (Syncopated(A, B))
                return;
            code = IndependenceError::kParallelsExcepted;
        }
        if (w9 & kIndependenceAllowContraryPerfectIfInner) {
            // Contrary needs both voices moving, in different directions. A voice whose Motion is
            // 0 makes the pair oblique, and this exception then does not apply.
            const int ma = Motion(A.pitch, A.pitchAfter);
            const int mb = Motion(B.pitch, B.pitchAfter);
            const bool contrary = ma != 0 && mb != 0 && ma != mb;
            // The excuse falls away only when both voices are outer. Among pitches 100, 140 and
            // 180, contrary fifths between 100 and 140 are excused, those between 100 and 180 are
            // not.
            if (contrary && !(IsOuterPitch(slice, A.pitch) && IsOuterPitch(slice, B.pitch)))
                return;
        }
        if (!ChangesPitchClass(A))
            return;
        // CheckDirectFifths looks for these first marks on both departing notes and stays silent
        // when it finds them. Without them a parallel fifth in similar motion could be reported a
        // second time as a direct one.
        ReportMotion(analyzer, slice, a, b, A.nextItem, B.nextItem, code, true,
                     {{A.item, kParallelFifthFirstMark},
                      {B.item, kParallelFifthFirstMark},
                      {A.nextItem, kFifthSecondMark},
                      {B.nextItem, kFifthSecondMark}});
    }, kAsked);
}

// The counterpart of CheckParallelFifths for voices on one pitch class. Its first marks are read
// by CheckDirectOctaves, and from the next sonority by CheckLeapsToPerfectInterval, so both depend
// on this check having run.
void CheckParallelOctaves(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w9 = Exceptions(analyzer);
    constexpr uint32_t kAsked = FactBits({kPairMovesOn, kPairSameClass});
    ForEachPairWith(analyzer, slice, kAsked, [&](int a, int b) {
        const SliceVoice& A = slice.voices[a];
        const SliceVoice& B = slice.voices[b];
        if (!CandidatePair(A, B) || PitchSlot(A.pitch) != PitchSlot(B.pitch) || A.intervalToNext == 5)
            return;
        // The two sonorities are compared with each other and not with a fixed code, so one test
        // serves whichever interval of a single pitch class the pair holds.
        if (OrderedCode(A.pitch, B.pitch) != OrderedCode(A.pitchAfter, B.pitchAfter))
            return;
        uint32_t code = SimilarIntoNext(A, B) ? IndependenceError::kParallelOctaves
                                              : IndependenceError::kConsecutivePerfectNotSimilar;
        if (!MoveTogether(A, B))
            return;
        if (w9 & kIndependenceAllowParallelPerfectIfSyncopated) {
            if (Syncopated(A, B))
                return;
            code = IndependenceError::kParallelsExcepted;
        }
        // Comes after the choice of code but before the report: a voice that leaps within its own
        // pitch class has left no interval in parallel.
        if (!ChangesPitchClass(A))
            return;
        ReportMotion(analyzer, slice, a, b, A.nextItem, B.nextItem, code, true,
                     {{A.item, kParallelOctaveFirstMark},
                      {B.item, kParallelOctaveFirstMark},
                      {A.nextItem, kOctaveSecondMark},
                      {B.nextItem, kOctaveSecondMark}});
    });
}

// Each exception can excuse the pair or change the code, and the last one to set the code wins.
// With both the syncopation and the triad exception on, a surviving pair is reported as
// kParallelFourthsInTriad.
void CheckParallelFourths(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w9 = Exceptions(analyzer);
    ForEachPairReducedTo(analyzer, slice, kFourth, [&](int a, int b) {
        const SliceVoice& A = slice.voices[a];
        const SliceVoice& B = slice.voices[b];
        if (!(A.IsAttacked() || B.IsAttacked()))
            return;
        // The next interval is not measured. Voices that form a fourth and move the same way by
        // the same interval form a fourth again, so equal, nonzero motion is proof enough.
        if (!SimilarIntoNext(A, B) || A.intervalToNext != B.intervalToNext || A.intervalToNext == 0 ||
            A.intervalToNext == 5)
            return;
        if (!MoveTogether(A, B))
            return;
        uint32_t code = IndependenceError::kParallelFourths;
        if (w9 & kIndependenceAllowFourthsIfSyncopated) {
            code = IndependenceError::kParallelFourthsSyncopated;
            if (Syncopated(A, B))
                return;
        }
        if (w9 & kIndependenceAllowFourthsIfNonessential) {
            if ((A.flags | B.flags) & kSliceNotChordTone)
                return;
            AnalyzerSlice next;
            // The order of the two conditions matters: building the slice at the next note is what
            // classifies the next notes, so the marks may be read only after it.
            if (BuildSliceAtNext(analyzer, A, &next) && (NonChordMarked(A.nextItem) || NonChordMarked(B.nextItem)))
                return;
        }
        if (w9 & kIndependenceAllowFourthsInTriad) {
            code = IndependenceError::kParallelFourthsInTriad;
            // The upper tone of the fourth as the pair reduces it.
            int p = A.pitch;
            int q = B.pitch;
            // At most one of the two loops runs, the one that lowers the higher voice. A q that
            // lies an octave and 10 codes above p ends at p + 10. The comparison is strict, so a
            // distance of exactly one octave is left as it is.
            while (q - p > kPitchCodesPerOctave)
                q -= kPitchCodesPerOctave;
            while (p - q > kPitchCodesPerOctave)
                p -= kPitchCodesPerOctave;
            if (Analyzer::HasThirdAboveBass(&slice, std::max(p, q))) {
                AnalyzerSlice next;
                BuildSliceAtNext(analyzer, A, &next);
                if (Analyzer::HasThirdAboveBass(&next, std::max(A.pitchAfter, B.pitchAfter)))
                    return;
                // Reached only when the upper tone of the present fourth has its third above the
                // bass. The pair is then also excused if neither voice has a pitch beyond the
                // arrival, so that the motion ends there.
                if (A.pitchTwoAfter == 0 && B.pitchTwoAfter == 0)
                    return;
            }
        }
        // Only the notes that are left are marked. The direct motion checks do not look for this
        // mark.
        ReportMotion(analyzer, slice, a, b, A.nextItem, B.nextItem, code, true,
                     {{A.item, kParallelFourthsMark}, {B.item, kParallelFourthsMark}});
    });
}

// Two major thirds a whole step apart span a tritone: when C and E move to D and F sharp, the
// first C stands against the last F sharp. Equal steps in the same direction keep the third, so
// the second one need not be measured.
void CheckParallelThirdsTritone(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w9 = Exceptions(analyzer);
    ForEachPairReducedTo(analyzer, slice, kMajorThird, [&](int a, int b) {
        const SliceVoice& A = slice.voices[a];
        const SliceVoice& B = slice.voices[b];
        if (!SimilarIntoNext(A, B) || A.intervalToNext != 15 || B.intervalToNext != 15)
            return;
        if (!MoveTogether(A, B))
            return;
        uint32_t code = IndependenceError::kParallelThirdsTritone;
        const bool twoPairsAllowed = (w9 & kIndependenceAllowThirdsTritoneTo2) != 0;
        if (twoPairsAllowed) {
            code = IndependenceError::kParallelThirdsTritonePairs;
            // With two thirds allowed, the pair is at fault only if the notes after next form a
            // major third as well. The report is then tied to those third notes, and the four
            // notes before them are marked.
            if (ReducedCode(A.pitchTwoAfter, B.pitchTwoAfter) != kMajorThird)
                return;
            // The third major third completes the fault.
            ReportMotion(analyzer, slice, a, b, A.itemTwoAfter, B.itemTwoAfter, code, true,
                         {{A.item, kTritoneThirdsMark},
                          {B.item, kTritoneThirdsMark},
                          {A.nextItem, kTritoneThirdsMark},
                          {B.nextItem, kTritoneThirdsMark}});
            // Without this return the first two thirds would be reported again by the stricter
            // rule below.
            return;
        }
        ReportMotion(analyzer, slice, a, b, A.nextItem, B.nextItem, code, true,
                     {{A.item, kTritoneThirdsMark}, {B.item, kTritoneThirdsMark}});
    });
}

// Looks for four equal intervals in a row, thirds or sixths: the sonority before, the present one
// and the two that follow. The present slice therefore stands second in the run, and the error is
// placed on a note of the fourth.
void CheckSuccessiveSameIntervals(Analyzer& analyzer, AnalyzerSlice& slice)
{
    // Two-part writing only.
    if (slice.CountVoices() > 2)
        return;
    const AnalyzerSlice* previous = analyzer.previousSlice.get();
    if (!previous)
        return;
    const SliceVoice* faultA = nullptr;
    const SliceVoice* faultB = nullptr;
    for (int a = 0; a < kSliceVoiceCount && !faultA; ++a) {
        const SliceVoice& A = slice.voices[a];
        // All four pitches of the run must exist. A zero in any place means that the voice has no
        // note there, and no run can pass through it.
        if (A.pitchBefore == 0 || A.pitch == 0 || A.pitchAfter == 0 || A.pitchTwoAfter == 0)
            continue;
        for (int b = 0; b < kSliceVoiceCount; ++b) {
            const SliceVoice& B = slice.voices[b];
            if (B.pitch == 0 || B.pitch == A.pitch || B.pitchBefore == 0 || B.pitchAfter == 0 || B.pitchTwoAfter == 0)
                continue;
            const int n = SimpleIntervalNumber(A.pitch, B.pitch);
            if (n != 3 && n != 6)
                continue;
            // The interval must have been the same before, and A must have moved. A repeated pitch
            // breaks the run, and the same is asked of each later step.
            if (SimpleIntervalNumber(A.pitchBefore, B.pitchBefore) != n || A.pitchBefore == A.pitch)
                continue;
            // The sonority before, by record position.
            const SliceVoice& pa = previous->voices[a];
            const SliceVoice& pb = previous->voices[b];
            // The voices' previous notes need not have sounded together. The previous slice
            // settles it: the same two records must have held those pitches there and must lead on
            // to the present ones.
            if (pa.pitchAfter != A.pitch || pa.pitch != A.pitchBefore || pb.pitchAfter != B.pitch ||
                pb.pitch != B.pitchBefore)
                continue;
            if (SimpleIntervalNumber(A.pitchAfter, B.pitchAfter) != n || A.pitchAfter == A.pitch)
                continue;
            // The next notes must overlap in time, so each has to begin before the other ends. If
            // both present notes end at 480 and both next notes at 960, then 480 < 960 holds twice
            // and the pair goes on.
            if (!A.nextItem || !B.nextItem || !(EndOf(A) < NextEndOf(B)) || !(EndOf(B) < NextEndOf(A)))
                continue;
            if (SimpleIntervalNumber(A.pitchTwoAfter, B.pitchTwoAfter) != n || A.pitchTwoAfter == A.pitchAfter)
                continue;
            if (!A.itemTwoAfter || !B.itemTwoAfter)
                continue;
            // The same overlap test one note later, with the end found by adding the third note's
            // duration to the end of the second.
            const int64_t twoEndA = NextEndOf(A) + A.itemTwoAfter->GetDurationTicks();
            const int64_t twoEndB = NextEndOf(B) + B.itemTwoAfter->GetDurationTicks();
            if (!(NextEndOf(A) < twoEndB) || !(NextEndOf(B) < twoEndA))
                continue;
            faultA = &A;
            faultB = &B;
        }
    }
    if (!faultA)
        return;
    // The fault goes to A's fourth note, or to B's when A may not be edited. If both voices are
    // locked, it is neither marked nor reported.
    StaffItem* note = !EditLocked(*faultA) ? faultA->itemTwoAfter
                                           : (!EditLocked(*faultB) ? faultB->itemTwoAfter : nullptr);
    if (!note)
        return;
    note->EditMarks().highlight |= kSuccessionMark;
    if (analyzer.Reports())
        note->ReportError(IndependenceError::kSuccessiveSameIntervals);
}

// Looks back from the present sonority in writing of at most two voices. Any mixture of octave and
// fifth counts, so a fifth after an octave is reported just like two fifths, and the direction of
// motion plays no part.
void CheckSuccessivePerfectIntervals(Analyzer& analyzer, AnalyzerSlice& slice)
{
    if (slice.CountVoices() > 2)
        return;
    const uint32_t w9 = Exceptions(analyzer);
    ForEachPair(slice, [&](int a, int b) {
        const SliceVoice& A = slice.voices[a];
        const SliceVoice& B = slice.voices[b];
        if (B.pitchBefore == 0)
            return;
        const int now = ReducedCode(A.pitch, B.pitch);
        const int before = ReducedCode(A.pitchBefore, B.pitchBefore);
        if ((now != kOctave && now != kFifth) || (before != kOctave && before != kFifth))
            return;
        // Both previous items must be notes, since their times and durations are read next.
        if (!IsNote(A.previousItem) || !IsNote(B.previousItem))
            return;
        // The previous notes must have sounded together.
        const int64_t tA = TimeOf(A.previousItem);
        const int64_t tB = TimeOf(B.previousItem);
        // A note that ends exactly where the other begins does not sound with it. With A at 0
        // lasting 480 and B starting at 480, the test 480 <= 480 drops the pair.
        if (tA + A.previousItem->GetDurationTicks() <= tB || tB + B.previousItem->GetDurationTicks() <= tA)
            return;
        uint32_t code = IndependenceError::kSuccessivePerfect;
        // A step into the present note in either voice is enough to excuse the pair; the reported
        // code then says that neither voice moved by step.
        if (w9 & kIndependenceAllowSuccessivePerfectStepwise) {
            code = IndependenceError::kSuccessivePerfectNotStepwise;
            if (IsStep(A.intervalFromPrevious) || IsStep(B.intervalFromPrevious))
                return;
        }
        // A's note carries the mark, and B's takes its place when A's record has no item.
        ReportPair(analyzer, slice, a, code, false, {{A.item ? A.item : B.item, kSuccessionMark}});
    });
}

} // namespace Independence

// Ties each check to the option bit that switches it on. A bit served by two checks needs a lambda
// to call them one after the other. The parallel entry stands ahead of the direct and leap
// entries, which read the marks it leaves.
std::vector<RuleEntry> IndependenceRuleChecks()
{
    using namespace Independence;
    // Within bit 0 the fifths run first, within bit 4 the direct fifths:
    // the later check of each pair reads the marks of the earlier.
    return {
        {RuleFamily::kIndependence, BitIndex(kIndependenceAvoidParallelPerfect),
         [](Analyzer& analyzer, AnalyzerSlice& slice) {
             CheckParallelFifths(analyzer, slice);
             CheckParallelOctaves(analyzer, slice);
         }},
        {RuleFamily::kIndependence, BitIndex(kIndependenceAvoidParallelPerfectToAccent), CheckParallelsToNextAccent},
        {RuleFamily::kIndependence, BitIndex(kIndependenceAvoidParallelOnAdjacentAccents),
         CheckParallelsOnAdjacentAccents},
        {RuleFamily::kIndependence, BitIndex(kIndependenceAvoidParallelFollowingAccents),
         CheckParallelsAfterAdjacentAccents},
        {RuleFamily::kIndependence, BitIndex(kIndependenceAvoidDirectPerfect),
         [](Analyzer& analyzer, AnalyzerSlice& slice) {
             CheckDirectFifths(analyzer, slice);
             CheckDirectOctaves(analyzer, slice);
         }},
        {RuleFamily::kIndependence, BitIndex(kIndependenceAvoidDoubleLeapToPerfect), CheckLeapsToPerfectInterval},
        {RuleFamily::kIndependence, BitIndex(kIndependenceLimitSimilarLargeLeaps), CheckSimilarLargeLeaps},
        {RuleFamily::kIndependence, BitIndex(kIndependenceAvoidSimilarFrom2ndTo3rd), CheckSimilarSecondToThird},
        {RuleFamily::kIndependence, BitIndex(kIndependenceAvoidParallelFourths), CheckParallelFourths},
        {RuleFamily::kIndependence, BitIndex(kIndependenceAvoidParallel3rdTritone), CheckParallelThirdsTritone},
        {RuleFamily::kIndependence, BitIndex(kIndependenceAvoidOverlappingVoices), CheckOverlappingVoices},
        {RuleFamily::kIndependence, BitIndex(kIndependenceAvoidCrossingVoices), CheckCrossingVoices},
        {RuleFamily::kIndependence, BitIndex(kIndependenceAvoidSuccessiveSameIntervals), CheckSuccessiveSameIntervals},
        {RuleFamily::kIndependence, BitIndex(kIndependenceAvoidSuccessivePerfect), CheckSuccessivePerfectIntervals},
        {RuleFamily::kIndependence, BitIndex(kIndependenceAvoidUnison), CheckUnisons},
    };
}

} // namespace CantavoCore
