// Note and melody graders: note by note against the example staves, the
// marks of a performed answer, a transposed or inverted copy of the
// example, and the expected scale.

#include "activity/engine/Activity.h"

#include "activity/engine/Circumstances.h"
#include "activity/engine/Grading.h"
#include "activity/engine/PitchComparison.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/music/PitchLists.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>

namespace CantavoCore {

namespace {

// The note itself, or the first later note that is not tied backward.
StaffItem* UntiedFrom(StaffItem* note)
{
    // A tied run sounds as one note, so its continuations are stepped over. Without this, one held
    // note written as two tied symbols would be graded twice.
    while (note && note->IsTiedBackward())
        note = note->GetNextNote();
    return note;
}

// Passes null through, so an answer that has run out stays run out while the example notes go on.
StaffItem* NextUntied(StaffItem* note) { return note ? UntiedFrom(note->GetNextNote()) : nullptr; }

// Accepts null, which lets WalkAgainstModel advance its example and answer cursors in one step
// after either has ended.
StaffItem* NextNote(StaffItem* note) { return note ? note->GetNextNote() : nullptr; }

// The counts of a walk over a model staff, its example and the answer.
struct CopyWalk {
    // Model notes with a pitch other than 0. ScoreModelWalk turns this into the possible points,
    // and a perfect answer needs `right` to equal it.
    int total = 0;
    int right = 0;
    // Answer notes that had a model pitch to meet and failed the comparison. These carry the wrong
    // mark themselves.
    int wrong = 0;
    int missed = 0;
};

} // namespace

// Steps down by vertical position, so `after` must not be null. Hidden read-only staves are passed
// over and take no part in the pairing.
Staff* NextExampleStaff(const Song& song, const Staff* after)
{
    Staff* staff = song.FindReadOnlyStaffBelow(after->yPosition);
    while (staff && (staff->options & Staff::kOptionHidden))
        staff = song.FindReadOnlyStaffBelow(staff->yPosition);
    return staff;
}

// Hands `visit` two staves that are both non-null. The student staff is looked up from the
// example's own position, so the pairing depends on where the staves stand on the page and not on
// their rank.
void Activity::ForEachExamplePair(const std::function<void(Staff* example, Staff* student)>& visit) const
{
    const Song* song = songs.song;
    if (!song)
        return;
    // The example staff is the one the activity writes into; any student
    // staff below it answers it. Lower example staves have none below them
    // once the first has none.
    for (Staff* example = song->FindReadOnlyStaffBelow(0); example; example = NextExampleStaff(*song, example)) {
        Staff* student = song->FindStudentStaffBelow(example->yPosition);
        if (!student)
            return;
        visit(example, student);
    }
}

// Walks example and answer together, tied continuations left out, and turns the counts into points
// and flags at the end. Example C D E against answer C D gives two right and one missed: E is
// marked on the example staff, because there is no answer note to carry the mark. Points are added
// to what `results` already holds, so earlier results stay in the sum.
void Activity::GradeNotesAgainstExample()
{
    Song* song = songs.song;
    if (!song)
        return;
    ExerciseState& ex = exercise;
    const int mode = ex.pitchComparisonMode;
    const int32_t readOnlyNotes = song->CountNotesOnReadOnlyStaves();
    grading.answerNoteCount = 0;
    song->RunQueuedTasks();
    int right = 0, wrong = 0, missed = 0, enharmonic = 0;
    // Type 9 pairs notes by their start time. The other types pair them by order, where one
    // left-out note shifts all later pairs.
    const bool byTime = identity.activityType == 9;
    ForEachExamplePair([&](Staff* example, Staff* student) {
        student->flags |= kStaffGraded;
        StaffItem* answer = UntiedFrom(student->FirstNote());
        for (StaffItem* asked = UntiedFrom(example->FirstNote()); asked; asked = NextUntied(asked)) {
            if (byTime) {
                // Each example note meets the first answer note that starts
                // with it or after it.
                answer = student->FirstNote();
                // The search restarts from the first answer note for each example note, so the
                // advance at the end of the loop has no effect in this branch. With answer notes
                // at times 0, 3 and 6, an example note at 4 meets the one at 6.
                while (answer && answer->GetTime() < asked->GetTime())
                    answer = answer->GetNextNote();
                if (!answer) {
                    MarkWrong(asked);
                    ++missed;
                    continue;
                }
            } else if (!answer || answer->GetPitch() == 0) {
                MarkWrong(asked);
                ++missed;
                // An answer item with pitch 0 uses up its place: it is stepped past so that the
                // next example note meets the next answer note. When the answer has run out, this
                // stays null.
                answer = NextUntied(answer);
                continue;
            }
            // Counts the answer notes that were really compared. Places with pitch 0 do not come
            // this far in the pairing by order, so an answer made of them alone still reads as
            // nothing entered.
            ++grading.answerNoteCount;
            const int a = answer->GetPitch();
            const int e = asked->GetPitch();
            const bool match = PitchesMatchByMode(mode, a, e);
            // What counts as an enharmonic case depends on the mode. In modes 1 and 2 it is a note
            // that failed the comparison yet sounds alike by the looser test; in modes 3 and 4 it
            // is a note that passed although IsSamePitchClass tells the two apart.
            if ((mode == 1 && !match && IsEnharmonicEqual(a, e)) || (mode == 2 && !match && HaveSameSemitoneClass(a, e)) ||
                ((mode == 3 || mode == 4) && match && !IsSamePitchClass(a, e)))
                ++enharmonic;
            if (match) {
                ++right;
            } else {
                MarkWrong(answer);
                ++wrong;
                ++ex.wrongNoteCount;
            }
            answer = NextUntied(answer);
        }
    });
    // 3.
    const bool nothing =
        grading.answerNoteCount == 0 || (grading.answerNoteCount == 1 && settings.firstItemGiven == 2);
    // When `firstItemGiven` is 2, a single compared note is not enough to count as an answer. The
    // flag is cleared in the other case, so that one left from an earlier evaluation does not
    // linger.
    if (nothing)
        ex.c3Word |= kC3StudentEnteredNothing;
    else
        ex.c3Word &= ~kC3StudentEnteredNothing;
    if (wrong > 0)
        ex.c4Word |= kC4PitchErrorsFound;
    // 4.
    const int32_t points = ex.pointsPerItem;
    // In list mode 2 the possible points are left as they stand. The cap on deductions below reads
    // this total, so it has to be brought up to date first.
    if (songs.exampleListMode != 2)
        results.possiblePoints += static_cast<uint32_t>(readOnlyNotes * points);
    results.examplePoints += right * points;
    // A wrong note earns nothing and also costs a penalty, while a missed note just earns nothing
    // here. The sum is then capped: with 10 points possible, four errors at 3 each make 12 and are
    // cut to 10.
    results.deductions += wrong * static_cast<int32_t>(scoring.errorPenalty);
    results.deductions = std::min(results.deductions, static_cast<int32_t>(results.possiblePoints));
    ex.missingCount += static_cast<uint32_t>(missed);
    // 5.
    if (enharmonic != 0 && (mode == 3 || mode == 4 || ((mode == 1 || mode == 2) && wrong == 0)))
        ex.c4Word |= kC4CorrectButForEnharmonic;
}

// Compares no pitches itself: it reads the marks already on the matched items and counts them. The
// marks must therefore be in place before this runs, and clearing them first would turn every note
// into a missed one.
void Activity::GradePerformedNotes()
{
    ExerciseState& ex = exercise;
    if (songs.song)
        songs.song->RunQueuedTasks();
    // Both flags are set again below only for a faultless performance, so they are cleared first
    // to drop an earlier verdict.
    ex.c3Word &= ~kC3PerfectScoreForProblem;
    ex.c4Word &= ~kC4AnswerHasNoError;
    int total = 0, right = 0, wrong = 0, missed = 0;
    if (!ex.expectedEvents.empty()) {
        if (ex.currentEventIndex == 0)
            ex.c3Word |= kC3StudentEnteredNothing;
        else
            ex.c3Word &= ~kC3StudentEnteredNothing;
        // Only the notes the student was to play carry a matched example item.
        for (const auto& event : ex.expectedEvents) {
            const StaffItem* item = event->noteItem;
            if (!item)
                continue;
            ++total;
            // An item without marks was not reached by the performance. A right note is therefore
            // one that carries some mark other than the wrong mark, not one that carries none.
            if (item->Marks().markBits == 0) {
                ++missed;
            } else if (item->Marks().markBits & kMarkWrong) {
                ++wrong;
                ex.c4Word |= kC4PitchErrorsFound;
            } else {
                ++right;
            }
        }
    }
    const int32_t points = ex.pointsPerItem;
    const int32_t penalty = scoring.errorPenalty;
    results.possiblePoints += static_cast<uint32_t>(total * points);
    // With action 2 `wrongNoteCount` already holds the errors, so the marks' count is not added to
    // it; adding both would charge an error twice. Otherwise the marks are the source and the
    // count is brought up to date from them.
    if (settings.afterEvaluationAction == 2) {
        // The errors were counted while the student played.
        results.deductions += static_cast<int32_t>(ex.wrongNoteCount) * penalty;
    } else {
        results.deductions += wrong * penalty;
        ex.wrongNoteCount += static_cast<uint32_t>(wrong);
    }
    // Missed notes are charged like wrong ones here. From fresh results, eight notes at 10 points
    // with a penalty of 5, of which five are right, two wrong and one missed, give 80 possible, 50
    // earned and 15 deducted.
    results.deductions += missed * penalty;
    results.examplePoints += right * points;
    results.deductions = std::min(results.deductions, static_cast<int32_t>(results.possiblePoints));
    // `wrongNoteCount` is tested as well as the marks, since errors counted during the playing may
    // leave no wrong mark on an item at the end.
    if (wrong == 0 && missed == 0 && ex.wrongNoteCount == 0) {
        ex.c3Word |= kC3PerfectScoreForProblem;
        ex.c4Word |= kC4AnswerHasNoError;
    } else {
        ex.c3Word &= ~kC3OnlyErrorsWereDuration;
    }
    if (missed > 0) {
        ex.c4Word |= kC4AnswerIsIncomplete;
        // Runs after the test on `currentEventIndex` and overrides it: a performance that advanced
        // through the events but hit none of the notes still counts as nothing entered.
        if (missed >= total)
            ex.c3Word |= kC3StudentEnteredNothing;
    }
}

namespace {

// Walks the model C, the example E and the answer S note by note.
// What a walk's counts tell the evaluation: the wrong and missing notes, a
// perfect answer, an incomplete or empty one.
static void RecordWalk(Activity::ExerciseState& ex, const CopyWalk& walk, bool allRight, int32_t answerNoteCount)
{
    // Replaces the earlier count, while `missingCount` below adds to it. Missed notes are part of
    // both.
    ex.wrongNoteCount = static_cast<uint32_t>(walk.wrong + walk.missed);
    if (allRight) {
        ex.c3Word |= kC3PerfectScoreForProblem;
        if (walk.wrong == 0)
            ex.c4Word |= kC4AnswerHasNoError;
    } else {
        ex.c4Word &= ~kC4AnswerHasNoError;
    }
    if (walk.missed > 0)
        ex.c4Word |= kC4AnswerIsIncomplete;
    if (answerNoteCount == 0)
        ex.c3Word |= kC3StudentEnteredNothing;
    else
        ex.c3Word &= ~kC3StudentEnteredNothing;
    ex.missingCount += static_cast<uint32_t>(walk.missed);
}

// The opening of the graders that compare the student with a model made
// from each example staff: the counts afresh and the first example staff
// with the student staff below it; null, with nothing possible, without one.
Staff* FirstModelPair(Activity& activity, Song& song, Staff*& student)
{
    activity.results.examplePoints = 0;
    activity.grading.answerNoteCount = 0;
    song.RunQueuedTasks();
    Staff* example = song.FindReadOnlyStaffBelow(0);
    // `student` is an output: it is filled here for the caller's loop and is null when the example
    // has no student staff below it.
    student = example ? song.FindStudentStaffBelow(example->yPosition) : nullptr;
    if (!student)
        activity.results.possiblePoints = 0;
    // Returns null also when just the student staff is lacking, so the callers need to test one
    // pointer before they use both.
    return student ? example : nullptr;
}

// The walk's pitch errors and points: every model note is worth the
// example's points until the penalties.
void ScoreModelWalk(Activity& activity, const CopyWalk& walk)
{
    // Call this after the last staff has been walked, for the totals are assigned and not added.
    // Six model notes at 5 points give 30 possible and 30 example points, however many were right;
    // the errors come off through the caller's deductions.
    if (walk.wrong > 0)
        activity.exercise.c4Word |= kC4PitchErrorsFound;
    else
        activity.exercise.c4Word &= ~kC4PitchErrorsFound;
    const int32_t points = activity.exercise.pointsPerItem;
    activity.results.possiblePoints = static_cast<uint32_t>(walk.total * points);
    activity.results.examplePoints = walk.total * points;
}

// Compares by position in the note order, not by time, and does not skip ties. A left-out note
// therefore shifts the rest: model C D E against answer C E gives C right, E wrong against D, and
// the last one missed. `e` follows the model's notes in step, which holds because the model is a
// copy of that example staff, and serves to mark the note the student left out. The counts add up
// over several calls.
void WalkAgainstModel(Staff& model, Staff* example, Staff* student, int mode, CopyWalk& walk, int32_t& answered)
{
    StaffItem* e = example->FirstNote();
    StaffItem* s = student->FirstNote();
    for (StaffItem* c = model.FirstNote(); c; c = c->GetNextNote(), e = NextNote(e), s = NextNote(s)) {
        const int wanted = c->GetPitch();
        if (wanted != 0)
            ++walk.total;
        if (!s) {
            ++walk.missed;
            continue;
        }
        if (s->GetPitch() == 0) {
            if (wanted != 0) {
                MarkWrong(e);
                ++walk.missed;
            }
            continue;
        }
        // A written note counts as answered even where the model has pitch 0. It is then passed
        // over without being judged.
        ++answered;
        if (wanted == 0)
            continue;
        if (PitchesMatchByMode(mode, s->GetPitch(), wanted)) {
            ++walk.right;
        } else {
            MarkWrong(s);
            ++walk.wrong;
        }
    }
}

} // namespace

// Builds a transposed copy of each example staff and lets WalkAgainstModel compare the answer with
// it; the key signature is checked apart from the notes. One shift serves all staves, so lower
// staves move by the same interval as the first.
void Activity::GradeTransposition()
{
    Song* song = songs.song;
    Staff* student = nullptr;
    Staff* example = song ? FirstModelPair(*this, *song, student) : nullptr;
    if (!example)
        return;
    ExerciseState& ex = exercise;
    const uint16_t type = identity.activityType;
    // 2. The shift, once, from the first example note.
    const int first = example->FirstNotePitch();
    // Stays 0 for the other types, whose model is a plain copy of the example.
    int shift = 0;
    if (type == 22) {
        shift = question.startPitch - first;
    } else if (type == 23) {
        shift = PitchLetterIndex(question.startPitch) - PitchLetterIndex(first);
    } else if (type == 24) {
        // The requested key must be read before the loop, because the loop hands `requestedKey` to
        // GetKeyAt for each staff.
        const int tonic = GetKeyTonic(&practice.requestedKey);
        draws.requestedTonic = tonic;
        shift = PitchSlot(tonic) - PitchSlot(GetKeyTonic(&question.exampleKey));
    }
    CopyWalk walk;
    bool keyWrong = false;
    const bool withKeys = type == 22 || type == 24;
    Staff model(song);
    // The example and the student staff each step down from their own position, so the second pair
    // is the next of each. The loop ends as soon as either side has run out.
    for (; example && student; example = NextExampleStaff(*song, example),
                               student = song->FindStudentStaffBelow(student->yPosition)) {
        student->flags |= kStaffGraded;
        // The model is filled from the example again for each staff, so the shift is applied to a
        // copy and the example on the page stays as it is.
        model.CopyItems(*example);
        if (withKeys) {
            // Notes and key signatures move together, since the key check below takes the wanted
            // key from this model.
            model.TransposeByPitchCodes(shift);
            model.TransposeKeySignatures(shift);
            model.GetKeyAt(&practice.requestedKey, 1);
        } else if (type == 23) {
            model.TransposeNotes(shift);
        }
        WalkAgainstModel(model, example, student, ex.pitchComparisonMode, walk, grading.answerNoteCount);
        if (withKeys) {
            StaffItem* wantedKey = model.FindKeyItemAt(1);
            StaffItem* writtenKey = student->FindKeyItemAt(1);
            if (wantedKey) {
                KeyDefinition wanted;
                wantedKey->GetKey(&wanted);
                if (writtenKey) {
                    KeyDefinition written;
                    writtenKey->GetKey(&written);
                    if (written.keySignature != wanted.keySignature) {
                        writtenKey->SetMark(&StaffItemMarks::markBits, static_cast<uint16_t>(writtenKey->Marks().markBits | kMarkWrong));
                        // One flag for all staves: two wrong key signatures cost a single penalty.
                        keyWrong = true;
                    }
                } else if (wanted.keySignature != 0) {
                    // A key signature left out is an error only if the wanted one is not 0; with 0
                    // wanted there is nothing to write.
                    keyWrong = true;
                }
            }
        }
        student->Autostem();
    }
    // 7.
    if (keyWrong) {
        ex.c4Word |= kC4KeySignatureWrong;
        // The answer is called correct but for the key only when the notes of all staves were
        // right, so this waits until the loop is done.
        if (walk.wrong == 0 && walk.missed == 0)
            ex.c4Word |= kC4CorrectButForKeySig;
        else
            ex.c4Word &= ~kC4CorrectButForKeySig;
    } else {
        ex.c4Word &= ~(kC4KeySignatureWrong | kC4CorrectButForKeySig);
    }
    // 8.
    ScoreModelWalk(*this, walk);
    // A wrong key, two wrong notes and one missed note at a penalty of 5 give (1 + 2 + 1) * 5 =
    // 20.
    results.deductions = ((keyWrong ? 1 : 0) + walk.wrong + walk.missed) * static_cast<int32_t>(scoring.errorPenalty);
    RecordWalk(ex, walk, !keyWrong && walk.right == walk.total, grading.answerNoteCount);
}

// Follows the same path as GradeTransposition with an inverted copy as the model and without a key
// check.
void Activity::GradeInversion()
{
    Song* song = songs.song;
    Staff* student = nullptr;
    Staff* example = song ? FirstModelPair(*this, *song, student) : nullptr;
    if (!example)
        return;
    ExerciseState& ex = exercise;
    CopyWalk walk;
    Staff model(song);
    for (; example && student; example = NextExampleStaff(*song, example),
                               student = song->FindStudentStaffBelow(student->yPosition)) {
        student->flags |= kStaffGraded;
        model.CopyItems(*example);
        model.InvertMelody();
        model.GetKeyAt(&practice.requestedKey, 1);
        WalkAgainstModel(model, example, student, ex.pitchComparisonMode, walk, grading.answerNoteCount);
    }
    ScoreModelWalk(*this, walk);
    // Missed notes have a penalty of their own here. Two wrong at 5 and three missed at 2 cost 10
    // + 6 = 16.
    results.deductions = walk.missed * static_cast<int32_t>(scoring.secondaryErrorPenalty) +
                         walk.wrong * static_cast<int32_t>(scoring.errorPenalty);
    RecordWalk(ex, walk, walk.right == walk.total, grading.answerNoteCount);
}

// First asks which scale the staff holds as a whole. If it is the expected type, the start note
// and the direction decide the score; if not, the notes are compared one by one with the expected
// list.
void Activity::GradeScale()
{
    Song* song = songs.song;
    if (!song)
        return;
    ExerciseState& ex = exercise;
    const uint16_t type = identity.activityType;
    const int32_t points = ex.pointsPerItem;
    const int32_t penalty = scoring.errorPenalty;
    const bool perElement = scoring.scoringMode == 2;
    // 1. A descending answer is compared with the scale reversed; the
    // question keeps its own order for a second evaluation.
    constexpr int kMaxScale = 12;
    // One slot more than the longest scale, so the list still ends in 0 when all twelve are used.
    // ReversePitchList is given no length.
    uint16_t expected[kMaxScale + 1] = {};
    int count = 0;
    while (count < kMaxScale && draws.examplePitches[count] != 0) {
        expected[count] = static_cast<uint16_t>(draws.examplePitches[count]);
        ++count;
    }
    if (question.answerDirection == 2)
        ReversePitchList(expected);
    Staff* staff = song->FindStudentStaffBelow(0);
    // The active staff stands in when there is no student staff. It may be null too, hence the
    // tests on `staff` that follow.
    if (!staff)
        staff = song->GetActiveStaff();
    ex.wrongNoteCount = 0;
    grading.answerNoteCount = staff ? staff->CountNotes() : 0;
    results.deductions = 0;
    // 2.
    std::vector<StaffItem*> notes;
    // Stops at twelve notes, which keeps the index into `expected` within the array however much
    // the student wrote.
    for (StaffItem* note = staff ? staff->FirstNote() : nullptr; note && notes.size() < kMaxScale;
         note = note->GetNextNote())
        notes.push_back(note);
    // Taken before compareNotes adds to `answerNoteCount`. Eight expected and six written leave 2
    // missing; eight expected and ten written give -2, which becomes 8 below.
    int missing = count - grading.answerNoteCount;
    if (missing < 0)
        missing = count; // an over-long answer counts the whole scale as missing
    if (grading.answerNoteCount < count)
        ex.c4Word |= kC4AnswerIsIncomplete;
    else
        ex.c4Word &= ~kC4AnswerIsIncomplete;
    // 3.
    int32_t possible = scoring.scoringMode == 1 ? points : question.exampleNoteCount * points;
    // Type 26 also asks for a key signature, which step 7 checks. Outside a timed run it is worth
    // one more item: eight notes at 10 points give 80, then 90.
    if (type == 26 && !results.timedRun)
        possible += points;
    results.possiblePoints = static_cast<uint32_t>(possible);
    results.examplePoints = possible;
    // 4.
    uint16_t found[3] = {};
    // The three results are used below as the scale type, the pitch it starts from and its
    // direction.
    ChordIdentifier::IdentifyScaleOfStaff(staff, found);
    if (!notes.empty() && count > 0 && IsSamePitchClass(notes[0]->GetPitch(), expected[0]))
        ex.c4Word |= kC4StartNoteIsCorrect;
    // `judge` returns true for a wrong note, not for a right one. It is called once per note, as
    // it may also set flags and add deductions.
    auto compareNotes = [&](auto&& judge) {
        for (size_t i = 0; i < notes.size(); ++i) {
            ++grading.answerNoteCount;
            const int pitch = notes[i]->GetPitch();
            if (pitch != 0)
                ++grading.answerNoteCount;
            if (judge(pitch, expected[i])) {
                MarkWrong(notes[i]);
                ++ex.wrongNoteCount;
            }
        }
    };
    const bool typeWithErrorCount = type == 26 || type == 6;
    const uint32_t elementErrors = scoring.scoringMode == 1 ? 1u : static_cast<uint32_t>(count);
    if (found[0] == question.expectedScaleType) {
        // 5.
        const bool tonicRight = IsSamePitchClass(question.startPitch, found[1]);
        const bool sameDirection = found[2] == question.answerDirection;
        bool allWrong = false;
        bool directionOnly = false;
        if (sameDirection && tonicRight) {
            ex.c4Word |= kC4AnswerHasNoError;
        } else if (sameDirection) {
            ex.c4Word |= kC4CorrectButForStartNote;
            results.deductions = possible;
            allWrong = true;
            if (typeWithErrorCount) {
                ex.c4Word &= ~kC4AnswerHasNoError;
                ex.wrongNoteCount = elementErrors;
            }
        } else if (!tonicRight) {
            ex.c4Word &= ~kC4AnswerHasNoError;
            results.deductions = possible;
            if (typeWithErrorCount)
                ex.wrongNoteCount = elementErrors;
        } else {
            ex.c4Word |= kC4CorrectButForDirection;
            // With scoring mode 1 the wrong direction costs everything. Otherwise it costs the
            // direction penalty per expected note, so eight notes at 2 cost 16.
            results.deductions = scoring.scoringMode == 1 ? possible : scoring.directionPenalty * count;
            directionOnly = true;
        }
        if (!(ex.c4Word & kC4AnswerHasNoError))
            compareNotes([&](int pitch, int wanted) {
                // A right scale in the wrong direction gets no marks on its notes, since a
                // comparison place by place would blame notes that belong to the scale. A scale
                // from the wrong start note has all its notes marked, even those that happen to
                // agree.
                return allWrong || (!directionOnly && !IsSamePitchClass(pitch, wanted));
            });
    } else {
        // 6.
        ex.c4Word &= ~kC4AnswerHasNoError;
        ex.c3Word &= ~kC3PerfectScoreForProblem;
        compareNotes([&](int pitch, int wanted) {
            if (IsSamePitchClass(pitch, wanted))
                return false;
            ex.c4Word |= kC4PitchErrorsFound;
            if (perElement)
                results.deductions += penalty;
            return true;
        });
        // Without scoring per element, one unrecognized scale loses all the points, whatever the
        // number of differing notes.
        if (!perElement)
            results.deductions = possible;
    }
    // 7.
    if (type == 26 && staff) {
        StaffItem* keyItem = staff->FindKeyItemAt(1);
        const KeyDefinition& asked = practice.requestedKey;
        if (!keyItem) {
            if (asked.keySignature != 0)
                ex.c4Word |= kC4AnswerIsIncomplete;
        } else {
            keyItem->GetKey(&music.studentKey);
            const int written = music.studentKey.keySignature;
            // For scale types 5 and 6 a signature one lower than the one asked for is accepted
            // too: with 2 asked, a written 1 passes.
            const bool minorAlternative = (question.expectedScaleType == 5 || question.expectedScaleType == 6) &&
                                          written == asked.keySignature - 1;
            if (written != asked.keySignature && !minorAlternative) {
                keyItem->SetMark(&StaffItemMarks::markBits, static_cast<uint16_t>(keyItem->Marks().markBits | kMarkWrong));
                ex.c4Word |= kC4KeySignatureWrong;
                // Tested before the key itself is added to the count; the other way round this
                // flag could not be set.
                if (ex.wrongNoteCount == 0)
                    ex.c4Word |= kC4CorrectButForKeySig;
                ++ex.wrongNoteCount;
                if (perElement)
                    results.deductions += penalty;
                else
                    results.deductions = possible;
            }
        }
    }
    // 8.
    results.deductions += missing * penalty;
    song->AutobarAll();
    song->AutostemAll();
    song->AutobeamAll();
    if (grading.answerNoteCount == 0)
        ex.c3Word |= kC3StudentEnteredNothing;
    else
        ex.c3Word &= ~kC3StudentEnteredNothing;
}

} // namespace CantavoCore
