#include "core/song/BeatTable.h"

#include <cstddef>

namespace CantavoCore {

namespace {
constexpr int kMaxBeatRecords = 32767;
}

BeatTable::BeatTable(Song* owner) : song(owner)
{
    EnsureBeats(0);
}

int BeatTable::EnsureBeats(int beat)
{
    if (beat < 0)
        beat = 0;
    int wanted = beat + 2;
    if (wanted > kMaxBeatRecords)
        wanted = kMaxBeatRecords;
    // New records are all zero but their width factor; the layout pass
    // gives them their positions.
    while (static_cast<int>(records.size()) < wanted)
        records.push_back(BeatRecord{});
    return static_cast<int>(records.size());
}

void BeatTable::SetBeatWidthFactor(int beat, int perMille)
{
    if (beat < 0 || beat + 1 >= kMaxBeatRecords)
        return;
    if (beat + 1 >= static_cast<int>(records.size()))
        EnsureBeats(beat);
    BeatRecord& record = records[beat];
    if (record.widthPerMille == perMille)
        return;
    record.widthPerMille = perMille;
    const int w = records[beat + 1].x - record.x;
    const int dx = static_cast<int>(static_cast<double>(perMille) / 1000.0 * w - w);
    if (dx == 0)
        return;
    for (std::size_t i = static_cast<std::size_t>(beat) + 1; i < records.size(); ++i)
        records[i].x += dx;
}

int BeatTable::GetBeatWidthFactor(int beat)
{
    if (beat < 0)
        return 1000;
    if (beat >= static_cast<int>(records.size()))
        EnsureBeats(beat);
    if (beat >= static_cast<int>(records.size()))
        return 1000;
    return records[beat].widthPerMille;
}

int BeatTable::GetBeatPosition(int beat) const
{
    if (beat < 1 || records.empty())
        return 0;
    const int last = static_cast<int>(records.size()) - 1;
    if (beat <= last)
        return records[beat].x;
    return records[last].x + defaultBeatWidth * (beat - last);
}

void BeatTable::SetBeatPosition(int beat, int x)
{
    if (beat < 0)
        return;
    EnsureBeats(beat);
    if (beat < static_cast<int>(records.size()))
        records[beat].x = x;
}

int BeatTable::GetBeatSystem(int beat) const
{
    if (beat < 1 || records.empty())
        return 0;
    const int last = static_cast<int>(records.size()) - 1;
    return static_cast<int>(records[beat <= last ? beat : last].systemIndex);
}

void BeatTable::SetBeatSystem(int system, int beat)
{
    if (beat < 1)
        beat = 1;
    EnsureBeats(beat);
    if (beat < static_cast<int>(records.size()))
        records[beat].systemIndex = static_cast<uint32_t>(system);
}

} // namespace CantavoCore
