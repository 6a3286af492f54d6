#include "files/song/LegacySongReader.h"

namespace CantavoCore {

SongReadOutcome ReadLegacySongFile(Song& /*song*/, const std::vector<uint8_t>& /*data*/)
{
    return SongReadOutcome::NotAvailable();
}

} // namespace CantavoCore
