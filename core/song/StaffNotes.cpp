// Staff services that notes read.
#include "core/song/Song.h"
#include "core/song/Staff.h"

namespace CantavoCore {

int32_t Staff::GetSpacingValue() const
{
    return song ? song->noteSpacingMode : 258;
}

} // namespace CantavoCore
