// The live-input follower: key presses move a live-play record from slot to
// slot, sounding the answer note and what falls with it, through repeats
// and endings.

#include "activity/engine/Activity.h"
#include "activity/engine/ExpectedEvent.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "playback/PlayEvent.h"
#include "playback/PlayRecord.h"
#include "tests/support/StaffFixture.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// A live-play record that logs what it sounds and stops.
struct LoggingRecord : PlayRecord {
    // Entries read "on <pitch> c<channel>" and "off <handle>". Handles count up from 1 in the
    // order of the notes, and clearing the log does not restart them, so "off 3" means the third
    // note this record sounded.
    std::vector<std::string> log;
    uint32_t nextHandle = 1;
    int stops = 0;
    std::function<void()> onStop;

    LoggingRecord()
    {
        // Mode 9 is also what the record built by ResetPlaybackState carries, so the follower
        // treats this one alike.
        playMode = 9;
        halted = false;
    }
    uint32_t NoteOn(int32_t pitch, int32_t, int32_t channel, int32_t, int32_t) override
    {
        log.push_back("on " + std::to_string(pitch) + " c" + std::to_string(channel));
        return nextHandle++;
    }
    void NoteOffChannel(uint32_t handle, int32_t, int32_t) override { log.push_back("off " + std::to_string(handle)); }
    void Stop() override
    {
        ++stops;
        PlayRecord::Stop();
        // The hook runs last because it may reset the song and so free this very record; nothing
        // may touch a member after it.
        if (onStop)
            onStop();
    }
};

struct LiveFollower : TestSupport::StaffFixture {
    // The second staff's notes sound on channel 3, so the log tells them from the active staff's
    // on channel 0.
    Staff* other = new Staff(&song);
    LoggingRecord* record = nullptr;
    uint64_t now = 10'000;

    LiveFollower()
    {
        song.AppendStaff(other);
        song.SetActiveStaff(staff);
        other->midiChannel = 3;
        song.playback.tempoPeriod = 600;
        bridge.SetCurrentSong(&song);
        Rearm();
        song.input.liveInputFlagF = 1;   // note numbers are pitch codes
    }
    // A reset builds a live record of the song; the logging record stands in for it.
    void Rearm()
    {
        song.ResetPlaybackState();
        // The reset has already freed the previous record, so what goes here is the live record it
        // has just built. Any older copy of the record pointer is dangling by now.
        delete song.playback.cachedPlayRecord;
        record = new LoggingRecord;
        song.playback.cachedPlayRecord = record;
    }
    ~LiveFollower() override
    {
        // The hub must let go of the song first. The pointer is then cleared because the song
        // belongs to the base fixture and is destroyed later, when it must not find a freed
        // record.
        bridge.SetCurrentSong(nullptr);
        delete song.playback.cachedPlayRecord;
        song.playback.cachedPlayRecord = nullptr;
    }

    // With expects set, the note is one the player has to answer; without it, the note only falls
    // with its slot.
    PlayEvent* Note(Staff* owner, int16_t pitch, bool expects = true)
    {
        auto* event = new PlayEvent;
        event->kind = kPlayEventNoteOn;
        event->staff = owner;
        event->pitch = pitch;
        event->channel = owner == other ? 3 : 0;
        event->flags = expects ? uint32_t{kPlayEventExpectsAnswer} : 0u;
        return event;
    }
    // A sign has neither staff nor pitch: rests, chords, repeats, endings and the end. Tests fill
    // in whatever else a sign needs.
    PlayEvent* Sign(int16_t kind)
    {
        auto* event = new PlayEvent;
        event->kind = kind;
        return event;
    }
    // The events are linked in the given order and the first one stands for the slot. The list
    // must not be empty. Slots are numbered from 0 in the order of these calls, and repeat starts
    // and ending targets refer to those numbers.
    void Slot(std::vector<PlayEvent*> chain)
    {
        for (size_t i = 1; i < chain.size(); ++i)
            chain[i - 1]->next = chain[i];
        record->AppendSlot(chain.front());
    }
    // A press a safe distance after the last one.
    int32_t Press(int32_t pitch)
    {
        // At the fixture's tempo period of 600, presses up to 30 apart count as one, so a step of
        // 1000 is well clear of that.
        now += 1000;
        return song.InstrumentNoteOnLive(pitch, now);
    }
    // This is the slot the next press starts from, so after an ordinary press it is already past
    // the one answered.
    int32_t Slot() const { return song.input.liveInputValueA; }
};

} // namespace

TEST_F(LiveFollower, ResetPreparesAFreshStart)
{
    // Everything is set to something other than its reset value first, so the checks show what the
    // reset clears and that the metronome setting is kept.
    song.playback.metronomeOn = 1;
    song.playback.heldNotePitch = 180;
    song.input.liveInputValueA = 4;
    song.input.liveInputFlagE = 1;
    song.input.liveInputFlagC = 1;
    song.ResetPlaybackState();
    // The stand-in record went; a live record of the song took its place.
    record = nullptr;
    ASSERT_NE(song.playback.cachedPlayRecord, nullptr);
    EXPECT_EQ(song.playback.cachedPlayRecord->playMode, 9);
    delete song.playback.cachedPlayRecord;
    song.playback.cachedPlayRecord = nullptr;
    EXPECT_EQ(song.playback.metronomeOn.load(), 1);
    EXPECT_EQ(song.playback.liveModePlayRecord, 1);
    EXPECT_EQ(song.playback.playResetFlag, 1);
    EXPECT_EQ(song.playback.heldNotePitch, 0);
    EXPECT_EQ(Slot(), 0);
    EXPECT_EQ(song.input.liveInputFlagE, 0);
    EXPECT_EQ(song.input.liveInputFlagC, 0);
    EXPECT_EQ(song.input.liveTime, 0u);
    // Without a record a press only gives its pitch back.
    EXPECT_EQ(Press(182), 182);
    EXPECT_EQ(Slot(), 0);
}

TEST_F(LiveFollower, ResetFreesARunningRecordOnceItsNotesAreStoppedAndTheNotationForgetsIt)
{
    // A record a play still counts as running (a stop halts it but leaves it
    // so): the reset stops what it sounds, unlinks and frees it.
    struct Watched : LoggingRecord {
        // The notes and the flag live outside the record because they are read after the reset has
        // deleted it.
        std::vector<std::string>* offs = nullptr;
        bool* gone = nullptr;
        void NoteOffChannel(uint32_t handle, int32_t, int32_t) override { offs->push_back(std::to_string(handle)); }
        ~Watched() override { *gone = true; }
    };
    std::vector<std::string> offs;
    bool gone = false;
    auto* running = new Watched;
    running->offs = &offs;
    running->gone = &gone;
    running->running = 1;
    // Handle 7 is a sounding note and 9 a held one, so the order of the two note-offs shows which
    // list is emptied first.
    running->AddSoundingNote(7, 1, 3, 180);
    running->heldNotes.push_back({9, 1, 3, 182});
    // The fixture's record has to be deleted by hand, as overwriting the pointer would leak it.
    delete song.playback.cachedPlayRecord;
    song.playback.cachedPlayRecord = running;
    record = nullptr;
    // The address is put into text while the record still exists, to be compared with the hub's
    // call after the record is gone.
    const std::string named = TestSupport::RecordingHub::Format(static_cast<const void*>(running));
    bridge.ClearCalls();

    song.ResetPlaybackState();
    EXPECT_TRUE(gone);
    EXPECT_EQ(offs, (std::vector<std::string>{"9", "7"})) << "held, then sounding notes";
    const std::vector<TestSupport::BridgeCall> forgets = bridge.CallsTo("ForgetNotationPlayRecord");
    ASSERT_EQ(forgets.size(), 1u);
    EXPECT_EQ(forgets[0].args, std::vector<std::string>{named});
    // A fresh live record stands in its place.
    ASSERT_NE(song.playback.cachedPlayRecord, nullptr);
    EXPECT_EQ(song.playback.cachedPlayRecord->playMode, 9);
}

TEST_F(LiveFollower, PressesCloserThanATwentiethOfAQuarterAreOne)
{
    struct Case {
        int16_t period;
        uint64_t gap;
        int32_t slot;
    };
    // The limit is the period divided by 20, and a gap equal to it still counts as the same press.
    // A period of 1000 gives 50, so 40 is dropped and 60 counts; 600 gives 30, so 30 is dropped
    // and 31 counts.
    const Case cases[] = {{1000, 40, 1}, {1000, 60, 2}, {600, 30, 1}, {600, 31, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.period) + " " + std::to_string(c.gap));
        // The reset clears liveTime too, so the first press at 5000 counts again in each case.
        Rearm();
        song.playback.tempoPeriod = c.period;
        for (int16_t pitch : {180, 182, 184})
            Slot({Note(staff, pitch)});
        EXPECT_EQ(song.InstrumentNoteOnLive(180, 5000), 180);
        EXPECT_EQ(Slot(), 1);
        EXPECT_EQ(song.InstrumentNoteOnLive(182, 5000 + c.gap), 182);
        EXPECT_EQ(song.input.liveInputNote, 182);  // the press still counts as the key in hand
        EXPECT_EQ(Slot(), c.slot);
    }
}

TEST_F(LiveFollower, AnswerNoteSoundsAndStopsAtTheNextPressOrItsRelease)
{
    Slot({Note(staff, 180), Note(other, 160, false)});
    Slot({Note(staff, 182)});
    Slot({Note(staff, 184)});
    // With tap input each note sounds its own pitch; the last one met is in hand.
    EXPECT_EQ(Press(181), 160);
    EXPECT_EQ(song.input.liveInputNote, 181);
    EXPECT_EQ(record->log, (std::vector<std::string>{"on 180 c0", "on 160 c3"}));
    EXPECT_EQ(song.playback.heldNotePitch, 180);
    EXPECT_EQ(song.playback.heldNoteHandle, 1);
    EXPECT_TRUE(record->GetEventsAt(0)->flags & kPlayEventSlotAnswered);
    EXPECT_EQ(record->GetEventsAt(0)->handle, 1);
    // The answer is kept as the held note, while the other staff's note, handle 2, goes into the
    // record's list of sounding notes.
    EXPECT_EQ(record->soundingNotes[0].handle, 2);
    EXPECT_EQ(Slot(), 1);

    // A release of another key leaves the answer sounding.
    record->log.clear();
    EXPECT_EQ(song.InstrumentNoteOffLive(183, now), 183);
    EXPECT_TRUE(record->log.empty());
    EXPECT_EQ(song.playback.heldNotePitch, 180);
    // The key is matched by the one pressed, 181, but the return value is the pitch of the answer
    // that was let go, 180.
    EXPECT_EQ(song.InstrumentNoteOffLive(181, now), 180);
    EXPECT_EQ(record->log, (std::vector<std::string>{"off 1"}));
    EXPECT_EQ(song.playback.heldNotePitch, 0);
    EXPECT_EQ(song.input.liveInputNote, 0);
    EXPECT_EQ(record->stops, 0);

    // The next press silences an answer still held.
    Press(182);
    record->log.clear();
    Press(184);
    // The first press used handles 1 and 2, so 182 was sounded as 3.
    EXPECT_EQ(record->log, (std::vector<std::string>{"off 3", "on 184 c0"}));
    // Released in the last slot, the record stops.
    EXPECT_EQ(Slot(), 3);
    // The last press moved on to slot 3, past the end. Setting 2, the last of the three slots,
    // lets the release below meet the condition for stopping.
    song.input.liveInputValueA = 2;
    song.InstrumentNoteOffLive(184, now);
    EXPECT_EQ(record->stops, 1);
}

// A release that the activity's performance ignores (not the last key
// pressed) leaves the answer note sounding.
TEST_F(LiveFollower, AReleaseTheActivityIgnoresLeavesTheAnswerSounding)
{
    Write("q q");
    Slot({Note(staff, 180)});
    Slot({Note(staff, 182)});
    Activity activity;
    activity.songs.song = &song;
    // Declared after the activity and so destroyed before it, this takes the song out even if an
    // assertion leaves the test early.
    struct Unhook {
        Activity& activity;
        ~Unhook() { activity.songs.song = nullptr; } // the fixture's song
    } unhook{activity};
    activity.identity.activityType = 11;
    activity.exercise.questionMode = 9;
    activity.exercise.expectedEvents.push_back(std::make_unique<ExpectedEvent>());
    activity.exercise.expectedEvents.back()->kind = ExpectedEvent::kNote;
    bridge.SetCurrentActivity(&activity);
    Press(181);
    ASSERT_EQ(song.playback.heldNotePitch, 180);
    activity.exercise.lastPressedPitch = 175;
    record->log.clear();
    // The key matches the one in hand, but the activity last heard 175, so the release returns 0
    // and no note-off is sent.
    EXPECT_EQ(song.InstrumentNoteOffLive(181, now), 0);
    EXPECT_TRUE(record->log.empty());
    EXPECT_EQ(song.playback.heldNotePitch, 180);
    // The time of the release is noted even though it was ignored, counted from the activity's
    // first input.
    EXPECT_EQ(activity.exercise.lastReleaseTime, now - activity.exercise.firstInputTime);

    // The key the activity last heard lets the answer go.
    activity.exercise.lastPressedPitch = 181;
    EXPECT_EQ(song.InstrumentNoteOffLive(181, now), 180);
    EXPECT_EQ(record->log, (std::vector<std::string>{"off 1"}));
    bridge.SetCurrentActivity(nullptr);
}

TEST_F(LiveFollower, AStartingPressOverARestSoundsNothingElse)
{
    std::vector<StaffItem*> items = Write("-q q");
    PlayEvent* rest = Sign(kPlayEventRest);
    rest->staff = staff;
    rest->item = items[0];
    // The rest opens the staff with no note before it, so it is itself awaited, and the first
    // press answers it without a sound.
    Slot({rest, Note(other, 160, false)});
    Slot({Note(other, 162, false)});
    Slot({Note(staff, 180), Note(other, 164, false)});
    Press(170);
    EXPECT_TRUE(record->log.empty());
    // Slot 1 holds nothing to answer, so it is passed, and the follower waits at the note in slot
    // 2.
    EXPECT_EQ(Slot(), 2);
    EXPECT_EQ(song.playback.heldNotePitch, 0);
}

TEST_F(LiveFollower, AStartingPressOverARestWhileRecordingSkipsToTheNextNote)
{
    std::vector<StaffItem*> items = Write("-q q");
    PlayEvent* rest = Sign(kPlayEventRest);
    rest->staff = staff;
    rest->item = items[0];
    Slot({rest});
    Slot({Sign(kPlayEventRest)});
    Slot({Note(staff, 180), Note(other, 164, false)});
    Slot({Note(staff, 182)});
    // Recording is what makes the difference from the test above: the press does not stop at the
    // opening rest but goes on through the slots to the first note to answer.
    song.input.recording = 1;
    Press(181);
    // The answer sounds; the other staff's note does not over the rest.
    EXPECT_EQ(record->log, (std::vector<std::string>{"on 180 c0"}));
    // The answer's note-offs through slot 2 are played: the record stands after it.
    EXPECT_EQ(record->currentSlot, 3);
    EXPECT_EQ(Slot(), 3);
    song.input.recording = 0;
}

TEST_F(LiveFollower, WithoutTheResetFlagThePressStaysOnTheSlotItExamined)
{
    Slot({Note(staff, 180)});
    Slot({Note(other, 160, false)});
    Slot({Note(staff, 184)});
    // With the flag off the follower does not move on, so the second press finds slot 0 again.
    // With it on, that press also passes slot 1, where nothing is awaited, and reaches 2.
    song.playback.playResetFlag = 0;
    Press(180);
    EXPECT_EQ(Slot(), 0);
    song.playback.playResetFlag = 1;
    Press(180);
    EXPECT_EQ(Slot(), 2);
}

TEST_F(LiveFollower, TheEndStopsTheRecordAndKeepsTheAnswer)
{
    Slot({Note(staff, 180), Sign(kPlayEventEnd)});
    Slot({Note(staff, 182)});
    EXPECT_EQ(Press(181), 180);
    // The end stands in the same slot as the answer, so one press both sounds the note and stops
    // the record. The position stays at 0, though another note follows.
    EXPECT_EQ(record->stops, 1);
    EXPECT_EQ(song.playback.heldNotePitch, 180);
    EXPECT_EQ(Slot(), 0);
}

// Ending a performance resets the song, which frees the record being walked.
TEST_F(LiveFollower, AnEndWhoseStopFreesTheRecordLeavesNothingDangling)
{
    // The rest after the end is what a walk along the chain would read next, when the stop has
    // already freed it.
    Slot({Note(staff, 180), Sign(kPlayEventEnd), Sign(kPlayEventRest)});
    bool reset = false;
    record->onStop = [&] {
        reset = true;
        song.ResetPlaybackState();
    };
    EXPECT_EQ(Press(181), 180);
    EXPECT_TRUE(reset);
    // The press still returns the pitch it sounded, but the reset has cleared the held note and
    // the press must not put it back.
    EXPECT_EQ(song.playback.heldNotePitch, 0);
    record = nullptr;
}

TEST_F(LiveFollower, ChordSymbolsSoundWithTheirSlotWhenAsked)
{
    ChordObject chord;
    PlayEvent* chordCarrier = Sign(kPlayEventChord);
    chordCarrier->chord = &chord;
    chordCarrier->time = 500;
    Slot({Note(staff, 180), chordCarrier});
    PlayEvent* secondCarrier = Sign(kPlayEventChord);
    secondCarrier->chord = &chord;
    secondCarrier->time = 900;
    Slot({Note(staff, 182), secondCarrier});
    Press(180);
    EXPECT_EQ(record->secondaryBase, 500u) << "the chord's pattern started at its time";
    // With the flag off the second chord is left alone, so the base stays at the first chord's 500
    // and does not become 900.
    song.playback.playChordsFlag = 0;
    Press(182);
    EXPECT_EQ(record->secondaryBase, 500u);
    // The record outlives the chord, which is a local of this test, so the pattern started from it
    // is dropped here.
    record->secondary.reset();
}

TEST_F(LiveFollower, ARepeatWithPassesReturnsOnceAndTheNextPressScrollsBack)
{
    TestSupport::InstalledManualClock clock;
    clock.Advance(100'000'000'000ULL);
    Slot({Note(staff, 180)});
    Slot({Note(staff, 182), Note(other, 162, false)});
    PlayEvent* repeat = Sign(kPlayEventRepeatEnd);
    // One pass left means one return to slot 0; taking it uses up the pass, and the next time
    // through goes straight on.
    repeat->passesLeft = repeat->passes = 1;
    repeat->counting = 1;
    repeat->repeatStart = 0;
    Slot({repeat});
    Slot({Note(staff, 184)});
    Slot({Sign(kPlayEventEnd)});
    record->GetEventsAt(0)->x = 120;

    Press(180);
    Press(182);
    // Pressing 182 answers slot 1, and the move to the next slot meets the repeat in slot 2, which
    // leads back to 0. The scroll is not done yet: the flag keeps it for the next press.
    EXPECT_EQ(Slot(), 0);
    EXPECT_EQ(song.input.liveInputFlagC, 1);
    EXPECT_EQ(repeat->passesLeft, 0);
    EXPECT_TRUE(repeat->flags & kPlayEventRepeatTaken);
    EXPECT_TRUE(repeat->flags & kPlayEventRepeatPassTaken);

    // The press after the jump: the other staff's note is silenced, the view
    // scrolls back to the slot jumped to.
    record->log.clear();
    bridge.ClearCalls();
    song.InstrumentNoteOnLive(180, 0);
    // The first press took handle 1, the second 2 for its answer and 3 for the other staff's note.
    // The latter goes first, then the held answer.
    EXPECT_EQ(record->log, (std::vector<std::string>{"off 3", "off 2", "on 180 c0"}));
    EXPECT_EQ(song.input.liveInputFlagC, 0);
    // 120 is the x given to slot 0 above, the slot jumped back to.
    EXPECT_EQ(song.playback.playPosition.load(), 120);
    EXPECT_TRUE(Called("EndSmallMessage"));
    EXPECT_TRUE(Called("ScrollToPlayPosition"));
    EXPECT_EQ(Slot(), 1);

    // The second time through the repeat is passed.
    clock.Advance(1'000'000'000);
    song.InstrumentNoteOnLive(182, 0);
    EXPECT_EQ(Slot(), 3);
    clock.Advance(1'000'000'000);
    song.InstrumentNoteOnLive(184, 0);
    // The last of the five slots holds only the end, so nothing more is awaited and the position
    // is one past it.
    EXPECT_EQ(Slot(), 5);
}

TEST_F(LiveFollower, AnEndingIsMarkedThenJumpedOverAfterTheRepeat)
{
    Slot({Note(staff, 180)});
    PlayEvent* ending = Sign(kPlayEventEndingStart);
    // The target is the slot after the repeat. The first time through, the ending is played and
    // marked; the second time, the mark makes the follower jump from slot 1 to slot 3 and is taken
    // off again.
    ending->endingTarget = 3;
    Slot({ending, Note(staff, 182)});
    PlayEvent* repeat = Sign(kPlayEventRepeatEnd);
    repeat->passesLeft = repeat->passes = 1;
    repeat->counting = 1;
    repeat->repeatStart = 0;
    Slot({repeat});
    Slot({Note(staff, 186)});

    Press(180);
    EXPECT_EQ(Slot(), 1);
    EXPECT_TRUE(ending->flags & kPlayEventEndingPassed);
    Press(182);
    EXPECT_EQ(Slot(), 0);
    Press(180);
    EXPECT_EQ(Slot(), 3);
    EXPECT_FALSE(ending->flags & kPlayEventEndingPassed);
    record->log.clear();
    Press(186);
    // 180 was pressed twice with 182 between, so the answer still held is handle 3.
    EXPECT_EQ(record->log, (std::vector<std::string>{"off 3", "on 186 c0"}));
}

TEST_F(LiveFollower, TargetsThatLeadInACircleEndThePress)
{
    // Ending targets passed before, each leading back before the other,
    // with nothing awaited between them.
    Slot({Note(staff, 180)});
    PlayEvent* first = Sign(kPlayEventEndingStart);
    // Both endings are marked as passed, so each jumps: slot 1 leads to 2, the rest there on to 3,
    // and 3 back to 1. As nothing in the circle is awaited, the walk has to end by itself; which
    // of the three slots it stops at is left open.
    first->flags = kPlayEventEndingPassedB;
    first->endingTarget = 2;
    Slot({first});
    Slot({Sign(kPlayEventRest)});
    PlayEvent* second = Sign(kPlayEventEndingStart);
    second->flags = kPlayEventEndingPassedB;
    second->endingTarget = 1;
    Slot({second});
    EXPECT_EQ(Press(180), 180);
    EXPECT_GE(Slot(), 1);
    EXPECT_LE(Slot(), 3);
}

TEST_F(LiveFollower, TheMarkerFollowsTheAwaitedItemOnlyWhenAsked)
{
    std::vector<StaffItem*> items = Write("q q");
    PlayEvent* firstNote = Note(staff, 180);
    firstNote->item = items[0];
    PlayEvent* secondNote = Note(staff, 182);
    secondNote->item = items[1];
    items[1]->beatNumber = 40;
    Slot({firstNote});
    Slot({secondNote});
    Slot({Note(staff, 184)});

    song.playback.playDisplayFlags = 4;
    Press(180);
    // With this setting the marker takes the item that was answered; the setting used further down
    // takes the one awaited next.
    EXPECT_EQ(song.playback.positionMarkerTarget, items[0]);  // the item just played

    Rearm();
    items[1]->beatNumber = 40;  // the reset's build laid the song out again
    PlayEvent* again = Note(staff, 180);
    again->item = items[0];
    Slot({again});
    PlayEvent* awaited = Note(staff, 182);
    awaited->item = items[1];
    Slot({awaited});
    song.playback.playDisplayFlags = 1u << 8;
    song.layout.lastVisibleBeat = 12;
    Press(180);
    EXPECT_EQ(song.playback.positionMarkerTarget, items[1]);
    // The awaited item is at beat 40, beyond the visible 12, so the range is extended to 50, ten
    // beats past it.
    EXPECT_EQ(song.layout.lastVisibleBeat, 50);
}

TEST_F(LiveFollower, EventsAnswerTheirChainQuestions)
{
    std::vector<StaffItem*> items = Write("-q q");
    PlayEvent silent;
    silent.kind = kPlayEventNoteOn;
    silent.flags = kPlayEventExpectsAnswer;
    // The silent flag wins: the note is marked for an answer and the mode is 9, yet nothing is
    // awaited.
    silent.itemFlags = kPlayEventSilent;
    silent.mode = 9;
    EXPECT_FALSE(silent.ExpectsLiveInput());
    PlayEvent rest;
    rest.kind = kPlayEventRest;
    rest.item = items[1];   // a note before it, as the build copies it
    rest.hasPreviousNoteOrRest = 1;
    rest.mode = 9;
    EXPECT_FALSE(rest.ExpectsLiveInput());
    rest.item = items[0];
    // Only a rest with no note or rest before it is awaited, and only in mode 9, as the next two
    // checks show.
    rest.hasPreviousNoteOrRest = 0;
    EXPECT_TRUE(rest.ExpectsLiveInput());
    rest.mode = 1;
    EXPECT_FALSE(rest.ExpectsLiveInput());

    PlayEvent repeat;
    repeat.kind = kPlayEventDoubleRepeat;
    repeat.passesLeft = 2;
    repeat.passes = 1;
    repeat.CountRepeatPass();
    EXPECT_EQ(repeat.passesLeft, 1);
    EXPECT_EQ(repeat.passes, 0);
    // Passes is already 0 here and stays there, while passesLeft goes down to 0 over the two
    // calls.
    repeat.CountRepeatPass();
    repeat.DecrementPassesLeft();
    EXPECT_EQ(repeat.passesLeft, 0);
    EXPECT_EQ(repeat.passes, 0);
    silent.next = &repeat;
    EXPECT_EQ(silent.FindRepeatEnd(), &repeat);
    EXPECT_FALSE(silent.HasEndingStart());
    // The events are locals and repeat is destroyed before silent, so the link is cut while both
    // still exist.
    silent.next = nullptr;
}

TEST_F(LiveFollower, TheScrollAfterARepeatFindsTheSongWhenItRuns)
{
    Slot({Note(staff, 180)});
    PlayEvent* repeat = Sign(kPlayEventRepeatEnd);
    repeat->passesLeft = repeat->passes = 1;
    repeat->counting = 1;
    Slot({repeat});
    Slot({Note(staff, 182)});
    Press(180);
    EXPECT_EQ(Slot(), 0);
    ASSERT_EQ(song.input.liveInputFlagC, 1);
    // The hub no longer holds the song: nothing scrolls.
    bridge.SetCurrentSong(nullptr);
    bridge.ClearCalls();
    // The press goes to the song itself, so it is still followed. The pending scroll is dropped
    // rather than kept for later, and the used-up repeat is passed to slot 2.
    Press(180);
    EXPECT_FALSE(Called("ScrollToPlayPosition"));
    EXPECT_EQ(song.input.liveInputFlagC, 0);
    EXPECT_EQ(Slot(), 2);
}
