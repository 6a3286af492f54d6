#include "files/import/MIDIImport.h"

namespace CantavoCore {

SongReadOutcome ImportMIDIData(Song& /*song*/, const std::vector<uint8_t>& /*data*/)
{
    return SongReadOutcome::NotAvailable();
}

} // namespace CantavoCore
