// Independence beyond parallel motion: direct fifths and octaves, two
// voices leaping into a perfect interval or leaping far together, similar
// motion from a second to a third, overlapping and crossing voices, and
// unisons.

#include "counterpoint/rules/IndependenceRules.h"

#include "core/music/PitchLists.h"
#include "counterpoint/rules/IndependenceTerms.h"

namespace CantavoCore {

namespace Independence {

namespace {

constexpr int kFifth = 43;

// Both thresholds are inclusive, since the checks turn away only smaller codes: an arrival code of
// 24 counts as a leap and 15 does not, and 27 is the smallest large leap.
constexpr int kLeapArrival = 24; // a minor third or more, in either voice
constexpr int kLargeLeap = 27;   // a fourth or more

uint32_t Exceptions(const Analyzer& analyzer) { return analyzer.Word(Analyzer::kIndependenceExceptions); }

// Both voices must have a next pitch to arrive on, and at least one must be struck at this slice.
// A pair that both voices merely hold is passed over, so that one motion is not judged again at
// each slice within it.
bool DirectPair(const SliceVoice& a, const SliceVoice& b)
{
    return a.pitch != 0 && a.pitchAfter != 0 && b.pitchAfter != 0 && (a.IsAttacked() || b.IsAttacked());
}

// Two voices of a species exercise: the step excuses of direct fifths and
// octaves are for outer voices with an inner voice between them; in two
// voices Fux allows no direct perfect interval. The voices are the piece's:
// a third voice still to enter makes no duet of the two that open.
bool SpeciesDuet(const Analyzer& analyzer, const AnalyzerSlice& slice)
{
    // A Species() of 0 means no species exercise, and the answer is then false however few voices
    // there are.
    return analyzer.Species() != 0 && analyzer.PieceVoiceCount(slice) < 3;
}

// Whether the pair holds the outer voices of the next sonority.
bool HoldsOuterVoicesNext(const AnalyzerSlice& slice, const SliceVoice& a, const SliceVoice& b)
{
    int highest = 0;
    int lowest = kHighestPitchCode;
    for (const SliceVoice& v : slice.voices) {
        if (v.pitchAfter == 0)
            break;
        highest = std::max<int>(highest, v.pitchAfter);
        lowest = std::min<int>(lowest, v.pitchAfter);
    }
    // One voice of the pair must take the top and one the bottom. With next pitches 100, 140 and
    // 180, the pair 100 and 180 passes, while 100 and 140 fails because neither reaches 180.
    return (a.pitchAfter == highest || b.pitchAfter == highest) && (a.pitchAfter == lowest || b.pitchAfter == lowest);
}

// (pitch, voice id) of each record up to the first empty one, by pitch
// from the lowest, empty entries last.
struct PitchRanks {
    // Pitch and voice id lie side by side, so rank k occupies entries 2k and 2k + 1. Sixteen
    // entries hold eight ranks, and kSliceVoiceCount must not exceed that, because RanksOf and the
    // loops over ranks index up to it.
    uint16_t pairs[16] = {};
    uint16_t Pitch(int k) const { return pairs[2 * k]; }
    uint16_t Voice(int k) const { return pairs[2 * k + 1]; }
    bool Present(int k) const { return Pitch(k) != 0; }
};

// Entries past the last sounding record keep their zeros, and a zero pitch is what Present reads
// as an empty rank.
PitchRanks RanksOf(const AnalyzerSlice& slice)
{
    PitchRanks ranks;
    for (int i = 0; i < kSliceVoiceCount && slice.voices[i].pitch != 0; ++i) {
        ranks.pairs[2 * i] = slice.voices[i].pitch;
        ranks.pairs[2 * i + 1] = slice.voices[i].voiceId;
    }
    SortPitchPairs(ranks.pairs);
    return ranks;
}

// The result points into the given slice and lives no longer than it does. It is null when no
// sounding record of that voice has an item, so callers must test it before they read the item.
const SliceVoice* RecordOfVoice(const AnalyzerSlice& slice, uint16_t voiceId)
{
    for (const SliceVoice& v : slice.voices)
        if (v.pitch != 0 && v.voiceId == voiceId && v.item)
            return &v;
    return nullptr;
}

} // namespace

// Works forward from the present sonority: the pair must move the same way into a fifth at its
// next notes. Each exception bit then gets its chance to excuse the motion, and what survives them
// all is reported.
void CheckDirectFifths(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w9 = Exceptions(analyzer);
    constexpr uint32_t kAsked = FactBits({kPairMovesOn, kPairSimilarIntoFifth});
    ForEachPairWith(analyzer, slice, kAsked, [&](int a, int b) {
        const SliceVoice& A = slice.voices[a];
        const SliceVoice& B = slice.voices[b];
        if (!DirectPair(A, B) || !SimilarIntoNext(A, B) || ReducedCode(A.pitchAfter, B.pitchAfter) != kFifth)
            return;
        if (!NextNotesMeet(A, B))
            return;
        if ((w9 & kIndependenceAllowDirectIfSyncopated) && Syncopated(A, B))
            return;
        // Two exceptions share this excuse. CheckDirectOctaves honours only the second of them,
        // the one that covers octaves as well.
        if ((w9 &
             (kIndependenceAllowDirectOuter5thIfUpperByStep | kIndependenceAllowDirectOuter5thOr8vaIfUpperByStep)) &&
            !SpeciesDuet(analyzer, slice)) {
            // When both voices stand on one pitch there is no upper voice, and the excuse does not
            // apply. Otherwise the upper voice's own motion decides: a code of 15 excuses the
            // fifth, 24 does not.
            const SliceVoice* upper = A.pitch > B.pitch ? &A : (B.pitch > A.pitch ? &B : nullptr);
            if (upper && upper->intervalToNext < 16)
                return;
        }
        // Under this exception only a pair that holds the outer voices can be at fault. The outer
        // voices are taken from the pitches sounding now, not from the sonority arrived at.
        if ((w9 & kIndependenceAllowDirect5thIfOuterByStep) && !HoldsOuterVoices(slice, A.pitch, B.pitch))
            return;
        // No pitch two notes ahead in A means that the arrival is the last note its record knows
        // of, which stands for the cadence. At least three voices must be sounding.
        if ((w9 & kIndependenceAllowDirectAtCadence) && slice.CountVoices() >= 3 && A.pitchTwoAfter == 0)
            return;
        // The parallel fifths check has reported this motion already.
        if (A.item && B.item && (A.item->Marks().highlight & kParallelFifthFirstMark) &&
            (B.item->Marks().highlight & kParallelFifthFirstMark))
            return;
        // The departing notes get a mark of their own kind, but the arrival notes get the same
        // second mark that CheckParallelFifths uses.
        ReportMotion(analyzer, slice, a, b, A.nextItem, B.nextItem, IndependenceError::kDirectFifth, false,
                     {{A.item, kDirectFifthFirstMark},
                      {B.item, kDirectFifthFirstMark},
                      {A.nextItem, kFifthSecondMark},
                      {B.nextItem, kFifthSecondMark}});
    });
}

// Follows the course of CheckDirectFifths for arrivals on one pitch class. The tests differ in
// detail, so a change to an exception in one check does not carry over to the other by itself.
void CheckDirectOctaves(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w9 = Exceptions(analyzer);
    constexpr uint32_t kAsked = FactBits({kPairMovesOn, kPairSimilarIntoSameClass});
    ForEachPairWith(analyzer, slice, kAsked, [&](int a, int b) {
        const SliceVoice& A = slice.voices[a];
        const SliceVoice& B = slice.voices[b];
        if (!DirectPair(A, B) || !SimilarIntoNext(A, B) || PitchSlot(A.pitchAfter) != PitchSlot(B.pitchAfter))
            return;
        if (A.intervalToNext == 5 || B.intervalToNext == 5)
            return;
        // Any difference in start tick counts as syncopation here, where the fifths check asks
        // Syncopated. Notes starting at 0 and 240 are excused, two notes both starting at 480 are
        // not.
        if ((w9 & kIndependenceAllowDirectIfSyncopated) && A.startTick != B.startTick)
            return;
        if ((w9 & kIndependenceAllowDirectAtCadence) && slice.CountVoices() >= 3 && A.pitchTwoAfter == 0)
            return;
        if (!NextNotesMeet(A, B))
            return;
        // The outer voices are sought in the sonority arrived at, so a pair that is outer now but
        // has an inner voice at its next notes is excused.
        if ((w9 & kIndependenceAllowDirect5thIfOuterByStep) && !HoldsOuterVoicesNext(slice, A, B))
            return;
        if ((w9 & kIndependenceAllowDirectOuter5thOr8vaIfUpperByStep) && !SpeciesDuet(analyzer, slice)) {
            const SliceVoice& upper = A.pitch > B.pitch ? A : B;
            if (IsStep(upper.intervalToNext))
                return;
        }
        // Parallel octaves also satisfy the tests above. Both departing notes carrying the mark of
        // CheckParallelOctaves means that the motion has been reported, and a second error on it
        // is held back.
        if (A.item && B.item && (A.item->Marks().highlight & kParallelOctaveFirstMark) &&
            (B.item->Marks().highlight & kParallelOctaveFirstMark))
            return;
        // The code depends on which exceptions are switched on, not on which one was tried for
        // this pair. The cadence exception by itself leaves kDirectOctave in force.
        const uint32_t code = (w9 & (kIndependenceAllowDirectIfSyncopated | kIndependenceAllowDirect5thIfOuterByStep |
                                     kIndependenceAllowDirectOuter5thOr8vaIfUpperByStep))
                                  ? IndependenceError::kDirectFifth
                                  : IndependenceError::kDirectOctave;
        ReportMotion(analyzer, slice, a, b, A.nextItem, B.nextItem, code, false,
                     {{A.item, kDirectOctaveFirstMark},
                      {B.item, kDirectOctaveFirstMark},
                      {A.nextItem, kOctaveSecondMark},
                      {B.nextItem, kOctaveSecondMark}});
    });
}

// Looks backward, unlike the direct checks: the leaps are those that led into the present
// sonority, and the interval judged is the one sounding now.
void CheckLeapsToPerfectInterval(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w9 = Exceptions(analyzer);
    ForEachPairWith(analyzer, slice, FactBits({kPairLeapInTogether}), [&](int a, int b) {
        const SliceVoice& A = slice.voices[a];
        const SliceVoice& B = slice.voices[b];
        // A voice leaps now only when it is struck now: a held voice's leap
        // into its note was judged where it was made.
        if (A.pitchBefore == 0 || !A.IsAttacked() || !B.IsAttacked())
            return;
        // Both voices arrive by a third or more, so that the verdict does
        // not depend on which staff stands higher.
        if (A.intervalFromPrevious < kLeapArrival || B.intervalFromPrevious < kLeapArrival)
            return;
        // The loop stops at one octave or less, so an exact octave stays an octave and never
        // becomes 0. Octaves and unisons are caught by the pitch slot comparison below, and the
        // remaining distance matters only for the other accepted interval.
        int distance = std::abs(A.pitch - B.pitch);
        while (distance > kPitchCodesPerOctave)
            distance -= kPitchCodesPerOctave;
        if (PitchSlot(A.pitch) != PitchSlot(B.pitch) && distance != 31)
            return;
        if (!NextNotesMeet(A, B))
            return;
        if ((w9 & kIndependenceAllowDoubleLeapIfOneInner) && !HoldsOuterVoices(slice, A.pitch, B.pitch))
            return;
        // The parallel octaves check marks the notes that are left, and seen from the arrival
        // these are the previous notes. If both carry the mark, the same motion was reported one
        // sonority earlier.
        if (A.previousItem && B.previousItem && (A.previousItem->Marks().highlight & kParallelOctaveFirstMark) &&
            (B.previousItem->Marks().highlight & kParallelOctaveFirstMark))
            return;
        ReportPair(analyzer, slice, a,
                   (w9 & kIndependenceAllowDoubleLeapIfOneInner) ? IndependenceError::kLeapsToPerfectOuter
                                                                 : IndependenceError::kLeapsToPerfect,
                   false, {{A.previousItem, kTwoVoiceLeapMark}, {B.previousItem, kTwoVoiceLeapMark}});
    });
}

void CheckSimilarLargeLeaps(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w9 = Exceptions(analyzer);
    const uint32_t code = (w9 & kIndependenceAllowSimilarLargeLeapsIfInner) ? IndependenceError::kSimilarLargeLeapsOuter
                                                                            : IndependenceError::kSimilarLargeLeaps;
    // Whether a record is an inner voice, asked once a record: a voice
    // takes part in several pairs, and no visit moves a pitch.
    uint32_t innerAsked = 0;
    // One bit for each record index. Record 3 uses the bit of value 8 in both words: innerAsked
    // says that the answer is known, inner holds the answer.
    uint32_t inner = 0;
    // A negative answer is remembered too, because the asked bit is set before the result is
    // looked at.
    auto isInner = [&](int v) {
        if (!((innerAsked >> v) & 1)) {
            innerAsked |= 1u << v;
            if (Analyzer::IsInnerVoice(&slice, v))
                inner |= 1u << v;
        }
        return ((inner >> v) & 1) != 0;
    };
    ForEachPairWith(analyzer, slice, FactBits({kPairLargeLeapsSameWay}), [&](int a, int b) {
        const SliceVoice& A = slice.voices[a];
        const SliceVoice& B = slice.voices[b];
        if (A.pitchAfter == 0 || A.intervalToNext < kLargeLeap)
            return;
        if (B.pitchAfter == 0 || B.intervalToNext < kLargeLeap)
            return;
        // An unchanged pitch would count as downward here, but the leap tests above have already
        // turned such a voice away.
        if ((A.pitchAfter > A.pitch) != (B.pitchAfter > B.pitch))
            return;
        // Leaps made together only: a leap of one voice while the
        // other holds is no similar motion.
        if (!MoveTogether(A, B))
            return;
        // One inner voice is enough to excuse the pair. CountVoices is tested first, so with two
        // voices sounding the inner question is never put.
        if ((w9 & kIndependenceAllowSimilarLargeLeapsIfInner) && slice.CountVoices() >= 3 &&
            (isInner(a) || isInner(b)))
            return;
        ReportMotion(analyzer, slice, a, b, A.nextItem, B.nextItem, code, false,
                     {{A.item, kTwoVoiceLeapMark}, {B.item, kTwoVoiceLeapMark}});
    });
}

// Finds pairs that form a third now and then looks back at the pitches they came from. Both voices
// must be struck now, since a held voice has not just moved into the third.
void CheckSimilarSecondToThird(Analyzer& analyzer, AnalyzerSlice& slice)
{
    // Thirds now, major or minor.
    const auto third = [](int now) { return now == 24 || now == 25; };
    ForEachPairByCode(analyzer, slice, third, [&](int a, int b, int) {
        const SliceVoice& A = slice.voices[a];
        const SliceVoice& B = slice.voices[b];
        if (!A.IsAttacked() || !B.IsAttacked())
            return;
        if (A.pitchBefore == 0 || B.pitchBefore == 0 || !SimilarIntoCurrent(A, B))
            return;
        // The sonority before, reduced as a pair: a second, or its compound.
        const int before = ReducedCode(A.pitchBefore, B.pitchBefore);
        // A pair that was at 14 and now stands at 25 is reported; one that moves from 24 to 25 is
        // parallel thirds and passes.
        if (before != 14 && before != 15)
            return;
        ReportPair(analyzer, slice, a, IndependenceError::kSimilarSecondToThird, false, {{A.item, kSecondToThirdMark}});
    }, 0, FactBits({kPairReducedToMinorThird, kPairReducedToMajorThird}));
}

// Compares each voice with the pitches its neighbours held one slice earlier. The present ranks
// are first rearranged into the previous order of voices, so that rank k means the same voice in
// both lists wherever that is possible.
void CheckOverlappingVoices(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const AnalyzerSlice* previous = analyzer.previousSlice.get();
    if (!previous)
        return;
    // Finds a record index, not a pitch. Of several records on the lowest pitch the first is kept,
    // and -1 means that nothing sounds.
    int lowest = -1;
    for (int i = 0; i < kSliceVoiceCount; ++i)
        if (slice.voices[i].pitch != 0 && (lowest < 0 || slice.voices[i].pitch < slice.voices[lowest].pitch))
            lowest = i;
    const int count = slice.CountVoices();
    const PitchRanks P = RanksOf(*previous);
    PitchRanks C = RanksOf(slice);
    // Each voice at the rank it held before, where it can.
    for (int k = 0; k < kSliceVoiceCount; ++k) {
        if (!P.Present(k))
            continue;
        // Suppose voice 1 moves from 100 to 150 and voice 2 from 140 to 130. Sorting puts voice 2
        // at rank 0, and this swap brings voice 1 back there. Voices that shared a pitch before
        // are left alone, as neither ranked above the other.
        for (int m = 0; m < kSliceVoiceCount; ++m)
            if (C.Present(m) && C.Voice(m) == P.Voice(k) && m != k && P.Pitch(m) != P.Pitch(k)) {
                std::swap(C.pairs[2 * k], C.pairs[2 * m]);
                std::swap(C.pairs[2 * k + 1], C.pairs[2 * m + 1]);
            }
    }
    // Voice ids are unsigned 16-bit values, so -1 cannot be mistaken for one.
    int overlapping = -1;
    for (int k = 0; k < kSliceVoiceCount && C.Present(k); ++k) {
        if (!P.Present(k))
            continue;
        // Continuing the example, voice 1 at 150 has passed the 140 that rank 1 held before, which
        // is an overlap. The comparisons are strict: landing exactly on the neighbour's former
        // pitch is allowed.
        const bool upward = k < kSliceVoiceCount - 1 && P.Present(k + 1) && C.Pitch(k) > P.Pitch(k + 1);
        const bool downward = k > 0 && P.Present(k - 1) && C.Pitch(k) < P.Pitch(k - 1);
        if (upward || downward) {
            overlapping = C.Voice(k);
            break;
        }
    }
    if (overlapping < 0)
        return;
    const SliceVoice* voice = RecordOfVoice(slice, static_cast<uint16_t>(overlapping));
    // The exception never covers the lowest voice of the present slice. The test compares
    // addresses, so the record must come from this slice and not from a copy; the max keeps the
    // index valid when lowest is -1.
    if ((Exceptions(analyzer) & kIndependenceAllowCrossForUpperVoices) && count >= 3 && voice &&
        voice != &slice.voices[std::max(0, lowest)])
        return;
    ReportPair(analyzer, slice, 0, IndependenceError::kOverlappingVoices, false,
               {{voice ? voice->item : nullptr, kSuccessionMark}});
}

// Follows voices by id and not by rank. A voice has crossed when one that was below it now stands
// above it, or the reverse; a mere overlap with a former pitch does not count here.
void CheckCrossingVoices(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const AnalyzerSlice* previous = analyzer.previousSlice.get();
    if (!previous)
        return;
    const PitchRanks P = RanksOf(*previous);
    const PitchRanks C = RanksOf(slice);
    // Answers yes or no, not with a pitch: whether the voice sounds now at a pitch that satisfies
    // the given condition.
    auto currentPitchOf = [&](uint16_t voiceId, auto beyond) {
        for (int j = 0; j < kSliceVoiceCount; ++j)
            if (C.Present(j) && C.Voice(j) == voiceId && beyond(C.Pitch(j)))
                return true;
        return false;
    };
    // Id 0 cannot be followed from slice to slice, because empty ranks hold it too, so the scan
    // ends there.
    for (int k = 0; k < kSliceVoiceCount && C.Present(k) && C.Voice(k) != 0; ++k) {
        const int pitch = C.Pitch(k);
        bool crossed = false;
        for (int m = 0; m < kSliceVoiceCount && !crossed; ++m) {
            if (P.Voice(m) != C.Voice(k) || !P.Present(m))
                continue;
            // Voices that were in unison before have no order to reverse, hence the strict
            // comparison. If voice 1 goes from 100 to 150 and voice 2 from 140 to 130, voice 2 is
            // met first and finds voice 1 above it.
            for (int l = 0; l < m && !crossed; ++l)
                if (P.Pitch(l) < P.Pitch(m) && P.Voice(l) != 0)
                    crossed = currentPitchOf(P.Voice(l), [pitch](int other) { return other > pitch; });
            for (int l = m + 1; l < kSliceVoiceCount && !crossed; ++l)
                if (P.Pitch(l) > P.Pitch(m) && P.Voice(l) != 0)
                    crossed = currentPitchOf(P.Voice(l), [pitch](int other) { return other < pitch; });
        }
        if (crossed) {
            const SliceVoice* voice = RecordOfVoice(slice, C.Voice(k));
            ReportPair(analyzer, slice, 0, IndependenceError::kCrossingVoices, false,
                       {{voice ? voice->item : nullptr, kSuccessionMark}});
            // A crossing shows from both voices involved, so stopping at the first keeps it to one
            // report.
            return;
        }
    }
}

void CheckUnisons(Analyzer& analyzer, AnalyzerSlice& slice)
{
    // Two records of one pitch, and only they, reduce to no interval.
    if (!MayHoldPairReducedTo(analyzer, slice, 0))
        return;
    const uint32_t w9 = Exceptions(analyzer);
    // If both exceptions are on, the first-in-measure code wins, though both excuses below still
    // apply.
    const uint32_t code = (w9 & kIndependenceAllowUnisonIfNot1stInMeasure)
                              ? IndependenceError::kUnisonFirstInMeasure
                              : ((w9 & kIndependenceAllowUnisonInitialOrFinal) ? IndependenceError::kUnisonInside
                                                                               : IndependenceError::kUnison);
    bool markedFound = false;
    for (int a = 0; a < kSliceVoiceCount; ++a) {
        const SliceVoice& A = slice.voices[a];
        if (A.pitch == 0 || !A.IsAttacked())
            continue;
        // The partner may be a held note. When both are struck, the outer loop meets the unison
        // once from each side, and each voice's note can be marked in its turn.
        const SliceVoice* B = nullptr;
        for (int b = 0; b < kSliceVoiceCount && slice.voices[b].pitch != 0; ++b)
            if (b != a && slice.voices[b].pitch == A.pitch) {
                B = &slice.voices[b];
                break;
            }
        if (!B)
            continue;
        if ((w9 & kIndependenceAllowUnisonInitialOrFinal) && (A.pitchBefore == 0 || A.pitchAfter == 0))
            continue;
        // Only a unison that A strikes first in its measure, with B struck at the same time,
        // remains a fault under this exception.
        if ((w9 & kIndependenceAllowUnisonIfNot1stInMeasure) && (!(A.flags & kSliceFirstInMeasure) || !B->IsAttacked()))
            continue;
        StaffItem* note = nullptr;
        if (!EditLocked(A)) {
            note = A.item;
            if (note)
                note->EditMarks().highlight |= kUnisonMark;
        } else {
            // A given part's unison goes to the student's note, marked once.
            note = analyzer.FindSoundingNote(&slice, nullptr);
            if (note && !markedFound)
                note->EditMarks().highlight |= kUnisonMark;
        }
        // Set by a voice's own note as well, so a locked voice met later adds no further mark,
        // although it may still report the error.
        markedFound = markedFound || note != nullptr;
        // Marks are placed whether or not the analyzer reports; only the error message depends on
        // it.
        if (note && analyzer.Reports())
            note->ReportError(code);
    }
}

} // namespace Independence

} // namespace CantavoCore
