// The song as a whole: its starting settings and what making and deleting
// one tells the rest of the program.

#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/events/EventTable.h"
#include "framework/system/PlayRecordLock.h"
#include "playback/PlayRecord.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace CantavoCore;

// Pins the values a new song starts with, then checks what a song tells the rest of the program
// when it is deleted, forgets a staff or clears its undo history. Each test installs a
// RecordingHub before it makes a song, so the song's calls land in a log that the test reads back
// by name. Songs held as locals are declared after the hub and so are destroyed while it is still
// installed. Where only a later step matters, the log is cleared just before it.
TEST(SongObject, NewSongDefaults)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    EXPECT_TRUE(song.staves.empty());
    EXPECT_NE(song.beatTable, nullptr);
    EXPECT_EQ(song.playback.tempoPeriod, 600);
    // The tempo is derived from the period in milliseconds: 60000 / 600 = 100 beats per minute.
    EXPECT_EQ(song.GetTempoBPM(), 100);
    EXPECT_EQ(song.layout.viewMode, 1);
    EXPECT_EQ(song.layout.scaling, 100);
    EXPECT_EQ(song.layout.scoreScale, 144);
    EXPECT_EQ(song.layout.firstSystemLeftMargin, 500);
    EXPECT_EQ(song.layout.systemLeftMargin, 500);
    EXPECT_EQ(song.layout.savedLeftMargin, 500);
    EXPECT_EQ(song.layout.rightMargin, 500);
    EXPECT_DOUBLE_EQ(song.layout.pageWidth, 612);
    EXPECT_DOUBLE_EQ(song.layout.pageHeight, 792);
    EXPECT_EQ(song.changed, 1) << "the first playback builds a play record";
    EXPECT_EQ(song.unsaved, 0);
    EXPECT_EQ(song.layout.onScreen, 1);
    EXPECT_EQ(song.layout.baseNoteSpacing, 50);
    EXPECT_EQ(song.layout.noteSpacingMode, 515);
    EXPECT_EQ(song.layout.measureNumbering, 2);
    EXPECT_EQ(song.fonts.scoreTextFontSize, 16);
    EXPECT_EQ(song.fonts.textFontSize, 16);
    EXPECT_EQ(song.fonts.textFontName, L"Helvetica");
    EXPECT_EQ(song.chords.chordFontName, L"Helvetica");
    EXPECT_EQ(song.chords.chordFontSize, 20);
    EXPECT_EQ(song.chords.chordChannel, 14);
    EXPECT_EQ(song.chords.chordInstrument, 12);
    EXPECT_EQ(song.chords.chordVolume, 80);
    EXPECT_EQ(song.playback.playFromBeat, 1);
    EXPECT_EQ(song.playback.playStartCode, 30000);
    EXPECT_EQ(song.playback.playChordsFlag, 1);
    EXPECT_EQ(song.playback.metronomeOn, 0);
    EXPECT_EQ(song.layout.currentPage, 1);
    EXPECT_EQ(song.input.pendingTupletCount, 0);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(song.input.entryTupletRatio, (RhythmWord{0, 0}));
    EXPECT_EQ(song.activeStaff, nullptr);
    EXPECT_EQ(song.title, L"Untitled");
    EXPECT_EQ(song.chords.firstChord, nullptr);
    EXPECT_EQ(song.playback.playResetFlag, 1);
    EXPECT_EQ(song.timing.songLengthBeats, 1);
    EXPECT_EQ(song.chords.chordLineY, 14);
    EXPECT_EQ(song.chords.currentBeat, 1);
    EXPECT_EQ(song.document.headerFlagA, 1);
    EXPECT_EQ(song.chords.chordLineShown, 1);
    EXPECT_EQ(song.document.extractedPartCount, 1);
    // This is the largest signed 32-bit value, so no beat held in that type lies beyond it.
    EXPECT_EQ(song.layout.lastVisibleBeat, 2147483647);
    EXPECT_EQ(song.layout.pageLayoutPending, 1);
    EXPECT_EQ(song.nextStaffY, 130);
    EXPECT_EQ(song.nextStaffId, 1u);
    EXPECT_EQ(song.playback.observeRepeats, 1);
    EXPECT_EQ(song.layout.pageCount, 1);
    EXPECT_EQ(song.input.quantizeSetting, 5);
    EXPECT_EQ(song.input.recording, 0);
    EXPECT_EQ(song.document.headerValueA, 296);
    EXPECT_EQ(song.document.headerFlagC, 1);
    EXPECT_EQ(song.document.headerFlagD, 1);
    EXPECT_EQ(song.options, 0u);
    EXPECT_EQ(song.playback.playDisplayFlags, 4);
    EXPECT_EQ(song.layout.savedFirstSystemHeight, 76);
    EXPECT_EQ(song.timing.firstBeatInMeasure, 1);
    EXPECT_EQ(song.undo.undoCount, 0);
    EXPECT_EQ(song.playback.cachedPlayRecord, nullptr);
    // The stamp's exact value is left open: it only has to be non-zero, and the structure stamp
    // has to start out equal to it.
    EXPECT_NE(song.undo.changeStamp, 0u);
    EXPECT_EQ(song.undo.structureStamp, song.undo.changeStamp);
    EXPECT_FALSE(song.HasActivityId());
    EXPECT_TRUE(bridge.CallsTo("NotationViewRequestRedraw").empty()) << "making a song draws nothing";
}

TEST(SongObject, DeletingTheCurrentSongLetsTheHubAndNotationGo)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    // Both songs are on the heap so that the test chooses when each destructor runs.
    auto* song = new Song;
    auto* other = new Song;
    bridge.Script<Song*>("GetCurrentSong", song);
    bridge.Script<Song*>("GetNotationSong", song);
    bridge.Script<Song*>("GetFileHandlerSong", song);
    // Drops what construction logged. The scripted answers survive the clearing, since the second
    // deletion below still finds its song current.
    bridge.ClearCalls();
    delete other;
    EXPECT_TRUE(bridge.CallsTo("SetCurrentSong").empty()) << "another song leaves the hub alone";
    EXPECT_TRUE(bridge.CallsTo("EnableUndoButton").empty()) << "and the undo controls";
    EXPECT_TRUE(bridge.CallsTo("ClearFileHandlerSong").empty()) << "and the file handler";
    EXPECT_TRUE(bridge.CallsTo("DetachNotationSong").empty());

    bridge.ClearCalls();
    delete song;
    // The current song also clears its undo history with the controls
    // disabled, and the file handler lets it go.
    const std::vector<std::string> expected{"GetCurrentSong",     "SetCurrentSong",       "EnableUndoButton",
                                            "EnableRedoButton",   "GetFileHandlerSong",   "ClearFileHandlerSong",
                                            "GetNotationSong",    "DetachNotationSong"};
    // The whole list is compared, so an extra, missing or reordered call fails. Each question
    // comes before the release it decides: GetFileHandlerSong before ClearFileHandlerSong,
    // GetNotationSong before DetachNotationSong.
    EXPECT_EQ(bridge.CallNames(), expected);
    ASSERT_EQ(bridge.CallsTo("SetCurrentSong").size(), 1u);
}

TEST(SongObject, EachSongFreesOnlyItsOwnPlayListener)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song kept;
    {
        // Made after the kept song and destroyed at the closing brace. Its destructor must remove
        // its own listener only; removing by event alone would leave the kept song deaf to the
        // event fired below.
        Song snapshot; // an undo snapshot or a pattern song comes and goes
    }
    // These four fields get values other than those the event should leave, so each check proves a
    // write: 30000 becomes 2, 1 becomes 0, 7 becomes 1 and 0 becomes 1.
    kept.playback.playStartCode = 30000;
    kept.playback.playChordsFlag = 1;
    kept.playback.playFromBeat = 7;
    kept.changed = 0;
    AppEngine::FireEvent(AppEngine::kEventPlayFromBeginning);
    EXPECT_EQ(kept.playback.playStartCode, 2);
    EXPECT_EQ(kept.playback.playFromBeat, 1);
    EXPECT_EQ(kept.playback.playChordsFlag, 0);
    EXPECT_EQ(kept.changed, 1);
    // One press, not two: a second would mean that the destroyed song's listener had also
    // answered.
    EXPECT_EQ(bridge.CallsTo("PressPlay").size(), 1u);
}

TEST(SongObject, ForgettingAStaffClearsEveryPointerToItAndItsItems)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    auto* guide = new Staff(&song);
    auto* guided = new Staff(&song);
    song.AppendStaff(guide);
    song.AppendStaff(guided);
    // This reference sits in another staff, so ForgetStaff has to visit the song's remaining
    // staves as well as the song's own fields.
    guided->guideStaff = guide;
    song.activeStaff = song.longestStaff = song.selection.staffToMerge = guide;
    auto* note = new StaffItemNote(4, 180, 4, guide);
    guide->AppendItem(note);
    // These two point to an item on the staff, not to the staff itself, so comparing staff
    // pointers alone would leave them set.
    song.input.studentNote = song.selection.copiedItemsMark = note;
    song.ForgetStaff(guide);
    EXPECT_EQ(song.activeStaff, nullptr);
    EXPECT_EQ(song.longestStaff, nullptr);
    EXPECT_EQ(song.selection.staffToMerge, nullptr);
    EXPECT_EQ(guided->guideStaff, nullptr);
    EXPECT_EQ(song.input.studentNote, nullptr);
    EXPECT_EQ(song.selection.copiedItemsMark, nullptr);
}

TEST(SongObject, ActivityRecords)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    song.document.activityRecord.activityId = 0x3849206D;
    song.document.activityRecord.kind = 1;
    song.document.activityRecord.text = L"Melvane";
    // The second record gets a value of its own because ClearActivityIdRecords has to reset both
    // records, not just the one that holds the id.
    song.document.secondActivityRecord.value32c = -4;
    EXPECT_TRUE(song.HasActivityId());
    SongActivityRecord copy;
    song.CopyActivityIdRecord(copy);
    EXPECT_EQ(copy.activityId, 0x3849206Du);
    EXPECT_EQ(copy.text, L"Melvane");
    song.ClearActivityIdRecords();
    EXPECT_FALSE(song.HasActivityId());
    EXPECT_EQ(song.document.activityRecord.text, L"");
    EXPECT_EQ(song.document.secondActivityRecord.value32c, 0);
}

TEST(SongObject, UndoSnapshotsGoWithTheirSong)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    song.undo.undoRing[0] = new Song;
    // Slot 1 stays null between two filled slots. Clearing has to pass over the gap and reach slot
    // 2, which a loop over the first undoCount (2) slots would miss.
    song.undo.undoRing[2] = new Song;
    song.undo.undoCount = 2;
    song.undo.redoCount = 1;
    song.undo.undoRingIndex = 3;
    bridge.ClearCalls();
    song.ClearUndoHistory();
    for (Song* snapshot : song.undo.undoRing)
        EXPECT_EQ(snapshot, nullptr);
    EXPECT_EQ(song.undo.undoCount, 0);
    EXPECT_EQ(song.undo.redoCount, 0);
    EXPECT_EQ(song.undo.undoRingIndex, 0);
    ASSERT_EQ(bridge.CallsTo("EnableUndoButton").size(), 1u);
    // The hub logs arguments as text, hence the string "false" for a bool.
    EXPECT_EQ(bridge.CallsTo("EnableUndoButton")[0].args, (std::vector<std::string>{"false"}));
    EXPECT_EQ(bridge.CallsTo("EnableRedoButton")[0].args, (std::vector<std::string>{"false"}));

    // A song that is not current deletes its snapshots as it goes (the
    // address sanitizer build sees a leak otherwise) without the controls.
    auto* other = new Song;
    // undoCount is still 0 here, so the destructor has to free what the ring holds, whatever the
    // count says.
    other->undo.undoRing[1] = new Song;
    bridge.ClearCalls();
    delete other;
    EXPECT_TRUE(bridge.CallsTo("EnableUndoButton").empty());
}

TEST(SongObject, DeletingASongHaltsItsPlayRecordUnderThePlayLock)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    auto* song = new Song;
    // The song owns its cached record, so the test never deletes it. It is marked as not halted to
    // leave the destructor something to halt.
    song->playback.cachedPlayRecord = new PlayRecord;
    song->playback.cachedPlayRecord->halted = false;
    song->options |= kSongInvisiblePlay; // even an invisible play is halted
    // Atomic because the deleting thread writes it while the test thread reads it.
    std::atomic<bool> deleted{false};
    // Declared outside the block so that the join can wait until the lock is released. Joining
    // inside would deadlock: the deletion waits for the lock, and the test would wait for the
    // deletion.
    std::thread deleting;
    {
        // While a play step holds the lock the song cannot let its record go.
        std::lock_guard<std::mutex> playStep(GetPlayLock());
        // Started only once the lock is held, so the deletion cannot slip through before the
        // check.
        deleting = std::thread([&] {
            delete song;
            deleted = true;
        });
        // Gives the thread time to reach the lock. A slow start cannot cause a false failure,
        // because the flag is set only after the delete returns.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(deleted);
    }
    // After the join the delete has finished, so the flag must be true and the hub can be taken
    // down.
    deleting.join();
    EXPECT_TRUE(deleted);
}
