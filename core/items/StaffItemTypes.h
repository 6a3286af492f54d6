#pragma once
// The value types that score items carry: the framework's geometry and the
// key, clef, meter and tuplet records of the music primitives.

#include "core/items/ClefDefinition.h"
#include "core/items/KeyDefinition.h"
#include "core/items/MeterDefinition.h"
#include "core/items/RhythmWord.h"
#include "framework/geometry/Geometry.h"
#include "platform/graphics/Types.h"
