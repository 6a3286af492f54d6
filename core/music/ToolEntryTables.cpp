/*
 * Works out the key or meter of a tool from its distance to the first tool of its range. This
 * relies on consecutive tool numbers: key tools alternate major and minor, two to each signature,
 * and meter tools follow the order of the table. Renumbering or reordering tools therefore changes
 * what they enter.
 */
#include "core/music/ToolEntryTables.h"

namespace CantavoCore {

namespace {

constexpr uint8_t kMajorScale = 1;
constexpr uint8_t kMinorScale = 3;
constexpr ToolID kFirstSharpKeyTool = 687; // 7 sharps major, then minor, down to no sharps
constexpr ToolID kLastSharpKeyTool = 702;
constexpr ToolID kFirstFlatKeyTool = 703;  // 1 flat major, then minor, up to 7 flats
constexpr ToolID kLastFlatKeyTool = 716;
// The glyph stands in the numerator's place, so the beat count of such a meter must come from the
// third field.
constexpr uint8_t kCommonTimeGlyph = 148;
constexpr uint8_t kCutTimeGlyph = 149;

// Numerator (or glyph), denominator, beats per measure, beat value in 64ths,
// for the meter tools in order from 668.
constexpr MeterDefinition kMeters[] = {
    {2, 4, 2, 16},  {3, 4, 3, 16}, {4, 4, 4, 16}, {kCommonTimeGlyph, 4, 4, 16}, {5, 4, 5, 16},
    {6, 4, 6, 16},  {7, 4, 7, 16}, {3, 8, 1, 24}, {4, 8, 4, 8},                 {5, 8, 5, 8},
    {6, 8, 2, 24},  {7, 8, 7, 8},  {9, 8, 3, 24}, {12, 8, 4, 24},               {2, 2, 2, 32},
    {kCutTimeGlyph, 2, 2, 32},     {3, 2, 3, 32}, {4, 2, 4, 32},                {6, 2, 6, 32},
};
// Ties the table to the tool range; a missing row would let the last tool read past the end.
static_assert(sizeof(kMeters) / sizeof(kMeters[0]) == kToolSixTwoMeter - kToolTwoFourMeter + 1);

} // namespace

KeyDefinition KeyForTool(ToolID tool)
{
    KeyDefinition key;
    key.scale = kMajorScale;
    key.keySignature = 0;
    if (tool >= kFirstSharpKeyTool && tool <= kLastSharpKeyTool) {
        const int step = tool - kFirstSharpKeyTool;
        key.scale = step % 2 == 0 ? kMajorScale : kMinorScale;
        // Tool 690 is step 3: minor, with 7 - 1 = 6 sharps.
        key.keySignature = static_cast<uint8_t>(7 - step / 2);
    } else if (tool >= kFirstFlatKeyTool && tool <= kLastFlatKeyTool) {
        const int step = tool - kFirstFlatKeyTool;
        key.scale = step % 2 == 0 ? kMajorScale : kMinorScale;
        // Flat signatures run from 9 for one flat to 15 for seven: tool 716 is step 13, giving 9 +
        // 6.
        key.keySignature = static_cast<uint8_t>(9 + step / 2);
    } else if (tool == kToolCustomKey) {
        key.scale = 0;
        key.keySignature = kCustomKeySignature;
    }
    return key;
}

std::optional<MeterDefinition> MeterForTool(ToolID tool)
{
    if (tool < kToolTwoFourMeter || tool > kToolSixTwoMeter)
        return std::nullopt;
    // Tool 675 reads row 7, which is 3/8 counted as one beat of 24 sixty-fourths.
    return kMeters[tool - kToolTwoFourMeter];
}

} // namespace CantavoCore
