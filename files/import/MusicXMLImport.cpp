#include "files/import/MusicXMLImport.h"

namespace CantavoCore {

SongReadOutcome ImportMusicXMLFile(Song& /*song*/, const std::vector<uint8_t>& /*data*/)
{
    return SongReadOutcome::NotAvailable();
}

} // namespace CantavoCore
