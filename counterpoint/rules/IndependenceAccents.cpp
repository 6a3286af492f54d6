// Parallel fifths and octaves a beat or an accent apart: from a note to
// the notes on the next beat, between the notes on two adjacent accents,
// and between the notes just after two adjacent accents.

#include "counterpoint/rules/IndependenceRules.h"

#include "counterpoint/rules/IndependenceTerms.h"

namespace CantavoCore {

namespace Independence {

namespace {

constexpr int kFifth = 43;
constexpr int kOctave = 72;

uint32_t Exceptions(const Analyzer& analyzer) { return analyzer.Word(Analyzer::kIndependenceExceptions); }

// A lambda, so that the pair walks test it inline.
constexpr auto kPerfect = [](int code) { return code == kFifth || code == kOctave; };
// The reduced-code facts of the pairs kPerfect takes.
constexpr uint32_t kPerfectFacts = FactBits({kPairReducedToFifth, kPairReducedToOctave});

// Mark bits of the first notes (fifth, octave) and of the second notes.
uint32_t SecondMark(int code) { return code == kFifth ? kFifthSecondMark : kOctaveSecondMark; }

// The beat a note begins in and its offset from it. Under a species the
// beat is the species' own (half the measure, as BeatPlaceOf counts it),
// so that 2/2 and 4/4 read alike; otherwise the notation beat.
int64_t BeatOf(const Analyzer& analyzer, StaffItem* note)
{
    if (note->beatNumber < 0)
        note->beatNumber = 0;
    return analyzer.Species() != 0 ? analyzer.BeatPlaceOf(note).number : note->beatNumber;
}

int32_t OffsetOf(const Analyzer& analyzer, const SliceVoice& voice)
{
    return analyzer.Species() != 0 ? analyzer.BeatPlaceOf(voice.item).offset : voice.beatOffset;
}

// A species accent is the measure's first half; otherwise a beat that is
// not weak in its measure.
bool IsAccentBeat(const Analyzer& analyzer, Staff* staff, StaffItem* note)
{
    if (analyzer.Species() != 0) {
        const Analyzer::BeatPlace place = analyzer.BeatPlaceOf(note);
        return place.inMeasure == 1 && place.offset == 0;
    }
    return !Analyzer::IsWeakBeat(staff, note);
}

// The note of the item's own voice on the first later beat that holds a
// note, provided it begins on that beat: the chord found may lead with
// another voice of the same staff.
StaffItem* VoiceNoteAfterBeat(const Analyzer& analyzer, StaffItem* note, int64_t beat)
{
    if (analyzer.Species() == 0) {
        StaffItem* chord = note->FindVoiceNoteAfterBeat(static_cast<int16_t>(beat));
        return chord ? chord->FindChordMemberByVoice(note->GetVoice()) : nullptr;
    }
    const int voice = note->GetVoice();
    for (StaffItem* item = note->GetChordHead()->GetNext(); item; item = item->GetNext()) {
        StaffItem* first = item;
        while (first && first->kind != kStaffItemNote)
            first = first->GetNextInChord();
        if (!first || analyzer.BeatPlaceOf(first).number <= beat)
            continue;
        for (StaffItem* member = first; member; member = member->GetNextInChord())
            if (member->kind == kStaffItemNote && member->GetVoice() == voice &&
                analyzer.BeatPlaceOf(member).offset == 0)
                return member;
        return nullptr;
    }
    return nullptr;
}

// Whether any note of the voice from `note`'s following note up to (not
// including) `limit`, and below the beat `beatLimit` when given, is a
// discord; false as well when there is no such note.
bool DiscordBetween(Analyzer& analyzer, Staff* staff, StaffItem* note, StaffItem* limit, int64_t beatLimit)
{
    for (StaffItem* n = note->FindFollowingNoteInVoice(); n && n != limit; n = n->FindFollowingNoteInVoice()) {
        if (beatLimit >= 0 && BeatOf(analyzer, n) >= beatLimit)
            break;
        if (analyzer.ClassifyDissonanceOfNote(staff, n))
            return true;
    }
    return false;
}

} // namespace

void CheckParallelsToNextAccent(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w9 = Exceptions(analyzer);
    ForEachPairByCode(analyzer, slice, kPerfect, [&](int a, int b, int code) {
        const SliceVoice& A = slice.voices[a];
        const SliceVoice& B = slice.voices[b];
        if (!A.item || !B.item || A.pitchAfter == 0 || B.pitchAfter == 0)
            return;
        const int64_t beat = BeatOf(analyzer, A.item);
        StaffItem* a2 = VoiceNoteAfterBeat(analyzer, A.item, beat);
        StaffItem* b2 = VoiceNoteAfterBeat(analyzer, B.item, beat);
        if (!a2 || !b2 || Analyzer::IntervalCodeBetweenNotes(a2, b2) != code || a2->GetPitch() == A.pitch)
            return;
        uint32_t error = IndependenceError::kParallelsToNextAccent;
        if (w9 & kIndependenceAllowParallelToAccentIfNotSimultaneous) {
            if (A.startTick != B.startTick)
                return;
            error = IndependenceError::kParallelsExcepted;
        }
        if (w9 & kIndependenceAllowParallelToAccentIfOffbeat) {
            error = IndependenceError::kParallelsToNextAccentOffbeat;
            if (OffsetOf(analyzer, A) != 0 && OffsetOf(analyzer, B) != 0)
                return;
        }
        if (w9 & kIndependenceAllowParallelToAccentWithIntervening) {
            if (!DiscordBetween(analyzer, A.staff, A.item, a2, BeatOf(analyzer, a2)))
                return;
            error = IndependenceError::kParallelsToNextAccentDiscord;
        }
        const uint32_t first = code == kFifth ? kFifthToAccentMark : kOctaveToAccentMark;
        ReportMotion(analyzer, slice, a, b, a2, b2, error, true,
                     {{A.item, first}, {B.item, first}, {a2, SecondMark(code)}, {b2, SecondMark(code)}});
    }, 0, kPerfectFacts);
}

void CheckParallelsOnAdjacentAccents(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w9 = Exceptions(analyzer);
    ForEachPairByCode(analyzer, slice, kPerfect, [&](int a, int b, int code) {
        const SliceVoice& A = slice.voices[a];
        const SliceVoice& B = slice.voices[b];
        if (!A.item || A.startTick != B.startTick || A.pitchAfter == 0 || B.pitchAfter == 0 || !IsNote(A.nextItem) ||
            !IsNote(B.nextItem))
            return;
        const int64_t tA = TimeOf(A.nextItem);
        const int64_t tB = TimeOf(B.nextItem);
        if (tA == tB)
            return; // both move together: adjacent notes, not accents
        if (OffsetOf(analyzer, A) != 0)
            return;
        const bool aFaster = tA < tB;
        const SliceVoice& faster = aFaster ? A : B;
        const SliceVoice& slower = aFaster ? B : A;
        StaffItem* x = faster.nextItem->NextNoteInVoice();
        if (!x || TimeOf(x) != TimeOf(slower.nextItem) || x->GetPitch() == faster.pitch)
            return;
        StaffItem* a2 = aFaster ? x : A.nextItem;
        StaffItem* b2 = aFaster ? B.nextItem : x;
        if (Analyzer::IntervalCodeBetweenNotes(a2, b2) != code)
            return;
        if ((w9 & kIndependenceAllowParallelAccentedWithLeap) && faster.intervalToNext > 25)
            return;
        if (w9 & kIndependenceAllowParallelAccentedWithIntervening) {
            // A's next accent: the first later note of its voice on an
            // accented beat. Without one, the walk ends at A2.
            StaffItem* accent = nullptr;
            for (StaffItem* n = VoiceNoteAfterBeat(analyzer, A.item, BeatOf(analyzer, A.item)); n;
                 n = VoiceNoteAfterBeat(analyzer, n, BeatOf(analyzer, n)))
                if (IsAccentBeat(analyzer, A.staff, n)) {
                    accent = n;
                    break;
                }
            const bool discord = accent ? DiscordBetween(analyzer, A.staff, A.item, accent, BeatOf(analyzer, accent))
                                        : DiscordBetween(analyzer, A.staff, A.item, a2, -1);
            if (!discord)
                return;
        }
        if ((w9 & kIndependenceAllowParallelPerfectIfNonessential) &&
            (NonChordMarked(A.item) || NonChordMarked(a2) || NonChordMarked(B.item) || NonChordMarked(b2)))
            return;
        const uint32_t first = code == kFifth ? kFifthOnAccentsMark : kOctaveOnAccentsMark;
        ReportMotion(analyzer, slice, a, b, a2, b2, IndependenceError::kParallelsOnAdjacentAccents, true,
                     {{A.item, first}, {B.item, first}, {a2, SecondMark(code)}, {b2, SecondMark(code)}});
    }, 0, kPerfectFacts);
}

void CheckParallelsAfterAdjacentAccents(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w9 = Exceptions(analyzer);
    ForEachPairByCode(analyzer, slice, kPerfect, [&](int a, int b, int code) {
        const SliceVoice& A = slice.voices[a];
        const SliceVoice& B = slice.voices[b];
        if (!A.item || A.startTick == B.startTick || A.IsAttacked() == B.IsAttacked())
            return;
        if (A.pitchAfter == 0 || B.pitchAfter == 0 || !A.nextItem || !B.nextItem)
            return;
        if (TimeOf(A.nextItem) != TimeOf(B.nextItem))
            return;
        const SliceVoice& moving = A.IsAttacked() ? A : B;
        const SliceVoice& held = A.IsAttacked() ? B : A;
        if (!IsNote(held.nextItem) || !IsNote(moving.itemTwoAfter))
            return;
        if (ReducedCode(held.nextItem->GetPitch(), moving.itemTwoAfter->GetPitch()) != code)
            return;
        if (w9 & kIndependenceAllowParallelFollowingContraryApproach) {
            const bool fromAbove = moving.pitchBefore > moving.pitch && moving.pitchTwoAfter > moving.pitchAfter;
            const bool fromBelow = moving.pitchBefore != 0 && moving.pitchBefore < moving.pitch &&
                                   moving.pitchTwoAfter != 0 && moving.pitchTwoAfter < moving.pitchAfter;
            if (fromAbove || fromBelow)
                return;
        }
        if ((w9 & kIndependenceAllowParallelFollowingIfNonessential) &&
            ((moving.flags & kSliceNotChordTone) || NonChordMarked(moving.itemTwoAfter)))
            return;
        const uint32_t first = code == kFifth ? kFifthOnAccentsMark : kOctaveOnAccentsMark;
        StaffItem* arrivalA = A.IsAttacked() ? moving.itemTwoAfter : held.nextItem;
        StaffItem* arrivalB = A.IsAttacked() ? held.nextItem : moving.itemTwoAfter;
        ReportMotion(analyzer, slice, a, b, arrivalA, arrivalB, IndependenceError::kParallelsAfterAdjacentAccents, true,
                     {{A.item, first},
                      {B.item, first},
                      {held.nextItem, SecondMark(code)},
                      {moving.itemTwoAfter, SecondMark(code)}});
    }, 0, kPerfectFacts);
}

} // namespace Independence

} // namespace CantavoCore
