// The task handlers, and the start steps that prepare the song and the seed.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "activity/engine/SubactivityList.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "files/SongFormatSet.h"
#include "framework/events/EventTable.h"
#include "framework/resources/ResourceManager.h"
#include "framework/resources/SongResource.h"
#include "framework/system/Random.h"
#include "hub/HeadlessSetUp.h"
#include "playback/PlayRecord.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {
// Gives each test a recording bridge and a headless set-up built on it. The bridge is declared
// first, so it exists before headless takes the reference and is destroyed after it.
class ActivityHandlers : public ::testing::Test {
protected:
    // The listener table is shared by the whole program, so listeners left by one test's activity
    // would still be there in the next.
    void TearDown() override
    {
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
};

// A staff of the song holding one chord of the pitches.
Staff* AddChordStaff(Song& song, const std::vector<int>& pitches, uint32_t flags, int32_t y)
{
    // The first pitch becomes the note in the staff's item list and the others hang on it through
    // AddToChord, so FirstNote gives the first pitch passed in. With an empty list the staff has
    // no note, which the student chord test relies on. The song holds the staff; callers just
    // borrow the pointer.
    Staff* staff = new Staff;
    song.AppendStaff(staff);
    staff->flags = flags;
    staff->yPosition = y;
    StaffItemNote* head = nullptr;
    for (int pitch : pitches) {
        auto* note = new StaffItemNote(3, pitch, 3, staff);
        if (!head) {
            staff->AppendItem(note);
            head = note;
        } else {
            head->AddToChord(note);
        }
    }
    return staff;
}

// Reduces recorded calls to their first arguments. A call without arguments gives an empty string
// instead of being skipped, so the result has one entry per call and a comparison also checks the
// number of calls.
std::vector<std::string> Args(const std::vector<TestSupport::BridgeCall>& calls)
{
    std::vector<std::string> out;
    for (const auto& call : calls)
        out.push_back(call.args.empty() ? std::string() : call.args[0]);
    return out;
}
} // namespace

TEST_F(ActivityHandlers, ChoiceNotMadeShowsOnlyTheMessage)
{
    Song song;
    Activity activity;
    activity.identity.activityType = 2;
    activity.songs.song = &song;
    activity.DoTask(Activity::kTaskPlayStudentWork);
    EXPECT_EQ(Args(bridge.CallsTo("ShowMessage")), (std::vector<std::string>{"You haven't made a choice yet!"}));
    // The song is a local variable, not the activity's own. Locals are destroyed in reverse order,
    // the activity first, so it is detached here and the activity's destructor finds no song. The
    // other tests do the same.
    activity.songs.song = nullptr;
}

TEST_F(ActivityHandlers, ShowAnswerOnceByTypeAndMode)
{
    struct Case {
        uint16_t type, mode;
        uint16_t firstButtonTask; // 0: no play-bar buttons
        uint16_t state;
        bool waits, blinks;
        // Pending task codes after the answer is shown. Task 1 is queued for type 6 in both its
        // rows, with or without the button; the button changes the state to 3 and drops the wait.
        std::vector<uint32_t> queued;
    } cases[] = {
        {2, 2, 0, 1, true, true, {}},
        {6, 9, 0, 1, true, false, {1}},   // two notes in the song: no blink
        {6, 9, 6, 3, false, false, {1}},  // task 6 on the play bar: no wait for a click
        {5, 9, 0, 1, true, true, {}},
        {12, 3, 0, 1, true, true, {}},
        {47, 9, 0, 1, true, false, {}},
    };
    for (const Case& c : cases) {
        Song song;
        AddChordStaff(song, {180, 196}, kStaffEditable, 100);
        Activity activity;
        activity.identity.activityType = c.type;
        activity.exercise.questionMode = c.mode;
        activity.songs.song = &song;
        if (c.firstButtonTask) {
            activity.playBar.playBarButtonCount = 2;
            activity.playBar.playBarTasks[1] = c.firstButtonTask;
        }
        // The feedback for a shown answer comes from the activity's messages.
        auto record = std::make_unique<CircumstanceMessage>();
        // The record asks for the kC3ShowingAnswer bit, so its text appears only if the handler
        // has set that bit by the time it looks for a message.
        record->requiredStateMask = kC3ShowingAnswer;
        record->SetText(L"Here is the answer.", 0);
        record->textCount = 1;
        activity.feedback.definitionMessages.push_back(std::move(record));
        activity.MergeMessageLists();
        bridge.ClearCalls();
        EXPECT_EQ(activity.DoTask(Activity::kTaskShowAnswer).result, TaskResult::kDone);
        EXPECT_EQ(Args(bridge.CallsTo("ShowMessage")), (std::vector<std::string>{"Here is the answer."}));
        EXPECT_EQ(activity.exercise.messageC3, activity.exercise.c3Word);
        EXPECT_EQ(activity.exercise.answered, 1);
        EXPECT_EQ(activity.exercise.exampleResultState, c.state) << c.type << " " << c.mode;
        EXPECT_EQ((activity.exercise.c3Word & kC3WaitingForClick) != 0, c.waits) << c.type << " " << c.mode;
        EXPECT_NE(activity.exercise.c3Word & kC3DisplayingScore, 0u);
        EXPECT_NE(activity.exercise.c3Word & kC3ShowingAnswer, 0u);
        EXPECT_EQ(activity.timers.blinkTimer != nullptr, c.blinks) << c.type << " " << c.mode;
        EXPECT_EQ(activity.timers.pendingTasks, c.queued) << c.type << " " << c.mode;
        // A second time does nothing.
        const uint32_t words = activity.exercise.c3Word;
        // 9 is a value the first call does not leave in any row. If the second call did its work
        // again, it would overwrite the 9 with 1 or 3.
        activity.exercise.exampleResultState = 9;
        EXPECT_EQ(activity.ShowAnswer(), (TaskOutcome{TaskResult::kNothingToDo, nullptr}));
        EXPECT_EQ(activity.exercise.exampleResultState, 9);
        EXPECT_EQ(activity.exercise.c3Word, words);
        activity.StopPendingTasks();
        activity.StopExampleTimer();
        activity.songs.song = nullptr;
    }
}

TEST_F(ActivityHandlers, AnswerCompleteQueuesTheEvaluation)
{
    // What counts as complete depends on mode and kind. In mode 2, kind 10 needs two held notes
    // and kind 2 one. In mode 4, kind 10 needs the expected number, so two of three fail, and kind
    // 2 is not complete even with three. In mode 3 with kind 2 the first slot decides: {60} is
    // complete, but {0, 64} is not, as 0 is an empty slot. Mode 9 is not complete with two notes
    // held.
    struct Case {
        uint16_t mode, kind;
        std::vector<uint16_t> held;
        uint32_t needed;
        bool complete;
    } cases[] = {
        {2, 10, {60}, 0, false}, {2, 10, {60, 64}, 0, true}, {2, 2, {60}, 0, true},
        {2, 2, {}, 0, false},    {4, 10, {60, 64}, 3, false}, {4, 10, {60, 64, 67}, 3, true},
        {4, 2, {60, 64, 67}, 3, false}, {3, 2, {60}, 0, true}, {3, 2, {0, 64}, 0, false},
        {9, 10, {60, 64}, 0, false},
    };
    for (const Case& c : cases) {
        Song song;
        Activity activity;
        activity.songs.song = &song;
        activity.exercise.questionMode = c.mode;
        activity.exercise.answerKind = c.kind;
        activity.exercise.expectedNoteCount = c.needed;
        std::copy(c.held.begin(), c.held.end(), activity.exercise.heldNotes);
        activity.DoTask(Activity::kTaskCheckAnswerComplete);
        EXPECT_EQ(activity.timers.pendingTasks.size(), c.complete ? 1u : 0u) << c.mode << " " << c.kind;
        EXPECT_EQ(activity.exercise.answerComplete, c.complete ? 1 : 0);
        // Answered: never.
        activity.StopPendingTasks();
        activity.exercise.answered = 1;
        activity.DoTask(Activity::kTaskCheckAnswerComplete);
        EXPECT_TRUE(activity.timers.pendingTasks.empty());
        activity.songs.song = nullptr;
    }
}

TEST_F(ActivityHandlers, SampleSongsBySettingAndChance)
{
    // Sample songs without a readable song: the choice is made and nothing plays.
    struct Case {
        uint16_t setting;
        TaskResult result;
    } cases[] = {{0, TaskResult::kNothingToDo}, {1, TaskResult::kNothingToDo}, {15, TaskResult::kNothingToDo}};
    for (const Case& c : cases) {
        Activity activity;
        activity.exercise.sampleSongSetting = c.setting;
        activity.music.randomGenerator->SetSeed(7);
        // The generator's state moves with a draw, so comparing it before and after shows whether
        // chance was used without knowing the number. A draw for settings 0 or 1 would shift the
        // random numbers that follow from the same seed.
        const int32_t before = activity.music.randomGenerator->state;
        EXPECT_EQ(activity.DoTask(Activity::kTaskLoadSampleSongs).result, c.result) << c.setting;
        // Setting 15 draws one number; the others draw none.
        EXPECT_EQ(activity.music.randomGenerator->state != before, c.setting == 15) << c.setting;
        EXPECT_EQ(bridge.CountOf("NotationPlayInvisibly"), 0u);
    }
}

TEST_F(ActivityHandlers, SampleSongOfItsResourcePlaysInvisiblyAndADamagedOneIsSaid)
{
    // Puts the program's song readers in place for this scope; without readers even good bytes
    // would not open.
    ScopedSongFileFormats programFormats{&ProgramSongFormats()};
    Song written;
    // An empty song written to bytes makes a file the readers accept, so the test needs no sample
    // of its own. The plain text "song" serves as the damaged file.
    const std::vector<uint8_t> readable = written.WriteToData();
    const struct {
        std::string bytes;
        bool plays;
    } cases[] = {
        {std::string(readable.begin(), readable.end()), true},
        {"song", false},
    };
    for (const auto& c : cases) {
        bridge.ClearCalls();
        const std::string folder = TestSupport::FreshTempFolder("sample-songs");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the manager loads the folder.
        std::ofstream(folder + "SonG902.mv4", std::ios::binary) << c.bytes;
        AppEngine::ResourceManager* manager = AppEngine::ResourceManager::CreateInstance(folder.c_str());
        // The kinds are registered before the folder is loaded, so that the .mv4 file becomes a
        // SongResource; the ASSERT below confirms it.
        manager->RegisterProgramKinds();
        manager->LoadResourceFolder();
        ASSERT_NE(dynamic_cast<AppEngine::SongResource*>(manager->LookUpResource("SonG902.mv4")), nullptr);
        {
            Activity activity;
            activity.exercise.sampleSongSetting = 2;
            // The held song is dropped and read again.
            EXPECT_EQ(activity.DoTask(Activity::kTaskLoadSampleSongs).result,
                      c.plays ? TaskResult::kDone : TaskResult::kNothingToDo);
            EXPECT_EQ(bridge.CountOf("NotationStop"), 1u); // a playing sample stops before it goes
            EXPECT_EQ(bridge.CountOf("NotationPlayInvisibly"), c.plays ? 1u : 0u);
            EXPECT_EQ(Args(bridge.CallsTo("ShowMessage")),
                      c.plays ? std::vector<std::string>{}
                              : std::vector<std::string>{"\\u{201c}SonG902.mv4\\u{201d} could not be read."});
            EXPECT_EQ(activity.exercise.performanceRunning, c.plays ? 1 : 0);
        }
        AppEngine::ResourceManager::DestroyInstance();
    }
}

TEST_F(ActivityHandlers, StylePanelOnlyInTheCounterpointEdition)
{
    Activity activity;
    // Edition 235 is turned away before anything is made: no editor opens and no style object is
    // left behind. The panel belongs to edition 567.
    bridge.Script("GetEditionCode", int32_t{235});
    EXPECT_EQ(activity.DoTask(Activity::kTaskShowCounterpointStyle), (TaskOutcome{TaskResult::kNothingToDo, nullptr}));
    EXPECT_EQ(bridge.CountOf("ShowCounterpointStyleEditor"), 0u);
    EXPECT_EQ(activity.music.counterpointStyle, nullptr);
    bridge.Script("GetEditionCode", int32_t{567});
    EXPECT_EQ(activity.DoTask(Activity::kTaskShowCounterpointStyle).result, TaskResult::kDone);
    EXPECT_EQ(bridge.CountOf("ShowCounterpointStyleEditor"), 1u);
    bridge.Script("GetEditionCode", int32_t{235});
}

// The grader prefers the style object to the record: the object made for the
// editor holds the rules graded so far, not all rules off.
TEST_F(ActivityHandlers, StylePanelGivesANewStyleTheGradedRules)
{
    Activity activity;
    CounterpointStyleRecord graded;
    // Copied while the activity has no style object yet, so these are the rules in force before
    // the panel opens. A copy taken afterwards could simply mirror the new object.
    activity.CopyCounterpointStyleRecord(&graded);
    bridge.Script("GetEditionCode", int32_t{567});
    EXPECT_EQ(activity.DoTask(Activity::kTaskShowCounterpointStyle).result, TaskResult::kDone);
    bridge.Script("GetEditionCode", int32_t{235});
    ASSERT_NE(activity.music.counterpointStyle, nullptr);
    EXPECT_TRUE(activity.music.counterpointStyle->IsBachVocalStyle());
    for (int i = 0; i < CounterpointStyleRecord::kRuleWordCount; ++i)
        EXPECT_EQ(activity.music.counterpointStyle->ruleWords[i], graded.ruleWords[i]) << "word " << i;

    // A style the activity already has is shown as it is.
    activity.music.counterpointStyle->SetFifthSpecies();
    bridge.Script("GetEditionCode", int32_t{567});
    activity.DoTask(Activity::kTaskShowCounterpointStyle);
    bridge.Script("GetEditionCode", int32_t{235});
    EXPECT_TRUE(activity.music.counterpointStyle->IsFifthSpecies());
}

TEST_F(ActivityHandlers, PendingSongOnlyInADocumentActivity)
{
    // The first two ids let the task take the bytes, the second with type 6, and so does type 31
    // with list mode 1. List mode 2, or the last id with type 6, leaves the bytes where they are.
    struct Case {
        uint32_t id;
        uint16_t type, listMode;
        bool data;
        bool read; // the task took the bytes
    } cases[] = {
        {0x3849206D, 1, 1, true, true},
        {0x3849206C, 6, 1, true, true},
        {0, 31, 1, true, true},
        {0, 31, 2, true, false}, // type 31 running an example list
        {0x3849206D, 1, 1, false, false},
        {0x12345678, 6, 1, true, false},
    };
    for (const Case& c : cases) {
        bridge.ClearCalls();
        Song song;
        Activity activity;
        activity.identity.activityId = c.id;
        activity.identity.activityType = c.type;
        activity.songs.exampleListMode = c.listMode;
        activity.songs.song = &song;
        if (c.data)
            activity.SetReceivedFileData({'M', 'V'}, L"Tune", nullptr);
        // Without readers, or with bytes of no known kind, nothing opens.
        EXPECT_EQ(activity.DoTask(Activity::kTaskOpenPendingSong).result, TaskResult::kNothingToDo) << std::hex << c.id;
        EXPECT_EQ(activity.songs.song, &song);
        // Two bytes were handed over, so 2 left means the task did not touch them. Bytes that are
        // taken are used up even though they cannot be read: they end in one message, and the song
        // stays the same.
        EXPECT_EQ(activity.timers.receivedFileData.size(), c.data && !c.read ? 2u : 0u) << std::hex << c.id;
        EXPECT_EQ(bridge.CountOf("ShowMessage"), c.read ? 1u : 0u) << std::hex << c.id;
        activity.songs.song = nullptr;
    }
}

TEST_F(ActivityHandlers, EndPracticeModeRestoresTheSavedSettings)
{
    Activity activity;
    activity.identity.activityType = 6;
    activity.playBar.playBarButtonCount = 5;
    // 37 is the practice task and stands at indexes 1 and 3. The later one wins, so the title goes
    // to button "4", counted from 1, with the button count "5" beside it. The 0 at index 4 ends
    // the search.
    const uint16_t tasks[6] = {1, 37, 8, 37, 0};
    std::copy(std::begin(tasks), std::end(tasks), activity.playBar.playBarTasks);
    activity.results.timedRun = 1;
    activity.results.countdownSeconds = 0;
    activity.exercise.milestoneSettings[2] = 9;
    activity.exercise.pointsPerItem = 4;
    // Saving has to come after the values above and before the changes below, as ending practice
    // brings back what is stored at this moment.
    activity.SavePracticeSettings();
    // Practice changes them.
    activity.exercise.practiceMode = 1;
    activity.results.timedRun = 0;
    activity.exercise.milestoneSettings[2] = 0;
    activity.exercise.pointsPerItem = 1;
    // This value and ownMaterialChoice are expected at 0 afterwards; they are set here so that the
    // clearing can be seen.
    activity.exercise.messageC3 = 3;
    activity.exercise.ownMaterialChoice = 1;
    activity.DoTask(Activity::kTaskTogglePractice);
    EXPECT_EQ(activity.exercise.practiceMode, 0);
    EXPECT_EQ(activity.results.timedRun, 1);
    EXPECT_EQ(activity.exercise.milestoneSettings[2], 9);
    EXPECT_EQ(activity.exercise.pointsPerItem, 4);
    EXPECT_EQ(activity.exercise.messageC3, 0u);
    EXPECT_EQ(activity.exercise.ownMaterialChoice, 0);
    EXPECT_EQ(activity.exercise.answered, 1);
    // The last practice button of the first six, before the first empty code.
    const auto titles = bridge.CallsTo("SetPlayBarButtonTitle");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].args, (std::vector<std::string>{"4", "5", "Practice"}));
    EXPECT_EQ(bridge.CountOf("HidePracticeMaterialsButton"), 1u);
    // The clef and key buttons of the empty lists go, and the key button again for this type.
    std::vector<std::string> hidden;
    for (const auto& call : bridge.CallsTo("SetToolButtonHidden"))
        hidden.push_back(call.args[0] + ":" + call.args[1]);
    EXPECT_EQ(hidden, (std::vector<std::string>{"2001:true", "2002:true", "2002:true"}));
    EXPECT_EQ(activity.timers.pendingTasks, (std::vector<uint32_t>{Activity::kTaskNextExample}));
    activity.StopPendingTasks();
    // Outside practice mode only the next example follows.
    bridge.ClearCalls();
    // The same task now takes the other branch, since practiceMode is 0: it opens a chooser and
    // queues nothing. The one queued task found below therefore comes from EndPracticeMode, which
    // also leaves the practice button alone this time.
    activity.DoTask(Activity::kTaskTogglePractice); // not in practice: the materials chooser
    EXPECT_EQ(bridge.CountOf("ShowMelodyOptionsChooser"), 1u);
    EXPECT_EQ(activity.EndPracticeMode(), TaskOutcome{});
    EXPECT_EQ(bridge.CountOf("HidePracticeMaterialsButton"), 0u);
    EXPECT_EQ(activity.timers.pendingTasks, (std::vector<uint32_t>{Activity::kTaskNextExample}));
    activity.StopPendingTasks();
}

TEST_F(ActivityHandlers, ChoosersByQuestionMode)
{
    struct Case {
        uint16_t mode;
        // The bridge call expected from ShowMaterialsChooser, or null when the mode has none and
        // the bridge must stay silent, as in mode 14. The melody options task has an answer in all
        // five modes and differs in mode 14 alone.
        const char* materials;
        const char* melody;
    } cases[] = {{2, "ShowIntervalChooser", "ShowMelodyOptionsChooser"},
                 {4, "ShowChordChooser", "ShowMelodyOptionsChooser"},
                 {6, "ShowChordPairChooser", "ShowMelodyOptionsChooser"},
                 {9, "ShowMelodyOptionsChooser", "ShowMelodyOptionsChooser"},
                 {14, nullptr, "ShowCantusOptionsChooser"}};
    for (const Case& c : cases) {
        Activity activity;
        activity.exercise.questionMode = c.mode;
        bridge.ClearCalls();
        activity.ShowMaterialsChooser();
        if (c.materials) {
            EXPECT_EQ(bridge.CallNames(), (std::vector<std::string>{c.materials})) << c.mode;
        } else {
            EXPECT_TRUE(bridge.Calls().empty()) << c.mode;
        }
        bridge.ClearCalls();
        activity.DoTask(Activity::kTaskShowMelodyOptions);
        EXPECT_EQ(bridge.CountOf(c.melody), 1u) << c.mode;
    }
}

TEST_F(ActivityHandlers, StartAnswerArmsTheRetry)
{
    struct Case {
        // The performance starts running in mode 9 with performance 5 or 8, and not with 3; mode 1
        // does not start it even with 5. Task 45 is queued for performance 5 but not for 8.
        uint16_t mode, performance;
        uint32_t listPoints;
        std::vector<uint32_t> queued;
        uint8_t running;
    } cases[] = {
        {9, 5, 0, {45}, 1}, // live performance: the keys are played along
        {9, 8, 3, {}, 1},
        {9, 3, 0, {}, 0},
        {1, 5, 0, {}, 0},
    };
    for (const Case& c : cases) {
        Song song;
        Activity activity;
        activity.identity.activityType = 6;
        activity.songs.song = &song;
        activity.exercise.questionMode = c.mode;
        activity.exercise.performanceMode = c.performance;
        activity.exercise.exampleListPoints = c.listPoints;
        activity.exercise.answered = 1;
        // Starts from the state after an answer was shown. The score and the wait for a click must
        // go, while kC3ShowingAnswer survives into the retry, so the expected word below still has
        // it.
        activity.exercise.c3Word = kC3DisplayingScore | kC3WaitingForClick | kC3ShowingAnswer;
        activity.DoTask(Activity::kTaskStartAnswer);
        EXPECT_EQ(activity.exercise.answered, 0);
        EXPECT_EQ(activity.exercise.retry, 1);
        uint32_t expected = kC3PresentingExample | kC3ThisIsARetry | kC3ShowingAnswer;
        // The zero-score bit depends on the points collected over the example list: the row with 3
        // points goes without it.
        if (!c.listPoints)
            expected |= kC3ScoreIsZero;
        EXPECT_EQ(activity.exercise.c3Word, expected) << c.mode << " " << c.performance;
        EXPECT_EQ(activity.timers.pendingTasks, c.queued) << c.mode << " " << c.performance;
        EXPECT_EQ(activity.exercise.performanceRunning, c.running) << c.mode << " " << c.performance;
        activity.StopPendingTasks();
        activity.songs.song = nullptr;
    }
}

TEST_F(ActivityHandlers, StartAnswerPreparesTheSongForThePerformance)
{
    // Mode 9 splits by performance: 5 and 9 make a live record (play mode 9) that follows the
    // keys, 6 and 7 prepare an ordinary one (play mode 1) without starting it, and 3 simply plays
    // the song. In mode 2 no record is made; performance 8 plays the song and 4 does nothing.
    struct Case {
        uint16_t mode, performance;
        int32_t recordMode;   // play mode of the song's record afterwards; 0 none
        uint8_t live;         // the song follows the keys
        size_t plays;         // the song plays from its start
    } cases[] = {
        {9, 5, 9, 1, 0}, // played on the keys: a live record, followed from its start
        {9, 9, 9, 1, 0},
        {9, 6, 1, 0, 0}, // played along: the ordinary record is ready
        {9, 7, 1, 0, 0},
        {9, 3, 0, 0, 1},
        {2, 8, 0, 0, 1},
        {2, 4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.performance));
        bridge.ClearCalls();
        Song song;
        AddChordStaff(song, {180}, kStaffEditable, 100);
        // Set to 1 beforehand, so a 0 afterwards is the handler's doing. Among these rows that
        // happens for mode 9 with performance 6; performance 7 and the mode 2 rows keep the 1.
        song.playback.pickupStart = 1;
        Activity activity;
        activity.identity.activityType = 6;
        activity.songs.song = &song;
        activity.exercise.questionMode = c.mode;
        activity.exercise.performanceMode = c.performance;
        activity.DoTask(Activity::kTaskStartAnswer);
        PlayRecord* record = song.playback.cachedPlayRecord;
        EXPECT_EQ(record ? record->playMode : 0, c.recordMode);
        EXPECT_EQ(song.playback.liveModePlayRecord, c.live);
        EXPECT_EQ(bridge.CountOf("PressPlay"), c.plays);
        EXPECT_EQ(song.playback.playStartCode == 2, c.plays != 0);
        // Measure 1 starts on beat 1: no pickup before the performance.
        EXPECT_EQ(song.playback.pickupStart, c.mode == 9 && (c.performance == 6 || c.performance == 8) ? 0 : 1);
        activity.StopPendingTasks();
        activity.songs.song = nullptr;
    }
}

TEST_F(ActivityHandlers, ShowAnswerPlaysTheSongOfTypeFiveFromItsStart)
{
    for (uint16_t type : {5, 12}) {
        bridge.ClearCalls();
        Song song;
        AddChordStaff(song, {180}, kStaffEditable, 100);
        // Cleared first, so that the bit with value 4 checked below can only come from showing the
        // answer. That bit is set for both types, though type 5 alone starts the song.
        song.playback.playDisplayFlags = 0;
        Activity activity;
        activity.identity.activityType = type;
        activity.exercise.questionMode = 9;
        activity.songs.song = &song;
        activity.DoTask(Activity::kTaskShowAnswer);
        EXPECT_EQ(bridge.CountOf("PressPlay"), type == 5 ? 1u : 0u) << type;
        EXPECT_EQ(song.playback.playDisplayFlags & 4, 4) << type;  // the instrument shows the answer
        activity.StopPendingTasks();
        activity.StopExampleTimer();
        activity.songs.song = nullptr;
    }
}

TEST_F(ActivityHandlers, ChosenBoxStaffSoundsAndTheAnswerStaffIsSilent)
{
    Song song;
    // The staves join the song in the order low, top, middle, while their heights are 300, 100 and
    // 200. Boxes count by height, so box 3 is the first staff in the list; counting in list order
    // would pick the middle one.
    Staff* low = AddChordStaff(song, {100}, kStaffEditable, 300);
    Staff* top = AddChordStaff(song, {180}, kStaffEditable, 100);
    Staff* middle = AddChordStaff(song, {150}, kStaffEditable, 200);
    // Silenced beforehand, so the test sees the chosen staff being switched on. The top staff is
    // neither chosen nor the answer and keeps its sound.
    low->soundOn = 0;
    Activity activity;
    activity.songs.song = &song;
    activity.answerBoxes.chosenBox = 3;     // counted from the top: the low staff
    activity.answerBoxes.answerSelector = 2; // the middle staff
    activity.SoundChosenBoxStaff();
    EXPECT_EQ(low->soundOn, 1);
    EXPECT_EQ(middle->soundOn, 0);
    EXPECT_EQ(top->soundOn, 1);
    EXPECT_EQ(activity.exercise.answerStaff, middle);
    activity.songs.song = nullptr;
}

TEST_F(ActivityHandlers, RandomSeedOfTheNumberedProblems)
{
    // The seed is the problem number less one: counter 5 gives number 5 and seed 4. A counter of
    // -3 gives the largest 32-bit number, 2147483647, and seed 2147483646. A problem counts as
    // attempted when more have been done than its number: 9 against 5 does, 5 against 5 does not.
    struct Case {
        int32_t counter, done;
        uint32_t seed;
        int32_t number;
        uint8_t attempted;
    } cases[] = {{5, 9, 4, 5, 1}, {5, 5, 4, 5, 0}, {-3, 9, 2147483646u, 2147483647, 0}, {1, 0, 0, 1, 0}};
    for (const Case& c : cases) {
        Activity activity;
        activity.identity.activityId = 0x173D0689;
        activity.music.randomSeed = 99; // not used by this activity
        activity.exercise.storedProblemCounter = c.counter;
        activity.exercise.problemsDone = c.done;
        activity.exercise.exampleTryCount = 4;
        // GetRandomSeed does more than return a value: it also sets the example number and the
        // attempted mark and clears the try count. The checks below are valid only after this
        // call.
        EXPECT_EQ(activity.GetRandomSeed(), c.seed) << c.counter;
        EXPECT_EQ(activity.songs.currentExampleNumber, c.number);
        EXPECT_EQ(activity.exercise.exampleAttempted, c.attempted) << c.counter;
        EXPECT_EQ(activity.exercise.exampleTryCount, 0u);
    }
    Activity other;
    other.music.randomSeed = 99;
    EXPECT_EQ(other.GetRandomSeed(), 99u);
}

TEST_F(ActivityHandlers, CenteringOptionByActivity)
{
    struct Case {
        // A subactivity id other than 0 replaces the activity's own. The last two rows swap the
        // same pair of ids, and the result follows the second one.
        uint32_t own, sub;
        bool centred;
    } cases[] = {{0x3849206D, 0, false}, {0x1C0582EE, 0, false}, {0xD15E19D2, 0, false}, {0xFE58C2DA, 0, false},
                 {0x12345678, 0, true},  {0x1C0582F0, 0, true},  {0x12345678, 0x0F67499D, false},
                 {0x0F67499D, 0x12345678, true}}; // the effective id decides
    for (const Case& c : cases) {
        Song song;
        // The options start as the opposite of what is expected: all bits clear where the centring
        // bit must be set, all bits set where it must be cleared. A method that did nothing would
        // fail in every row.
        song.options = c.centred ? 0 : 0xFFFFFFFF;
        Activity activity;
        activity.identity.activityId = c.own;
        activity.identity.subactivityId = c.sub;
        activity.songs.song = &song;
        activity.SetCenteringOption();
        EXPECT_EQ((song.options & (1u << 18)) != 0, c.centred) << std::hex << c.own;
        // Setting bit 18 on both sides takes it out of the comparison. What remains must be all
        // zeros or all ones, as at the start.
        EXPECT_EQ(song.options | (1u << 18), c.centred ? (1u << 18) : 0xFFFFFFFF); // other bits kept
        activity.songs.song = nullptr;
    }
}

TEST_F(ActivityHandlers, ExampleChordBlinksFromTheExpectedPitch)
{
    Song song;
    AddChordStaff(song, {150, 160}, kStaffEditable, 100);           // the student's: not read
    AddChordStaff(song, {180, 196, 211}, kStaffExample, 200);       // the example staff
    Activity activity;
    activity.identity.activityType = 4;
    activity.songs.song = &song;
    // 196 is the middle note of the example chord 180, 196, 211. Keys are shown from that note
    // upwards, so 180 is left out, and the first staff's 150 and 160 do not appear either.
    activity.exercise.expectedPitches[0] = 196;
    // The bridge just has to hand out a keyboard pointer that is not null. The buffer is no real
    // keyboard, so nothing may read through the pointer; the key calls end in the recording
    // bridge.
    alignas(8) static char keyboard[8];
    bridge.Script("GetKeyboardObject", reinterpret_cast<CantavoCore::Keyboard*>(keyboard));
    activity.BlinkTick();
    activity.BlinkTick();
    // The key calls wait on the main queue, so nothing is recorded until it is pumped. Two ticks
    // make one full blink, the keys shown up once and down once, and bring the phase back to 0.
    headless.mainQueue().Pump();
    EXPECT_EQ(Args(bridge.CallsTo("ShowKeyboardKeyUp")), (std::vector<std::string>{"196", "211"}));
    EXPECT_EQ(Args(bridge.CallsTo("ShowKeyboardKeyDown")), (std::vector<std::string>{"196", "211"}));
    EXPECT_EQ(activity.timers.blinkPhase, 0);
    // A pitch outside the chord: nothing shown and the phase stays.
    bridge.ClearCalls();
    // 100 is not in the example chord, so there is no note to start from.
    activity.exercise.expectedPitches[0] = 100;
    activity.BlinkTick();
    headless.mainQueue().Pump();
    EXPECT_EQ(bridge.CountOf("ShowKeyboardKeyUp") + bridge.CountOf("ShowKeyboardKeyDown"), 0u);
    EXPECT_EQ(activity.timers.blinkPhase, 0);
    bridge.Script("GetKeyboardObject", static_cast<CantavoCore::Keyboard*>(nullptr));
    activity.songs.song = nullptr;
}

TEST_F(ActivityHandlers, StartMarksTheFirstQuestionAndLoadsNoStudentRecord)
{
    Activity activity;
    activity.identity.activityType = 6;
    activity.Start();
    // The mask keeps the two bits under test, and both must be set; other bits Start may set are
    // left open.
    EXPECT_EQ(activity.exercise.c3Word & (kC3SubactivityJustAdvanced | kC3IsFirstQuestion),
              kC3SubactivityJustAdvanced | kC3IsFirstQuestion);
    EXPECT_EQ(activity.results.studentReport, nullptr);
    activity.Stop();
}

TEST_F(ActivityHandlers, StaffRemovalAsksOnlyForTheSongOnScreen)
{
    // Deleting is the request with a question, removing the act itself. A request with one staff
    // ends in a message, with two it asks permission, and for a song not on screen it does
    // nothing. Removing goes ahead without asking, but also refuses to take the last staff.
    struct Case {
        int staves;
        bool onScreen;
        uint32_t code;
        const char* call;
        TaskResult result;
    } cases[] = {
        {1, true, Activity::kTaskDeleteStaff, "ShowMessagePanel", TaskResult::kDone},
        {2, true, Activity::kTaskDeleteStaff, "AskPermissionToRemoveStaff", TaskResult::kDone},
        {2, false, Activity::kTaskDeleteStaff, nullptr, TaskResult::kNothingToDo},
        {1, true, Activity::kTaskRemoveStaff, nullptr, TaskResult::kNothingToDo},
        {2, true, Activity::kTaskRemoveStaff, "HeaderViewConfigure", TaskResult::kDone},
    };
    for (const Case& c : cases) {
        Song song;
        for (int i = 0; i < c.staves; ++i)
            AddChordStaff(song, {180}, kStaffEditable, 100 + 100 * i);
        Activity activity;
        activity.identity.activityType = 6;
        activity.songs.song = &song;
        headless.hub().SetCurrentSong(c.onScreen ? &song : nullptr);
        bridge.ClearCalls();
        EXPECT_EQ(activity.DoTask(c.code).result, c.result) << c.staves << " " << c.code;
        if (c.call) {
            EXPECT_EQ(bridge.CountOf(c.call), 1u) << c.call;
        }
        if (c.code == Activity::kTaskDeleteStaff && c.staves == 1) {
            EXPECT_EQ(Args(bridge.CallsTo("ShowMessagePanel")),
                      (std::vector<std::string>{"You need to keep at least one staff!"}));
        }
        // The hub must let go of the song as well, since the song is destroyed at the end of this
        // round.
        headless.hub().SetCurrentSong(nullptr);
        activity.songs.song = nullptr;
    }
}

TEST_F(ActivityHandlers, BeatMarkerBandSpansTheStaves)
{
    // The band is position and depth. Staves at 250 and 100 give 30 + 100 - 91 = 39, and from 100
    // - 91 = 9 down to 250 - 43 = 207 a depth of 198. The staff at 250 comes first in the list, so
    // the extremes must be found by height. One staff at 150 gives 89 and 107 - 59 = 48.
    struct Case {
        uint16_t type;
        std::vector<int32_t> staffY; // in list order
        std::vector<std::string> band;
    } cases[] = {
        {1, {250, 100}, {"39", "198"}}, // system 30 + top line 100 - 91; bottom line 250 - 43
        {31, {150}, {"89", "48"}},
        {1, {}, {"30", "40"}},          // no staff: the system height alone, depth 40
        {20, {}, {}},                   // types 20 and 31 place no band without staves
        {6, {150}, {}},                 // type 6 follows its sounding staff instead
    };
    for (const Case& c : cases) {
        Song song;
        for (int32_t y : c.staffY)
            AddChordStaff(song, {180}, kStaffEditable, y);
        // Two heights are given, but the expected positions add just the first, 30; using the 70
        // would move the band.
        song.layout.systemHeights = {30, 70};
        Activity activity;
        activity.identity.activityType = c.type;
        activity.songs.song = &song;
        bridge.ClearCalls();
        activity.SetUpBeatMarker();
        const auto calls = bridge.CallsTo("SetBeatMarkerPosition");
        if (c.band.empty()) {
            EXPECT_TRUE(calls.empty()) << c.type;
        } else {
            ASSERT_EQ(calls.size(), 1u) << c.type;
            EXPECT_EQ(calls[0].args, c.band) << c.type;
        }
        activity.songs.song = nullptr;
    }
}

TEST_F(ActivityHandlers, BeatMarkerTargetByType)
{
    // The type decides which target is stored and which call places the marker. Type 33 depends on
    // the answer as well: target 1 once answered, 0 before. For it no particular call is checked,
    // which the null stands for.
    struct Case {
        uint16_t type;
        uint8_t answered;
        uint8_t target;
        const char* call; // the bridge call that places the marker
    } cases[] = {
        {1, 0, 0, "SetBeatMarkerPosition"},
        {6, 0, 1, "SetNotationStaffY"},  // follows the first sounding staff
        {23, 0, 1, "SetNotationStaffY"},
        {33, 1, 1, nullptr},
        {33, 0, 0, nullptr},
        {46, 0, 1, "SetBeatMarkerTarget"}, // the active staff
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Song song;
        AddChordStaff(song, {180}, kStaffEditable, 150);
        song.layout.systemHeights = {30};
        // 7 is none of the expected targets, so a type that left the field alone would be noticed,
        // also where 0 is expected.
        song.playback.beatMarkerTarget = 7;
        Activity activity;
        activity.identity.activityType = c.type;
        activity.exercise.answered = c.answered;
        activity.songs.song = &song;
        bridge.ClearCalls();
        EXPECT_EQ(activity.SetUpBeatMarker(), TaskOutcome{});
        EXPECT_EQ(song.playback.beatMarkerTarget, c.target);
        if (c.call) {
            EXPECT_EQ(bridge.CountOf(c.call), 1u);
        }
        if (c.call && std::string(c.call) == "SetNotationStaffY") {
            EXPECT_EQ(Args(bridge.CallsTo(c.call)), (std::vector<std::string>{"89"})); // 30 + 150 - 91
        }
        activity.songs.song = nullptr;
    }
}

TEST_F(ActivityHandlers, StudentChordIsPlacedOnTheStudentStaffOnly)
{
    for (bool studentStaff : {true, false}) {
        SCOPED_TRACE(studentStaff);
        Song song;
        // The empty pitch list gives a staff without notes, so a note found later was put there by
        // PrepareStudentChord. The two rounds differ in the kStaffStudent flag alone.
        Staff* staff = AddChordStaff(song, {}, kStaffEditable | (studentStaff ? kStaffStudent : 0u), 100);
        Activity activity;
        activity.identity.activityType = 49;
        activity.songs.song = &song;
        activity.PrepareStudentChord();
        StaffItem* note = song.GetStudentNote();
        if (studentStaff) {
            ASSERT_NE(note, nullptr);
            EXPECT_EQ(staff->FirstNote(), note);
            int members = 0;
            for (StaffItem* member = note; member; member = member->GetNextInChord())
                ++members;
            EXPECT_EQ(members, 6);
        } else {
            EXPECT_EQ(note, nullptr);
            EXPECT_EQ(staff->FirstNote(), nullptr);
        }
        // Only once.
        activity.PrepareStudentChord();
        // The second call must find the chord already in place and return the same first note; on
        // the other staff both results are null.
        EXPECT_EQ(song.GetStudentNote(), note);
        activity.songs.song = nullptr;
    }
}

TEST_F(ActivityHandlers, AnswerOnTheStudentStaffIsCompleteWithTheExpectedNotes)
{
    // The student staff holds two notes and the example staff one. Two expected notes make the
    // answer complete, three do not; if the example's note were counted too, three would pass. No
    // held notes are set, so the count comes from the staff.
    for (uint32_t needed : {2u, 3u}) {
        Song song;
        AddChordStaff(song, {180}, kStaffEditable | kStaffExample, 100);
        Staff* student = AddChordStaff(song, {180}, kStaffEditable | kStaffStudent, 200);
        student->AppendItem(new StaffItemNote(3, 190, 3, student));
        Activity activity;
        activity.songs.song = &song;
        activity.exercise.questionMode = 3;
        activity.exercise.answerKind = 10;
        activity.exercise.expectedNoteCount = needed;
        EXPECT_EQ(activity.DoTask(Activity::kTaskCheckAnswerComplete).result,
                  needed == 2 ? TaskResult::kDone : TaskResult::kNothingToDo);
        EXPECT_EQ(activity.timers.pendingTasks.size(), needed == 2 ? 1u : 0u);
        activity.StopPendingTasks();
        activity.songs.song = nullptr;
    }
}

TEST(ActivityCaptions, ShownWithTheScoreOrTheAnswerOnScreen)
{
    // Either the score bit or the answer bit in messageC3 brings up the captions, but only in
    // display mode 1: the same answer bit in mode 2 gives none. The test sets messageC3, the word
    // kept with the message on screen, and leaves c3Word alone.
    struct Case {
        uint32_t messageC3;
        uint16_t displayMode;
        bool captions;
    } cases[] = {{kC3DisplayingScore, 1, true},  {kC3ShowingAnswer, 1, true}, {kC3WaitingForClick, 1, false},
                 {kC3PresentingExample, 1, false}, {kC3ShowingAnswer, 2, false}, {0, 1, false}};
    for (const Case& c : cases) {
        Activity activity;
        activity.exercise.messageC3 = c.messageC3;
        activity.exercise.answerDisplayMode = c.displayMode;
        EXPECT_EQ(activity.ShowsAnswerCaptions(), c.captions) << c.messageC3 << " " << c.displayMode;
    }
}
