#include "files/export/MusicXMLExport.h"

namespace CantavoCore {

std::vector<uint8_t> ExportMusicXMLFile(Song& /*song*/)
{
    return {};
}

} // namespace CantavoCore
