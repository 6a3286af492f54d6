// The melodic leap rules (w0 bits 0 to 6 and 18) and the range rule (bits
// 15 to 17). In repair mode a leap rule moves a note or hands the fault to
// RepairNote; a fixed note is never moved.

#include "counterpoint/rules/MelodicRules.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/IntervalCodes.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/IntervalTable.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace CantavoCore {

namespace {

// Judges how a voice moves by leap: how far, how an octave is entered and left, how many leaps
// follow each other, in what order of size, and whether one rises from an accent. The slice checks
// walk the records, take interval codes from the pitches around the current note, and pass over
// what the exception word w1 excuses. What remains is, by the analyzer's mode, repaired by moving
// a note or calling RepairNote, or marked and reported, for which several share MarkAndReport.
// Some repairs write the new pitch back into the record, so that later readers of the slice see
// it. CheckVoiceRange works apart from the slices, over all notes of one staff.
constexpr uint32_t Bit(int n) { return 1u << n; }

// Bit numbers within a note's highlight word, turned into masks by Bit; the two count and order
// rules on successive leaps share some of them.
constexpr int kLeapMark = 13;
constexpr int kSuccessiveMark = 11;
constexpr int kSameDirectionMark = 12;
constexpr int kOrderMark = 23;
constexpr int kRangeMark = 18;

// A walk of scale steps ends within this many steps.
constexpr int kMaxSteps = 64;

bool Silent(const Analyzer& analyzer) { return (analyzer.options & kAnalyzerSilentMode) != 0; }

bool AllowedNinthOrTenth(int code, bool up, uint32_t w1)
{
    // Only rising leaps are excused; a falling ninth or tenth stays a fault whatever w1 holds.
    return up && (((code == 81 || code == 82) && (w1 & kMelodicAllowAscending9th)) ||
                  ((code == 91 || code == 92) && (w1 & kMelodicAllowAscending10th)));
}

// The exceptions shared by both successive-leap checks; the code of the
// fault, or 0 when excused.
int SuccessiveLeapCode(const Analyzer& analyzer, const SliceVoice& r, int code)
{
    // The exceptions are tried in turn and any one that holds excuses the leaps. One that is
    // switched on but fails replaces the code, so the last failing one names the fault: with triad
    // and octave both allowed and neither met, the result is kSuccessiveLeapsBeyondOctave.
    const uint32_t w1 = analyzer.Word(Analyzer::kMelodicExceptions);
    if ((w1 & kMelodicAllowSuccessiveBeatOrMore) && Melodic::LastsABeat(analyzer, r.previousItem) &&
        Melodic::LastsABeat(analyzer, r.item) && Melodic::LastsABeat(analyzer, r.nextItem))
        return 0;
    if (w1 & kMelodicAllowSuccessiveInTriad) {
        if (OutlinesTriad(r.pitchBefore, r.pitch, r.pitchAfter))
            return 0;
        code = MelodicError::kSuccessiveLeapsNotTriad;
    }
    if (w1 & kMelodicAllowSuccessiveWithinOctave) {
        // Measures from the note before to the note after, not the leaps themselves: a leap up and
        // an equal leap back give 0 and pass.
        if (std::abs(static_cast<int>(r.pitchAfter) - static_cast<int>(r.pitchBefore)) < 55)
            return 0;
        code = MelodicError::kSuccessiveLeapsBeyondOctave;
    }
    return code;
}

} // namespace

namespace Melodic {

bool IsLocked(const SliceVoice& voice) { return voice.staff && voice.staff->IsEditLocked(); }

// A note of exactly one beat counts as long here, unlike in CheckSuccessiveLeapCount, which asks
// for more than a beat. For a missing note the caller chooses the answer.
bool LastsABeat(const Analyzer& analyzer, StaffItem* note, bool missingIsLong)
{
    if (!note)
        return missingIsLong;
    return note->GetDurationTicks() >= analyzer.BeatTicksOf(note);
}

// The mark and the error may go to different notes: the mark to the note the leap starts from, the
// error to the one it reaches. Without reportAt both go to `note`; without `note` nothing happens.
// The mark is set even when the analyzer does not report.
void MarkAndReport(Analyzer& analyzer, StaffItem* note, int markBit, int code, StaffItem* reportAt)
{
    if (!note)
        return;
    note->EditMarks().highlight |= Bit(markBit);
    if (!reportAt)
        reportAt = note;
    if (analyzer.Reports())
        reportAt->ReportError(static_cast<uint32_t>(code));
}

KeyDefinition KeyAt(const StaffItem* item)
{
    KeyDefinition key;
    if (item)
        item->GetKeyDefinition(&key);
    return key;
}

// Finds leaps wider than a fifth and answers each in one of three ways: RepairNote in repair mode,
// a direct move of the next note in silent mode, otherwise a mark and an error. The order matters,
// since repair mode is asked before the staff's lock and silent mode after it.
void CheckLeapsBeyondFifth(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w1 = analyzer.Word(Analyzer::kMelodicExceptions);
    for (int v = 0, end = analyzer.RecordEnd(&slice); v < end; ++v) {
        SliceVoice& r = slice.voices[v];
        if (r.pitch == 0 || r.pitchAfter == 0)
            continue;
        const int code = IntervalCode(r.pitch, r.pitchAfter);
        // 43 is the perfect fifth, so 44 is the first code beyond it.
        if (code < 44)
            continue;
        const bool up = r.pitchAfter > r.pitch;
        const bool down = r.pitchAfter < r.pitch;
        // Each exception is tied to a direction as well as a size: code 52 passes going up when
        // its bit is set, but never going down.
        if ((code == 72 && up && (w1 & kMelodicAllowAscending8va)) ||
            (code == 72 && down && (w1 & kMelodicAllowDescending8va)) ||
            (code == 52 && up && (w1 & kMelodicAllowAscendingMin6)) ||
            (code == 53 && up && (w1 & kMelodicAllowAscendingMaj6)) ||
            (code == 62 && up && (w1 & kMelodicAllowAscendingMin7)) ||
            (code == 61 && down && (w1 & kMelodicAllowDescendingDim7)) || AllowedNinthOrTenth(code, up, w1))
            continue;
        if (analyzer.InRepairMode()) {
            analyzer.RepairNote(&slice, v, MelodicError::kLeapBeyondFifth);
            continue;
        }
        if (IsLocked(r))
            continue;
        if (Silent(analyzer)) {
            // The next note a fourth from this one, the way the leap went.
            if (r.nextItem) {
                const KeyDefinition key = KeyAt(r.item);
                // Three scale steps make the fourth, counted from the current pitch, not from the
                // note being moved.
                Analyzer::MoveNote(r.nextItem, up ? StepsUpInKey(r.pitch, &key, 3) : StepsDownInKey(r.pitch, &key, 3));
            }
            continue;
        }
        MarkAndReport(analyzer, r.item, kLeapMark, MelodicError::kLeapBeyondFifth, r.nextItem);
    }
}

// Handles leaps wider than an octave, and only while the rule against leaps beyond a fifth is off;
// with both on, one leap would be reported twice.
void CheckLeapsBeyondOctave(Analyzer& analyzer, AnalyzerSlice& slice)
{
    if (analyzer.Word(Analyzer::kMelodicRules) & kMelodicLeapsGreaterThanFifth)
        return; // the stricter rule judges these leaps
    const uint32_t w1 = analyzer.Word(Analyzer::kMelodicExceptions);
    for (SliceVoice& r : RecordsToWalk(analyzer, slice)) {
        if (r.pitch == 0 || r.pitchAfter == 0)
            continue;
        const int code = IntervalCode(r.pitch, r.pitchAfter);
        // 72 is the octave itself, which is allowed here; 73 is the first code beyond it.
        if (code < 73)
            continue;
        const bool up = r.pitchAfter > r.pitch;
        if (AllowedNinthOrTenth(code, up, w1))
            continue;
        // Only rising leaps are repaired here. A falling one goes on to the mark below, even in
        // repair mode.
        if (analyzer.InRepairMode() && up && r.nextItem) {
            const KeyDefinition key = KeyAt(r.nextItem);
            int q = r.pitchAfter;
            // Walks the reached note back towards the current one, a scale step at a time, until
            // the leap is an octave or less. A step that yields 0 or the same pitch ends the walk
            // early, as does the step limit, and q then stays where it got to.
            for (int step = 0; step < kMaxSteps && IntervalCode(r.pitch, q) > 72; ++step) {
                const int next = q > r.pitch ? StepDownInKey(q, &key) : StepUpInKey(q, &key);
                if (next == 0 || next == q)
                    break;
                q = next;
            }
            // The record follows only a move that was carried out, so it keeps agreeing with the
            // note.
            if (Analyzer::MoveNote(r.nextItem, q))
                r.pitchAfter = static_cast<uint16_t>(q);
            analyzer.changed = 1;
            continue;
        }
        if (!IsLocked(r))
            MarkAndReport(analyzer, r.item, kLeapMark, MelodicError::kLeapBeyondOctave, r.nextItem);
    }
}

// Asks that an octave leap be framed by motion against it: a rising octave is to be entered from
// above its lower note and left downwards from its upper one, a falling octave the reverse.
void CheckOctaveLeapFrame(Analyzer& analyzer, AnalyzerSlice& slice)
{
    for (int v = 0, end = analyzer.RecordEnd(&slice); v < end; ++v) {
        SliceVoice& r = slice.voices[v];
        if (r.pitch == 0 || r.pitchAfter == 0 || r.pitchTwoAfter == 0)
            continue;
        if (IntervalCode(r.pitch, r.pitchAfter) != 72)
            continue;
        // When the note is held over rather than struck, pitchBefore is not taken as the note that
        // led into it, and the pitch one further back is used.
        const int before = r.IsAttacked() ? r.pitchBefore : r.pitchTwoBefore;
        // The note that leaves the octave: through a tie, the one after the tie.
        int leaving = r.pitchTwoAfter;
        StaffItem* leavingNote = r.itemTwoAfter;
        if (r.pitchTwoAfter == r.pitchAfter && r.itemTwoAfter && r.itemTwoAfter->IsTiedBackward()) {
            StaffItem* third = analyzer.FindThirdFollowingNote(&slice, v);
            leaving = third ? third->GetPitch() : 0;
            leavingNote = third;
        }
        const bool rising = r.pitchAfter > r.pitch;
        // With no note before, the approach counts as good, so a melody may open with an octave.
        // The exit is stricter: a tie with no note after it leaves `leaving` at 0, which fails.
        const bool approached = before == 0 || (rising ? before > r.pitch : before < r.pitch);
        const bool left = leaving != 0 && (rising ? leaving < r.pitchAfter : leaving > r.pitchAfter);
        if (approached && left)
            continue;
        if (!analyzer.Reports())
            analyzer.RepairNote(&slice, v, MelodicError::kOctaveLeapNotFramed);
        else if (!IsLocked(r))
            // The frame breaks at the note that leaves the octave the wrong
            // way, else at the octave's arrival.
            MarkAndReport(analyzer, r.item, kLeapMark, MelodicError::kOctaveLeapNotFramed,
                          !left && leavingNote ? leavingNote : r.nextItem);
    }
}

// Runs exactly one of the two checks, so a pair of leaps is not reported under both codes. When a
// change of direction is allowed, only leaps going the same way are judged.
void CheckSuccessiveLeapRule(Analyzer& analyzer, AnalyzerSlice& slice)
{
    if (analyzer.Word(Analyzer::kMelodicExceptions) & kMelodicAllowSuccessiveWithDirectionChange)
        CheckSameDirectionLeaps(analyzer, slice);
    else
        CheckSuccessiveLeaps(analyzer, slice);
}

// Finds a note both reached and left by a leap, marks it and the note before, and reports at the
// note after.
void CheckSuccessiveLeaps(Analyzer& analyzer, AnalyzerSlice& slice)
{
    for (SliceVoice& r : RecordsToWalk(analyzer, slice)) {
        if (r.pitch == 0 || !IsLeap(IntervalCode(r.pitchBefore, r.pitch)) || !IsLeap(IntervalCode(r.pitch, r.pitchAfter)))
            continue;
        // Only the first voice with two leaps is judged.
        const int code = SuccessiveLeapCode(analyzer, r, MelodicError::kSuccessiveLeaps);
        // An excused pair, or one on a locked staff, still ends the walk through the return below.
        if (code != 0 && !IsLocked(r)) {
            if (r.previousItem)
                r.previousItem->EditMarks().highlight |= Bit(kSuccessiveMark);
            MarkAndReport(analyzer, r.item, kSuccessiveMark, code, r.nextItem);
        }
        return;
    }
}

// Works as CheckSuccessiveLeaps does, but only for three pitches that keep rising or keep falling,
// and it can repair them in place.
void CheckSameDirectionLeaps(Analyzer& analyzer, AnalyzerSlice& slice)
{
    for (SliceVoice& r : RecordsToWalk(analyzer, slice)) {
        if (r.pitch == 0 || !IsLeap(IntervalCode(r.pitchBefore, r.pitch)) || !IsLeap(IntervalCode(r.pitch, r.pitchAfter)))
            continue;
        const bool rising = r.pitchBefore < r.pitch && r.pitch < r.pitchAfter;
        const bool falling = r.pitchBefore > r.pitch && r.pitch > r.pitchAfter;
        // A pair of leaps that turns back does not end the walk; the next voice is still looked
        // at.
        if (!rising && !falling)
            continue;
        const int code = SuccessiveLeapCode(analyzer, r, MelodicError::kSuccessiveLeapsSameDirection);
        if (code == 0)
            return;
        if (analyzer.InRepairMode()) {
            // A rising pair keeps its middle note, and the third is brought to one scale step
            // above it. A falling pair keeps its first note, and the middle is brought to one step
            // below that. Either way one of the two leaps becomes a step.
            if (rising && r.item && r.nextItem) {
                const KeyDefinition key = KeyAt(r.item);
                const int q = StepUpInKey(r.pitch, &key);
                if (Analyzer::MoveNote(r.nextItem, q))
                    r.pitchAfter = static_cast<uint16_t>(q);
            } else if (falling && r.previousItem && r.item) {
                const KeyDefinition key = KeyAt(r.previousItem);
                const int q = StepDownInKey(r.pitchBefore, &key);
                if (Analyzer::MoveNote(r.item, q))
                    r.pitch = static_cast<uint16_t>(q);
            }
            analyzer.changed = 1;
            return;
        }
        if (!IsLocked(r)) {
            if (r.previousItem)
                r.previousItem->EditMarks().highlight |= Bit(kSameDirectionMark);
            MarkAndReport(analyzer, r.item, kSameDirectionMark, code, r.nextItem);
        }
        return;
    }
}

// Looks for one leap more than the limit in an unbroken run. With notes n0 to n4 and the record at
// n2, a limit of two is broken by leaps n0-n1, n1-n2 and n2-n3; a limit of three needs n3-n4 as
// well.
void CheckSuccessiveLeapCount(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w0 = analyzer.Word(Analyzer::kMelodicRules);
    const uint32_t w1 = analyzer.Word(Analyzer::kMelodicExceptions);
    const int code =
        (w0 & kMelodicLimitAllowedLeapsToThree) ? MelodicError::kMoreThanThreeLeaps : MelodicError::kMoreThanTwoLeaps;
    for (SliceVoice& r : RecordsToWalk(analyzer, slice)) {
        if (r.pitch == 0 || r.pitchBefore == 0 || r.pitchAfter == 0)
            continue;
        // Either count needs the leaps into and out of the note: the note
        // before the one before is looked for only then.
        if (!IsLeap(IntervalCode(r.pitchBefore, r.pitch)) || !IsLeap(IntervalCode(r.pitch, r.pitchAfter)))
            continue;
        // The count of three needs the leap out of the next note too,
        // known without the walk back.
        const bool countsTwo = (w0 & kMelodicLimitAllowedLeapsToTwo) != 0;
        // The limit of two takes precedence, as a run that breaks the limit of three already
        // breaks it.
        const bool countsThree = !countsTwo && (w0 & kMelodicLimitAllowedLeapsToThree) != 0 &&
                                 IsLeap(IntervalCode(r.pitchAfter, r.pitchTwoAfter));
        if (!countsTwo && !countsThree)
            continue;
        // A record from the onset index holds the pitch of that note, the
        // joining item of the note before, when it is a note: the item is
        // looked for only without it.
        int p0 = r.pitchBefore;
        // The stored pitch is used only for a record that has a note index; otherwise the item is
        // looked up, and anything but a note gives 0 and ends the run.
        if (r.noteIndex != 0 && r.pitchTwoBefore != 0)
            p0 = r.pitchTwoBefore;
        else if (StaffItem* earlier = analyzer.JoiningOfPrevious(r))
            p0 = earlier->kind == kStaffItemNote ? earlier->GetPitch() : 0;
        if (p0 == 0 || !IsLeap(IntervalCode(p0, r.pitchBefore)))
            continue;
        // These are the two ends of the leap that goes over the limit: n2 and n3 for a limit of
        // two, n3 and n4 for three. Only their lengths are weighed for the exception; the earlier
        // notes of the run do not count.
        StaffItem* const first = countsTwo ? r.item : r.nextItem;
        StaffItem* const last = countsTwo ? r.nextItem : r.itemTwoAfter;
        if (w1 & kMelodicAllowMoreIfBeatOrMore) {
            // Strictly longer than a beat, the beat of the first note; under
            // a species its beat, so that the halves of the second species
            // count alike in 2/2 and in 4/4.
            const int32_t beat = first ? analyzer.BeatTicksOf(first) : INT32_MAX;
            if (first && last && first->GetDurationTicks() > beat && last->GetDurationTicks() > beat)
                continue;
        }
        if (IsLocked(r))
            continue;
        if (first)
            first->EditMarks().highlight |= Bit(kSuccessiveMark);
        // Needs `last` itself: without a note to report at, the mark alone remains.
        if (last && analyzer.Reports())
            last->ReportError(static_cast<uint32_t>(code));
    }
}

// Judges two intervals in one direction by size: rising, the larger is to come first; falling, the
// smaller. Rising by 24 and then 43 is a fault, falling by 24 and then 43 is not, and two equal
// intervals pass either way.
void CheckLeapOrder(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w1 = analyzer.Word(Analyzer::kMelodicExceptions);
    for (SliceVoice& r : RecordsToWalk(analyzer, slice)) {
        if (r.pitch == 0 || r.pitchBefore == 0 || r.pitchAfter == 0)
            continue;
        const int i1 = IntervalCode(r.pitchBefore, r.pitch);
        const int i2 = IntervalCode(r.pitch, r.pitchAfter);
        const bool rising = r.pitchBefore < r.pitch && r.pitch < r.pitchAfter;
        const bool falling = r.pitchBefore > r.pitch && r.pitch > r.pitchAfter;
        // At least one of the two must be a leap; two steps in a row are no matter of order.
        if ((!rising && !falling) || (!IsLeap(i1) && !IsLeap(i2)))
            continue;
        if (!((rising && i1 < i2) || (falling && i1 > i2)))
            continue;
        // Only the first two notes need to be long; the length of the note reached last is not
        // asked.
        if ((w1 & kMelodicAllowLeapOrderBeatOrMore) && LastsABeat(analyzer, r.previousItem) &&
            LastsABeat(analyzer, r.item))
            continue;
        // Excuses the pair when its first note begins off the beat.
        if ((w1 & kMelodicAllowLeapOrderOffbeat) && r.previousItem && r.previousItem->GetBeatOffset() != 0)
            continue;
        if (!analyzer.Reports() && r.previousItem && r.item && r.nextItem) {
            // The two intervals trade places.
            const KeyDefinition key = KeyAt(r.item);
            // Measures the second interval from the first note: a rising third and fifth become a
            // fifth and third by moving the middle note alone, while both outer notes stay.
            const int steps = Analyzer::IntervalSizeClass(i2);
            const int q = rising && Analyzer::IntervalSizeClass(i1) != 0 ? StepsUpInKey(r.pitchBefore, &key, steps)
                                                                         : StepsDownInKey(r.pitchBefore, &key, steps);
            if (Analyzer::MoveNote(r.item, q))
                analyzer.changed = 1;
        }
        if (IsLocked(r))
            continue;
        if (r.previousItem)
            r.previousItem->EditMarks().highlight |= Bit(kOrderMark);
        // The order is broken by the second interval: at the note it reaches.
        StaffItem* reportAt = r.nextItem ? r.nextItem : r.item;
        if (analyzer.Reports() && reportAt)
            reportAt->ReportError(rising ? MelodicError::kAscendingLeapOrder : MelodicError::kDescendingLeapOrder);
    }
}

// Judges only leaps that rise from an accented note; falling ones pass. The walk goes by index
// because IsAccented asks for the record's number.
void CheckLeapFromAccent(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const uint32_t w1 = analyzer.Word(Analyzer::kMelodicExceptions);
    for (int v = 0, end = analyzer.RecordEnd(&slice); v < end; ++v) {
        SliceVoice& r = slice.voices[v];
        if (r.pitch == 0 || !IsLeap(r.intervalToNext) || r.pitchAfter <= r.pitch || !analyzer.IsAccented(&slice, v))
            continue;
        const bool longNotesAllowed = (w1 & kMelodicAllowAscendingAccentedIfBeatOrMore) != 0;
        // Long means more than half the note's own beat: with a beat of 480 ticks, 240 is still
        // judged and 241 is excused.
        if (longNotesAllowed && r.item && r.item->GetDurationTicks() > r.item->GetBeatTicks() / 2)
            continue;
        if (!analyzer.Reports() && r.nextItem) {
            const KeyDefinition key = KeyAt(r.nextItem);
            // The reached note comes down to one scale step above the accented one, which keeps
            // the rise but removes the leap.
            const int q = StepUpInKey(r.pitch, &key);
            if (Analyzer::MoveNote(r.nextItem, q))
                r.pitchAfter = static_cast<uint16_t>(q);
            continue;
        }
        if (!IsLocked(r))
            MarkAndReport(analyzer, r.item, kLeapMark,
                          longNotesAllowed ? MelodicError::kLeapFromAccentLongAllowed : MelodicError::kLeapFromAccent,
                          r.nextItem);
    }
}

} // namespace Melodic

// Fits a window of the permitted span over the staff's pitches and treats each note outside it as
// a fault. It goes over the notes twice: first for the extremes and the mean that place the
// window, then to judge each note against it.
void CheckVoiceRange(Analyzer& analyzer, Staff* staff)
{
    if (!staff || !staff->song)
        return;
    const uint32_t w0 = analyzer.Word(Analyzer::kMelodicRules);
    // If more than one of these bits is set, the narrowest span wins, since the octave is asked
    // first.
    const int span = (w0 & kMelodicTessituraOctave)    ? 54
                     : (w0 & kMelodicTessituraTenth)   ? 70
                     : (w0 & kMelodicTessituraTwelfth) ? 85
                                                       : 0;
    if (span == 0)
        return;
    int lowest = INT_MAX;
    int highest = INT_MIN;
    int64_t sum = 0;
    int count = 0;
    auto eachNote = [staff](auto&& visit) {
        // Visits the members of a chord as well, and skips pitches of 0 or less, which would
        // otherwise pull down the lowest pitch and the mean.
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote)
                for (StaffItem* member = item; member; member = member->GetNextInChord())
                    if (member->GetPitch() > 0)
                        visit(member);
    };
    eachNote([&](StaffItem* note) {
        const int p = note->GetPitch();
        lowest = std::min(lowest, p);
        highest = std::max(highest, p);
        sum += p;
        ++count;
    });
    // Also keeps the division below from a count of 0.
    if (count == 0 || highest - lowest <= span)
        return;
    const int mean = static_cast<int>(sum / count);
    // Anchors the window at the extreme nearer the mean, so that it covers the side where the
    // voice mostly lies. With span 54, lowest 100, highest 200 and mean 170, the distances are 70
    // and 30: the window hangs from the top, 146 to 200. Equal distances anchor it at the bottom.
    const bool fromTop = mean - lowest > highest - mean;
    const int windowLow = fromTop ? highest - span : lowest;
    const int windowHigh = fromTop ? highest : lowest + span;
    const bool moves = !analyzer.Reports();
    eachNote([&](StaffItem* note) {
        const int p = note->GetPitch();
        if (p >= windowLow && p <= windowHigh)
            return;
        // Shifts the note by a single octave towards the window, which was fixed in the first pass
        // and is not worked out again as notes move.
        if (moves) {
            // An octave keeps the class, so even the fixed cadence may move.
            Analyzer::SetNotePitch(note, p < windowLow ? p + kPitchCodesPerOctave : p - kPitchCodesPerOctave);
            return;
        }
        Melodic::MarkAndReport(analyzer, note, kRangeMark, MelodicError::kOutsideTessitura);
    });
}

} // namespace CantavoCore
