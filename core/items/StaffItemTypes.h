#pragma once
// The value types that score items carry: the framework's geometry and the
// key, clef, meter and tuplet records of the music primitives.

#include "core/music/AccidentalTable.h"
#include "core/music/ClefDefinition.h"
#include "core/music/KeyDefinition.h"
#include "core/music/MeterDefinition.h"
#include "core/music/RhythmWord.h"
#include "framework/geometry/Geometry.h"
#include "platform/graphics/Types.h"
