#include "core/items/chords/IntervalCodes.h"

#include "core/music/Pitch.h"

#include <cstdlib>

namespace {

struct IntervalBlock {
    int first;
    int count;
    int8_t semitones[6];
};

// Blocks by generic number 1-13 with the semitones of each quality. The
// unisons count their size either way; a doubly diminished second (B sharp
// up to C flat) goes down a semitone.
constexpr IntervalBlock kBlocks[13] = {
    {3, 5, {2, 1, 0, 1, 2}},         {12, 6, {-1, 0, 1, 2, 3, 4}},     {22, 6, {1, 2, 3, 4, 5, 6}},
    {32, 5, {3, 4, 5, 6, 7}},        {41, 5, {5, 6, 7, 8, 9}},        {50, 6, {6, 7, 8, 9, 10, 11}},
    {60, 6, {8, 9, 10, 11, 12, 13}}, {70, 5, {10, 11, 12, 13, 14}},   {79, 6, {11, 12, 13, 14, 15, 16}},
    {89, 6, {13, 14, 15, 16, 17, 18}}, {99, 5, {15, 16, 17, 18, 19}}, {108, 5, {17, 18, 19, 20, 21}},
    {117, 6, {18, 19, 20, 21, 22, 23}},
};

// Base of a letter distance: the code of the interval's lowest possible
// spelling less its code distance.
int BaseForLetterDistance(int d)
{
    static constexpr int kBase[13] = {5, 7, 9, 11, 12, 14, 16, 18, 20, 22, 24, 25, 27};
    static constexpr int kBeyond[7] = {61, 63, 65, 66, 68, 70, 72};
    if (d < 13)
        return kBase[d];
    return kBeyond[((d - 15) % 7 + 7) % 7];
}

const IntervalBlock* BlockOf(int code)
{
    for (const IntervalBlock& b : kBlocks) {
        if (code >= b.first && code < b.first + b.count)
            return &b;
    }
    return nullptr;
}

int Plain(int code)
{
    code = std::abs(code);
    return code > kIntervalCodeOffset ? code - kIntervalCodeOffset : code;
}

} // namespace

int IntervalCodeBetween(int a, int b)
{
    if (a > b) {
        const int t = a;
        a = b;
        b = t;
    }
    const int d = std::abs(PitchDiatonicStepEntry(b) - PitchDiatonicStepEntry(a));
    const int base = BaseForLetterDistance(d);
    const int limit = base <= 17 ? kPitchCodesPerOctave : 2 * kPitchCodesPerOctave;
    int distance = b - a;
    while (distance > limit)
        distance -= kPitchCodesPerOctave;
    return base + distance;
}

int IntervalCodeSemitones(int32_t code)
{
    const int c = Plain(code);
    const IntervalBlock* b = BlockOf(c);
    return b ? b->semitones[c - b->first] : 0;
}

int IntervalCodeNumber(int code)
{
    const IntervalBlock* b = BlockOf(Plain(code));
    return b ? static_cast<int>(b - kBlocks) + 1 : 0;
}

uint16_t IntervalCodeStepWord(int code)
{
    switch (Plain(code)) {
    case 3:
    case 7:
    case 15:
    case 23:
        return kStepWordWhole;
    case 4:
    case 6:
    case 14:
        return kStepWordHalf;
    default:
        return 0;
    }
}
