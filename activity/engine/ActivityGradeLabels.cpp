// Graders of answers that are not notes: names chosen on item labels, chord
// names chosen on chord symbols, and a composition judged by the
// counterpoint analyzer.

#include "activity/engine/Activity.h"

#include "activity/engine/ActivityStaves.h"
#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/style/CounterpointStyle.h"

#include <algorithm>
#include <cstdint>

namespace CantavoCore {

namespace {

// A label answered wrongly or not at all is ringed in red. (The label's
// hidden bit would take the student's answer off the page instead.)
constexpr uint32_t kLabelWrong = StaffItemLabel::kLabelEllipse;
// The mark of a chord symbol answered wrongly or not at all.
constexpr uint16_t kChordAnswerMark = 0x0400;
// Both modes act alike in GradeLabels: the question stays hidden while the points earned are below
// the points possible.
constexpr uint16_t kRevealWhenAllRight = 1;
constexpr uint16_t kRevealWhenComplete = 2;

// Clearing matters as much as setting, because the flag words outlive one grading and an old bit
// would otherwise remain.
void SetIf(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

} // namespace

// The delete stands where Analyzer is a complete type, so its destructor is known.
void Activity::AnalyzerDeleter::operator()(Analyzer* doomed) const { delete doomed; }

// Made on first request and then kept by the activity, so callers must not delete it. Because it
// is reused, GradeCounterpoint gives it a style before each analysis.
Analyzer* Activity::GetAnalyzer()
{
    if (!analyzer)
        analyzer.reset(new Analyzer(this));
    return analyzer.get();
}

// Starts the points afresh, counts every label that asks something, rings the unanswered and wrong
// ones, and turns the counts into points. With five labels at 2 points, three right, one wrong,
// one missing and a penalty of 1, it gives 10 possible, 6 earned and 2 deducted.
void Activity::GradeLabels()
{
    ExerciseState& ex = exercise;
    Song* song = songs.song;
    results.examplePoints = 0;
    answerBoxes.chosenBox = 0;
    int32_t questions = 0, answered = 0, right = 0, wrong = 0, missing = 0;
    if (song)
        for (Staff* staff : StavesFromTop(*song))
            for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
                for (StaffItem* member = item; member; member = member->GetNextInChord()) {
                    // Labels are looked up on each chord member, not just on the item in the
                    // staff's list. A label whose kind is 0 asks nothing and is left out of all
                    // counts.
                    StaffItemLabel* label = member->Marks().label;
                    if (!label || label->kind == 0)
                        continue;
                    ++questions;
                    answerBoxes.chosenBox = label->chosenAnswer;
                    const bool isRight = label->chosenAnswer == label->kind;
                    if (label->chosenAnswer == 0)
                        ++missing;
                    else
                        ++answered;
                    if (label->chosenAnswer != 0)
                        ++(isRight ? right : wrong);
                    // The ring is also taken off a label that is now right, so a second try does
                    // not show the first try's errors.
                    SetIf(label->flags, kLabelWrong, !isRight);
                }
    const int32_t points = ex.pointsPerItem;
    results.possiblePoints = static_cast<uint32_t>(std::max(0, questions * points));
    results.examplePoints = std::max(0, right * points);
    // A missing answer costs as much as a wrong one.
    results.deductions = (wrong + missing) * static_cast<int32_t>(scoring.errorPenalty);
    ex.missingCount += static_cast<uint32_t>(missing);
    // Missing answers alone do not prevent this bit; they are reported by the incomplete bit, and
    // both can be set.
    if (right > 0 && wrong == 0)
        ex.c4Word |= kC4AnswerHasNoError;
    if (results.deductions == 0 && results.examplePoints != 0)
        ex.c3Word |= kC3PerfectScoreForProblem;
    if (missing > 0)
        ex.c4Word |= kC4AnswerIsIncomplete;
    if (wrong > 0)
        ex.c4Word &= ~kC4AnswerHasNoError;
    ex.wrongNoteCount = static_cast<uint32_t>(wrong);
    SetIf(ex.c3Word, kC3StudentEnteredNothing, answered == 0);
    // A partial answer under a reveal-when-right mode keeps the question
    // hidden for another try.
    const uint16_t reveal = settings.revealMode;
    const bool keepHidden = (reveal == kRevealWhenAllRight || reveal == kRevealWhenComplete) &&
                            results.examplePoints < static_cast<int32_t>(results.possiblePoints);
    // When the labels are shown depends on the points, not on the deductions: 6 of 10 under either
    // reveal mode keeps the question hidden.
    if (song && !keepHidden) {
        song->UnmarkQuestionStaves();
        song->ShowAllLabels();
    }
}

// Adds its points to what results already holds, where GradeLabels starts over, so the caller
// decides when the totals begin at zero. Answers that are wrong or missing get the mark on their
// chord symbol.
void Activity::GradeChordSymbolAnswers()
{
    ExerciseState& ex = exercise;
    Song* song = songs.song;
    answerBoxes.chosenBox = 0;
    const bool firstGiven = settings.firstItemGiven == 2;
    int32_t total = 0, answered = 0, right = 0, wrong = 0, missing = 0;
    for (ChordObject* chord = song ? song->chords.firstChord : nullptr; chord; chord = chord->next) {
        const uint16_t answer = chord->GetAnswerIndex();
        answerBoxes.chosenBox = answer;
        if (answer != 0)
            ++answered;
        ++total;
        const uint16_t asked = chord->GetChoiceNumber();
        if (asked == 0)
            continue;
        // A given first chord counts as right whatever its answer is, so it is not marked.
        if ((firstGiven && chord == song->chords.firstChord) || answer == asked) {
            ++right;
            continue;
        }
        ++(answer == 0 ? missing : wrong);
        chord->AddMarks(kChordAnswerMark);
    }
    // The given chord is then taken out again, as the student did not earn it. Four chords with
    // the first given and the rest right go from 4 of 4 to 3 of 3. A timed run keeps it in.
    if (firstGiven && !results.timedRun) {
        --total;
        if (right > 0)
            --right;
    }
    const int32_t points = ex.pointsPerItem;
    // Summed in 64 bits, so the product and the sum cannot overflow before the lower limit of 0 is
    // applied.
    results.possiblePoints = static_cast<uint32_t>(
        std::max<int64_t>(0, int64_t{results.possiblePoints} + int64_t{total} * points));
    results.deductions += (missing + wrong) * static_cast<int32_t>(scoring.errorPenalty);
    // Penalties cannot take away more than the question is worth.
    results.deductions = std::min(results.deductions, static_cast<int32_t>(results.possiblePoints));
    results.examplePoints += right * points;
    if (results.examplePoints < 0) {
        results.examplePoints = 0;
    } else if (results.deductions == 0 && results.examplePoints != 0) {
        ex.c4Word |= kC4AnswerHasNoError;
        ex.c3Word |= kC3PerfectScoreForProblem;
    }
    ex.missingCount += static_cast<uint32_t>(missing);
    if (missing > 0)
        ex.c4Word |= kC4AnswerIsIncomplete;
    // Comes after the bit may have been set above: with an error penalty of 0, wrong answers leave
    // no deductions and would otherwise pass as free of error.
    if (wrong > 0)
        ex.c4Word &= ~kC4AnswerHasNoError;
    SetIf(ex.c3Word, kC3StudentEnteredNothing, answered == 0);
    ex.wrongNoteCount += static_cast<uint32_t>(wrong);
}

// Sets the possible points from voices and beats, lets the analyzer mark the song, and charges
// marked items and missing beats as deductions. The earned points are set to the full amount, so
// the loss shows only in results.deductions.
void Activity::GradeCounterpoint()
{
    ExerciseState& ex = exercise;
    results.possiblePoints = 0;
    results.deductions = 0;
    ex.wrongNoteCount = 0;
    Analyzer* judge = GetAnalyzer();
    Song* song = songs.song;
    if (!song)
        return;
    // 2. The staff the activity wrote (the cantus) sets the length and is
    // not graded.
    int32_t voices = static_cast<int32_t>(song->staves.size());
    // Old marks are removed first, because the errors are counted from the marks found on the
    // staves after the analysis.
    song->ClearMarks();
    song->SetViewMode(kPanoramaView);
    int32_t length = 0;
    if (Staff* given = GetTopEditableStaff()) {
        length = given->CountBeatsOfMusic();
        --voices;
    } else if (Staff* longest = song->FindLongestStaff()) {
        length = longest->CountBeatsOfMusic();
    }
    // 3. An activity without points counts one per beat and staff.
    if (ex.pointsPerItem == 0) {
        // These values stay in the exercise and scoring state after this call. Each marked item or
        // missing beat then costs one point.
        ex.pointsPerItem = 1;
        scoring.errorPenalty = 1;
        scoring.secondaryErrorPenalty = 0;
    }
    // Chord symbols may reach further than the staves; the voices are then expected to last as
    // long as the chords.
    length = std::max(length, song->GetLastChordBeat());
    // 4.
    const int64_t possible = std::clamp<int64_t>(int64_t{voices} * ex.pointsPerItem * length, 0, INT32_MAX);
    // Three staves, one of them given, over 16 beats at 1 point make 2 * 1 * 16 = 32 points.
    results.possiblePoints = static_cast<uint32_t>(possible);
    results.examplePossiblePoints = static_cast<uint32_t>(possible);
    // 5. The style object holds what the style editor last committed; the
    // record is the definition's (or the default) rules.
    if (music.counterpointStyle) {
        judge->SetStyle(*music.counterpointStyle);
    } else {
        CounterpointStyleRecord record;
        CopyCounterpointStyleRecord(&record);
        judge->SetStyleRecord(&record);
    }
    judge->Analyze(song);
    // 6.
    int64_t pitched = 0, graded = 0, errors = 0;
    for (Staff* staff : song->staves) {
        // Staves the student may not write on add neither errors nor beats, so they cannot cost
        // points.
        if (!staff || staff->IsReadOnlyForStudent())
            continue;
        errors += staff->CountMarkedItems();
        pitched += staff->CountBeatsOfPitchedMusic();
        ++graded;
    }
    ex.wrongNoteCount = static_cast<uint32_t>(std::clamp<int64_t>(errors, 0, INT32_MAX));
    // 7.
    results.examplePoints = static_cast<int32_t>(possible);
    // Two graded staves of 16 beats with 30 pitched beats and no rest penalty lack 2. Music longer
    // than the expected length makes this negative, and the stored count is then 0.
    const int64_t missingBeats = graded * length - pitched + judge->restPenalty;
    ex.missingCount = static_cast<uint32_t>(std::clamp<int64_t>(missingBeats, 0, INT32_MAX));
    // With no pitched beat at all the whole possible score is deducted, whatever the penalty per
    // error.
    const int64_t penalty =
        pitched != 0 ? (int64_t{ex.missingCount} + ex.wrongNoteCount) * scoring.errorPenalty : possible;
    results.deductions = static_cast<int32_t>(std::clamp<int64_t>(penalty, 0, INT32_MAX));
    // 8.
    if (results.deductions == 0) {
        ex.c4Word |= kC4AnswerHasNoError;
        if (missingBeats < 1)
            ex.c3Word |= kC3PerfectScoreForProblem;
    }
    // Uses the unclamped difference, so extra beats count as complete.
    SetIf(ex.c4Word, kC4AnswerIsIncomplete, missingBeats > 0);
    SetIf(ex.c3Word, kC3StudentEnteredNothing, pitched == 0);
}

} // namespace CantavoCore
