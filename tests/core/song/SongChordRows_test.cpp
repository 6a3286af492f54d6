// The chord rows of page view, system by system, and the line, brackets and
// braces that join staves at a system's start or at a segment-start bar,
// read back from a recording context.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordedPaths.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::PathPoints;

namespace {

using Rects = std::vector<std::vector<double>>;

Rects ImageRects(const Platform::RecordingContext& context)
{
    Rects rects;
    for (const Platform::RecordedCall& call : context.CallsNamed("DrawImage"))
        rects.push_back(call.args);
    return rects;
}

// ---- the panorama chord row ------------------------------------------------------------------------------

TEST(PanoramaChordRow, TheDragLineRunsTheScrollViewsWidthFromTheDirtyLeft)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Platform::RecordingContext context;
    Song song;
    song.layout.systemHeights = {200};
    const Platform::CGRect dirty = Platform::MakeCGRect(50, 0, 300, 400);
    struct Case {
        uint8_t dragging;
        double frameWidth;  // 0: no scroll view
        std::vector<PathPoints> strokes;
    } cases[] = {
        {0, 800, {}},
        {1, 800, {{{50, 214}, {850, 214}}}},  // the row lies 14 below the system top
        {1, 0, {{{50, 214}, {50, 214}}}},
    };
    for (const Case& c : cases) {
        song.chords.chordDrag = c.dragging;
        if (c.frameWidth > 0)
            bridge.Script("NotationScrollViewFrame", Platform::CGSize{c.frameWidth, 500});
        else
            bridge.Script("NotationScrollViewFrame", Platform::CGSize{});
        context.Clear();
        song.DrawChordRow(&context, dirty);
        EXPECT_EQ(TestSupport::PathsOf(context).strokes, c.strokes) << int(c.dragging) << " " << c.frameWidth;
        EXPECT_EQ(context.CallsNamed("SaveState").size(), context.CallsNamed("RestoreState").size());
    }
}

// ---- page chord rows ------------------------------------------------------------------------------------

// Page view without staves or margins: beat b at x = 100 b in 4/4, systems
// 550 wide (page width 275 points at zoom 1), three systems 100 apart, so
// the system tops are 100, 200 and 300 and the chord rows lie 14 lower.
struct PageChordRows : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Platform::RecordingContext context;
    Song song;
    std::map<int, ChordObject*> chordAt;

    PageChordRows()
    {
        song.layout.viewMode = 2;
        song.layout.currentPage = 1;
        song.layout.pageWidth = 275;
        song.layout.firstSystemLeftMargin = song.layout.systemLeftMargin = song.layout.rightMargin = 0;
        song.layout.systemHeights = {100, 100, 100};
        song.timing.songLengthBeats = 20;
        BeatTable& table = *song.beatTable;
        table.records.assign(21, BeatRecord{});
        for (size_t b = 1; b < table.records.size(); ++b) {
            table.records[b].x = static_cast<int32_t>(b) * 100;
            table.records[b].beatInMeasure = static_cast<uint8_t>((b - 1) % 4 + 1);
            table.records[b].beatsPerMeasure = 4;
        }
        for (int beat : {1, 4, 5, 6, 10, 11, 16}) {
            chordAt[beat] = new ChordObject(1);
            song.chords.currentBeat = beat;
            song.AddChord(chordAt[beat]);
        }
    }

    // Where each chord symbol was drawn (the centre of its name, its row),
    // or nothing when it was not drawn.
    std::map<int, std::vector<double>> Drawn()
    {
        std::map<int, std::vector<double>> drawn;
        for (auto& [beat, chord] : chordAt)
            if (chord->hitRect.size.width > 0)
                drawn[beat] = {std::round(chord->hitRect.origin.x + chord->hitRect.size.width / 2),
                               std::round(chord->hitRect.origin.y + chord->hitRect.size.height - 4)};
        return drawn;
    }
    void Draw()
    {
        for (auto& [beat, chord] : chordAt)
            chord->hitRect = Platform::MakeCGRect(0, 0, 0, 0);
        context.Clear();
        song.DrawChordRowsForPage(&context, Platform::MakeCGRect(0, 0, 550, 1584));
    }
};

TEST_F(PageChordRows, EachSystemDrawsItsBeatsAndAMeasureStartAtTheEdgeGoesOn)
{
    ASSERT_EQ(song.GetSystemExtent(0), 550);
    struct Case {
        uint8_t beatFivePerMeasure;
        std::map<int, std::vector<double>> drawn;
    } cases[] = {
        // The edge (x 550) is beat 5, which starts a measure of 4: beats 1 to 4,
        // then 5 to 10 from x 500, then 11 to 16 from x 1100.
        {4, {{1, {100, 114}}, {4, {400, 114}}, {5, {0, 214}}, {6, {100, 214}}, {10, {500, 214}},
             {11, {0, 314}}, {16, {500, 314}}}},
        // A one-beat measure at the edge stays: beats 1 to 5, 6 to 11, 12 to 16.
        {1, {{1, {100, 114}}, {4, {400, 114}}, {5, {500, 114}}, {6, {0, 214}}, {10, {400, 214}},
             {11, {500, 214}}, {16, {400, 314}}}},
    };
    for (const Case& c : cases) {
        song.beatTable->records[5].beatsPerMeasure = c.beatFivePerMeasure;
        Draw();
        EXPECT_EQ(Drawn(), c.drawn) << int(c.beatFivePerMeasure);
    }
}

TEST_F(PageChordRows, TheBlueRowOnlyOnTheFirstSystemOfTheScore)
{
    song.SetShowBeatMarkers(true);
    Draw();
    EXPECT_EQ(TestSupport::PathsOf(context).strokes, (std::vector<PathPoints>{{{0, 114}, {550, 114}}}));
    EXPECT_EQ(Drawn().size(), chordAt.size()) << "the chord symbols are drawn as well";

    // On page 2, which starts at system 1, no system is the score's first.
    song.layout.pageFirstSystems = {0, 1};
    song.layout.currentPage = 2;
    Draw();
    EXPECT_TRUE(TestSupport::PathsOf(context).strokes.empty());
}

TEST_F(PageChordRows, NothingWhenChordsAreHiddenAndNoRowIsAsked)
{
    song.chords.chordSymbolsHidden = 1;
    Draw();
    EXPECT_TRUE(context.Calls().empty());
    EXPECT_TRUE(Drawn().empty());
    // Hidden chords still show on a row the beat markers ask for.
    song.SetShowBeatMarkers(true);
    Draw();
    EXPECT_FALSE(Drawn().empty());
}

TEST_F(PageChordRows, AHeightsListOfZerosAndNegativesEndsWithThePage)
{
    for (std::vector<int32_t> heights : {std::vector<int32_t>{0, 0, 0}, std::vector<int32_t>{100, -50, -100000},
                                         std::vector<int32_t>{-2000000000, 0, -2000000000}}) {
        song.layout.systemHeights = heights;
        Draw();
        // Three systems at most: beats past 16 never come into reach.
        EXPECT_LE(Drawn().size(), chordAt.size());
        EXPECT_EQ(song.GetPageLastSystem(1), 2);
    }
    // The next page's first system ends this page.
    song.layout.pageFirstSystems = {0, 2};
    EXPECT_EQ(song.GetPageLastSystem(1), 1);
    song.layout.systemHeights = {100, 100, 100};
    Draw();
    EXPECT_EQ(Drawn().count(11), 0u) << "system 2 belongs to page 2";
    EXPECT_EQ(Drawn().count(10), 1u);
}

// ---- system start bars ---------------------------------------------------------------------------------

// Staves at y 300, 400, 500 and 600 under a system 0 of height 200 (T = 200):
// top lines at 409, 509, 609, 709, bottom lines 48 lower; the margin is 72.
struct StartBars : TestSupport::StaffFixture {
    Platform::RecordingContext context;
    std::vector<Staff*> staves;

    StartBars()
    {
        TestSupport::ServeBuiltGlyphs(bridge);
        song.layout.systemHeights = {200};
        staff->yPosition = 300;
        staves = {staff, AddStaffAt(400, "q |"), AddStaffAt(500, "q |"), AddStaffAt(600, "q |")};
        for (Staff* s : staves)
            s->lineOpenAtStart = 1;
    }

    struct Drawn {
        std::vector<PathPoints> strokes;
        Rects glyphs;
    };
    Drawn DrawStart()
    {
        context.Clear();
        song.DrawStartBarGroups(&context, 0);
        return {TestSupport::PathsOf(context).strokes, ImageRects(context)};
    }
};

TEST_F(StartBars, LineBracketsAndBracesAtTheSystemStart)
{
    ASSERT_EQ(song.GetSystemLeftMarginInView(0), 72);
    struct Case {
        const char* what;
        std::vector<uint32_t> marks;   // connections of the four staves
        std::vector<int> shown;        // staves whose lines are open and not hidden
        PathPoints line;
        Rects glyphs;
    } cases[] = {
        {"one shown staff", {0, 0, 0, 0}, {0}, {}, {}},
        {"no marks: the line alone", {0, 0, 0, 0}, {0, 1, 2, 3}, {{72, 409}, {72, 757}}, {}},
        {"brace over two", {8, 16, 0, 0}, {0, 1}, {{72, 409}, {72, 557}},
         {{64, 405, 8, 48}, {64, 507, 8, 54}, {64, 453, 4, 22}, {64, 451, 4, 48}, {64, 499, 4, 10}}},
        {"bracket over three", {2, 0, 4, 0}, {0, 1, 2}, {{72, 409}, {72, 657}},
         {{64, 405, 8, 48}, {64, 609, 8, 48}, {64, 453, 3, 158}}},
        {"bracket over two, brace over two", {2, 4, 8, 16}, {0, 1, 2, 3}, {{72, 409}, {72, 757}},
         {{64, 405, 8, 48}, {64, 509, 8, 48}, {64, 453, 3, 58}, {64, 605, 8, 48}, {64, 707, 8, 54},
          {64, 653, 4, 22}, {64, 651, 4, 48}, {64, 699, 4, 10}}},
        {"an end with nothing open", {0, 4, 16, 0}, {0, 1, 2}, {{72, 409}, {72, 657}}, {}},
        // A group joins only its staves drawn in the system.
        {"bracket over three, its last not drawn", {2, 0, 4, 0}, {0, 1}, {{72, 409}, {72, 557}},
         {{64, 405, 8, 48}, {64, 509, 8, 48}, {64, 453, 3, 58}}},
        {"bracket over four, its first not drawn", {2, 0, 0, 4}, {1, 2, 3}, {{72, 509}, {72, 757}},
         {{64, 505, 8, 48}, {64, 709, 8, 48}, {64, 553, 3, 158}}},
        {"brace over two, one drawn", {8, 16, 0, 0}, {1, 2, 3}, {{72, 509}, {72, 757}}, {}},
        {"a hidden lowest staff is left out", {0, 0, 0, 0}, {0, 1, 2}, {{72, 409}, {72, 657}}, {}},
    };
    for (const Case& c : cases) {
        for (size_t k = 0; k < staves.size(); ++k) {
            staves[k]->connections = c.marks[k];
            staves[k]->lineOpenAtStart = 0;
            staves[k]->options &= ~Staff::kOptionHidden;
        }
        for (int k : c.shown)
            staves[static_cast<size_t>(k)]->lineOpenAtStart = 1;
        if (std::string(c.what).find("hidden") != std::string::npos) {
            staves[3]->lineOpenAtStart = 1;
            staves[3]->options |= Staff::kOptionHidden;
        }
        const Drawn drawn = DrawStart();
        EXPECT_EQ(drawn.strokes, c.line.empty() ? std::vector<PathPoints>{} : std::vector<PathPoints>{c.line})
            << c.what;
        EXPECT_EQ(drawn.glyphs, c.glyphs) << c.what;
    }
}

TEST_F(StartBars, WithoutSystemHeightsTheLineAndTheChordRowStandAtTheStaves)
{
    // A new song has no heights yet: its staves draw under the default advance.
    song.layout.systemHeights.clear();
    const int32_t firstAdvance = song.GetSystemHeight(0);
    ASSERT_EQ(firstAdvance, 250);
    EXPECT_EQ(song.GetSystemTop(0), firstAdvance);
    EXPECT_FLOAT_EQ(song.GetCurrentPageTop(), static_cast<float>(firstAdvance));
    // The joining line runs from the top staff's top line to the bottom staff's bottom line.
    const Drawn drawn = DrawStart();
    EXPECT_EQ(drawn.strokes, (std::vector<PathPoints>{{{72, 300 - 91 + 250}, {72, 600 - 43 + 250}}}));
    // The chord row lies where a click with a chord tool looks for it.
    bridge.Script("NotationScrollViewFrame", Platform::CGSize{800, 500});
    song.chords.chordDrag = 1;
    context.Clear();
    song.DrawChordRow(&context, Platform::MakeCGRect(0, 0, 800, 600));
    const double row = firstAdvance + song.chords.chordLineY;
    EXPECT_EQ(TestSupport::PathsOf(context).strokes, (std::vector<PathPoints>{{{0, row}, {800, row}}}));
}

TEST_F(StartBars, InternalStartBarBraceForOneBelowBracketForMore)
{
    // Every staff has a bar at the same beat; x 372, glyphs at 364.
    std::vector<StaffItem*> bars;
    Write("q |");
    for (Staff* s : staves) {
        s->Reformat();
        StaffItem* bar = s->firstItem;
        while (bar && bar->kind != kStaffItemBar)
            bar = bar->next;
        ASSERT_NE(bar, nullptr);
        bars.push_back(bar);
    }
    struct Case {
        const char* what;
        std::vector<int> flagged;   // staves below whose corresponding bar starts a segment
        bool barOnSecond;
        PathPoints line;
        Rects glyphs;
    } cases[] = {
        {"one below: a brace", {1}, true, {{372, 409}, {372, 557}},
         {{364, 405, 8, 48}, {364, 516, 8, 48}, {364, 459, 4, 48}, {364, 449, 4, 12}, {364, 507, 4, 10}}},
        {"two below: a bracket", {1, 2}, true, {{372, 409}, {372, 657}},
         {{364, 401, 8, 48}, {364, 448, 3, 162}, {364, 609, 8, 56}}},
        {"three below: still a bracket", {1, 2, 3}, true, {{372, 409}, {372, 757}},
         {{364, 401, 8, 48}, {364, 448, 3, 262}, {364, 709, 8, 56}}},
        {"none flagged", {}, true, {}, {}},
        {"the walk stops at a staff without the bar", {2}, false, {}, {}},
    };
    for (const Case& c : cases) {
        for (size_t k = 1; k < bars.size(); ++k)
            bars[k]->flags &= ~kItemSegmentStart;
        for (int k : c.flagged)
            bars[static_cast<size_t>(k)]->flags |= kItemSegmentStart;
        const int32_t beat = bars[1]->beatNumber;
        if (!c.barOnSecond)
            bars[1]->beatNumber = beat + 7;
        context.Clear();
        staff->DrawInternalStartBarGroup(&context, 0, 372, bars[0]);
        bars[1]->beatNumber = beat;
        const std::vector<PathPoints> strokes = TestSupport::PathsOf(context).strokes;
        EXPECT_EQ(strokes, c.line.empty() ? std::vector<PathPoints>{} : std::vector<PathPoints>{c.line}) << c.what;
        EXPECT_EQ(ImageRects(context), c.glyphs) << c.what;
    }

    // The bar of the staff above draws the group when its lines start at x too.
    bars[2]->flags |= kItemSegmentStart;
    staff->lineStarts = {372};
    context.Clear();
    staves[1]->DrawInternalStartBarGroup(&context, 0, 372, bars[1]);
    EXPECT_TRUE(context.Calls().empty());
    staff->lineStarts = {};
    staves[1]->DrawInternalStartBarGroup(&context, 0, 372, bars[1]);
    EXPECT_EQ(ImageRects(context).size(), 5u) << "a brace from the second staff to the third";
    // Anything but a bar draws nothing.
    context.Clear();
    staff->DrawInternalStartBarGroup(&context, 0, 372, staff->firstItem);
    EXPECT_TRUE(context.Calls().empty());
}

TEST_F(StartBars, TheBraceStemRendersOncePerHeight)
{
    for (Staff* s : staves)
        s->connections = 0;
    staves[0]->connections = 8;
    staves[1]->connections = 16;
    DrawStart();
    AppEngine::PDFResource* stem = TestSupport::BuiltGlyphManager()->GetPDFResource("FON221.pdf");
    ASSERT_NE(stem, nullptr);
    const int32_t renders = stem->GetRenderCount();
    DrawStart();
    DrawStart();
    EXPECT_EQ(stem->GetRenderCount(), renders) << "both heights stay cached between paints";
}

} // namespace
