/*
 * Translates a tool into the clef, key, meter, accidental or articulation it enters, and
 * recognises the note value tools. Most answers come from subtracting the first tool of a range,
 * so they hold only while the tool numbers stay consecutive and in order. A tool outside the range
 * gives no value, 0 or the plain major key, depending on the function.
 */
#include "core/music/ToolValues.h"

#include <iterator>

namespace {

// The key tools come in major and relative minor pairs from seven sharps
// down to none, then from one flat to seven flats.
constexpr ToolID kFirstSharpKeyTool = kToolCSharpMajor;
constexpr ToolID kLastSharpKeyTool = kToolAMinor;
constexpr ToolID kFirstFlatKeyTool = kToolFMajor;
constexpr ToolID kLastFlatKeyTool = kToolAFlatMinor;
constexpr uint8_t kMajorScale = 1;
constexpr uint8_t kMinorScale = 3;

// The CantavoCore function of the same name reads its own copy of these rows in
// ToolEntryTables.cpp, so a change here does not reach it.
constexpr MeterDefinition kMeterTable[] = {
    {2, 4, 2, 16},   {3, 4, 3, 16}, {4, 4, 4, 16}, {kCommonTimeGlyph, 4, 4, 16}, {5, 4, 5, 16},
    {6, 4, 6, 16},   {7, 4, 7, 16}, {3, 8, 1, 24}, {4, 8, 4, 8},                  {5, 8, 5, 8},
    {6, 8, 2, 24},   {7, 8, 7, 8},  {9, 8, 3, 24}, {12, 8, 4, 24},                {2, 2, 2, 32},
    {kCutTimeGlyph, 2, 2, 32}, {3, 2, 3, 32}, {4, 2, 4, 32}, {6, 2, 6, 32},
};
static_assert(std::size(kMeterTable) == kToolSixTwoMeter - kToolTwoFourMeter + 1);

} // namespace

std::optional<ClefDefinition> ClefForTool(ToolID tool)
{
    if (tool < kToolTrebleClef || tool > kToolBaritoneCClef)
        return std::nullopt;
    // The clef tools stand in clef number order.
    return ClefDefinitionForNumber(tool - kToolTrebleClef + kClefTreble);
}

KeyDefinition KeyForTool(ToolID tool)
{
    if (tool == kToolCustomKey)
        return KeyDefinition{0, kCustomKeySignature, 0, 0};
    // Counted from the first sharp tool for the flat tools too, which works because the first flat
    // tool lies an even distance, 16, after it. For tools outside both ranges the value goes
    // unused.
    const bool minor = (tool - kFirstSharpKeyTool) % 2 == 1;
    if (tool >= kFirstSharpKeyTool && tool <= kLastSharpKeyTool) {
        // The fifth tool after the first gives 7 - 5 / 2 = 5 sharps, in minor.
        const int sharps = 7 - (tool - kFirstSharpKeyTool) / 2;
        return KeyDefinition{minor ? kMinorScale : kMajorScale, static_cast<uint8_t>(sharps), 0, 0};
    }
    if (tool >= kFirstFlatKeyTool && tool <= kLastFlatKeyTool) {
        // Both tools of a pair share a count: distances 0 and 1 give one flat, 12 and 13 give
        // seven.
        const int flats = 1 + (tool - kFirstFlatKeyTool) / 2;
        return KeyDefinition{minor ? kMinorScale : kMajorScale, static_cast<uint8_t>(kKeySignatureFlats + flats), 0, 0};
    }
    return KeyDefinition{kMajorScale, 0, 0, 0};
}

std::optional<MeterDefinition> MeterForTool(ToolID tool)
{
    if (tool < kToolTwoFourMeter || tool > kToolSixTwoMeter)
        return std::nullopt;
    return kMeterTable[tool - kToolTwoFourMeter];
}

// 0 is the answer both for the no-accidental tool and for a tool of another kind, so callers
// cannot tell these apart by the result.
int32_t AccidentalForTool(ToolID tool)
{
    if (tool < kToolNoAccidental || tool > kToolDoubleFlat)
        return 0;
    return tool - kToolNoAccidental;
}

// Each articulation is a separate bit, 8 to 11, so several can be held in one word; 0 means the
// tool is not one of these.
uint32_t ArticulationForTool(ToolID tool)
{
    switch (tool) {
    case kToolStaccato:
        return 256;
    case kToolTenuto:
        return 512;
    case kToolAccent:
        return 1024;
    case kToolWedge:
        return 2048;
    default:
        return 0;
    }
}

bool IsNoteValueTool(ToolID tool)
{
    // The breve tools are tested singly, apart from the two ranges. The dotted range ends at the
    // thirty-second, one value earlier than the undotted one.
    return (tool >= kToolWholeNote && tool <= kToolSixtyFourthNote)
        || (tool >= kToolDottedWholeNote && tool <= kToolDottedThirtySecondNote) || tool == kToolBreveNote
        || tool == kToolDottedBreveNote;
}
