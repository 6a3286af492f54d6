#include "files/import/ABCImport.h"

namespace CantavoCore {

SongReadOutcome ImportABCFile(Song& /*song*/, const std::vector<uint8_t>& /*data*/)
{
    return SongReadOutcome::NotAvailable();
}

} // namespace CantavoCore
