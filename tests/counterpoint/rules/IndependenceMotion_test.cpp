// Direct fifths and octaves, leaps in two voices, seconds moving to
// thirds, overlapping and crossing voices and unisons through whole
// analyses.

#include "counterpoint/rules/IndependenceRules.h"

#include "tests/counterpoint/rules/DissonanceRuleFixture.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using DissonanceTest::Bit;
using DissonanceTest::CheckRow;

namespace {

using IndependenceMotionTest = DissonanceTest::DissonanceRuleTest;

// Word w8 switches checks on and w9 holds their exceptions. The codes list the expected reports,
// while the marks list only the notes whose highlight has a bit of the mask. A row can therefore
// expect a report and still have an empty list of marks.
CheckRow Row(const char* what, std::vector<std::string> staves, uint32_t w8, uint32_t w9,
             std::vector<DissonanceTest::At> codes, std::vector<DissonanceTest::At> marks, uint32_t mask)
{
    return DissonanceTest::IndependenceRow(what, std::move(staves), w8, w9, std::move(codes), std::move(marks), mask);
}

const uint32_t kDirect = Bit(4);

// A perfect fifth is 31 pitch steps and an octave 54. The rows approach these from another
// interval with both voices moving the same way, then vary which voice steps, when the voices
// arrive and which of them are outer voices.
TEST_F(IndependenceMotionTest, DirectFifthsAndOctaves)
{
    // A up to D below G up to A: a seventh rising to a fifth.
    const std::vector<std::string> upperByStep = {"clef key 4/4 h@211 h@219 |", "clef key 4/4 h@165 h@188 |"};
    // E over B is 23 steps, a fourth, and grows to the 31 of A over D. The upper voice now leaps
    // from 196 to 219, so the exceptions for a stepwise upper voice do not apply, even with both
    // bits set.
    const std::vector<std::string> upperLeaps = {"clef key 4/4 h@196 h@219 |", "clef key 4/4 h@173 h@188 |"};
    // The E is struck again on beat 2 before both voices move to C. The notes marked are therefore
    // the second quarter and the first half note, the pair sounding just before the octave.
    const std::vector<std::string> laterOctave = {"clef key 4/4 q@196 q@196 h@234 |", "clef key 4/4 h@157 h@180 |"};
    // The G enters on beat 2 over F, and the lower voice reaches C only on beat 3, where 211 less
    // 180 makes the fifth. The report goes to the lower staff because that note completes the
    // interval.
    const std::vector<std::string> unevenFifth = {"clef key 4/4 q@196 h.@211 |", "clef key 4/4 h@149 h@180 |"};
    // The soprano and bass move from A over G to C over C, with the alto repeating its E between
    // them. The pair is thus staves 0 and 2, and the marks skip staff 1.
    const std::vector<std::string> outerOctave = {"clef key 4/4 h@219 h@234 |", "clef key 4/4 h@196 h@196 |",
                                                  "clef:bass key 4/4 h@157 h@180 |"};
    const std::vector<std::string> innerOctave = {"clef key 4/4 h@242 h@250 |", "clef key 4/4 h@196 h@234 |",
                                                  "clef:bass key 4/4 h@157 h@180 |"};
    // Bit 12 of w9 spares an octave that involves an inner voice but not one between the outer
    // voices, and the remaining case is reported as 50 where the plain octave gives 49. With the
    // parallel check also on, two fifths in a row give only 37, so the direct check must leave
    // them alone.
    RunRows({
        // Reported where the voices arrive at the perfect interval.
        Row("the upper voice by step", upperByStep, kDirect, 0, {{0, 1, 50}}, {{0, 0}, {1, 0}}, Bit(1)),
        Row("the upper voice by step, bit 13", upperByStep, kDirect, Bit(13), {}, {}, Bit(1)),
        Row("the upper voice by step, bit 14", upperByStep, kDirect, Bit(14), {}, {}, Bit(1)),
        Row("the upper voice leaps, bits 13 and 14", upperLeaps, kDirect, Bit(13) | Bit(14), {{0, 1, 50}},
            {{0, 0}, {1, 0}}, Bit(1)),
        Row("parallel fifths reported once", {"clef key 4/4 h@211 h@219 |", "clef key 4/4 h@180 h@188 |"},
            kDirect | Bit(0), 0, {{0, 1, 37}}, {}, Bit(1)),
        Row("an octave reached later", laterOctave, kDirect, 0, {{0, 2, 49}}, {{0, 1}, {1, 0}}, Bit(3)),
        Row("an octave reached later, syncopation", laterOctave, kDirect, Bit(10), {}, {}, Bit(3)),
        // The upper voice arrives first; the fifth sounds when the lower arrives.
        Row("a fifth from notes of different lengths", unevenFifth, kDirect, 0, {{1, 1, 50}}, {{0, 0}, {1, 0}},
            Bit(1)),
        Row("a fifth from notes of different lengths, syncopation", unevenFifth, kDirect, Bit(10), {}, {}, Bit(1)),
        Row("outer voices into an octave, bit 12", outerOctave, kDirect, Bit(12), {{0, 1, 50}}, {{0, 0}, {2, 0}},
            Bit(3)),
        Row("an inner and an outer voice into an octave", innerOctave, kDirect, 0, {{1, 1, 49}}, {{1, 0}, {2, 0}},
            Bit(3)),
        Row("an inner and an outer voice into an octave, bit 12", innerOctave, kDirect, Bit(12), {}, {}, Bit(3)),
    });
}

// Bit 5 of w8 looks at two voices leaping by different intervals, bit 6 at equal leaps in the same
// direction, and bit 9 at a second that moves to a third. A step in one voice is enough to clear
// the first, and opposite directions clear the second.
TEST_F(IndependenceMotionTest, LeapsInTwoVoices)
{
    // A minor third in one voice, a fourth in the other, either way round.
    const std::vector<std::string> upperThird = {"clef key 4/4 h@196 h@211 |", "clef key 4/4 h@157 h@180 |"};
    // The roles are swapped: the upper voice goes from 188 to 211, 23 steps or a fourth, and the
    // lower from 165 to 180, 15 steps or a minor third. Both orders must give 173.
    const std::vector<std::string> lowerThird = {"clef key 4/4 h@188 h@211 |", "clef key 4/4 h@165 h@180 |"};
    RunRows({
        Row("the upper voice leaps a minor third", upperThird, Bit(5), 0, {{0, 1, 173}}, {{0, 0}, {1, 0}}, Bit(13)),
        Row("the lower voice leaps a minor third", lowerThird, Bit(5), 0, {{0, 1, 173}}, {{0, 0}, {1, 0}}, Bit(13)),
        Row("one voice by step", {"clef key 4/4 h@203 h@211 |", "clef key 4/4 h@157 h@180 |"}, Bit(5), 0, {}, {},
            Bit(13)),
        Row("fifths leapt up together", {"clef key 4/4 h@211 h@242 |", "clef key 4/4 h@180 h@211 |"}, Bit(6), 0,
            {{0, 1, 162}}, {{0, 0}, {1, 0}}, Bit(13)),
        Row("octaves leapt up together", {"clef key 4/4 h@211 h@265 |", "clef key 4/4 h@180 h@234 |"}, Bit(6), 0,
            {{0, 1, 162}}, {{0, 0}, {1, 0}}, Bit(13)),
        // A leap of one voice while the other holds, then a leap of the other.
        Row("fourths leapt one after the other", {"clef key 4/4 h@165 h@188 | w@173 |", "clef:bass key 4/4 w@134 | w@157 |"},
            Bit(6), 0, {}, {}, Bit(13)),
        Row("one up and one down", {"clef key 4/4 h@211 h@242 |", "clef key 4/4 h@180 h@149 |"}, Bit(6), 0, {}, {},
            Bit(13)),
        Row("a second moving to a third", {"clef key 4/4 h@188 h@196 |", "clef key 4/4 h@180 h@157 |"}, Bit(9), 0,
            {}, {}, Bit(7)),
        Row("similar motion from a second to a third", {"clef key 4/4 h@188 h@219 |", "clef key 4/4 h@180 h@203 |"},
            Bit(9), 0, {{0, 1, 134}}, {{0, 1}}, Bit(7)),
        Row("similar motion from a ninth to a third", {"clef key 4/4 h@242 h@219 |", "clef key 4/4 h@180 h@203 |"},
            Bit(9), 0, {}, {}, Bit(7)),
    });
}

// An overlap compares a voice with the note its neighbour has just left, a crossing with the note
// sounding now. The first can occur while the voices are still in order: D, 188, lies under the
// earlier E, 196, but above the present C, 180.
TEST_F(IndependenceMotionTest, OverlapCrossingAndUnisons)
{
    // The soprano falls from G to D, below the alto's E, which falls to C.
    const std::vector<std::string> overlap = {"clef key 4/4 h@211 h@188 |", "clef key 4/4 h@196 h@180 |"};
    // Here the order really turns round, from 196 over 188 to 180 under 203, so the crossing check
    // reports it.
    const std::vector<std::string> exchange = {"clef key 4/4 h@196 h@180 |", "clef key 4/4 h@188 h@203 |"};
    const uint32_t unisons = Bit(16);
    // Bit 21 excuses an overlap only when a bass lies beneath the two voices; in two parts it
    // helps neither the overlap nor the crossing. For unisons the exception in force decides the
    // code: 61 with none, 62 with bit 22, which spares the first sonority, and 63 with bit 23,
    // which spares unisons inside a bar but not on its first note.
    RunRows({
        Row("an overlap", overlap, Bit(12), 0, {{0, 1, 133}}, {{0, 1}}, Bit(17)),
        Row("an overlap of upper voices, bit 21", {overlap[0], overlap[1], "clef:bass key 4/4 w@126 |"}, Bit(12),
            Bit(21), {}, {}, Bit(17)),
        Row("an overlap in two parts, bit 21", overlap, Bit(12), Bit(21), {{0, 1, 133}}, {{0, 1}}, Bit(17)),
        Row("voices cross", exchange, Bit(13), 0, {{0, 1, 48}}, {{0, 1}}, Bit(17)),
        Row("voices cross, bit 21", exchange, Bit(13), Bit(21), {{0, 1, 48}}, {{0, 1}}, Bit(17)),
        Row("a unison struck together", {"clef key 4/4 h@196 h@188 |", "clef key 4/4 h@180 h@188 |"}, unisons, 0,
            {{0, 1, 61}}, {{0, 1}, {1, 1}}, Bit(31)),
        Row("a unison inside a bar, bit 23", {"clef key 4/4 h@196 h@188 |", "clef key 4/4 h@180 h@188 |"}, unisons,
            Bit(23), {}, {}, Bit(31)),
        Row("a unison on a bar's first note, bit 23",
            {"clef key 4/4 w@196 | h@188 h@196 |", "clef key 4/4 w@180 | h@188 h@180 |"}, unisons, Bit(23),
            {{0, 1, 63}}, {{0, 1}, {1, 1}}, Bit(31)),
        Row("a unison inside a bar, bit 22", {"clef key 4/4 h@196 h@188 q@196 |", "clef key 4/4 h@180 h@188 q@180 |"},
            unisons, Bit(22), {{0, 1, 62}}, {{0, 1}, {1, 1}}, Bit(31)),
        Row("a unison in the first sonority, bit 22", {"clef key 4/4 h@180 h@196 |", "clef key 4/4 h@180 h@188 |"},
            unisons, Bit(22), {}, {}, Bit(31)),
    });
}

} // namespace
