// The progress line of the top header: exam question count, what remains of
// the section, or the points and the next milestone.

#include "activity/engine/Activity.h"
#include "activity/engine/SubactivityList.h"
#include "generation/description/MelodyDescription.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <functional>

using namespace CantavoCore;
using TestSupport::RecordingHub;

// Checks the line BuildProgressText makes, both as sent to the hub and as kept in the activity.
// Each row starts from a fresh Activity, and its setup function fills in the scoring and exercise
// fields that decide the line. A timed run gives the question count, an unmet section condition
// gives what remains, and otherwise the points appear with the next milestone. The hub is sent an
// empty message first, then the line if there is one.
TEST(ProgressText, TheLineByExamSectionAndPoints)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    struct Case {
        const char* what;
        std::function<void(Activity&)> setup;
        std::string line; // empty: the line stays empty
    } cases[] = {
        {"exam of ten questions", [](Activity& a) { a.results.timedRun = 1; a.scoring.scoringMode = 1; a.scoring.passThreshold = 10; },
         "Question 1 of 10"},
        {"third question", [](Activity& a) {
             a.results.timedRun = 1;
             a.scoring.scoringMode = 1;
             a.scoring.passThreshold = 10;
             // The number shown is the question now being put, one more than those already asked:
             // 2 + 1 = 3.
             a.scoring.examQuestionsAsked = 2;
         },
         "Question 3 of 10"},
        {"exam counted in melody notes", [](Activity& a) {
             a.results.timedRun = 1;
             a.scoring.scoringMode = 2;
             a.scoring.passThreshold = 24;
             a.exercise.questionMode = 9;
             // In scoring mode 2 the threshold counts notes, so the total is 24 / 8 = 3 questions.
             a.GetMelodyDescription()->length = 8;
         },
         "Question 1 of 3"},
        {"exam counted in chords", [](Activity& a) {
             a.results.timedRun = 1;
             a.scoring.scoringMode = 2;
             a.scoring.passThreshold = 24;
             a.exercise.questionMode = 6;
             // Question mode 6 counts chords instead of melody notes: 24 / 4 = 6.
             a.scoring.progressionLength = 4;
         },
         "Question 1 of 6"},
        {"the subactivity's question mode counts", [](Activity& a) {
             a.results.timedRun = 1;
             a.scoring.scoringMode = 2;
             a.scoring.passThreshold = 24;
             a.exercise.currentSubactivity = 1;
             // From subactivity 1 on this mode decides, and 5 counts chords: 24 / 3 = 8. Going by
             // the melody length of 12 would give 2.
             a.exercise.subactivityQuestionMode = 5;
             a.scoring.progressionLength = 3;
             a.GetMelodyDescription()->length = 12;
         },
         "Question 1 of 8"},
        {"a melody length of 0 counts as 1", [](Activity& a) {
             a.results.timedRun = 1;
             a.scoring.scoringMode = 2;
             a.scoring.passThreshold = 24;
             // The length is a divisor, so 0 must be raised to 1 first, which gives 24 / 1 = 24.
             a.GetMelodyDescription()->length = 0;
         },
         "Question 1 of 24"},
        {"another scoring mode gives no total", [](Activity& a) {
             a.results.timedRun = 1;
             // With no way to work out a total the line ends after "of", trailing space included.
             a.scoring.scoringMode = 0;
             a.scoring.passThreshold = 24;
         },
         "Question 1 of "},
        {"no points yet", [](Activity& a) { a.scoring.passThreshold = 50; }, "Points: 0 Next milestone: 50"},
        {"on a milestone", [](Activity& a) { a.scoring.passThreshold = 50; a.scoring.levelPoints = 50; },
         "Points: 50 Next milestone: 100"},
        {"just below", [](Activity& a) { a.scoring.passThreshold = 50; a.scoring.levelPoints = 49; },
         "Points: 49 Next milestone: 50"},
        {"a list activity has no milestone", [](Activity& a) {
             a.scoring.passThreshold = 50;
             a.scoring.levelPoints = 49;
             // List mode drops only the milestone; the points stay.
             a.songs.exampleListMode = 2;
         },
         "Points: 49"},
        {"points remaining in the section", [](Activity& a) {
             a.scoring.passThreshold = 50;
             // The first value is the kind of condition and the second the points it asks for;
             // none are earned yet, so all 30 remain.
             a.exercise.advanceCondition = AdvanceCondition{9, 30, 0, 0, 0, 0};
         },
         "Points remaining to complete this section: 30"},
        {"questions remaining in the section", [](Activity& a) {
             a.scoring.passThreshold = 50;
             a.exercise.advanceCondition = AdvanceCondition{11, 0, 0, 7, 0, 7};
             // 7 questions asked for less 3 answered leaves 4.
             a.exercise.problemsAnswered = 3;
         },
         "Questions remaining in this section: 4"},
        {"consecutive corrects", [](Activity& a) {
             a.scoring.passThreshold = 50;
             a.exercise.advanceCondition = AdvanceCondition{2, 0, 100, 3, 0, 3};
         },
         "Consecutive corrects needed to complete section: 3"},
        {"the section's condition from the list", [](Activity& a) {
             a.scoring.passThreshold = 50;
             // A decoy: the activity's own condition must give way to the record of the current
             // subactivity, or the line would not show 5.
             a.exercise.advanceCondition = AdvanceCondition{1, 99, 0, 0, 0, 0};
             a.exercise.subactivityList = new SubactivityList(&a);
             SubactivityRecord record;
             record.advanceCondition = AdvanceCondition{3, 0, 0, 5, 0, 5};
             a.exercise.subactivityList->AddRecord(record, 100);
             a.exercise.currentSubactivity = 1;
         },
         "Questions remaining in this section: 5"},
        {"a kind without a line", [](Activity& a) {
             a.scoring.passThreshold = 50;
             // An unmet condition of a kind without a text leaves the line empty; it doesn't fall
             // back to the points.
             a.exercise.advanceCondition = AdvanceCondition{5, 30, 0, 0, 0, 0};
         },
         ""},
        {"a met condition brings the points back", [](Activity& a) {
             a.scoring.passThreshold = 50;
             a.scoring.levelPoints = 10;
             a.exercise.advanceCondition = AdvanceCondition{9, 30, 0, 0, 0, 0};
             // The same condition as in the row with 30 points remaining; once done it no longer
             // hides the points line.
             a.exercise.advanceDone = 1;
         },
         "Points: 10 Next milestone: 50"},
        {"practice mode", [](Activity& a) { a.scoring.passThreshold = 50; a.exercise.practiceMode = 1; }, ""},
        {"no threshold", [](Activity& a) { a.scoring.levelPoints = 5; }, ""},
        {"a negative threshold", [](Activity& a) { a.scoring.passThreshold = -10; a.scoring.levelPoints = 5; }, ""},
    };
    for (const Case& c : cases) {
        Activity activity;
        // Old text, so that the rows with an empty line prove it is cleared and not merely never
        // set.
        activity.timers.progressMessage = L"Exam is completed";
        c.setup(activity);
        bridge.ClearCalls();
        activity.BuildProgressText();
        // The empty message comes first in each row; for an empty line it is also the only one.
        std::vector<std::string> expected = {""};
        if (!c.line.empty())
            expected.push_back(c.line);
        std::vector<std::string> shown;
        for (const TestSupport::BridgeCall& call : bridge.CallsTo("SetProgressMessage"))
            shown.push_back(call.args.at(0));
        EXPECT_EQ(shown, expected) << c.what;
        // Widening character by character works because the expected lines are plain ASCII.
        EXPECT_EQ(activity.timers.progressMessage, std::wstring(c.line.begin(), c.line.end())) << c.what;
    }
}
