// The expected performance of an example, what follows the end of a
// playback, the playback display flags, the results hand-off and the
// challenge button.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "files/FileHandler.h"
#include "framework/events/EventTable.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestClock.h"

#include "students/StudentReport.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// Runs an Activity through its performance methods and reads the outcome from its exercise,
// results and timers fields and from the calls the recording hub took down. The fixture shares one
// song between the test and the activity, with a manual clock and a headless hub declared first so
// that they outlive the activity. A typical test writes a short score, sets the mode fields by
// hand, then calls PrepareExpectedEvents, OnPlaybackEnded or UpdateStudentReport. The mode fields
// must be set before the call, as the calls read them then.
struct ActivityPerformance : ::testing::Test {
    TestSupport::InstalledManualClock clock;
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Activity activity;
    Song* song = new Song;
    Staff* staff = new Staff(song);

    ActivityPerformance()
    {
        song->AppendStaff(staff);
        // The millisecond values in the tests rest on this tempo: an eighth is 500, three tied
        // quarters are 3000.
        song->SetTempoPeriod(1000); // q = 1000 ms
        activity.songs.song = song;
        activity.identity.activityType = 9;
    }
    // The listener table is reached through static calls, so entries left there would outlive this
    // activity and reach into the next test.
    ~ActivityPerformance() override
    {
        activity.Stop();
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // Returns the items in score order with the clef and the time signature in front, so the first
    // note or rest is at index 2. The layout is redone here; a test that edits an item afterwards
    // has to mark the song as changed itself.
    std::vector<StaffItem*> Write(const std::string& script)
    {
        std::vector<StaffItem*> items = TestSupport::WriteScore(*staff, script);
        song->RelayoutAll();
        return items;
    }
    // Takes a pointer to member, so one field of the whole expected list can be compared with a
    // single vector, which checks the length of the list too.
    std::vector<uint32_t> Field(uint32_t ExpectedEvent::*field) const
    {
        std::vector<uint32_t> values;
        for (const std::unique_ptr<ExpectedEvent>& event : activity.exercise.expectedEvents)
            values.push_back((*event).*field);
        return values;
    }
};

} // namespace

TEST_F(ActivityPerformance, TimingToleranceFollowsTheInputTimingMode)
{
    // The rest stands second because leading rests are skipped and would leave no record to look
    // at.
    Write("clef 4/4 q@180 -q q@188 q@196 |");
    struct Case {
        uint16_t mode;
        // At 1000 ms a quarter, 416 is five twelfths of it, 125 an eighth and 166 a sixth, with
        // fractions dropped.
        uint32_t note;
    } cases[] = {{4, 416}, {6, 125}, {5, 166}, {0, 166}};
    for (const Case& c : cases) {
        activity.exercise.inputTimingMode = c.mode;
        // Builds the list anew on each pass; four values after the second pass show that the
        // earlier records were dropped.
        activity.PrepareExpectedEvents();
        // The doubling comes after the fraction is dropped: mode 5 gives the rest 2 * 166 = 332,
        // not 333.
        EXPECT_EQ(Field(&ExpectedEvent::tolerance), (std::vector<uint32_t>{c.note, 2 * c.note, c.note, c.note}))
            << "mode " << c.mode << ": rests get twice the notes' tolerance";
    }
}

TEST_F(ActivityPerformance, TupletNotesGetASixthOfAQuarterInEveryMode)
{
    std::vector<StaffItem*> items = Write("clef 4/4 q@180 q@188 h@196 |");
    // Items 0 and 1 are the clef and the meter, so item 3 is the second note, which becomes
    // expected event 1.
    items[3]->SetTupletRatio(RhythmWord{3, 2});
    song->MarkChanged();
    for (uint16_t mode : {4, 6, 5}) {
        activity.exercise.inputTimingMode = mode;
        activity.PrepareExpectedEvents();
        ASSERT_EQ(activity.exercise.expectedEvents.size(), 3u);
        // Modes 4 and 6 would give a plain note 416 and 125; the tuplet ratio overrides both with
        // 1000 / 6 = 166.
        EXPECT_EQ(activity.exercise.expectedEvents[1]->tolerance, 166u) << mode;
    }
}

TEST_F(ActivityPerformance, LeadingRestsAreSkippedAndTheFirstGapIsZero)
{
    Write("clef 4/4 -q -q e@180 e@188 q@196 |");
    activity.PrepareExpectedEvents();
    EXPECT_EQ(Field(&ExpectedEvent::kind), (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_EQ(Field(&ExpectedEvent::expectedPitch), (std::vector<uint32_t>{180, 188, 196}));
    // The notes start at 2000, 2500 and 3000 ms. Gaps run from one start to the next, and the
    // first is 0 rather than the 2000 ms of the skipped rests.
    EXPECT_EQ(Field(&ExpectedEvent::expectedGap), (std::vector<uint32_t>{0, 500, 500}));
    // The offset is how far a note starts past its beat: the second eighth, at 2500, lies 500
    // after beat three.
    EXPECT_EQ(Field(&ExpectedEvent::expectedOffset), (std::vector<uint32_t>{0, 500, 0}));
    EXPECT_EQ(Field(&ExpectedEvent::expectedDuration), (std::vector<uint32_t>{500, 500, 1000}));
    // The two leading rests are left out of this count as well, unlike a rest between notes.
    EXPECT_EQ(activity.exercise.expectedNoteCount, 3u);
    EXPECT_EQ(activity.exercise.currentEventIndex, 0u);
    EXPECT_EQ(activity.exercise.expectedEvents[0]->ownerStaff, staff);
    EXPECT_NE(activity.exercise.expectedEvents[0]->noteItem, nullptr);
    EXPECT_EQ(activity.exercise.expectedEvents[0]->enteredPitch, 0u);
}

TEST_F(ActivityPerformance, TiedNotesMakeOneExpectedNote)
{
    std::vector<StaffItem*> notes = Write("clef 4/4 q@180 q@180 q@180 q@188 |");
    // A tie is set at both ends, forward on the earlier note and backward on the later one; the
    // middle note of the three carries both marks.
    notes[2]->SetTieForward();
    notes[3]->SetTiedBackward(true);
    notes[3]->SetTieForward();
    notes[4]->SetTiedBackward(true);
    song->MarkChanged();
    activity.PrepareExpectedEvents();
    // The three tied quarters add up to 3 * 1000 in one record, and the note at 188 keeps its own
    // 1000.
    EXPECT_EQ(Field(&ExpectedEvent::expectedDuration), (std::vector<uint32_t>{3000, 1000}));
    // The second gap is measured from the start of the tied group, not from its last written note.
    EXPECT_EQ(Field(&ExpectedEvent::expectedGap), (std::vector<uint32_t>{0, 3000}));
    EXPECT_EQ(activity.exercise.expectedNoteCount, 2u);
}

TEST_F(ActivityPerformance, OnlyActivityTypesEightToTwelveGetRestRecords)
{
    Write("clef 4/4 q@180 q@188 -q q@196 |");
    activity.exercise.pointsPerNote = 5;
    struct Case {
        uint16_t type;
        // Types 8 and 12 are the two ends of the range, 5 and 13 lie outside it. The score has
        // three notes and one rest, so 4 records mean that the rest got one.
        size_t records;
    } cases[] = {{5, 3}, {9, 4}, {8, 4}, {12, 4}, {13, 3}};
    for (const Case& c : cases) {
        activity.identity.activityType = c.type;
        activity.PrepareExpectedEvents();
        EXPECT_EQ(activity.exercise.expectedEvents.size(), c.records) << c.type;
        // This count can be larger than the list: types 5 and 13 have 3 records but count 4, so it
        // can't serve as the list's size.
        EXPECT_EQ(activity.exercise.expectedNoteCount, 4u) << "rests count in every type";
        // 3 notes * 5 points = 15; the rest adds nothing even where it has a record.
        EXPECT_EQ(activity.results.possiblePoints, 15u) << "three scoring notes";
    }
}

TEST_F(ActivityPerformance, OnlyTheActiveStaffIsExpectedAndTheOthersSoundAgain)
{
    Write("clef 4/4 q@180 q@188 |");
    Staff* other = song->AddStaff(0);
    TestSupport::WriteScore(*other, "clef 4/4 h@100 |");
    // Named outright, so the result doesn't hang on which staff is active after one was added.
    song->SetActiveStaff(staff);
    song->RelayoutAll();
    activity.PrepareExpectedEvents();
    EXPECT_EQ(Field(&ExpectedEvent::expectedPitch), (std::vector<uint32_t>{180, 188}));
    EXPECT_EQ(other->soundOn, 1);
    EXPECT_EQ(song->changed, 1) << "the play record is built again for the performance";
}

TEST_F(ActivityPerformance, NothingToPerformLeavesTheListEmpty)
{
    Write("clef 4/4 -q -q |");
    // A leftover record, so that an empty list proves the call clears it even when the score has
    // only rests.
    activity.exercise.expectedEvents.push_back(std::make_unique<ExpectedEvent>());
    activity.PrepareExpectedEvents();
    EXPECT_TRUE(activity.exercise.expectedEvents.empty());
    EXPECT_EQ(activity.exercise.expectedNoteCount, 0u);
    activity.songs.song = nullptr;
    // With no song the call must still return and leave the count at 0.
    activity.PrepareExpectedEvents();
    EXPECT_EQ(activity.exercise.expectedNoteCount, 0u);
    // The activity gets its song back before the destructor calls Stop on it.
    activity.songs.song = song;
}

TEST_F(ActivityPerformance, TheEndOfPlaybackGoesOnByTheAfterPlayAction)
{
    struct Case {
        // Actions 1 and 9 are used up and fall back to 0, while 3, 4, 5 and 105 stay set. Action 9
        // stands for a value without a handler: it queues nothing and is still cleared.
        uint32_t action;
        std::vector<uint32_t> queued;
        uint32_t actionAfter;
        bool choiceBoxes;
    } cases[] = {
        {1, {Activity::kTaskNextExample}, 0, false},
        {3, {}, 3, false},
        {105, {}, 105, false},
        {4, {Activity::kTaskEvaluate}, 4, false},
        {5, {}, 5, true},
        {9, {}, 0, false},
    };
    for (const Case& c : cases) {
        bridge.ClearCalls();
        // The rows share one activity, so tasks queued by the row before would otherwise show up
        // in this row's list.
        activity.StopPendingTasks();
        activity.exercise.performanceMode = 2;
        // Set again for each row because the end of playback clears it, and without it the action
        // would not be looked at.
        activity.exercise.performanceRunning = 1;
        activity.exercise.afterPlayAction = c.action;
        activity.OnPlaybackEnded();
        EXPECT_EQ(activity.timers.pendingTasks, c.queued) << c.action;
        EXPECT_EQ(activity.exercise.afterPlayAction, c.actionAfter) << c.action;
        EXPECT_EQ(bridge.CountOf("ShowChoiceBoxes"), c.choiceBoxes ? 1u : 0u) << c.action;
        EXPECT_EQ(activity.exercise.performanceRunning, 0);
        EXPECT_EQ(song->playback.playStartCode, 30000);
    }
    // Action 4 queued an evaluation in the table above; with the answered flag set, the same call
    // queues nothing.
    activity.exercise.answered = 1;
    activity.StopPendingTasks();
    activity.exercise.performanceRunning = 1;
    activity.exercise.afterPlayAction = 4;
    activity.OnPlaybackEnded();
    EXPECT_TRUE(activity.timers.pendingTasks.empty()) << "an answered example is not evaluated again";
}

TEST_F(ActivityPerformance, ActionTwoReplaysTheExampleOneSecondLaterOnce)
{
    activity.exercise.performanceRunning = 1;
    activity.exercise.afterPlayAction = 2;
    activity.OnPlaybackEnded();
    // Cleared at the first end, so the replay can't set off another replay when it ends in its
    // turn.
    EXPECT_EQ(activity.exercise.afterPlayAction, 0u);
    EXPECT_TRUE(headless.hub().getDelayedTaskTimer()->IsRunning());
    activity.exercise.performanceRunning = 1;
    activity.OnPlaybackEnded();
    // The first timer is still running from the first call, so the check for a second replay looks
    // at the other timer.
    EXPECT_FALSE(headless.hub().getDelayedTaskTimer2()->IsRunning()) << "used once";
}

TEST_F(ActivityPerformance, WithoutARunningPerformanceOnlyTheDisplayIsReset)
{
    activity.timers.savedMetronomeState = 1;
    activity.exercise.afterPlayAction = 1;
    // The pointer is not a real item; this holds only as long as OnPlaybackEnded overwrites the
    // mark without reading through it.
    song->playback.positionMarkerItem = reinterpret_cast<StaffItem*>(song); // any non-null mark
    activity.OnPlaybackEnded();
    EXPECT_EQ(bridge.CallsTo("SetMetronomeState")[0].args[0], "true");
    EXPECT_EQ(bridge.CallsTo("SetPlayButtonHidden")[0].args[0], "false");
    EXPECT_EQ(song->playback.positionMarkerItem, nullptr);
    // The action survives because no performance was running: 1 would otherwise have queued the
    // next example and gone back to 0.
    EXPECT_EQ(activity.exercise.afterPlayAction, 1u);
    EXPECT_TRUE(activity.timers.pendingTasks.empty());
}

TEST_F(ActivityPerformance, ModeSevenPlaysTheExampleThenTheStudentsPass)
{
    Write("clef 4/4 q@180 q@188 |");
    activity.exercise.performanceMode = 7;
    activity.exercise.performanceRunning = 1;
    // Input 0 marks the pass in which the example plays; its end switches this to 1 and starts the
    // student's pass.
    activity.exercise.performanceInput = 0;
    // Held over the first end and carried out only at the second, when the student has finished.
    activity.exercise.afterPlayAction = 4;
    activity.OnPlaybackEnded();
    EXPECT_EQ(activity.exercise.performanceRunning, 1) << "the student's pass starts at once";
    EXPECT_EQ(activity.exercise.performanceInput, 1);
    EXPECT_EQ(activity.exercise.passRunning, 1);
    EXPECT_EQ(activity.exercise.expectedEvents.size(), 2u);
    EXPECT_TRUE(activity.timers.pendingTasks.empty()) << "nothing is evaluated after the first pass";

    activity.OnPlaybackEnded();
    EXPECT_EQ(activity.timers.pendingTasks, (std::vector<uint32_t>{Activity::kTaskEvaluate}));
    EXPECT_EQ(activity.exercise.performanceRunning, 0);
    // The index has moved past both records, so it equals the size of the list and no note is
    // awaited.
    EXPECT_EQ(activity.exercise.currentEventIndex, 2u) << "the student's pass is over";
}

TEST_F(ActivityPerformance, ModesSixAndEightOfferTappingAgainWhenNothingWasPlayed)
{
    Write("clef 4/4 q@180 q@188 |");
    for (uint16_t mode : {6, 8}) {
        activity.StopPendingTasks();
        bridge.ClearCalls();
        activity.exercise.performanceMode = mode;
        activity.exercise.performanceRunning = 1;
        // Reset for each mode, since the second half of the loop leaves it at 1 and the tapping
        // offer depends on 0.
        activity.exercise.performanceInput = 0;
        activity.OnPlaybackEnded();
        EXPECT_EQ(activity.exercise.performanceRunning, 1) << mode;
        EXPECT_EQ(activity.exercise.passRunning, 1) << mode;
        EXPECT_TRUE(activity.timers.pendingTasks.empty()) << mode;
        EXPECT_EQ(bridge.CountOf("ShowSmallMessage"), 1u) << "the tapping message of code 14";

        activity.exercise.performanceInput = 1;
        // In mode 2 action 3 queues nothing, so the evaluation here comes from the mode and the
        // input, not from the action.
        activity.exercise.afterPlayAction = 3;
        activity.OnPlaybackEnded();
        EXPECT_EQ(activity.timers.pendingTasks, (std::vector<uint32_t>{Activity::kTaskEvaluate})) << mode;
    }
}

TEST_F(ActivityPerformance, TheChosenStaffSoundsAndTheChosenBoxIsMuted)
{
    staff->SetYPosition(100);
    Staff* lower = song->AddStaff(0);
    lower->SetYPosition(300);
    activity.identity.activityType = 33;
    activity.answerBoxes.answerSelector = 2;
    // The box number counts from 0, so 1 picks the second staff, at height 300.
    activity.answerBoxes.chosenBox = 1;
    // Switched off first, so that the 1 found afterwards can only come from SoundChosenStaff.
    lower->SetSoundOn(false);
    activity.SoundChosenStaff();
    EXPECT_EQ(activity.exercise.chosenStaff, lower);
    EXPECT_EQ(lower->soundOn, 1);
    EXPECT_EQ(staff->soundOn, 0);
    ASSERT_EQ(bridge.CallsTo("SetNotationStaffY").size(), 1u);
    // Recorded arguments are text, hence to_string. Without system heights the value is 250 + 100
    // - 91 = 259; otherwise the first system's height replaces the 250.
    EXPECT_EQ(bridge.CallsTo("SetNotationStaffY")[0].args[0], std::to_string(song->layout.systemHeights.empty()
                                                                                  ? 250 + 100 - 91
                                                                                  : song->layout.systemHeights[0] + 100 - 91));
    activity.exercise.answered = 1;
    activity.SoundChosenStaff();
    EXPECT_EQ(song->playback.beatMarkerTarget, 1);
}

TEST_F(ActivityPerformance, PlayDisplayFlagsFromTheFourSettings)
{
    struct Case {
        uint16_t display, marking, option1, option2;
        uint16_t type;
        uint8_t answered;
        // The expected value is a set of bits. Activity type and answered state are inputs besides
        // the four settings, and a display mode outside the handled ones, such as 9, gives 0.
        uint16_t flags;
    } cases[] = {
        {1, 2, 8, 8, 9, 0, 0x0005},  // the defaults
        {4, 1, 2, 1, 9, 0, 0x810F},
        {3, 0, 6, 6, 9, 1, 0x2086},
        {3, 3, 0, 0, 35, 1, 0x0006},
        {2, 3, 0, 0, 9, 0, 0x0000},
        {4, 2, 0, 0, 9, 0, 0x8005},
        {9, 0, 0, 0, 9, 0, 0x0000},
    };
    for (const Case& c : cases) {
        activity.exercise.playDisplayMode = c.display;
        activity.exercise.playMarkingMode = c.marking;
        activity.exercise.playDisplayOption1 = c.option1;
        activity.exercise.playDisplayOption2 = c.option2;
        activity.identity.activityType = c.type;
        activity.exercise.answered = c.answered;
        // Replaces the flags instead of adding to them: the fifth row expects 0 right after a row
        // that left 0x0006.
        activity.ApplyPlayDisplayFlags();
        EXPECT_EQ(song->playback.playDisplayFlags, c.flags) << c.display << " " << c.marking << " " << c.option1;
    }
}

TEST_F(ActivityPerformance, TheChallengeButtonByActivity)
{
    struct Case {
        uint32_t id;
        bool hide;
        // No call at all differs from a call that hides: the last activity leaves both the button
        // and the shown flag alone.
        int calls;
        bool hidden;
        uint8_t shown;
    } cases[] = {
        {0xD2DC4015, false, 1, false, 1},
        {0xD2DC4015, true, 1, true, 0},
        {0x01589834, false, 1, true, 0},
        {0x3849206D, true, 0, false, 7},
    };
    for (const Case& c : cases) {
        bridge.ClearCalls();
        activity.identity.activityId = c.id;
        // Neither 0 nor 1, so a flag that was left untouched can be told from one that was
        // written.
        activity.exercise.challengeShown = 7;
        activity.UpdateChallengeButton(c.hide);
        // Stops the test on a wrong count, because the first call is read by index next.
        ASSERT_EQ(bridge.CallsTo("SetChallengeButtonHidden").size(), static_cast<size_t>(c.calls)) << std::hex << c.id;
        if (c.calls) {
            EXPECT_EQ(bridge.CallsTo("SetChallengeButtonHidden")[0].args[0], c.hidden ? "true" : "false");
        }
        EXPECT_EQ(activity.exercise.challengeShown, c.shown);
    }
}

namespace {
// Stands in for the disk: it keeps the path, drops the bytes and reports success.
struct WritingHandler : FileHandler {
    std::vector<std::string> writes;
    bool WriteFile(const std::string& path, const std::vector<uint8_t>&) override
    {
        writes.push_back(path);
        return true;
    }
};
// Reading fails in each format; only the song's own format writes anything, a single byte, so
// there is content to pass to the file handler.
struct OneByteWriter : SongFileFormats {
    SongReadOutcome ReadFromData(Song&, const std::vector<uint8_t>&, Activity*) override { return SongReadOutcome::Failed({}); }
    SongReadOutcome ReadLegacyData(Song&, const std::vector<uint8_t>&) override { return SongReadOutcome::Failed({}); }
    SongReadOutcome ImportABC(Song&, const std::vector<uint8_t>&) override { return SongReadOutcome::Failed({}); }
    SongReadOutcome ImportMIDIFile(Song&, const std::vector<uint8_t>&) override { return SongReadOutcome::Failed({}); }
    SongReadOutcome ImportMusicXML(Song&, const std::vector<uint8_t>&) override { return SongReadOutcome::Failed({}); }
    std::vector<uint8_t> WriteToData(Song&) override { return {1}; }
    std::vector<uint8_t> WriteMusicXML(Song&) override { return {}; }
};
} // namespace

TEST_F(ActivityPerformance, ResultsNeverWriteTheUsersFileBehindTheirBack)
{
    WritingHandler handler;
    bridge.setFileHandler(&handler);
    OneByteWriter writer;
    ScopedSongFileFormats installed(&writer);
    bridge.setStudentReport(new StudentReport);
    bridge.Script("TitleIsFileName", true);
    song->document.fileURL = L"/music/Mine.mv4";
    song->unsaved = 1;
    Song other;
    other.document.fileURL = L"/music/Other.mv4";
    // A decoy: if the report saved the handler's current song rather than the activity's, the path
    // would be Other.mv4.
    handler.currentSong = &other;

    // The document activity, the user chose "Don't save": nothing is written.
    activity.identity.activityId = Activity::kSongwritingActivityId;
    activity.results.bestPoints = 9;
    activity.UpdateStudentReport(true);
    EXPECT_TRUE(handler.writes.empty());
    // The points still reach the song in memory, although nothing went to the file.
    EXPECT_EQ(song->document.savedPoints, 9);

    // An exercise writes its own song to its own file, never another.
    activity.identity.activityId = 0x0ABC;
    activity.UpdateStudentReport(false);
    // The list was empty before this call, so the one path in it belongs to the exercise.
    EXPECT_EQ(handler.writes, (std::vector<std::string>{"/music/Mine.mv4"}));

    // The hub lives in the fixture and outlasts the local handler, so the pointer must be taken
    // out before this function returns.
    bridge.setStudentReport(nullptr);
    bridge.setFileHandler(nullptr);
}

TEST_F(ActivityPerformance, WithoutAStudentRecordTimesAreCountedAndNothingStored)
{
    activity.results.points = -4;
    activity.results.deductions = 1;
    GetCurrentDateTime(activity.results.startTime);
    activity.results.levelStartTime = activity.results.exampleStartTime = activity.results.startTime;
    activity.UpdateStudentReport(false);
    // Points less deductions: -4 - 1 = -5, with no floor at zero.
    EXPECT_EQ(activity.results.runPoints, -5);
    EXPECT_EQ(activity.results.points, -4) << "points are floored only for the record";
    EXPECT_EQ(activity.results.runSeconds, 0u);
    EXPECT_EQ(song->document.savedPoints, 0);

    // A clock set back counts no time.
    activity.results.startTime.year = 2100;
    activity.UpdateStudentReport(false);
    EXPECT_EQ(activity.results.runSeconds, 0u);

    activity.songs.exampleListMode = 2;
    for (uint32_t best : {3u, 4u}) {
        auto entry = std::make_unique<ExampleEntry>();
        entry->bestPoints = best;
        activity.songs.exampleList.push_back(std::move(entry));
    }
    activity.UpdateStudentReport(false);
    // In list mode the points are the sum of the entries' best points, 3 + 4, and replace the -4
    // from before.
    EXPECT_EQ(activity.results.points, 7);

    activity.identity.activityId = 0x3849206E;
    activity.results.points = 1;
    activity.UpdateStudentReport(false);
    // The list is still in place, so going on would have set the points to 7 again.
    EXPECT_EQ(activity.results.points, 1) << "this activity reports nothing";
}

TEST_F(ActivityPerformance, EachHandOffAddsOnlyTheTimeSinceTheLastOne)
{
    // The run, its level and its example began a year ago.
    DateTime yearAgo;
    GetCurrentDateTime(yearAgo);
    --yearAgo.year;
    activity.results.startTime = activity.results.levelStartTime = activity.results.exampleStartTime = yearAgo;
    activity.results.lastReportTime = activity.results.lastUpdateTime = yearAgo;
    // Seconds from earlier runs are a base for the activity's total only; the run, level and
    // example counts start without them.
    activity.results.activitySecondsAtLoad = 100; // before this run
    activity.UpdateStudentReport(false);
    const uint32_t year = activity.results.runSeconds;
    // Makes sure the span is large, so that counting it twice would break the small limits checked
    // below.
    ASSERT_GT(year, 300u * 86400);
    EXPECT_EQ(activity.results.activitySeconds, 100 + year);
    EXPECT_EQ(activity.results.levelSeconds, year);
    EXPECT_EQ(activity.results.exampleSeconds, year);
    // No time passes to speak of before the next hand-off.
    activity.UpdateStudentReport(false);
    // The first call moved the time of the last hand-off on to now. The 2 allows for seconds
    // passing while the test runs; adding the whole span again would give about 100 + 2 * year.
    EXPECT_LE(activity.results.activitySeconds, 100 + year + 2);
    EXPECT_LE(activity.results.levelSeconds, year + 2);
    EXPECT_LE(activity.results.exampleSeconds, year + 2);
    EXPECT_GE(activity.results.runSeconds, year) << "the run's own seconds are still the whole run";
}
