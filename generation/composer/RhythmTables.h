#pragma once
// The rhythm generator's pattern tables: 16 patterns of 4 entries each (only
// patterns 0 to 14 are chosen), picked by the rhythm setting, the triplet
// choice and the meter's beat. The tables are written in a compact notation
// and read into entries on first use.

#include <cstdint>
#include <vector>

namespace CantavoCore {

struct RhythmEntry {
    // Bits 0-2 the duration type (1 whole to 5 sixteenth), 0x20 a note or
    // 0xB0 a rest, 0x2000 dotted; 0 for no entry.
    uint16_t code = 0;
    // 0, or the tuplet ratio: low byte the multiplier, high byte the divisor.
    uint16_t tupletWord = 0;
    // Item flags the created item takes: tuplet start and end, tied forward.
    uint32_t flags = 0;

    bool IsRest() const { return (code & 0xF0) == 0xB0; }
    // The entry's length in sixty-fourths (tuplets rounded down) and ticks.
    int SixtyFourths() const;
    int Ticks() const;
};

struct RhythmTable {
    static constexpr int kPatterns = 16;
    static constexpr int kEntries = 4;
    // Only the first 15 patterns are ever chosen.
    static constexpr int kChosenPatterns = 15;
    int key = 0;
    // 0 for any beat; 12 or 48 for the compound tables kept per beat.
    int beat = 0;
    RhythmEntry patterns[kPatterns][kEntries] = {};
    // Random rests apply to the tables of plain note values only; the others
    // carry their rests written in.
    bool IsNoteValueTable() const { return key < 0x4000 && key != 501; }
};

// The key of the description's rhythm: the random-rest bit dropped, the
// compound bit added for compound beats, the triplet bit when asked for.
int RhythmTableKey(uint16_t rhythm, bool allowTriplets, int beatIn64ths);
// The table of a key under the beat; the 0x4001 table for a key without one.
const RhythmTable& RhythmTableFor(int key, int beatIn64ths);
// Every table, in the order they are written.
const std::vector<RhythmTable>& AllRhythmTables();

} // namespace CantavoCore
