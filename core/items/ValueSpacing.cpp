/*
 * Turns a value's type, dots and tuplet ratio into a width in whole numbers, by halving or from a
 * table.
 */
#include "core/items/ValueSpacing.h"

#include "core/music/Duration.h"

namespace CantavoCore {

namespace {

int TypeIndex(int type) { return type >= 0 && type <= 8 ? type : 0; }

} // namespace

int32_t ProportionalValueWidth(int32_t base, int type, bool dotted, bool doubleDotted, RhythmWord ratio)
{
    // Base 3, type 2 and one dot make 3072 + 1536 = 4608 before the ratio.
    int32_t f = base * (4096 >> TypeIndex(type));
    // f is a multiple of 16, so the quarters and halves are exact.
    if (dotted)
        f += f / 2;
    else if (doubleDotted)
        f += f / 4 + f / 2;
    return TupletScaledTicks(f, ratio) / 512;
}

int32_t GradedValueWidth(int32_t base, int type, bool dotted, bool doubleDotted, RhythmWord ratio)
{
    static constexpr int32_t kGrades[9] = {1296, 864, 384, 256, 170, 113, 75, 49, 32};
    const int32_t u = TupletScaledTicks(base * kGrades[TypeIndex(type)], ratio) / 512;
    // Each part is cut to a whole: 10 becomes 13 with one dot, 14 with two.
    if (dotted)
        return u + u / 3;
    if (doubleDotted)
        return u + u / 3 + u / 6;
    return u;
}

} // namespace CantavoCore
