#include "core/music/ClefDefinition.h"

namespace {

// Offsets by clef number (index 0 unused): the diatonic step on staff position 1.
constexpr int8_t kClefOffsets[kClefCount + 1] = {0, 14, 2, 8, 6, 12, 10, 7, 16, 4, 0, 4};

} // namespace

ClefDefinition ClefDefinitionForNumber(int number)
{
    if (number < 1 || number > kClefCount)
        return ClefDefinition{};
    return ClefDefinition{kClefOffsets[number], static_cast<uint8_t>(number)};
}
