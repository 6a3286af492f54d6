#pragma once
// What the key and meter tools enter: the key signature of each key tool and
// the time signature of each meter tool. A click in the score with one of
// these tools and a tool applied to the selection read the same tables.

#include "core/music/KeyDefinition.h"
#include "core/music/MeterDefinition.h"
#include "core/music/ToolID.h"

#include <optional>

namespace CantavoCore {

// The key a key tool enters; C major (scale 1, no sharps or flats) for any
// tool that is not a key tool. The custom key tool gives scale 0 and the
// custom signature byte; its letters and tonic are set elsewhere.
KeyDefinition KeyForTool(ToolID tool);

// The meter a meter tool (668 to 686) enters; none for any other tool.
std::optional<MeterDefinition> MeterForTool(ToolID tool);

} // namespace CantavoCore
