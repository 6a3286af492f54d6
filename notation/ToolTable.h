#pragma once
// The tool table: for each of the 179 tools its name, its tool set, the
// English key of its tooltip, its two button images and the size and
// behaviour of its button. The tool button reads it when it is given its
// tool id; everything else passes tool ids around as plain integers.

#include "core/music/ToolID.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace CantavoCore {

// How a tool's button draws its on image.
enum ToolButtonBehaviour : uint8_t {
    kLatchingButton = 1,  // while its state is on, and while pressed
    kMomentaryButton = 5, // only while pressed
};

struct ToolRow {
    ToolID tool;
    const char* name; // the enumerator that stands for the value
    ToolSetID toolSet;
    const char* tooltipKey; // English text, looked up in the strings table
    std::string image;      // shown while the button is off
    std::string onImage;    // shown while it is on or pressed
    int width;
    int height;
    ToolButtonBehaviour behaviour;
    // Both images stretch to the wide button with 8 points kept at each edge.
    bool capInsets;
};

inline constexpr int kToolCount = 179;
inline constexpr double kToolImageCapInset = 8;

// Every row, in ascending tool id.
std::span<const ToolRow> ToolTable();
// The row of a tool; null for a value that is no tool (8, 926, anything out of range ...).
const ToolRow* FindToolRow(ToolID tool);
inline bool IsTool(ToolID tool) { return FindToolRow(tool) != nullptr; }

// "beamtool.png" gives "beamtoolon.png": "on" before the extension.
std::string InsertOnBeforeExtension(const std::string& image);

// The stem tools' images swap with the stem preference (-1 up, 1 down): the
// tool of the preferred direction looks lit while off. Other tools keep
// their row's pair. Result: {normal image, on image}.
std::pair<std::string, std::string> ToolImagesForStemPreference(const ToolRow& row, int stemPreference);

// Every image file name the tool buttons ask for, each once.
std::vector<std::string> ToolImageNames();

// Key signature byte (0-7 sharps, 9-15 flats) to its major and minor key
// tools; 0 for a byte that is no key signature.
ToolID MajorKeyToolForSignature(int32_t keySignature);
ToolID MinorKeyToolForSignature(int32_t keySignature);

// The undoing partner of an action tool (beam and unbeam ...), 0 when none.
ToolID ActionPartner(ToolID tool);

// A tool list for a palette whose activity lists none: every tool of the
// set in the order the palette lays it out (key signature bytes for the key
// and key signature sets, pairs with their auto tools for the action set).
std::vector<int32_t> DefaultToolList(ToolSetID toolSet);

} // namespace CantavoCore
