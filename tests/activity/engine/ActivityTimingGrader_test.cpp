// The timing grader: starts and lengths of a performance against the
// example's notes, with its marks, counts, points and circumstance bits.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {
// These tests feed a scripted performance to an Activity and check what GradePerformanceTiming
// leaves behind. Perform turns the played starts and lengths into expected events, clears the two
// circumstance words and calls the grader. The tests then read the marks on the notes, the points
// and deductions in activity.results, the counts in activity.exercise, and the bits through C3 and
// C4. The notes come from one staff that the fixture builds, and a second Perform in a test resets
// the marks of just the notes it plays.
constexpr uint16_t kInTime = 0x01;
constexpr uint16_t kEarly = 0x04;
constexpr uint16_t kLate = 0x08;
constexpr uint16_t kLength = 0x10;
constexpr uint16_t kTooLong = 0x20;
constexpr uint16_t kWrong = 0x40;

// What the student played for one expected note: start and length in ms,
// and the marks the input handling gave the note.
struct Played {
    // A first note may start at 0, so a note that was not played is given as start 0, length 0 and
    // no marks.
    uint64_t start;
    uint32_t length;
    uint16_t marks;
};

struct TimingGrader : ::testing::Test {
    TestSupport::InstalledManualClock clock;
    RecordingHub bridge;
    // The set-up takes the hub by reference, so bridge must be declared before it. Members are
    // destroyed in reverse order, so the activity goes first, while the hub and the clock still
    // exist.
    HeadlessSetUp headless{bridge};
    Activity activity;
    Song* song = new Song;
    std::vector<StaffItem*> notes;

    TimingGrader()
    {
        // One measure of four quarter notes. Perform indexes notes without a check, so a
        // performance may hold four entries at most.
        Staff* staff = TestSupport::AppendScoredStaff(*song, "lock clef 4/4 q@180 q@188 q@196 q@203 |", 0);
        for (StaffItem* note = staff->FirstNote(); note; note = note->GetNextNote())
            notes.push_back(note);
        activity.songs.song = song;
        activity.identity.activityType = 11;
        activity.exercise.pointsPerItem = 1;
        // With one point for an item and one for either penalty, points and deductions can be read
        // directly as counts of notes and errors.
        activity.scoring.errorPenalty = 1;
        activity.scoring.secondaryErrorPenalty = 1;
        // In mode 2 each expected note earns its own points; mode 1 gives one award for the whole
        // example.
        activity.scoring.scoringMode = 2;
    }
    ~TimingGrader() override
    {
        activity.Stop();
        // The listener table is reached by static calls and outlives the fixture, so listeners
        // left in it would carry over into the next test.
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // Expected notes 400 ms apart and 400 ms long with a 100 ms margin.
    void Perform(const std::vector<Played>& played, uint32_t expectedLength = 400)
    {
        // Dropping the old events lets one test call Perform more than once.
        activity.exercise.expectedEvents.clear();
        for (size_t i = 0; i < played.size(); ++i) {
            auto event = std::make_unique<ExpectedEvent>();
            event->kind = ExpectedEvent::kNote;
            // A gap is counted from the event before, so the first is 0 and the expected starts
            // are 0, 400, 800 and 1200.
            event->expectedGap = i == 0 ? 0 : 400;
            event->expectedDuration = expectedLength;
            event->tolerance = 100;
            event->inputTime = played[i].start;
            event->heldTime = played[i].length;
            event->noteItem = notes[i];
            // SetMark replaces the whole markBits value, which removes what an earlier grading
            // left on this note.
            notes[i]->SetMark(&StaffItemMarks::markBits, played[i].marks);
            activity.exercise.expectedEvents.push_back(std::move(event));
        }
        // An index equal to the number of events means that the performance ran to its end.
        activity.exercise.currentEventIndex = static_cast<uint32_t>(played.size());
        // The grader's bits are read from these words afterwards, so they must start empty for
        // each performance.
        activity.exercise.c3Word = 0;
        activity.exercise.c4Word = 0;
        activity.GradePerformanceTiming();
    }
    uint32_t C3() const { return activity.exercise.c3Word; }
    uint32_t C4() const { return activity.exercise.c4Word; }
};
} // namespace

TEST_F(TimingGrader, AShiftedPassageCountsOneError)
{
    // The second note comes 550 ms after the first, 150 past the expected 400 and so outside the
    // margin of 100. The third comes 400 ms after the second and counts as in time, although it is
    // also 150 ms behind the absolute plan.
    Perform({{0, 380, kInTime}, {550, 380, 0}, {950, 380, kInTime}, {1350, 380, kInTime}});
    EXPECT_EQ(notes[1]->Marks().markBits & (kLate | kInTime), kLate);
    EXPECT_EQ(notes[2]->Marks().markBits & (kLate | kInTime), kInTime) << "it met its neighbour";
    EXPECT_EQ(activity.results.possiblePoints, 4u);
    EXPECT_EQ(activity.results.examplePoints, 3);
    EXPECT_EQ(activity.results.deductions, 1);
    EXPECT_EQ(activity.exercise.wrongNoteCount, 1u);
    EXPECT_TRUE(C4() & kC4StartTimeErrorsFound);
    EXPECT_FALSE(C4() & kC4AnswerHasNoError);
}

TEST_F(TimingGrader, AnEarlyNoteIsMarkedEarly)
{
    // A gap of 250 is 150 ms short of 400, again past the margin, so one of the two notes earns
    // its point.
    Perform({{0, 380, kInTime}, {250, 380, 0}});
    EXPECT_EQ(notes[1]->Marks().markBits & (kEarly | kLate | kInTime), kEarly);
    EXPECT_EQ(activity.results.examplePoints, 1);
}

TEST_F(TimingGrader, ANoteNotPlayedIsMissing)
{
    // The secondary penalty is 2 and the error penalty stays 1, so a deduction of 2 shows which
    // was used; both together would give 3.
    activity.scoring.secondaryErrorPenalty = 2;
    // The third note starts 800 ms after the first, which is two gaps of 400. The hole between
    // them must not make it late.
    Perform({{0, 380, kInTime}, {0, 0, 0}, {800, 380, kInTime}});
    EXPECT_TRUE(notes[1]->Marks().markBits & kWrong);
    EXPECT_EQ(activity.exercise.missingCount, 1u);
    EXPECT_TRUE(C4() & kC4AnswerIsIncomplete);
    EXPECT_EQ(activity.results.deductions, 2) << "the secondary penalty only";
    EXPECT_FALSE(C4() & kC4StartTimeErrorsFound);
}

TEST_F(TimingGrader, ShortNotesByTheStrictSwitch)
{
    struct Case {
        uint16_t strict;
        bool lengthMark;
        int32_t penalty;
        uint32_t errors;
        bool noError;
        bool perfect;
    } cases[] = {
        {0, false, 0, 0, true, true},
        {1, true, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        activity.scoring.scoringSwitch8 = c.strict;
        // The second note is held 150 of 400 ms. Without the strict switch this sets the duration
        // bits but costs nothing, and the score stays perfect; with it the note is marked and one
        // point is deducted.
        Perform({{0, 380, kInTime}, {400, 150, kInTime}});
        EXPECT_EQ((notes[1]->Marks().markBits & kLength) != 0, c.lengthMark) << c.strict;
        EXPECT_TRUE(C4() & kC4DurationErrorsFound);
        EXPECT_EQ(activity.results.deductions, c.penalty) << c.strict;
        EXPECT_EQ(activity.exercise.wrongNoteCount, c.errors) << c.strict;
        EXPECT_EQ((C4() & kC4AnswerHasNoError) != 0, c.noError) << c.strict;
        EXPECT_EQ((C3() & kC3PerfectScoreForProblem) != 0, c.perfect) << c.strict;
        EXPECT_TRUE(C3() & kC3OnlyErrorsWereDuration) << c.strict;
    }
}

TEST_F(TimingGrader, LongNotesCostOnlyWhenStrictAndNotLast)
{
    activity.scoring.scoringSwitch8 = 1;
    // Three notes are held beyond their 400 ms, but the last of them is exempt, which leaves a
    // count of 2.
    Perform({{0, 900, kInTime}, {400, 900, kInTime}, {800, 380, kInTime}, {1200, 2000, kInTime}});
    EXPECT_TRUE(notes[0]->Marks().markBits & kTooLong);
    EXPECT_TRUE(notes[1]->Marks().markBits & kTooLong);
    EXPECT_FALSE(notes[3]->Marks().markBits & kTooLong) << "the last note may be held";
    EXPECT_EQ(activity.exercise.durationErrorCount, 2u);

    activity.scoring.scoringSwitch8 = 0;
    // The Perform below resets two notes only; this loop clears the other two as well.
    for (StaffItem* note : notes)
        note->SetMark(&StaffItemMarks::markBits, 0);
    Perform({{0, 900, kInTime}, {400, 380, kInTime}});
    EXPECT_FALSE(notes[0]->Marks().markBits & kTooLong);
    EXPECT_EQ(activity.exercise.durationErrorCount, 0u);
}

TEST_F(TimingGrader, AVeryShortNoteIsJudgedByTheInputMarkOnly)
{
    Perform({{0, 20, kInTime}}, 20);
    EXPECT_FALSE(C4() & kC4DurationErrorsFound);
    // Here the input handling has already set kLength, and that mark is what brings the duration
    // bit.
    Perform({{0, 5, kInTime | kLength}}, 20);
    EXPECT_TRUE(C4() & kC4DurationErrorsFound);
}

TEST_F(TimingGrader, NothingPlayedMissesEveryNote)
{
    Perform({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    // Perform has graded with the index at 3. Grading again from 0 stands for a student who
    // stopped before the first note, and the count must be 3 again, not a sum over both gradings.
    activity.exercise.currentEventIndex = 0;
    activity.exercise.c3Word = 0;
    activity.GradePerformanceTiming();
    EXPECT_TRUE(C3() & kC3StudentEnteredNothing);
    EXPECT_EQ(activity.exercise.missingCount, 3u);
    EXPECT_EQ(activity.results.examplePoints, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(notes[i]->Marks().markBits & kWrong) << i;

    // No expected events: no counts, no timing error.
    activity.exercise.expectedEvents.clear();
    activity.exercise.c4Word = 0;
    activity.GradePerformanceTiming();
    EXPECT_TRUE(C4() & kC4AnswerHasNoError);
    EXPECT_EQ(activity.results.possiblePoints, 0u);
}

TEST_F(TimingGrader, OneAwardPerExampleCapsTheScore)
{
    activity.scoring.scoringMode = 1;
    // Three points for each of three notes would make 9; mode 1 keeps both the possible and the
    // earned points at 3.
    activity.exercise.pointsPerItem = 3;
    Perform({{0, 380, kInTime}, {400, 380, kInTime}, {800, 380, kInTime}});
    EXPECT_EQ(activity.results.possiblePoints, 3u);
    EXPECT_EQ(activity.results.examplePoints, 3) << "three notes in time earn one award";
}

TEST_F(TimingGrader, TheNumberedProblemCountsAsNewWhenPerfect)
{
    activity.identity.activityId = 0x173D0689;
    activity.cycle.questionNumber = 7;
    // The stored counter equals the question number, and the perfect performance moves it on to 8
    // and clears retry.
    activity.exercise.storedProblemCounter = 7;
    activity.exercise.retry = 1;
    Perform({{0, 380, kInTime}});
    EXPECT_EQ(activity.exercise.storedProblemCounter, 8);
    EXPECT_EQ(activity.exercise.retry, 0);
}

TEST_F(TimingGrader, ThePanelTempoKeepsItsLowSixteenBits)
{
    // 0x10258 has a bit above the low sixteen; masked, it leaves 0x0258, which is 600 ms.
    bridge.Script("GetTempoMSecsPerQNote", int32_t{0x10258});
    EXPECT_EQ(activity.GetPanelTempo(), 0x0258);
}
