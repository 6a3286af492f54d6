// Answer evaluation: the grader of the question, points and penalties, the
// level's milestones, the circumstance words of the score, what is revealed
// and what the student does next; the reward note and the awards.

#include "activity/engine/Activity.h"

#include "activity/engine/Circumstances.h"
#include "activity/engine/SubactivityList.h"
#include "core/items/StaffItem.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/Milliseconds.h"

#include <algorithm>

namespace CantavoCore {

namespace {
// The reward: a percussion note on the drum channel.
constexpr int32_t kRewardNote = 57;
constexpr int32_t kRewardVelocity = 90;
constexpr int32_t kRewardInstrument = 129;
constexpr int32_t kRewardChannel = 9;
constexpr uint32_t kRewardMs = 1500;
constexpr uint32_t kReplayAfterRewardMs = 500;
constexpr uint32_t kAwardsActivity = 0x173D0689;
constexpr uint16_t kReEvaluate = 1u << 0;   // scoringFlags: an evaluated example may be graded again
constexpr uint16_t kRetryEarns = 1u << 2;   // scoringFlags: a retry earns its improvement
// Set in definitionFlags during an exam, so a definition written afterwards carries it in its
// head.
constexpr uint16_t kExamDefinitionFlag = 1u << 11;
// Must stay in rising order: TrackAwards stops at the first count above the stored problem
// counter.
constexpr int32_t kQuestionCounts[] = {10, 50, 100, 200, 500, 1000, 5000, 10000};

// Types answered by picking a box. GradeAnswer sends them to GradeChoice before it looks at the
// question mode.
bool IsChoiceType(uint16_t type)
{
    switch (type) {
    case 2:
    case 33:
    case 34:
    case 35:
    case 39:
    case 42:
    case 47:
        return true;
    default:
        return false;
    }
}

int KeyOf(int pitch) { return PitchToKeyNumber(static_cast<uint16_t>(pitch)); }

// Times are unsigned, so a start at or after the present gives 0 instead of wrapping to a huge
// span.
uint64_t MsSince(uint64_t start)
{
    const uint64_t now = GetMilliseconds();
    return now > start ? now - start : 0;
}

// Once a step reports kNotAvailable that outcome stays, and later steps cannot replace it.
void Keep(TaskOutcome& outcome, const TaskOutcome& step)
{
    if (outcome.result != TaskResult::kNotAvailable)
        outcome = step;
}
} // namespace

// The lighter or heavier penalty depends on a bit in c4Word, so a grader has to set
// kC4CorrectButForDirection before it calls MarkAnswerWrong.
int32_t Activity::WrongAnswerPenalty() const
{
    return (exercise.c4Word & kC4CorrectButForDirection) ? scoring.directionPenalty : scoring.errorPenalty;
}

// Runs one evaluation from start to end: it resets the counters, grades, scores, reveals, decides
// the follow-up and records it, then queues the next task or closes an exam. The steps pass their
// results through exercise, results, scoring and cycle, so their order matters.
TaskOutcome Activity::EvaluateExample()
{
    ExerciseState& ex = exercise;
    Song* song = songs.song;
    // 1.
    cycle.answerTimeMs = MsSince(ex.answerStartTime);
    StopCountdownForEvaluation();
    feedback.levelFinished = 0;
    ex.answerComplete = 0;
    UpdateChallengeButton(false);
    const uint16_t mode = CurrentQuestionMode();
    // Inside a subactivity the level's list mode applies. It decides in ScoreEvaluation whether
    // the score is compared with the example's stored best.
    const uint16_t listMode = ex.currentSubactivity >= 1 ? ex.levelExampleListMode : songs.exampleListMode;
    RegisterUserAction();
    if (song)
        song->RunQueuedTasks();
    ::UnselectCurrentTool();
    TaskOutcome outcome;
    // 2.
    const uint16_t type = identity.activityType;
    bool examEnds = false;
    // Type 1 is not graded. An example already answered is graded again if kReEvaluate allows it;
    // otherwise the call goes on to the steps after grading.
    const bool grade = song && type != 1 && (!ex.answered || (scoring.scoringFlags & kReEvaluate));
    if (grade) {
        // 3.
        ex.c3Word |= kC3StudentEnteredNothing;
        ++ex.exampleTryCount;
        ex.messageC3 = 2;
        if (ex.answered)
            song->ClearMarks();
        ++ex.problemsAnswered;
        song->DeselectAll();
        ex.missingCount = 0;
        results.deductions = 0;
        results.examplePoints = 0;
        scoring.earnedPoints = 0;
        cycle.timePenalty = 0;
        ex.durationErrorCount = 0;
        // In list mode 2 the possible points already set are kept; in the other modes the grader
        // sets them anew.
        if (songs.exampleListMode != 2)
            results.possiblePoints = 0;
        cycle.answerTimeMs = MsSince(ex.answerStartTime);
        // Assigned, not added, so bits of the previous evaluation are gone. The student counts as
        // having entered nothing until a grader clears that bit.
        ex.c3Word = kC3DisplayingScore | kC3StudentEnteredNothing;
        ex.c4Word = 0;
        // 4.
        if (cycle.countdownShown && scoring.timePenaltyPerSecond != 0) {
            const float used = cycle.countdownSecondsUsed;
            if (used > static_cast<float>(scoring.timeLimitSeconds)) {
                // Each second over the limit costs timePenaltyPerSecond and the fraction of the
                // product is cut off: 34.4 seconds used of 30 at 2 points per second is 8.8, so 8.
                // ScoreEvaluation later caps this at the possible points.
                cycle.timePenalty = static_cast<int32_t>((used - static_cast<float>(scoring.timeLimitSeconds)) *
                                                         static_cast<float>(scoring.timePenaltyPerSecond));
                ex.c4Word |= static_cast<int64_t>(cycle.timePenalty) < int64_t{results.possiblePoints}
                                 ? kC4TimeWithinDoubleMargin
                                 : kC4TimeBeyondDoubleMargin;
            } else {
                ex.c4Word |= kC4TimeWithinMargin;
            }
        } else {
            ex.c4Word |= kC4TimeWithinMargin;
        }
        // Needed again because the assignment to c3Word above dropped the retry bit.
        if (ex.retry)
            ex.c3Word |= kC3ThisIsARetry;
        // 5-9.
        Keep(outcome, GradeAnswer(mode));
        // 10-17. The message step's chime clears levelFinished; an exam's
        // last answer must still end the exam.
        ScoreEvaluation(listMode);
        examEnds = results.timedRun && feedback.levelFinished;
        // Revealing comes after scoring because it reads the final points, the deductions and
        // whether the level is finished.
        RevealAfterEvaluation();
        FollowUpEvaluation(mode);
        RecordEvaluation(listMode);
    }
    // 18.
    ex.retry = 1;
    if (type != 1)
        ::ShowProgress(reinterpret_cast<ProgressHandle>(this));
    BuildProgressText();
    if (songs.song) {
        songs.song->RelayoutAll();
        if (type != 0)
            songs.song->ScrollToPlayStart();
    }
    const uint32_t next = m_nextTaskAfterEvaluation;
    // Cleared before queueing, so a call that grades nothing cannot queue the task of an earlier
    // evaluation.
    m_nextTaskAfterEvaluation = 0;
    auto queueNext = [&] {
        // The next example is not queued by itself when the play bar has task 6; other tasks are
        // queued regardless. The question is counted in both cases.
        if (next && !(next == kTaskNextExample && HasPlayBarTask6()))
            QueueTask(static_cast<int32_t>(next));
        ++scoring.examQuestionsAsked;
    };
    if (results.timedRun) {
        identity.definitionFlags |= kExamDefinitionFlag;
        // The count does not yet include the present question. With a threshold of 10 the tenth
        // answer arrives with the count at 9, and it is examEnds, from the test in ScoreEvaluation
        // that adds 1, that ends the exam.
        if (scoring.examQuestionsAsked >= scoring.passThreshold || examEnds)
            feedback.levelFinished = 1;
        if (!feedback.levelFinished) {
            queueNext();
            return outcome;
        }
        // The exam's closing path: report first, then the state and message. No next task is
        // queued here, but the question is still counted.
        UpdateStudentReport(true);
        ex.exampleResultState = 5;
        ex.c3Word |= kC3WaitingForClick | kC3LevelPassed;
        timers.progressMessage = L"Exam is completed";
        ::SetProgressMessage("Exam is completed");
        ShowCircumstanceMessage();
        ++scoring.examQuestionsAsked;
        return outcome;
    }
    queueNext();
    return outcome;
}

// Picks the grader in three stages: choice types first, then the question mode, and within the
// shared modes the activity type. The graders leave their findings in the result fields and
// circumstance words, which ScoreEvaluation reads next.
TaskOutcome Activity::GradeAnswer(uint16_t mode)
{
    ExerciseState& ex = exercise;
    const uint16_t type = identity.activityType;
    TaskOutcome outcome;
    // EvaluateExample has emptied c3Word, so the perfect-score bit is here only if the grader that
    // just ran has set it.
    auto rewardCheck = [&] {
        if ((ex.c3Word & kC3PerfectScoreForProblem) && scoring.rewardSound)
            PlayRewardSound();
    };
    // Runs after both graders, since it needs to know both kinds of error. One kind without the
    // other means the answer was right but for that kind; with both or neither no bit is added.
    auto adjustC4 = [&] {
        const bool pitch = ex.c4Word & kC4PitchErrorsFound;
        const bool time = ex.c4Word & kC4StartTimeErrorsFound;
        if (pitch && !time)
            ex.c4Word |= kC4CorrectButForPitch;
        if (time && !pitch)
            ex.c4Word |= kC4CorrectButForRhythm;
    };
    if (IsChoiceType(type)) {
        GradeChoice();
        ShowChosenAnswer();
        return outcome;
    }
    switch (mode) {
    case 0:
    case 9:
    case 10:
    case 11:
    case 12:
    case 15: {
        // Every type graded here but 45 ends with the reward check.
        bool reward = true;
        switch (type) {
        case 6:
            // Type 6 has two forms: with expected events it is graded as a performance, without
            // them as notes against the example.
            if (ex.expectedEvents.empty())
                GradeNotesAgainstExample();
            else
                GradePerformedNotes();
            break;
        case 8:
        case 43:
            GradeRhythm();
            // Done after the grading, so the grader sees the bars as the student left them.
            if (songs.song)
                songs.song->CompleteFinalBars();
            break;
        case 9:
            GradeRhythm();
            GradeNotesAgainstExample();
            adjustC4();
            break;
        case 11:
        case 46:
            GradePerformanceTiming();
            break;
        case 12:
            GradePerformanceTiming();
            GradePerformedNotes();
            adjustC4();
            break;
        case 21:
            GradeChordSymbolAnswers();
            GradeNotesAgainstExample();
            break;
        case 22:
        case 23:
        case 24:
            GradeTransposition();
            break;
        case 25:
            GradeCounterpoint();
            GradeChordSymbolAnswers();
            break;
        case 27:
            GradeBarlines();
            break;
        case 28:
        case 36:
        case 37:
        case 40:
        case 48:
            GradeLabels();
            break;
        case 29:
            GradeRespelledNotes();
            break;
        case 30:
            GradeRhythm();
            break;
        case 31:
        case 51:
            GradeCounterpoint();
            break;
        case 38:
            GradeInversion();
            break;
        case 45:
            GradeBeaming();
            reward = false;
            break;
        default:
            reward = false;
            break;
        }
        if (reward)
            rewardCheck();
        break;
    }
    case 1:
        GradeSingleNote();
        break;
    case 2:
        // The possible points are set before the grader runs, as EvaluateExample may have reset
        // them to 0.
        results.possiblePoints = ex.pointsPerItem;
        GradeInterval();
        break;
    case 3:
        if (type == 52 || type == 44)
            Keep(outcome, GradePitchClassOrKey());
        else
            GradeScale();
        break;
    case 4:
        results.possiblePoints = ex.pointsPerItem;
        GradeChord();
        break;
    case 5:
    case 6:
    case 7:
    case 8:
        GradeChordSymbolAnswers();
        break;
    case 13:
        GradeKeySignatureStaves();
        break;
    case 14:
        GradeCounterpoint();
        if (identity.extraGradingFlag)
            GradeChordSymbolAnswers();
        break;
    default:
        break;
    }
    return outcome;
}

// Shared ending for a wrong answer. The deduction is taken from the points in ScoreEvaluation, and
// UpdateScoreCircumstances uses the error count and then resets it.
void Activity::MarkAnswerWrong()
{
    results.deductions += WrongAnswerPenalty();
    exercise.c4Word &= ~kC4AnswerHasNoError;
    ++exercise.wrongNoteCount;
    if (exercise.wiggleOnError)
        ::Wiggle();
}

void Activity::GradeChoice()
{
    ExerciseState& ex = exercise;
    results.possiblePoints = ex.pointsPerItem;
    if (answerBoxes.chosenBox == static_cast<uint32_t>(draws.correctBox)) {
        ex.c4Word |= kC4AnswerHasNoError;
        ex.c3Word &= ~kC3StudentEnteredNothing;
        // In practice mode a right choice is marked as correct but earns no points.
        if (!ex.practiceMode)
            results.examplePoints = ex.pointsPerItem;
        ex.wrongNoteCount = 0;
        if (scoring.rewardSound)
            PlayRewardSound();
        return;
    }
    // With no box chosen the plain error penalty applies; the direction penalty can come in only
    // when there is an answer to judge. Box 0 means none.
    int32_t penalty = scoring.errorPenalty;
    if (answerBoxes.chosenBox) {
        ex.c3Word &= ~kC3StudentEnteredNothing;
        penalty = WrongAnswerPenalty();
    }
    if (ex.practiceMode)
        results.deductions = 0;
    else
        results.deductions += penalty;
    ex.c4Word &= ~kC4AnswerHasNoError;
    ++ex.wrongNoteCount;
    if (ex.wiggleOnError)
        ::Wiggle();
}

// Compares one pitch under four rules: 1 wants the exact pitch, 2 the same pitch in any octave, 3
// the same key, 4 the same key in any octave. Rules 2 and 4 accept an answer in another octave but
// still mark it as such.
void Activity::GradeSingleNote()
{
    ExerciseState& ex = exercise;
    const int answer = static_cast<int>(ex.lastSinglePitch);
    const int example = draws.examplePitches[0];
    if (answer != 0)
        ex.c3Word &= ~kC3StudentEnteredNothing;
    results.possiblePoints = ex.pointsPerItem;
    bool correct = false;
    bool moveNear = false;
    const uint16_t compare = ex.pitchComparisonMode;
    // Without an answer no comparison is made; the note counts as missing, and MarkAnswerWrong
    // below still applies the penalty.
    if (answer == 0 && compare >= 1 && compare <= 4) {
        ex.missingCount = 1;
        ex.c3Word |= kC3StudentEnteredNothing;
        ex.c4Word |= kC4AnswerIsIncomplete;
    } else {
        const bool sameClass = PitchSlot(answer) == PitchSlot(example);
        switch (compare) {
        case 1:
            correct = answer == example;
            // Under the exact rule the right note in a wrong octave remains wrong; the bit only
            // lets the message say so.
            if (!correct && sameClass)
                ex.c4Word |= kC4CorrectButForOctave;
            break;
        case 2:
            correct = sameClass;
            if (correct && answer != example)
                ex.c4Word |= kC4CorrectButForOctave;
            moveNear = !correct;
            break;
        case 3:
            correct = KeyOf(answer) == KeyOf(example);
            if (!correct && KeyOf(PitchSlot(answer)) == KeyOf(PitchSlot(example)))
                ex.c4Word |= kC4CorrectButForOctave;
            break;
        case 4:
            correct = KeyOf(PitchSlot(answer)) == KeyOf(PitchSlot(example));
            if (correct && KeyOf(answer) != KeyOf(example))
                ex.c4Word |= kC4CorrectButForOctave;
            // When the follow-up action is 2 the example stays where it is.
            moveNear = !correct && settings.afterEvaluationAction != 2;
            break;
        default:
            break;
        }
    }
    if (moveNear)
        MoveExampleNoteNearAnswer();
    if (correct) {
        ex.c4Word |= kC4AnswerHasNoError;
        results.examplePoints = ex.pointsPerItem;
        if (scoring.rewardSound)
            PlayRewardSound();
        ::AnimateContentOffset();
        return;
    }
    if (Song* song = songs.song)
        if (StaffItem* note = song->GetStudentNote()) {
            // Shows the student the pitch that was judged, on a note that may have been hidden
            // until now.
            note->UpdatePitchDisplay(answer);
            note->ClearHiddenFlag();
        }
    MarkAnswerWrong();
}

// Shifts the example by whole octaves towards the answer until they are no more than 27 pitch
// codes apart, so the note keeps its name. It is called after the comparison, which must use the
// pitch as drawn.
void Activity::MoveExampleNoteNearAnswer()
{
    const int answer = static_cast<int>(exercise.lastSinglePitch);
    StaffItem* note = songs.song ? songs.song->GetTopStaffFirstNote() : nullptr;
    int example = draws.examplePitches[0];
    // Pitch 0 stands for no pitch, so without an answer, an example or a note there is nothing to
    // move.
    if (answer == 0 || !note || example == 0)
        return;
    while (example - answer > 27)
        example -= kPitchCodesPerOctave;
    while (answer - example > 27)
        example += kPitchCodesPerOctave;
    // The stored pitch moves with the note on the staff, so the two stay equal.
    draws.examplePitches[0] = static_cast<int16_t>(example);
    note->UpdatePitchDisplay(example);
}

TaskOutcome Activity::GradePitchClassOrKey()
{
    ExerciseState& ex = exercise;
    const bool keyAnswer = identity.activityType == 44;
    // Type 44 compares key signatures alone and ignores the scale; the other type compares pitches
    // by semitone class, so octave and spelling do not count.
    const bool correct = keyAnswer ? music.studentKey.keySignature == practice.requestedKey.keySignature
                                   : HaveSameSemitoneClass(static_cast<int>(ex.lastSinglePitch), draws.examplePitches[0]);
    if (correct) {
        results.possiblePoints = ex.pointsPerItem;
        results.examplePoints = ex.pointsPerItem;
        ex.c4Word |= kC4AnswerHasNoError;
        ex.c3Word &= ~kC3StudentEnteredNothing;
        if (keyAnswer && scoring.rewardSound)
            PlayRewardSound();
        return TaskOutcome{};
    }
    // A key whose scale is 0 means none was entered, just as pitch 0 does for a note.
    const bool nothing = keyAnswer ? music.studentKey.scale == 0 : ex.lastSinglePitch == 0;
    if (nothing)
        ex.c3Word |= kC3StudentEnteredNothing;
    else
        ex.c3Word &= ~kC3StudentEnteredNothing;
    MarkAnswerWrong();
    if (keyAnswer)
        MarkStudentKeySignature();
    return TaskOutcome{};
}

// Turns the grader's findings into points: deductions first, then what the student earns beyond
// earlier tries, then the totals and the test for a passed level. It ends by setting the
// circumstance words, which rely on these totals.
void Activity::ScoreEvaluation(uint16_t listMode)
{
    ExerciseState& ex = exercise;
    Scoring& s = scoring;
    const int32_t possible = static_cast<int32_t>(results.possiblePoints);
    // 10.
    cycle.timePenalty = std::min(cycle.timePenalty, possible);
    results.deductions += cycle.timePenalty;
    s.earnedPoints = 0;
    if (s.rehearingPenalty && ex.playCount) {
        // Each play costs the penalty: three plays at 2 points add 6 to the deductions.
        results.deductions += ex.playCount * s.rehearingPenalty;
        ex.c4Word |= kC4PointsSubtractedForRehearing;
    }
    // The points cannot go below 0: 10 less 4 leaves 6, and 3 less 5 leaves 0.
    results.examplePoints = std::max(0, results.examplePoints - results.deductions);
    // On a one-point question the deductions are also taken from the level and the total, provided
    // the level has at least 2 points. The clamps further down catch a result below 0.
    if (possible == 1 && results.deductions != 0 && s.levelPoints >= 2) {
        s.levelPoints -= results.deductions;
        s.totalPoints -= results.deductions;
    }
    // 11.
    const int32_t score = results.examplePoints;
    int32_t earned = 0;
    const bool retryEarns = (s.scoringFlags & kRetryEarns) != 0;
    // Without the flag a retry earns nothing, even when its score is higher than before.
    if (ex.retry && !retryEarns) {
        earned = 0;
    } else if (listMode == 2 && songs.currentExample) {
        ExampleEntry& record = *songs.currentExample;
        cycle.bestExampleScore = static_cast<int32_t>(record.bestPoints);
        // Only the gain over the example's stored best is earned. With a best of 6 a score of 9
        // earns 3 and becomes the new best; a score of 5 earns 0 and leaves the record alone.
        earned = std::max(0, score - cycle.bestExampleScore);
        if (earned > 0) {
            cycle.bestExampleScore = score;
            record.bestPoints = static_cast<uint32_t>(score);
            ex.c3Word |= kC3ImprovedExampleScore;
        }
    } else if (!ex.retry) {
        earned = score;
        cycle.bestExampleScore = score;
        s.levelPoints = std::max(0, s.levelPoints);
        s.totalPoints = std::max(0, s.totalPoints);
    } else {
        earned = std::max(0, score - cycle.bestExampleScore);
        // For the awards activity the best score is raised only while the question number equals
        // the stored counter. The points earned were worked out above and are not affected.
        if (static_cast<uint32_t>(score) > static_cast<uint32_t>(cycle.bestExampleScore) &&
            !(identity.activityId == kAwardsActivity && cycle.questionNumber != ex.storedProblemCounter)) {
            cycle.bestExampleScore = score;
            ex.c3Word |= kC3ImprovedExampleScore;
        }
    }
    s.earnedPoints = earned;
    // 12.
    s.runningScore = std::max(0, s.runningScore + score);
    // Practice leaves the level points, the totals and the history untouched, though the running
    // score above has already changed.
    if (!ex.practiceMode) {
        ex.pointsEarned += static_cast<uint32_t>(earned);
        s.levelPoints += earned;
        s.totalPoints += earned;
        // The net sums take the full score of each evaluation, while the level and total points
        // above take just the gain, so the two can differ after a retry.
        cycle.levelNetPoints += score;
        cycle.totalNetPoints += score;
        cycle.sumOfferedPoints += possible;
        cycle.levelPossiblePoints += possible;
        cycle.totalPossiblePoints += possible;
        ex.scoreHistory.push_back(ScoreHistoryEntry{static_cast<int16_t>(possible), static_cast<int16_t>(score)});
    }
    s.levelPoints = std::max(0, s.levelPoints);
    s.totalPoints = std::max(0, s.totalPoints);
    // 13. The first rule: the points since the last pass.
    if (results.timedRun) {
        // The question being graded is not yet in the count, hence the 1: with a threshold of 10
        // the level ends at a count of 9.
        if (s.examQuestionsAsked + 1 >= s.passThreshold) {
            ex.c3Word |= kC3LevelPassed;
            feedback.levelFinished = 1;
        }
    } else if (s.passThreshold != 0 && s.levelPoints - cycle.levelPointsAtLastPass >= s.passThreshold) {
        // The test compares the points gained since the last pass with the threshold: from 20 with
        // a threshold of 10 it passes at 30. Storing the new base stops the next evaluation from
        // passing on the same points.
        ex.c3Word |= kC3LevelPassed;
        cycle.levelPointsAtLastPass = s.levelPoints;
        feedback.levelFinished = 1;
    } else {
        ex.c3Word &= ~kC3LevelPassed;
    }
    ex.c3Word |= kC3DisplayingScore;
    UpdateScoreCircumstances();
}

// Derives the circumstance bits from the points and error counts, updates the streaks and applies
// the second pass rule. It must run once per evaluation, because it adds to the streaks and totals
// and finally sets the wrong-note count to 0.
void Activity::UpdateScoreCircumstances()
{
    ExerciseState& ex = exercise;
    Scoring& s = scoring;
    const int32_t possible = static_cast<int32_t>(results.possiblePoints);
    const int32_t score = results.examplePoints;
    auto setIf = [](uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); };
    // 1-3.
    setIf(ex.c3Word, kC3ThisIsARetry, ex.retry != 0);
    // Added before the count is reset at the end, so errors accumulate over the evaluations.
    cycle.totalErrors += static_cast<int32_t>(ex.wrongNoteCount);
    setIf(ex.c3Word, kC3ScoreIsZero, s.runningScore == 0);
    setIf(ex.c3Word, kC3OnlyOneErrorInProblem, ex.wrongNoteCount == 1 && ex.missingCount < 2);
    if (ex.wrongNoteCount)
        ex.c3Word &= ~kC3PerfectScoreForProblem;
    if (score == possible && possible != 0) {
        ex.c3Word |= kC3PerfectScoreForProblem;
        if (identity.activityType == 46 && songs.song && songs.song->staves.size() >= 8)
            ex.c3Word |= kC3ReachedLayerLimit;
    }
    // 4-5.
    if (score == 0)
        ex.c4Word &= ~kC4AnswerHasNoError;
    // Being correct depends on the errors, not on the points left. An answer without wrong notes
    // whose points were all lost to rehearing has score 0 and still gets the bit back here.
    if (ex.wrongNoteCount == 0 && possible != 0)
        ex.c4Word |= kC4AnswerHasNoError;
    else if (ex.wrongNoteCount != 0)
        ex.c4Word &= ~kC4AnswerHasNoError;
    if ((ex.c4Word & kC4PitchErrorsFound) && !(ex.c4Word & (kC4DurationErrorsFound | kC4StartTimeErrorsFound)))
        ex.c4Word |= kC4CorrectButForPitch;
    // 6-7. Streaks.
    if (!(ex.c4Word & kC4AnswerHasNoError)) {
        cycle.correctStreak = 0;
    } else if (!ex.retry) {
        // A streak grows only on an example's first evaluation, so grading the same one again
        // cannot lengthen it.
        if (draws.evaluationsOfExample == 0) {
            ++cycle.correctStreak;
            cycle.mostlyWrongStreak = 0;
        }
        if (ex.playCount == 0)
            ++cycle.correctWithoutRehearing;
    }
    ++draws.evaluationsOfExample;
    // Missing notes break the streak even when nothing entered was wrong.
    if (ex.missingCount)
        cycle.correctStreak = 0;
    // True at exactly five in a row: the bit is cleared again at the sixth.
    setIf(ex.c3Word, kC3PerfectScoreForLastFive, ex.missingCount == 0 && cycle.correctStreak == 5);
    // 8. The second rule: the level points reach the next multiple. Outside
    // an exam a level is passed too when its advance condition is met: the
    // click on the message then goes on, and the question flow opens the
    // next level.
    if (results.timedRun) {
        if (s.examQuestionsAsked >= s.passThreshold)
            ex.c3Word = kC3DisplayingScore | kC3LevelPassed;
    } else {
        const int32_t t = s.passThreshold;
        const int32_t last = cycle.levelPointsAtLastPass;
        // The target is the next multiple of the threshold. With a threshold of 10 and the last
        // pass at 23 it is 23 + 10 - 3 = 30, where the first rule would want 33. If the first rule
        // has just passed, the base equals the level points and this is false for a positive
        // threshold.
        const bool milestone = t != 0 && s.levelPoints >= last + t - (last % t);
        if (milestone)
            cycle.levelPointsAtLastPass = s.levelPoints;
        const SubactivityList* list = GetSubactivityList();
        if (milestone || (!ex.practiceMode && list && list->IsAdvanceDue(*this))) {
            // Assigned, so the finer score bits set above are dropped and the message is about the
            // level.
            ex.c3Word = kC3DisplayingScore | kC3LevelPassed;
            if (cycle.totalErrors == 0)
                ex.c3Word |= kC3PerfectScoreForLevel;
            ex.exampleResultState = 1;
        }
    }
    // 9-10.
    setIf(ex.c3Word, kC3InPracticeMode, ex.practiceMode != 0);
    if (!(ex.c3Word & kC3LevelPassed)) {
        // Halving rounds down: of 5 points half is 2, so 3 is mostly right, 1 mostly wrong and 2
        // neither. For a one-point question half is 0, hence the extra test that makes a score of
        // 0 mostly wrong.
        const int32_t half = possible / 2;
        if (score > half)
            ex.c3Word |= kC3MostlyRightForProblem;
        if (score < half || (possible == 1 && score == 0)) {
            ex.c3Word |= kC3MostlyWrongForProblem;
            ++cycle.mostlyWrongStreak;
        }
        if (cycle.mostlyWrongStreak == 5)
            ex.c3Word |= kC3MostlyWrongForLastFive;
        if (possible + score >= s.passThreshold)
            ex.c3Word |= kC3NextScoreCouldPassLevel;
        if (s.timePenaltyPerSecond && s.timeCircumstances) {
            if (cycle.timePenalty == 0)
                ex.c4Word |= kC4TimeWithinMargin;
            else if (cycle.answerTimeMs > uint64_t{s.timeLimitSeconds} * 60)
                ex.c4Word |= kC4TimeBeyondDoubleMargin;
            else
                ex.c4Word |= kC4TimeWithinDoubleMargin;
        }
        // Right as far as it goes but incomplete: both bits are set together, and
        // FollowUpEvaluation tests the second one to keep such an answer off the path for correct
        // answers.
        if (ex.missingCount > 0 && ex.wrongNoteCount == 0)
            ex.c4Word |= kC4AnswerHasNoError | kC4AnswerIsIncomplete;
    }
    // 11.
    ex.wrongNoteCount = 0;
}

// Works in two stages. The switch decides whether the example is shown for this result; then full
// scores and mode 3 also get their labels, while mode 4 waits for a full score and skips the
// labels.
void Activity::RevealAfterEvaluation()
{
    Song* song = songs.song;
    if (!song)
        return;
    const uint16_t reveal = settings.revealMode;
    const int32_t possible = static_cast<int32_t>(results.possiblePoints);
    const int32_t score = results.examplePoints;
    const bool finished = feedback.levelFinished != 0;
    bool acted = false;
    // Mode 1 needs full points, 2 needs nothing missing, 3 has no condition, 5 needs the level to
    // be finished, and 6 needs something missing or deducted. Other modes do nothing at this
    // stage.
    switch (reveal) {
    case 1:
        acted = score >= possible;
        if (acted)
            song->RevealExampleAfterEvaluation();
        break;
    case 2:
        acted = exercise.missingCount == 0;
        if (acted)
            song->RevealExampleAfterEvaluation();
        break;
    case 3:
        acted = true;
        song->RevealExampleAfterEvaluation();
        break;
    case 5:
        acted = finished;
        if (acted)
            song->ResetExampleStaves();
        break;
    case 6:
        acted = exercise.missingCount != 0 || results.deductions != 0;
        if (acted)
            song->RevealExampleAfterEvaluation();
        break;
    default:
        break;
    }
    if (acted) {
        if (identity.activityType == 33)
            FindChosenStaff();
    }
    auto labels = [&] {
        song->ClearChordEditMarks();
        song->ShowAllLabels();
    };
    auto finalStep = [&] {
        // For an interval question with variant 3 a wrong answer keeps the example hidden in this
        // last step.
        const bool keepHidden = exercise.questionMode == 2 && settings.questionVariant == 3 &&
                                !(exercise.c4Word & kC4AnswerHasNoError);
        if (reveal != 4 && !keepHidden) {
            if (exercise.missingCount != 0)
                song->ResetExampleStaves();
            else
                song->RevealExampleAfterEvaluation();
        }
        if (identity.activityType == 33)
            FindChosenStaff();
    };
    if (reveal == 3) {
        labels();
        // Below full points the method stops here, except in mode 3 above. In mode 2 an answer
        // with 7 of 10 points and nothing missing thus shows the example but not the labels.
        finalStep();
    } else if (reveal == 6 || score < possible || (reveal == 5 && !finished)) {
        return;
    } else if (reveal == 4) {
        finalStep();
    } else {
        labels();
        finalStep();
    }
}

// Decides what happens after the evaluation. It may set a task for EvaluateExample to queue, make
// the student click first, or open the example for another answer; correct and wrong answers have
// separate settings.
void Activity::FollowUpEvaluation(uint16_t mode)
{
    ExerciseState& ex = exercise;
    // Marks the example as done. Actions that allow another try set this back to 0 below, and
    // without that EvaluateExample would refuse to grade the next answer unless kReEvaluate is
    // set.
    ex.answered = 1;
    ApplyPlayDisplayFlags();
    m_nextTaskAfterEvaluation = 0;
    const uint16_t type = identity.activityType;
    const bool levelPassed = (ex.c3Word & kC3LevelPassed) != 0;
    auto waitForClick = [&](uint16_t state) {
        ex.c3Word |= kC3WaitingForClick;
        ex.exampleResultState = state;
    };
    auto replay = [&] {
        ex.messageC3 = 0;
        ShowCircumstanceMessage();
        const uint16_t performance = ex.performanceMode;
        if (performance == 3 || performance == 8 || performance == 9) {
            if (songs.song)
                songs.song->PlayFromStart();
        } else if (performance == 2) {
            // The two play tasks are told apart by how the interval was presented.
            DoTask(draws.intervalPresentation == 1 ? kTaskPlayExample : kTaskPlayExampleAgain);
        }
    };
    if ((ex.c4Word & kC4AnswerHasNoError) && !(ex.c4Word & kC4AnswerIsIncomplete)) {
        if (type == 2 && songs.song)
            songs.song->ShowAllLabels();
        // For a passed level the correct-answer action is skipped, so it cannot start the next
        // example over the level message.
        if (levelPassed || ex.performanceMode == 4 || ex.performanceMode == 5)
            return;
        switch (settings.afterCorrectAction) {
        case 1:
            m_nextTaskAfterEvaluation = kTaskNextExample;
            break;
        case 2:
            // With the reward note sounding, the example waits 500 ms before it plays; otherwise
            // it plays at once.
            if (scoring.rewardSound)
                SetDelayedTask(kReplayAfterRewardMs, kTaskPlayExample);
            else
                DoTask(kTaskPlayExample);
            cycle.playAfterPlayback = 1;
            ex.afterPlayAction = 1;
            break;
        case 4:
            DoTask(kTaskPlayExample);
            ex.exampleResultState = 3;
            break;
        case 5:
        case 7:
            waitForClick(1);
            break;
        case 6:
            DoTask(kTaskPlayExample);
            waitForClick(1);
            break;
        default:
            break;
        }
        return;
    }
    if (levelPassed)
        return;
    const uint16_t action = settings.afterEvaluationAction;
    // Modes 1 to 4 depend on the action alone; the remaining modes also depend on the activity
    // type, in the switch further down.
    if (mode >= 1 && mode <= 4) {
        switch (action) {
        case 1:
            m_nextTaskAfterEvaluation = kTaskNextExample;
            break;
        case 2:
            ex.answered = 0;
            replay();
            break;
        case 3:
            waitForClick(1);
            StartBlink();
            break;
        case 4:
            ex.answered = 0;
            waitForClick(2);
            StartBlink();
            replay();
            break;
        case 5:
            waitForClick(1);
            break;
        case 6:
            ex.answered = 0;
            waitForClick(2);
            replay();
            break;
        case 8:
            if (type == 44)
                WriteCorrectKeySignature();
            break;
        case 9:
            // With nothing entered the state is 1, otherwise 3. Type 33 makes the same distinction
            // below, while the other types handled there always use 3.
            waitForClick((ex.c3Word & kC3StudentEnteredNothing) ? 1 : 3);
            StartBlink();
            break;
        default:
            break;
        }
        return;
    }
    switch (type) {
    case 2:
    case 20:
    case 35:
    case 37:
    case 39:
    case 33:
        if (type == 33 && (action == 3 || action == 5 || action == 7 || action == 9))
            FindChosenStaff();
        switch (action) {
        case 1:
            m_nextTaskAfterEvaluation = kTaskNextExample;
            break;
        case 2:
            ex.answered = 0;
            break;
        case 3:
            waitForClick(1);
            StartBlink();
            break;
        case 4:
        case 6:
            ex.answered = 0;
            waitForClick(2);
            if (action == 4)
                StartBlink();
            break;
        case 5:
            waitForClick(1);
            break;
        case 9:
            if (type == 33)
                waitForClick((ex.c3Word & kC3StudentEnteredNothing) ? 1 : 3);
            else
                waitForClick(3);
            StartBlink();
            break;
        default:
            break;
        }
        break;
    case 6:
    case 8:
    case 32:
    case 43:
        // These four types react to action 5 alone; other actions leave the state unchanged.
        if (action == 5)
            waitForClick(1);
        break;
    default:
        break;
    }
}

void Activity::RecordEvaluation(uint16_t listMode)
{
    ExerciseState& ex = exercise;
    if (!ex.practiceMode)
        cycle.sumPossiblePoints += static_cast<int32_t>(results.possiblePoints);
    cycle.totalErrorsForReport = cycle.totalErrors;
    // Comes before the message because it uses the score bits of this evaluation and raises the
    // best streaks.
    TrackAwards();
    // A retry reaches the report only if evaluated examples may be graded again, and practice does
    // not reach it at all.
    if ((!ex.retry || (scoring.scoringFlags & kReEvaluate)) && !ex.practiceMode) {
        UpdateStudentReport(false);
        if (listMode == 2) {
            cycle.reportedScore = scoring.runningScore;
            UpdateStudentReport(false);
        }
    }
    ShowCircumstanceMessage();
}

void Activity::PlayRewardSound()
{
    // An earlier note may still sound; releasing it first keeps its handle from being overwritten
    // and the note from being left on.
    ReleaseRewardSound();
    if (AppEngine::MidiResource* synth = ::GetMusicSynth())
        cycle.rewardNoteHandle = synth->StartNote(kRewardNote, kRewardVelocity, 0, kRewardInstrument, kRewardChannel);
    // The delayed task is set even when there is no synth, so what follows the reward does not
    // depend on sound.
    SetDelayedTask(kRewardMs, kTaskAfterGraderDelay);
}

void Activity::ReleaseRewardSound()
{
    const uint32_t handle = cycle.rewardNoteHandle;
    // The handle is cleared before anything else, so a second call finds 0 and returns without
    // stopping a note twice.
    cycle.rewardNoteHandle = 0;
    if (!handle)
        return;
    if (AppEngine::MidiResource* synth = ::GetMusicSynth())
        synth->StopChannelNote(handle, kRewardInstrument, kRewardChannel);
}

void Activity::TrackAwards()
{
    if (identity.activityId != kAwardsActivity)
        return;
    if (cycle.awardGroup == 3) {
        // The results are not used; the calls matter because a question-count award moves
        // questionMilestone forward.
        for (int32_t code = 3001; code <= 3012; ++code)
            CheckAward(code);
    } else if (cycle.awardGroup == 1 || cycle.awardGroup == 2) {
        for (int32_t n : kQuestionCounts) {
            if (n > exercise.storedProblemCounter)
                break;
            // A count is reached only on the question with that very number, answered perfectly,
            // and once: the milestone then equals the count and fails the test.
            if (cycle.questionNumber == n && cycle.questionMilestone < n && (exercise.c3Word & kC3PerfectScoreForProblem))
                cycle.questionMilestone = n;
        }
    }
    // Must follow the checks above: CheckAward tells a new streak by the old best still being
    // below the mark, which raising the best first would hide.
    cycle.bestCorrectStreak = std::max(cycle.bestCorrectStreak, cycle.correctStreak);
    cycle.bestCorrectWithoutRehearing = std::max(cycle.bestCorrectWithoutRehearing, cycle.correctWithoutRehearing);
}

// Tells whether an award has just been reached, not whether it is held. The thousands of the code
// name the group, which must be the current award group, and the rest names the rule: 3005 is
// group 3, rule 5, a hundred questions.
bool Activity::CheckAward(int32_t code)
{
    int32_t group = 0;
    if (code >= 1001 && code <= 1999)
        group = 1;
    else if (code >= 2001 && code <= 2999)
        group = 2;
    else if (code >= 3001 && code <= 3999)
        group = 3;
    if (group == 0 || group != cycle.awardGroup)
        return false;
    const int32_t index = code - group * 1000;
    auto questionCount = [&](int32_t n) {
        if (exercise.storedProblemCounter >= n && cycle.questionNumber == n && cycle.questionMilestone < n &&
            (exercise.c3Word & kC3PerfectScoreForProblem)) {
            // Recording the count here makes the same award fail if it is asked for again.
            cycle.questionMilestone = n;
            return true;
        }
        return false;
    };
    switch (index) {
    case 1:
        return questionCount(10);
    case 4:
        return questionCount(50);
    case 5:
        return questionCount(100);
    case 7:
        return questionCount(200);
    case 9:
        return questionCount(500);
    case 10:
        return questionCount(1000);
    case 11:
        return questionCount(5000);
    case 12:
        return questionCount(10000);
    case 2:
        // True only on crossing the mark: a streak of 3 with a best of 2 counts, and once
        // TrackAwards has raised the best to 3 it no longer does. The other streak rules work
        // alike.
        return cycle.correctStreak >= 3 && cycle.bestCorrectStreak < 3;
    case 3:
        return cycle.correctStreak >= 5 && cycle.bestCorrectStreak < 5;
    case 6:
        return cycle.correctStreak >= 10 && cycle.bestCorrectStreak < 10;
    case 8:
        return cycle.correctWithoutRehearing >= 10 && cycle.bestCorrectWithoutRehearing < 10;
    default:
        return false;
    }
}

} // namespace CantavoCore
