#pragma once
// The song's table of beats: per beat its horizontal position and width
// factor, and the system it lies on. Record 0 stands just before beat 1;
// beat numbers index records directly and the table grows on demand.

#include <cstdint>
#include <vector>

namespace CantavoCore {

class Song;

struct BeatRecord {
    uint8_t beatInMeasure = 0;
    uint8_t beatsPerMeasure = 0;
    uint16_t flags = 0;
    int32_t x = 0;
    int16_t tempoPeriod = 0;
    int16_t beatValue = 0;
    uint32_t startMs = 0;
    uint32_t startTick = 0;
    int16_t leadInWidth = 0;
    uint32_t systemIndex = 0;
    int32_t widthPerMille = 1000;
    int32_t extraSpace = 0;
    int32_t clefSpace = 0;
    int32_t meterSpace = 0;
    int32_t keySpace = 0;
};

class BeatTable {
public:
    explicit BeatTable(Song* owner);

    int16_t defaultBeatWidth = 35;
    Song* song = nullptr;
    std::vector<BeatRecord> records;

    // Appends records until the table holds beat + 2; returns the count.
    int EnsureBeats(int beat);
    // Stores the factor; when it changes, the later beats shift by the
    // change of this beat's width (which may already hold a factor).
    void SetBeatWidthFactor(int beat, int perMille);
    int GetBeatWidthFactor(int beat);
    // 0 below beat 1; past the end extrapolated by the default width.
    int GetBeatPosition(int beat) const;
    // Stores a beat's position (the layout pass places beats).
    void SetBeatPosition(int beat, int x);
    int GetBeatSystem(int beat) const;
    void SetBeatSystem(int system, int beat);
};

} // namespace CantavoCore
