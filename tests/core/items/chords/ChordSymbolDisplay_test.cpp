// Chord symbols in the chord row: the name's box and hit rectangle in the
// panorama, on a page and boxed; hits, drags and drops as the mouse does
// them; play patterns and their cached performance.

#include "activity/engine/Activity.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/MeterDefinition.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/chords/ChordPatterns.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "platform/graphics/RecordingContext.h"
#include "playback/PlayRecord.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// Beats 1 to n placed 35 apart from 0, as the layout would place them.
void PlaceBeats(Song& song, int n)
{
    // The loop below also writes record n + 1, one past the last beat asked for, so the table has
    // to reach that index first. Record 0 is left as it is.
    song.beatTable->EnsureBeats(n + 1);
    for (int beat = 1; beat <= n + 1; ++beat)
        song.beatTable->records[static_cast<size_t>(beat)].x = 35 * (beat - 1);
}

// Expected rectangles go through the same formatter as the recorded arguments, so the tests
// compare strings and a mismatch prints readably.
std::string R(double x, double y, double w, double h)
{
    return RecordingHub::Format(Platform::MakeCGRect(x, y, w, h));
}

// A song whose beats stand 35 apart (beat 1 at 0), with the chord font at 20.
class ChordRow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The positions below were worked out without system margins.
        song.layout.firstSystemLeftMargin = song.layout.systemLeftMargin = 0;
        PlaceBeats(song, 40);
        // Whatever the name is, it measures 24 x 14. The widths and centres expected below rest on
        // this, not on a real font.
        bridge.Script("GetTextSize", Platform::CGSize{24, 14});
        chord.SetSong(&song);
        chord.SetBeat(3); // position 70
    }

    // The rectangle is the third argument of the text call. Rectangles come in drawing order and
    // pile up over several draws until the bridge's calls are cleared.
    std::vector<std::string> DrawnNameRects() const
    {
        std::vector<std::string> rects;
        for (const auto& call : bridge.CallsTo("DrawTextInRect"))
            rects.push_back(call.args[2]);
        return rects;
    }

    // Members are destroyed in reverse order, so the chord goes before the song it points to, and
    // the installed hub before the bridge whose address it was given. Keep this order when adding
    // members.
    Song song;
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    ChordObject chord{1};
    Platform::RecordingContext ctx;
};

TEST_F(ChordRow, NameIsCentredOnItsBeatInThePanorama)
{
    // With 20 points scrolled off on the left, beat 3 at 70 is drawn at 50. The tests that don't
    // script this value draw it at 70.
    bridge.Script("GetLeftHidden", int32_t{20});
    chord.displayName = L"Dm";
    chord.Draw(&ctx, 60);

    // x = 70 - 20 = 50; the 24 x 14 name centred on it, its rectangle 6
    // below y - h; the frame 3 below that, then lifted by 4.
    EXPECT_EQ(DrawnNameRects(), (std::vector<std::string>{R(38, 52, 24, 14)}));
    EXPECT_EQ(chord.displayNameNS, "Dm");
    // The frame is stored as two corners, not as origin and size. Its top is 60 - 14 + 3 - 4 = 45
    // and its bottom 45 + 14 = 59; the sides are those of the name, 38 and 38 + 24 = 62.
    EXPECT_FLOAT_EQ(chord.frameRect.origin.x, 38);
    EXPECT_FLOAT_EQ(chord.frameRect.origin.y, 45);
    EXPECT_FLOAT_EQ(chord.frameRect.corner.x, 62);
    EXPECT_FLOAT_EQ(chord.frameRect.corner.y, 59);
    // In the panorama the hit rectangle is the frame widened by 4 to the left and right: 38 - 4 =
    // 34 and 24 + 8 = 32. Its height stays that of the text.
    EXPECT_EQ(RecordingHub::Format(chord.hitRect), R(34, 45, 32, 14));
    EXPECT_EQ(chord.nameWidth, 24);
    EXPECT_EQ(chord.rowHeight, 28);
    EXPECT_TRUE(ctx.Calls().empty()); // not boxed, marked or selected
}

TEST_F(ChordRow, TheSystemMarginMovesTheRowRight)
{
    song.layout.firstSystemLeftMargin = 250; // 144 x 250 / 1000 = 36 points
    chord.displayName = L"C";
    chord.Draw(&ctx, 60);
    // The margin is added to the beat's position: 70 + 36 = 106, and half the name's width to the
    // left of that is 94.
    EXPECT_EQ(DrawnNameRects(), (std::vector<std::string>{R(94, 52, 24, 14)}));
}

// Without text the box has no size, so the frame's top comes to 60 + 3 - 4 = 59 and its left side
// stays at the beat instead of moving back by half a width.
TEST_F(ChordRow, ASymbolWithoutANameIsHitInItsRowSlot)
{
    chord.displayName.clear();
    chord.Draw(&ctx, 60);
    EXPECT_TRUE(DrawnNameRects().empty());
    // 40 wide and row height - 3 high, from the empty box at x = 70.
    EXPECT_EQ(RecordingHub::Format(chord.hitRect), R(70, 59, 40, 25));

    // The hit test accepts points up to 10 outside the rectangle, edges included. The rectangle
    // spans 70 to 110 and 59 to 84, so hits run from 60 to 120 and from 49 to 94, and half a point
    // beyond any side misses.
    struct Probe {
        double x, y;
        bool hit;
    } probes[] = {
        {70, 59, true},     {60, 49, true},    {120, 94, true},  {59.5, 60, false},
        {120.5, 60, false}, {80, 48.5, false}, {80, 94.5, false},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(chord.HitTest(p.x, p.y), p.hit) << p.x << "," << p.y;
}

TEST_F(ChordRow, AKeptNameReservesTheRowAndIsDrawnGreenAbove)
{
    // The main name is centred in the wider box: 70 - 16 = 54, with its top at 60 - 28 + 6 = 38.
    // The kept name has its own width of 24, so it starts at 58, and it stands 30 higher, at 8.
    chord.displayName = L"G7";
    chord.keptName = L"V7";
    chord.Draw(&ctx, 60);
    // The box keeps at least the stored width of 32 and the row height of 28.
    const std::vector<std::string> expected{R(54, 38, 32, 28), R(58, 8, 24, 28)};
    EXPECT_EQ(DrawnNameRects(), expected);
    // Green has to be set after the main name is drawn and black restored after the kept one, or
    // the colour would leak into the other text. Calls of other names are filtered out, so new
    // ones in between don't break this check.
    std::vector<std::string> order;
    for (const std::string& name : bridge.CallNames())
        if (name == "SetContextColorGreen" || name == "SetContextColorBlack" || name == "DrawTextInRect")
            order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"DrawTextInRect", "SetContextColorGreen", "DrawTextInRect",
                                               "SetContextColorBlack"}));
    EXPECT_EQ(chord.nameWidth, 32);

    // The rectangles of the first draw would otherwise be counted again below.
    bridge.ClearCalls();
    // The flag suppresses the green name although keptName is still set, which leaves a single
    // text call.
    chord.SetFlags(kChordHiddenForQuestion);
    chord.Draw(&ctx, 60);
    EXPECT_EQ(bridge.CountOf("SetContextColorGreen"), 0u);
    EXPECT_EQ(DrawnNameRects().size(), 1u);
}

TEST_F(ChordRow, BoxMarksAndSelectionAreDrawnAroundTheHitRectangle)
{
    // Boxing is a setting of the song. Drawing copies it into the chord's flag, so the flag is
    // checked after Draw.
    song.chords.boxedChords = 1;
    chord.displayName = L"Dm";
    chord.AddMarks(1);
    chord.Select();
    chord.Draw(&ctx, 60);
    EXPECT_TRUE(chord.HasFlags(kChordBoxed));

    ASSERT_EQ(ctx.CallsNamed("StrokeRect").size(), 1u);
    EXPECT_EQ(ctx.CallsNamed("StrokeRect")[0].args, (std::vector<double>{54, 45, 32, 26}));
    const auto ellipses = ctx.CallsNamed("StrokeEllipse");
    ASSERT_EQ(ellipses.size(), 1u);
    // One mark gives one ellipse, 4 outside the 14 high hit rectangle on each side: 54 - 4, 45 -
    // 4, 32 + 8 and 14 + 8.
    EXPECT_EQ(ellipses[0].args, (std::vector<double>{50, 41, 40, 22}));
    EXPECT_EQ(ellipses[0].state.lineWidth, 2);
    EXPECT_EQ(ellipses[0].state.stroke, (std::array<double, 4>{1, 0, 0, 0.5}));
    const auto fills = ctx.CallsNamed("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].args, (std::vector<double>{54, 45, 32, 26}));
    // Difference blending with pure red inverts the red channel and leaves green and blue alone,
    // so the name stays readable under the selection: black text turns red and white paper cyan.
    EXPECT_EQ(fills[0].state.blendMode, Platform::BlendMode::Difference);
    EXPECT_EQ(fills[0].state.fill, (std::array<double, 4>{1, 0, 0, 1}));

    // The flag does not stick: a draw with the setting off clears it again.
    song.chords.boxedChords = 0;
    chord.Draw(&ctx, 60);
    EXPECT_FALSE(chord.HasFlags(kChordBoxed));
}

TEST_F(ChordRow, PageAndBoxedDrawingPlaceTheFrameAroundTheName)
{
    chord.displayName = L"Dm";
    // Here y comes before x: 100 is the bottom of the name and 200 its centre, giving 200 - 12 =
    // 188 and 100 - 14 = 86. Unlike in the panorama, the frame grows by 4 on all four sides, so
    // the hit rectangle is 22 high.
    chord.DrawForPage(&ctx, 100, 200);
    EXPECT_EQ(DrawnNameRects(), (std::vector<std::string>{R(188, 86, 24, 14)}));
    EXPECT_EQ(RecordingHub::Format(chord.hitRect), R(184, 82, 32, 22));
    EXPECT_FLOAT_EQ(chord.frameRect.corner.x, 216);
    EXPECT_FLOAT_EQ(chord.frameRect.corner.y, 104);

    bridge.ClearCalls();
    // Neither value could come from the 24 x 14 name, so finding them unchanged afterwards shows
    // that the boxed drawing did not write them.
    chord.nameWidth = 5;
    chord.rowHeight = 6;
    // Here x comes before y, and y is the top of the name, not its bottom as in DrawForPage.
    chord.DrawBoxed(&ctx, 300, 40);
    EXPECT_EQ(DrawnNameRects(), (std::vector<std::string>{R(288, 40, 24, 14)}));
    EXPECT_EQ(RecordingHub::Format(chord.hitRect), R(284, 36, 32, 22));
    EXPECT_EQ(chord.nameWidth, 5); // the boxed drawing sets neither
    EXPECT_EQ(chord.rowHeight, 6);
}

TEST_F(ChordRow, NothingIsDrawnWithoutAnOwningSong)
{
    // A chord that was never given a song has no layout or beat table to take its place from, so
    // the three drawing methods must return before any text call.
    ChordObject loose(1);
    loose.displayName = L"C";
    loose.Draw(&ctx, 60);
    loose.DrawForPage(&ctx, 60, 10);
    loose.DrawBoxed(&ctx, 60, 10);
    EXPECT_EQ(bridge.CountOf("DrawTextInRect"), 0u);
}

// Press, drags and release, as the notation view sends them.
struct DragScript {
    const char* what;
    // Steps relative to the previous mouse position. Their sum decides the beat, so {10, 7} counts
    // as 17.
    std::vector<double> moves;
    int16_t beatAfter;
};

TEST_F(ChordRow, DraggedSymbolsLandOnTheNearestBeat)
{
    // Beats lie 35 apart, so the limit is 17.5 from beat 3 at 70. A sum of 17 stays and 18 reaches
    // beat 4; 70 on is beat 5 at 140. The last script ends at 70 - 72 = -2, left of the first
    // beat, and still lands on beat 1.
    const DragScript scripts[] = {
        {"a click", {}, 3},
        {"less than half a beat", {10, 7}, 3},
        {"back by less than half a beat", {-17}, 3},
        {"more than half a beat", {12, 6}, 4},
        {"two beats on", {40, 30}, 5},
        {"two beats back", {-30, -42}, 1},
    };
    for (const DragScript& s : scripts) {
        // The scripts share one chord, so the beat the last one left behind has to be put back,
        // and the hit rectangle drawn anew, before the next press.
        chord.SetBeat(3);
        chord.displayName = L"Dm";
        chord.Draw(&ctx, 60);
        const Platform::CGRect hit = chord.hitRect;
        ASSERT_TRUE(chord.HitTest(hit.origin.x + 2, hit.origin.y + 2)) << s.what;
        for (double dx : s.moves) {
            chord.DragBy(dx);
            // The first step already starts the drag, both for the chord and for the song as a
            // whole; DropAt has to clear the two together.
            EXPECT_EQ(song.chords.chordDrag, 1) << s.what;
            EXPECT_EQ(chord.dragging, 1) << s.what;
        }
        // Reset just before the drop, so the check below sees what DropAt itself does. It marks
        // the song changed even after a plain click that moved nothing.
        song.changed = 0;
        chord.DropAt();
        EXPECT_EQ(chord.GetBeat(), s.beatAfter) << s.what;
        EXPECT_EQ(chord.dragging, 0) << s.what;
        EXPECT_EQ(song.chords.chordDrag, 0) << s.what;
        EXPECT_EQ(song.changed, 1) << s.what;
    }
}

TEST_F(ChordRow, TheDragHighlightFollowsTheMouse)
{
    chord.displayName = L"Dm";
    chord.Draw(&ctx, 60);
    ASSERT_TRUE(chord.HitTest(60, 50));
    chord.DragBy(15);
    chord.DragBy(5);
    chord.Draw(&ctx, 60);
    // The context is not cleared between the two draws, so a single fill means the draw before the
    // press made none. The highlight's left side is 54 + 15 + 5 = 74, while its top stays at 45.
    const auto fills = ctx.CallsNamed("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].args, (std::vector<double>{74, 45, 32, 26}));
}

TEST(ChordNearestBeat, HalfwayKeepsTheBeatFoundAtThePosition)
{
    Song song;
    PlaceBeats(song, 10);
    struct Case {
        // The middles lie at 17.5 and 52.5, so 17 and 18 fall on different beats, as do 52 and 53.
        // A position left of the first beat gives beat 1.
        int32_t x, beat;
    } cases[] = {{-5, 1}, {0, 1}, {17, 1}, {18, 2}, {35, 2}, {52, 2}, {53, 3}, {69, 3}, {70, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(song.FindNearestBeatAtPosition(c.x), c.beat) << c.x;
    song.beatTable->EnsureBeats(3);
    // With uneven gaps the middle is taken between the actual neighbours: (60 + 105) / 2 = 82.5.
    // With beat 3 still at 70, position 83 would belong to it.
    song.beatTable->records[static_cast<size_t>(3)].x = 60; // beats 2, 3, 4 at 35, 60, 105
    EXPECT_EQ(song.FindNearestBeatAtPosition(82), 3);
    EXPECT_EQ(song.FindNearestBeatAtPosition(83), 4);
}

// ---- play patterns ---------------------------------------------------------------------------

TEST(ChordPatternChoice, MeterPicksAPatternOfItsFamily)
{
    struct Case {
        uint8_t numerator, denominator;
        std::set<uint16_t> allowed;
    } cases[] = {
        {3, 8, {215}},           {6, 8, {215}},           {9, 8, {215}},
        {12, 8, {215}},          {2, 8, {206, 213, 220, 221}}, {4, 8, {206, 213, 220, 221}},
        {2, 4, {205, 212, 221, 223}}, {4, 4, {205, 212, 221, 223}}, {3, 4, {207, 214, 225, 226}},
        {6, 4, {207, 214, 225, 226}}, {5, 4, {206, 220, 221}}, {7, 4, {206, 220, 221}},
        {3, 2, {216, 221, 223}}, {kCommonTimeGlyph, 4, {205, 212, 221, 223}},
        {kCutTimeGlyph, 2, {216, 221, 223}},
    };
    for (const Case& c : cases) {
        std::set<uint16_t> seen;
        // The pattern is drawn at random. The comparison works both ways: nothing outside the set
        // may turn up, and each member has to. With four equally likely patterns, 200 rounds leave
        // practically no chance of missing one.
        for (int i = 0; i < 200; ++i) {
            ChordObject chord(1);
            // The last two fields are the same for all the cases, so the differences come from
            // numerator and denominator alone.
            const MeterDefinition meter{c.numerator, c.denominator, 4, 16};
            chord.ChoosePatternForMeter(&meter);
            seen.insert(chord.GetPlayPattern());
        }
        EXPECT_EQ(seen, c.allowed) << int(c.numerator) << "/" << int(c.denominator);
    }
}

TEST(ChordPatternChoice, OtherMetersKeepThePattern)
{
    for (const MeterDefinition meter : {MeterDefinition{5, 8, 5, 8}, MeterDefinition{3, 16, 3, 4},
                                        MeterDefinition{11, 4, 11, 16}}) {
        ChordObject chord(1);
        // 230 is in none of the sets above, so a pattern chosen by mistake could not pass for the
        // kept one.
        chord.SetPlayPattern(230);
        chord.ChoosePatternForMeter(&meter);
        EXPECT_EQ(chord.GetPlayPattern(), 230);
    }
    // Without a meter nothing is chosen, and the chord keeps the pattern it was constructed with,
    // 212.
    ChordObject chord(1);
    chord.ChoosePatternForMeter(nullptr);
    EXPECT_EQ(chord.GetPlayPattern(), 212);
}

// Pattern songs made in memory, one staff each, counted as they are taken.
class PatternSongs : public ::testing::Test {
protected:
    void SetUp() override
    {
        PatternSongSource source;
        // The song handed out belongs to the caller until it comes back through drop, which
        // deletes it. The request is noted before the check for a missing pattern, so failed
        // requests count too.
        source.take = [this](int32_t n) -> Song* {
            taken.push_back(n);
            if (missing)
                return nullptr;
            auto* pattern = new Song;
            pattern->AppendStaff(new Staff);
            pattern->AppendStaff(new Staff);
            return pattern;
        };
        // The fitted pattern song is gone after this call, so its values are copied out first;
        // this is how the tests see what the fitting did to it.
        source.drop = [this](int32_t, Song* pattern) {
            dropped.push_back({pattern->staves[1]->midiChannel, pattern->staves[1]->instrument,
                               pattern->staves[1]->volume, static_cast<uint16_t>(pattern->playback.tempoPeriod), pattern->changed});
            delete pattern;
        };
        SetPatternSongSource(source);
        song.beatTable->EnsureBeats(10);
        song.chords.chordInstrument = 25;
        song.chords.chordChannel = 5;
        song.chords.chordVolume = 80;
        song.SetTempoPeriod(600);
        chord.SetSong(&song);
        chord.SetBeat(2);
        chord.SetPercent(50);
    }
    // The hooks hold a pointer to this fixture, and taken and dropped are destroyed before the
    // chord and the song. The source must be replaced while they still exist, or a later call
    // would reach a dead fixture.
    void TearDown() override { SetPatternSongSource({}); }

    struct Dropped {
        int32_t channel, instrument, volume;
        uint16_t tempo;
        // The tests expect 0 here: fitting a pattern must not leave it marked as changed.
        uint8_t changed;
        bool operator==(const Dropped&) const = default;
    };

    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    ChordObject chord{1};
    std::vector<int32_t> taken;
    std::vector<Dropped> dropped;
    bool missing = false;
};

TEST_F(PatternSongs, ThePerformanceIsBuiltOnceAndFittedToTheSong)
{
    PlayRecord* first = chord.GetPlayRecord();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(taken, (std::vector<int32_t>{212}));
    EXPECT_TRUE(first->patternMode);
    EXPECT_EQ(first->patternChord, &chord);
    EXPECT_EQ(chord.instrument, 25);
    EXPECT_EQ(chord.patternTempo, 600);
    // Volume = 50 % of the song's 80 %; staves get the chord channel.
    EXPECT_EQ(dropped, (std::vector<Dropped>{{5, 25, 40, 600, 0}}));

    // The second call returns the same pointer and takes no pattern song, so callers share one
    // record and don't get their own.
    EXPECT_EQ(chord.GetPlayRecord(), first);
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_EQ(bridge.CountOf("SetMetronomeState"), 0u);
}

TEST_F(PatternSongs, TempoOrInstrumentChangesRebuildThePerformance)
{
    chord.GetPlayRecord();
    // The chord remembers the tempo and instrument its performance was built with, and a
    // difference from the song's values at the next call causes a rebuild. Nothing has to notify
    // the chord.
    song.SetTempoPeriod(400);
    chord.GetPlayRecord();
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_EQ(chord.patternTempo, 400);
    EXPECT_EQ(dropped.back().tempo, 400);

    song.chords.chordInstrument = 41;
    chord.GetPlayRecord();
    EXPECT_EQ(taken.size(), 3u);
    EXPECT_EQ(dropped.back().instrument, 41);

    // The rebuild also updates the remembered values, otherwise this call would take the pattern a
    // fourth time.
    chord.GetPlayRecord();
    EXPECT_EQ(taken.size(), 3u);

    // A new pattern drops the cache as well.
    chord.SetPlayPattern(221);
    chord.GetPlayRecord();
    EXPECT_EQ(taken, (std::vector<int32_t>{212, 212, 212, 221}));
}

TEST_F(PatternSongs, AMissingPatternLeavesAnEmptyPerformanceCached)
{
    // The source now returns null. The chord still gets a record, empty and not in pattern mode,
    // and drop is not called for the null song. The empty record is cached like a full one, so the
    // source isn't asked again.
    missing = true;
    PlayRecord* record = chord.GetPlayRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(chord.patternLength, 0);
    EXPECT_FALSE(record->patternMode);
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(chord.GetPlayRecord(), record);
    EXPECT_EQ(taken.size(), 1u);
}

TEST_F(PatternSongs, TheMetronomeIsSwitchedOnAgain)
{
    // With the metronome on, one build must end in exactly one call that switches it on; the test
    // above with it off expects no such call.
    song.playback.metronomeOn = 1;
    chord.GetPlayRecord();
    ASSERT_EQ(bridge.CallsTo("SetMetronomeState").size(), 1u);
    EXPECT_EQ(bridge.CallsTo("SetMetronomeState")[0].args, (std::vector<std::string>{"true"}));
    EXPECT_EQ(bridge.CountOf("ResetUndoRedo"), 1u);
}

TEST_F(PatternSongs, ASymbolWithoutASongTakesTheCurrentSongOrPlaysOnChannelTwo)
{
    // No current song is scripted yet, so nothing supplies the settings: channel 2, instrument 12
    // and tempo 500 are used, and the 70 percent serves directly as the volume.
    ChordObject loose(1);
    loose.SetPercent(70);
    loose.GetPlayRecord();
    EXPECT_EQ(dropped.back(), (Dropped{2, 12, 70, 500, 0}));
    EXPECT_EQ(loose.beat, 0);

    // From here a current song exists. A chord without an owner takes it as its owner, and with it
    // the chord channel 5.
    bridge.Script("GetCurrentSong", &song);
    ChordObject adopted(1);
    adopted.GetPlayRecord();
    EXPECT_EQ(adopted.owner, &song);
    EXPECT_EQ(adopted.beat, 1); // a beat below 1 becomes 1
    EXPECT_EQ(dropped.back().channel, 5);
}

// A note of a pattern song: the fitting reads and writes only its pitch.
class PatternNote : public StaffItem {
public:
    explicit PatternNote(int32_t p) : pitch(p) { kind = kStaffItemNote; }
    int32_t GetPitch() override { return pitch; }
    void SetPitch(int32_t code) override { pitch = code; }
    void SetAlternatePitch(int16_t p) override { alternate = p; }
    int16_t GetAlternatePitch2() override { return alternate; }
    int32_t pitch;
    int16_t alternate = 0;
};

TEST(ChordPatternFitting, ACPatternIsMovedOntoTheChordTones)
{
    const int octave = 4 * 54;
    Song pattern;
    auto* staff = new Staff;
    pattern.AppendStaff(staff);
    // An octave spans 54 codes, so code % 54 is the note without its octave. These are C, E, G and
    // the C an octave higher.
    const int written[] = {octave + 18, octave + 34, octave + 49, octave + 18 + 54};
    for (int p : written)
        staff->AppendItem(new PatternNote(p));

    ChordObject chord(2);
    chord.SetChord(octave + 26, 2); // a minor chord a whole tone above C
    uint16_t tones[6] = {};
    chord.GetPitches(tones);
    pattern.FitPatternToChord(&chord);

    // Root, third and fifth replace C, E and G. The G at octave + 49 goes up 8 to the A at octave
    // + 57, slot 3, and not down 46 to octave + 3. That crossing of the octave is why slots and
    // distance are checked separately.
    const int expectedSlots[] = {tones[0] % 54, tones[1] % 54, tones[2] % 54, tones[0] % 54};
    int i = 0;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext(), ++i) {
        const int pitch = item->GetPitch();
        EXPECT_EQ(pitch % 54, expectedSlots[i]) << i;
        EXPECT_LE(std::abs(pitch - written[i]), 27) << i;  // moved by the octave nearest
        // The pitch as written is kept as the alternate pitch, so the fitting loses nothing.
        EXPECT_EQ(static_cast<PatternNote*>(item)->alternate, written[i]);
        EXPECT_EQ(item->flags & (1u << 30), 0u) << i; // fitted notes are not cues
        EXPECT_EQ(item->Marks().markBits & (1u << 15), 0u) << i;
    }
}

TEST(ChordPatternFitting, AUsedClassRefusesANearCandidateButAcceptsTheSamePitch)
{
    const int octave = 4 * 54;
    Song pattern;
    auto* staff = new Staff;
    pattern.AppendStaff(staff);
    // C4, E5, C5, C4: the chord's root class is 20 and its third class 30.
    const int written[] = {octave + 18, octave + 54 + 34, octave + 54 + 18, octave + 18};
    std::vector<PatternNote*> notes;
    for (int p : written) {
        notes.push_back(new PatternNote(p));
        staff->AppendItem(notes.back());
    }
    ChordObject chord(1);
    // A chord of three notes; zeros fill the unused entries.
    const uint16_t pitches[6] = {octave + 20, octave + 30, octave + 40, 0, 0, 0};
    chord.SetPitches(pitches);
    chord.SetRoot(octave + 20);
    pattern.FitPatternToChord(&chord);

    // Notes are compared with the pitches already given out. After octave + 20 and octave + 84,
    // the candidate octave + 74 is too near the second without being equal to it, while the last
    // note's candidate repeats the first exactly.
    const int expected[] = {
        octave + 20,      // the root nearest to C4
        octave + 54 + 30, // the third nearest to E5
        octave + 54 + 18, // the root near C5 (octave + 74) lies 10 from E5's: left as it was
        octave + 20,      // exactly on a used pitch: accepted
    };
    // The note that found no place keeps its written pitch and is flagged as a cue; the fitted
    // ones are not.
    const bool cue[] = {false, false, true, false};
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i]->pitch, expected[i]) << i;
        EXPECT_EQ(notes[i]->alternate, written[i]) << i;
        EXPECT_EQ((notes[i]->flags & (1u << 30)) != 0, cue[i]) << i;
        EXPECT_EQ(notes[i]->Marks().markBits & (1u << 15), 0) << i;
    }
}

} // namespace

TEST_F(ChordRow, TheRunningActivityNamesTheChosenAnswerAndMayForbidDrags)
{
    CantavoCore::Activity activity;
    activity.answerBoxes.choiceTexts = {L"I", L"V7", L""};
    bridge.Script("GetCurrentActivity", &activity);
    bridge.Script("GetSelectedToolSet", int32_t{2012});
    struct Case {
        // Boxes count from 1: box 2 is the second text, V7. Box 0 and a box with an empty text
        // both give "invalid", yet GetAnswerIndex still returns the box number. Of these types, 20
        // forbids dragging.
        uint16_t type;
        uint32_t box;
        const wchar_t* name;
        bool drags;
    } cases[] = {{2, 2, L"V7", true}, {20, 1, L"I", false}, {20, 3, L"invalid", false}, {37, 0, L"invalid", true}};
    for (const Case& c : cases) {
        activity.identity.activityType = c.type;
        activity.answerBoxes.chosenBox = c.box;
        // The previous round replaced the name with the answer's text, so it is set again.
        chord.displayName = L"Dm";
        chord.Draw(&ctx, 60);
        ASSERT_TRUE(chord.HitTest(60, 50));
        EXPECT_EQ(chord.GetAnswerIndex(), c.box) << c.type;
        EXPECT_EQ(chord.displayName, c.name) << c.type;
        chord.DragBy(15);
        EXPECT_EQ(chord.dragging, c.drags ? 1 : 0) << c.type;
        // Ends the drag so the next case starts with dragging at 0. A move of 15 is under half a
        // beat, so the chord stays on beat 3 and the same point hits it again.
        chord.DropAt();
    }
}
