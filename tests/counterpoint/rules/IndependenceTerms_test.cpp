// The terms the independence checks share: the octave reduction of a pair
// of pitches against a step-by-step model, and the voice-pair walk over a
// slice with gaps and with a record silenced on the way.

#include "counterpoint/rules/IndependenceTerms.h"

#include "core/music/Pitch.h"
#include "counterpoint/analyzer/IntervalTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

using namespace CantavoCore;

namespace {

// The reductions as a musician does them: an octave off at a time.
int StepwiseReducedCode(int p, int q)
{
    if (p <= 0 || q <= 0)
        return 0;
    while (q - p > kPitchCodesPerOctave)
        q -= kPitchCodesPerOctave;
    while (p - q > kPitchCodesPerOctave)
        p -= kPitchCodesPerOctave;
    return p == q ? 0 : PlainIntervalCodeOf(std::min(p, q), std::max(p, q));
}

int StepwiseOrderedCode(int p, int q)
{
    const int lower = std::min(p, q);
    int upper = std::max(p, q);
    if (lower <= 0)
        return 0;
    while (upper - lower > kPitchCodesPerOctave)
        upper -= kPitchCodesPerOctave;
    return PlainIntervalCodeOf(lower, upper);
}

TEST(IndependenceTerms, PairsReduceAsAnOctaveAtATimeWould)
{
    // Every pair of pitch codes, and a missing pitch on either side.
    int mismatches = 0;
    for (int p = 0; p <= kHighestPitchCode && mismatches < 5; ++p)
        for (int q = 0; q <= kHighestPitchCode && mismatches < 5; ++q) {
            if (Independence::ReducedCode(p, q) != StepwiseReducedCode(p, q)) {
                ADD_FAILURE() << "ReducedCode(" << p << ", " << q << ")";
                ++mismatches;
            }
            if (Independence::OrderedCode(p, q) != StepwiseOrderedCode(p, q)) {
                ADD_FAILURE() << "OrderedCode(" << p << ", " << q << ")";
                ++mismatches;
            }
        }
    // Hand values: a twelfth is a fifth, two octaves and a half step a
    // half step, an octave stays an octave, a unison reduces to nothing.
    EXPECT_EQ(Independence::ReducedCode(180, 180 + 31 + kPitchCodesPerOctave), PlainIntervalCodeOf(180, 211));
    EXPECT_EQ(Independence::ReducedCode(180 + 2 * kPitchCodesPerOctave + 7, 180), PlainIntervalCodeOf(180, 187));
    EXPECT_EQ(Independence::ReducedCode(180, 180 + kPitchCodesPerOctave), PlainIntervalCodeOf(180, 234));
    EXPECT_EQ(Independence::ReducedCode(180, 180), 0);
    EXPECT_EQ(Independence::OrderedCode(180, 180), PlainIntervalCodeOf(180, 180));
}

AnalyzerSlice SliceOfPitches(std::initializer_list<std::pair<int, int>> placed)
{
    AnalyzerSlice slice;
    for (const auto& [index, pitch] : placed)
        slice.voices[index].pitch = static_cast<uint16_t>(pitch);
    return slice;
}

TEST(IndependenceTerms, ThePairWalkVisitsTheSoundingRecordsInSliceOrder)
{
    using Pairs = std::vector<std::pair<int, int>>;
    struct Case {
        const char* name;
        AnalyzerSlice slice;
        int silencedAtFirstVisit; // a record a visit silences; -1 none
        Pairs expected;
    };
    const Case cases[] = {
        {"packed", SliceOfPitches({{0, 211}, {1, 180}, {2, 149}}), -1, Pairs{{0, 1}, {0, 2}, {1, 2}}},
        {"gaps", SliceOfPitches({{0, 211}, {2, 180}, {3, 165}, {5, 149}}), -1,
         Pairs{{0, 2}, {0, 3}, {0, 5}, {2, 3}, {2, 5}, {3, 5}}},
        {"last place", SliceOfPitches({{6, 180}, {7, 149}}), -1, Pairs{{6, 7}}},
        {"one record", SliceOfPitches({{4, 180}}), -1, Pairs{}},
        {"empty", AnalyzerSlice{}, -1, Pairs{}},
        // A record silenced by the first visit is passed over from then on.
        {"silenced on the way", SliceOfPitches({{0, 211}, {2, 180}, {3, 165}, {5, 149}}), 3,
         Pairs{{0, 2}, {0, 5}, {2, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalyzerSlice slice = c.slice;
        Pairs visited;
        Independence::ForEachPair(slice, [&](int a, int b) {
            if (visited.empty() && c.silencedAtFirstVisit >= 0)
                slice.voices[c.silencedAtFirstVisit].pitch = 0;
            visited.emplace_back(a, b);
        });
        EXPECT_EQ(visited, c.expected);
    }
}

} // namespace
