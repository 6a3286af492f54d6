// The harmonic checks of the sonority run through whole analyses: perfect
// intervals at the beginning and the end, the cantus firmus, empty fifths,
// the fifth in fuller textures, doubling, pitch-class counts and the
// leading tone, with their exceptions and repairs.

#include "counterpoint/rules/HarmonicRules.h"

#include "core/music/Pitch.h"
#include "tests/counterpoint/rules/HarmonicFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

using namespace CantavoCore;
using HarmonicTest::Bit;
using HarmonicTest::Row;
using HarmonicTest::Symbols;

namespace {

using HarmonicChecksTest = HarmonicTest::HarmonicRuleTest;

// The symbol gives the root as a pitch code, and octaves of that code are 54 apart: 180 is C, and
// 234 and 126 are the same tone above and below. It stands at beat 1 alone, yet the rows that use
// it expect C to remain the root at later beats too.
const auto kCMajorAtOne = Symbols({{1, 180, 1}});

// Rule word 6 turns the check on and word 7 holds its exceptions. Without an exception the opening
// gives 108 and the end pass 109. With word 7 bit 0 the end is judged by other terms: 170 for the
// bare third in two voices, 171 for the first inversion, nothing for a root-position major triad.
TEST_F(HarmonicChecksTest, PerfectIntervalsAtTheBeginningAndTheEnd)
{
    // This goes into word 6 and selects the rule. The same Bit(0) written out in a row's fourth
    // field goes into word 7 and means the exception.
    const uint32_t bit0 = Bit(0);
    // An expected entry is reduced to the beat of the named note and a code, kept in a set. In the
    // rows with the late A (219), the entry at beat 2 is also the last onset, so 108 and 109 fall
    // on one beat and stay apart only by their codes. Entering at the third slice leaves just the
    // 109.
    RunRows({
        {"octaves", {"clef key 4/4 h@234 h@234 |", "clef:bass key 4/4 h@126 h@126 |"}, bit0, 0, {}},
        {"a major third: 108 at the first slice, 109 in the end pass",
         {"clef key 4/4 h@196 h@196 |", "clef key 4/4 h@180 h@180 |"}, bit0, 0, {{0, 0, 108}, {0, 1, 109}}},
        {"a root-position major triad with w7 bit 0",
         {"clef key 4/4 h@211 h@211 |", "clef key 4/4 h@196 h@196 |", "clef:bass key 4/4 h@126 h@126 |"}, bit0,
         Bit(0), {}},
        {"the same triad without the exception is imperfect",
         {"clef key 4/4 h@211 h@211 |", "clef key 4/4 h@196 h@196 |", "clef:bass key 4/4 h@126 h@126 |"}, bit0, 0,
         {{0, 0, 108}, {0, 1, 109}}},
        {"a first inversion with w7 bit 0: an opening of consonances, 171 at the end",
         {"clef key 4/4 h@234 h@234 |", "clef key 4/4 h@211 h@211 |", "clef:bass key 4/4 h@142 h@142 |"}, bit0,
         Bit(0), {{0, 1, 171}}},
        {"a minor triad opening three voices with w7 bit 0: D-F-A",
         {"clef key 4/4 h@219 h@242 |", "clef key 4/4 h@203 h@219 |", "clef:bass key 4/4 h@134 h@134 |"}, bit0,
         Bit(0), {}},
        {"D-F-D opening three voices with w7 bit 0",
         {"clef key 4/4 h@242 h@242 |", "clef key 4/4 h@203 h@219 |", "clef:bass key 4/4 h@134 h@134 |"}, bit0,
         Bit(0), {}},
        {"a fourth over the bass opening three voices with w7 bit 0: 108",
         {"clef key 4/4 h@219 h@242 |", "clef key 4/4 h@211 h@219 |", "clef:bass key 4/4 h@134 h@134 |"}, bit0,
         Bit(0), {{0, 0, 108}}},
        {"a third in two voices with w7 bit 0: 108 at the opening, 170 at the end",
         {"clef key 4/4 h@196 h@196 |", "clef key 4/4 h@180 h@180 |"}, bit0, Bit(0), {{0, 0, 108}, {0, 1, 170}}},
        {"a sixth entering at slice 2: 108 there, 109 at the end",
         {"clef key 4/4 -q h.@219 |", "clef key 4/4 w@211 |", "clef:bass key 4/4 w@126 |"}, bit0, 0,
         {{0, 0, 108}, {0, 0, 109}}},
        {"a late entry with w7 bit 1 in three voices",
         {"clef key 4/4 -q h.@219 |", "clef key 4/4 w@211 |", "clef:bass key 4/4 w@126 |"}, bit0, Bit(1),
         {{0, 0, 109}}},
        {"an entry at slice 3 is not checked",
         {"clef key 4/4 -q -q h@219 |", "clef key 4/4 q@211 q@211 h@211 |", "clef:bass key 4/4 w@126 |"}, bit0, 0,
         {{0, 0, 109}}},
    });
}

// The prefix "lock " makes the top staff the given part, and the other voices are measured
// downwards from it: 234 - 203 = 31 is a fifth (111), 234 - 219 = 15 a third (112), and 234 - 196
// = 38 a sixth, which passes. Without a given part nothing is reported.
TEST_F(HarmonicChecksTest, FifthsAndThirdsBelowTheCantusFirmusAtTheEnds)
{
    // Selects the rule in word 6; the rows leave word 7 at 0, so no exception plays a part.
    const uint32_t bit1 = Bit(1);
    // Wider distances count by what remains after whole octaves: 234 - 149 = 85 is 54 + 31, still
    // a fifth. The first row puts a fifth on the middle note to show that only the ends are
    // judged. With three voices each lower voice is judged separately, so a third and a fifth give
    // two codes.
    RunRows({
        {"sixths below, a fifth in the middle", {"lock clef key 4/4 q@234 q@234 h@234 |", "clef key 4/4 q@196 q@203 h@196 |"},
         bit1, 0, {}},
        {"a fifth below at the beginning", {"lock clef key 4/4 q@234 q@234 h@234 |", "clef key 4/4 q@203 q@196 h@196 |"},
         bit1, 0, {{1, 0, 111}}},
        {"a third below at the end", {"lock clef key 4/4 q@234 q@234 h@234 |", "clef key 4/4 q@196 q@196 h@219 |"},
         bit1, 0, {{1, 2, 112}}},
        {"a fifth then a sixth below, in record order",
         {"lock clef key 4/4 w@234 |", "clef key 4/4 w@203 |", "clef:bass key 4/4 w@142 |"}, bit1, 0, {{1, 0, 111}}},
        {"a third then a fifth below give both codes",
         {"lock clef key 4/4 w@234 |", "clef key 4/4 w@219 |", "clef:bass key 4/4 w@149 |"}, bit1, 0,
         {{1, 0, 112}, {1, 0, 111}}},
        {"no cantus firmus", {"clef key 4/4 w@234 |", "clef key 4/4 w@203 |"}, bit1, 0, {}},
    });
}

// Code 95 needs at least three voices and a fifth or fourth above the root with no third or sixth
// to fill it. The root comes from the chord symbol, not from the bass, so the same notes pass once
// G is named as the root.
TEST_F(HarmonicChecksTest, EmptyFifthsAndFourthsAboveTheRoot)
{
    const uint32_t bit2 = Bit(2);
    // Shared by two rows that differ only in the chord symbol, so the root alone decides between a
    // report and none.
    const std::vector<std::string> open = {"clef key 4/4 w@234 |", "clef key 4/4 w@211 |",
                                           "clef:bass key 4/4 w@126 |"};
    // The E (196) sounds only on the second eighth of beat 1. The bass strikes at beats 1, 2 and
    // 3, which gives each open sonority a note of its own to name in the expected codes.
    const std::vector<std::string> passing = {"clef key 4/4 e@234 e@196 q@234 h@234 |", "clef key 4/4 w@211 |",
                                              "clef:bass key 4/4 q@126 q@126 h@126 |"};
    // A fourth is excused when it resolves: 203 to 196 is F stepping down to E, the missing third.
    // Held at 203 it is reported on both halves. Word 7 bit 2 looks through the whole beat for the
    // third, so in the passing staves beat 1 is freed by its later E, while beats 2 and 3 have
    // none and keep their 95.
    RunRows({
        {"C, G, C over the root C", open, bit2, 0, {{2, 0, 95}}, kCMajorAtOne},
        {"an E added", {"clef key 4/4 w@234 |", "clef key 4/4 w@211 |", "clef key 4/4 w@196 |",
                        "clef:bass key 4/4 w@126 |"},
         bit2, 0, {}, kCMajorAtOne},
        {"the root is G", open, bit2, 0, {}, Symbols({{1, 211, 1}})},
        {"two voices", {"clef key 4/4 w@211 |", "clef:bass key 4/4 w@126 |"}, bit2, 0, {}, kCMajorAtOne},
        {"a fourth that steps down over the fifth",
         {"clef key 4/4 h@234 h@234 |", "clef key 4/4 h@211 h@211 |", "clef key 4/4 h@203 h@196 |",
          "clef:bass key 4/4 h@126 h@126 |"},
         bit2, 0, {}, kCMajorAtOne},
        {"the fourth held", {"clef key 4/4 h@234 h@234 |", "clef key 4/4 h@211 h@211 |", "clef key 4/4 h@203 h@203 |",
                             "clef:bass key 4/4 h@126 h@126 |"},
         bit2, 0, {{3, 0, 95}, {3, 1, 95}}, kCMajorAtOne},
        {"the missing third heard later in the first beat", passing, bit2, 0, {{2, 0, 95}, {2, 1, 95}, {2, 2, 95}},
         kCMajorAtOne},
        {"w7 bit 2 lets the first beat pass", passing, bit2, Bit(2), {{2, 1, 95}, {2, 2, 95}}, kCMajorAtOne},
        {"w7 bit 2 with a fifth and a fourth: no third and no sixth in either beat",
         {"clef key 4/4 h@234 h@234 |", "clef key 4/4 h@211 h@211 |", "clef key 4/4 h@203 h@203 |",
          "clef:bass key 4/4 h@126 h@126 |"},
         bit2, Bit(2), {{3, 0, 95}, {3, 1, 95}}, kCMajorAtOne},
    });
}

TEST_F(HarmonicChecksTest, TheOpenFifthsOfTheFirstAndTheLastSonorityAreAllowedWithTheException)
{
    // The repeated quarters make four equal sonorities: a first, two inner ones and a last. Bit 3
    // of word 7 must therefore remove exactly the outer two reports and leave beats 2 and 3.
    const std::vector<std::string> staves = {"clef key 4/4 q@234 q@234 q@234 q@234 |",
                                             "clef key 4/4 q@211 q@211 q@211 q@211 |",
                                             "clef:bass key 4/4 q@126 q@126 q@126 q@126 |"};
    RunRows({
        {"every slice", staves, Bit(2), 0, {{2, 0, 95}, {2, 1, 95}, {2, 2, 95}, {2, 3, 95}}, kCMajorAtOne},
        {"w7 bit 3: neither the first nor the final sonority", staves, Bit(2), Bit(3), {{2, 1, 95}, {2, 2, 95}},
         kCMajorAtOne},
    });
}

// Only the last sonority counts here. The second row opens on a bare octave (234 over 180) and
// passes, because it closes on a sixth, 219 - 180 = 39. The first row opens on a third but closes
// on the octave and gets 110.
TEST_F(HarmonicChecksTest, TheClosingSonorityNeedsAThirdOrSixth)
{
    RunRows({
        {"an open ending", {"clef key 4/4 h@196 h@234 |", "clef key 4/4 h@180 h@180 |"}, Bit(3), 0, {{0, 1, 110}}},
        {"a sixth at the end", {"clef key 4/4 h@234 h@219 |", "clef key 4/4 h@180 h@180 |"}, Bit(3), 0, {}},
    });
}

// Code 96 means that the fifth of the chord is absent. C, E, C has no G and is reported; replacing
// the upper C (234) by G (211) clears it. Two voices are exempt even though they lack the fifth as
// well.
TEST_F(HarmonicChecksTest, TheFifthOfTheChordInThreeVoicesOrMore)
{
    RunRows({
        {"C, E, C under C", {"clef key 4/4 w@234 |", "clef key 4/4 w@196 |", "clef:bass key 4/4 w@126 |"}, Bit(4), 0,
         {{0, 0, 96}}, kCMajorAtOne},
        {"C, E, G under C", {"clef key 4/4 w@211 |", "clef key 4/4 w@196 |", "clef:bass key 4/4 w@126 |"}, Bit(4), 0,
         {}, kCMajorAtOne},
        {"two voices", {"clef key 4/4 w@196 |", "clef:bass key 4/4 w@126 |"}, Bit(4), 0, {}, kCMajorAtOne},
    });
}

// A root without a chord type counts any fifth above it; without a root a
// perfect fifth or fourth between two voices is enough.
TEST_F(HarmonicChecksTest, TheFifthOfAGuessedRootWithoutAChordType)
{
    // These cases need a slice with a root but no chord type, which the row table can't set, so
    // they carry the root themselves and the check is called directly. The result is only whether
    // something was reported, not which code.
    struct Case {
        const char* what;
        int root;
        std::vector<std::string> staves;
        bool reported;
    };
    // A slice's root is a pitch reduced to one octave, not a full pitch code: 180 - 3 * 54 = 18 is
    // C, and 0 means no root. Over C, 210 is 30 above 180, a diminished fifth, and still counts as
    // a fifth. Without a root, 219 - 196 = 23 is a fourth and suffices, while D over E and C
    // leaves 46 and 8, neither a fourth nor a fifth.
    const Case cases[] = {
        {"a diminished fifth over C", 18, {"clef key 4/4 w@210 |", "clef key 4/4 w@196 |", "clef:bass key 4/4 w@126 |"},
         false},
        {"a sixth but no fifth over C", 18,
         {"clef key 4/4 w@219 |", "clef key 4/4 w@196 |", "clef:bass key 4/4 w@126 |"}, true},
        {"no root, a fourth between E and A", 0,
         {"clef key 4/4 w@219 |", "clef key 4/4 w@196 |", "clef:bass key 4/4 w@126 |"}, false},
        {"no root, a third and sevenths", 0,
         {"clef key 4/4 w@242 |", "clef key 4/4 w@196 |", "clef:bass key 4/4 w@126 |"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        song = std::make_unique<Song>();
        Write(c.staves);
        // No style record is set and no full analysis runs; the checker only gets what the slices
        // and the direct call use. The song stays owned by the fixture and must outlive the
        // checker's use of it.
        Analyzer checker(nullptr);
        checker.song = song.get();
        std::vector<AnalyzerSlice> slices = Slices(checker);
        // Whole notes in every staff give a single slice; the assertion also guards the indexing
        // below.
        ASSERT_EQ(slices.size(), 1u);
        // Set after the slices are built, so the case's root replaces whatever the slice held. The
        // chord type of 0 is what opens the "any fifth" path.
        slices[0].root = static_cast<uint16_t>(c.root);
        slices[0].chordType = 0;
        Harmonic::CheckFifthOrFourthPresent(checker, slices[0]);
        EXPECT_EQ(ReportedAtBeats().size(), c.reported ? 1u : 0u);
    }
}

// Rhythm tells the voices apart, because the comparison sees beats and codes but no staff. A held
// note is reported once, at its own start; a repeated one is reported at each strike.
TEST_F(HarmonicChecksTest, DoublingBlamesTheUpperVoiceOfAPairWithTheBass)
{
    // In the first row the upper C is held and the bass struck twice, so a single 97 at beat 1
    // points to the upper voice. In the second row the top C is held and the lower one repeated,
    // so 97 at beats 1 and 3 points to the lower. Word 7 bit 4 allows the doubling in three
    // voices, but two voices then get 98.
    RunRows({
        {"E, C, G, C: the bass C keeps its tone, the held upper C is blamed",
         {"clef key 4/4 h@250 h@250 |", "clef key 4/4 w@234 |", "clef key 4/4 h@211 h@211 |",
          "clef:bass key 4/4 h@126 h@126 |"},
         Bit(5), 0, {{1, 0, 97}}},
        {"C, E, C, G over a G bass: the lower C is blamed",
         {"clef key 4/4 w@234 |", "clef key 4/4 h@196 h@196 |", "clef key 4/4 h@180 h@180 |",
          "clef:bass key 4/4 h@157 h@157 |"},
         Bit(5), 0, {{2, 0, 97}, {2, 1, 97}}},
        {"w7 bit 4 allows it in three voices",
         {"clef key 4/4 w@234 |", "clef key 4/4 w@196 |", "clef:bass key 4/4 w@126 |"}, Bit(5), Bit(4), {}},
        {"w7 bit 4 in two voices: 98", {"clef key 4/4 w@234 |", "clef key 4/4 w@180 |"}, Bit(5), Bit(4),
         {{0, 0, 98}}},
        {"no doubling", {"clef key 4/4 w@211 |", "clef key 4/4 w@196 |", "clef:bass key 4/4 w@126 |"}, Bit(5), 0, {}},
    });
}

// In repair mode the outcome is read from the pitches, since nothing is reported. The chord symbol
// supplies the tones a voice may move to.
TEST_F(HarmonicChecksTest, RepairGivesTheBlamedVoiceAChordToneOnlyForAMultipleDoubling)
{
    // Three voices on C are a multiple doubling. The first two keep 180 and only the last one
    // moves.
    Analyze({"clef key 4/4 w@180 |", "clef key 4/4 w@180 |", "clef key 4/4 w@180 |"}, Bit(5), 0, kCMajorAtOne,
            kAnalyzerRepairMode);
    EXPECT_TRUE(ReportedAtBeats().empty());
    EXPECT_EQ(Pitches(0), std::vector<int>{180});
    EXPECT_EQ(Pitches(1), std::vector<int>{180});
    ASSERT_EQ(Pitches(2).size(), 1u);
    // The slot is the pitch without its octave: E is 196 - 3 * 54 = 34. Comparing slots leaves the
    // octave of the repaired note open.
    EXPECT_EQ(PitchSlot(Pitches(2)[0]), 34) << "the last C takes the missing third";
    EXPECT_EQ(analyzer->changed, 1);

    // A fresh song, so nothing carries over from the first repair. With G on top, C is doubled
    // only once and all three pitches must stay.
    Analyze({"clef key 4/4 w@211 |", "clef key 4/4 w@180 |", "clef key 4/4 w@180 |"}, Bit(5), 0, kCMajorAtOne,
            kAnalyzerRepairMode);
    EXPECT_EQ(Pitches(0), std::vector<int>{211});
    EXPECT_EQ(Pitches(1), std::vector<int>{180});
    EXPECT_EQ(Pitches(2), std::vector<int>{180}) << "a single doubling stays";
}

// The rule needs four voices or more and gives 105. No chord symbols are given, so the root has to
// come from the analysis itself. An added major sixth above the root, A (165) over C, lifts the
// report.
TEST_F(HarmonicChecksTest, ADoubledMajorThirdIsBlamedOnItsLastVoice)
{
    // In the first row the upper E is held while the lowest (142) strikes twice, so 105 at both
    // halves shows that the last voice is blamed. In the third and fourth rows the last E is an
    // inner voice, 196 above the bass 126, which is the case word 7 bit 5 permits.
    RunRows({
        {"C, E, G, E: the second E", {"clef key 4/4 h@234 h@234 |", "clef key 4/4 w@196 |", "clef key 4/4 h@157 h@157 |",
                                      "clef:bass key 4/4 h@142 h@142 |"},
         Bit(6), 0, {{3, 0, 105}, {3, 1, 105}}},
        {"the major sixth of the root sounds",
         {"clef key 4/4 w@234 |", "clef key 4/4 w@196 |", "clef key 4/4 w@211 |", "clef key 4/4 w@165 |",
          "clef:bass key 4/4 w@142 |"},
         Bit(6), 0, {}},
        {"the last E inner, without the exception",
         {"clef key 4/4 w@250 |", "clef key 4/4 w@211 |", "clef key 4/4 w@196 |", "clef:bass key 4/4 w@126 |"},
         Bit(6), 0, {{2, 0, 105}}},
        {"the last E inner, with w7 bit 5",
         {"clef key 4/4 w@250 |", "clef key 4/4 w@211 |", "clef key 4/4 w@196 |", "clef:bass key 4/4 w@126 |"},
         Bit(6), Bit(5), {}},
        {"three voices never", {"clef key 4/4 w@196 |", "clef key 4/4 w@180 |", "clef:bass key 4/4 w@142 |"}, Bit(6),
         0, {}},
    });
}

// Pitches an octave apart count as one class. Four voices on two classes give 100, three voices on
// one class 165. With word 7 bit 6 the first slice and the last onset are exempt and the inner
// ones change to 101 and 166.
TEST_F(HarmonicChecksTest, PitchClassCounts)
{
    // C, G, C, C: four voices but two classes. Three onsets are needed so that one inner sonority
    // remains when the ends are exempt.
    const std::vector<std::string> fourOnTwo = {
        "clef key 4/4 q@234 q@234 h@234 |", "clef key 4/4 q@211 q@211 h@211 |", "clef key 4/4 q@180 q@180 h@180 |",
        "clef:bass key 4/4 q@126 q@126 h@126 |"};
    // C in three octaves (234, 180, 126), a single class.
    const std::vector<std::string> threeOnOne = {"clef key 4/4 h@234 h@234 |", "clef key 4/4 h@180 h@180 |",
                                                 "clef:bass key 4/4 h@126 h@126 |"};
    RunRows({
        {"four voices on two classes: 100", fourOnTwo, Bit(8), 0, {{0, 0, 100}, {0, 1, 100}, {0, 2, 100}}},
        {"w7 bit 6: 101 away from the first slice and the last onset", fourOnTwo, Bit(8), Bit(6), {{0, 1, 101}}},
        {"three voices on one class under bit 18: 165", threeOnOne, Bit(18), 0, {{0, 0, 165}, {0, 1, 165}}},
        {"bit 8 brings bit 18 with it", threeOnOne, Bit(8), 0, {{0, 0, 165}, {0, 1, 165}}},
        {"w7 bit 6 in three voices: 166, not at the ends",
         {"clef key 4/4 q@234 q@234 h@234 |", "clef key 4/4 q@180 q@180 h@180 |",
          "clef:bass key 4/4 q@126 q@126 h@126 |"},
         Bit(18), Bit(6), {{0, 1, 166}}},
        {"three classes in four voices", {"clef key 4/4 w@234 |", "clef key 4/4 w@211 |", "clef key 4/4 w@196 |",
                                          "clef:bass key 4/4 w@126 |"},
         Bit(8), 0, {}},
        {"a given top staff: the report goes to the first editable voice",
         {"lock clef key 4/4 q@234 q@234 h@234 |", "clef key 4/4 q@211 q@211 h@211 |",
          "clef key 4/4 q@180 q@180 h@180 |", "clef:bass key 4/4 q@126 q@126 h@126 |"},
         Bit(8), 0, {{1, 0, 100}, {1, 1, 100}, {1, 2, 100}}},
    });
}

// The check table may list one function under several bits; this pins down which bits those are
// and which have no check at all.
TEST_F(HarmonicChecksTest, BitsEightAndEighteenShareOneCheck)
{
    std::vector<int> bits;
    for (const RuleEntry& entry : HarmonicRuleChecks())
        if (entry.check == Harmonic::CheckPitchClassCount)
            bits.push_back(entry.bit);
    // Compares the sequence, so the table must also list bit 8 before bit 18.
    EXPECT_EQ(bits, (std::vector<int>{8, 18}));
    std::vector<int> all;
    for (const RuleEntry& entry : HarmonicRuleChecks()) {
        EXPECT_EQ(entry.family, RuleFamily::kHarmonic);
        all.push_back(entry.bit);
    }
    EXPECT_EQ(std::count(all.begin(), all.end(), 7), 0) << "bit 7 has no check";
    EXPECT_EQ(std::count(all.begin(), all.end(), 14), 0) << "bit 14 has no check";
}

// C, G, C in C major: the leading tone B doubled on the dominant before
// the tonic.
const auto kCadenceChords = Symbols({{1, 180, 1}, {2, 211, 1}, {3, 180, 1}});

// On the G chord both upper voices have B (227 and 173, an octave apart), and the C chord follows.
// The fault depends on that next chord: with A in its place nothing is reported.
TEST_F(HarmonicChecksTest, TheDoubledLeadingToneBeforeTheTonic)
{
    const std::vector<std::string> struckTogether = {"clef key 4/4 q@234 q@227 h@234 |",
                                                     "clef key 4/4 q@180 q@173 h@180 |",
                                                     "clef:bass key 4/4 q@126 q@103 h@126 |"};
    // The upper B enters at beat 1 and is held into the G chord, while the lower B is struck at
    // beat 2. A report at beat 2 therefore names the later voice, and this difference in onset is
    // what word 7 bit 7 accepts as syncopation.
    const std::vector<std::string> heldOver = {"clef key 4/4 h@227 h@234 |", "clef key 4/4 q@180 q@173 h@180 |",
                                               "clef:bass key 4/4 q@126 q@103 h@126 |"};
    RunRows({
        {"103 at the later voice", struckTogether, Bit(9), 0, {{1, 1, 103}}, kCadenceChords},
        {"struck at different times", heldOver, Bit(9), 0, {{1, 1, 103}}, kCadenceChords},
        {"w7 bit 7: syncopated", heldOver, Bit(9), Bit(7), {}, kCadenceChords},
        {"w7 bit 8: the third of the dominant is still a fault", struckTogether, Bit(9), Bit(8), {{1, 1, 103}},
         kCadenceChords},
        {"the next harmony is not the tonic", struckTogether, Bit(9), 0, {},
         Symbols({{1, 180, 1}, {2, 211, 1}, {3, 165, 2}})},
    });
}

// The end pass judges the last sonority against what follows it (nothing),
// not against the opening chord.
TEST_F(HarmonicChecksTest, TheEndPassReadsTheLastSlicesRow)
{
    // The analyzer's state is set up by hand so that the check can be called as the end pass
    // would, on a song with one slice.
    song = std::make_unique<Song>();
    Write({"clef key 4/4 w@227 |", "clef key 4/4 w@173 |", "clef:bass key 4/4 w@103 |"});
    Analyzer checker(nullptr);
    checker.song = song.get();
    checker.pieceKey = KeyDefinition{};
    checker.BuildScaleTables();
    CounterpointStyleRecord record;
    record.ruleWords[6] = Bit(9);
    checker.SetStyleRecord(&record);
    std::vector<AnalyzerSlice> slices = Slices(checker);
    ASSERT_EQ(slices.size(), 1u);
    // The opening chord G, the last slice on G, nothing after it.
    checker.sliceChords.assign(4, SliceChordInfo{});
    // Rows 1 and 2 both hold G (211 - 3 * 54 = 49) and row 3 stays at its default, so nothing
    // follows the last slice. Taking an opening row for the following chord would find G, which
    // isn't the tonic, and the expected 103 would not appear.
    checker.sliceChords[1].root = 49;
    checker.sliceChords[2].root = 49;
    checker.sliceRowCount = 3;
    // The slice number is back at 0 while the last slice's row is 2, so the row can't be derived
    // from the slice number here.
    checker.sliceNumber = 0;
    slices[0].root = 49;
    Harmonic::CheckDoubledLeadingTone(checker, slices[0]);
    EXPECT_EQ(ReportedAtBeats(), Expected({{1, 0, 103}}));
}

TEST_F(HarmonicChecksTest, RepairGivesTheLaterLeadingToneAChordTone)
{
    // The same notes as the struck-together case above. Both Bs start at beat 2, and the lower
    // voice counts as the later one.
    Analyze({"clef key 4/4 q@234 q@227 h@234 |", "clef key 4/4 q@180 q@173 h@180 |",
             "clef:bass key 4/4 q@126 q@103 h@126 |"},
            Bit(9), 0, kCadenceChords, kAnalyzerRepairMode);
    EXPECT_TRUE(ReportedAtBeats().empty());
    EXPECT_EQ(Pitches(0)[1], 227);
    // The G chord has G in the bass and B on top, so D is missing: 188 - 3 * 54 = 26.
    EXPECT_EQ(PitchSlot(Pitches(1)[1]), 26) << "the later B takes the missing fifth, D";
}

// The leading tone B must rise to C: 227 to 234 is 7, a minor second. Falling to G, 227 to 211, is
// 16, a major third, and gives 102 at the beat of the B, not of the note it moves to.
TEST_F(HarmonicChecksTest, TheLeadingToneMovesToTheTonic)
{
    // Word 7 relaxes the rule in three ways. Bit 10 frees inner voices. Bit 9 allows the fall when
    // no F sounds, which is why that row's middle voice has D (188) instead of F (203). Bit 11
    // allows the step down to A, 227 to 219.
    RunRows({
        {"up a minor second to the tonic",
         {"clef key 4/4 q@234 q@227 h@234 |", "clef key 4/4 q@196 q@203 h@196 |",
          "clef:bass key 4/4 q@126 q@103 h@126 |"},
         Bit(10), 0, {}, kCadenceChords},
        {"down a third under the dominant",
         {"clef key 4/4 q@234 q@227 h@211 |", "clef key 4/4 q@196 q@203 h@196 |",
          "clef:bass key 4/4 q@126 q@103 h@126 |"},
         Bit(10), 0, {{0, 1, 102}}, kCadenceChords},
        {"in an inner voice", {"clef key 4/4 q@234 q@242 h@234 |", "clef key 4/4 q@180 q@173 h@157 |",
                               "clef:bass key 4/4 q@126 q@103 h@126 |"},
         Bit(10), 0, {{1, 1, 102}}, kCadenceChords},
        {"in an inner voice with w7 bit 10", {"clef key 4/4 q@234 q@242 h@234 |", "clef key 4/4 q@180 q@173 h@157 |",
                                              "clef:bass key 4/4 q@126 q@103 h@126 |"},
         Bit(10), Bit(10), {}, kCadenceChords},
        {"w7 bit 9 without the subdominant",
         {"clef key 4/4 q@234 q@227 h@211 |", "clef key 4/4 q@196 q@188 h@196 |",
          "clef:bass key 4/4 q@126 q@103 h@126 |"},
         Bit(10), Bit(9), {}, kCadenceChords},
        {"w7 bit 11: to the submediant", {"clef key 4/4 q@234 q@227 h@219 |", "clef key 4/4 q@196 q@203 h@196 |",
                                          "clef:bass key 4/4 q@126 q@103 h@126 |"},
         Bit(10), Bit(11), {}, kCadenceChords},
    });
}

} // namespace

namespace {

// A four-part phrase in C major with faults for several harmonic rules.
const std::vector<std::string> kPhrase = {
    "clef key 4/4 q@250 q@242 q@234 q@227 | h@234 h@234 |", "clef key 4/4 q@211 q@211 q@211 q@203 | h@196 h@196 |",
    "clef key 4/4 q@180 q@173 q@196 q@188 | h@180 h@180 |", "clef:bass key 4/4 q@126 q@157 q@165 q@157 | h@126 h@72 |"};
// Sets bits 0 to 18, the highest bit in the check table. Bits 7 and 14 are included although no
// check answers to them.
constexpr uint32_t kEveryHarmonicRule = (1u << 19) - 1;

// The phrase with every pitch moved by the offset and the key signature given.
std::vector<std::string> Transposed(int offset, const std::string& key)
{
    std::vector<std::string> staves;
    for (const std::string& staff : kPhrase) {
        std::string out;
        size_t at = 0;
        while (at < staff.size()) {
            if (staff[at] == '@') {
                size_t end = at + 1;
                // The cast keeps isdigit defined for characters with a negative value. At least
                // one digit must follow the '@', or stoi below throws.
                while (end < staff.size() && std::isdigit(static_cast<unsigned char>(staff[end])))
                    ++end;
                // With an offset of 31, "@250" becomes "@281"; with -8 it becomes "@242".
                // Durations and bar lines are copied character by character in the last branch.
                out += "@" + std::to_string(std::stoi(staff.substr(at + 1, end - at - 1)) + offset);
                at = end;
            } else if (staff.compare(at, 4, "key ") == 0) {
                // Only a bare "key " matches, so a staff that already names a signature, such as
                // "key:1 ", would be copied unchanged.
                out += key + " ";
                at += 4;
            } else {
                out += staff[at++];
            }
        }
        staves.push_back(out);
    }
    return staves;
}

// Intervals, beats and the place in the scale survive a transposition, so the same codes must come
// at the same beats. A difference points to a check that depends on absolute pitch or on C major.
TEST_F(HarmonicChecksTest, APhraseMovedIntoAnotherKeyKeepsItsFaults)
{
    Analyze(kPhrase, kEveryHarmonicRule, 0);
    const auto inC = ReportedAtBeats();
    // Without this, three empty results would agree and prove nothing.
    ASSERT_FALSE(inC.empty());
    // 31 is the fifth from C (180) to G (211). The signature has to move with the notes, because
    // the leading-tone rules read the key.
    Analyze(Transposed(31, "key:1"), kEveryHarmonicRule, 0);
    EXPECT_EQ(ReportedAtBeats(), inC) << "a fifth up, in G major";
    Analyze(Transposed(-8, "key:10"), kEveryHarmonicRule, 0);
    EXPECT_EQ(ReportedAtBeats(), inC) << "a whole step down, in B flat major";
}

// Word 7 is filled completely, which shows that exceptions alone never raise a report. The
// highlight on the notes is checked too, since a mark could be left without a report.
TEST_F(HarmonicChecksTest, NothingIsFlaggedWithEveryHarmonicRuleOff)
{
    Analyze(kPhrase, 0, 0xFFFFFFFFu);
    EXPECT_TRUE(ReportedAtBeats().empty());
    for (int staff = 0; staff < 4; ++staff)
        for (StaffItem* note : Notes(staff))
            EXPECT_EQ(note->Marks().highlight, 0u);
}

TEST_F(HarmonicChecksTest, RepairAndSilentModeReportNothing)
{
    for (uint32_t options : {kAnalyzerSilentMode, kAnalyzerRepairMode}) {
        SCOPED_TRACE(options);
        // The phrase does have faults under these rules, as the transposition test asserts, so an
        // empty result comes from the mode. The null setup is passed only to reach the options
        // parameter.
        Analyze(kPhrase, kEveryHarmonicRule, 0, nullptr, options);
        EXPECT_TRUE(ReportedAtBeats().empty());
    }
}

TEST(HarmonicTerms, TheCodeAboveTheBassTakesOffAnOctaveAtATime)
{
    // Every pair of pitch codes, a missing one on either side, against the
    // octaves taken off one by one and the plain code of what is left.
    int mismatches = 0;
    // Stops after five mismatches, in both loops, so that a broken function doesn't flood the
    // output with every pair. Code 0 stands for a missing pitch and must give 0 on either side.
    for (int bass = 0; bass <= kHighestPitchCode && mismatches < 5; ++bass)
        for (int pitch = 0; pitch <= kHighestPitchCode && mismatches < 5; ++pitch) {
            int expected = 0;
            if (bass > 0 && pitch > 0) {
                int upper = pitch;
                // Strictly greater, so an exact octave stays an octave instead of shrinking to a
                // unison: 234 over 126 drops once to 180, and the remaining 54 is kept.
                while (upper - bass > kPitchCodesPerOctave)
                    upper -= kPitchCodesPerOctave;
                // For a pitch below the bass the loop takes nothing off, and a negative code is
                // raised to 0.
                expected = std::max(0, PlainIntervalCodeOf(bass, upper));
            }
            if (Harmonic::CodeAboveBass(bass, pitch) != expected) {
                ADD_FAILURE() << "CodeAboveBass(" << bass << ", " << pitch << ")";
                ++mismatches;
            }
        }
}

} // namespace
