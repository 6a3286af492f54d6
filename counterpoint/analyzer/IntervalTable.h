#pragma once
// The interval code of two pitch codes without its 500, as IntervalCodeBetween
// gives it, and what the consonance test makes of two pitches, each read
// from a table made once for the pitches the pitch tables cover: the rules
// ask them of every pair of sounding and neighbouring notes, rule after
// rule, slice after slice, so the lookups stay small enough to inline.

#include "core/items/chords/IntervalCodes.h"
#include "core/music/Pitch.h"

#include <cstdint>
#include <vector>

namespace CantavoCore {

inline int PlainIntervalCodeOf(int a, int b)
{
    int code = IntervalCodeBetween(a, b);
    if (code > kIntervalCodeOffset)
        code -= kIntervalCodeOffset;
    return code;
}

namespace IntervalTables {

inline bool InTable(int a, int b)
{
    return static_cast<unsigned>(a) < static_cast<unsigned>(kPitchTableSize) &&
           static_cast<unsigned>(b) < static_cast<unsigned>(kPitchTableSize);
}

inline size_t Entry(int a, int b) { return static_cast<size_t>(a) * kPitchTableSize + static_cast<size_t>(b); }

// What `read` gives of every two pitches the table covers, made once.
template <class Value, Value (*read)(int a, int b)>
[[gnu::noinline]] const Value* PairTable()
{
    static const std::vector<Value> kValues = [] {
        std::vector<Value> values(static_cast<size_t>(kPitchTableSize) * kPitchTableSize);
        for (int x = 0; x < kPitchTableSize; ++x)
            for (int y = 0; y < kPitchTableSize; ++y)
                values[Entry(x, y)] = read(x, y);
        return values;
    }();
    return kValues.data();
}

// Interval codes fit in 16 bits.
inline int16_t ShortPlainCode(int a, int b) { return static_cast<int16_t>(PlainIntervalCodeOf(a, b)); }

} // namespace IntervalTables

[[gnu::always_inline]] inline int PlainIntervalCode(int a, int b)
{
    static const int16_t* const kCodes = IntervalTables::PairTable<int16_t, IntervalTables::ShortPlainCode>();
    if (!IntervalTables::InTable(a, b))
        return PlainIntervalCodeOf(a, b);
    return kCodes[IntervalTables::Entry(a, b)];
}

// What the consonance test makes of two pitches, in either order.
enum class PairKind : uint8_t { kConsonant, kThirdOrSixth, kPerfectFourth, kTritone, kDissonant };

// The kind with the octaves between the two taken off (AnalyzerQueries.cpp).
PairKind KindOfReducedPair(int a, int b);

// No octave is taken off a pair the table covers.
[[gnu::always_inline]] inline PairKind KindOfPitches(int a, int b)
{
    static const PairKind* const kKinds = IntervalTables::PairTable<PairKind, KindOfReducedPair>();
    if (!IntervalTables::InTable(a, b))
        return KindOfReducedPair(a, b);
    return kKinds[IntervalTables::Entry(a, b)];
}

} // namespace CantavoCore
