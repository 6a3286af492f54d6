// The dispatcher's staff commands, its live performances and the tasks that
// hand a song to the file handler.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/FileHandler.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "playback/PlayRecord.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// A file handler whose save question notes the song and the follow-up.
struct AskingFileHandler : FileHandler {
    // The follow-up is stored next to the song because a test must see both what would be saved
    // and which task is meant to continue after the answer.
    std::vector<std::pair<Song*, uint32_t>> asked;
    // The question is only noted and never answered, so a task that asks stops there and the test
    // can look at the state it leaves. The handler's followUp is read at this moment, so it has to
    // be set before the question.
    void AskToSaveChanges(Song* song) override { asked.emplace_back(song, followUp); }
    // Doing nothing here keeps saving under a new name from writing a file during the tests.
    void SaveSongAs(Song*, const std::wstring&) override {}
};

// The activity is declared last and so destroyed first, while the handler, the headless set-up and
// the bridge it may still call are alive. The bridge comes before headless, which holds a
// reference to it.
class ActivityTasks : public ::testing::Test {
protected:
    ActivityTasks() { bridge.setFileHandler(&handler); }
    // Stopping comes first because the activity may still need the handler and its listeners. Only
    // then is the handler detached from the hub, and the static listener table is cleared so that
    // nothing carries over into the next test.
    ~ActivityTasks() override
    {
        activity.Stop();
        bridge.setFileHandler(nullptr);
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // The activity's song: two staves of two measures, the lower one active.
    Song& TwoStaffSong()
    {
        auto* song = new Song;
        // A song already held by the activity is replaced without being deleted. A test that calls
        // this in a loop therefore deletes its song and resets the pointer at the end of each
        // pass.
        activity.songs.song = song;
        // The last argument is the staff's vertical position. The tests use it to tell the staves
        // apart: 100 is the upper one, 200 the lower.
        TestSupport::AppendScoredStaff(*song, "clef key 4/4 q@188 q q q | h h |", 100);
        TestSupport::AppendScoredStaff(*song, "clef key 4/4 w | h h |", 200);
        return *song;
    }

    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    AskingFileHandler handler;
    Activity activity;
};

} // namespace

// Each row runs one command on a fresh song, so the rows do not build on each other. Removing the
// active staff at 200, for example, leaves one staff, and the upper one at 100 with its four
// quarters becomes active.
TEST_F(ActivityTasks, StaffCommandsEditTheSongUnderOneSnapshot)
{
    // A new staff lands at 300 and a duplicate at 290, and both become the active staff. The
    // snapshot column differs on purpose: erasing, reformatting and laying out the chords again
    // leave the undo count at 0, while the other commands add exactly one step.
    struct Case {
        uint32_t code;
        size_t staves;          // afterwards
        int32_t activeY;        // the active staff's y afterwards
        std::string active;     // the active staff's music afterwards
        int snapshots;
        const char* header;     // the header view is configured again
    } cases[] = {
        {Activity::kTaskAddStaff, 3, 300, "clef key 4/4", 1, "HeaderViewConfigure"},
        {Activity::kTaskDuplicateStaff, 3, 290, "clef key 4/4 w | h h |", 1, "HeaderViewConfigure"},
        {Activity::kTaskRemoveStaff, 1, 100, "clef key 4/4 q q q q | h h |", 1, "HeaderViewConfigure"},
        {Activity::kTaskRemoveBarlines, 2, 200, "clef key 4/4 w h h", 1, nullptr},
        {Activity::kTaskEraseStaff, 2, 200, "clef key 4/4", 0, nullptr},
        {Activity::kTaskReformatStaff, 2, 200, "clef key 4/4 w | h h |", 0, nullptr},
        {Activity::kTaskResetPositions, 2, 200, "clef key 4/4 w | h h |", 1, nullptr},
        {Activity::kTaskRelayoutChords, 2, 200, "clef key 4/4 w | h h |", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Song& song = TwoStaffSong();
        // The calls are cleared after the song is built, so the header count covers the command
        // alone.
        bridge.ClearCalls();
        EXPECT_EQ(activity.DoTask(c.code), TaskOutcome{});
        ASSERT_EQ(song.staves.size(), c.staves);
        Staff* active = song.GetActiveStaff();
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->yPosition, c.activeY);
        EXPECT_EQ(TestSupport::Describe(*active), c.active);
        // The song's idea of the active staff and the flag on the staff itself have to agree after
        // staves have been added or removed.
        EXPECT_EQ(active->flags & kStaffActive, kStaffActive);
        EXPECT_EQ(song.undo.undoCount, c.snapshots);
        // A null header means that the row makes no statement about the header view. It does not
        // check that the view was left alone.
        if (c.header) {
            EXPECT_EQ(bridge.CountOf(c.header), 1u);
        }
        delete activity.songs.song;
        activity.songs.song = nullptr;
    }
}

// The first removal takes the active lower staff and leaves the upper one. The second finds a
// single staff, reports nothing to do and keeps it, so a song never loses its last staff through
// this command.
TEST_F(ActivityTasks, ConfirmedDeleteAlertRemovesTheStaffAndOneStaffStays)
{
    Song& song = TwoStaffSong();
    Staff* top = song.staves.front();
    EXPECT_EQ(activity.DoTask(Activity::kTaskRemoveStaff), TaskOutcome{});
    EXPECT_EQ(song.staves, (std::vector<Staff*>{top}));
    EXPECT_EQ(activity.DoTask(Activity::kTaskRemoveStaff), (TaskOutcome{TaskResult::kNothingToDo, nullptr}));
    EXPECT_EQ(song.staves.size(), 1u);
}

// The song exists but has no staves, so there is no active staff to work on. Each command must
// notice this before it changes anything.
TEST_F(ActivityTasks, CommandsOnTheActiveStaffNeedOne)
{
    activity.songs.song = new Song;
    for (uint32_t code : {Activity::kTaskRemoveBarlines, Activity::kTaskReformatStaff, Activity::kTaskResetPositions})
        EXPECT_EQ(activity.DoTask(code), (TaskOutcome{TaskResult::kNothingToDo, nullptr})) << code;
    // Removing barlines and resetting positions normally take a snapshot. A refused command must
    // not, or the user would get an undo step that changes nothing.
    EXPECT_EQ(activity.songs.song->undo.undoCount, 0);
}

// Each row starts one kind of performance in one activity type and checks what is left in the
// song, the exercise and the hub. Common to the rows are a running performance, a cached play
// record in mode 9 and a single start notice. The metronome, the messages and the action after
// playing vary.
TEST_F(ActivityTasks, PerformancesPlayTheSongInLiveInput)
{
    // The metronome result depends on the type and on the panel's switch. Tapping in type 6 with
    // the switch off turns it on, while in type 1 it is not touched. Playing on keys in type 9
    // with the switch on turns it off, and in type 1 with the switch on it is set to on again.
    struct Case {
        uint32_t code;
        uint16_t type;
        bool panelMetronome;       // the right panel's switch before
        uint8_t tap;               // the song's tap flag afterwards
        uint32_t afterPlay;
        int metronome;             // -1: not switched
        std::vector<std::string> messages;
        int snapshots;
        bool recording;
    } cases[] = {
        {Activity::kTaskTapMelody, 6, false, 1, 4, 1,
         {"Use any pair of letter keys in middle row to tap the melody of the chosen staff"}, 0, false},
        {Activity::kTaskTapMelody, 1, false, 1, 0, -1,
         {"Use any pair of letter keys in middle row to tap the melody of the chosen staff"}, 0, false},
        {Activity::kTaskPlayMelodyOnKeys, 9, true, 0, 4, 0,
         {"Use letter keys or a MIDI keyboard to play the melody of chosen staff!"}, 0, false},
        {Activity::kTaskPlayMelodyOnKeys, 11, false, 0, 4, 1, {}, 0, false},
        {Activity::kTaskPlayMelodyOnKeys, 1, true, 0, 0, 1, {}, 0, false},
        {Activity::kTaskTapNewRhythm, 1, false, 1, 105, 1,
         {"Use any pair of letter keys in the middle row to tap the desired rhythm for the active staff's melody"}, 1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " in type " + std::to_string(c.type));
        Song& song = TwoStaffSong();
        activity.identity.activityType = c.type;
        // The scripted answer stands for the right panel's switch and has to be in place before
        // the task runs, since the task may ask for it.
        bridge.Script("GetMetronomeState", c.panelMetronome);
        bridge.ClearCalls();
        activity.DoTask(c.code);
        EXPECT_EQ(activity.exercise.performanceRunning, 1);
        EXPECT_EQ(song.input.liveInputFlagF, c.tap);
        EXPECT_EQ(activity.exercise.afterPlayAction, c.afterPlay);
        ASSERT_NE(song.playback.cachedPlayRecord, nullptr);
        EXPECT_EQ(song.playback.cachedPlayRecord->playMode, 9);
        EXPECT_EQ(bridge.CallsTo("SetNotationPlayMode").back().args, (std::vector<std::string>{"9"}));
        EXPECT_EQ(bridge.CountOf("ShowPlayStarted"), 1u);
        const auto metronome = bridge.CallsTo("SetMetronomeState");
        if (c.metronome < 0) {
            EXPECT_TRUE(metronome.empty());
        } else {
            ASSERT_EQ(metronome.size(), 1u);
            // The expected value goes through the same formatting as the recorded arguments, so
            // the comparison does not depend on how a bool is written as text.
            EXPECT_EQ(metronome[0].args[0], RecordingHub::Format(c.metronome == 1));
        }
        std::vector<std::string> messages;
        for (const TestSupport::BridgeCall& call : bridge.CallsTo("ShowSmallMessage"))
            messages.push_back(call.args[0]);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(song.undo.undoCount, c.snapshots);
        EXPECT_EQ(song.input.recording.load(), c.recording ? 1 : 0);
        // The event buffer has its full size as soon as recording starts, before a single key is
        // tapped. Its size therefore says nothing about how many taps have arrived.
        EXPECT_EQ(song.input.recordedEvents.size(), c.recording ? size_t{Song::kRecordingLimit} : 0u);
        // Tapping a rhythm expects no notes; the others expect the song's.
        EXPECT_EQ(activity.exercise.expectedEvents.empty(), c.recording);
        // Recording is switched off before the song is deleted, and the expected events are
        // dropped so that the next row does not start with those of a song that is gone.
        song.input.recording = 0;
        activity.exercise.expectedEvents.clear();
        delete activity.songs.song;
        activity.songs.song = nullptr;
    }
    bridge.Script("GetMetronomeState", false);
}

// The queued code opens the ideas panel, which leaves a countable call on the bridge. An empty
// queue together with one such call shows that the task was carried out and not just thrown away.
// The active staff must be the same object afterwards.
TEST_F(ActivityTasks, TranscribingTheTapsRunsTheSongsQueuedTasksFirst)
{
    Song& song = TwoStaffSong();
    Staff* active = song.GetActiveStaff();
    song.input.queuedTaskCodes = {Activity::kTaskShowIdeasPanel};
    bridge.SetCurrentActivity(&activity);
    // No taps are added after recording starts, so this also covers transcribing an empty
    // recording.
    song.BeginRecording();
    EXPECT_EQ(activity.DoTask(Activity::kTaskTranscribeTappedRhythm), TaskOutcome{});
    EXPECT_TRUE(song.input.queuedTaskCodes.empty());
    EXPECT_EQ(bridge.CountOf("ShowIdeasPanel"), 1u);
    EXPECT_EQ(song.GetActiveStaff(), active);
    bridge.SetCurrentActivity(nullptr);
}

// A song counts as the activity's own when its save time equals the stored stamp. That decides,
// together with the type, the unsaved flag and the handler's path, whether the task goes on, asks
// about saving or does neither.
TEST_F(ActivityTasks, NextExampleKnowsTheActivitysOwnSongByItsStoredId)
{
    // With id 5 and stamp 5 in type 6, the saved song is the activity's own and the next question
    // is made. With id 5 and stamp 9 in type 1, the song is a foreign one: unsaved it leads to one
    // question, saved to nothing at all. The same type with matching numbers goes on without
    // asking, even when unsaved.
    struct Case {
        uint16_t type;
        uint32_t songId, ownStamp;
        uint8_t unsaved;
        std::string path;          // the file handler's
        size_t asked;              // save questions with follow-up 6
        TaskResult result;
        bool nextQuestion;         // the next question was made
    } cases[] = {
        // The next question of an untimed activity ends in the countdown's
        // step, which has nothing to do.
        {6, 5, 5, 0, "", 0, TaskResult::kNothingToDo, true},            // own song: the next question
        {31, 5, 5, 1, "/music/a.mv4", 1, TaskResult::kDone, false},     // own, unsaved, with a path: asked
        {31, 5, 5, 1, "", 0, TaskResult::kDone, false},                 // own, unsaved, no path: a new name
        {1, 5, 9, 1, "", 1, TaskResult::kDone, false},                  // another song, unsaved: asked
        {1, 5, 9, 0, "", 0, TaskResult::kNothingToDo, false},
        {1, 5, 5, 1, "", 0, TaskResult::kNothingToDo, true},            // own song of the editor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.songId) + " " + std::to_string(c.ownStamp));
        Song& song = TwoStaffSong();
        // One undo step is placed here so that the count can tell the outcomes apart: 0 means the
        // next question cleared it, 1 means the song was left as it was.
        song.SaveUndoState();
        song.document.saveTime = c.songId;
        song.unsaved = c.unsaved;
        activity.identity.activityType = c.type;
        activity.songs.ownSongStamp = c.ownStamp;
        activity.exercise.answered = 1;
        handler.asked.clear();
        handler.pathString = c.path;
        EXPECT_EQ(activity.DoTask(Activity::kTaskNextExample).result, c.result);
        EXPECT_EQ(handler.asked.size(), c.asked);
        if (c.asked) {
            // The follow-up is the task itself, so that it can be run again once the question has
            // been answered.
            EXPECT_EQ(handler.asked[0], (std::pair<Song*, uint32_t>{&song, Activity::kTaskNextExample}));
        }
        // The next question starts without the last one's undo steps.
        EXPECT_EQ(song.undo.undoCount, c.nextQuestion ? 0 : 1);
        delete activity.songs.song;
        activity.songs.song = nullptr;
    }
}

// Closing only puts the question here. The song stays in the activity and also becomes the
// handler's current song, and the follow-up names the close task so that it can be taken up again
// afterwards.
TEST_F(ActivityTasks, ClosingAnUnsavedDocumentAsksTheFileHandler)
{
    activity.identity.activityId = Activity::kSongwritingActivityId;
    activity.identity.activityType = 1;
    Song& song = TwoStaffSong();
    song.unsaved = 1;
    EXPECT_EQ(activity.DoTask(Activity::kTaskCloseFile), TaskOutcome{});
    EXPECT_EQ(handler.asked, (std::vector<std::pair<Song*, uint32_t>>{{&song, Activity::kTaskCloseFile}}));
    EXPECT_EQ(handler.currentSong, &song);
    EXPECT_EQ(activity.songs.song, &song);
}

TEST_F(ActivityTasks, PlayingTheExampleChoosesTheStavesToHear)
{
    // In type 6 the choice depends on whether an example staff exists: with one, only that staff
    // sounds and the marker target is 1. Without one, the student staff sounds and the target is
    // 0. In type 1 neither staff is switched on, even though an example staff is present.
    struct Case {
        uint16_t type;
        bool exampleStaff;
        uint8_t studentSound, exampleSound;
        uint8_t target;
    } cases[] = {
        {6, true, 0, 1, 1},  // the one example staff sounds and carries the marker
        {6, false, 1, 0, 0}, // no example: the student staves sound
        {1, true, 0, 0, 0},  // the editor plays as it is
    };
    // The activity's definition is recent: no staff is read-only by default.
    bridge.SetCurrentActivity(&activity);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Song& song = TwoStaffSong();
        Staff* student = song.staves[1];
        Staff* example = song.staves[0];
        student->flags |= kStaffStudent;
        if (c.exampleStaff)
            example->flags |= kStaffExample;
        // Both staves start silent, so a 1 found afterwards was set by the task, and the two zeros
        // of the editor's row show that it switched nothing on.
        student->soundOn = 0;
        example->soundOn = 0;
        // No row expects 7, so every expected target, including the zeros, has to be written by
        // the task.
        song.playback.beatMarkerTarget = 7;
        activity.identity.activityType = c.type;
        activity.exercise.examplesWithoutReplay = 4;
        // A staff merge waits for its click, its message shown.
        song.BeginStaffMerge(example);
        bridge.ClearCalls();
        activity.DoTask(Activity::kTaskPlayExample);
        EXPECT_EQ(activity.exercise.examplesWithoutReplay, 0u) << "a replay ends the run of unheard answers";
        EXPECT_EQ(bridge.CountOf("EndMessage"), 0u) << "hearing the example leaves the message shown";
        EXPECT_EQ(song.selection.staffMergePending, 1) << "and the merge still waits for a click on a staff";
        EXPECT_EQ(student->soundOn, c.studentSound);
        EXPECT_EQ(example->soundOn, c.exampleSound);
        EXPECT_EQ(song.playback.beatMarkerTarget, c.target);
        EXPECT_EQ(song.GetActiveStaff(), student) << "editing goes on where it was";
        delete activity.songs.song;
        activity.songs.song = nullptr;
    }
    bridge.SetCurrentActivity(nullptr);
}

// Unlike playing the example, this hands the playing to the hub through a single call. The task
// itself sets the marker target, looping and which staves are heard according to the type.
TEST_F(ActivityTasks, PlayingTheStudentsWorkByType)
{
    // Type 46 is the only row that loops, and it keeps the target of 7 set beforehand. Type 1
    // resets the target to 0 and type 6 sets it to 1. The example staff is silent only in type 6,
    // so there the student hears just their own staff.
    struct Case {
        uint16_t type;
        uint8_t target, loop;
        uint8_t exampleSound;
    } cases[] = {{1, 0, 0, 1}, {46, 7, 1, 1}, {6, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Song& song = TwoStaffSong();
        song.staves[0]->flags |= kStaffExample;
        song.staves[1]->flags |= kStaffStudent;
        song.playback.beatMarkerTarget = 7;
        activity.identity.activityType = c.type;
        bridge.ClearCalls();
        EXPECT_EQ(activity.DoTask(Activity::kTaskPlayStudentWork), TaskOutcome{});
        EXPECT_EQ(song.playback.beatMarkerTarget, c.target);
        EXPECT_EQ(song.playback.loopPlayback, c.loop);
        EXPECT_EQ(song.staves[0]->soundOn, c.exampleSound);
        EXPECT_EQ(bridge.CountOf("PlayStudentWork"), 1u);
        delete activity.songs.song;
        activity.songs.song = nullptr;
    }
}

// The expected events are taken from the song being tapped, so they must not outlive it. Replacing
// the song has to end the performance and empty the list before another key arrives.
TEST_F(ActivityTasks, AKeyAfterTheTappedSongWasReplacedReadsNothingOfIt)
{
    TwoStaffSong();
    activity.identity.activityType = 6;
    activity.DoTask(Activity::kTaskTapMelody);
    // The list must be filled at this point, otherwise finding it empty later would prove nothing.
    ASSERT_FALSE(activity.exercise.expectedEvents.empty());
    activity.DoTask(Activity::kTaskNewFile); // the exercise deletes its song
    EXPECT_EQ(activity.songs.song, nullptr);
    EXPECT_TRUE(activity.exercise.expectedEvents.empty());
    EXPECT_EQ(activity.exercise.performanceRunning, 0);
    uint32_t pitch = 188;
    // Nothing is checked after the press and the release. The test passes when both return without
    // reaching for the deleted song, and a memory checker makes a stray read visible even if it
    // does not crash.
    activity.HandleNoteInput(&pitch, 500);
    activity.HandleNoteRelease(&pitch, 700);
}
