#include "files/song/SongFileReader.h"

namespace CantavoCore {

SongReadOutcome ReadSongFile(Song& /*song*/, const std::vector<uint8_t>& /*data*/, Activity* /*owner*/)
{
    return SongReadOutcome::NotAvailable();
}

} // namespace CantavoCore
