// What the song keeps for playback: the cached play record and when it is
// built again, the play-from beat, the display flags, the markers, the
// tasks queued for the end of playback, live input and the exports; and the
// events the play record builds from the song.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "files/FileHandler.h"
#include "playback/PlayRecord.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

using namespace CantavoCore;

namespace {

// Writers that give what the test says and readers that read nothing.
struct FixedWriters : SongFileFormats {
    // Empty until a test fills it, which gives a writer that is installed but produces no bytes.
    std::vector<uint8_t> xml;
    SongReadOutcome ReadFromData(Song&, const std::vector<uint8_t>&, Activity*) override { return SongReadOutcome::Failed({}); }
    SongReadOutcome ReadLegacyData(Song&, const std::vector<uint8_t>&) override { return SongReadOutcome::Failed({}); }
    SongReadOutcome ImportABC(Song&, const std::vector<uint8_t>&) override { return SongReadOutcome::Failed({}); }
    SongReadOutcome ImportMIDIFile(Song&, const std::vector<uint8_t>&) override { return SongReadOutcome::Failed({}); }
    SongReadOutcome ImportMusicXML(Song&, const std::vector<uint8_t>&) override { return SongReadOutcome::Failed({}); }
    std::vector<uint8_t> WriteToData(Song&) override { return {}; }
    std::vector<uint8_t> WriteMusicXML(Song&) override { return xml; }
};

// Every test begins with a quarter C, a quarter rest and a half note D in one measure, laid out
// after writing. The song, staff and hub come from StaffFixture.
struct SongPlayback : TestSupport::StaffFixture {
    SongPlayback()
    {
        // A beat of 1000 milliseconds makes beat n start at (n - 1) x 1000, so expected times can
        // be read off the score.
        song.SetTempoPeriod(1000);
        Write("clef 4/4 q@180 -q h@188 |");
        song.RelayoutAll();
    }
    static bool IsClick(const PlayEvent* event)
    {
        return event->kind == kPlayEventAccentClickOn || event->kind == kPlayEventAccentClickOff ||
               event->kind == kPlayEventClickOn || event->kind == kPlayEventClickOff;
    }
    // The kinds of the events of every slot, slot by slot, metronome clicks left out.
    static std::vector<std::vector<int>> Kinds(const PlayRecord& record)
    {
        std::vector<std::vector<int>> slots;
        // GetEventsAt gives null past the last slot, which ends the loop. Within a slot the events
        // are chained through GetNext.
        for (int32_t s = 0; PlayEvent* event = record.GetEventsAt(s); ++s) {
            std::vector<int> kinds;
            for (; event; event = event->GetNext())
                if (!IsClick(event))
                    kinds.push_back(event->GetKind());
            // A slot holding nothing but clicks is dropped, so an index into the result is not
            // always the record's own slot number.
            if (!kinds.empty())
                slots.push_back(kinds);
        }
        return slots;
    }
    // The first event other than a click of each slot that has one.
    static std::vector<const PlayEvent*> Sounding(const PlayRecord& record)
    {
        // Leaves out the same slots as Kinds, so equal indexes in the two results mean the same
        // slot. The pointers belong to the record and must not be used once the song replaces it.
        std::vector<const PlayEvent*> firsts;
        for (int32_t s = 0; PlayEvent* event = record.GetEventsAt(s); ++s) {
            while (event && IsClick(event))
                event = event->GetNext();
            if (event)
                firsts.push_back(event);
        }
        return firsts;
    }
};

} // namespace

TEST_F(SongPlayback, ThePlayRecordIsBuiltAgainOnlyForAnotherModeOrAfterAChange)
{
    PlayRecord* first = song.GetPlayRecord(1);
    ASSERT_NE(first, nullptr);
    // Building the record clears the flag, and that is what lets the next request reuse it.
    EXPECT_EQ(song.changed, 0);
    first->currentSlot = 77; // a mark that a new record would not carry
    EXPECT_EQ(song.GetPlayRecord(1), first);
    EXPECT_EQ(first->currentSlot, 77) << "asked twice without an edit: built once";

    song.MarkChanged();
    // The first record must not be read after this request replaces it. The slot mark tells old
    // from new, since a new record could be allocated at the old address.
    PlayRecord* second = song.GetPlayRecord(1);
    EXPECT_EQ(second->currentSlot, 0) << "an edit in between builds it again";
    EXPECT_EQ(song.playback.liveModePlayRecord, 0);

    second->currentSlot = 77;
    // No edit comes before this request: going from mode 1 to mode 9 is enough to make the cached
    // record unfit.
    PlayRecord* live = song.GetPlayRecord(9);
    EXPECT_EQ(live->currentSlot, 0);
    EXPECT_EQ(live->playMode, 9);
    EXPECT_EQ(song.playback.liveModePlayRecord, 1);
    EXPECT_EQ(song.playback.cachedPlayRecord, live);
}

TEST_F(SongPlayback, AStaleRecordIsHaltedBeforeItGoesEvenWhilePlaying)
{
    PlayRecord* playing = song.GetPlayRecord(1);
    // Playback is imitated by setting the record's fields; nothing is actually started.
    playing->halted = false;
    playing->running = 1;
    song.MarkChanged();
    // A stale record is replaced even while it runs, unlike in DeletePlayRecordIfIdle, which
    // leaves a running one in place. The old pointer is not touched again.
    PlayRecord* fresh = song.GetPlayRecord(1);
    EXPECT_EQ(song.playback.cachedPlayRecord, fresh);
    EXPECT_FALSE(fresh->running) << "the new record has not started";
}

TEST_F(SongPlayback, AnIdleDeleteKeepsARecordInUse)
{
    PlayRecord* record = song.GetPlayRecord(1);
    record->running = 1;
    song.DeletePlayRecordIfIdle();
    EXPECT_EQ(song.playback.cachedPlayRecord, record);
    // A refused deletion must not raise the flag either, or the next request would replace the
    // record in use.
    EXPECT_EQ(song.changed, 0);

    record->running = 0;
    song.DeletePlayRecordIfIdle();
    EXPECT_EQ(song.playback.cachedPlayRecord, nullptr);
    EXPECT_EQ(song.changed, 1) << "the next play builds a record again";
    song.DeletePlayRecordIfIdle(); // nothing cached: nothing happens
}

TEST_F(SongPlayback, TheBuiltEventsFollowTheNotesRestsAndTies)
{
    // At q = 1000: C at 0, the rest at 1000, the half note D at 2000 to 4000.
    const PlayRecord* record = song.GetPlayRecord(1);
    // Kind 1 starts a note, 2 ends it, 3 is a rest and 16 is the end. The six slots are thus C on,
    // C off, rest, D on, D off and the end.
    EXPECT_EQ(Kinds(*record), (std::vector<std::vector<int>>{{1}, {2}, {3}, {1}, {2}, {16}}));
    const std::vector<const PlayEvent*> slots = Sounding(*record);
    EXPECT_EQ(slots[0]->time, 0u);
    EXPECT_EQ(slots[0]->length, 1000);
    EXPECT_EQ(slots[0]->GetPitch(), 180);
    EXPECT_EQ(slots[0]->GetOwnerKey(), staff);
    // The C would end at 0 + 1000; one millisecond less puts its note off in a slot of its own,
    // ahead of the rest at 1000.
    EXPECT_EQ(slots[1]->time, 999u) << "a note sounds up to a millisecond before the next";
    EXPECT_EQ(slots[2]->time, 1000u);
    EXPECT_EQ(slots[3]->time, 2000u);
    EXPECT_EQ(slots[3]->length, 2000);
    // The half note starts at 2000 and lasts two beats, so the end falls at 2000 + 2000.
    EXPECT_EQ(record->endTime, 4000);
    // Null on both sides of the valid range; the loops of the fixture rely on the upper one to
    // stop.
    EXPECT_EQ(record->GetEventsAt(record->GetSlotCount()), nullptr);
    EXPECT_EQ(record->GetEventsAt(-1), nullptr);

    // A silenced staff makes no notes (the clicks and the end remain);
    // tied notes sound on without a note off.
    staff->SetSoundOn(false);
    // SetSoundOn makes the cached record stale by itself, as no MarkChanged is needed here. The
    // record and slot pointers taken above are no longer valid from this point.
    EXPECT_EQ(Kinds(*song.GetPlayRecord(1)), (std::vector<std::vector<int>>{{16}}));
    staff->SetSoundOn(true);
    staff->ClearItems();
    std::vector<StaffItem*> notes = Write("q@180 q@180 |");
    song.RelayoutAll();
    // A tie is marked at both ends: forward on the first note and backward on the second.
    notes[0]->SetTieForward();
    notes[1]->SetTiedBackward(true);
    song.MarkChanged();
    // Two note ons share one note off, which comes after the second note.
    EXPECT_EQ(Kinds(*song.GetPlayRecord(1)), (std::vector<std::vector<int>>{{1}, {1}, {2}, {16}}));
}

TEST_F(SongPlayback, TheMetronomePlaysOnlyInLiveInputOrWhileRecording)
{
    // The metronome has to be on, and live mode or recording has to be set as well. The last row
    // shows that both of those together do not replace the switch.
    struct Case {
        uint8_t on, live, recording;
        bool plays;
    } cases[] = {{1, 1, 0, true}, {1, 0, 1, true}, {1, 0, 0, false}, {0, 1, 1, false}};
    for (const Case& c : cases) {
        song.playback.metronomeOn = c.on;
        song.playback.liveModePlayRecord = c.live;
        song.input.recording = c.recording;
        // The int casts make the failure message print numbers; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(song.ShouldPlayMetronome(), c.plays) << int(c.on) << int(c.live) << int(c.recording);
    }
    // The last row leaves recording at 1, so it is put back before the fixture is torn down.
    song.input.recording = 0;
}

TEST_F(SongPlayback, DisplayFlagsAndThePlayFromBeat)
{
    song.SetPlayDisplayFlags(0x8006);
    // Bit 15 is set in this value, so a signed 16-bit field would give back a negative number and
    // fail.
    EXPECT_EQ(song.playback.playDisplayFlags, 0x8006);
    PlayRecord* record = song.GetPlayRecord(1);
    EXPECT_EQ(record->displayFlags, 0x8006) << "a record built later takes them";
    // The record taken above stays cached and is updated in place, which is why its pointer can
    // still be read.
    song.SetPlayDisplayFlags(6);
    EXPECT_EQ(record->displayFlags, 6) << "and the cached record gets them at once";

    song.chords.currentBeat = 3;
    song.SetPlayFromCurrentBeat();
    EXPECT_EQ(song.GetPlayFromBeat(), 3);
    // Building the record had cleared the flag, so the 1 comes from moving the play-from beat.
    EXPECT_EQ(song.changed, 1);
    // Cleared again so that the check after PlayFromStart proves that call sets the flag itself.
    song.changed = 0;
    song.playback.playChordsFlag = 1;
    song.PlayFromStart();
    EXPECT_EQ(song.GetPlayFromBeat(), 1);
    EXPECT_EQ(song.playback.playStartCode, 2);
    EXPECT_EQ(song.playback.playChordsFlag, 0);
    EXPECT_EQ(song.changed, 1);
    EXPECT_EQ(bridge.CountOf("PressPlay"), 1u);
}

TEST_F(SongPlayback, ThePlayPositionIsStoredInTheSongAndItsRecord)
{
    PlayRecord* record = song.GetPlayRecord(1);
    song.NotePlayPosition(345, nullptr);
    EXPECT_EQ(song.playback.playPosition.load(), 0) << "without an event nothing is noted";
    // With an event the position goes to two places, the song and its cached record; both are
    // atomics, so another thread may read them during playback.
    song.NotePlayPosition(345, record->GetEventsAt(0));
    EXPECT_EQ(song.playback.playPosition.load(), 345);
    EXPECT_EQ(record->playX.load(), 345);
}

TEST_F(SongPlayback, TheUserPositionMarkerStandsAboveTheActiveStaff)
{
    staff->SetYPosition(130);
    std::vector<StaffItem*> items;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        items.push_back(item);
    // The last and first items get different x values, so each result shows which of the two was
    // used.
    StaffItem* played = items.back();
    StaffItem* target = items.front();
    // The fraction tells truncation from rounding: 412.75 must give 412, not 413.
    played->EditMarks().frameRect.origin.x = 412.75;
    target->EditMarks().frameRect.origin.x = 90.5;

    double x = 0;
    double y = 0;
    song.layout.systemHeights.clear();
    song.playback.positionMarkerItem = played;
    song.GetUserPositionMarkerPoint(&x, &y);
    EXPECT_EQ(x, 412) << "the played item's x, truncated";
    EXPECT_EQ(y, 250 + 130 - 136) << "without systems the first system stands at 250";

    // The system height takes the place of the default 250, so y becomes 180 + 130 - 136 = 174.
    song.layout.systemHeights = {180};
    song.playback.positionMarkerTarget = target;
    song.GetUserPositionMarkerPoint(&x, &y);
    EXPECT_EQ(x, 412) << "the target counts only while the display follows it";
    EXPECT_EQ(y, 180 + 130 - 136);
    // Bit 9 makes the marker follow the target. The move then uses the target's 90.5, truncated to
    // 90, and the same y of 174.
    song.SetPlayDisplayFlags(1 << 9);
    song.MoveUserPositionMarkerToItem(target);
    ASSERT_EQ(bridge.CallsTo("MoveUserPositionMarker").size(), 1u);
    EXPECT_EQ(bridge.CallsTo("MoveUserPositionMarker")[0].args, (std::vector<std::string>{"90", "174"}));

    song.ClearPositionMarkerItems();
    EXPECT_EQ(song.playback.positionMarkerItem, nullptr);
    EXPECT_EQ(song.playback.positionMarkerTarget, nullptr);
    // With both items cleared, the point has to come from this beat's position plus its left
    // margin in view.
    song.playback.playFromBeat = 2;
    song.GetUserPositionMarkerPoint(&x, &y);
    EXPECT_EQ(x, song.GetBeatPosition(2) + song.GetBeatLeftMarginInView(2)) << "no item: the play-from beat";
}

TEST_F(SongPlayback, BeatMarkerTargetAndHeldNote)
{
    song.SetBeatMarkerTarget(staff);
    // The song keeps only whether a staff was given, as 1 or 0. Setting and clearing both reach
    // the hub, hence the count of two.
    EXPECT_EQ(song.playback.beatMarkerTarget, 1);
    song.SetBeatMarkerTarget(nullptr);
    EXPECT_EQ(song.playback.beatMarkerTarget, 0);
    EXPECT_EQ(bridge.CountOf("SetBeatMarkerTarget"), 2u);
    song.playback.heldNoteHandle = 41;
    EXPECT_EQ(song.GetHeldNoteHandle(), 41);
}

TEST_F(SongPlayback, StoppingLiveInputReleasesTheKeysUnlessLatched)
{
    bridge.Script("GetKeyboardLatch", true);
    song.StopLiveInput();
    EXPECT_EQ(bridge.CountOf("ReleaseAllKeyboardKeys"), 0u);
    bridge.Script("GetKeyboardLatch", false);
    // The log is not cleared between the two stops, so a count of 1 means that only this one
    // released the keys.
    song.StopLiveInput();
    EXPECT_EQ(bridge.CountOf("ReleaseAllKeyboardKeys"), 1u);
}

TEST_F(SongPlayback, QueuedTasksRunOnceThroughTheRunningActivity)
{
    Activity activity;
    // Queued tasks run through the hub's current activity, so it has to be set before
    // RunQueuedTasks.
    bridge.SetCurrentActivity(&activity);
    song.input.queuedTaskCodes = {Activity::kTaskShowInstructions, Activity::kTaskShowIdeasPanel};
    song.RunQueuedTasks();
    EXPECT_TRUE(song.input.queuedTaskCodes.empty());
    EXPECT_EQ(bridge.CountOf("ShowIdeasPanel"), 1u);
    EXPECT_EQ(bridge.CountOf("HideUserPositionMarker"), 1u);
    song.RunQueuedTasks();
    EXPECT_EQ(bridge.CountOf("ShowIdeasPanel"), 1u) << "the list was emptied";
    EXPECT_EQ(bridge.CountOf("HideUserPositionMarker"), 2u) << "the marker hides in any case";
}

TEST_F(SongPlayback, ExportsGiveNothingWithoutBytes)
{
    EXPECT_FALSE(song.ExportMusicXMLData().has_value()) << "no writer";
    // MIDI bytes come from the notation through the hub, not from the installed writers, and no
    // answer has been scripted for them yet.
    EXPECT_FALSE(song.ExportMIDIData().has_value());
    FixedWriters writers;
    // Declared after the writers, so they outlive their installation. The bytes changed further
    // down are still seen, since the address was installed and not a copy.
    ScopedSongFileFormats installed(&writers);
    EXPECT_FALSE(song.ExportMusicXMLData().has_value()) << "a writer that produced no bytes";
    writers.xml = {'<', '?', 'x'};
    const std::vector<uint8_t> midi = {'M', 'T'};
    bridge.Script("NotationRenderMIDIFile", midi);
    EXPECT_EQ(song.ExportMusicXMLData(), writers.xml);
    EXPECT_EQ(song.ExportMIDIData(), midi);
    // Both MIDI exports count, including the early one that gave nothing; index 1 is the one that
    // returned bytes.
    ASSERT_EQ(bridge.CountOf("NotationRenderMIDIFile"), 2u);
    EXPECT_EQ(bridge.CallsTo("NotationRenderMIDIFile")[1].args[0], TestSupport::RecordingHub::Format(&song))
        << "the notation renders this song";
}

TEST_F(SongPlayback, ASoundExportPlaysIntoTheChosenFileOnly)
{
    // Answers the request for a location with whatever the test last stored, so no dialog is
    // needed.
    struct Chooser : FileHandler {
        std::string answer;
        std::string ExportSoundFile() override { return answer; }
    } chooser;
    bridge.setFileHandler(&chooser);
    song.ExportSound();
    EXPECT_EQ(bridge.CountOf("NotationPlaySoundExport"), 0u) << "no location chosen";
    chooser.answer = "/tmp/out.wav";
    song.ExportSound();
    ASSERT_EQ(bridge.CountOf("NotationPlaySoundExport"), 1u);
    EXPECT_EQ(bridge.CallsTo("NotationPlaySoundExport")[0].args[0], "/tmp/out.wav");
    // The chooser is a local and dies before the fixture's hub, so the hub must not keep its
    // address.
    bridge.setFileHandler(nullptr);
}

TEST_F(SongPlayback, TheChordVolumeDropsTheChordsCachedPerformances)
{
    auto* symbol = new ChordObject(1);
    // Linked by hand as a chain of one, so first and last must both point to it.
    song.chords.firstChord = song.chords.lastChord = symbol;
    symbol->patternRecord = std::make_shared<PlayRecord>();
    Activity activity;
    ChordObject palette(2);
    palette.patternRecord = std::make_shared<PlayRecord>();
    activity.playBar.chordPalette = {&palette};
    bridge.SetCurrentActivity(&activity);
    // Performances built earlier do not reflect the new volume, so both the song's chords and the
    // palette's have to lose theirs.
    song.SetChordVolume(55);
    bridge.SetCurrentActivity(nullptr);
    // The palette chord is a local declared after the activity and is destroyed first, so the
    // activity's pointer to it is removed beforehand.
    activity.playBar.chordPalette.clear();
    EXPECT_EQ(song.chords.chordVolume, 55);
    EXPECT_EQ(symbol->patternRecord, nullptr);
    EXPECT_EQ(palette.patternRecord, nullptr) << "the activity's palette chords too";
}

TEST_F(SongPlayback, MutingTheInactiveStavesGivesBackOnlyWhatItTook)
{
    // Three cases side by side: the active staff, a sounding staff that gets muted, and one that
    // was silent beforehand.
    Staff* second = song.AddStaff(0);
    Staff* third = song.AddStaff(0);
    third->SetSoundOn(false);
    song.SetActiveStaff(staff);
    song.MuteInactiveStaves();
    EXPECT_EQ(staff->soundOn, 1);
    EXPECT_EQ(second->soundOn, 0);
    // Restoring needs a record of which staves were muted; turning the sound on everywhere would
    // also wake the third.
    song.UnmuteMutedStaves();
    EXPECT_EQ(second->soundOn, 1);
    EXPECT_EQ(third->soundOn, 0) << "a staff the user silenced stays silent";
}
