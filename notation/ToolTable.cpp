/*
 * Joins hand-written rows of tool ids, names and images with button sizes worked out by rule into
 * one read-only table, built on first use and searched by id. The functions for key signatures,
 * action partners and default lists do not read that table: they work from id arithmetic, ranges
 * and switches, so renumbering an id touches them as well as the rows. The palette layout relies
 * on both halves, taking button sizes from the rows and positions from the order of a tool list.
 */
#include "notation/ToolTable.h"

#include <algorithm>
#include <array>
#include <set>

namespace CantavoCore {

namespace {

// The part of a row that is written by hand. It holds plain pointers to literals so the array can
// be constexpr; BuildTable adds the size, behaviour and lit image that follow from these fields.
struct BaseRow {
    ToolID tool;
    const char* name;
    // DefaultToolList does not consult this field, so moving a tool to another set takes a change
    // here and in the ranges there.
    ToolSetID toolSet;
    // Shared by many rows, as "Key tool" is by every key, so it cannot identify a tool.
    const char* tooltipKey;
    // The unlit image, from which the lit name is derived. Tools may share one: the untriplet and
    // untuplet tools both use untriplettool.png.
    const char* image;
};

// Uses the id once as a value and once as text, so the stored name cannot drift from the
// enumerator: kToolTie becomes the id and "kToolTie".
#define TOOL(id, set, tooltip, image) {id, #id, set, tooltip, image}

// Ascending tool id. The name is the enumerator's own spelling.
constexpr BaseRow kBaseRows[] = {
    TOOL(kToolKeySignatureNoSharps, kToolSetKeySignature, "Key signature", "nosharps.png"),
    TOOL(kToolKeySignature1Sharp, kToolSetKeySignature, "Key signature", "1sharp.png"),
    TOOL(kToolKeySignature2Sharps, kToolSetKeySignature, "Key signature", "2sharps.png"),
    TOOL(kToolKeySignature3Sharps, kToolSetKeySignature, "Key signature", "3sharps.png"),
    TOOL(kToolKeySignature4Sharps, kToolSetKeySignature, "Key signature", "4sharps.png"),
    TOOL(kToolKeySignature5Sharps, kToolSetKeySignature, "Key signature", "5sharps.png"),
    TOOL(kToolKeySignature6Sharps, kToolSetKeySignature, "Key signature", "6sharps.png"),
    TOOL(kToolKeySignature7Sharps, kToolSetKeySignature, "Key signature", "7sharps.png"),
    TOOL(kToolKeySignature1Flat, kToolSetKeySignature, "Key signature", "1flat.png"),
    TOOL(kToolKeySignature2Flats, kToolSetKeySignature, "Key signature", "2flats.png"),
    TOOL(kToolKeySignature3Flats, kToolSetKeySignature, "Key signature", "3flats.png"),
    TOOL(kToolKeySignature4Flats, kToolSetKeySignature, "Key signature", "4flats.png"),
    TOOL(kToolKeySignature5Flats, kToolSetKeySignature, "Key signature", "5flats.png"),
    TOOL(kToolKeySignature6Flats, kToolSetKeySignature, "Key signature", "6flats.png"),
    TOOL(kToolKeySignature7Flats, kToolSetKeySignature, "Key signature", "7flats.png"),
    TOOL(kToolStemUp, kToolSetAction, "Stem direction tool", "stemuptool.png"),
    TOOL(kToolBeam, kToolSetAction, "Beam tool", "beamtool.png"),
    TOOL(kToolTie, kToolSetAction, "Tie tool", "tietool.png"),
    TOOL(kToolSlur, kToolSetAction, "Slur tool", "slurtool.png"),
    TOOL(kToolTriplet, kToolSetAction, "Triplet tool", "triplettool.png"),
    TOOL(kToolTuplet, kToolSetAction, "Tuplet tool", "tuplettool.png"),
    TOOL(kToolStemDown, kToolSetAction, "Stem direction tool", "stemdowntool.png"),
    TOOL(kToolUnbeam, kToolSetAction, "Unbeam tool", "unbeamtool.png"),
    TOOL(kToolUntie, kToolSetAction, "Untie tool", "untietool.png"),
    TOOL(kToolUnslur, kToolSetAction, "Unslur tool", "unslurtool.png"),
    TOOL(kToolUntriplet, kToolSetAction, "Untriplet tool", "untriplettool.png"),
    TOOL(kToolUntuplet, kToolSetAction, "Untuplet tool", "untriplettool.png"),
    TOOL(kToolDottedWholeNote, kToolSetNoteRest, "Note tool", "wnotetooldotted.png"),
    TOOL(kToolDottedHalfNote, kToolSetNoteRest, "Note tool", "hnotetooldotted.png"),
    TOOL(kToolDottedQuarterNote, kToolSetNoteRest, "Note tool", "4rnotetooldotted.png"),
    TOOL(kToolDottedEighthNote, kToolSetNoteRest, "Note tool", "8thnotetooldotted.png"),
    TOOL(kToolDottedSixteenthNote, kToolSetNoteRest, "Note tool", "16thnotetooldotted.png"),
    TOOL(kToolDottedThirtySecondNote, kToolSetNoteRest, "Note tool", "32ndnotetooldotted.png"),
    TOOL(kToolDottedWholeRest, kToolSetNoteRest, "Rest tool", "wresttooldotted.png"),
    TOOL(kToolDottedHalfRest, kToolSetNoteRest, "Rest tool", "hresttooldotted.png"),
    TOOL(kToolDottedQuarterRest, kToolSetNoteRest, "Rest tool", "4rresttooldotted.png"),
    TOOL(kToolDottedEighthRest, kToolSetNoteRest, "Rest tool", "8thresttooldotted.png"),
    TOOL(kToolDottedSixteenthRest, kToolSetNoteRest, "Rest tool", "16thresttooldotted.png"),
    TOOL(kToolDottedThirtySecondRest, kToolSetNoteRest, "Rest tool", "32ndresttooldotted.png"),
    TOOL(kToolSlash, kToolSetNoteRest, "Slash tool", "slashtool.png"),
    TOOL(kToolChordType, kToolSetChord, "Chord type tool", "chordaltertool.png"),
    TOOL(kToolChordRoot, kToolSetChord, "Chord root tool", "chordaltertool.png"),
    TOOL(kToolChordPattern, kToolSetChord, "Chord pattern tool", "chordaltertool.png"),
    TOOL(kToolNoAccidental, kToolSetAccidentals, "No mod tool", "nomodtool.png"),
    TOOL(kToolNatural, kToolSetAccidentals, "Natural tool", "naturaltool.png"),
    TOOL(kToolSharp, kToolSetAccidentals, "Sharp tool", "sharptool.png"),
    TOOL(kToolFlat, kToolSetAccidentals, "Flat tool", "flattool.png"),
    TOOL(kToolDoubleSharp, kToolSetAccidentals, "Double sharp tool", "doublesharptool.png"),
    TOOL(kToolDoubleFlat, kToolSetAccidentals, "Double flat tool", "doubleflattool.png"),
    TOOL(kToolStaccato, kToolSetArticulation, "Staccato tool", "staccatotool.png"),
    TOOL(kToolTenuto, kToolSetArticulation, "Tenuto tool", "tenutotool.png"),
    TOOL(kToolAccent, kToolSetArticulation, "Accent tool", "accenttool.png"),
    TOOL(kToolWedge, kToolSetArticulation, "Wedge tool", "wedgetool.png"),
    TOOL(kToolNoArticulation, kToolSetArticulation, "No articulation tool", "canceltool.png"),
    TOOL(kToolChordI, kToolSetChord, "Chord tool", "chordtool1.png"),
    TOOL(kToolChordII, kToolSetChord, "Chord tool", "chordtool1.png"),
    TOOL(kToolChordIII, kToolSetChord, "Chord tool", "chordtool1.png"),
    TOOL(kToolChordIV, kToolSetChord, "Chord tool", "chordtool1.png"),
    TOOL(kToolChordV, kToolSetChord, "Chord tool", "chordtool1.png"),
    TOOL(kToolChordVI, kToolSetChord, "Chord tool", "chordtool1.png"),
    TOOL(kToolChordVII, kToolSetChord, "Chord tool", "chordtool1.png"),
    TOOL(kToolSharpSymbol, kToolSetKeyBuilding, "Sharp symbol tool", "sharptool.png"),
    TOOL(kToolFlatSymbol, kToolSetKeyBuilding, "Flat symbol tool", "flattool.png"),
    TOOL(kToolBreveNote, kToolSetNoteRest, "Note tool", "lnotetool.png"),
    TOOL(kToolDottedBreveNote, kToolSetNoteRest, "Note tool", "lnotetooldotted.png"),
    TOOL(kToolBreveRest, kToolSetNoteRest, "Rest tool", "lresttool.png"),
    TOOL(kToolDottedBreveRest, kToolSetNoteRest, "Rest tool", "lresttooldotted.png"),
    TOOL(kToolTrebleClef, kToolSetClef, "Clef tool", "treblegcleftool.png"),
    TOOL(kToolBassClef, kToolSetClef, "Clef tool", "bassfcleftool.png"),
    TOOL(kToolAltoClef, kToolSetClef, "Clef tool", "altoccleftool.png"),
    TOOL(kToolTenorClef, kToolSetClef, "Clef tool", "tenorccleftool.png"),
    TOOL(kToolSopranoClef, kToolSetClef, "Clef tool", "sopranoccleftool.png"),
    TOOL(kToolMezzoSopranoClef, kToolSetClef, "Clef tool", "mezzoccleftool.png"),
    TOOL(kToolOctavaTrebleClef, kToolSetClef, "Clef tool", "octavagcleftool.png"),
    TOOL(kToolFrenchViolinClef, kToolSetClef, "Clef tool", "frenchgcleftool.png"),
    TOOL(kToolBaritoneFClef, kToolSetClef, "Clef tool", "baritonefcleftool.png"),
    TOOL(kToolSubbassClef, kToolSetClef, "Clef tool", "subbassfcleftool.png"),
    TOOL(kToolBaritoneCClef, kToolSetClef, "Clef tool", "baritoneccleftool.png"),
    TOOL(kToolSingleBar, kToolSetBarline, "Barline tool", "singlebartool.png"),
    TOOL(kToolThinDoubleBar, kToolSetBarline, "Barline tool", "thindoublebartool.png"),
    TOOL(kToolStartDoubleBar, kToolSetBarline, "Barline tool", "startdoublebartool.png"),
    TOOL(kToolEndDoubleBar, kToolSetBarline, "Barline tool", "enddoublebartool.png"),
    TOOL(kToolStartRepeatBar, kToolSetBarline, "Barline tool", "startrepeatbartool.png"),
    TOOL(kToolEndRepeatBar, kToolSetBarline, "End repeat barline tool", "endrepeatbartool.png"),
    TOOL(kToolDoubleRepeatBar, kToolSetBarline, "End repeat barline tool", "doublerepeatbartool.png"),
    TOOL(kToolAutobar, kToolSetBarline, "Autobar tool", "autotool.png"),
    TOOL(kToolAutobeam, kToolSetAction, "Autobeam tool", "autotool.png"),
    TOOL(kToolAutostem, kToolSetAction, "Autostem tool", "autotool.png"),
    TOOL(kToolTwoFourMeter, kToolSetMeter, "Meter tool", "twofourtool.png"),
    TOOL(kToolThreeFourMeter, kToolSetMeter, "Meter tool", "threefourtool.png"),
    TOOL(kToolFourFourMeter, kToolSetMeter, "Meter tool", "fourfourtool.png"),
    TOOL(kToolCommonTimeMeter, kToolSetMeter, "Meter tool", "commontimetool.png"),
    TOOL(kToolFiveFourMeter, kToolSetMeter, "Meter tool", "fivefourtool.png"),
    TOOL(kToolSixFourMeter, kToolSetMeter, "Meter tool", "sixfourtool.png"),
    TOOL(kToolSevenFourMeter, kToolSetMeter, "Meter tool", "sevenfourtool.png"),
    TOOL(kToolThreeEightMeter, kToolSetMeter, "Meter tool", "threeeighttool.png"),
    TOOL(kToolFourEightMeter, kToolSetMeter, "Meter tool", "foureighttool.png"),
    TOOL(kToolFiveEightMeter, kToolSetMeter, "Meter tool", "fiveeighttool.png"),
    TOOL(kToolSixEightMeter, kToolSetMeter, "Meter tool", "sixeighttool.png"),
    TOOL(kToolSevenEightMeter, kToolSetMeter, "Meter tool", "seveneighttool.png"),
    TOOL(kToolNineEightMeter, kToolSetMeter, "Meter tool", "nineeighttool.png"),
    TOOL(kToolTwelveEightMeter, kToolSetMeter, "Meter tool", "twelveeighttool.png"),
    TOOL(kToolTwoTwoMeter, kToolSetMeter, "Meter tool", "twotwotool.png"),
    TOOL(kToolCutTimeMeter, kToolSetMeter, "Meter tool", "cuttimetool.png"),
    TOOL(kToolThreeTwoMeter, kToolSetMeter, "Meter tool", "threetwotool.png"),
    TOOL(kToolFourTwoMeter, kToolSetMeter, "Meter tool", "fourtwotool.png"),
    TOOL(kToolSixTwoMeter, kToolSetMeter, "Meter tool", "sixtwotool.png"),
    TOOL(kToolCSharpMajor, kToolSetKey, "Key tool", "csmajortool.png"),
    TOOL(kToolASharpMinor, kToolSetKey, "Key tool", "asminortool.png"),
    TOOL(kToolFSharpMajor, kToolSetKey, "Key tool", "fsmajortool.png"),
    TOOL(kToolDSharpMinor, kToolSetKey, "Key tool", "dsminortool.png"),
    TOOL(kToolBMajor, kToolSetKey, "Key tool", "bmajortool.png"),
    TOOL(kToolGSharpMinor, kToolSetKey, "Key tool", "gsminortool.png"),
    TOOL(kToolEMajor, kToolSetKey, "Key tool", "emajortool.png"),
    TOOL(kToolCSharpMinor, kToolSetKey, "Key tool", "csminortool.png"),
    TOOL(kToolAMajor, kToolSetKey, "Key tool", "amajortool.png"),
    TOOL(kToolFSharpMinor, kToolSetKey, "Key tool", "fsminortool.png"),
    TOOL(kToolDMajor, kToolSetKey, "Key tool", "dmajortool.png"),
    TOOL(kToolBMinor, kToolSetKey, "Key tool", "bminortool.png"),
    TOOL(kToolGMajor, kToolSetKey, "Key tool", "gmajortool.png"),
    TOOL(kToolEMinor, kToolSetKey, "Key tool", "eminortool.png"),
    TOOL(kToolCMajor, kToolSetKey, "Key tool", "cmajortool.png"),
    TOOL(kToolAMinor, kToolSetKey, "Key tool", "aminortool.png"),
    TOOL(kToolFMajor, kToolSetKey, "Key tool", "fmajortool.png"),
    TOOL(kToolDMinor, kToolSetKey, "Key tool", "dminortool.png"),
    TOOL(kToolBFlatMajor, kToolSetKey, "Key tool", "bbmajortool.png"),
    TOOL(kToolGMinor, kToolSetKey, "Key tool", "gminortool.png"),
    TOOL(kToolEFlatMajor, kToolSetKey, "Key tool", "ebmajortool.png"),
    TOOL(kToolCMinor, kToolSetKey, "Key tool", "cminortool.png"),
    TOOL(kToolAFlatMajor, kToolSetKey, "Key tool", "abmajortool.png"),
    TOOL(kToolFMinor, kToolSetKey, "Key tool", "fminortool.png"),
    TOOL(kToolDFlatMajor, kToolSetKey, "Key tool", "dbmajortool.png"),
    TOOL(kToolBFlatMinor, kToolSetKey, "Key tool", "bbminortool.png"),
    TOOL(kToolGFlatMajor, kToolSetKey, "Key tool", "gbmajortool.png"),
    TOOL(kToolEFlatMinor, kToolSetKey, "Key tool", "ebminortool.png"),
    TOOL(kToolCFlatMajor, kToolSetKey, "Key tool", "cbmajortool.png"),
    TOOL(kToolAFlatMinor, kToolSetKey, "Key tool", "abminortool.png"),
    TOOL(kToolChordPitches, kToolSetChord, "Chord pitches tool", "chordaltertool.png"),
    TOOL(kToolSegno, kToolSetMiscSymbol, "Segno tool", "segnotool.png"),
    TOOL(kToolCoda, kToolSetMiscSymbol, "Coda tool", "codatool.png"),
    TOOL(kToolFermata, kToolSetMiscSymbol, "Fermata tool", "fermatatool.png"),
    TOOL(kToolFermataUnder, kToolSetMiscSymbol, "Fermata tool", "fermataundertool.png"),
    TOOL(kToolDownBow, kToolSetMiscSymbol, "Downbow tool", "downbowtool.png"),
    TOOL(kToolUpBow, kToolSetMiscSymbol, "Upbow tool", "upbowtool.png"),
    TOOL(kToolTurn, kToolSetMiscSymbol, "Turn tool", "turntool.png"),
    TOOL(kToolTrill, kToolSetMiscSymbol, "Trill tool", "trilltool.png"),
    TOOL(kToolArpeggiate, kToolSetMiscSymbol, "Arpeggiate tool", "arpeggiatetool.png"),
    TOOL(kToolFirstEnding, kToolSetMiscSymbol, "First/second ending tool", "firstendingtool.png"),
    TOOL(kToolSecondEnding, kToolSetMiscSymbol, "First/second ending tool", "secondendingtool.png"),
    TOOL(kToolCrescendo, kToolSetMiscSymbol, "Crescendo tool", "crescendotool.png"),
    TOOL(kToolDecrescendo, kToolSetMiscSymbol, "Decrescendo tool", "decrescendotool.png"),
    TOOL(kToolTempoChange, kToolSetMiscSymbol, "Tempo change tool", "tempochangetool.png"),
    TOOL(kToolDynamicPP, kToolSetMiscSymbol, "Dynamics tool", "ppdynamictool.png"),
    TOOL(kToolDynamicP, kToolSetMiscSymbol, "Dynamics tool", "pdynamictool.png"),
    TOOL(kToolDynamicMP, kToolSetMiscSymbol, "Dynamics tool", "mpdynamictool.png"),
    TOOL(kToolDynamicMF, kToolSetMiscSymbol, "Dynamics tool", "mfdynamictool.png"),
    TOOL(kToolDynamicF, kToolSetMiscSymbol, "Dynamics tool", "fdynamictool.png"),
    TOOL(kToolDynamicFF, kToolSetMiscSymbol, "Dynamics tool", "ffdynamictool.png"),
    TOOL(kToolDynamicSF, kToolSetMiscSymbol, "Dynamics tool", "sfdynamictool.png"),
    TOOL(kToolDynamicFP, kToolSetMiscSymbol, "Dynamics tool", "fpdynamictool.png"),
    TOOL(kToolDynamicFZ, kToolSetMiscSymbol, "Dynamics tool", "fzdynamictool.png"),
    TOOL(kToolUpArrow, kToolSetAction, "UpArrow tool", "arrowuptool.png"),
    TOOL(kToolDownArrow, kToolSetAction, "DownArrow tool", "arrowdowntool.png"),
    TOOL(kToolDoubleDot, kToolSetNoteRest, "Double dot tool", "doubledottool.png"),
    TOOL(kToolCustomKey, kToolSetKey, "Custom key tool", "customkey.png"),
    TOOL(kToolWholeNote, kToolSetNoteRest, "Note tool", "wnotetool.png"),
    TOOL(kToolHalfNote, kToolSetNoteRest, "Note tool", "hnotetool.png"),
    TOOL(kToolQuarterNote, kToolSetNoteRest, "Note tool", "4rnotetool.png"),
    TOOL(kToolEighthNote, kToolSetNoteRest, "Note tool", "8thnotetool.png"),
    TOOL(kToolSixteenthNote, kToolSetNoteRest, "Note tool", "16thnotetool.png"),
    TOOL(kToolThirtySecondNote, kToolSetNoteRest, "Note tool", "32ndnotetool.png"),
    TOOL(kToolSixtyFourthNote, kToolSetNoteRest, "Note tool", "64thnotetool.png"),
    TOOL(kToolWholeRest, kToolSetNoteRest, "Whole rest tool", "wresttool.png"),
    TOOL(kToolHalfRest, kToolSetNoteRest, "Rest tool", "hresttool.png"),
    TOOL(kToolQuarterRest, kToolSetNoteRest, "Rest tool", "4rresttool.png"),
    TOOL(kToolEighthRest, kToolSetNoteRest, "Rest tool", "8thresttool.png"),
    TOOL(kToolSixteenthRest, kToolSetNoteRest, "Rest tool", "16thresttool.png"),
    TOOL(kToolThirtySecondRest, kToolSetNoteRest, "Rest tool", "32ndresttool.png"),
    TOOL(kToolSixtyFourthRest, kToolSetNoteRest, "Rest tool", "64thresttool.png"),
};

#undef TOOL

// Makes BuildTable fill its array exactly, with no write past the end and no blank row left over.
// It checks the count alone: rows out of order or a duplicate id still compile, and FindToolRow
// depends on the order.
static_assert(std::size(kBaseRows) == kToolCount);

// Both ends are included. The callers name only the first and last tool of a group, so an id
// inserted between two enumerators silently joins each range that spans it.
bool Within(ToolID tool, ToolID first, ToolID last) { return tool >= first && tool <= last; }

// The image button's size and behaviour. LayOutToolPalette adds the size and a margin to a
// button's position to find the least palette size: the custom key at y 201 needs 201 + 93 + 5 =
// 299.
struct ButtonShape {
    int width;
    // May be less than the height of the frame the layout places: a typical chord gets a frame 44
    // high for a button 30 high.
    int height;
    ToolButtonBehaviour behaviour;
    // Set for the four chord alter tools alone, which also share one image.
    bool capInsets;
};

// The first matching rule wins, and a tool that matches none gets the 40 by 60 latching shape. A
// new tool therefore takes that shape without any error unless a rule or a range here covers it.
ButtonShape ShapeOf(ToolID tool)
{
    // Stands beside a major key and its minor in LayOutKeys, so its height is two 44 buttons and
    // the gap of 5 between them: 44 + 5 + 44 = 93.
    if (tool == kToolCustomKey)
        return {44, 93, kLatchingButton, false};
    // The layout drops this button 40 below its row's line, so 40 + 20 ends level with the 60 high
    // buttons of that row.
    if (tool == kToolDoubleDot)
        return {40, 20, kLatchingButton, false};
    // As large as the other accidentals but momentary, which is why it is kept out of the range
    // from kToolNatural below.
    if (tool == kToolNoAccidental)
        return {40, 40, kMomentaryButton, false};
    // The first range is the key signature bytes themselves, which double as tool ids; the second
    // is the major and minor keys. The width of 44 and a gap of 5 make the 49 column step of
    // LayOutKeys.
    if (Within(tool, 0, 15) || Within(tool, kToolCSharpMajor, kToolAFlatMinor))
        return {44, 44, kLatchingButton, false};
    // The range stops before kToolTempoChange, which gets a 40 by 40 button further down although
    // LayOutSymbols gives it the same 85 wide frame as these.
    if (Within(tool, kToolFirstEnding, kToolDecrescendo))
        return {85, 40, kLatchingButton, false};
    // 88 and a gap of 5 give the 93 step between chords in LayOutChords.
    if (Within(tool, kToolChordI, kToolChordVII))
        return {88, 30, kLatchingButton, false};
    // kToolChordPitches is tested by itself because its row lies far from the other three in id
    // order. 157 and a gap of 5 give the 162 step of the second chord row.
    if (Within(tool, kToolChordType, kToolChordPattern) || tool == kToolChordPitches)
        return {157, 30, kMomentaryButton, true};
    // The long range runs through the accidentals after kToolNoAccidental and on through the
    // articulations, so kToolNoArticulation latches where kToolNoAccidental does not.
    if (tool == kToolSlash || Within(tool, kToolNatural, kToolNoArticulation) || tool == kToolSharpSymbol ||
        tool == kToolFlatSymbol || Within(tool, kToolSegno, kToolArpeggiate) || tool == kToolTempoChange ||
        Within(tool, kToolDynamicPP, kToolDynamicFZ))
        return {40, 40, kLatchingButton, false};
    // Both action ranges begin one tool late, at beam and unbeam, to leave out the stem tools.
    // Those have the same size but latch, so they must reach the default below.
    if (Within(tool, kToolBeam, kToolTuplet) || Within(tool, kToolUnbeam, kToolUntuplet) ||
        Within(tool, kToolAutobar, kToolAutostem) || tool == kToolUpArrow || tool == kToolDownArrow)
        return {40, 60, kMomentaryButton, false};
    // Stems, note and rest values, clefs, bar lines and meters.
    return {40, 60, kLatchingButton, false};
}

// Copies the base rows in their order, so the ascending ids that FindToolRow searches by carry
// over to the finished table.
std::array<ToolRow, kToolCount> BuildTable()
{
    std::array<ToolRow, kToolCount> table{};
    for (size_t i = 0; i < std::size(kBaseRows); ++i) {
        const BaseRow& base = kBaseRows[i];
        // Depends on the id alone, so rows that share an image can still differ in size:
        // sharptool.png and autotool.png rows are each shaped by their own tool.
        const ButtonShape shape = ShapeOf(base.tool);
        // The seven typical chords share one lit image of their own name.
        const bool chord = Within(base.tool, kToolChordI, kToolChordVII);
        // The lit name normally comes from the row's own image, tietool.png giving tietoolon.png.
        // The chords need the exception because chordtool1.png would otherwise give
        // chordtool1on.png.
        table[i] = ToolRow{base.tool,
                           base.name,
                           base.toolSet,
                           base.tooltipKey,
                           base.image,
                           chord ? std::string("chordtoolon.png") : InsertOnBeforeExtension(base.image),
                           shape.width,
                           shape.height,
                           shape.behaviour,
                           shape.capInsets};
    }
    return table;
}

// Every reader goes through here, so the rows exist before their first use, even when that comes
// during the start-up of another static object.
const std::array<ToolRow, kToolCount>& Table()
{
    // A local static is initialised once even if several threads arrive together. The rows are
    // const afterwards, so reading them needs no lock.
    static const std::array<ToolRow, kToolCount> table = BuildTable();
    return table;
}

// Includes `last`, and adds nothing when `first` is greater. Every integer in between is added
// without a check that it has a row.
void AppendRange(std::vector<int32_t>& list, ToolID first, ToolID last)
{
    for (ToolID tool = first; tool <= last; ++tool)
        list.push_back(tool);
}

} // namespace

// A view of the shared table, not a copy; it stays valid until static objects are destroyed at
// exit.
std::span<const ToolRow> ToolTable() { return Table(); }

// A binary search by id. The result points into the shared table, so the caller must not free it;
// an id without a row gives null, which LayOutToolPalette skips.
const ToolRow* FindToolRow(ToolID tool)
{
    const auto& table = Table();
    // Finds the first row whose id is not below `tool`, which is correct only while the rows
    // ascend.
    const auto it = std::lower_bound(table.begin(), table.end(), tool,
                                     [](const ToolRow& row, ToolID value) { return row.tool < value; });
    // For an unknown id the search stops at the next greater row or at the end, so the end is
    // ruled out before the row is read and its id compared.
    return it != table.end() && it->tool == tool ? &*it : nullptr;
}

// Derives the name of a lit image: beamtool.png becomes beamtoolon.png.
std::string InsertOnBeforeExtension(const std::string& image)
{
    // The last dot counts, so a.b.png becomes a.bon.png.
    const size_t dot = image.rfind('.');
    // Without an extension the suffix simply goes at the end.
    if (dot == std::string::npos)
        return image + "on";
    return image.substr(0, dot) + "on" + image.substr(dot);
}

// Returns the normal image first and the lit one second. For the stem tool that matches the
// preference the two are swapped, so it looks lit at rest. With preference 1 that is stem down and
// stem up keeps its table images; with 0 it is the reverse.
std::pair<std::string, std::string> ToolImagesForStemPreference(const ToolRow& row, int stemPreference)
{
    // Any stored value but "down" reads as "up".
    const bool down = stemPreference == 1;
    // These literals repeat the names of the stem rows, so renaming an image there means renaming
    // it here and in the next case too.
    if (row.tool == kToolStemUp && !down)
        return {"stemuptoolon.png", "stemuptool.png"};
    if (row.tool == kToolStemDown && down)
        return {"stemdowntoolon.png", "stemdowntool.png"};
    // Reached by the stem tool that is not preferred and by all tools other than the stems.
    return {row.image, row.onImage};
}

// Lists each image file once, plain before lit within a row, in table order. The seven chords
// together add just chordtool1.png and chordtoolon.png.
std::vector<std::string> ToolImageNames()
{
    std::vector<std::string> names;
    // Only tells whether a name was met before; the vector keeps the order of first appearance,
    // which a set would sort away.
    std::set<std::string> seen;
    for (const ToolRow& row : Table())
        for (const std::string* name : {&row.image, &row.onImage})
            if (seen.insert(*name).second)
                names.push_back(*name);
    return names;
}

// Takes a key signature byte: 0 to 7 counts sharps, and 9 to 15 is one to seven flats. Keys run
// from seven sharps down to none and on to seven flats, major and minor alternating, so one
// accidental is a step of 2. Two sharps give kToolCMajor - 4, which is kToolDMajor.
ToolID MajorKeyToolForSignature(int32_t keySignature)
{
    // Each column of keys pairs a major key with its relative minor.
    if (Within(keySignature, 0, 7))
        return kToolCMajor - 2 * keySignature;
    // Byte 9 is one flat and lands on F major itself; byte 11, three flats, gives kToolFMajor + 4,
    // which is kToolEFlatMajor.
    if (Within(keySignature, 9, 15))
        return kToolFMajor + 2 * (keySignature - 9);
    // Byte 8 and values outside 0 to 15 have no key. Since 0 is also a key signature id, a caller
    // must test for it before using the result as a tool.
    return 0;
}

// Relies on each minor key's id following its relative major: byte 2 gives D major, and the next
// id is B minor.
ToolID MinorKeyToolForSignature(int32_t keySignature)
{
    const ToolID major = MajorKeyToolForSignature(keySignature);
    // The zero has to be caught before the addition, or a byte without a key would return 1, the
    // id of a key signature.
    return major ? major + 1 : 0;
}

// Goes one way, from the tool that applies to the tool that undoes. The undoing tools, the auto
// tools and everything else give 0.
ToolID ActionPartner(ToolID tool)
{
    switch (tool) {
    case kToolStemUp: return kToolStemDown;
    case kToolBeam: return kToolUnbeam;
    case kToolTie: return kToolUntie;
    case kToolSlur: return kToolUnslur;
    case kToolTriplet: return kToolUntriplet;
    case kToolTuplet: return kToolUntuplet;
    case kToolUpArrow: return kToolDownArrow;
    default: return 0;
    }
}

// The order is part of the result, because the layouts place buttons by position in the list. A
// set without a case here gives an empty list.
std::vector<int32_t> DefaultToolList(ToolSetID toolSet)
{
    std::vector<int32_t> list;
    switch (toolSet) {
    case kToolSetClef: AppendRange(list, kToolTrebleClef, kToolBaritoneCClef); break;
    // Both sets get signature bytes, with 8 left out. For the key set they stand for columns:
    // LayOutKeys turns each into a major and a minor key tool and adds the custom key by itself.
    case kToolSetKey:
    case kToolSetKeySignature:
        AppendRange(list, 0, 7);
        AppendRange(list, 9, 15);
        break;
    // One range spans quarters, eighths and halves; LayOutMeters sorts them into its three rows.
    case kToolSetMeter: AppendRange(list, kToolTwoFourMeter, kToolSixTwoMeter); break;
    // Listed row by row as NoteRowOf groups them. Each breve comes after the shorter values, so
    // LayOutNotesAndRests does not shift its rows for a leading breve.
    case kToolSetNoteRest:
        AppendRange(list, kToolWholeNote, kToolSixtyFourthNote);
        list.push_back(kToolBreveNote);
        AppendRange(list, kToolDottedWholeNote, kToolDottedThirtySecondNote);
        list.push_back(kToolDottedBreveNote);
        AppendRange(list, kToolWholeRest, kToolSixtyFourthRest);
        list.push_back(kToolBreveRest);
        AppendRange(list, kToolDottedWholeRest, kToolDottedThirtySecondRest);
        // These bring the dotted rest row to 6 + 3 = 9 tools, the most the layout keeps in a row,
        // so a tenth would be dropped. The double dot comes last because it hangs under the tool
        // before it and lowers whatever follows.
        list.insert(list.end(), {kToolSlash, kToolDottedBreveRest, kToolDoubleDot});
        break;
    case kToolSetBarline: AppendRange(list, kToolSingleBar, kToolAutobar); break;
    // The ranges are those LayOutSymbols accepts; an id outside them would be listed but get no
    // button.
    case kToolSetMiscSymbol:
        AppendRange(list, kToolSegno, kToolTempoChange);
        AppendRange(list, kToolDynamicPP, kToolDynamicFF);
        AppendRange(list, kToolDynamicSF, kToolDynamicFZ);
        break;
    case kToolSetAccidentals: AppendRange(list, kToolNoAccidental, kToolDoubleFlat); break;
    case kToolSetAction:
        // LayOutActions takes the entry after each applying tool as its partner without calling
        // ActionPartner, so the pairs must stay adjacent and agree with it. An auto tool must
        // directly follow its pair: stem up, stem down, autostem.
        list = {kToolStemUp, kToolStemDown, kToolAutostem, kToolBeam,    kToolUnbeam,    kToolAutobeam,
                kToolTie,    kToolUntie,    kToolSlur,     kToolUnslur,  kToolTriplet,   kToolUntriplet,
                kToolTuplet, kToolUntuplet, kToolUpArrow,  kToolDownArrow};
        break;
    case kToolSetArticulation: AppendRange(list, kToolStaccato, kToolNoArticulation); break;
    case kToolSetChord:
        // The seven chords must come first: LayOutChords gives the first seven entries chord names
        // by position and puts the rest in the second row as alter tools.
        AppendRange(list, kToolChordI, kToolChordVII);
        list.insert(list.end(), {kToolChordType, kToolChordRoot, kToolChordPattern, kToolChordPitches});
        break;
    case kToolSetKeyBuilding: list = {kToolSharpSymbol, kToolFlatSymbol}; break;
    default: break;
    }
    return list;
}

} // namespace CantavoCore
