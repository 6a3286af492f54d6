#pragma once
// What a palette tool stands for: the clef, key, meter, accidental or
// articulation it gives. Both a tool applied to the selection and a tool
// clicked into the score read these tables.

#include "core/music/ClefDefinition.h"
#include "core/music/KeyDefinition.h"
#include "core/music/MeterDefinition.h"
#include "core/music/ToolID.h"

#include <cstdint>
#include <optional>

// The clef of the clef tools 647 to 657; none for any other tool.
std::optional<ClefDefinition> ClefForTool(ToolID tool);

// The key of the key tools 687 to 716 (major or minor) and 747 (the custom
// key, scale 0); C major for any other tool. Custom fields are zero.
KeyDefinition KeyForTool(ToolID tool);

// The meter of the meter tools 668 to 686; none for any other tool.
std::optional<MeterDefinition> MeterForTool(ToolID tool);

// The accidental an accidental tool gives a note: 0 none (556), 1 natural,
// 2 sharp, 3 flat, 4 double sharp, 5 double flat (557 to 561); 0 for any
// other tool.
int32_t AccidentalForTool(ToolID tool);

// The articulation flags of the articulation tools: 256 staccato, 512
// tenuto, 1024 accent, 2048 wedge; 0 for 566 (none) and any other tool.
uint32_t ArticulationForTool(ToolID tool);

// The note values of the note palette: whole to sixty-fourth, dotted whole
// to dotted thirty-second, breve and dotted breve.
bool IsNoteValueTool(ToolID tool);
