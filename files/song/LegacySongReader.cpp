#include "files/song/LegacySongReader.h"

#include "files/song/SongChunks.h"
#include "framework/bytes/BoundedReader.h"

namespace CantavoCore {

bool IsLegacySongData(const std::vector<uint8_t>& data)
{
    const BoundedReader in(data.data(), data.size());
    const int16_t headerLength = in.S16At(4);
    const uint16_t version = in.U16At(6);
    if (in.HasAt(4, 4) && headerLength >= 1 && headerLength <= 120 && version >= 0x2001 && version <= 0x2093)
        return true;
    const uint32_t signature = in.U32At(58);
    return in.HasAt(58, 4) && (signature == kTagLegacySong || signature == kTagLegacySongReversed);
}

SongReadOutcome ReadLegacySongFile(Song& /*song*/, const std::vector<uint8_t>& /*data*/)
{
    return SongReadOutcome::NotAvailable();
}

} // namespace CantavoCore
