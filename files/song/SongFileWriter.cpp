#include "files/song/SongFileWriter.h"

namespace CantavoCore {

std::vector<uint8_t> WriteSongFile(Song& /*song*/)
{
    return {};
}

} // namespace CantavoCore
