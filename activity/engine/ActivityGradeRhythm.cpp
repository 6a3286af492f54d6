// Rhythm, bar-line and notation graders: notes and rests at the right beats
// with the right lengths, bar lines, beams, respelled notes and key
// signatures.

#include "activity/engine/Activity.h"

#include "activity/engine/Circumstances.h"
#include "activity/engine/Grading.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"

#include <algorithm>

namespace CantavoCore {

namespace {

// Writes the corrected beat back into the item, so that a bar with a negative beat is treated as
// standing at beat 0 in the comparisons that follow.
void ClampBeat(StaffItem* item)
{
    if (item->beatNumber < 0)
        item->beatNumber = 0;
}

// The bar line of `staff` at the bar's beat and offset, of the same type.
bool HasCorrespondingBar(Staff* staff, StaffItem* bar)
{
    // The cast requires `bar` to be of the bar kind; GradeBarlines filters by kind before it calls
    // this.
    const StaffItemBar* found = staff->FindCorrespondingBar(static_cast<StaffItemBar*>(bar));
    return found && found->itemCode == bar->itemCode;
}

// Each example staff from the top with the student staff of the same rank.
template <class Visit>
void ForEachParallelPair(const Song& song, Visit visit)
{
    // Both sides start from the top and step down independently, so the second example staff meets
    // the second student staff wherever they stand. Staves left over on the longer side are not
    // visited.
    Staff* example = song.FindReadOnlyStaffBelow(0);
    Staff* student = song.FindStudentStaffBelow(0);
    for (; example && student; example = song.FindReadOnlyStaffBelow(example->yPosition),
                               student = song.FindStudentStaffBelow(student->yPosition))
        visit(example, student);
}

// The staff whose key signature the student wrote: the first student staff,
// else the example staff.
Staff* KeySignatureStaff(const Song& song)
{
    Staff* staff = song.FindStudentStaffBelow(0);
    return staff ? staff : song.FindReadOnlyStaffBelow(0);
}

} // namespace

// Prepares the layout, takes the bar lines from GradeBarlines, then passes over each pair of
// staves twice: from the example to find what is missing or differs, and from the answer to find
// what is extra. Points and flags are worked out after both passes, from the counts of all staves.
void Activity::GradeRhythm()
{
    Song* song = songs.song;
    if (!song)
        return;
    ExerciseState& ex = exercise;
    const uint16_t type = identity.activityType;
    // 1.
    song->RunQueuedTasks();
    song->AutostemAll();
    // Bars are drawn automatically only when no bar-line tools are on offer. With such tools the
    // bars are the student's own work and must stay as written until GradeBarlines has seen them.
    if (ToolList(kToolSetBarline).empty())
        song->AutobarAll();
    song->AutostemAll();
    song->AutobeamAll();
    song->CopyFinalBarTypeToStudentStaves();
    grading.wrongItemCount = 0;
    // 2. The bar lines count as items; the missing ones are already in
    // missingCount and count once.
    int items = 0, missed = 0, matched = 0;
    uint32_t missingBefore = ex.missingCount;
    if (type != 43) {
        // Must come before the notes are compared, because it resets `wrongItemCount` and
        // `missingCount`. The wrong bars it leaves in `wrongItemCount` stay there, and the note
        // errors are added on top.
        items = GradeBarlines();
        missed = static_cast<int>(ex.missingCount);
        missingBefore = ex.missingCount;
    }
    const int missedBars = type != 43 ? missed : 0;
    // 3.
    int32_t studentLength = 0;
    ForEachParallelPair(*song, [&](Staff* example, Staff* student) {
        student->Reformat();
        student->flags |= kStaffGraded;
        // 4.
        StaffItem* position = student->FirstNoteOrRest();
        for (StaffItem* asked = example->FirstNoteOrRest(); asked; asked = asked->NextNoteOrRest()) {
            // A continuation is no item of its own; its length is already in the tied duration of
            // the note that begins the run.
            if (asked->IsTiedBackward())
                continue;
            const int32_t length = asked->GetTiedDurationTicks();
            StaffItem* found = student->FindMatchingItemAtBeat(asked);
            if (!found) {
                if (asked->kind == kStaffItemNote) {
                    MarkWrong(asked);
                    // `position` is the last answer item matched so far. If nothing follows it,
                    // the student stopped early and the note is missed; if more was written after
                    // it, the gap lies inside the answer and counts as a wrong item. With four
                    // notes asked and the first three written, the fourth is missed.
                    if (!position || !position->NextNoteOrRest())
                        ++missed;
                    else
                        ++grading.wrongItemCount;
                }
            } else {
                if (found->kind == asked->kind) {
                    studentLength = found->GetTiedDurationTicks();
                } else {
                    ++grading.wrongItemCount;
                    MarkWrong(found);
                }
                // Moves to the end of the tied run, so the test for a following item does not take
                // the run's own continuations for further answers. A length that is too long is
                // also marked on this last note.
                position = found->GetLastTiedNote();
                if (studentLength < length) {
                    ++ex.durationErrorCount;
                } else if (studentLength > length) {
                    MarkWrong(position);
                    ++ex.durationErrorCount;
                }
                ++matched;
            }
            ++items;
        }
        // 5. What the student wrote where the example has nothing of its kind.
        for (StaffItem* written = student->FirstNoteOrRest(); written; written = written->NextNoteOrRest()) {
            if (written->IsTiedBackward())
                continue;
            StaffItem* there = example->FindMatchingItemAtBeat(written);
            // A match with a tied continuation does not excuse the item: there the example holds a
            // note on, while the student starts a new one.
            if (there && !there->IsTiedBackward() && there->kind == written->kind)
                continue;
            AddMark(written, kMarkWrong);
            // An extra note is a wrong item and costs a penalty. An extra rest is a duration
            // error, which sets a flag but does not enter the deductions.
            if (written->kind == kStaffItemNote)
                ++grading.wrongItemCount;
            else
                ++ex.durationErrorCount;
        }
    });
    // 6.
    const int32_t points = ex.pointsPerItem;
    // For type 30 the total is fixed by the number of variations and replaces what was there,
    // independent of the items counted above.
    if (type == 30) {
        results.possiblePoints = static_cast<uint32_t>(points * rhythmVariationCount);
        results.examplePoints = points * rhythmVariationCount;
    } else {
        if (songs.exampleListMode != 2)
            results.possiblePoints += static_cast<uint32_t>(points * items);
        // Four bars and twelve notes make 16 items. At 5 points with three missed, this adds 80
        // possible and 65 earned points.
        results.examplePoints += points * (items - missed);
    }
    const int32_t possible = static_cast<int32_t>(results.possiblePoints);
    results.deductions += (grading.wrongItemCount + missed) * static_cast<int32_t>(scoring.errorPenalty);
    ex.wrongNoteCount += static_cast<uint32_t>(grading.wrongItemCount);
    results.deductions = std::min(results.deductions, possible);
    // Both totals are capped by the possible points, which is why that sum has to be complete
    // before this.
    results.examplePoints = std::min(results.examplePoints, possible);
    // 7.
    if (grading.wrongItemCount == 0) {
        ex.c4Word |= kC4AnswerHasNoError;
        // Missing items withhold the perfect score, but not the flag set above, which looks at
        // wrong items.
        if (missed == 0)
            ex.c3Word |= kC3PerfectScoreForProblem;
    }
    // Missing bars are in `missingBefore` and in `missed`, so they are taken out once. Two missing
    // bars and three missing notes give 2 + (5 - 2) = 5.
    ex.missingCount = missingBefore + static_cast<uint32_t>(missed - missedBars);
    if (missed > 0)
        ex.c4Word |= kC4AnswerIsIncomplete;
    if (matched == 0)
        ex.c3Word |= kC3StudentEnteredNothing;
    else
        ex.c3Word &= ~kC3StudentEnteredNothing;
    if (ex.durationErrorCount != 0)
        ex.c4Word |= kC4DurationErrorsFound;
    else
        ex.c4Word &= ~kC4DurationErrorsFound;
}

// Compares in both directions: example bars without a counterpart are missing, student bars
// without one are wrong. Returns the number of example bars, which GradeRhythm counts as items,
// and leaves the two error counts in `missingCount` and `wrongItemCount` for it.
int Activity::GradeBarlines()
{
    ExerciseState& ex = exercise;
    grading.wrongItemCount = 0;
    ex.missingCount = 0;
    Song* song = songs.song;
    if (!song)
        return 0;
    int exampleBars = 0, rightBars = 0;
    ForEachParallelPair(*song, [&](Staff* example, Staff* student) {
        student->flags |= kStaffGraded;
        int lastBeat = 0;
        for (StaffItem* bar = example->firstItem; bar; bar = bar->GetNext()) {
            if (bar->kind != kStaffItemBar)
                continue;
            ClampBeat(bar);
            ++exampleBars;
            // Ends up as the beat of the last bar in the example, the limit for the student's bars
            // below.
            lastBeat = bar->beatNumber;
            if (!HasCorrespondingBar(student, bar)) {
                // The mark goes on the example's bar, as the student has none at that place to
                // carry it.
                AddMark(bar, kMarkAttention);
                ex.c4Word |= kC4BarlineErrorFound;
                ++ex.missingCount;
            }
        }
        for (StaffItem* bar = student->firstItem; bar; bar = bar->GetNext()) {
            if (bar->kind != kStaffItemBar)
                continue;
            ClampBeat(bar);
            // With the example's last bar at beat 12, a student bar at 16 is neither right nor
            // wrong.
            if (bar->beatNumber > lastBeat)
                continue; // past the example's music
            if (HasCorrespondingBar(example, bar)) {
                ++rightBars;
            } else {
                AddMark(bar, kMarkWrong);
                ex.c4Word |= kC4BarlineErrorFound;
                ++grading.wrongItemCount;
            }
        }
    });
    // Type 27 is graded on bar lines alone and gets its points here. For other types the points
    // are left to the caller, which would otherwise count the bars twice.
    if (identity.activityType == 27) {
        const int32_t possible = ex.pointsPerItem * exampleBars;
        results.possiblePoints = static_cast<uint32_t>(possible);
        results.examplePoints = possible;
        results.deductions =
            static_cast<int32_t>(scoring.errorPenalty) * (static_cast<int32_t>(ex.missingCount) + grading.wrongItemCount);
        // Without a single right bar all the points are lost, even if the penalties alone would
        // come to less.
        if (rightBars == 0) {
            results.deductions = possible;
            ex.c3Word |= kC3StudentEnteredNothing;
        } else {
            ex.c3Word &= ~kC3StudentEnteredNothing;
        }
    }
    return exampleBars;
}

// Judges each flagged note of the first student staff by its place in the beat and by its
// neighbours. Notes without flags are not scored, but they matter as neighbours.
void Activity::GradeBeaming()
{
    ExerciseState& ex = exercise;
    grading.answerNoteCount = 0;
    Song* song = songs.song;
    if (song)
        song->RunQueuedTasks();
    Staff* student = song ? song->FindStudentStaffBelow(0) : nullptr;
    int total = 0, right = 0, errors = 0;
    for (StaffItem* note = student ? student->FirstNote() : nullptr; note; note = note->GetNextNote()) {
        const bool flagged = note->HasFlag();
        if (flagged)
            ++total;
        const int level = note->GetDurationType();
        StaffItem* following = note->FindFollowingNoteInVoice();
        const bool followingFlagged = following && following->HasFlag();
        const bool beamed = (note->flags & kItemBeamStart) != 0;
        // A flagged note followed by a flagged one must begin a beam.
        const bool beginsWhereNeeded = !(flagged && followingFlagged) || note->IsBeamBegin(level);
        bool correct = true;
        // On the beat it does not matter what came before: the note must begin a beam if it and
        // the next note in its voice are both flagged.
        if (note->GetBeatOffset() == 0) {
            correct = beginsWhereNeeded;
        } else if (!flagged) {
            correct = true;
        } else if (StaffItem* previous = note->PreviousNoteOrRest(); !previous) {
            // A first note off the beat must begin a beam if the next flagged note is off the beat
            // too, and must not if the next falls on the beat. With no following note it counts as
            // correct.
            if (following && following->GetBeatOffset() != 0)
                correct = beginsWhereNeeded;
            else if (following)
                correct = !beamed;
        } else if (previous->HasFlag()) {
            correct = beamed;
        } else if (followingFlagged) {
            // After an unflagged item, a note off the beat may not start a beam that would run
            // across the next beat. If the following note is still off the beat, the two must be
            // joined.
            correct = following->GetBeatOffset() == 0 ? !beamed : note->IsBeamBegin(level);
        }
        if (!flagged)
            continue;
        if (correct) {
            ++right;
        } else {
            AddMark(note, kMarkAttention);
            ++errors;
        }
    }
    ex.c3Word &= ~kC3StudentEnteredNothing;
    if (errors > 0) {
        ex.c4Word |= kC4PitchErrorsFound;
    } else {
        ex.c3Word |= kC3PerfectScoreForProblem;
        ex.c4Word |= kC4AnswerHasNoError;
    }
    const int32_t points = ex.pointsPerItem;
    // Totals are added to the earlier results, so several problems can sum up.
    results.possiblePoints += static_cast<uint32_t>(total * points);
    results.examplePoints += right * points;
    results.deductions += errors * static_cast<int32_t>(scoring.errorPenalty);
    ex.wrongNoteCount += static_cast<uint32_t>(errors);
}

void Activity::GradeRespelledNotes()
{
    Song* song = songs.song;
    if (!song)
        return;
    ExerciseState& ex = exercise;
    // Old marks go first, or a note corrected since the last evaluation would keep its wrong mark
    // beside the new one.
    song->ClearMarks();
    results.examplePoints = 0;
    song->RunQueuedTasks();
    // 2. The student staves, else the example staves, from the top.
    auto nextStaff = [song](int32_t y) {
        Staff* staff = song->FindStudentStaffBelow(y);
        return staff ? staff : song->FindReadOnlyStaffBelow(y);
    };
    int count = 0, right = 0;
    for (Staff* staff = nextStaff(0); staff; staff = nextStaff(staff->yPosition)) {
        // The outer loop goes from chord to chord and the inner one through the notes of each, so
        // a respelled note inside a chord is graded by itself.
        for (StaffItem* chord = staff->FirstNote(); chord; chord = chord->NextItemWithNotes())
            for (StaffItem* note = chord; note; note = note->GetNextInChord()) {
                // The low two bits of `alternateBits` pick out the notes to be graded. The others
                // are left unmarked and uncounted.
                if (note->kind != kStaffItemNote || !(note->alternateBits & 3))
                    continue;
                ++count;
                if (note->GetPitchCode() == note->GetAlternatePitch2()) {
                    AddMark(note, kMarkRight);
                    ++right;
                } else {
                    AddMark(note, kMarkWrong);
                }
            }
    }
    const int32_t points = ex.pointsPerItem;
    const int wrong = count - right;
    results.possiblePoints = static_cast<uint32_t>(count * points);
    results.examplePoints = right * points;
    if (count == 0) {
        // Nothing to respell: the answer cannot be wrong.
        results.possiblePoints = static_cast<uint32_t>(points);
        results.examplePoints = points;
    }
    // With six notes at 10 points, four of them right, and a penalty of 3, there are 60 possible
    // points, 40 earned and 6 deducted.
    results.deductions = static_cast<int32_t>(scoring.errorPenalty) * wrong;
    ex.wrongNoteCount = static_cast<uint32_t>(wrong);
    if (wrong == 0) {
        ex.c3Word |= kC3PerfectScoreForProblem;
        ex.c4Word |= kC4AnswerHasNoError;
    } else {
        ex.c4Word &= ~kC4AnswerHasNoError;
    }
    ::NotationViewRequestRedraw();
}

// Both counts are reset before the song and the activity type are checked, so they are 0 even
// after a call that grades nothing. The staves are then graded from the top down.
void Activity::GradeKeySignatureStaves()
{
    exercise.wrongNoteCount = 0;
    exercise.missingCount = 0;
    Song* song = songs.song;
    if (!song || identity.activityType != 32)
        return;
    for (Staff* staff = song->FindStudentStaffBelow(0); staff; staff = song->FindStudentStaffBelow(staff->yPosition))
        GradeKeySignatureSymbols(staff);
}

void Activity::MarkStudentKeySignature()
{
    Staff* staff = songs.song ? KeySignatureStaff(*songs.song) : nullptr;
    if (staff)
        AddMark(staff->FindKeyItemAt(1), kMarkAttention);
}

// Puts the right key signature beside the student's and does not replace it, so that both can be
// seen. The key is read from `requestedKey` as it stands, so that must hold the wanted key before
// the call.
void Activity::WriteCorrectKeySignature()
{
    Song* song = songs.song;
    Staff* staff = song ? KeySignatureStaff(*song) : nullptr;
    if (!staff)
        return;
    StaffItem* written = staff->FindKeyItemAt(1);
    AddMark(written, kMarkAttention);
    StaffItem* correct = staff->CreateItem(kStaffItemKeySignature, 0, 0);
    correct->SetKey(practice.requestedKey);
    // Without a written signature the new one goes after the first item of the staff, not before
    // it.
    staff->InsertItemAfter(written ? written : staff->firstItem, correct);
    // The inserted item needs room, so the layout is done again before the refresh.
    song->RelayoutAll();
    song->Refresh();
}

} // namespace CantavoCore
