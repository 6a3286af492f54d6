// The song's relayout and the staff passes it runs: the shared beat grid,
// alignment across staves, the order of the steps, the keyed offset table,
// the visible area, and the walks that keep a cursor per staff checked
// against the plain walks from each staff's first item.

#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/music/Duration.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/GoldenLines.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// A recording hub with the built glyphs, so that items take their real widths.
struct GlyphBridge {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    GlyphBridge() { TestSupport::ServeBuiltGlyphs(bridge); }
};

std::vector<StaffItem*> ItemsOf(Staff* staff)
{
    std::vector<StaffItem*> items;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        items.push_back(item);
    return items;
}

StaffItem* FirstOfKind(Staff* staff, int16_t kind)
{
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        if (item->kind == kind)
            return item;
    return nullptr;
}

} // namespace

// ---- the grid and alignment across staves ---------------------------------------------------

TEST(SongRelayout, GeneratedScoreLinesUpAcrossStaves)
{
    GlyphBridge hub;
    Song song;
    TestSupport::FillGeneratedScore(song, 4, 12);
    song.RelayoutAll();

    ASSERT_GT(song.timing.songLengthBeats, 40);
    for (int beat = 2; beat <= song.timing.songLengthBeats + 1; ++beat)
        EXPECT_GE(song.GetBeatPosition(beat), song.GetBeatPosition(beat - 1)) << "beat " << beat;

    // Notes and rests that start a beat stand at the same x on every staff;
    // bar lines at the same time share one x.
    std::map<int32_t, int32_t> onBeat;
    std::map<int32_t, int32_t> bars;
    for (Staff* staff : song.staves) {
        for (StaffItem* item : ItemsOf(staff)) {
            if (IsNoteOrRestKind(item->kind) && item->GetBeatOffset() == 0) {
                auto [at, fresh] = onBeat.emplace(item->GetTime(), item->layoutX);
                EXPECT_TRUE(fresh || at->second == item->layoutX)
                    << "time " << item->GetTime() << " on staff " << staff->staffId;
                EXPECT_EQ(item->layoutX, song.GetBeatPosition(item->beatNumber));
            }
            if (item->kind == kStaffItemBar) {
                auto [at, fresh] = bars.emplace(item->GetTime(), item->layoutX);
                EXPECT_TRUE(fresh || at->second == item->layoutX) << "bar at time " << item->GetTime();
            }
        }
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
    }
    // Items after a bar line start right of it.
    for (Staff* staff : song.staves) {
        for (StaffItem* item : ItemsOf(staff)) {
            if (item->kind == kStaffItemBar && item->GetNext()) {
                EXPECT_GT(item->GetNext()->layoutX, item->layoutX);
            }
        }
    }
}

TEST(SongRelayout, FirstClefsAreEquallyWide)
{
    GlyphBridge hub;
    Song song;
    // Staff 0 has a treble clef and no sharps, staff 3 a bass clef and three sharps.
    TestSupport::FillGeneratedScore(song, 4, 2);
    song.RelayoutAll();
    const int32_t keyX = FirstOfKind(song.staves[0], kStaffItemKeySignature)->layoutX;
    const int32_t timeX = FirstOfKind(song.staves[0], kStaffItemTimeSignature)->layoutX;
    const int32_t noteX = song.staves[0]->firstItem->NextNoteOrRest()->layoutX;
    EXPECT_GT(keyX, 0);
    for (Staff* staff : song.staves) {
        EXPECT_EQ(FirstOfKind(staff, kStaffItemKeySignature)->layoutX, keyX) << staff->staffId;
        EXPECT_EQ(FirstOfKind(staff, kStaffItemTimeSignature)->layoutX, timeX) << staff->staffId;
        EXPECT_EQ(staff->firstItem->NextNoteOrRest()->layoutX, noteX) << staff->staffId;
    }
    EXPECT_GE(timeX - keyX, song.GetMaxKeySignatureWidth());
}

TEST(SongRelayout, EighthsOnOneStaffWidenTheBeatForTheOther)
{
    GlyphBridge hub;
    Song song;
    Staff* quarters = song.AddStaff(0);
    TestSupport::AppendStaffHeader(quarters, 0);
    TestSupport::AppendNote(quarters, kQuarter, 180);
    Staff* eighths = song.AddStaff(0);
    TestSupport::AppendStaffHeader(eighths, 0);
    StaffItem* first = TestSupport::AppendNote(eighths, kEighth, 180);
    StaffItem* second = TestSupport::AppendNote(eighths, kEighth, 187);
    song.RelayoutAll();
    EXPECT_EQ(second->GetBeatOffset(), kTicksPerQuarter / 2);
    EXPECT_GE(song.GetBeatPosition(2), second->layoutX + second->width) << "beat 2 leaves the second eighth its room";
    // Half a beat in: halfway across the beat's free space less 4.
    EXPECT_EQ(second->layoutX, song.GetBeatPosition(second->beatNumber) + (song.GetFreeSpaceInBeat(second) - 4) / 2);
    EXPECT_EQ(quarters->firstItem->NextNoteOrRest()->layoutX, first->layoutX);
}

TEST(SongRelayout, NegativeOffsetMovesTheGridButNotIntoThePreviousBeat)
{
    GlyphBridge hub;
    Song song;
    Staff* staff = song.AddStaff(0);
    TestSupport::AppendStaffHeader(staff, 0);
    TestSupport::AppendMeasure(staff, 0, 180);
    song.RelayoutAll();
    const int beat3 = song.GetBeatPosition(3);
    const int beat2 = song.GetBeatPosition(2);
    StaffItem* third = staff->firstItem->NextNoteOrRest()->NextNoteOrRest()->NextNoteOrRest();
    ASSERT_EQ(third->beatNumber, 3);

    song.SetKeyedValue(third->GetTime(), -8);
    song.RelayoutAll();
    EXPECT_EQ(song.GetBeatPosition(3), beat3 - 8) << "beat 3 and the later beats move left";
    EXPECT_EQ(third->layoutX, beat3 - 8);

    song.SetKeyedValue(third->GetTime(), -1000);
    song.RelayoutAll();
    EXPECT_EQ(song.GetBeatPosition(3), beat2 + 12) << "never closer than 12 after the previous beat";
    EXPECT_EQ(song.GetKeyedValue(third->GetTime()), beat2 + 12 - beat3) << "the limited value is stored";
}

TEST(SongRelayout, NegativeOffsetIntoTheBarLineBeforeIsDropped)
{
    GlyphBridge hub;
    Song song;
    Staff* staff = song.AddStaff(0);
    TestSupport::AppendStaffHeader(staff, 0);
    TestSupport::AppendMeasure(staff, 0, 180);
    TestSupport::AppendMeasure(staff, 0, 180);
    song.RelayoutAll();
    StaffItem* bar = FirstOfKind(staff, kStaffItemBar);
    StaffItem* after = bar->NextNoteOrRest();
    const int before = after->layoutX;
    song.SetKeyedValue(after->GetTime(), -30);
    song.RelayoutAll();
    EXPECT_EQ(song.GetKeyedValue(after->GetTime()), 0) << "the offset is erased";
    EXPECT_EQ(after->layoutX, before);
}

TEST(SongRelayout, VoiceGapsCloseOnlyBelowTheVoicesUsed)
{
    GlyphBridge hub;
    Song song;
    Staff* staff = song.AddStaff(0);
    TestSupport::AppendStaffHeader(staff, 0);
    StaffItem* one = TestSupport::AppendNote(staff, kQuarter, 180);
    StaffItem* three = TestSupport::AppendNote(staff, kQuarter, 190);
    three->SetVoice(3);
    song.RelayoutAll();
    EXPECT_EQ(one->GetVoice(), 1);
    EXPECT_EQ(three->GetVoice(), 3) << "voices 1 and 3: no gap below the two voices used";

    StaffItem* four = TestSupport::AppendNote(staff, kQuarter, 200);
    four->SetVoice(4);
    song.RelayoutAll();
    EXPECT_EQ(three->GetVoice(), 2) << "voices 1, 3 and 4: voice 2 is below the three used and closed";
    EXPECT_EQ(four->GetVoice(), 3);
}

TEST(SongRelayout, APartialLayoutDoesNotRenumberVoices)
{
    GlyphBridge hub;
    Song song;
    Staff* staff = song.AddStaff(0);
    TestSupport::AppendStaffHeader(staff, 0);
    TestSupport::AppendMeasure(staff, 0, 180);
    StaffItem* bar = staff->lastItem;
    StaffItem* later = TestSupport::AppendNote(staff, kQuarter, 180);
    TestSupport::AppendNote(staff, kQuarter, 180)->SetVoice(3);
    song.RelayoutAll();
    later->SetVoice(1);
    // A pass from the bar line sees voices 1 and 3 only; voice 2 may be in
    // use before it, so nothing is renumbered.
    staff->timingStart = bar;
    staff->LayoutRange(0, INT_MAX);
    EXPECT_EQ(staff->lastItem->GetVoice(), 3);
}

TEST(SongRelayout, PlacementCentresALoneRestAndFlagsTheLastItem)
{
    GlyphBridge hub;
    Song song;
    Staff* staff = song.AddStaff(0);
    TestSupport::AppendStaffHeader(staff, 0);
    TestSupport::AppendMeasure(staff, 0, 180);
    TestSupport::AppendMeasure(staff, 4, 180);  // a whole rest alone in measure 2
    song.RelayoutAll();
    StaffItem* rest = FirstOfKind(staff, kStaffItemRest);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->beatNumber, 5);
    EXPECT_TRUE(rest->flags & (1u << 1)) << "the lone rest is shown centred";
    EXPECT_TRUE(staff->lastItem->flags & kItemSystemStart) << "the last item ends the system";
    EXPECT_EQ(staff->layoutWidth, staff->contentEnd);
    EXPECT_EQ(staff->contentEnd, staff->lastItem->layoutX + staff->lastItem->width);
}

TEST(SongRelayout, AStaffWiderThanThePanoramaViewWidensIt)
{
    GlyphBridge hub;
    hub.bridge.Script("NotationViewFrameWidth", 200.0);
    Song song;
    ::SetCurrentSong(&song);
    TestSupport::FillGeneratedScore(song, 1, 6);
    hub.bridge.ClearCalls();
    song.RelayoutAll();
    const auto widen = hub.bridge.CallsTo("ChangeViewWidth");
    ASSERT_FALSE(widen.empty());
    EXPECT_EQ(widen.back().args, std::vector<std::string>{std::to_string(song.staves[0]->contentEnd + 400)});
    ::SetCurrentSong(nullptr);
}

// ---- the order of the steps ----------------------------------------------------------------------

namespace {

// A staff that logs its layout calls with what the earlier steps left.
class LoggingStaff : public Staff {
public:
    LoggingStaff(Song* song, std::vector<std::string>* log) : Staff(song), m_log(log) {}
    void LayoutRange(int first, int last) override
    {
        // Every staff is timed before any is laid out: the song's length is known.
        m_log->push_back("layout " + std::to_string(staffId) + " " + std::to_string(first) + ".." +
                         std::to_string(last) + " length " + std::to_string(song->timing.songLengthBeats));
        Staff::LayoutRange(first, last);
        if (askAgain > 0) {
            --askAgain;
            song->layout.relayoutAgain = 1;
        }
    }
    int askAgain = 0;

private:
    std::vector<std::string>* m_log;
};

struct LoggedSong {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    std::vector<std::string> log;
    Song song;
    LoggingStaff* a = nullptr;
    LoggingStaff* b = nullptr;

    LoggedSong()
    {
        for (LoggingStaff** made : {&a, &b}) {
            *made = new LoggingStaff(&song, &log);
            song.AppendStaff(*made);
            TestSupport::AppendStaffHeader(*made, 0);
            TestSupport::AppendMeasure(*made, 0, 180);
        }
        song.SetActiveStaff(a);
        bridge.ClearCalls();
    }
};

} // namespace

TEST(SongRelayout, StepsRunInOrder)
{
    LoggedSong s;
    s.song.owningActivity = reinterpret_cast<Activity*>(&s);  // only compared with null
    s.song.RelayoutAll();
    EXPECT_EQ(s.log, (std::vector<std::string>{"layout 1 0..2147483647 length 4", "layout 2 0..2147483647 length 4"}));
    // Content size, then the redraw at the very end.
    std::vector<std::string> names = s.bridge.CallNames();
    std::erase(names, "GetCurrentSong");  // placement asks whether the view shows this song
    std::erase(names, "GetZoomFactor");   // system breaking measures the page
    std::erase(names, "SetPageCount");    // the re-index shows the page count
    EXPECT_EQ(names, (std::vector<std::string>{"GetNotationContentSize", "CheckContentSize", "NotationViewRequestRedraw"}));
    const auto check = s.bridge.CallsTo("CheckContentSize");
    EXPECT_EQ(check[0].args[0], std::to_string(s.song.layout.contentExtent));
    EXPECT_EQ(s.song.layout.contentExtent, std::max(s.a->contentEnd, s.b->contentEnd) + 300);
    EXPECT_EQ(s.song.layout.totalItemCount, s.a->itemCount + s.b->itemCount);
    EXPECT_EQ(s.song.layout.lastRelayoutFirstBeat, 0);
    EXPECT_EQ(s.song.layout.lastRelayoutLastBeat, INT_MAX);
}

TEST(SongRelayout, ARequestForAnotherPassRepeatsItBoundedly)
{
    LoggedSong s;
    s.a->askAgain = 1;
    s.song.RelayoutAll();
    EXPECT_EQ(s.log.size(), 4u) << "one more pass";
    EXPECT_EQ(s.bridge.CountOf("NotationViewRequestRedraw"), 1u) << "the closing steps run once";

    s.log.clear();
    s.a->askAgain = 1000;
    s.song.RelayoutAll();
    EXPECT_EQ(s.log.size(), 2u * (Song::kMaxRelayoutRepeats + 1)) << "a step that always asks cannot loop for ever";
}

TEST(SongRelayout, AKeyChangeReKeysThePaletteOnce)
{
    LoggedSong s;
    s.song.RelayoutAll();
    EXPECT_EQ(s.bridge.CountOf("ReformChordPalette"), 0u);
    // The timing pass takes the staff's key from its key signature item.
    auto rekey = [](Staff* staff, int signature) {
        KeyDefinition key;
        key.keySignature = static_cast<uint8_t>(signature);
        FirstOfKind(staff, kStaffItemKeySignature)->SetKey(key);
    };
    rekey(s.a, 2);
    s.song.RelayoutAll();
    EXPECT_EQ(s.a->key.keySignature, 2);
    EXPECT_EQ(s.bridge.CountOf("ReformChordPalette"), 1u);
    s.song.RelayoutAll();
    EXPECT_EQ(s.bridge.CountOf("ReformChordPalette"), 1u) << "no change, no re-key";
    rekey(s.b, 5);  // not the active staff
    s.song.RelayoutAll();
    EXPECT_EQ(s.bridge.CountOf("ReformChordPalette"), 1u);
}

// While a hold lives the relayouts that steps ask for wait; the holder lays
// the song out when it lets go. With layoutAfterEveryStep they run at once.
TEST(SongRelayout, AHeldLayoutWaitsForItsHolder)
{
    GlyphBridge hub;
    Song song;
    song.layout.onScreen = 0;
    TestSupport::FillGeneratedScore(song, 2, 4);
    song.RelayoutAll();
    Staff* staff = song.staves.front();
    auto addMeasure = [&] {
        for (int k = 0; k < 4; ++k)
            TestSupport::AppendNote(staff, kQuarter, 180);
        TestSupport::AppendBar(staff);
    };
    const int32_t length = song.timing.songLengthBeats;
    {
        const Song::LayoutHold hold(song);
        addMeasure();
        {
            const Song::LayoutHold inner(song);
            song.RelayoutAll();
        }
        song.RelayoutAll();
        song.Relayout(1, Song::kFromStartRange);
        EXPECT_EQ(song.timing.songLengthBeats, length) << "nothing laid out while held";
        EXPECT_EQ(staff->lastItem->layoutX, 0);
    }
    song.RelayoutAll();
    EXPECT_EQ(song.timing.songLengthBeats, length + 4);
    EXPECT_GT(staff->lastItem->layoutX, 0);

    song.layoutAfterEveryStep = true;
    {
        const Song::LayoutHold hold(song);
        addMeasure();
        song.RelayoutAll();
        EXPECT_EQ(song.timing.songLengthBeats, length + 8) << "every step lays out at once";
    }
}

TEST(SongRelayout, WithoutStaves)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    song.RelayoutAll();
    EXPECT_EQ(song.timing.songLengthBeats, 0);
    EXPECT_EQ(song.layout.contentExtent, 300);
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 1u);
    song.layout.onScreen = 0;
    bridge.ClearCalls();
    song.RelayoutAll();
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 0u);
}

TEST(SongRelayout, TwoStavesSpaceByValue)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    song.AddStaff(0);
    song.RelayoutAll();
    EXPECT_EQ(song.layout.noteSpacingMode, 515);
    song.AddStaff(0);
    song.RelayoutAll();
    EXPECT_EQ(song.layout.noteSpacingMode, 258);
}

TEST(SongRelayout, RelayoutFromStartKeepsTheSystemLists)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    // Without staves: a staff's re-index would rebuild the lists from its
    // break items in any range.
    Song song;
    song.layout.systemStarts = {0, 400};
    song.layout.pageFirstSystems = {0};
    song.layout.lastVisibleBeat = 9;
    song.layout.firstVisibleBeat = 5;
    song.RelayoutFromStart();
    EXPECT_EQ(song.layout.systemStarts, (std::vector<int32_t>{0, 400}));
    EXPECT_EQ(song.layout.pageFirstSystems, std::vector<int32_t>{0});
    EXPECT_EQ(song.layout.firstVisibleBeat, 1);
    EXPECT_EQ(song.layout.lastRelayoutFirstBeat, 1);
    EXPECT_EQ(song.layout.lastRelayoutLastBeat, 9);
    song.RelayoutAll();
    EXPECT_TRUE(song.layout.systemStarts.empty()) << "the whole range starts the lists again";
}

TEST(SongRelayout, PageLayoutPendingRelaysOutOnChange)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    song.layout.pageLayoutPending = 0;
    song.SetPageLayoutPending(1);
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 1u);
    song.SetPageLayoutPending(1);
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 1u);
    EXPECT_FALSE(song.IsPageLayoutPending()) << "panorama view";
    song.layout.viewMode = 2;
    EXPECT_TRUE(song.IsPageLayoutPending());
}

// ---- the keyed offset table --------------------------------------------------------------------

TEST(SongRelayout, KeyedValues)
{
    Song song;
    EXPECT_EQ(song.GetKeyedValue(945), 0);
    song.SetKeyedValue(945, 12);
    EXPECT_EQ(song.GetKeyedValue(945), 12);
    song.SetKeyedValue(945, 0);
    EXPECT_EQ(song.layout.keyedOffsets.count(945), 0u) << "a 0 is never stored";
}

TEST(SongRelayout, RebuildKeyedPositionsTakesTheLastLargerMagnitude)
{
    Song song;
    StaffItem* notes[2] = {};
    int k = 0;
    for (int offset : {-30, 10}) {
        Staff* staff = song.AddStaff(0);
        notes[k] = TestSupport::AppendNote(staff, kQuarter, 180);
        notes[k]->SetTime(15120);
        notes[k++]->SetX(offset);
    }
    song.layout.keyedOffsetsPending = 1;
    song.RebuildKeyedPositions();
    EXPECT_EQ(song.GetKeyedValue(15120), 10) << "-30 is less than 10, so 10 replaces it";
    EXPECT_EQ(song.layout.keyedOffsetsPending, 0);
    notes[1]->SetX(0);
    song.RebuildKeyedPositions();
    EXPECT_EQ(song.GetKeyedValue(15120), -30);
}

// ---- the visible area ------------------------------------------------------------------------------

TEST(SongRelayout, VisibleBeatsFollowTheScrollInPanoramaOnly)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    bridge.Script("GetBoundsRect", Platform::CGRect{{0, 0}, {350, 200}});
    Song song;
    song.layout.scaling = 0;  // read from a file: counts as 100
    song.layout.viewMode = 2;
    song.layout.firstVisibleBeat = 7;
    song.UpdateVisibleBeats(500);
    EXPECT_EQ(song.layout.firstVisibleBeat, 7) << "page view changes nothing";
    song.layout.viewMode = 1;
    song.layout.lastVisibleBeat = 0;
    song.UpdateVisibleBeats(0);
    // The zoom is 0 headless and counts as 1; the left margin is 144 x 500 / 1000 = 72.
    EXPECT_EQ(song.layout.firstVisibleBeat, song.beatTable->FindBeatAtPosition(72));
    EXPECT_EQ(song.layout.lastVisibleBeat, song.beatTable->FindBeatAtPosition(72 + 350) + 4);
    EXPECT_EQ(bridge.CountOf("SetNeedsDisplayInRect"), 1u);
    bridge.ClearCalls();
    song.UpdateVisibleBeats(0);
    EXPECT_EQ(bridge.CountOf("SetNeedsDisplayInRect"), 0u) << "nothing new came into view";
}

TEST(SongRelayout, RedrawVisibleAreaMarksTwiceTheBounds)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    bridge.Script("GetBoundsRect", Platform::CGRect{{0, 30}, {400, 300}});
    bridge.Script("GetContentXOffset", int32_t{500});
    bridge.Script("GetZoomFactor", 2.0f);
    Song song;
    song.RedrawVisibleArea();
    const auto calls = bridge.CallsTo("SetNeedsDisplayInRect");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"(150,30,400,300)"});
    song.layout.onScreen = 0;
    song.RedrawVisibleArea();
    EXPECT_EQ(bridge.CountOf("SetNeedsDisplayInRect"), 1u);
}

// ---- walks with a cursor per staff against the plain walks ---------------------------------------

TEST(SongRelayout, BarAlignmentWithCursorsMatchesThePlainWalk)
{
    GlyphBridge hub;
    enum Twist { kNone, kTwoBarsAtOneTime, kListedTwice, kLeftOfZero };
    for (Twist twist : {kNone, kTwoBarsAtOneTime, kListedTwice, kLeftOfZero})
        for (int staves : {2, 5}) {
            SCOPED_TRACE(testing::Message() << "twist " << twist << ", " << staves << " staves");
            Song withCursor;
            Song plain;
            for (Song* song : {&withCursor, &plain}) {
                TestSupport::FillGeneratedScore(*song, staves, 9);
                song->RelayoutAll();
                // Scatter the bar lines so that alignment has work to do, the
                // same way in both songs.
                int k = 0;
                for (Staff* staff : song->staves)
                    for (StaffItem* item : ItemsOf(staff))
                        if (item->kind == kStaffItemBar) {
                            item->SetLayoutX(item->layoutX - (k * 7) % 23 - (twist == kLeftOfZero ? 400 : 0));
                            item->horizontalOffset = 0;
                            ++k;
                        }
                // A staff whose bar times run backwards once: the cursors start again.
                Staff* odd = song->staves.back();
                StaffItem* bar = FirstOfKind(odd, kStaffItemBar);
                bar->SetTime(bar->GetTime() + 3 * kTicksPerQuarter * 4);
                if (twist == kTwoBarsAtOneTime) {
                    // The second of them is met by no other staff's walk.
                    std::vector<StaffItem*> lines;
                    for (StaffItem* item : ItemsOf(song->staves[0]))
                        if (item->kind == kStaffItemBar)
                            lines.push_back(item);
                    ASSERT_GE(lines.size(), 4u);
                    lines[2]->SetTime(lines[1]->GetTime());
                    lines[2]->SetLayoutX(lines[1]->layoutX + 31);
                    lines[3]->SetTime(lines[1]->GetTime());
                }
                if (twist == kListedTwice) {
                    song->staves.push_back(song->staves[0]);
                    song->staves.insert(song->staves.begin() + 1, nullptr);
                }
            }
            withCursor.AlignBarLines();
            plain.AlignBarLinesByWalk();
            for (Song* song : {&withCursor, &plain})
                if (twist == kListedTwice) {
                    song->staves.pop_back();
                    song->staves.erase(song->staves.begin() + 1);
                }
            for (size_t s = 0; s < plain.staves.size(); ++s) {
                const auto a = ItemsOf(withCursor.staves[s]);
                const auto b = ItemsOf(plain.staves[s]);
                ASSERT_EQ(a.size(), b.size());
                for (size_t i = 0; i < a.size(); ++i) {
                    EXPECT_EQ(a[i]->layoutX, b[i]->layoutX) << "staff " << s << " item " << i;
                    EXPECT_EQ(a[i]->horizontalOffset, b[i]->horizontalOffset);
                    EXPECT_EQ(a[i]->flags, b[i]->flags);
                }
            }
        }
}

TEST(SongRelayout, BarConnectionFollowsTheStaffSetting)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    Staff* staff = song.AddStaff(0);
    TestSupport::AppendMeasure(staff, 0, 180);
    StaffItem* middle = staff->lastItem;
    TestSupport::AppendMeasure(staff, 0, 180);
    StaffItem* breakBar = staff->lastItem;
    TestSupport::AppendMeasure(staff, 0, 180);
    StaffItem* last = staff->lastItem;
    breakBar->flags |= kItemSystemStart;  // the system ends after it
    staff->barConnection = 1;
    song.AlignBarLines();
    EXPECT_FALSE(middle->flags & kBarConnectsBelow);
    EXPECT_TRUE(breakBar->flags & kBarConnectsBelow);
    EXPECT_TRUE(last->flags & kBarConnectsBelow);
    staff->barConnection = 0;
    song.AlignBarLines();
    EXPECT_TRUE(middle->flags & kBarConnectsBelow);
    staff->barConnection = 2;
    breakBar->flags &= ~kBarConnectsBelow;
    song.AlignBarLines();
    EXPECT_TRUE(middle->flags & kBarConnectsBelow) << "mode 2 leaves the bit alone";
    EXPECT_FALSE(breakBar->flags & kBarConnectsBelow);
}

TEST(SongRelayout, WidestRunWithCursorsMatchesThePlainWalk)
{
    GlyphBridge hub;
    Song song;
    TestSupport::FillGeneratedScore(song, 4, 10);
    song.RelayoutAll();
    // Key and clef changes inside the piece make runs of signs.
    Staff* staff = song.staves[1];
    StaffItem* bar = FirstOfKind(staff, kStaffItemBar)->NextBar();
    TestSupport::AppendStaffHeader(staff, 3);  // at the end: a run after the last bar
    (void)bar;
    song.RelayoutAll();
    WidestRunCursor cursor(&song);
    const int ranges[][2] = {{0, 1}, {1, 3}, {3, 3}, {4, 9}, {9, 12}, {15, 15}, {20, 41}, {41, 60}, {2, 5}, {5, 70}};
    for (const auto& range : ranges)
        EXPECT_EQ(cursor.Widest(range[0], range[1]), song.GetWidestNonNoteRun(range[0], range[1]))
            << range[0] << ".." << range[1];
    EXPECT_GT(song.GetWidestNonNoteRun(0, 1), 0) << "the leading signs form a run";
}

namespace {

// A generated score of 4 staves and 40 measures laid out in panorama, its
// breaks taken away again, for breaks propagated by hand.
std::unique_ptr<Song> LaidOutWithoutBreaks()
{
    auto song = std::make_unique<Song>();
    song->layout.onScreen = 0;
    TestSupport::FillGeneratedScore(*song, 4, 40);
    song->RelayoutAll();
    for (Staff* staff : song->staves) {
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            item->flags &= ~(kItemSystemStart | kItemPageStart);
        staff->systemBreaks.clear();
        staff->systemBreakCount = 0;
    }
    return song;
}

} // namespace

// A break propagation goes on from where the last one stopped on each
// staff; a walk from the first item every time gives the same marks.
TEST(SongRelayout, BreakPropagationFromTheLastStopMatchesWalksFromTheStart)
{
    GlyphBridge hub;
    std::unique_ptr<Song> resumed = LaidOutWithoutBreaks();
    std::unique_ptr<Song> walked = LaidOutWithoutBreaks();
    Staff* longest = resumed->staves.front();
    std::vector<int> bars;
    int index = 0;
    for (StaffItem* item = longest->firstItem; item; item = item->GetNext(), ++index)
        if (item->kind == kStaffItemBar && index % 3 == 0)
            bars.push_back(index);
    ASSERT_GT(bars.size(), 5u);
    for (int at : bars) {
        resumed->PropagateSystemBreak(longest, longest->GetItemAtIndex(static_cast<uint32_t>(at)));
        for (Staff* staff : walked->staves)
            staff->breakWalkCursor = {};
        Staff* walkedLongest = walked->staves.front();
        walked->PropagateSystemBreak(walkedLongest, walkedLongest->GetItemAtIndex(static_cast<uint32_t>(at)));
    }
    for (size_t s = 1; s < resumed->staves.size(); ++s) {
        const Staff* a = resumed->staves[s];
        const Staff* b = walked->staves[s];
        EXPECT_EQ(a->systemBreakCount, b->systemBreakCount) << "staff " << s;
        EXPECT_EQ(a->systemBreaks.size(), b->systemBreaks.size()) << "staff " << s;
        const StaffItem* x = a->firstItem;
        const StaffItem* y = b->firstItem;
        for (int i = 0; x && y; x = x->next, y = y->next, ++i) {
            ASSERT_EQ(x->flags, y->flags) << "staff " << s << " item " << i;
            ASSERT_EQ(x->meterInForce.numerator, y->meterInForce.numerator) << "staff " << s << " item " << i;
        }
        EXPECT_EQ(x, nullptr);
        EXPECT_EQ(y, nullptr);
    }
}

namespace {

// Where a staff's free-space index differs from a reading of its chain
// from the first item as far as the index reaches: each entry its chain
// item in turn, with the greatest beat so far and the greatest time so far
// of the items that are not notes or rests or are grace notes, the clef and
// key entries where those items stand, and the next item to read after the
// last entry. Empty when they agree (or the index is not built).
std::string IndexFault(const Staff& staff)
{
    const Staff::FreeSpaceIndex& index = staff.freeSpaceIndex;
    if (!index.built || index.chainChanges != staff.chainChanges)
        return "";
    std::vector<uint32_t> clefs;
    std::vector<uint32_t> keys;
    StaffItem* item = staff.firstItem;
    int greatestBeat = INT_MIN;
    int64_t greatestTime = INT32_MIN;
    for (size_t k = 0; k < index.entries.size(); ++k, item = item->GetNext()) {
        if (!item || index.entries[k].item != item)
            return "entry " + std::to_string(k) + " is not the chain's item in turn";
        greatestBeat = std::max<int>(greatestBeat, item->beatNumber);
        if (!IsNoteOrRestKind(item->kind) || item->IsGrace())
            greatestTime = std::max<int64_t>(greatestTime, item->GetTime());
        if (index.entries[k].greatestBeat != greatestBeat || index.entries[k].greatestTime != greatestTime)
            return "entry " + std::to_string(k) + " has other greatest values";
        if (item->kind == kStaffItemClef)
            clefs.push_back(static_cast<uint32_t>(k));
        if (item->kind == kStaffItemKeySignature)
            keys.push_back(static_cast<uint32_t>(k));
    }
    if (index.unread != item)
        return "the next item to read is another";
    if (index.clefEntries != clefs || index.keyEntries != keys)
        return "the clef or key entries are others";
    return "";
}

} // namespace

// In page view each propagated break links courtesy clefs and keys into the
// other staves. The staves' free-space index takes them in where they stand
// and the break cursor goes on over them; reading every index again and
// walking every staff from its first item after each break gives the same
// chains, the same free space of every item and the same header widths.
TEST(SongRelayout, PageViewBreaksKeepTheIndexAndCursorAsReadingAgainWould)
{
    GlyphBridge hub;
    std::unique_ptr<Song> kept = LaidOutWithoutBreaks();
    std::unique_ptr<Song> read = LaidOutWithoutBreaks();
    kept->layout.viewMode = 2;
    read->layout.viewMode = 2;
    // The kept song's sweeps last over every break, as in the breaking pass.
    const Song::FreeSpaceSweep sweep(*kept);
    const Song::HeaderWidthSweep headers(*kept);
    std::vector<int> bars;
    int index = 0;
    for (StaffItem* item = kept->staves.front()->firstItem; item; item = item->GetNext(), ++index)
        if (item->kind == kStaffItemBar && index % 4 == 1)
            bars.push_back(index);
    ASSERT_GT(bars.size(), 5u);
    // Each break at the index of the kept song's chain, the chains growing
    // alike.
    int linked = 0;
    for (int at : bars) {
        Staff* keptLongest = kept->staves.front();
        Staff* readLongest = read->staves.front();
        StaffItem* breakItem = keptLongest->GetItemAtIndex(static_cast<uint32_t>(at));
        ASSERT_EQ(breakItem->kind, kStaffItemBar);
        // Free-space walks before the break read the indexes up to it.
        for (Staff* staff : kept->staves)
            for (StaffItem* item = staff->firstItem; item && item->GetTime() <= breakItem->GetTime();
                 item = item->GetNext())
                kept->GetFreeSpaceInBeat(item);
        const uint32_t itemsBefore = kept->staves[1]->itemCount;
        kept->PropagateSystemBreak(keptLongest, breakItem);
        linked += static_cast<int>(kept->staves[1]->itemCount - itemsBefore);
        for (Staff* staff : read->staves) {
            staff->breakWalkCursor = {};
            staff->freeSpaceIndex.built = false;
        }
        read->PropagateSystemBreak(readLongest, readLongest->GetItemAtIndex(static_cast<uint32_t>(at)));

        for (size_t s = 0; s < kept->staves.size(); ++s) {
            const Staff* a = kept->staves[s];
            const Staff* b = read->staves[s];
            ASSERT_EQ(a->itemCount, b->itemCount) << "staff " << s << " break at " << at;
            const StaffItem* x = a->firstItem;
            const StaffItem* y = b->firstItem;
            for (int i = 0; x && y; x = x->next, y = y->next, ++i) {
                ASSERT_EQ(x->kind, y->kind) << "staff " << s << " item " << i;
                ASSERT_EQ(x->flags, y->flags) << "staff " << s << " item " << i;
                ASSERT_EQ(x->clefInForce.Value(), y->clefInForce.Value()) << "staff " << s << " item " << i;
                ASSERT_EQ(x->keyInForce.keySignature, y->keyInForce.keySignature) << "staff " << s << " item " << i;
                ASSERT_EQ(x->meterInForce.numerator, y->meterInForce.numerator) << "staff " << s << " item " << i;
            }
        }
        // Every item's free space and every beat's header width, from the
        // kept index against an index read again and against the plain walks.
        for (size_t s = 0; s < kept->staves.size(); ++s) {
            StaffItem* x = kept->staves[s]->firstItem;
            StaffItem* y = read->staves[s]->firstItem;
            for (int i = 0; x && y; x = x->next, y = y->next, ++i)
                ASSERT_EQ(kept->GetFreeSpaceInBeat(x), read->GetFreeSpaceInBeat(y))
                    << "staff " << s << " item " << i << " break at " << at;
        }
        for (int beat = 1; beat <= kept->timing.songLengthBeats; beat += 3)
            ASSERT_EQ(kept->GetSystemHeaderWidth(beat), read->GetSystemHeaderWidth(beat)) << "beat " << beat;
        for (size_t s = 0; s < kept->staves.size(); ++s)
            ASSERT_EQ(IndexFault(*kept->staves[s]), "") << "staff " << s << " break at " << at;
    }
    EXPECT_GT(linked, 0) << "the breaks linked courtesy items into the other staves";
    for (Staff* staff : kept->staves)
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
}

// An item linked among the entries already read of a staff's index takes
// its place there and the running greatest beat and time of the entries
// after it follow: whether it raises neither, the beat, the time or both,
// a few entries or the farthest reach back from the last read, the index
// is what a reading from the first item gives. A key signature linked next
// just before the clef, and another clef before both, move the places listed
// after them and are listed before those, as a reading lists them.
TEST(SongRelayout, AnItemLinkedAmongTheReadEntriesLeavesTheIndexAsAReadingWould)
{
    GlyphBridge hub;
    struct Case {
        const char* name;
        int back;        // how many entries before the last read it goes after
        int beatRaise;   // its beat and time above the running greatest ones there
        int timeRaise;
    };
    const Case cases[] = {
        {"raises nothing", 3, -1, -1},  {"raises the beat", 3, 2, -1},   {"raises the time", 3, -1, 500},
        {"raises both", 3, 3, 9000},    {"both, far back", 60, 40, 90000}, {"the beat, far back", 60, 50, -1},
        {"nothing, far back", 60, -1, -1}, {"the time, next to last", 1, -1, 20},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Song> song = LaidOutWithoutBreaks();
        const Song::FreeSpaceSweep sweep(*song);
        const Song::HeaderWidthSweep headers(*song);
        // The header search reads every staff's index to its end.
        song->GetSystemHeaderWidth(song->timing.songLengthBeats + 8);
        Staff* staff = song->staves[1];
        const Staff::FreeSpaceIndex& index = staff->freeSpaceIndex;
        ASSERT_TRUE(index.built) << c.name;
        ASSERT_EQ(index.unread, nullptr) << c.name << ": read to the end";
        ASSERT_EQ(IndexFault(*staff), "") << c.name;
        const size_t count = index.entries.size();
        ASSERT_GT(count, static_cast<size_t>(c.back + 1)) << c.name;
        const Staff::FreeSpaceIndexEntry& at = index.entries[count - 1 - static_cast<size_t>(c.back)];
        StaffItem* after = at.item;
        auto* clef = new StaffItemClef(ClefDefinition{2, 2});
        clef->flags |= kItemSystemHeader;
        clef->beatNumber = static_cast<int16_t>(c.beatRaise > 0 ? at.greatestBeat + c.beatRaise : after->beatNumber);
        clef->SetTime(c.timeRaise > 0 ? at.greatestTime + c.timeRaise : std::max(after->GetTime(), 0) / 2);
        const uint32_t changesBefore = staff->chainChanges;
        staff->LinkSystemStartItem(after, clef);
        ASSERT_EQ(index.chainChanges, changesBefore + 1) << c.name << ": the index took the item in";
        EXPECT_EQ(index.entries.size(), count + 1) << c.name;
        EXPECT_EQ(IndexFault(*staff), "") << c.name;
        const size_t clefsBefore = index.clefEntries.size();
        const size_t keysBefore = index.keyEntries.size();
        // A system-start item at the place of the one it is linked after.
        const auto linkAtAfter = [&](StaffItem* item) {
            item->flags |= kItemSystemHeader;
            item->beatNumber = after->beatNumber;
            item->SetTime(after->GetTime());
            staff->LinkSystemStartItem(after, item);
        };
        linkAtAfter(new StaffItemKeySignature(KeyDefinition{1, 2, 0, 0}, staff));
        ASSERT_EQ(index.chainChanges, changesBefore + 2) << c.name << ": the index took the key in";
        EXPECT_EQ(index.entries.size(), count + 2) << c.name;
        EXPECT_EQ(index.clefEntries.size(), clefsBefore) << c.name;
        EXPECT_EQ(index.keyEntries.size(), keysBefore + 1) << c.name;
        EXPECT_EQ(IndexFault(*staff), "") << c.name << ", a key before the clef";
        linkAtAfter(new StaffItemClef(ClefDefinition{0, 1}));
        ASSERT_EQ(index.chainChanges, changesBefore + 3) << c.name << ": the index took the second clef in";
        EXPECT_EQ(index.clefEntries.size(), clefsBefore + 1) << c.name;
        EXPECT_EQ(IndexFault(*staff), "") << c.name << ", a clef before the key and clef";
    }
}

// ---- systems and pages from the relayout ------------------------------------------------------

namespace {

constexpr uint32_t kSystemBreakFlag = 1u << 16;
constexpr uint32_t kAutomaticFlag = 1u << 26;

// A single staff long enough for several systems, shown in page view.
struct PagedSong {
    GlyphBridge hub;
    Song song;
    Staff* staff = nullptr;
    explicit PagedSong(int measures)
    {
        staff = song.AddStaff(0);
        TestSupport::AppendStaffHeader(staff, 0);
        for (int m = 0; m < measures; ++m) {
            TestSupport::AppendMeasure(staff, m, 180);
            TestSupport::AppendBar(staff);
        }
        song.layout.viewMode = 2;
        song.layout.pageLayoutPending = 0;
    }
    // The items that close a system inside the music (not its very end).
    std::vector<StaffItem*> Breaks() const
    {
        std::vector<StaffItem*> found;
        for (StaffItem* item : ItemsOf(staff))
            if ((item->flags & kSystemBreakFlag) && item != staff->lastItem && !(item->flags & kAutomaticFlag))
                found.push_back(item);
        return found;
    }
    int CountAutomatic() const
    {
        int count = 0;
        for (StaffItem* item : ItemsOf(staff))
            count += (item->flags & kAutomaticFlag) ? 1 : 0;
        return count;
    }
};

} // namespace

TEST(SongRelayout, PageViewBreaksIntoSystemsWithCourtesyClefs)
{
    PagedSong s(24);
    s.song.RelayoutAll();
    const std::vector<StaffItem*> breaks = s.Breaks();
    ASSERT_GE(breaks.size(), 2u) << "24 measures fill more than one system";
    for (StaffItem* item : breaks) {
        EXPECT_EQ(item->kind, kStaffItemBar);
        // The next system opens with a courtesy clef made for it.
        StaffItem* next = item->GetNext();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->kind, kStaffItemClef);
        EXPECT_TRUE(next->flags & kAutomaticFlag);
        EXPECT_EQ(next->systemIndex, item->systemIndex + 1);
    }
    EXPECT_EQ(TestSupport::ChainFault(*s.staff), "");
    // The re-index records every system: one start per break item (the end
    // of the music closes the last system) at the beat after it.
    const std::vector<int32_t>& starts = s.song.layout.systemStarts;
    ASSERT_EQ(starts.size(), breaks.size() + 2);
    EXPECT_EQ(starts[0], 0);
    for (size_t k = 0; k < breaks.size(); ++k)
        EXPECT_EQ(starts[k + 1], s.song.GetBeatPosition(breaks[k]->beatNumber + 1)) << "system " << k + 1;
    EXPECT_EQ(s.song.layout.systemOffsets.size(), starts.size());
    EXPECT_EQ(s.staff->systemBreakCount, breaks.size() + 1);
    EXPECT_GE(s.song.layout.pageCount, 1);
    EXPECT_EQ(s.song.layout.pageFirstSystems.size(), static_cast<size_t>(s.song.layout.pageCount));

    // Another pass takes the automatic items away first and makes them
    // again: nothing piles up, and the systems stay where they were.
    const int automatic = s.CountAutomatic();
    const std::vector<int32_t> before = starts;
    s.song.RelayoutAll();
    EXPECT_EQ(s.CountAutomatic(), automatic);
    EXPECT_EQ(s.song.layout.systemStarts, before);
    EXPECT_EQ(TestSupport::ChainFault(*s.staff), "");
}

TEST(SongRelayout, AnEditThenRelayoutKeepsTheChainSound)
{
    PagedSong s(24);
    s.song.RelayoutAll();
    // A measure more at the start pushes every break one measure on.
    std::vector<StaffItem*> items = ItemsOf(s.staff);
    StaffItem* after = items[2];  // the time signature
    for (int k = 0; k < 4; ++k) {
        auto* note = new StaffItemNote(kQuarter, 180, kQuarter, s.staff);
        s.staff->InsertItemAfter(after, note);
        after = note;
    }
    s.staff->InsertItemAfter(after, new StaffItemBar(kBarSingle));
    s.staff->ReindexItems();
    s.song.RelayoutAll();
    EXPECT_EQ(TestSupport::ChainFault(*s.staff), "");
    for (StaffItem* item : s.Breaks()) {
        ASSERT_NE(item->GetNext(), nullptr);
        EXPECT_TRUE(item->GetNext()->flags & kAutomaticFlag) << "every system opens with its courtesy items";
    }
    // Leaving page view takes every automatic item away.
    s.song.SetViewMode(1);
    EXPECT_EQ(s.CountAutomatic(), 0);
    EXPECT_EQ(TestSupport::ChainFault(*s.staff), "");
}

TEST(SongRelayout, ReindexOfTheLongestStaffRecordsSystemsAndPages)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    Staff* longest = song.AddStaff(0);
    Staff* other = song.AddStaff(0);
    std::vector<StaffItem*> notes;
    for (Staff* staff : {longest, other}) {
        TestSupport::AppendStaffHeader(staff, 0);
        for (int k = 0; k < 8; ++k)
            notes.push_back(TestSupport::AppendNote(staff, kQuarter, 180));
    }
    song.RecalculateTimingAll();
    song.beatTable->EnsureBeats(12);
    for (size_t beat = 1; beat < song.beatTable->records.size(); ++beat)
        song.beatTable->records[beat].x = static_cast<int>(beat - 1) * 100;
    song.longestStaff = longest;
    // A system break after beat 2 and a page break (also a system break)
    // after beat 5.
    notes[1]->flags |= 1u << 16;
    notes[4]->flags |= (1u << 16) | (1u << 18);
    ASSERT_EQ(notes[1]->beatNumber, 2);
    ASSERT_EQ(notes[4]->beatNumber, 5);
    other->systemBreakCount = 7;
    // A staff that is not the longest leaves the song's lists alone.
    notes[9]->flags |= 1u << 16;
    other->ReindexItems();
    EXPECT_EQ(other->systemBreakCount, 1u);
    EXPECT_TRUE(song.layout.systemStarts.empty());

    // The header shows the page count of the song on screen.
    bridge.SetCurrentSong(&song);
    longest->ReindexItems();
    bridge.SetCurrentSong(nullptr);
    EXPECT_EQ(song.layout.systemStarts, (std::vector<int32_t>{0, 200, 500}));
    EXPECT_EQ(song.layout.systemOffsets.size(), 3u);
    EXPECT_EQ(song.layout.pageFirstSystems, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(song.layout.pageCount, 2);
    EXPECT_EQ(other->systemBreakCount, 0u) << "every staff's counter starts again";
    EXPECT_EQ(longest->systemBreakCount, 2u);
    const auto shown = bridge.CallsTo("SetPageCount");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().args[0], "2");
}

// ---- the whole layout of a varied song against a golden file ----------------------------------

namespace {

// Item after `count` steps from the staff's first item.
StaffItem* ItemAt(Staff* staff, int count)
{
    StaffItem* item = staff->firstItem;
    for (int k = 0; item && k < count; ++k)
        item = item->GetNext();
    return item;
}

// A song whose staves push the grid in different ways: grace notes, a clef
// and a key signature changing inside the music, tempo directions between
// and on notes, chords, dotted rhythms, sixteenths and a hidden staff.
void FillVariedSong(Song& song, int generatedStaves = 5)
{
    TestSupport::FillGeneratedScore(song, generatedStaves, 24);
    Staff* graces = song.staves[0];
    for (int k = 30; k < 200; k += 17)
        if (StaffItem* item = ItemAt(graces, k); item && item->kind == kStaffItemNote)
            item->MakeGrace();
    Staff* clefs = song.staves[1];
    clefs->LinkItemAfter(ItemAt(clefs, 25), clefs->CreateItem(kStaffItemClef, 2, 0));
    clefs->LinkItemAfter(ItemAt(clefs, 61), clefs->CreateItem(kStaffItemClef, 1, 0));
    Staff* keys = song.staves[2];
    for (int k : {40, 90}) {
        StaffItem* bar = ItemAt(keys, k);
        while (bar && bar->kind != kStaffItemBar)
            bar = bar->GetNext();
        ASSERT_NE(bar, nullptr);
        keys->LinkItemAfter(bar, new StaffItemKeySignature(KeyDefinition{1, 2, 0, 0}, keys));
    }
    Staff* tempi = song.staves[3];
    tempi->LinkItemAfter(ItemAt(tempi, 20), tempi->CreateItem(kStaffItemPerformanceDirection, 207, 0));
    tempi->LinkItemAfter(ItemAt(tempi, 47), tempi->CreateItem(kStaffItemPerformanceDirection, 138, 0));
    tempi->LinkItemAfter(ItemAt(tempi, 80), tempi->CreateItem(kStaffItemSymbol, 1, 0));
    Staff* rhythms = song.AddStaff(0);
    TestSupport::AppendStaffHeader(rhythms, 4);
    for (int m = 0; m < 24; ++m)
        TestSupport::WriteScore(*rhythms, m % 3 == 0   ? "e. s q@188+196 e e q |"
                                          : m % 3 == 1 ? "s s s s h q@174+190 |"
                                                       : "q. e h |");
    Staff* hidden = song.AddStaff(0);
    TestSupport::AppendStaffHeader(hidden, 1);
    for (int m = 0; m < 24; ++m)
        TestSupport::WriteScore(*hidden, "s s e e s s h |");
    hidden->options |= 1u << 7;
    for (Staff* staff : song.staves)
        staff->ReindexItems();
    song.AutostemAll();
}

void DumpLayout(Song& song, const std::string& title, std::ostringstream& out)
{
    out << "# " << title << "\n";
    out << "beats";
    for (int beat = 1; beat <= song.timing.songLengthBeats + 2; ++beat)
        out << " " << song.GetBeatPosition(beat);
    out << "\nsystems";
    for (size_t k = 0; k < song.layout.systemStarts.size(); ++k)
        out << " " << song.layout.systemStarts[k] << "/"
            << (k < song.layout.systemOffsets.size() ? song.layout.systemOffsets[k] : -1);
    out << "\nextent " << song.layout.contentExtent << "\n";
    for (size_t s = 0; s < song.staves.size(); ++s) {
        Staff* staff = song.staves[s];
        out << "staff " << s << " end " << staff->contentEnd << "\n";
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                out << (member == item ? "" : "  ") << member->kind << ":" << member->itemCode << " b"
                    << member->beatNumber << " t" << member->GetTime() << " x" << member->layoutX << " w"
                    << member->width << " h" << member->horizontalOffset << " f" << std::hex << member->flags
                    << std::dec << " s" << member->systemIndex << "\n";
    }
}

// The dump against the golden file of that name beside this file.
void ExpectGoldenLayout(const std::string& dump, const std::string& name)
{
    TestSupport::ExpectGoldenLines(dump, TestSupport::SourceDir() + "/tests/core/song/" + name);
}

// The layouts of the varied song through its edits, the relayout after
// each, and in page view.
std::string VariedSongLayouts(int generatedStaves)
{
    Song song;
    song.layout.onScreen = 0;
    FillVariedSong(song, generatedStaves);
    std::ostringstream dump;
    song.RelayoutAll();
    DumpLayout(song, "panorama", dump);
    // An edit on the grace-note staff, then on the rhythm staff, each
    // followed by the relayout that ends every edit.
    StaffItem* note = ItemAt(song.staves[0], 44);
    while (note && note->kind != kStaffItemNote)
        note = note->GetNext();
    if (!note)
        return "no note to edit";
    note->SetPitch(note->GetPitch() + 14);
    song.staves[0]->StampModificationTime();
    song.RelayoutAll();
    DumpLayout(song, "after a pitch edit", dump);
    Staff* rhythms = song.staves[song.staves.size() - 2];
    rhythms->DeleteItem(ItemAt(rhythms, 9));
    rhythms->StampModificationTime();
    song.RelayoutAll();
    DumpLayout(song, "after a deletion", dump);
    song.RelayoutFromStart();
    DumpLayout(song, "from the start", dump);
    song.layout.viewMode = 2;
    song.layout.pageLayoutPending = 0;
    song.RelayoutAll();
    DumpLayout(song, "page view", dump);
    for (Staff* staff : song.staves)
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
    return dump.str();
}

} // namespace

TEST(SongRelayout, AVariedSongLaysOutAsTheGoldenFileHasIt)
{
    GlyphBridge hub;
    ExpectGoldenLayout(VariedSongLayouts(5), "SongRelayout_golden.txt");
}

// Successive notes and rests of a voice on one system, each chord counted
// once and grace notes left out: the later stands right of the earlier by a
// head and a third of a staff space at least (12 + 4 units). A septuplet's
// note inside its beat stood left of the note before it.
TEST(SongRelayout, NotesOfAVoiceInAVariedSongStandInTurn)
{
    GlyphBridge hub;
    Song song;
    song.layout.onScreen = 0;
    FillVariedSong(song, 5);
    auto expectInTurn = [&](const std::string& where) {
        for (size_t s = 0; s < song.staves.size(); ++s) {
            std::map<int, StaffItem*> last;
            for (StaffItem* item = song.staves[s]->firstItem; item; item = item->GetNext()) {
                if ((item->kind != kStaffItemNote && item->kind != kStaffItemRest) || item->IsGrace())
                    continue;
                StaffItem*& before = last[item->GetVoice()];
                if (before && before->systemIndex == item->systemIndex) {
                    EXPECT_GE(item->layoutX - before->layoutX, 16)
                        << where << ", staff " << s << ": the item at beat " << item->beatNumber << " (x "
                        << item->layoutX << ") after the one at x " << before->layoutX;
                }
                before = item;
            }
        }
    };
    song.RelayoutAll();
    expectInTurn("panorama");
    song.layout.viewMode = 2;
    song.layout.pageLayoutPending = 0;
    song.RelayoutAll();
    expectInTurn("page view");
}

// Enough staves that a free-space query takes the others' walks from the
// tree of their maxima.
TEST(SongRelayout, AVariedSongOfManyStavesLaysOutAsTheGoldenFileHasIt)
{
    GlyphBridge hub;
    ExpectGoldenLayout(VariedSongLayouts(12), "SongRelayout_many_staves_golden.txt");
}

// ---- the leading signs of many staves ---------------------------------------------------------

namespace {

// The beat positions, the system starts and every item's and chord
// member's layout x, one line for each staff.
void DumpLayoutXs(Song& song, const std::string& title, std::ostringstream& out)
{
    out << "# " << title << "\nbeats";
    for (int beat = 1; beat <= song.timing.songLengthBeats + 1; ++beat)
        out << " " << song.GetBeatPosition(beat);
    out << "\nsystems";
    for (int32_t start : song.layout.systemStarts)
        out << " " << start;
    for (size_t s = 0; s < song.staves.size(); ++s) {
        out << "\nstaff " << s << ":";
        for (StaffItem* item = song.staves[s]->firstItem; item; item = item->GetNext())
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                out << " " << member->layoutX;
    }
    out << "\n";
}

int32_t WidestFirstKey(Song& song)
{
    int32_t widest = 0;
    for (Staff* staff : song.staves)
        widest = std::max(widest, FirstOfKind(staff, kStaffItemKeySignature)->CalculateWidth());
    return widest;
}

} // namespace

TEST(SongRelayout, LeadingSignsOfThreeStavesLayOutAsEachStaffAskingTheOthersDid)
{
    GlyphBridge hub;
    Song song;
    song.layout.onScreen = 0;
    // The middle staff's first note shows a sharp, which widens its time
    // signature; the lowest staff has the widest key.
    std::vector<std::string> scripts = {"clef key 4/4", "clef:bass key:1 4/4 q@181 q q q | w |",
                                        "clef:alto key:10 4/4"};
    for (int m = 0; m < 6; ++m) {
        scripts[0] += " q q e e q | h h |";
        scripts[1] += " q h q | q q q q |";
        scripts[2] += " e e q h | w |";
    }
    TestSupport::AppendScoredStaves(song, scripts);
    std::ostringstream dump;
    song.RelayoutAll();
    DumpLayoutXs(song, "three staves", dump);

    // A wider key on the top staff: the others' music moves right by the
    // growth of the widest first key signature.
    Staff* top = song.staves[0];
    const int32_t keyBefore = WidestFirstKey(song);
    const int32_t noteBefore = song.staves[1]->firstItem->NextNoteOrRest()->layoutX;
    KeyDefinition fiveFlats;
    fiveFlats.keySignature = kKeySignatureFlats | 5;
    top->ChangeKey(fiveFlats);
    song.RelayoutAll();
    const int32_t keyAfter = WidestFirstKey(song);
    EXPECT_GT(keyAfter, keyBefore);
    EXPECT_EQ(song.staves[1]->firstItem->NextNoteOrRest()->layoutX - noteBefore, keyAfter - keyBefore);
    DumpLayoutXs(song, "a wider key on the top staff", dump);

    // The sharp goes, and with it the room the middle staff's time
    // signature kept for it.
    StaffItem* sharp = song.staves[1]->firstItem->NextNoteOrRest();
    sharp->SetPitch(180);
    song.staves[1]->StampModificationTime();
    song.RelayoutAll();
    DumpLayoutXs(song, "no sharp", dump);
    song.RelayoutAll();
    DumpLayoutXs(song, "no sharp, again", dump);

    // The middle staff loses its clef, the widest, the top one its key.
    song.staves[1]->DeleteItem(FirstOfKind(song.staves[1], kStaffItemClef));
    song.staves[1]->StampModificationTime();
    top->DeleteItem(FirstOfKind(top, kStaffItemKeySignature));
    top->StampModificationTime();
    song.RelayoutAll();
    DumpLayoutXs(song, "no clef in the middle, no key on top", dump);

    // In page view the systems after the first open with clefs and keys of
    // their own.
    song.layout.viewMode = 2;
    song.layout.pageLayoutPending = 0;
    song.RelayoutAll();
    DumpLayoutXs(song, "page view", dump);
    song.RelayoutAll();
    DumpLayoutXs(song, "page view, again", dump);

    // As laid out when every leading sign walked all staves for the widest
    // of its kind.
    ExpectGoldenLayout(dump.str(), "LeadingSigns_golden.txt");
}


// Each beat's system in the beat table is the one a walk of the staves in
// turn gives it: along each staff's chain the system starts met so far, for
// the beats up to each item's, a later staff writing over an earlier one.
TEST(SongRelayout, EveryBeatTakesTheSystemOfItsStavesWalkedInTurn)
{
    GlyphBridge hub;
    const auto expectModelSystems = [](Song& song, const std::string& state) {
        SCOPED_TRACE(state);
        std::map<int, int> model;
        for (Staff* staff : song.staves) {
            int systems = 0;
            int from = 0;
            for (StaffItem* item : ItemsOf(staff)) {
                if (item->flags & kItemSystemStart)
                    ++systems;
                const int to = std::max<int>(item->beatNumber, 0);
                for (int beat = from; beat < to; ++beat)
                    model[std::max(beat, 1)] = systems;
                from = std::max(from, to);
            }
        }
        ASSERT_FALSE(model.empty());
        for (const auto& [beat, system] : model)
            ASSERT_EQ(song.beatTable->GetBeatSystem(beat), system) << "beat " << beat;
    };
    for (int view : {kPanoramaView, kPageView}) {
        SCOPED_TRACE(testing::Message() << "view " << view);
        Song varied;
        varied.layout.onScreen = 0;
        FillVariedSong(varied);
        Song generated;
        generated.layout.onScreen = 0;
        TestSupport::FillGeneratedScore(generated, 4, 40);
        for (Song* song : {&varied, &generated}) {
            song->layout.viewMode = view;
            song->layout.pageLayoutPending = 0;
            song->RelayoutAll();
            expectModelSystems(*song, "whole");
            // A chain that changed since the last layout, and one shorter
            // than the others.
            Staff* last = song->staves.back();
            last->DeleteItem(ItemAt(last, 9));
            last->StampModificationTime();
            song->RelayoutAll();
            expectModelSystems(*song, "after a deletion");
            // A layout from the start stops the walks early.
            song->RelayoutFromStart();
            expectModelSystems(*song, "from the start");
        }
    }
}
