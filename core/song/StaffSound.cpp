// How a staff sounds. Every change marks the song changed, so that the
// play record is built again before the next playback.

#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>

namespace CantavoCore {

void Staff::SetInstrument(uint32_t newInstrument)
{
    instrument = static_cast<int32_t>(newInstrument);
    if (song)
        song->MarkChanged();
}

void Staff::SetVolume(uint32_t newVolume)
{
    volume = static_cast<int32_t>(newVolume);
    if (song)
        song->MarkChanged();
}

void Staff::SetSoundOn(bool on)
{
    if ((soundOn != 0) == on)
        return;
    soundOn = on ? 1 : 0;
    if (song)
        song->MarkChanged();
}

Staff* Staff::GetFollowingStaff() const
{
    if (!song)
        return nullptr;
    const auto at = std::find(song->staves.begin(), song->staves.end(), this);
    return at == song->staves.end() || at + 1 == song->staves.end() ? nullptr : *(at + 1);
}

int32_t Staff::GetTotalDurationTicks() const
{
    int32_t total = 0;
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        total += item->GetDurationTicks();
    return total;
}

} // namespace CantavoCore
