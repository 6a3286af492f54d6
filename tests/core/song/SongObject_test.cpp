// The song as a whole: its starting settings and what making and deleting
// one tells the rest of the program.

#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/events/EventTable.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

using namespace CantavoCore;

TEST(SongObject, NewSongDefaults)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    EXPECT_TRUE(song.staves.empty());
    EXPECT_NE(song.beatTable, nullptr);
    EXPECT_EQ(song.tempoPeriod, 600);
    EXPECT_EQ(song.GetTempoBPM(), 100);
    EXPECT_EQ(song.viewMode, 1);
    EXPECT_EQ(song.scaling, 100);
    EXPECT_EQ(song.scoreScale, 144);
    EXPECT_EQ(song.firstSystemLeftMargin, 500);
    EXPECT_EQ(song.systemLeftMargin, 500);
    EXPECT_EQ(song.savedLeftMargin, 500);
    EXPECT_EQ(song.rightMargin, 500);
    EXPECT_DOUBLE_EQ(song.pageWidth, 612);
    EXPECT_DOUBLE_EQ(song.pageHeight, 792);
    EXPECT_EQ(song.changed, 1) << "the first playback builds a play record";
    EXPECT_EQ(song.unsaved, 0);
    EXPECT_EQ(song.onScreen, 1);
    EXPECT_EQ(song.baseNoteSpacing, 50);
    EXPECT_EQ(song.noteSpacingMode, 515);
    EXPECT_EQ(song.measureNumbering, 2);
    EXPECT_EQ(song.scoreTextFontSize, 16);
    EXPECT_EQ(song.textFontSize, 16);
    EXPECT_EQ(song.textFontName, L"Helvetica");
    EXPECT_EQ(song.chordFontName, L"Helvetica");
    EXPECT_EQ(song.chordFontSize, 20);
    EXPECT_EQ(song.chordChannel, 14);
    EXPECT_EQ(song.chordInstrument, 12);
    EXPECT_EQ(song.chordVolume, 80);
    EXPECT_EQ(song.playFromBeat, 1);
    EXPECT_EQ(song.playStartCode, 30000);
    EXPECT_EQ(song.playChordsFlag, 1);
    EXPECT_EQ(song.metronomeOn, 0);
    EXPECT_EQ(song.currentPage, 1);
    EXPECT_EQ(song.pendingTupletCount, 0);
    EXPECT_EQ(song.entryTupletRatio, (RhythmWord{0, 0}));
    EXPECT_EQ(song.activeStaff, nullptr);
    EXPECT_TRUE(bridge.CallsTo("NotationViewRequestRedraw").empty()) << "making a song draws nothing";
}

TEST(SongObject, DeletingTheCurrentSongLetsTheHubAndNotationGo)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    auto* song = new Song;
    auto* other = new Song;
    bridge.Script<Song*>("GetCurrentSong", song);
    bridge.Script<Song*>("GetNotationSong", song);
    bridge.ClearCalls();
    delete other;
    EXPECT_TRUE(bridge.CallsTo("SetCurrentSong").empty()) << "another song leaves the hub alone";
    EXPECT_TRUE(bridge.CallsTo("DetachNotationSong").empty());

    bridge.ClearCalls();
    delete song;
    const std::vector<std::string> expected{"GetCurrentSong", "SetCurrentSong", "GetNotationSong",
                                            "DetachNotationSong"};
    EXPECT_EQ(bridge.CallNames(), expected);
    ASSERT_EQ(bridge.CallsTo("SetCurrentSong").size(), 1u);
}

TEST(SongObject, EachSongFreesOnlyItsOwnPlayListener)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song kept;
    {
        Song snapshot; // an undo snapshot or a pattern song comes and goes
    }
    kept.playStartCode = 30000;
    kept.playChordsFlag = 1;
    kept.playFromBeat = 7;
    kept.changed = 0;
    AppEngine::FireEvent(AppEngine::kEventPlayFromBeginning);
    EXPECT_EQ(kept.playStartCode, 2);
    EXPECT_EQ(kept.playFromBeat, 1);
    EXPECT_EQ(kept.playChordsFlag, 0);
    EXPECT_EQ(kept.changed, 1);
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
    guided->guideStaff = guide;
    song.activeStaff = song.longestStaff = song.staffToMerge = guide;
    auto* note = new StaffItemNote(4, 180, 4, guide);
    guide->AppendItem(note);
    song.studentNote = song.copiedItemsMark = note;
    song.ForgetStaff(guide);
    EXPECT_EQ(song.activeStaff, nullptr);
    EXPECT_EQ(song.longestStaff, nullptr);
    EXPECT_EQ(song.staffToMerge, nullptr);
    EXPECT_EQ(guided->guideStaff, nullptr);
    EXPECT_EQ(song.studentNote, nullptr);
    EXPECT_EQ(song.copiedItemsMark, nullptr);
}
