// The graders of answers that are not notes: names chosen on item labels,
// chord names chosen on chord symbols, and a composition judged by the
// counterpoint analyzer, through the evaluation as well as on their own.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/signs/StaffItemLabel.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "tests/activity/engine/GraderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace CantavoCore;
using namespace GraderTest;

namespace {

// The bit in ChordObject::marks that shows whether grading marked a chord symbol as wrong or
// missing.
constexpr uint16_t kChordAnswerMark = 0x0400;

// AskLabels builds the example and hands out its labels, so that a test can set chosenAnswer and
// then grade. The pointers come from the notes of the current song. Each call sets up another
// song, so a test that asks again must use the new pointers.
struct LabelGrader : Grader {
    // The example's notes, each a question whose right answer is its kind.
    std::vector<StaffItemLabel*> AskLabels(const std::vector<uint32_t>& kinds)
    {
        // The questions are quarter notes in a single 4/4 bar, 8 codes apart from kC4 upwards. The
        // bar has room for four, and the tests ask three at most.
        std::string script = "lock clef 4/4";
        for (size_t i = 0; i < kinds.size(); ++i)
            script += " q@" + std::to_string(kC4 + 8 * static_cast<int>(i));
        SetUpSong({script + " |", "clef 4/4 |"});
        activity.identity.activityType = 28;
        // The staves are marked before grading, so that a test can see whether grading takes the
        // mark away.
        activity.songs.song->MarkQuestionStaves();
        std::vector<StaffItemLabel*> labels;
        size_t i = 0;
        // kinds is read in step with the notes and without a bounds check, so the example must
        // have exactly one note for each kind, as the script above provides.
        for (StaffItem* note : Notes(Example())) {
            note->SetLabelText(L"");
            note->SetLabelKind(kinds[i++]);
            labels.push_back(note->Marks().label);
        }
        return labels;
    }
    // The staff counts as marked while kPitchesShown is clear, so a staff whose pitches have been
    // revealed gives false.
    bool QuestionStaffMarked() const { return !(Example()->flags & Staff::kPitchesShown); }
};

// Three labels at 2 points make 6 possible. Answers {1, 3, 0} are one right, one wrong and one
// missing: 2 points earned and, kept apart from them, 2 deducted. A missing answer is not an error
// in itself, so {1, 0, 3} is both without error and incomplete, but three missing answers do not
// count as without error.
TEST_F(LabelGrader, RightWrongAndMissingAnswers)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> answers; // to kinds 1, 2, 3
        uint16_t revealMode;
        Counts counts;
        uint32_t c3, notC3, c4, notC4;
        bool stillMarked;
    } cases[] = {
        {"all right", {1, 2, 3}, 0, {6, 6, 0, 0, 0}, kC3PerfectScoreForProblem, kC3StudentEnteredNothing,
         kC4AnswerHasNoError, kC4AnswerIsIncomplete, false},
        {"right, wrong and missing", {1, 3, 0}, 0, {6, 2, 2, 1, 1}, 0,
         kC3StudentEnteredNothing | kC3PerfectScoreForProblem, kC4AnswerIsIncomplete, kC4AnswerHasNoError, false},
        {"right, wrong and missing, reveal when complete", {1, 3, 0}, 2, {6, 2, 2, 1, 1}, 0, 0,
         kC4AnswerIsIncomplete, kC4AnswerHasNoError, true},
        {"right, wrong and missing, reveal when right", {1, 3, 0}, 1, {6, 2, 2, 1, 1}, 0, 0, kC4AnswerIsIncomplete,
         kC4AnswerHasNoError, true},
        {"all right, reveal when complete", {1, 2, 3}, 2, {6, 6, 0, 0, 0}, kC3PerfectScoreForProblem, 0,
         kC4AnswerHasNoError, 0, false},
        {"right and missing only", {1, 0, 3}, 0, {6, 4, 1, 0, 1}, 0, kC3StudentEnteredNothing,
         kC4AnswerHasNoError | kC4AnswerIsIncomplete, 0, false},
        {"nothing answered", {0, 0, 0}, 0, {6, 0, 3, 0, 3}, kC3StudentEnteredNothing, kC3PerfectScoreForProblem,
         kC4AnswerIsIncomplete, kC4AnswerHasNoError, false},
    };
    for (const Case& c : cases) {
        std::vector<StaffItemLabel*> labels = AskLabels({1, 2, 3});
        // An answer of 0 leaves the label unanswered.
        for (size_t i = 0; i < labels.size(); ++i)
            labels[i]->chosenAnswer = c.answers[i];
        activity.settings.revealMode = c.revealMode;
        // Set before grading, so the cases that forbid this bit show that the grader clears it
        // once it finds an answer.
        activity.exercise.c3Word = kC3StudentEnteredNothing;
        activity.GradeLabels();
        ExpectCounts(c.counts, c.name);
        const uint32_t c3 = activity.exercise.c3Word, c4 = activity.exercise.c4Word;
        EXPECT_EQ(c3 & c.c3, c.c3) << c.name;
        EXPECT_EQ(c3 & c.notC3, 0u) << c.name;
        EXPECT_EQ(c4 & c.c4, c.c4) << c.name;
        EXPECT_EQ(c4 & c.notC4, 0u) << c.name;
        // In reveal mode 0 the mark is gone after grading whatever the answers are. In modes 1 and
        // 2 it stays for the answers with one wrong and one missing, and in mode 2 it goes when
        // all are right.
        EXPECT_EQ(QuestionStaffMarked(), c.stillMarked) << c.name;
        // The wrong and missing answers are ringed; the right ones are not.
        for (size_t i = 0; i < labels.size(); ++i) {
            const bool ringed = labels[i]->flags & StaffItemLabel::kLabelEllipse;
            // Label i asks for kind i + 1, so one comparison covers wrong and missing answers.
            // With {1, 3, 0} label 0 stays plain and labels 1 and 2 are ringed.
            EXPECT_EQ(ringed, c.answers[i] != i + 1) << c.name << " label " << i;
            EXPECT_FALSE(labels[i]->flags & StaffItemLabel::kLabelHidden) << c.name << " label " << i;
        }
        // The last label looked at holds the chosen box.
        EXPECT_EQ(activity.answerBoxes.chosenBox, c.answers.back()) << c.name;
    }
}

// A label answered wrongly, then rightly in a retry, loses its ring.
TEST_F(LabelGrader, ARetryRightAnswerLosesItsRing)
{
    std::vector<StaffItemLabel*> labels = AskLabels({2});
    labels[0]->chosenAnswer = 1;
    activity.GradeLabels();
    ASSERT_TRUE(labels[0]->flags & StaffItemLabel::kLabelEllipse);
    // No new song is set up between the two gradings. The same label goes in with its ring still
    // on, so the grader has to take the ring off, and the 2 points are those of the retry.
    labels[0]->chosenAnswer = 2;
    activity.GradeLabels();
    EXPECT_FALSE(labels[0]->flags & StaffItemLabel::kLabelEllipse);
    EXPECT_EQ(activity.results.examplePoints, 2);
}

// Interval questions of a label type hand their answers to the label grader.
TEST_F(LabelGrader, IntervalAndChordQuestionsOfLabelTypes)
{
    std::vector<StaffItemLabel*> labels = AskLabels({4, 5});
    labels[0]->chosenAnswer = 4;
    // Two labels at 2 points make 4 possible. The second is left unanswered, so the right one
    // earns 2 and the missing one costs 1.
    activity.playBar.intervalsPerQuestion = 2;
    activity.exercise.pitchComparisonMode = 1;
    activity.GradeInterval();
    ExpectCounts({4, 2, 1, 0, 1}, "intervals");
    // Asking again replaces the song, so labels is assigned anew before any answer is chosen.
    labels = AskLabels({4, 5});
    labels[0]->chosenAnswer = 4;
    labels[1]->chosenAnswer = 5;
    activity.GradeChord();
    ExpectCounts({4, 4, 0, 0, 0}, "chords");
}

struct ChordSymbolGrader : Grader {
    // Chord symbols at beats 1, 5, 9, each asking for the choice number.
    std::vector<ChordObject*> AskChords(const std::vector<uint16_t>& choices, const std::vector<uint16_t>& answers)
    {
        // Whole notes in 4/4 start at beats 1, 5 and 9, so symbol i goes to beat 1 + 4 * i and up
        // to three symbols stand over music. The answers must be at least as many as the choices,
        // since both are read with the same index.
        SetUpSong({"lock clef 4/4 w@180 | w@180 | w@180 |", "clef 4/4 |"});
        std::vector<ChordObject*> chords;
        for (size_t i = 0; i < choices.size(); ++i) {
            ChordObject* chord = TestSupport::AddChordSymbol(*activity.songs.song, 1 + 4 * static_cast<int>(i), kC4, 1);
            chord->SetChoiceNumber(choices[i]);
            // An answer of 0 is not set at all, which leaves the chord as it is when nothing has
            // been chosen.
            if (answers[i])
                chord->SetAnswerIndex(answers[i]);
            chords.push_back(chord);
        }
        activity.identity.activityType = 21;
        return chords;
    }
};

// A choice number of 0 means that the chord asks nothing: it stays in the 6 possible points but
// earns none, so two right answers give 4 with no deduction. An answer of 0 to a real question is
// missing and costs 1, unless the chord is the given first one.
TEST_F(ChordSymbolGrader, AnswersChosenForChordSymbols)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> choices, answers;
        uint16_t firstGiven;
        bool exam;
        Counts counts;
        uint32_t c4, notC4;
        bool enteredNothing;
        std::vector<bool> marked;
    } cases[] = {
        {"all right", {3, 1, 2}, {3, 1, 2}, 0, false, {6, 6, 0, 0, 0}, kC4AnswerHasNoError, kC4AnswerIsIncomplete,
         false, {false, false, false}},
        {"one wrong, one missing", {3, 1, 2}, {3, 2, 0}, 0, false, {6, 2, 2, 1, 1}, kC4AnswerIsIncomplete,
         kC4AnswerHasNoError, false, {false, true, true}},
        {"nothing answered", {3, 1, 2}, {0, 0, 0}, 0, false, {6, 0, 3, 0, 3}, kC4AnswerIsIncomplete,
         kC4AnswerHasNoError, true, {true, true, true}},
        {"a chord without a question counts but is not judged", {3, 0, 2}, {3, 0, 2}, 0, false, {6, 4, 0, 0, 0},
         kC4AnswerHasNoError, kC4AnswerIsIncomplete, false, {false, false, false}},
        // The first chord is given: neither missing nor wrong, and outside an
        // exam it is worth nothing.
        {"the first chord given", {3, 1, 2}, {0, 1, 2}, 2, false, {4, 4, 0, 0, 0}, kC4AnswerHasNoError,
         kC4AnswerIsIncomplete, false, {false, false, false}},
        {"the first chord given, wrongly answered", {3, 1, 2}, {1, 1, 2}, 2, false, {4, 4, 0, 0, 0},
         kC4AnswerHasNoError, 0, false, {false, false, false}},
        {"the first chord given in an exam", {3, 1, 2}, {0, 1, 2}, 2, true, {6, 6, 0, 0, 0}, kC4AnswerHasNoError, 0,
         false, {false, false, false}},
    };
    for (const Case& c : cases) {
        std::vector<ChordObject*> chords = AskChords(c.choices, c.answers);
        activity.settings.firstItemGiven = c.firstGiven;
        // This value alone separates the two cases with answers {0, 1, 2} and the first chord
        // given: outside an exam they give 4 of 4 points, in an exam 6 of 6, with the given chord
        // earning its 2 although it has no answer.
        activity.results.timedRun = c.exam ? 1 : 0;
        activity.GradeChordSymbolAnswers();
        ExpectCounts(c.counts, c.name);
        EXPECT_EQ(activity.exercise.c4Word & c.c4, c.c4) << c.name;
        EXPECT_EQ(activity.exercise.c4Word & c.notC4, 0u) << c.name;
        EXPECT_EQ((activity.exercise.c3Word & kC3StudentEnteredNothing) != 0, c.enteredNothing) << c.name;
        // Wrong and missing answers are marked, but a given first chord stays unmarked even when 1
        // is chosen where 3 is asked.
        for (size_t i = 0; i < chords.size(); ++i)
            EXPECT_EQ((chords[i]->marks & kChordAnswerMark) != 0, c.marked[i]) << c.name << " chord " << i;
        EXPECT_EQ(activity.answerBoxes.chosenBox, c.answers.back()) << c.name;
    }
}

// The penalty never passes what the chord symbols can give.
TEST_F(ChordSymbolGrader, PenaltyIsCutToThePossiblePoints)
{
    AskChords({3, 1, 2}, {1, 2, 3});
    // Three wrong answers at 5 each would take 15 from 6 possible points; the deduction stops at
    // 6.
    activity.scoring.errorPenalty = 5;
    activity.GradeChordSymbolAnswers();
    ExpectCounts({6, 0, 6, 3, 0}, "all wrong");
}

// The student's staff above the cantus the activity wrote.
struct CounterpointGrader : Grader {
    void Ask(const std::string& cantus, const std::string& student)
    {
        // The cantus is the first argument but the second staff, so StaffAt(0) is the student's
        // line.
        SetUpSong({student, "lock " + cantus});
        activity.identity.activityType = 31;
        activity.exercise.questionMode = 9;
    }
};

TEST_F(CounterpointGrader, AnEmptyStaffLosesEveryPoint)
{
    Ask("clef 4/4 w@180 | w@188 | w@180 |", "clef 4/4 |");
    activity.GradeCounterpoint();
    // One graded staff over the cantus's 12 beats, 2 points each.
    EXPECT_EQ(activity.results.possiblePoints, 24u);
    EXPECT_EQ(activity.results.examplePossiblePoints, 24u);
    // The grader reports the points before the penalty, 24 beside 24 deducted. They are brought
    // down to 0 only when the whole evaluation runs, as in the last test.
    EXPECT_EQ(activity.results.examplePoints, 24);
    // An empty staff costs everything, here 2 for each of the 12 missing beats. A line that is
    // only too short loses 1 for each missing beat.
    EXPECT_EQ(activity.results.deductions, 24);
    EXPECT_EQ(activity.exercise.missingCount, 12u);
    EXPECT_TRUE(activity.exercise.c3Word & kC3StudentEnteredNothing);
    EXPECT_TRUE(activity.exercise.c4Word & kC4AnswerIsIncomplete);
    EXPECT_FALSE(activity.exercise.c4Word & kC4AnswerHasNoError);
}

TEST_F(CounterpointGrader, WithoutPointsEachBeatAndStaffCountsOne)
{
    Ask("clef 4/4 w@180 | w@188 |", "clef 4/4 w@211 | w@219 |");
    // With 0 points an item the grader falls back to 1 point, an error penalty of 1 and a
    // secondary penalty of 0, and writes these over the 3 and 2 set below. Two bars of 4/4 then
    // make 8 beats at 1 point.
    activity.exercise.pointsPerItem = 0;
    activity.scoring.errorPenalty = 3;
    activity.scoring.secondaryErrorPenalty = 2;
    // No rule switched on: only the length is judged.
    activity.GetCounterpointStyle()->CopyFrom(CounterpointStyleRecord{});
    activity.GradeCounterpoint();
    EXPECT_EQ(activity.exercise.pointsPerItem, 1);
    EXPECT_EQ(activity.scoring.errorPenalty, 1);
    EXPECT_EQ(activity.scoring.secondaryErrorPenalty, 0);
    EXPECT_EQ(activity.results.possiblePoints, 8u);
    EXPECT_EQ(activity.results.deductions, 0);
    EXPECT_EQ(activity.exercise.missingCount, 0u);
    EXPECT_TRUE(activity.exercise.c4Word & kC4AnswerHasNoError);
    EXPECT_TRUE(activity.exercise.c3Word & kC3PerfectScoreForProblem);
    EXPECT_FALSE(activity.exercise.c3Word & kC3StudentEnteredNothing);
}

// A chord symbol past the music lengthens what is asked.
TEST_F(CounterpointGrader, ChordSymbolsPastTheMusicLengthenTheAnswer)
{
    Ask("clef 4/4 w@180 |", "clef 4/4 w@211 |");
    activity.GetCounterpointStyle()->CopyFrom(CounterpointStyleRecord{});
    // The music lasts 4 beats, but a symbol at beat 9 makes the answer 9 beats long: 18 points are
    // possible, and 9 - 4 = 5 beats are missing at 1 each. The symbol must be in the song before
    // grading for its beat to count.
    TestSupport::AddChordSymbol(*activity.songs.song, 9, kC4, 1);
    activity.GradeCounterpoint();
    EXPECT_EQ(activity.results.possiblePoints, 2u * 9u);
    EXPECT_EQ(activity.exercise.missingCount, 5u);
    EXPECT_EQ(activity.results.deductions, 5);
}

// The real analyzer with the first-species rules: parallel fifths are
// marked on the student's line and cost a penalty each.
TEST_F(CounterpointGrader, ParallelFifthsCostTheirMarkedItems)
{
    // The student's line stays 31 codes above the cantus in each bar (211 - 180, 219 - 188, 227 -
    // 196), so each step leads from one fifth to the next in the same direction.
    Ask("clef 4/4 w@180 | w@188 | w@196 | w@188 | w@180 |", "clef 4/4 w@211 | w@219 | w@227 | w@219 | w@211 |");
    CounterpointStyleRecord firstSpecies;
    const uint32_t* words = CounterpointPresetWords(CounterpointPreset::kFirstSpecies);
    // Only the rule words come from the preset; the rest of the record keeps the values it was
    // created with.
    std::copy(words, words + CounterpointStyleRecord::kRuleWordCount, firstSpecies.ruleWords);
    activity.GetCounterpointStyle()->CopyFrom(firstSpecies);
    activity.GradeCounterpoint();
    // The count is read from the staff instead of being written here as a number, so the test
    // checks that the marks and the grader's error count agree, not how many notes the rules pick
    // out.
    const int32_t marked = StaffAt(0)->CountMarkedItems();
    EXPECT_GT(marked, 0);
    EXPECT_EQ(activity.exercise.wrongNoteCount, static_cast<uint32_t>(marked));
    // Five bars of four beats make 20 beats at 2 points.
    EXPECT_EQ(activity.results.possiblePoints, 2u * 20u);
    EXPECT_EQ(activity.results.deductions,
              static_cast<int32_t>(activity.exercise.missingCount + activity.exercise.wrongNoteCount));
    EXPECT_FALSE(activity.exercise.c4Word & kC4AnswerHasNoError);

    // The same line in contrary motion, graded again by the same analyzer.
    Ask("clef 4/4 w@180 | w@188 | w@196 | w@188 | w@180 |", "clef 4/4 w@234 | w@227 | w@219 | w@227 | w@234 |");
    // The line now falls while the cantus rises and turns back with it, so the distance goes 54,
    // 39, 23, 39, 54 codes. Ask has set up another song, so the marks counted next are those of
    // the new line.
    activity.GradeCounterpoint();
    EXPECT_EQ(activity.exercise.wrongNoteCount, static_cast<uint32_t>(StaffAt(0)->CountMarkedItems()));
    // Fewer marks are asked for, not none: contrary motion removes the parallel fifths, but other
    // rules may still mark something.
    EXPECT_LT(activity.exercise.wrongNoteCount, static_cast<uint32_t>(marked));
}

// Through the evaluation: the counterpoint types and the chord-symbol
// question modes are graded (no stand-in answers) and scored.
TEST_F(CounterpointGrader, EvaluationGradesByTypeAndMode)
{
    Ask("clef 4/4 w@180 | w@188 |", "clef 4/4 |");
    activity.GetCounterpointStyle()->CopyFrom(CounterpointStyleRecord{});
    // EvaluateExample chooses the grader and takes the deductions off the points. Two bars give 8
    // beats and 16 points, and the empty staff loses them all.
    const TaskOutcome outcome = activity.EvaluateExample();
    EXPECT_EQ(outcome.result, TaskResult::kDone);
    EXPECT_EQ(outcome.unavailable, nullptr);
    EXPECT_EQ(activity.results.possiblePoints, 16u);
    EXPECT_EQ(activity.results.examplePoints, 0); // all of it taken by the penalty

    // Type 25: the counterpoint and then the chord symbols, added up.
    Ask("clef 4/4 w@180 | w@188 |", "clef 4/4 w@211 | w@219 |");
    // Must follow Ask, which sets type 31.
    activity.identity.activityType = 25;
    ChordObject* chord = TestSupport::AddChordSymbol(*activity.songs.song, 1, kC4, 1);
    // Choice and answer agree, so the symbol adds its 2 points to the 16 for the counterpoint, and
    // 18 with nothing deducted shows that both graders ran and neither overwrote the other's
    // points.
    chord->SetChoiceNumber(2);
    chord->SetAnswerIndex(2);
    EXPECT_EQ(activity.EvaluateExample().unavailable, nullptr);
    EXPECT_EQ(activity.results.possiblePoints, 16u + 2u);
    EXPECT_EQ(activity.results.examplePoints, 18);
}

} // namespace
