#include "notation/ToolPaletteLayout.h"

#include "core/items/chords/ChordObject.h"
#include "core/song/RunningActivity.h"
#include "notation/ToolTable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace CantavoCore {

namespace {

constexpr const char* kSelectNoteFirst = "First select a note tool or note(s)";
constexpr const char* kTypicalChords =
    "Typical chords for this key. Chose one to enter, or modify selected chord root, type, etc.";
constexpr const char* kDoubleDotHelp = "Select the double-dot tool to substitute double dot for dot";
constexpr int32_t kHelpLineTag = 200;

bool Within(int32_t value, int32_t first, int32_t last) { return value >= first && value <= last; }

void Place(ToolPaletteLayout& layout, ToolID tool, double x, double y, double w, double h, bool enabled = true)
{
    layout.tools.push_back({tool, {{x, y}, {w, h}}, enabled, {}});
}

PaletteHelpLine BoldHelp(double x, double width, const char* text)
{
    return {{{x, 5}, {width, 30}}, text, 13, true, kHelpLineTag};
}

// Clefs: six to a row, and the seventh and later tools all in the second.
void LayOutClefs(ToolPaletteLayout& layout, const std::vector<int32_t>& list)
{
    double x = 5, y = 40;
    int placed = 0;
    for (int32_t tool : list) {
        if (placed == 6) {
            x = 5;
            y += 65;
        }
        Place(layout, tool, x, y, 40, 60);
        layout.width = std::max(layout.width, x + 45);
        layout.height = std::max(layout.height, y + 65);
        x += 45;
        ++placed;
    }
}

// Keys: a column per key signature byte, its major key over its relative
// minor; the sharp side on top, the flat side below and one column right,
// and the custom key after the flat side.
void LayOutKeys(ToolPaletteLayout& layout, const std::vector<int32_t>& list)
{
    int sharpColumns = 0, flatColumns = 0;
    for (int32_t byte : list) {
        if (Within(byte, 0, 7)) {
            const double x = 5 + 49 * sharpColumns++;
            if (byte != 0)
                Place(layout, byte, x, 5, 44, 44, false);
            Place(layout, MajorKeyToolForSignature(byte), x, 54, 44, 44);
            Place(layout, MinorKeyToolForSignature(byte), x, 103, 44, 44);
            layout.height = std::max(layout.height, 152.0);
        } else if (Within(byte, 9, 15)) {
            const double x = 54 + 49 * flatColumns++;
            Place(layout, byte, x, 152, 44, 44, false);
            Place(layout, MajorKeyToolForSignature(byte), x, 201, 44, 44);
            Place(layout, MinorKeyToolForSignature(byte), x, 250, 44, 44);
            layout.height = 299;
        }
    }
    const double x = 54 + 49 * flatColumns;
    Place(layout, kToolCustomKey, x, 201, 44, 93);
    layout.width = x + 49;
}

// Meters: duple and quadruple quarters, eighths, then halves, a row each.
void LayOutMeters(ToolPaletteLayout& layout, const std::vector<int32_t>& list)
{
    layout.height = 235;
    std::array<double, 3> x = {5, 5, 5};
    for (int32_t tool : list) {
        int row;
        if (Within(tool, kToolTwoFourMeter, kToolSevenFourMeter))
            row = 0;
        else if (Within(tool, kToolThreeEightMeter, kToolTwelveEightMeter))
            row = 1;
        else if (Within(tool, kToolTwoTwoMeter, kToolSixTwoMeter))
            row = 2;
        else
            continue;
        Place(layout, tool, x[row], 40 + 65 * row, 40, 60);
        layout.width = std::max(layout.width, x[row] + 45);
        x[row] += 45;
    }
}

int NoteRowOf(int32_t tool)
{
    if (Within(tool, kToolWholeNote, kToolSixtyFourthNote) || tool == kToolBreveNote)
        return 0;
    if (Within(tool, kToolDottedWholeNote, kToolDottedThirtySecondNote) || tool == kToolDottedBreveNote)
        return 1;
    if (Within(tool, kToolWholeRest, kToolSixtyFourthRest) || tool == kToolBreveRest)
        return 2;
    if (Within(tool, kToolDottedWholeRest, kToolDottedThirtySecondRest) || tool == kToolSlash ||
        tool == kToolDottedBreveRest || tool == kToolDoubleDot)
        return 3;
    return -1;
}

// Notes and rests: plain notes, dotted notes, plain rests, dotted rests; an
// empty row gives its place to the next. With the breve first, whole values
// stand one column right, under the whole note. The double dot hangs under
// the tool before it, and its help line under it.
void LayOutNotesAndRests(ToolPaletteLayout& layout, const std::vector<int32_t>& list)
{
    constexpr size_t kRowLength = 9;
    std::array<std::vector<int32_t>, 4> rows;
    for (int32_t tool : list) {
        const int row = NoteRowOf(tool);
        if (row >= 0 && rows[static_cast<size_t>(row)].size() < kRowLength)
            rows[static_cast<size_t>(row)].push_back(tool);
    }
    std::array<double, 4> y{};
    y[0] = 40;
    y[1] = 105;
    y[2] = rows[1].empty() ? 105 : 170;
    y[3] = rows[2].empty() ? y[2] : y[2] + 65;
    const bool breveFirst = !rows[0].empty() && rows[0].front() == kToolBreveNote;
    constexpr std::array<int32_t, 4> kWholeValue = {0, kToolDottedWholeNote, kToolWholeRest, kToolDottedWholeRest};

    double lowestLine = -1;
    std::optional<double> doubleDotLine;
    double rowFourNextX = 5;
    for (size_t r = 0; r < rows.size(); ++r) {
        const double startX = r > 0 && breveFirst && !rows[r].empty() && rows[r].front() == kWholeValue[r] ? 50 : 5;
        double x = startX;
        double line = y[r];
        for (int32_t tool : rows[r]) {
            if (tool == kToolDoubleDot) {
                // Under the tool before it; the rest of the row follows on the lowered line.
                x = x > startX ? x - 45 : startX;
                line += 40;
                doubleDotLine = line;
            }
            Place(layout, tool, x, line, 40, 60);
            lowestLine = std::max(lowestLine, line);
            x += 45;
        }
        layout.width = std::max(layout.width, x);
        if (r == 3)
            rowFourNextX = x;
    }
    if (lowestLine >= 0)
        layout.height = std::max(layout.height, lowestLine + 65);
    if (doubleDotLine)
        layout.help = PaletteHelpLine{{{5, *doubleDotLine + 30}, {rowFourNextX, 30}}, kDoubleDotHelp, 12, false, 0};
}

// One row at y 40 of every listed id, `step` apart.
void LayOutRow(ToolPaletteLayout& layout, const std::vector<int32_t>& list, double step)
{
    double x = 5;
    for (int32_t tool : list) {
        Place(layout, tool, x, 40, 40, 60);
        x += step;
    }
    layout.width = std::max(layout.width, x);
}

// Accidentals, articulations and the key building symbols: one low row,
// under a help line where there is one.
void LayOutModifierRow(ToolPaletteLayout& layout, const std::vector<int32_t>& list,
                       std::optional<PaletteHelpLine> help)
{
    layout.help = std::move(help);
    LayOutRow(layout, list, 49);
    layout.height = 89;
}

// Symbols: signs over the staff, wide spans and the tempo change, dynamics.
void LayOutSymbols(ToolPaletteLayout& layout, const std::vector<int32_t>& list)
{
    layout.height = 215;
    double x1 = 5, x2 = 5, x3 = 5;
    for (int32_t tool : list) {
        if (Within(tool, kToolSegno, kToolArpeggiate)) {
            Place(layout, tool, x1, 40, 40, 60);
            x1 += 45;
        } else if (Within(tool, kToolFirstEnding, kToolTempoChange)) {
            Place(layout, tool, x2, 95, 85, 60);
            x2 += 90;
        } else if (Within(tool, kToolDynamicPP, kToolDynamicFF) || Within(tool, kToolDynamicSF, kToolDynamicFZ)) {
            Place(layout, tool, x3, 150, 85, 60);
            x3 += 45;
        }
    }
    layout.width = std::max({layout.width, x1, x3});
}

// Actions: each tool over its undoing partner, the auto tools under stems and beams.
void LayOutActions(ToolPaletteLayout& layout, const std::vector<int32_t>& list)
{
    double x = 5;
    bool autoPlaced = false;
    size_t i = 0;
    while (i < list.size()) {
        const int32_t first = list[i];
        const bool startsPair = Within(first, kToolStemUp, kToolTuplet) || first == kToolUpArrow;
        if (!startsPair) {
            ++i;
            continue;
        }
        Place(layout, first, x, 40, 40, 60);
        ++i;
        // A list that ends inside a pair has no partner and no auto tool.
        if (i < list.size()) {
            const int32_t partner = list[i++];
            Place(layout, partner, x, 105, 40, 60);
            int32_t autoTool = 0;
            if (first == kToolStemUp && i < list.size() && list[i] == kToolAutostem)
                autoTool = list[i++];
            else if (first == kToolBeam && i < list.size() && list[i] == kToolAutobeam)
                autoTool = list[i++];
            if ((autoTool == kToolAutostem && partner == kToolStemDown) ||
                (autoTool == kToolAutobeam && partner == kToolUnbeam)) {
                Place(layout, autoTool, x, 170, 40, 60);
                autoPlaced = true;
            }
        }
        x += 45;
    }
    layout.width = std::max(layout.width, x);
    layout.height = autoPlaced ? 235 : 170;
}

// Chords: the seven typical chords of the key by name, then the alter tools.
void LayOutChords(ToolPaletteLayout& layout, const std::vector<int32_t>& list, const Activity* activity)
{
    layout.help = BoldHelp(43, 656, kTypicalChords);
    if (!activity)
        return;
    const size_t firstRow = std::min<size_t>(list.size(), 7);
    for (size_t i = 0; i < firstRow; ++i) {
        Place(layout, list[i], 5 + 93 * static_cast<double>(i), 40, 88, 44);
        if (const ChordObject* chord = RunningActivity::PaletteChord(*activity, static_cast<int32_t>(i)))
            layout.tools.back().title = chord->GetDisplayName();
    }
    layout.width = std::max(layout.width, 5 + 93 * static_cast<double>(firstRow));
    for (size_t i = firstRow; i < list.size(); ++i) {
        Place(layout, list[i], 6 + 162 * static_cast<double>(i - firstRow), 89, 157, 44);
        switch (list[i]) {
        case kToolChordType: layout.tools.back().title = "type"; break;
        case kToolChordRoot: layout.tools.back().title = "root"; break;
        case kToolChordPattern: layout.tools.back().title = "play pattern"; break;
        case kToolChordPitches: layout.tools.back().title = "customize"; break;
        default: break;
        }
    }
    layout.height = 138;
}

// Key signatures: sharps over flats, column by column.
void LayOutKeySignatures(ToolPaletteLayout& layout, const std::vector<int32_t>& list)
{
    layout.height = 120;
    std::vector<int32_t> sharps, flats;
    for (int32_t byte : list) {
        if (Within(byte, 0, 7))
            sharps.push_back(byte);
        else if (Within(byte, 9, 15))
            flats.push_back(byte);
    }
    double x = 30;
    for (size_t i = 0; i < sharps.size(); ++i) {
        Place(layout, sharps[i], x, 20, 44, 44);
        Place(layout, i < flats.size() ? flats[i] : kToolKeySignatureNoSharps, x, 69, 44, 44);
        x += 49;
    }
    layout.width = std::max(layout.width, x);
}

} // namespace

ToolPaletteLayout LayOutToolPalette(const std::vector<int32_t>& list, ToolSetID toolSet, const Activity* activity)
{
    ToolPaletteLayout layout;
    layout.width = kPaletteMinimumWidth;
    layout.height = kPaletteMinimumHeight;
    switch (toolSet) {
    case kToolSetClef: LayOutClefs(layout, list); break;
    case kToolSetKey: LayOutKeys(layout, list); break;
    case kToolSetMeter: LayOutMeters(layout, list); break;
    case kToolSetNoteRest: LayOutNotesAndRests(layout, list); break;
    case kToolSetBarline: LayOutRow(layout, list, 45); break;
    case kToolSetMiscSymbol: LayOutSymbols(layout, list); break;
    case kToolSetAccidentals: LayOutModifierRow(layout, list, BoldHelp(43, 300, kSelectNoteFirst)); break;
    case kToolSetAction: LayOutActions(layout, list); break;
    case kToolSetArticulation: LayOutModifierRow(layout, list, BoldHelp(23, 300, kSelectNoteFirst)); break;
    case kToolSetChord: LayOutChords(layout, list, activity); break;
    case kToolSetKeySignature: LayOutKeySignatures(layout, list); break;
    case kToolSetKeyBuilding: LayOutModifierRow(layout, list, std::nullopt); break;
    default: break; // text and labels hold no tools
    }
    // Every button stays inside the palette, whatever the rules above gave.
    for (const ToolPlacement& placement : layout.tools) {
        if (const ToolRow* row = FindToolRow(placement.tool)) {
            layout.width = std::max(layout.width, placement.frame.origin.x + row->width + kPaletteButtonMargin);
            layout.height = std::max(layout.height, placement.frame.origin.y + row->height + kPaletteButtonMargin);
        }
    }
    layout.width = std::ceil(layout.width);
    layout.height = std::ceil(layout.height);
    return layout;
}

} // namespace CantavoCore
