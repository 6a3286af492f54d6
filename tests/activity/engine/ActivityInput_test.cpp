// Student input during an activity: presses and releases matched with the
// expected answer, on hand-built expected events, and the timing display.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "platform/graphics/RecordingContext.h"
#include "playback/PlayRecord.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// Spelled pitch codes of one octave: octave index x 54 + slot.
constexpr uint32_t kOctave = 3 * 54;
constexpr uint32_t kC = kOctave + 18;
constexpr uint32_t kCSharp = kOctave + 19;
constexpr uint32_t kDFlat = kOctave + 25;
constexpr uint32_t kD = kOctave + 26;
constexpr uint32_t kE = kOctave + 34;
constexpr uint32_t kFFlat = kOctave + 40;
constexpr uint32_t kG = kOctave + 49;

class ActivityInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        song = new Song;
        staff = new Staff;
        song->AppendStaff(staff);
        staff->flags |= kStaffExample;
        activity.songs.song = song; // the activity owns it
        activity.exercise.answerKind = 3;
    }
    void TearDown() override
    {
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }

    // A note of the example staff and its expected event.
    ExpectedEvent& AddNote(uint32_t pitch, uint32_t tolerance = 100)
    {
        auto* note = new StaffItemNote(3, static_cast<int32_t>(pitch), 3, staff);
        staff->AppendItem(note);
        auto event = std::make_unique<ExpectedEvent>();
        event->kind = ExpectedEvent::kNote;
        event->expectedPitch = pitch;
        event->noteItem = note;
        event->ownerStaff = staff;
        event->tolerance = tolerance;
        activity.exercise.expectedEvents.push_back(std::move(event));
        return *activity.exercise.expectedEvents.back();
    }
    ExpectedEvent& AddRest()
    {
        auto* rest = new StaffItemRest(3, false, staff);
        staff->AppendItem(rest);
        auto event = std::make_unique<ExpectedEvent>();
        event->kind = ExpectedEvent::kRest;
        event->restItem = rest;
        event->ownerStaff = staff;
        event->tolerance = 200;
        activity.exercise.expectedEvents.push_back(std::move(event));
        return *activity.exercise.expectedEvents.back();
    }
    uint16_t Marks(size_t index) const { return activity.exercise.expectedEvents[index]->noteItem->Marks().markBits; }
    uint32_t Press(uint32_t pitch, uint64_t time)
    {
        activity.HandleNoteInput(&pitch, time);
        return pitch;
    }
    uint32_t Release(uint32_t pitch, uint64_t time)
    {
        activity.HandleNoteRelease(&pitch, time);
        return pitch;
    }
    // A performance question: mode 9 of the activity type.
    void Perform(uint16_t type)
    {
        activity.identity.activityType = type;
        activity.exercise.questionMode = 9;
    }
    // The song's play run started at `start`; `beat` ms per beat.
    void StartPlay(uint64_t start, int32_t beat)
    {
        auto* record = new PlayRecord;
        record->startTime = start;
        song->playback.cachedPlayRecord = record;
        activity.exercise.beatLength = beat;
    }
    bool Queued(uint32_t task) const
    {
        const auto& pending = activity.timers.pendingTasks;
        return std::find(pending.begin(), pending.end(), task) != pending.end();
    }

    // The task timer ticks only when a test moves this clock: on a busy machine
    // a real half second can pass between a press and the check, and the tick
    // would run the queued task first.
    TestSupport::InstalledManualClock clock;
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Activity activity;
    Song* song = nullptr;
    Staff* staff = nullptr;
};

} // namespace

TEST_F(ActivityInput, PitchCodesOfTheseTestsSpellWhatTheySay)
{
    EXPECT_TRUE(HaveSameSemitoneClass(kCSharp, kDFlat));
    EXPECT_NE(kCSharp, kDFlat);
    EXPECT_EQ(PitchToKeyNumber(kCSharp), PitchToKeyNumber(kDFlat));
    EXPECT_EQ(PitchToKeyNumber(kD), PitchToKeyNumber(kC) + 2);
    EXPECT_EQ(PitchToKeyNumber(kFFlat), PitchToKeyNumber(kE));
}

TEST_F(ActivityInput, BeatPhaseOfATimedPress)
{
    // A press in the last eighth of a beat belongs to the next beat.
    struct Case {
        int32_t beat;
        bool record;
        uint64_t sinceStart;
        uint32_t phase;
    };
    const Case cases[] = {
        {1000, true, 1900, 0},   // 100 ms before beat 3: within the last eighth
        {1000, true, 1800, 800}, // 200 ms before it: not
        {1000, true, 2300, 300},
        {1000, true, 1875, 875}, // exactly 125 ms before: not less than an eighth
        {1000, false, 1800, 0},  // without a play record the press is its own start
        {0, true, 1800, 0},      // before the expected events exist there is no beat
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.beat << " " << c.sinceStart);
        activity.exercise.expectedEvents.clear();
        activity.exercise.currentEventIndex = 0;
        activity.exercise.firstInputTime = 0;
        delete song->playback.cachedPlayRecord;
        song->playback.cachedPlayRecord = nullptr;
        Perform(11);
        AddNote(kC);
        if (c.record)
            StartPlay(50000, c.beat);
        activity.exercise.beatLength = c.beat;
        Press(kC, 50000 + c.sinceStart);
        EXPECT_EQ(activity.exercise.expectedEvents[0]->playedOffset, c.phase);
    }
}

TEST_F(ActivityInput, PressKeepsTheClocksAndClearsTheNothingEnteredBit)
{
    activity.exercise.questionMode = 7;
    activity.exercise.c3Word = kC3StudentEnteredNothing | kC3PresentingExample;
    Press(kC, 1000);
    Press(kD, 1600);
    EXPECT_EQ(activity.exercise.c3Word, kC3PresentingExample);
    EXPECT_EQ(activity.exercise.firstInputTime, 1000u);
    EXPECT_EQ(activity.exercise.answerStartTime, 1000u);
    EXPECT_EQ(activity.exercise.elapsedAtLastPress, 600u);
    EXPECT_EQ(activity.timers.lastUserAction.load(), 1600u);
    EXPECT_EQ(activity.exercise.currentPitch, kD);
    EXPECT_EQ(activity.exercise.lastPressedPitch, kD);
    EXPECT_EQ(bridge.CountOf("ClearCurrentMessage"), 2u);
    // A pitch of 0 only keeps the clocks and clears the message.
    activity.exercise.questionMode = 2;
    EXPECT_EQ(Press(0, 2000), 0u);
    EXPECT_EQ(activity.exercise.heldNotes[0], 0);
    EXPECT_TRUE(activity.timers.pendingTasks.empty());
    EXPECT_EQ(activity.exercise.elapsedAtLastPress, 1000u);
}

TEST_F(ActivityInput, WithoutASongNothingHappens)
{
    AddNote(kC);
    Perform(11);
    Song* kept = activity.songs.song;
    activity.songs.song = nullptr;
    EXPECT_EQ(Press(kC, 5000), kC);
    EXPECT_EQ(activity.exercise.firstInputTime, 0u);
    EXPECT_EQ(activity.exercise.expectedEvents[0]->inputTime, 0u);
    EXPECT_EQ(Release(kC, 5100), kC);
    EXPECT_EQ(activity.exercise.expectedEvents[0]->heldTime, 0u);
    EXPECT_EQ(bridge.CountOf("ClearCurrentMessage"), 0u);
    activity.songs.song = kept;
}

TEST_F(ActivityInput, IntervalAnswerTakesTheSpellingOfTheExpectedPitches)
{
    // Question mode 2: the held slots collect the answer, spelled as expected.
    struct Case {
        uint16_t comparison;
        uint8_t byKey;
        uint32_t played;
        uint32_t entered;
    };
    const Case cases[] = {
        {4, 1, kCSharp, kDFlat},     // every entry of the class respells in turn: the later one wins
        {4, 1, kCSharp + 54, kDFlat + 54}, // in the played octave
        {3, 1, kDFlat, kCSharp},     // the first entry of the class
        {1, 1, kDFlat, kCSharp},     // the key-comparison flag alone also respells
        {1, 0, kDFlat, kDFlat},      // exact comparison keeps the played spelling
        {4, 1, kE, kE},              // no entry of the class
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.comparison << " " << c.played);
        Activity fresh;
        fresh.songs.song = new Song;
        fresh.exercise.questionMode = 2;
        fresh.exercise.answerKind = 2;
        fresh.exercise.pitchComparisonMode = c.comparison;
        fresh.exercise.compareByKey = c.byKey;
        fresh.exercise.expectedPitches[0] = kCSharp;
        fresh.exercise.expectedPitches[1] = kDFlat;
        uint32_t pitch = c.played;
        fresh.HandleNoteInput(&pitch, 100);
        EXPECT_EQ(pitch, c.entered);
        EXPECT_EQ(fresh.exercise.heldNotes[0], c.entered);
        EXPECT_EQ(fresh.exercise.lastSinglePitch, c.played);
        EXPECT_EQ(fresh.exercise.firstAnswerPitch, c.played);
        EXPECT_EQ(fresh.exercise.answerReady, 1);
        EXPECT_EQ(fresh.timers.pendingTasks, (std::vector<uint32_t>{Activity::kTaskCheckAnswerComplete}));
    }
}

TEST_F(ActivityInput, SingleNoteAnswerMatchingTheFirstExpectedPitchIsHeld)
{
    activity.exercise.questionMode = 1;
    activity.exercise.compareByKey = 1;
    activity.exercise.pitchComparisonMode = 3;
    activity.exercise.expectedPitches[0] = kCSharp;
    activity.exercise.wrongNoteCount = 3;
    EXPECT_EQ(Press(kCSharp, 10), kCSharp);
    EXPECT_EQ(activity.exercise.heldNotes[0], kCSharp);
    EXPECT_EQ(activity.exercise.wrongNoteCount, 0u);
    // An enharmonic press takes the expected spelling, also as current pitch.
    activity.exercise.wrongNoteCount = 2;
    activity.exercise.heldNotes[0] = 0;
    EXPECT_EQ(Press(kDFlat + 54, 20), kCSharp + 54);
    EXPECT_EQ(activity.exercise.currentPitch, kCSharp + 54);
    EXPECT_EQ(activity.exercise.heldNotes[0], kCSharp + 54);
    EXPECT_EQ(activity.exercise.lastPressedPitch, kDFlat + 54);
    EXPECT_EQ(activity.exercise.lastSinglePitch, kDFlat + 54);
    EXPECT_EQ(activity.exercise.firstAnswerPitch, kCSharp); // the first press's
    EXPECT_EQ(activity.exercise.wrongNoteCount, 0u);
    // Another class: nothing held, the count stays.
    activity.exercise.heldNotes[0] = 0;
    activity.exercise.wrongNoteCount = 2;
    EXPECT_EQ(Press(kD, 30), kD);
    EXPECT_EQ(activity.exercise.heldNotes[0], 0);
    EXPECT_EQ(activity.exercise.wrongNoteCount, 2u);
}

TEST_F(ActivityInput, SingleNoteAnswerWaitsForTheReleaseUnlessKeysAreSticky)
{
    activity.exercise.questionMode = 1;
    activity.exercise.answerKind = 2;
    // A piano keyboard without sticky keys: ready at the press, evaluated at the release.
    Press(kC, 10);
    EXPECT_EQ(activity.exercise.answerReady, 1);
    EXPECT_FALSE(Queued(Activity::kTaskEvaluate));
    Release(kC, 200);
    EXPECT_EQ(activity.exercise.answerReady, 0);
    EXPECT_TRUE(Queued(Activity::kTaskEvaluate));

    // Sticky keys: the press queues the evaluation at once.
    activity.timers.pendingTasks.clear();
    alignas(8) static char keyboard[8];
    bridge.Script("GetKeyboardObject", reinterpret_cast<CantavoCore::Keyboard*>(keyboard));
    bridge.Script("GetKeyboardLatch", true);
    Press(kD, 300);
    EXPECT_EQ(activity.exercise.answerReady, 0);
    EXPECT_TRUE(Queued(Activity::kTaskEvaluate));
    bridge.Script("GetKeyboardLatch", false);
    bridge.Script("GetKeyboardObject", static_cast<CantavoCore::Keyboard*>(nullptr));
}

TEST_F(ActivityInput, CompletionByAnswerKind)
{
    // Mode 1 runs the completion check for answer kinds 2 and 9 only; the
    // release completion's answer-kind step for every kind.
    struct Case {
        uint16_t kind;
        bool readyAtPress, queuedAtPress, queuedAtRelease;
    };
    const Case cases[] = {
        {2, true, false, true},
        {9, true, false, true},
        {8, false, false, false}, // never ready in mode 1: the release does nothing
        {10, false, false, false},
        {3, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Activity fresh;
        fresh.songs.song = new Song;
        fresh.exercise.questionMode = 1;
        fresh.exercise.answerKind = c.kind;
        uint32_t pitch = kC;
        fresh.HandleNoteInput(&pitch, 10);
        EXPECT_EQ(fresh.exercise.answerReady != 0, c.readyAtPress);
        EXPECT_EQ(!fresh.timers.pendingTasks.empty(), c.queuedAtPress);
        fresh.HandleNoteRelease(&pitch, 90);
        EXPECT_EQ(fresh.timers.pendingTasks == std::vector<uint32_t>{Activity::kTaskEvaluate}, c.queuedAtRelease);
    }
    // Kinds 10 and 11 are made ready by the check itself; a release of the
    // last pressed key then evaluates kind 10, any release kind 11.
    for (uint16_t kind : {10, 11, 8}) {
        SCOPED_TRACE(kind);
        Activity fresh;
        fresh.songs.song = new Song;
        fresh.exercise.answerKind = kind;
        fresh.exercise.currentPitch = kC;
        fresh.exercise.lastPressedPitch = kC;
        fresh.CheckCompletionAfterPress();
        EXPECT_EQ(fresh.exercise.answerReady, kind == 8 ? 0 : 1);
        EXPECT_EQ(!fresh.timers.pendingTasks.empty(), kind == 8); // kind 8 evaluates at once
        fresh.timers.pendingTasks.clear();
        fresh.exercise.answerReady = 1;
        fresh.FinishAnswerByKind(kD);
        EXPECT_EQ(!fresh.timers.pendingTasks.empty(), kind != 10);
        fresh.FinishAnswerByKind(kC);
        EXPECT_FALSE(fresh.timers.pendingTasks.empty());
    }
}

TEST_F(ActivityInput, HeldSlotsCollectChordNotesAndReleasesEmptyThem)
{
    activity.exercise.questionMode = 3;
    for (int i = 0; i < 9; ++i)
        Press(kC + static_cast<uint32_t>(i) * 9, 10 + static_cast<uint64_t>(i));
    // A ninth key is not stored.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(activity.exercise.heldNotes[i], kC + static_cast<uint32_t>(i) * 9);
    EXPECT_EQ(activity.timers.pendingTasks, (std::vector<uint32_t>{Activity::kTaskCheckAnswerComplete}));

    // Mode 2 releases empty every slot of the released pitch.
    activity.exercise.questionMode = 2;
    std::fill(std::begin(activity.exercise.heldNotes), std::end(activity.exercise.heldNotes), 0);
    Press(kC, 100);
    Press(kE, 110);
    Press(kG, 120);
    Release(kE, 200);
    EXPECT_EQ((std::array<uint16_t, 3>{activity.exercise.heldNotes[0], activity.exercise.heldNotes[1],
                                      activity.exercise.heldNotes[2]}),
              (std::array<uint16_t, 3>{kC, 0, kG}));
    // The student-chord entry releases by MIDI note number: key number + 20.
    activity.ReleaseHeldNote(PitchToKeyNumber(kG) + 20);
    EXPECT_EQ(activity.exercise.heldNotes[2], 0);
    EXPECT_EQ(activity.exercise.heldNotes[0], kC);
}

TEST_F(ActivityInput, AnEvaluatedReleaseLetsGoOfTheKeysUnlessLatched)
{
    for (bool latch : {false, true}) {
        SCOPED_TRACE(latch);
        activity.timers.pendingTasks.clear();
        activity.exercise.questionMode = 1;
        activity.exercise.answerKind = 2;
        Press(kC, 10);
        bridge.ClearCalls();
        if (latch)
            bridge.Script("GetKeyboardLatch", true); // the latch went on while the key was held
        Release(kC, 200);
        // Read before the pump: the task timer ticks at once when armed, and
        // its posted tick would run the queued evaluation in the same pump.
        EXPECT_TRUE(Queued(Activity::kTaskEvaluate));
        headless.mainQueue().Pump(); // the keys are released on the main queue
        EXPECT_EQ(bridge.CountOf("ReleaseAllKeyboardKeys"), latch ? 0u : 1u);
        bridge.Script("GetKeyboardLatch", false);
    }
}

TEST_F(ActivityInput, ARightMelodyNoteMovesTheMarkerOutsideLiveInput)
{
    struct Case {
        uint16_t displayFlags;
        uint8_t live;
        bool moves;
    } cases[] = {{1u << 9, 0, true}, {1u << 9, 1, false}, {1u << 8, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.displayFlags) + " " + std::to_string(c.live));
        activity.exercise.expectedEvents.clear();
        activity.exercise.currentEventIndex = 0;
        Perform(6);
        ExpectedEvent& first = AddNote(kC);
        AddNote(kE);
        song->playback.playDisplayFlags = c.displayFlags;
        song->playback.liveModePlayRecord = c.live;
        song->playback.positionMarkerTarget = nullptr;
        bridge.ClearCalls();
        Press(kC, 100);
        EXPECT_EQ(bridge.CountOf("MoveUserPositionMarker"), c.moves ? 1u : 0u);
        EXPECT_EQ(song->playback.positionMarkerTarget, c.moves ? first.noteItem : nullptr);
    }
    song->playback.liveModePlayRecord = 0;
}

TEST_F(ActivityInput, MelodyNoteRightAndWrongByPolicy)
{
    struct Case {
        uint16_t policy;
        uint32_t indexAfterWrong;
        uint8_t resetFlag;
    };
    // Policies 2 and 4 stay on the note; 1 and every other value move on.
    const Case cases[] = {{2, 0, 0}, {4, 0, 0}, {1, 1, 1}, {0, 1, 1}, {3, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        activity.exercise.expectedEvents.clear();
        activity.exercise.currentEventIndex = 0;
        activity.exercise.lastMatchedIndex = 0;
        activity.exercise.wrongNoteCount = 0;
        staff->ClearMarks();
        Perform(6);
        activity.exercise.wrongNotePolicy = c.policy;
        activity.exercise.wiggleOnError = 1;
        AddNote(kC);
        AddNote(kE);
        AddNote(kG);
        song->playback.playResetFlag = 7;
        bridge.ClearCalls();
        EXPECT_EQ(Press(kD, 100), kD);
        EXPECT_EQ(activity.exercise.currentEventIndex, c.indexAfterWrong);
        EXPECT_EQ(song->playback.playResetFlag, c.resetFlag);
        EXPECT_EQ(activity.exercise.wrongNoteCount, 1u);
        EXPECT_EQ(Marks(0), 64);
        EXPECT_EQ(activity.exercise.expectedEvents[0]->enteredPitch, kD);
        EXPECT_EQ(activity.exercise.expectedPitches[0], kC);
        EXPECT_EQ(bridge.CountOf("Wiggle"), 1u);
    }
    // A right pitch marks the note, advances and sets the reset flag.
    activity.exercise.currentEventIndex = 1;
    song->playback.playResetFlag = 0;
    Press(kE, 300);
    EXPECT_EQ(Marks(1), 2);
    EXPECT_EQ(activity.exercise.currentEventIndex, 2u);
    EXPECT_EQ(activity.exercise.lastMatchedIndex, 1u);
    EXPECT_EQ(song->playback.playResetFlag, 1);
}

TEST_F(ActivityInput, MelodyPitchComparisonModes)
{
    struct Case {
        uint16_t mode;
        uint32_t played;
        bool right;
    };
    const Case cases[] = {
        {1, kDFlat, false},       // exact codes only
        {2, kCSharp + 54, true},  // same slot, other octave
        {2, kDFlat, false},
        {3, kDFlat, true},        // same key
        {3, kDFlat + 54, false},
        {4, kDFlat + 54, true},   // same key modulo 12
        {4, kD, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.played);
        activity.exercise.expectedEvents.clear();
        activity.exercise.currentEventIndex = 0;
        Perform(6);
        activity.exercise.pitchComparisonMode = c.mode;
        AddNote(kCSharp);
        AddNote(kE);
        EXPECT_EQ(Press(c.played, 100), c.right ? kCSharp : c.played);
        EXPECT_EQ(Marks(activity.exercise.expectedEvents.size() - 2), c.right ? 2 : 64);
    }
}

TEST_F(ActivityInput, MelodyLastNoteStaysCurrentAndItsReleaseFinishes)
{
    Perform(6);
    activity.exercise.answerKind = 10;
    AddNote(kC);
    ExpectedEvent& rest = AddRest();
    AddNote(kE);
    Press(kC, 100);
    EXPECT_EQ(activity.exercise.currentEventIndex, 2u); // past the rest
    Release(kC, 300);
    EXPECT_EQ(activity.exercise.expectedEvents[0]->heldTime, 200u);
    EXPECT_EQ(rest.gapSincePrevious, 200u);
    EXPECT_FALSE(Queued(Activity::kTaskEvaluate)) << "not the last event yet";
    Press(kE, 400);
    EXPECT_EQ(activity.exercise.currentEventIndex, 2u); // the last event stays current
    EXPECT_EQ(activity.exercise.lastMatchedIndex, 2u);
    EXPECT_FALSE(Queued(Activity::kTaskEvaluate));
    EXPECT_EQ(Release(kE, 600), kE);
    EXPECT_TRUE(Queued(Activity::kTaskEvaluate));
}

TEST_F(ActivityInput, CompleteOnTheLastNoteInOneActivity)
{
    // Answer kind 8 evaluates in the completion check, which a melody runs
    // only when the performance is complete.
    for (uint32_t id : {0xA2FB03B6u, 0x12345678u}) {
        SCOPED_TRACE(id);
        activity.identity.activityId = id;
        activity.exercise.expectedEvents.clear();
        activity.exercise.currentEventIndex = 0;
        activity.timers.pendingTasks.clear();
        Perform(6);
        activity.exercise.answerKind = 8;
        AddNote(kC);
        AddNote(kE);
        Press(kC, 100);
        EXPECT_FALSE(Queued(Activity::kTaskEvaluate));
        Press(kE, 200);
        EXPECT_EQ(Queued(Activity::kTaskEvaluate), id == 0xA2FB03B6u);
    }
}

TEST_F(ActivityInput, MelodyPressPastTheLastEvent)
{
    Perform(6);
    activity.exercise.answerKind = 8;
    // A press past the end of an empty list does not complete the answer.
    Press(kC, 10);
    EXPECT_FALSE(Queued(Activity::kTaskEvaluate));
    AddNote(kC);
    activity.exercise.currentEventIndex = 1;
    Press(kC, 20);
    EXPECT_TRUE(Queued(Activity::kTaskEvaluate));
    activity.timers.pendingTasks.clear();
    activity.exercise.answered = 1;
    Press(kC, 30);
    EXPECT_FALSE(Queued(Activity::kTaskEvaluate));
}

TEST_F(ActivityInput, TimedTypesGradeTheRhythmAndType12ThePitchToo)
{
    struct Case {
        uint16_t type;
        uint32_t expectedAfter;
        uint16_t pitchMark;
        uint32_t wrong;
    };
    // Types 1, 11 and 46 take the played pitch as the expected one; type 12
    // keeps it and marks the note right or wrong.
    const Case cases[] = {{1, kD, 0, 0}, {11, kD, 0, 0}, {46, kD, 0, 0}, {12, kC, 64, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        activity.exercise.expectedEvents.clear();
        activity.exercise.currentEventIndex = 0;
        activity.exercise.firstInputTime = 0;
        activity.exercise.previousInputTime = 0;
        activity.exercise.wrongNoteCount = 0;
        activity.exercise.performanceInput = 0;
        staff->ClearMarks();
        Perform(c.type);
        AddNote(kC);
        AddNote(kE);
        Press(kD, 1000);
        const ExpectedEvent& first = *activity.exercise.expectedEvents[0];
        EXPECT_EQ(first.expectedPitch, c.expectedAfter);
        EXPECT_EQ(first.enteredPitch, kD);
        EXPECT_EQ(Marks(0), 1 | c.pitchMark); // on time: phase 0 at offset 0
        EXPECT_EQ(activity.exercise.wrongNoteCount, c.wrong);
        EXPECT_EQ(activity.exercise.performanceInput, 1);
        EXPECT_EQ(activity.exercise.currentEventIndex, 1u);
    }
    // Type 12 with a right pitch, and in mode 4 the keys of the slots.
    Press(kE, 1500);
    EXPECT_EQ(Marks(1) & (2 | 64), 2);
    struct Mode4 {
        uint32_t played;
        uint16_t mark;
    };
    for (const Mode4& c : {Mode4{kE + 54, 2}, Mode4{kFFlat, 2}, Mode4{kD, 64}}) {
        activity.exercise.expectedEvents.clear();
        activity.exercise.currentEventIndex = 0;
        staff->ClearMarks();
        activity.exercise.pitchComparisonMode = 4;
        AddNote(kE);
        Press(c.played, 2000);
        EXPECT_EQ(Marks(activity.exercise.expectedEvents.size() - 1) & (2 | 64), c.mark) << c.played;
    }
}

TEST_F(ActivityInput, TimedPressesMeasureOffsetsGapsAndHeldTimes)
{
    Perform(11);
    StartPlay(10000, 1000);
    ExpectedEvent& first = AddNote(kC);
    ExpectedEvent& second = AddNote(kE);
    second.expectedGap = 1000;
    ExpectedEvent& rest = AddRest();
    ExpectedEvent& third = AddNote(kG);
    third.expectedGap = 2000;
    third.expectedOffset = 500;

    Press(kC, 10000);
    EXPECT_EQ(Release(kC, 10400), kC);
    EXPECT_EQ(first.heldTime, 400u);
    // 50 ms before beat 3 (but 1950 after the first press): on the beat that follows.
    Press(kE, 11950);
    EXPECT_EQ(second.playedOffset, 0u);
    EXPECT_EQ(second.inputTime, 1950u);
    EXPECT_EQ(second.gapSincePrevious, 1950u);
    EXPECT_EQ(Marks(1) & 1, 1);
    // The gap is off by 950 ms, more than half a beat: the first note was cut short.
    EXPECT_EQ(Marks(0), 1 | 16);
    EXPECT_EQ(activity.exercise.currentEventIndex, 3u); // past the rest
    Release(kE, 12500);
    EXPECT_EQ(second.heldTime, 550u);
    EXPECT_EQ(rest.gapSincePrevious, 550u); // the rest starts at the release
    // 300 ms late against an offset of 500 with a tolerance of 100: no mark.
    Press(kG, 14800);
    EXPECT_EQ(third.playedOffset, 800u);
    EXPECT_EQ(Marks(3) & 1, 0);
    EXPECT_EQ(rest.heldTime, 2300u); // from the release to this press
    EXPECT_EQ(activity.exercise.previousInputTime, 4800u);
    // With every event matched a press only moves the previous input time.
    activity.exercise.currentEventIndex = 4;
    Press(kC, 15000);
    EXPECT_EQ(activity.exercise.previousInputTime, 5000u);
    EXPECT_EQ(third.inputTime, 4800u);
}

TEST_F(ActivityInput, ReleasingAnotherKeyDuringAPerformanceReturnsZero)
{
    Perform(11);
    AddNote(kC);
    AddNote(kE);
    Press(kC, 1000);
    Press(kE, 1500);
    EXPECT_EQ(Release(kC, 1600), 0u);
    EXPECT_EQ(activity.exercise.expectedEvents[1]->heldTime, 0u);
    EXPECT_EQ(Release(kE, 1700), kE);
    EXPECT_EQ(activity.exercise.expectedEvents[1]->heldTime, 200u);
    EXPECT_EQ(activity.exercise.lastReleaseTime, 700u);
    // Once answered (no retry) a release is an ordinary one.
    activity.exercise.answered = 1;
    EXPECT_EQ(Release(kC, 1800), kC);
}

TEST_F(ActivityInput, AdvanceSkipsRestsAndStaysOnTheLastEvent)
{
    AddNote(kC);
    AddRest();
    AddRest();
    AddNote(kE);
    AddRest();
    struct Case {
        uint32_t from, to;
    };
    for (const Case& c : {Case{0, 3}, Case{3, 5}, Case{4, 4}, Case{1, 3}}) {
        activity.exercise.currentEventIndex = c.from;
        activity.AdvanceToNextNoteEvent();
        EXPECT_EQ(activity.exercise.currentEventIndex, c.to) << c.from;
        EXPECT_EQ(activity.exercise.lastMatchedIndex, c.from);
    }
}

TEST_F(ActivityInput, PlayedChordIsNamedForChordActivitiesOnly)
{
    auto* root = new StaffItemNote(3, static_cast<int32_t>(kE), 3, staff);
    staff->AppendItem(root);
    root->AddToChord(new StaffItemNote(3, static_cast<int32_t>(kC), 3, staff));
    root->AddToChord(new StaffItemNote(3, static_cast<int32_t>(kG), 3, staff));
    song->input.studentNote = root;
    activity.exercise.c4Word = 5;
    activity.identity.activityType = 11;
    activity.UpdatePlayedChord();
    EXPECT_EQ(activity.exercise.c4Word, 5u);
    EXPECT_EQ(activity.music.chordIdentifier, nullptr);

    activity.identity.activityType = 49;
    activity.exercise.heldNotes[0] = kG;
    activity.exercise.heldNotes[2] = kC;
    activity.exercise.heldNotes[3] = kE;
    activity.UpdatePlayedChord();
    ASSERT_NE(activity.music.chordIdentifier, nullptr);
    EXPECT_EQ(activity.music.chordIdentifier->intervalMode, 2);
    EXPECT_EQ(activity.music.chordIdentifier->descriptionStyle, 2);
    EXPECT_NE(activity.exercise.chordCode, 0u);
    EXPECT_LT(activity.exercise.chordResult, 501u);
    EXPECT_EQ(activity.exercise.chordResult, activity.exercise.chordCode);
    EXPECT_EQ(activity.exercise.heldCount, 3u);
    // Sorted up to the first empty slot, then the gaps closed.
    EXPECT_NE(activity.exercise.heldNotes[0], 0);
    EXPECT_NE(activity.exercise.heldNotes[1], 0);
    EXPECT_NE(activity.exercise.heldNotes[2], 0);
    EXPECT_EQ(activity.exercise.heldNotes[3], 0);
    EXPECT_EQ(activity.exercise.c3Word, 0u);
    EXPECT_EQ(activity.exercise.c4Word, 1u << 7);
    // The feedback step ran for the new words (2 differed from them) and
    // remembered them as the words of the message on screen.
    EXPECT_EQ(activity.exercise.messageC3, 0u);
    EXPECT_EQ(activity.exercise.messageC4, 1u << 7);
    song->input.studentNote = nullptr;
}

// Without the enharmonic keyboard the student's chord on the staff takes
// the spellings of the held keys.
TEST_F(ActivityInput, TheStudentsChordTakesTheSpellingOfTheHeldKeys)
{
    auto* root = new StaffItemNote(3, static_cast<int32_t>(kC), 3, staff);
    staff->AppendItem(root);
    auto* third = new StaffItemNote(3, static_cast<int32_t>(kFFlat), 3, staff);
    root->AddToChord(third);
    root->AddToChord(new StaffItemNote(3, static_cast<int32_t>(kG), 3, staff));
    song->input.studentNote = root;
    activity.identity.activityType = 49;
    activity.exercise.heldNotes[0] = kC;
    activity.exercise.heldNotes[1] = kE;
    activity.exercise.heldNotes[2] = kG;
    activity.UpdatePlayedChord();
    EXPECT_EQ(third->GetPitch(), static_cast<int32_t>(kE));
    EXPECT_EQ(root->GetPitch(), static_cast<int32_t>(kC));
    song->input.studentNote = nullptr;
}

TEST_F(ActivityInput, InstrumentNotesAreTakenForAnswerKinds2_4_9And10UntilAnswered)
{
    for (uint16_t kind = 0; kind <= 12; ++kind) {
        activity.exercise.answerKind = kind;
        const bool takes = kind == 2 || kind == 4 || kind == 9 || kind == 10;
        activity.exercise.answered = 0;
        EXPECT_EQ(activity.TakesInstrumentNotes(), takes) << "kind " << kind;
        activity.exercise.answered = 1;
        EXPECT_FALSE(activity.TakesInstrumentNotes()) << "answered, kind " << kind;
    }
}

TEST_F(ActivityInput, TimingDisplayMarksPlacementGapsAndDurations)
{
    // No beat table: a beat lasts the tempo period, 600 ms.
    struct Event {
        uint32_t expectedOffset, playedOffset, gap, expectedGap, held, duration;
        uint16_t marks;
        bool green;
    };
    const Event events[] = {
        {0, 250, 0, 0, 600, 600, 4, false},      // late
        {300, 100, 0, 0, 600, 600, 8, false},    // early
        {0, 550, 0, 0, 1000, 600, 32, true},     // just before the next beat; held too long
        {0, 20, 0, 0, 100, 600, 1 | 16, true},   // on time; released before half
        {0, 0, 1300, 600, 600, 600, 8, false},   // a whole beat off its gap: not on time
        {0, 0, 0, 0, 400, 600, 1, true},         // on time, held long enough
    };
    for (const Event& e : events) {
        ExpectedEvent& event = AddNote(kC);
        event.expectedOffset = e.expectedOffset;
        event.playedOffset = e.playedOffset;
        event.gapSincePrevious = e.gap;
        event.expectedGap = e.expectedGap;
        event.heldTime = e.held;
        event.expectedDuration = e.duration;
        event.inputTime = 100;
        if (&e == &events[2])
            AddRest(); // rests are skipped
    }
    Platform::RecordingContext context;
    bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(&context));
    activity.identity.activityType = 11;
    // Only an answered example of types 11, 12 and 46 with the display on.
    activity.UpdateInputMarks();
    activity.exercise.answered = 1;
    activity.exercise.timingDisplayOff = 1;
    activity.UpdateInputMarks();
    activity.exercise.timingDisplayOff = 0;
    activity.identity.activityType = 6;
    activity.UpdateInputMarks();
    EXPECT_TRUE(context.Calls().empty());
    for (const auto& event : activity.exercise.expectedEvents) {
        if (event->noteItem) {
            EXPECT_EQ(event->noteItem->Marks().markBits, 0);
        }
    }

    activity.identity.activityType = 12;
    activity.UpdateInputMarks();
    EXPECT_EQ(activity.exercise.beatLength, 600);
    EXPECT_EQ(activity.exercise.durationErrorCount, 2u);
    std::vector<std::array<double, 4>> played;
    size_t index = 0;
    for (const auto& call : context.Calls()) {
        if (call.name != "FillRect")
            continue;
        if (index % 2 == 1)
            played.push_back(call.state.fill);
        ++index;
    }
    ASSERT_EQ(index, 12u); // an expected and a played bar for each note
    size_t n = 0;
    for (size_t i = 0; i < activity.exercise.expectedEvents.size(); ++i) {
        const ExpectedEvent& event = *activity.exercise.expectedEvents[i];
        if (!event.noteItem)
            continue;
        SCOPED_TRACE(n);
        EXPECT_EQ(event.noteItem->Marks().markBits, events[n].marks);
        const std::array<double, 4> green{0, 1, 0.1f, 0.5}, red{1, 0, 0, 0.5};
        EXPECT_EQ(played[n], events[n].green ? green : red);
        ++n;
    }
    // The expected bar: at the note, by the first system's margin, below the staff.
    const auto& first = context.Calls()[1];
    ASSERT_EQ(first.name, "FillRect");
    EXPECT_EQ(first.args[0], activity.exercise.expectedEvents[0]->noteItem->layoutX + song->GetSystemLeftMargin(0));
    EXPECT_EQ(first.args[1], staff->yPosition + song->GetSystemHeight(0) - 20);
    EXPECT_EQ(first.args[3], 16);
    EXPECT_EQ(first.state.fill, (std::array<double, 4>{0.2f, 0.2f, 0.9f, 0.5f}));
    // Drawn again on the next redraw: the marks are set bits, not added up.
    activity.UpdateInputMarks();
    EXPECT_EQ(activity.exercise.expectedEvents[0]->noteItem->Marks().markBits, 4);
    EXPECT_EQ(activity.exercise.durationErrorCount, 2u);
    bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(nullptr));
}

TEST_F(ActivityInput, TimingDisplayModeColoursDurationErrorsRed)
{
    ExpectedEvent& event = AddNote(kC);
    event.heldTime = 100;
    event.expectedDuration = 600;
    Platform::RecordingContext context;
    bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(&context));
    activity.exercise.timingDisplayMode = 1;
    activity.MarkTimingErrors();
    ASSERT_EQ(context.CallNames().size(), 4u);
    EXPECT_EQ(context.Calls()[3].state.fill, (std::array<double, 4>{1, 0, 0, 0.5}));
    EXPECT_EQ(event.noteItem->Marks().markBits, 1 | 16);
    // An expected duration of 0 gives a played bar of width 0.
    event.expectedDuration = 0;
    event.noteItem->SetMark(&StaffItemMarks::markBits, 0);
    context.Clear();
    activity.MarkTimingErrors();
    ASSERT_EQ(context.CallNames().size(), 4u);
    EXPECT_EQ(context.Calls()[3].args[2], 0);
    bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(nullptr));
}

TEST_F(ActivityInput, PressReleaseAndClickEndAPause)
{
    activity.exercise.questionMode = 7;
    activity.timers.paused.store(1);
    Press(kC, 500);
    EXPECT_EQ(activity.timers.paused.load(), 0);
    activity.timers.paused.store(1);
    Release(kC, 900);
    EXPECT_EQ(activity.timers.paused.load(), 0);
    EXPECT_EQ(activity.exercise.lastReleaseTime, 400u);
    activity.timers.paused.store(1);
    activity.OnNotationMouseDown();
    EXPECT_EQ(activity.timers.paused.load(), 0);
    EXPECT_EQ(bridge.CountOf("DismissPausedAlert"), 3u);
    // Without a pause a click only keeps the clock.
    activity.OnNotationMouseDown();
    EXPECT_EQ(bridge.CountOf("DismissPausedAlert"), 3u);
}

TEST_F(ActivityInput, PlayedBarsFollowTheDriftOfALatePerformance)
{
    song->SetTempoPeriod(600); // a beat table with beats of 600 ms
    ExpectedEvent& late = AddNote(kC);
    ExpectedEvent& next = AddNote(kE);
    AddNote(kG);
    for (int i = 0; i < 3; ++i) {
        StaffItem* note = activity.exercise.expectedEvents[static_cast<size_t>(i)]->noteItem;
        note->beatNumber = static_cast<int16_t>(i + 1);
        note->layoutX = 100 * (i + 1);
    }
    // Late in its beat, pressed 2000 ms in: the next note's place (600 ms)
    // is caught up by whole beats, a drift of 1800 ms.
    late.playedOffset = 250;
    late.inputTime = 2000;
    late.heldTime = 300;
    late.expectedDuration = 600;
    // Released early: a red bar where the press lies once the drift is taken off.
    next.inputTime = 2400;
    next.heldTime = 100;
    next.expectedDuration = 600;
    activity.exercise.expectedEvents.pop_back();
    activity.exercise.timingDisplayMode = 1;
    Platform::RecordingContext context;
    bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(&context));
    activity.MarkTimingErrors();
    bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(nullptr));
    std::vector<std::vector<double>> rects;
    for (const auto& call : context.Calls())
        if (call.name == "FillRect")
            rects.push_back(call.args);
    ASSERT_EQ(rects.size(), 4u);
    const double margin = song->GetSystemLeftMargin(0);
    // The late note's bar starts 10 left of the note; its width is its share
    // of the space to the next note (97 x 300 / 600).
    EXPECT_EQ(rects[1][0], 90 + margin);
    EXPECT_DOUBLE_EQ(rects[1][2], 48.5);
    // (200 - 100) x (2400 - 1800) / 600 + 100.
    EXPECT_EQ(rects[3][0], 200 + margin);
    EXPECT_EQ(late.noteItem->Marks().markBits, 4);
    EXPECT_EQ(next.noteItem->Marks().markBits, 1 | 16);
}
