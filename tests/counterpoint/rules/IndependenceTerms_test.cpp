// The terms the independence checks share: the octave reduction of a pair
// of pitches against a step-by-step model, the voice-pair walk over a
// slice with gaps and with a record silenced on the way, and the judged
// slice's pair table and pair facts against plain pair-by-pair tests.

#include "counterpoint/rules/IndependenceTerms.h"

#include "core/music/Pitch.h"
#include "counterpoint/analyzer/IntervalTable.h"
#include "tests/counterpoint/analyzer/AnalyzerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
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

// Random slices with gaps, held notes, repeated and leaping voices, pitches
// around a few octaves so that unisons, octaves and fifths turn up often.
AnalyzerSlice RandomSlice(std::mt19937& random)
{
    std::uniform_int_distribution<int> coin(0, 3);
    std::uniform_int_distribution<int> pitch(150, 290);
    std::uniform_int_distribution<int> code(0, 40);
    std::uniform_int_distribution<int> tick(0, 2);
    const int pitches[] = {180, 211, 234, 265, 149, 180 + 31 + kPitchCodesPerOctave};
    std::uniform_int_distribution<int> known(0, 5);
    AnalyzerSlice slice;
    for (SliceVoice& v : slice.voices) {
        if (coin(random) == 0)
            continue; // a gap
        v.pitch = static_cast<uint16_t>(coin(random) < 2 ? pitches[known(random)] : pitch(random));
        v.pitchBefore = static_cast<uint16_t>(coin(random) == 0 ? 0 : pitch(random));
        const int after = coin(random);
        v.pitchAfter = static_cast<uint16_t>(after == 0   ? 0
                                             : after == 1 ? v.pitch
                                             : after == 2 ? pitches[known(random)]
                                                          : pitch(random));
        v.attackCode = static_cast<uint16_t>(coin(random) == 0 ? 0 : 4);
        v.intervalFromPrevious = static_cast<uint16_t>(code(random));
        v.intervalToNext = static_cast<uint16_t>(code(random));
        v.startTick = static_cast<uint32_t>(480 * tick(random));
    }
    return slice;
}

int Direction(int from, int to) { return to == 0 ? 0 : (to > from ? 1 : (to < from ? -1 : 0)); }
bool OneClass(int p, int q) { return (p - q) % kPitchCodesPerOctave == 0; }

// Each fact as the checks state it, pair by pair.
bool ModelFact(Independence::PairFact fact, const SliceVoice& A, const SliceVoice& B)
{
    const int fifth = PlainIntervalCodeOf(180, 211);
    const bool goOn = A.pitchAfter != 0 && B.pitchAfter != 0;
    const int motion = Direction(A.pitch, A.pitchAfter);
    const bool similar = motion != 0 && motion == Direction(B.pitch, B.pitchAfter);
    switch (fact) {
    case Independence::kPairMovesOn: return goOn && (A.IsAttacked() || B.IsAttacked());
    case Independence::kPairSameClass: return OneClass(A.pitch, B.pitch);
    case Independence::kPairSimilarIntoSameClass: return similar && OneClass(A.pitchAfter, B.pitchAfter);
    case Independence::kPairSimilarIntoFifth:
        return similar && StepwiseReducedCode(A.pitchAfter, B.pitchAfter) == fifth;
    case Independence::kPairLeapInTogether:
        return A.pitchBefore != 0 && A.IsAttacked() && B.IsAttacked() && A.intervalFromPrevious >= 24 &&
               B.intervalFromPrevious >= 24;
    case Independence::kPairLargeLeapsSameWay:
        return goOn && A.intervalToNext >= 27 && B.intervalToNext >= 27 &&
               (A.pitchAfter > A.pitch) == (B.pitchAfter > B.pitch);
    // The reduced codes as the pairs C-C, D-F, C-E, C-F, C-G and C-C' spell them.
    case Independence::kPairReducedToUnison: return StepwiseReducedCode(A.pitch, B.pitch) == 0;
    case Independence::kPairReducedToMinorThird:
        return StepwiseReducedCode(A.pitch, B.pitch) == PlainIntervalCodeOf(188, 203);
    case Independence::kPairReducedToMajorThird:
        return StepwiseReducedCode(A.pitch, B.pitch) == PlainIntervalCodeOf(180, 196);
    case Independence::kPairReducedToFourth:
        return StepwiseReducedCode(A.pitch, B.pitch) == PlainIntervalCodeOf(180, 203);
    case Independence::kPairReducedToFifth: return StepwiseReducedCode(A.pitch, B.pitch) == fifth;
    case Independence::kPairReducedToOctave:
        return StepwiseReducedCode(A.pitch, B.pitch) == PlainIntervalCodeOf(180, 234);
    case Independence::kPairFactCount: break;
    }
    return false;
}

TEST(IndependenceTerms, ThePairTableAndItsFactsHoldWhatEachPairShows)
{
    using Independence::PairFact;
    std::mt19937 random(29);
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        const AnalyzerSlice slice = RandomSlice(random);
        int16_t table[kSliceVoiceCount * kSliceVoiceCount] = {};
        uint32_t facts[Analyzer::kPairFactWords] = {};
        Independence::FillPairTableAndFacts(slice, table, facts);
        // The pairs in walk order, each with its reduced code.
        std::vector<std::pair<int, int>> pairs;
        for (int a = 0; a < kSliceVoiceCount; ++a)
            for (int b = a + 1; b < kSliceVoiceCount; ++b)
                if (slice.voices[a].pitch != 0 && slice.voices[b].pitch != 0)
                    pairs.emplace_back(a, b);
        ASSERT_EQ(table[Independence::kPairCountEntry], static_cast<int>(pairs.size()));
        for (size_t k = 0; k < pairs.size(); ++k) {
            const auto [a, b] = pairs[k];
            const SliceVoice& A = slice.voices[a];
            const SliceVoice& B = slice.voices[b];
            ASSERT_EQ(table[Independence::kMostPairs + k], a | (b << 8));
            EXPECT_EQ(table[k], StepwiseReducedCode(A.pitch, B.pitch));
            for (int f = 0; f < Independence::kPairFactCount; ++f) {
                const auto fact = static_cast<PairFact>(f);
                EXPECT_EQ(((facts[f] >> k) & 1) != 0, ModelFact(fact, A, B)) << "fact " << f << " pair " << k;
            }
        }
        // A walk asking two facts at once takes the pairs that hold both.
        const uint32_t asked =
            Independence::FactBits({Independence::kPairMovesOn, Independence::kPairSimilarIntoSameClass});
        uint32_t expected = 0;
        for (size_t k = 0; k < pairs.size(); ++k) {
            const SliceVoice& A = slice.voices[pairs[k].first];
            const SliceVoice& B = slice.voices[pairs[k].second];
            if (ModelFact(Independence::kPairMovesOn, A, B) &&
                ModelFact(Independence::kPairSimilarIntoSameClass, A, B))
                expected |= 1u << k;
        }
        EXPECT_EQ(Independence::PairsHolding(table, facts, asked), expected);
        EXPECT_EQ(Independence::PairsHolding(table, facts, 0), pairs.size() >= 32 ? ~0u : (1u << pairs.size()) - 1);
    }
}

TEST(IndependenceTerms, AWalkWithoutTheJudgedSlicesFactsVisitsEveryPair)
{
    // Outside a rule pass (and so in repair mode) the facts are not kept:
    // every pair is visited and the visit asks for itself.
    Analyzer analyzer(nullptr);
    std::mt19937 random(5);
    for (int round = 0; round < 50; ++round) {
        const AnalyzerSlice slice = RandomSlice(random);
        std::vector<std::pair<int, int>> all;
        Independence::ForEachPair(slice, [&](int a, int b) { all.emplace_back(a, b); });
        std::vector<std::pair<int, int>> visited;
        Independence::ForEachPairWith(analyzer, slice,
                                      Independence::FactBits({Independence::kPairLeapInTogether}),
                                      [&](int a, int b) { visited.emplace_back(a, b); });
        EXPECT_EQ(visited, all);
    }
}

// A probe in a real pass: at every judged slice the walks asking facts and
// the unison shortcut answer as the pair-by-pair model does.
int g_probeMismatches = 0;
int g_probedSlices = 0;
int g_probedUnisons = 0;

void ProbePairFacts(Analyzer& analyzer, AnalyzerSlice& slice)
{
    ++g_probedSlices;
    for (int f = 0; f < Independence::kPairFactCount; ++f) {
        const auto fact = static_cast<Independence::PairFact>(f);
        std::vector<std::pair<int, int>> expected;
        Independence::ForEachPair(slice, [&](int a, int b) {
            if (ModelFact(fact, slice.voices[a], slice.voices[b]))
                expected.emplace_back(a, b);
        });
        std::vector<std::pair<int, int>> visited;
        Independence::ForEachPairWith(analyzer, slice, Independence::FactBits({fact}),
                                      [&](int a, int b) { visited.emplace_back(a, b); });
        if (visited != expected)
            ++g_probeMismatches;
    }
    bool unison = false;
    Independence::ForEachPair(slice, [&](int a, int b) {
        unison = unison || slice.voices[a].pitch == slice.voices[b].pitch;
    });
    g_probedUnisons += unison ? 1 : 0;
    if (Independence::MayHoldPairReducedTo(analyzer, slice, 0) != unison)
        ++g_probeMismatches;
}

// Three voices of quarters and halves drawn from a few pitches, so that
// unisons, octaves, fifths, leaps and held notes all occur.
std::string SeededVoice(std::mt19937& random, const std::vector<int>& pitches)
{
    std::string script = "clef key 4/4";
    for (int measure = 0; measure < 12; ++measure) {
        int left = 4;
        while (left > 0) {
            const bool half = left >= 2 && random() % 3 == 0;
            script += (half ? " h@" : " q@") + std::to_string(pitches[random() % pitches.size()]);
            left -= half ? 2 : 1;
        }
        script += " |";
    }
    return script;
}

class PairFactsInAPassTest : public AnalyzerTest::AnalyzerFixture {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        g_probeMismatches = 0;
        g_probedSlices = 0;
        g_probedUnisons = 0;
    }
    // Two upper voices and a lower one drawn from the seed.
    void WriteSeededPiece(unsigned seed)
    {
        std::mt19937 random(seed);
        const std::vector<int> upper = {180, 188, 196, 211, 219, 234, 242};
        const std::vector<int> lower = {126, 149, 157, 165, 180, 188, 196};
        Write({SeededVoice(random, upper), SeededVoice(random, upper), SeededVoice(random, lower)});
    }
    // The analyzer runs the pair-fact probe alone.
    void ProbeWith(Analyzer& analyzer)
    {
        analyzer.SetRuleCheck(RuleFamily::kIndependence, 1, ProbePairFacts);
        probedWords.ruleWords[8] = 1u << 1;
        analyzer.SetStyleRecord(&probedWords);
    }
    CounterpointStyleRecord probedWords;
};

TEST_F(PairFactsInAPassTest, EveryJudgedSlicesWalksTakeThePairsTheModelTakes)
{
    WriteSeededPiece(43);
    Analyzer analyzer(nullptr);
    ProbeWith(analyzer);
    analyzer.Analyze(song.get());
    EXPECT_GT(g_probedSlices, 30);
    EXPECT_GT(g_probedUnisons, 0);
    EXPECT_EQ(g_probeMismatches, 0);
}

TEST_F(PairFactsInAPassTest, PassesAfterPitchesMoveTakeThePairsTheModelTakes)
{
    // The tables kept from one pass serve the next only where the records
    // read the same: pass again unchanged, then with notes moved in each
    // voice (to unisons, octaves and fifths with the others among them),
    // and every judged slice's walks still answer as the model does.
    WriteSeededPiece(71);
    Analyzer analyzer(nullptr);
    ProbeWith(analyzer);
    const std::vector<int> moves = {180, 211, 234, 126, 157};
    for (int pass = 0; pass < 5; ++pass) {
        SCOPED_TRACE(pass);
        if (pass >= 2) {
            for (int staff = 0; staff < 3; ++staff) {
                const std::vector<StaffItem*> notes = Notes(staff);
                for (size_t n = static_cast<size_t>(pass + staff); n < notes.size(); n += 3)
                    ASSERT_TRUE(Analyzer::SetNotePitch(notes[n], moves[(n + staff) % moves.size()]));
            }
            TestSupport::RetimeSong(*song);
        }
        Reset();
        analyzer.Analyze(song.get());
        EXPECT_GT(g_probedSlices, 30);
        EXPECT_EQ(g_probeMismatches, 0);
    }
}

} // namespace
