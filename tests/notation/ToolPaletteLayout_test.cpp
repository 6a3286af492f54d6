// Where each palette puts its tools, and how large it is: the rules of each
// tool set, worked by hand, and the rule that every button is inside.

#include "notation/ToolPaletteLayout.h"

#include "activity/engine/Activity.h"
#include "core/items/chords/ChordObject.h"
#include "notation/ToolTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// Checks the frames, sizes and help lines that LayOutToolPalette gives for a list of tool ids, a
// tool set and an optional activity. Tests build the list by hand or with Range and Join, and
// FrameOf turns a tool's placement into a Frame that is compared exactly. A tool that was not
// placed yields a frame of -1s, so a test can also expect its absence. Many expected sizes follow
// from the places: the far edge of the last button plus a margin of 5.
struct Frame {
    double x, y, w, h;
    bool operator==(const Frame&) const = default;
};

// GoogleTest prints a failed comparison through this operator, which sits in Frame's own namespace
// so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Frame& f)
{
    return out << "{" << f.x << ", " << f.y << ", " << f.w << ", " << f.h << "}";
}

// A list may repeat a tool, so occurrence, counted from 0, says which placement is wanted; the &&
// makes it count down only on a match.
Frame FrameOf(const ToolPaletteLayout& layout, ToolID tool, int occurrence = 0)
{
    for (const ToolPlacement& p : layout.tools)
        if (p.tool == tool && occurrence-- == 0)
            return {p.frame.origin.x, p.frame.origin.y, p.frame.size.width, p.frame.size.height};
    return {-1, -1, -1, -1};
}

std::vector<int32_t> Range(int32_t first, int32_t last)
{
    std::vector<int32_t> list;
    for (int32_t v = first; v <= last; ++v)
        list.push_back(v);
    return list;
}

std::vector<int32_t> Join(std::vector<int32_t> a, const std::vector<int32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The palette holds every one of its image buttons with the margin to spare.
void ExpectButtonsInside(const ToolPaletteLayout& layout)
{
    // The size comes from the tool's row in the table, not from its frame, because the two can
    // differ. Ids without a row have no button to check and are passed over.
    for (const ToolPlacement& p : layout.tools) {
        if (const ToolRow* row = FindToolRow(p.tool)) {
            EXPECT_LE(p.frame.origin.x + row->width + 5, layout.width) << p.tool;
            EXPECT_LE(p.frame.origin.y + row->height + 5, layout.height) << p.tool;
        }
    }
}

} // namespace

TEST(ToolPaletteLayout, SizesOfThePalettesByCase)
{
    Activity activity;
    // A 40 wide button takes a column of 45, so six clefs give 5 + 6 * 45 = 275; a 44 wide one
    // takes 49, so six accidentals give 5 + 6 * 49 = 299. A row palette with no tools still gets
    // the 50 of one column. Meters, symbols and key signatures keep their height when empty, but
    // the action palette grows from 170 to 235 when auto tools add a third row.
    const struct {
        const char* what;
        std::vector<int32_t> list;
        ToolSetID toolSet;
        double width, height;
        size_t tools;
    } cases[] = {
        {"eleven clefs", Range(647, 657), kToolSetClef, 275, 170, 11},
        {"no meters", {}, kToolSetMeter, 50, 235, 0},
        {"meters skip other ids", {kToolTrebleClef, 0}, kToolSetMeter, 50, 235, 0},
        {"all meters", Range(668, 686), kToolSetMeter, 320, 235, 19},
        {"no symbols", {}, kToolSetMiscSymbol, 50, 215, 0},
        {"no key signatures", {}, kToolSetKeySignature, 50, 120, 0},
        {"eight key signature columns", Join(Range(0, 7), Range(9, 15)), kToolSetKeySignature, 422, 120, 16},
        {"the action pairs with their auto tools", {503, 510, 667, 504, 511, 666}, kToolSetAction, 95, 235, 6},
        {"pairs without auto tools", {505, 512, 506, 513}, kToolSetAction, 95, 170, 4},
        {"eight bar lines", Range(658, 665), kToolSetBarline, 365, 105, 8},
        {"no bar lines", {}, kToolSetBarline, 50, 105, 0},
        {"six accidentals", Range(556, 561), kToolSetAccidentals, 299, 89, 6},
        {"five articulations", Range(562, 566), kToolSetArticulation, 250, 89, 5},
        {"key building", {640, 641}, kToolSetKeyBuilding, 103, 89, 2},
        {"text", {kToolQuarterNote}, kToolSetText, 50, 105, 0},
        {"labels", {}, kToolSetLabel, 50, 105, 0},
        {"a tool set that does not exist", {kToolQuarterNote}, 2000, 50, 105, 0},
        {"the empty key list keeps the custom key", {}, kToolSetKey, 103, 299, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolPaletteLayout layout = LayOutToolPalette(c.list, c.toolSet, &activity);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(layout.tools.size(), c.tools);
        ExpectButtonsInside(layout);
    }
}

TEST(ToolPaletteLayout, ClefsWrapOnceAfterTheSixth)
{
    const ToolPaletteLayout layout = LayOutToolPalette(Range(647, 657), kToolSetClef, nullptr);
    EXPECT_EQ(FrameOf(layout, 652), (Frame{230, 40, 40, 60}));
    EXPECT_EQ(FrameOf(layout, 653), (Frame{5, 105, 40, 60}));
    EXPECT_EQ(FrameOf(layout, 657), (Frame{185, 105, 40, 60}));
    // A longer list keeps to the second row.
    std::vector<int32_t> thirteen = Join(Range(647, 657), {647, 648});
    const ToolPaletteLayout longer = LayOutToolPalette(thirteen, kToolSetClef, nullptr);
    // 648 also stands in the first row, hence occurrence 1. This one is seventh in the second row,
    // at 5 + 6 * 45 = 275, and widens the palette to 275 + 40 + 5 = 320.
    EXPECT_EQ(FrameOf(longer, 648, 1), (Frame{275, 105, 40, 60}));
    EXPECT_EQ(longer.height, 170);
    EXPECT_EQ(longer.width, 320);
}

TEST(ToolPaletteLayout, WholeValuesStandUnderTheWholeNoteWhenTheBreveLeads)
{
    // With 643 first, 919 comes second, at x 50, and each lower row starts one column in to line
    // up with it. Four rows 65 apart put the last at 40 + 3 * 65 = 235, so the height is 235 + 60
    // + 5 = 300.
    const std::vector<int32_t> list = {643, 919, 920, 519, 520, 927, 928, 527, 528};
    const ToolPaletteLayout layout = LayOutToolPalette(list, kToolSetNoteRest, nullptr);
    EXPECT_EQ(FrameOf(layout, 643), (Frame{5, 40, 40, 60}));
    EXPECT_EQ(FrameOf(layout, 919), (Frame{50, 40, 40, 60}));
    EXPECT_EQ(FrameOf(layout, 519), (Frame{50, 105, 40, 60}));
    EXPECT_EQ(FrameOf(layout, 927), (Frame{50, 170, 40, 60}));
    EXPECT_EQ(FrameOf(layout, 527), (Frame{50, 235, 40, 60}));
    EXPECT_EQ(FrameOf(layout, 528), (Frame{95, 235, 40, 60}));
    EXPECT_EQ(layout.height, 300);
    EXPECT_EQ(layout.width, 140);
    // Without the breve first, every row starts at 5.
    const ToolPaletteLayout plain = LayOutToolPalette({919, 643, 519, 927, 527}, kToolSetNoteRest, nullptr);
    EXPECT_EQ(FrameOf(plain, 519).x, 5);
    EXPECT_EQ(FrameOf(plain, 927).x, 5);
    EXPECT_EQ(FrameOf(plain, 527).x, 5);
}

TEST(ToolPaletteLayout, EmptyRowsGiveTheirPlaceToTheNext)
{
    const ToolPaletteLayout layout =
        LayOutToolPalette(Join(Range(927, 933), Range(527, 532)), kToolSetNoteRest, nullptr);
    // The top row's place at 40 stays reserved although nothing in the list belongs there, so 927
    // starts at 105. The empty second row gives up its place, which lets 527 follow at 170 rather
    // than 235.
    EXPECT_EQ(FrameOf(layout, 927).y, 105);
    EXPECT_EQ(FrameOf(layout, 933).y, 105);
    EXPECT_EQ(FrameOf(layout, 527).y, 170);
    EXPECT_EQ(layout.height, 235);
    EXPECT_FALSE(layout.help.has_value());
}

TEST(ToolPaletteLayout, TheDoubleDotHangsUnderTheToolBeforeItWithItsHelpLine)
{
    const std::vector<int32_t> list = {921, 527, 528, 529, 746, 530};
    const ToolPaletteLayout layout = LayOutToolPalette(list, kToolSetNoteRest, nullptr);
    // Row 4 stands at 105 (rows 2 and 3 are empty); the dotted quarter rest is at x 95.
    EXPECT_EQ(FrameOf(layout, 529), (Frame{95, 105, 40, 60}));
    // The double dot keeps the x of 529 and drops by 40, from 105 to 145. That lowered line then
    // sets the palette's height: 145 + 60 + 5 = 210.
    EXPECT_EQ(FrameOf(layout, 746), (Frame{95, 145, 40, 60}));
    // The tool after it keeps the lowered line, one column right of it.
    EXPECT_EQ(FrameOf(layout, 530), (Frame{140, 145, 40, 60}));
    ASSERT_TRUE(layout.help.has_value());
    EXPECT_EQ(layout.help->text, "Select the double-dot tool to substitute double dot for dot");
    EXPECT_EQ(layout.help->frame.origin.x, 5);
    EXPECT_EQ(layout.help->frame.origin.y, 175);
    EXPECT_EQ(layout.help->frame.size.width, 185);
    EXPECT_EQ(layout.help->fontSize, 12);
    EXPECT_FALSE(layout.help->bold);
    EXPECT_EQ(layout.height, 210);
    // First in its row, it takes the row's start; the row stands at 105 with
    // rows 2 and 3 empty.
    const ToolPaletteLayout first = LayOutToolPalette({746, 527}, kToolSetNoteRest, nullptr);
    EXPECT_EQ(FrameOf(first, 746), (Frame{5, 145, 40, 60}));
    EXPECT_EQ(FrameOf(first, 527), (Frame{50, 145, 40, 60}));
}

TEST(ToolPaletteLayout, RowsHoldNineToolsAndDropTheRest)
{
    // Ten ids compete for one row. Repeats take places of their own, so nine columns fill up, 5 +
    // 9 * 45 = 410 wide, and one id is dropped.
    const std::vector<int32_t> list = Join(Range(919, 925), {643, 919, 920});
    const ToolPaletteLayout layout = LayOutToolPalette(list, kToolSetNoteRest, nullptr);
    EXPECT_EQ(layout.tools.size(), 9u);
    EXPECT_EQ(layout.width, 410);
}

TEST(ToolPaletteLayout, ActionPairsStackOverTheirUndoingToolsAndAutoTools)
{
    // The list runs column by column: a tool, the one that undoes it, then its auto tool. The
    // frames stack each such group downwards at 40, 105 and 170.
    const ToolPaletteLayout layout =
        LayOutToolPalette({503, 510, 667, 504, 511, 666}, kToolSetAction, nullptr);
    EXPECT_EQ(FrameOf(layout, 503), (Frame{5, 40, 40, 60}));
    EXPECT_EQ(FrameOf(layout, 504), (Frame{50, 40, 40, 60}));
    EXPECT_EQ(FrameOf(layout, 510), (Frame{5, 105, 40, 60}));
    EXPECT_EQ(FrameOf(layout, 511), (Frame{50, 105, 40, 60}));
    EXPECT_EQ(FrameOf(layout, 667), (Frame{5, 170, 40, 60}));
    EXPECT_EQ(FrameOf(layout, 666), (Frame{50, 170, 40, 60}));
}

TEST(ToolPaletteLayout, ActionListsThatEndInsideAPairReadNothingPastTheEnd)
{
    // The height tells whether an auto tool was placed: 170 covers the two pair rows even when the
    // lower one is empty, and 235 adds the third. In {503, 511, 667} the 667 is left out because
    // it goes with 510, and in {744, 745, 508} the 508 stands alone after a full pair.
    const struct {
        std::vector<int32_t> list;
        size_t tools;
        double height;
    } cases[] = {
        {{503}, 1, 170},                // no partner
        {{503, 510}, 2, 170},           // no auto tool after it
        {{504, 511, 666}, 3, 235},      // the auto tool is the last value
        {{503, 511, 667}, 2, 170},      // autostem only under stem down
        {{667, 666, 8, 510}, 0, 170},   // values that start no pair are skipped
        {{744, 745, 508}, 3, 170},      // a last pair without its partner
    };
    for (const auto& c : cases) {
        const ToolPaletteLayout layout = LayOutToolPalette(c.list, kToolSetAction, nullptr);
        EXPECT_EQ(layout.tools.size(), c.tools) << c.list.size();
        EXPECT_EQ(layout.height, c.height) << c.list.size();
    }
}

TEST(ToolPaletteLayout, ChordsNameTheActivitysChordsAndCaptionTheAlterTools)
{
    Activity activity;
    ChordObject tonic(1), dominant(5);
    tonic.SetDisplayNameText(L"C");
    dominant.SetDisplayNameText(L"Dm");
    activity.playBar.chordPalette = {&tonic, &dominant};
    const std::vector<int32_t> list = Join(Range(572, 578), {540, 541, 542, 717});
    const ToolPaletteLayout layout = LayOutToolPalette(list, kToolSetChord, &activity);
    // tonic and dominant were declared after activity and so are destroyed before it. Clearing the
    // palette keeps activity from holding dangling pointers when its destructor runs.
    activity.playBar.chordPalette.clear();

    // Seven chord buttons 93 apart end at 563 + 88 + 5 = 656, just past the last alter button's
    // 492 + 157 + 5 = 654, so the chord row sets the width.
    EXPECT_EQ(layout.width, 656);
    EXPECT_EQ(layout.height, 138);
    EXPECT_EQ(FrameOf(layout, 578), (Frame{563, 40, 88, 44}));
    EXPECT_EQ(FrameOf(layout, 540), (Frame{6, 89, 157, 44}));
    EXPECT_EQ(FrameOf(layout, 717), (Frame{492, 89, 157, 44}));
    std::vector<std::string> titles;
    for (const ToolPlacement& p : layout.tools)
        titles.push_back(p.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"C", "Dm", "", "", "", "", "", "type", "root", "play pattern",
                                                "customize"}));
    ASSERT_TRUE(layout.help.has_value());
    EXPECT_TRUE(layout.help->bold);
    EXPECT_EQ(layout.help->tag, 200);
    EXPECT_EQ(layout.help->fontSize, 13);

    // Without an activity the palette holds its help line alone.
    const ToolPaletteLayout bare = LayOutToolPalette(list, kToolSetChord, nullptr);
    EXPECT_TRUE(bare.tools.empty());
    EXPECT_EQ(bare.width, 50);
    EXPECT_EQ(bare.height, 105);
    // Fewer than seven: every id joins the first row, and the wide alter
    // buttons still fit inside.
    Activity other;
    const ToolPaletteLayout few = LayOutToolPalette({572, 540, 541}, kToolSetChord, &other);
    EXPECT_EQ(FrameOf(few, 541), (Frame{191, 40, 88, 44}));
    // The frame of 541 is only 88 wide here, but the palette allows for the 157 of an alter
    // button: 191 + 157 + 5 = 353.
    EXPECT_EQ(few.width, 353);
    ExpectButtonsInside(few);
}

TEST(ToolPaletteLayout, KeyColumnsPairMajorOverMinorWithTheCustomKeyLast)
{
    // Columns are 49 apart. The flat side starts at the second column, so 9 and its major share x
    // 54 while 10 and its minor share 103. The custom key takes the next column, 152, and spans
    // the major and minor rows of the flat side, which gives the height 201 + 93 + 5 = 299.
    const ToolPaletteLayout layout = LayOutToolPalette({0, 1, 9, 10}, kToolSetKey, nullptr);
    // No picture for the empty signature; the others are disabled pictures.
    EXPECT_EQ(FrameOf(layout, 0), (Frame{-1, -1, -1, -1}));
    EXPECT_EQ(FrameOf(layout, 1), (Frame{54, 5, 44, 44}));
    EXPECT_EQ(FrameOf(layout, kToolCMajor), (Frame{5, 54, 44, 44}));
    EXPECT_EQ(FrameOf(layout, kToolAMinor), (Frame{5, 103, 44, 44}));
    EXPECT_EQ(FrameOf(layout, 9), (Frame{54, 152, 44, 44}));
    EXPECT_EQ(FrameOf(layout, kToolFMajor), (Frame{54, 201, 44, 44}));
    EXPECT_EQ(FrameOf(layout, kToolGMinor), (Frame{103, 250, 44, 44}));
    EXPECT_EQ(FrameOf(layout, kToolCustomKey), (Frame{152, 201, 44, 93}));
    EXPECT_EQ(layout.width, 201);
    EXPECT_EQ(layout.height, 299);
    for (const ToolPlacement& p : layout.tools)
        EXPECT_EQ(p.enabled, p.tool > 15) << p.tool;
}

TEST(ToolPaletteLayout, ASharpsOnlyKeyListReachesTheCustomKey)
{
    const ToolPaletteLayout layout = LayOutToolPalette(Range(0, 7), kToolSetKey, nullptr);
    // Without flats the custom key moves left to the second column, 54. The width comes from the
    // eighth sharp column: 5 + 7 * 49 + 44 + 5 = 397.
    EXPECT_EQ(FrameOf(layout, kToolCustomKey), (Frame{54, 201, 44, 93}));
    // Tall enough for the custom key, wide enough for the eighth sharp column.
    EXPECT_EQ(layout.height, 299);
    EXPECT_EQ(layout.width, 397);
    ExpectButtonsInside(layout);
}

TEST(ToolPaletteLayout, KeySignatureColumnsFillTheFlatRowWithNoAccidentals)
{
    const ToolPaletteLayout layout = LayOutToolPalette(Join(Range(0, 7), Range(9, 15)), kToolSetKeySignature, nullptr);
    EXPECT_EQ(FrameOf(layout, 0), (Frame{30, 20, 44, 44}));
    EXPECT_EQ(FrameOf(layout, 9), (Frame{30, 69, 44, 44}));
    // Seven flats leave the eighth column of the lower row free, and tool 0 is placed there a
    // second time, at 30 + 7 * 49 = 373. Fifteen ids thus give 16 tools.
    EXPECT_EQ(FrameOf(layout, 0, 1), (Frame{373, 69, 44, 44}));
    for (const ToolPlacement& p : layout.tools)
        EXPECT_TRUE(p.enabled);
    // Flats alone show nothing.
    EXPECT_TRUE(LayOutToolPalette(Range(9, 15), kToolSetKeySignature, nullptr).tools.empty());
}

TEST(ToolPaletteLayout, SymbolRowsAndTheWideSpans)
{
    // Of these 28 values, 733 and 740 come twice and are left out both times, as is 1000. The
    // remaining 23 fill rows of nine, five and nine.
    const std::vector<int32_t> list = Join(Join(Range(719, 743), {733, 740}), {1000});
    const ToolPaletteLayout layout = LayOutToolPalette(list, kToolSetMiscSymbol, nullptr);
    EXPECT_EQ(layout.tools.size(), 23u);
    EXPECT_EQ(FrameOf(layout, 727), (Frame{365, 40, 40, 60}));
    EXPECT_EQ(FrameOf(layout, 728), (Frame{5, 95, 85, 60}));
    EXPECT_EQ(FrameOf(layout, 732), (Frame{365, 95, 85, 60}));
    EXPECT_EQ(FrameOf(layout, 734), (Frame{5, 150, 85, 60}));
    EXPECT_EQ(FrameOf(layout, 743), (Frame{365, 150, 85, 60}));
    EXPECT_EQ(layout.height, 215);
    // The tempo change button (40 wide) ends the widest row: 365 + 40 + 5.
    EXPECT_EQ(layout.width, 410);
    ExpectButtonsInside(layout);
}

TEST(ToolPaletteLayout, RowPalettesKeepValuesThatAreNoToolInTheirPlace)
{
    // Meter and action lists skip values they do not know, but here each value takes a column, so
    // 659 is sixth, at 5 + 5 * 45 = 230.
    const ToolPaletteLayout layout = LayOutToolPalette({658, 8, 926, -1, 1000, 659}, kToolSetBarline, nullptr);
    ASSERT_EQ(layout.tools.size(), 6u);
    EXPECT_EQ(FrameOf(layout, 659), (Frame{230, 40, 40, 60}));
    const ToolPaletteLayout accidentals = LayOutToolPalette({}, kToolSetAccidentals, nullptr);
    ASSERT_TRUE(accidentals.help.has_value());
    EXPECT_EQ(accidentals.help->text, "First select a note tool or note(s)");
    EXPECT_EQ(accidentals.help->frame.origin.x, 43);
    EXPECT_EQ(LayOutToolPalette({}, kToolSetArticulation, nullptr).help->frame.origin.x, 23);
}
