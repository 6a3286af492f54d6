/*
 * Draws random key signatures and pitches for exercises. A pitch keeps its slot throughout: it is
 * raised to the lowest octave inside the clef's range, then climbs a random number of octaves
 * while staying under the upper bound. AssignRandomPitch supplies the slot and the clef and stores
 * the result in the item.
 */
#include "core/music/RandomPitch.h"

#include "core/music/KeyDefinition.h"
#include "core/music/ClefDefinition.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/Pitch.h"
#include "core/items/StaffItem.h"
#include "framework/system/Random.h"

namespace {

// Per clef number: seven lower bounds, then seven upper bounds.
constexpr int16_t kClefRanges[13][14] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {188, 173, 157, 142, 126, 111, 95, 265, 281, 296, 311, 327, 342, 358},
    {95, 80, 65, 49, 34, 18, 3, 173, 188, 203, 219, 234, 250, 265},
    {142, 126, 111, 95, 80, 65, 49, 219, 234, 250, 265, 281, 296, 311},
    {126, 111, 95, 80, 65, 49, 34, 203, 219, 234, 250, 265, 281, 296},
    {173, 157, 142, 126, 111, 95, 80, 250, 265, 281, 296, 311, 327, 342},
    {157, 142, 126, 111, 95, 80, 65, 234, 250, 265, 281, 296, 311, 327},
    {134, 119, 103, 88, 72, 57, 41, 211, 227, 242, 257, 273, 288, 304},
    {203, 188, 173, 157, 142, 126, 111, 281, 296, 311, 327, 342, 358, 373},
    {111, 95, 80, 65, 49, 34, 18, 188, 203, 219, 234, 250, 265, 281},
    {80, 65, 49, 34, 18, 3, 3, 157, 173, 188, 203, 219, 234, 250},
    {111, 95, 80, 65, 49, 34, 18, 188, 203, 219, 234, 250, 265, 281},
    {95, 80, 65, 49, 34, 18, 3, 265, 281, 296, 311, 327, 342, 358},
};

// Keeps an index within its own half of a table row, so a lower bound is not read as an upper one.
int ClampIndex(int i)
{
    return i < 0 ? 0 : (i > 6 ? 6 : i);
}

// A bound on re-draws, so that a random source stuck on one value cannot hang.
constexpr int kMaxDraws = 1000;

} // namespace

// Only the signature byte changes; the scale in key[0] stays.
void RandomizeKeyChoice(uint8_t key[2])
{
    const uint8_t signature = key[1];
    if (signature == kCustomKeySignature)
        return;
    const int c = signature & 7;
    bool flats = (signature & kKeySignatureFlats) != 0;
    // With no accidentals there is no kind to keep, so one is drawn.
    if (c == 0)
        flats = ActivityRandom(1) != 0;
    int count = c;
    // Draws again while the count comes out unchanged. From 3, a draw of 2 gives 3 and is
    // repeated; from 5, a draw of 6 gives 9, which wraps to 2.
    for (int draw = 0; draw < kMaxDraws && count == c; ++draw) {
        const int r = ActivityRandom(6);
        count = r + c - (c >= 2 ? 2 : 0);
        if (count > 7)
            count -= 7;
    }
    // Reached only when every draw repeated the old count; the next count is taken, with 7 going
    // to 0.
    if (count == c)
        count = (c + 1) % 8;
    key[1] = static_cast<uint8_t>(count + (flats ? kKeySignatureFlats : 0));
}

int RandomPitchFromTable(uint16_t clefValue, int upperIndex, int lowerIndex, int pitch)
{
    // A clef number past the table (no clef the program makes) takes the
    // treble clef's range, as its drawing takes the treble glyph.
    int row = clefValue >> 8;
    if (row > 12)
        row = kClefTreble;
    const int lower = kClefRanges[row][ClampIndex(lowerIndex)];
    const int upper = kClefRanges[row][7 + ClampIndex(upperIndex)];
    // Only the slot of the incoming pitch counts; its octave is dropped here.
    int p = pitch % kPitchCodesPerOctave;
    if (p < 0)
        p += kPitchCodesPerOctave;
    while (p < lower)
        p += kPitchCodesPerOctave;
    // A random climb needs at least two octaves of room. In row 1 with both indexes 1, slot 18
    // starts at 180 under a bound of 281: d is 101, n falls to 0 and 180 is returned. With both
    // indexes 6 it starts at 126 under 358, so n is 3.
    const int d = upper - p;
    int n = d / kPitchCodesPerOctave;
    if (d >= kPitchCodesPerOctave)
        n -= 1;
    const int k = n >= 1 ? ActivityRandom(n) : n;
    const int top = upper - kPitchCodesPerOctave;
    if (top < 1 || k <= 0 || p >= top)
        return p;
    // A step is taken only from below upper - 54, so the result stays under the upper bound.
    for (int i = 0; i < k; ++i) {
        p += kPitchCodesPerOctave;
        if (p >= top)
            break;
    }
    return p;
}

void AssignRandomPitch(CantavoCore::StaffItem* model, CantavoCore::StaffItem* item)
{
    if (!model || !item)
        return;
    const int start = NearestOctaveEquivalent(item->GetPitch(), model->GetPitch());
    // The range follows the clef in force at the item, not the model's.
    item->SetPitch(RandomPitchFromTable(item->clefInForce.Value(), 1, 1, start));
}
