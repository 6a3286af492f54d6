// The tool table: its 179 rows, the values that are no tool, the on images,
// the button sizes and behaviours, the key and action pairings and the
// default lists.

#include "notation/ToolTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace CantavoCore;

// Compares the tool table, row by row or as a whole, with values written out in the tests. Full
// scans go through ToolTable() and single values through FindToolRow, which gives null for a value
// without a row. The tests only read and keep no state between them, so they can run in any order.
// Adding, removing or moving a tool means changing the row total, its set's count and perhaps the
// gap values together.
TEST(ToolTable, HoldsOneRowPerToolInAscendingOrder)
{
    // Lookups are compared by address below, so this must view the same storage that FindToolRow
    // searches; a copied container would fail every comparison.
    const auto table = ToolTable();
    ASSERT_EQ(table.size(), 179u);
    std::set<std::string> names;
    for (size_t i = 0; i < table.size(); ++i) {
        // The first row has no predecessor, and i is unsigned, so i - 1 would wrap at 0. The
        // strict comparison also rules out two rows for one tool.
        if (i > 0) {
            EXPECT_LT(table[i - 1].tool, table[i].tool);
        }
        EXPECT_EQ(FindToolRow(table[i].tool), &table[i]);
        // insert reports false in second when the name is already there, so this fails at the
        // second of two rows with one name.
        EXPECT_TRUE(names.insert(table[i].name).second) << table[i].name;
        EXPECT_GE(table[i].toolSet, kToolSetClef);
        EXPECT_LE(table[i].toolSet, kToolSetKeyBuilding);
    }
    // Each tool set holds the number of tools its palette offers.
    const std::pair<ToolSetID, int> counts[] = {
        {kToolSetClef, 11},        {kToolSetKey, 31},          {kToolSetMeter, 19},      {kToolSetNoteRest, 32},
        {kToolSetBarline, 8},      {kToolSetMiscSymbol, 23},   {kToolSetAccidentals, 6}, {kToolSetAction, 16},
        {kToolSetArticulation, 5}, {kToolSetChord, 11},        {kToolSetText, 0},        {kToolSetLabel, 0},
        {kToolSetKeySignature, 15}, {kToolSetKeyBuilding, 2},
    };
    // The expected counts add up to the 179 rows asserted above, so a row filed under the wrong
    // set shows as one count too high and another too low. Sets expected at 0 must have no row at
    // all.
    for (const auto& [toolSet, count] : counts) {
        int n = 0;
        for (const ToolRow& row : table)
            n += row.toolSet == toolSet;
        EXPECT_EQ(n, count) << toolSet;
    }
}

TEST(ToolTable, ValuesInsideAndOutsideTheRangesThatAreNoTool)
{
    // Gaps inside the ranges come first, such as 8 between the tools 7 and 9. Values just past an
    // edge follow, such as 16, 502, 748, 918 and 934, then ones farther out.
    for (ToolID value : {8, 509, 516, 517, 518, 525, 526, 533, 535, 539, 543, 555, 567, 571, 579, 600, 639, 642, 718,
                         733, 740, 926, -1, 16, 502, 748, 918, 934, 1000, 2001})
        EXPECT_EQ(FindToolRow(value), nullptr) << value;
    // The accepted neighbours of those edges. 0 is a tool with a row, although the pairing
    // functions tested below also return 0 for no match.
    for (ToolID value : {0, 7, 9, 15, 503, 747, 919, 933})
        EXPECT_NE(FindToolRow(value), nullptr) << value;
}

TEST(ToolTable, OnImageInsertsOnBeforeTheExtensionExceptTheTypicalChords)
{
    EXPECT_EQ(InsertOnBeforeExtension("beamtool.png"), "beamtoolon.png");
    EXPECT_EQ(InsertOnBeforeExtension("1sharp.png"), "1sharpon.png");
    for (const ToolRow& row : ToolTable()) {
        // The range test needs the typical chords' values to lie together, with no other tool's
        // row between the first and the last.
        if (row.tool >= kToolChordI && row.tool <= kToolChordVII) {
            EXPECT_EQ(row.image, "chordtool1.png");
            // The general rule would turn chordtool1.png into chordtool1on.png; these rows drop
            // the digit, so their on image has to be stored rather than derived.
            EXPECT_EQ(row.onImage, "chordtoolon.png");
        } else {
            EXPECT_EQ(row.onImage, InsertOnBeforeExtension(row.image)) << row.tool;
        }
    }
}

TEST(ToolTable, SizeBehaviourAndInsetsByTool)
{
    // Size does not settle behaviour: at 40 by 40 kToolNatural latches while kToolNoAccidental is
    // momentary, so each case states both.
    const struct {
        ToolID tool;
        int width, height;
        ToolButtonBehaviour behaviour;
        bool insets;
    } cases[] = {
        {kToolStemUp, 40, 60, kLatchingButton, false},      {kToolStemDown, 40, 60, kLatchingButton, false},
        {kToolDottedWholeNote, 40, 60, kLatchingButton, false}, {kToolTrebleClef, 40, 60, kLatchingButton, false},
        {kToolDoubleRepeatBar, 40, 60, kLatchingButton, false}, {kToolSixTwoMeter, 40, 60, kLatchingButton, false},
        {kToolWholeRest, 40, 60, kLatchingButton, false},   {kToolBeam, 40, 60, kMomentaryButton, false},
        {kToolUntuplet, 40, 60, kMomentaryButton, false},   {kToolAutobar, 40, 60, kMomentaryButton, false},
        {kToolAutostem, 40, 60, kMomentaryButton, false},   {kToolDownArrow, 40, 60, kMomentaryButton, false},
        {kToolSlash, 40, 40, kLatchingButton, false},       {kToolNatural, 40, 40, kLatchingButton, false},
        {kToolNoArticulation, 40, 40, kLatchingButton, false}, {kToolFlatSymbol, 40, 40, kLatchingButton, false},
        {kToolArpeggiate, 40, 40, kLatchingButton, false},  {kToolTempoChange, 40, 40, kLatchingButton, false},
        {kToolDynamicFZ, 40, 40, kLatchingButton, false},   {kToolNoAccidental, 40, 40, kMomentaryButton, false},
        {kToolKeySignatureNoSharps, 44, 44, kLatchingButton, false}, {kToolKeySignature7Flats, 44, 44, kLatchingButton, false},
        {kToolAFlatMinor, 44, 44, kLatchingButton, false},  {kToolCustomKey, 44, 93, kLatchingButton, false},
        {kToolDoubleDot, 40, 20, kLatchingButton, false},   {kToolFirstEnding, 85, 40, kLatchingButton, false},
        {kToolDecrescendo, 85, 40, kLatchingButton, false}, {kToolChordVII, 88, 30, kLatchingButton, false},
        {kToolChordType, 157, 30, kMomentaryButton, true},  {kToolChordPitches, 157, 30, kMomentaryButton, true},
    };
    for (const auto& c : cases) {
        const ToolRow* row = FindToolRow(c.tool);
        // Stops the test at a missing row, because the checks after it dereference the pointer.
        ASSERT_NE(row, nullptr) << c.tool;
        EXPECT_EQ(row->width, c.width) << c.tool;
        EXPECT_EQ(row->height, c.height) << c.tool;
        EXPECT_EQ(row->behaviour, c.behaviour) << c.tool;
        EXPECT_EQ(row->capInsets, c.insets) << c.tool;
    }
    // Counts over the whole table, each bool adding 0 or 1, so a row outside the cases above that
    // gains insets is noticed too.
    int withInsets = 0;
    for (const ToolRow& row : ToolTable())
        withInsets += row.capInsets;
    EXPECT_EQ(withInsets, 4);
}

TEST(ToolTable, SharedImagesTellTwinsApartOnlyByTooltip)
{
    // Autobeam stands in two pairs, which ties Autobar, Autobeam and Autostem to one picture.
    const ToolID twins[][2] = {{kToolUntriplet, kToolUntuplet}, {kToolAutobar, kToolAutobeam},
                               {kToolAutobeam, kToolAutostem}, {kToolSharp, kToolSharpSymbol},
                               {kToolFlat, kToolFlatSymbol}};
    for (const auto& pair : twins) {
        // Both results are dereferenced unchecked, so a pair may name only tools that have a row.
        const ToolRow* a = FindToolRow(pair[0]);
        const ToolRow* b = FindToolRow(pair[1]);
        EXPECT_EQ(a->image, b->image);
        // The keys are C strings: this compares their characters, where EXPECT_NE would compare
        // the pointers.
        EXPECT_STRNE(a->tooltipKey, b->tooltipKey);
    }
    EXPECT_STREQ(FindToolRow(kToolWholeRest)->tooltipKey, "Whole rest tool");
    EXPECT_STREQ(FindToolRow(kToolHalfRest)->tooltipKey, "Rest tool");
    EXPECT_STREQ(FindToolRow(kToolEndRepeatBar)->tooltipKey, "End repeat barline tool");
    EXPECT_STREQ(FindToolRow(kToolStartRepeatBar)->tooltipKey, "Barline tool");
}

TEST(ToolTable, StemToolsLookLitForTheStemPreference)
{
    const ToolRow& up = *FindToolRow(kToolStemUp);
    const ToolRow& down = *FindToolRow(kToolStemDown);
    using Pair = std::pair<std::string, std::string>;
    // The pair is the normal picture, then the pressed one. With -1, stems up, the up tool swaps
    // them and so looks lit while not pressed; with 1, stems down, it keeps the plain order and
    // the down tool swaps instead.
    EXPECT_EQ(ToolImagesForStemPreference(up, -1), Pair("stemuptoolon.png", "stemuptool.png"));
    EXPECT_EQ(ToolImagesForStemPreference(up, 1), Pair("stemuptool.png", "stemuptoolon.png"));
    EXPECT_EQ(ToolImagesForStemPreference(down, 1), Pair("stemdowntoolon.png", "stemdowntool.png"));
    EXPECT_EQ(ToolImagesForStemPreference(down, -1), Pair("stemdowntool.png", "stemdowntoolon.png"));
    // Any stored value but "down" reads as "up".
    EXPECT_EQ(ToolImagesForStemPreference(up, 7), Pair("stemuptoolon.png", "stemuptool.png"));
    // A tool that is no stem tool keeps its own order whatever the preference.
    EXPECT_EQ(ToolImagesForStemPreference(*FindToolRow(kToolBeam), 1), Pair("beamtool.png", "beamtoolon.png"));
}

TEST(ToolTable, KeySignatureBytesPairWithTheirMajorAndRelativeMinor)
{
    // 0 has no accidentals, 1 to 7 count sharps, and 9 to 15 are 8 plus the number of flats: 12 is
    // four flats, giving A flat major and F minor. 8 and values outside 0 to 15 give 0 for both
    // keys.
    const struct {
        int32_t byte;
        ToolID major, minor;
    } cases[] = {{0, kToolCMajor, kToolAMinor},         {1, kToolGMajor, kToolEMinor},
                 {4, kToolEMajor, kToolCSharpMinor},    {7, kToolCSharpMajor, kToolASharpMinor},
                 {9, kToolFMajor, kToolDMinor},         {12, kToolAFlatMajor, kToolFMinor},
                 {15, kToolCFlatMajor, kToolAFlatMinor}, {8, 0, 0}, {16, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(MajorKeyToolForSignature(c.byte), c.major) << c.byte;
        EXPECT_EQ(MinorKeyToolForSignature(c.byte), c.minor) << c.byte;
    }
}

TEST(ToolTable, ActionToolsPairWithTheirUndoingTools)
{
    EXPECT_EQ(ActionPartner(kToolStemUp), kToolStemDown);
    EXPECT_EQ(ActionPartner(kToolBeam), kToolUnbeam);
    EXPECT_EQ(ActionPartner(kToolTuplet), kToolUntuplet);
    EXPECT_EQ(ActionPartner(kToolUpArrow), kToolDownArrow);
    // 0 means no partner. Since 0 also has a row in the table, looking the result up cannot tell
    // the two apart.
    EXPECT_EQ(ActionPartner(kToolAutobeam), 0);
}

TEST(ToolTable, DefaultListsNameEveryToolOfTheirSet)
{
    for (ToolSetID toolSet = kFirstToolSet; toolSet <= kLastToolSet; ++toolSet) {
        const std::vector<int32_t> list = DefaultToolList(toolSet);
        std::set<int32_t> listed(list.begin(), list.end());
        // A tool listed twice would make the set smaller than the list.
        EXPECT_EQ(listed.size(), list.size()) << toolSet;
        if (toolSet == kToolSetKey) {
            // Key palettes list key signature bytes: every byte brings its two keys.
            EXPECT_EQ(list.size(), 15u);
            // The entries here are bytes, not tool values, so the row checks below would look up
            // the wrong things.
            continue;
        }
        // This loop finds tools missing from the list and the next finds strangers in it; together
        // they make list and set equal. A set without rows passes only with an empty list.
        for (const ToolRow& row : ToolTable()) {
            if (row.toolSet == toolSet) {
                EXPECT_TRUE(listed.count(row.tool)) << toolSet << " lacks " << row.tool;
            }
        }
        for (int32_t tool : list)
            EXPECT_EQ(FindToolRow(tool)->toolSet, toolSet) << tool;
    }
}

TEST(ToolTable, ImageNamesAreListedOnceEach)
{
    const std::vector<std::string> names = ToolImageNames();
    // Holds only if no name repeats. kToolSharp and kToolSharpSymbol, for example, must bring one
    // picture and one on image between them.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    // Shared pictures come once: 179 rows give fewer than 358 names.
    EXPECT_GT(names.size(), 300u);
    EXPECT_LT(names.size(), 358u);
}
