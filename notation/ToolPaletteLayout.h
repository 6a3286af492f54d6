#pragma once
// Where a tool palette puts its tool buttons, its help line and how large it
// is, by the rules of its tool set. Plain data: the palette widget makes one
// tool button per placement.

#include "core/music/ToolID.h"
#include "platform/graphics/Types.h"

#include <optional>
#include <string>
#include <vector>

namespace CantavoCore {

class Activity;

struct ToolPlacement {
    ToolID tool = 0;
    // The tool button's frame in the palette's flipped coordinates; its image
    // button has the table's size at the frame's top left corner.
    Platform::CGRect frame;
    bool enabled = true;
    std::string title; // UTF-8, empty for none
};

struct PaletteHelpLine {
    Platform::CGRect frame;
    std::string text;
    double fontSize = 12;
    bool bold = false;
    int32_t tag = 0; // the label view's tag, 0 for none
};

struct ToolPaletteLayout {
    std::vector<ToolPlacement> tools;
    std::optional<PaletteHelpLine> help;
    double width = 50;
    double height = 105;
};

// The palette's empty size, and the margin it keeps around its buttons.
inline constexpr double kPaletteMinimumWidth = 50;
inline constexpr double kPaletteMinimumHeight = 105;
inline constexpr double kPaletteButtonMargin = 5;

// Lays out the tool list of a tool set. The activity (may be null) names the
// chord tools; without one the chord palette holds no tools. Whatever the
// rules of the set give, the palette is at least as large as the bounding
// box of its image buttons plus the margin, so every button can be reached.
ToolPaletteLayout LayOutToolPalette(const std::vector<int32_t>& toolList, ToolSetID toolSet,
                                    const Activity* activity);

} // namespace CantavoCore
