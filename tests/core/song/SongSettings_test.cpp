// What a song carries besides its music: fonts, title and file name, tempo,
// MIDI channels and programs, options, error markers, the step-entry tuplet,
// and its answers about measures and header widths.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/SongErrorMarkers.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "platform/graphics/Font.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

class SongSettings : public ::testing::Test {
protected:
    Staff* AddStaff(int32_t instrument)
    {
        auto* staff = new Staff;
        staff->instrument = instrument;
        song.AppendStaff(staff);
        return staff;
    }

    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
};

} // namespace

TEST_F(SongSettings, TitleAndFileName)
{
    EXPECT_FALSE(song.HasTitle());
    EXPECT_EQ(song.CopyFileName(), L""); // not made here
    EXPECT_EQ(song.GetFileName(), L"Untitled");
    EXPECT_EQ(song.CopyFileName(), L"Untitled");
    EXPECT_FALSE(song.HasTitle());
    EXPECT_EQ(song.GetTitle(), L"Untitled");
    EXPECT_TRUE(song.HasTitle());

    song.SetTitleFromString(L"Lullaby");
    EXPECT_EQ(song.GetTitle(), L"Lullaby");
    EXPECT_EQ(song.GetFileName(), L"Lullaby");
    EXPECT_EQ(song.CopyFileName(), L"Lullaby");
}

TEST_F(SongSettings, TheUtf8TitleKeepsWholeCharactersWithin63Bytes)
{
    struct Case {
        std::wstring title;
        std::string bytes;
    } cases[] = {
        {L"Song", "Song"},
        {std::wstring(63, L'a'), std::string(63, 'a')},
        {std::wstring(70, L'a'), std::string(63, 'a')},
        // 62 bytes and a two-byte e acute: the e acute does not fit.
        {std::wstring(62, L'a') + L"\u00e9x", std::string(62, 'a')},
        // 61 bytes and a three-byte euro sign that would end at 64.
        {std::wstring(61, L'a') + L"\u20ac", std::string(61, 'a')},
        // 60 bytes and a three-byte euro sign that ends at 63 exactly.
        {std::wstring(60, L'a') + L"\u20acb", std::string(60, 'a') + std::string("\xE2\x82\xAC")},
        // A four-byte character starting at byte 61.
        {std::wstring(61, L'a') + L"\U0001F3B5", std::string(61, 'a')},
    };
    for (const Case& c : cases) {
        song.SetTitleFromString(c.title);
        char out[64];
        std::memset(out, 'x', sizeof out);
        song.GetTitleUTF8(out);
        EXPECT_EQ(std::string(out), c.bytes) << c.bytes.size();
        for (size_t i = c.bytes.size(); i < 64; ++i)
            EXPECT_EQ(out[i], 0) << i;
    }
}

TEST_F(SongSettings, TempoConversions)
{
    struct Case {
        int32_t bpm;
        int16_t period;
        int32_t back;
    } cases[] = {
        {100, 600, 100}, {7, 8571, 7}, {75, 800, 75}, {60000, 1, 60000}, {1, 32767, 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(song.SetTempoBPM(c.bpm)) << c.bpm;
        EXPECT_EQ(song.playback.tempoPeriod, c.period) << c.bpm;
        EXPECT_EQ(song.GetTempoBPM(), c.back) << c.bpm;
    }
    song.playback.tempoPeriod = 700;
    EXPECT_EQ(song.GetTempoBPM(), 85); // truncated, not rounded

    // Refused values leave the tempo alone.
    for (int32_t bad : {0, -5, 60001}) {
        EXPECT_FALSE(song.SetTempoBPM(bad)) << bad;
        EXPECT_EQ(song.playback.tempoPeriod, 700) << bad;
    }
    // The beat table and the changed flag are not touched.
    song.changed = 0;
    const int16_t tableTempo = song.beatTable->records[1].tempoPeriod;
    song.SetTempoBPM(120);
    EXPECT_EQ(song.changed, 0);
    EXPECT_EQ(song.beatTable->records[1].tempoPeriod, tableTempo);
}

TEST_F(SongSettings, TempoFromSixtiethsAndPeriods)
{
    song.changed = 0;
    song.SetTempoFromSixtieths(60);
    EXPECT_EQ(song.playback.tempoPeriod, 1000);
    EXPECT_EQ(song.changed, 1);
    EXPECT_EQ(song.beatTable->records[1].tempoPeriod, 1000);
    EXPECT_EQ(song.beatTable->records[5].tempoPeriod, 1000);

    // The same period again changes nothing, not even the beat table.
    song.changed = 0;
    song.beatTable->records[3].tempoPeriod = 444;
    song.SetTempoFromSixtieths(60);
    EXPECT_EQ(song.changed, 0);
    EXPECT_EQ(song.beatTable->records[3].tempoPeriod, 444);

    // Products past 32 bits and periods past 16 bits are held at the limit;
    // a period of 0 changes nothing.
    song.SetTempoFromSixtieths(4294967295u);
    EXPECT_EQ(song.playback.tempoPeriod, 32767);
    song.SetTempoFromSixtieths(0);
    EXPECT_EQ(song.playback.tempoPeriod, 32767);

    // SetTempoPeriod with the present period rewrites the table and leaves changed.
    song.SetTempoPeriod(500);
    song.changed = 0;
    song.beatTable->records[3].tempoPeriod = 444;
    song.SetTempoPeriod(500);
    EXPECT_EQ(song.changed, 0);
    EXPECT_EQ(song.beatTable->records[3].tempoPeriod, 500);
    song.SetTempoPeriod(700);
    EXPECT_EQ(song.changed, 1);
    EXPECT_EQ(song.playback.tempoPeriod, 700);

    // Without a beat table the period is the song's.
    EXPECT_EQ(song.GetBeatPeriodAt(2), song.beatTable->GetBeatPeriod(2));
    delete song.beatTable;
    song.beatTable = nullptr;
    song.playback.tempoPeriod = 601;
    EXPECT_EQ(song.GetBeatPeriodAt(2), 601);
    EXPECT_EQ(song.GetDividedTickPeriodAt(2), 300);
    EXPECT_EQ(song.GetBeatTicks(2), 0);
    song.RecomputeBeatTimes();
    song.SetTempoFromSixtieths(30);
    ASSERT_NE(song.beatTable, nullptr);
    EXPECT_EQ(song.beatTable->records[1].tempoPeriod, 500);
}

TEST_F(SongSettings, MidiChannelsAndPrograms)
{
    Staff* a = AddStaff(1);
    Staff* drums = AddStaff(Song::kPercussionInstrument);
    Staff* b = AddStaff(1);
    Staff* c = AddStaff(1);
    song.chords.chordChannel = 3;
    song.AssignMidiChannels();
    EXPECT_EQ(song.chords.chordChannel, 14);
    EXPECT_EQ(std::vector<int>({a->midiChannel, drums->midiChannel, b->midiChannel, c->midiChannel}),
              (std::vector<int>{0, 9, 1, 2}));

    b->instrument = 41;
    EXPECT_EQ(song.GetProgramForChannel(9), 116); // even with a staff on 9
    EXPECT_EQ(song.GetProgramForChannel(0x109), 116);
    EXPECT_EQ(song.GetProgramForChannel(14), 12);
    EXPECT_EQ(song.GetProgramForChannel(1), 41);
    EXPECT_EQ(song.GetProgramForChannel(7), 1);

    // Ordinary staves run 0 to 8, skip 9, 10 to 13, then start again at 0.
    Song many;
    std::vector<Staff*> staves;
    for (int i = 0; i < 15; ++i) {
        staves.push_back(new Staff);
        many.AppendStaff(staves.back());
    }
    many.AssignMidiChannels();
    std::vector<int> channels;
    for (Staff* s : staves)
        channels.push_back(s->midiChannel);
    EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 0, 1}));
    EXPECT_EQ(Song().GetProgramForChannel(3), 1);
}

TEST_F(SongSettings, OptionsFontsAndTupletEntry)
{
    song.SetShowBeatMarkers(true);
    EXPECT_TRUE(song.AreBeatMarkersShown());
    EXPECT_EQ(song.options.load(), kSongShowBeatMarkers);
    song.SetShowBeatMarkers(false);
    EXPECT_FALSE(song.AreBeatMarkersShown());

    song.SetObserveRepeats(false);
    EXPECT_FALSE(song.ObservesRepeats());
    EXPECT_EQ(song.options.load(), kSongIgnoreRepeats);
    song.SetObserveRepeats(true);
    EXPECT_TRUE(song.ObservesRepeats());
    EXPECT_EQ(song.options.load(), 0u);

    song.SetTextFontName("Times \xC3\x89");
    EXPECT_EQ(song.fonts.textFontName, L"Times \u00c9");
    auto font = std::make_shared<const Platform::Font>(Platform::Font::SystemFont(13.7));
    song.SetScoreTextFont(font);
    EXPECT_EQ(song.fonts.scoreTextFontSize, 13);
    EXPECT_EQ(song.GetScoreTextFont(), font);

    song.input.pendingTupletItems[0] = nullptr;
    song.StartTupletEntry(7);
    EXPECT_EQ(song.GetEntryTupletRatio(), 515);
    EXPECT_EQ(song.input.entryTupletDurationCode, 7);
    song.ResetComposeState();
    EXPECT_EQ(song.GetEntryTupletRatio(), 0);
}

TEST_F(SongSettings, ErrorMarkersCollectMessagesPerBeat)
{
    auto* staff = new Staff;
    staff->yPosition = 200;
    song.AppendStaff(staff);
    bridge.SetCurrentSong(&song);
    bridge.Script("GetLeftHidden", int32_t{30});
    song.layout.systemHeights = {76};
    // x = margin 72 + beat position - scroll 30 - 20, so that the 40 wide
    // marker stands centred over its beat; y = page top 76 + staff 200 - 151.
    const int32_t x3 = 72 + song.GetBeatPosition(3) - 30 - 20;
    song.ShowErrorAtBeat(3, 11);
    song.ShowErrorAtBeat(3, 12);
    song.ShowErrorAtBeat(5, 13);
    ASSERT_EQ(song.errorViews.size(), 2u);
    EXPECT_EQ(song.errorViews[0].beat, 3);
    EXPECT_EQ(song.errorViews[0].messages, (std::vector<uint32_t>{11, 12}));
    EXPECT_EQ(song.errorViews[0].x, x3);
    EXPECT_EQ(song.errorViews[0].y, 76 + 200 - 151);
    EXPECT_EQ(song.errorViews[1].messages, (std::vector<uint32_t>{13}));
    ASSERT_EQ(bridge.CountOf("AddErrorView"), 2u);
    EXPECT_EQ(bridge.CallsTo("AddErrorView")[0].args,
              (std::vector<std::string>{"3", std::to_string(x3), std::to_string(76 + 200 - 151)}));
    EXPECT_EQ(bridge.CountOf("AddErrorViewMessage"), 3u);

    // Placed where it was made until the view moves.
    bridge.Script("GetLeftHidden", int32_t{0});
    song.RepositionErrorViews();
    EXPECT_EQ(song.errorViews[0].x, x3 + 30);
    EXPECT_EQ(bridge.CountOf("MoveErrorView"), 2u);

    auto* chord = new ChordObject(1);
    chord->AddMarks(3);
    song.AddChord(chord);
    song.ClearMarks();
    EXPECT_TRUE(song.errorViews.empty());
    EXPECT_EQ(bridge.CountOf("RemoveErrorViews"), 1u);
    EXPECT_EQ(chord->marks, 0);

    // Page view: systems after the first use the system left margin.
    song.layout.viewMode = 2;
    song.layout.systemLeftMargin = 250;
    song.beatTable->EnsureBeats(6);
    song.beatTable->records[4].systemIndex = 1;
    EXPECT_EQ(song.GetSystemLeftMarginForBeat(2), 72.0f);
    EXPECT_EQ(song.GetSystemLeftMarginForBeat(4), 36.0f);
    bridge.SetCurrentSong(nullptr);
}

TEST_F(SongSettings, AMarkerHoldsEachCodeOnceInTheOrderOfItsFirstReport)
{
    song.AppendStaff(new Staff);
    bridge.SetCurrentSong(&song);
    for (uint32_t code : {20u, 1u, 20u, 1u, 7u})
        song.ShowErrorAtBeat(3, code);
    ASSERT_EQ(song.errorViews.size(), 1u);
    EXPECT_EQ(song.errorViews[0].messages, (std::vector<uint32_t>{20, 1, 7}));
    EXPECT_EQ(bridge.CountOf("AddErrorView"), 1u);
    std::vector<std::string> sent;
    for (const auto& call : bridge.CallsTo("AddErrorViewMessage"))
        sent.push_back(call.args[1]);
    EXPECT_EQ(sent, (std::vector<std::string>{"20", "1", "7"}));
    bridge.SetCurrentSong(nullptr);
}

TEST_F(SongSettings, OnlyTheSongOnScreenHasMarkerViews)
{
    song.AppendStaff(new Staff);
    Song shown;
    bridge.SetCurrentSong(&shown);

    // Analysed off screen: the song keeps its markers, the view shows none.
    song.ShowErrorAtBeat(4, 9);
    song.RepositionErrorViews();
    ASSERT_EQ(song.errorViews.size(), 1u);
    EXPECT_EQ(bridge.CountOf("AddErrorView"), 0u);
    EXPECT_EQ(bridge.CountOf("AddErrorViewMessage"), 0u);
    EXPECT_EQ(bridge.CountOf("MoveErrorView"), 0u);
    // Clearing its marks leaves the shown song's views alone.
    song.ClearMarks();
    EXPECT_TRUE(song.errorViews.empty());
    EXPECT_EQ(bridge.CountOf("RemoveErrorViews"), 0u);
    song.ShowErrorAtBeat(4, 9);
    song.ShowErrorAtBeat(4, 10);
    ShowErrorViews(song);
    EXPECT_EQ(bridge.CountOf("AddErrorView"), 0u);

    // Once on screen its markers get their views, codes and all.
    bridge.SetCurrentSong(&song);
    ShowErrorViews(song);
    ASSERT_EQ(bridge.CountOf("AddErrorView"), 1u);
    EXPECT_EQ(bridge.CallsTo("AddErrorView")[0].args[0], "4");
    EXPECT_EQ(bridge.CountOf("AddErrorViewMessage"), 2u);

    // A shown song that goes takes its views with it.
    {
        Song other;
        other.AppendStaff(new Staff);
        bridge.SetCurrentSong(&other);
        other.ShowErrorAtBeat(2, 1);
        bridge.ClearCalls();
    }
    EXPECT_EQ(bridge.CountOf("RemoveErrorViews"), 1u);
    bridge.SetCurrentSong(nullptr);
}

TEST_F(SongSettings, MeasuresAndHeaderWidthsWithoutStaves)
{
    EXPECT_EQ(song.CountBars(), 0);
    EXPECT_EQ(song.GetMeasureStartBeat(3), 1);
    EXPECT_EQ(song.GetSongHeaderWidth(), 0);
    EXPECT_EQ(song.GetPickupBeatOffset(), 0.0f);
    song.RenumberMeasures();
}

TEST_F(SongSettings, ThePickupIsWhatTheFirstMeasureLacks)
{
    Staff* staff = AddStaff(1);
    auto* bar = new StaffItemBar(kBarSingle);
    staff->AppendItem(bar);
    struct Case {
        int32_t barTime;
        float beats;
    } cases[] = {{30240, 2.0f}, {45360, 1.0f}, {60480, 0.0f}, {15120, 3.0f}};
    for (const Case& c : cases) {
        bar->time = c.barTime;
        EXPECT_EQ(song.GetPickupBeatOffset(), c.beats) << c.barTime;
    }
    EXPECT_EQ(song.CountBars(), 1);
}
