// Leaping into a dissonance through whole analyses: steps and repeated
// pitches, the first note of a voice, held notes and pedals, and the
// exceptions that accept a leap.

#include "counterpoint/rules/DissonanceRules.h"

#include "tests/counterpoint/rules/DissonanceRuleFixture.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using DissonanceTest::At;
using DissonanceTest::Bit;
using DissonanceTest::DissonanceRuleTest;

namespace {

using DissonanceLeapsTest = DissonanceRuleTest;

// Goes into the third field of a row, rule word 4, which switches checks on; the fourth field is
// word 5, whose bits here admit exceptions.
const uint32_t kNoLeap = Bit(4);

// Notes are counted from zero along the staff, across bar lines: {0, 1, 65} expects message 65 on
// the second note of the top staff, and the {0, 1} after it expects the mark on that same note.
// Pitch 180 is C, 188 D, 196 E, 203 F, 211 G, 219 A and 227 B, with 54 to the octave.
TEST_F(DissonanceLeapsTest, StepsLeapsAndTheFirstNote)
{
    // A held C. In the suspension row the tied C over G is a fourth, hence the extra Bit(1). In
    // the last row G leaps in from C on beat 3, but the F below it came from E by step, so no leap
    // is marked.
    const std::string bass = "clef:bass key 4/4 w@126 |";
    RunRows({
        {"a passing tone reached by step", {"clef key 4/4 q@180 q@188 h@196 |", bass}, kNoLeap, 0, {}, {}},
        {"a dissonance reached by a repeated pitch", {"clef key 4/4 h@188 h@188 |", "clef:bass key 4/4 h@134 h@126 |"},
         kNoLeap, 0, {}, {}},
        {"a dissonance leapt into", {"clef key 4/4 h@211 h@188 | w@180 |", "clef:bass key 4/4 w@126 | w@126 |"},
         kNoLeap, 0, {{0, 1, 65}}, {{0, 1}}},
        // The end pass judges the last slice again, as the ending.
        {"a dissonance leapt into at the end", {"clef key 4/4 h@211 h@188 |", bass}, kNoLeap, 0,
         {{0, 1, 65}, {0, 1, 172}}, {{0, 1}}},
        {"a dissonance begins its voice", {"clef key 4/4 h@188 h@196 |", bass}, kNoLeap, 0, {{0, 0, 172}}, {{0, 0}}},
        {"a suspension is held, never leapt into",
         {"clef key 2/2 h@234 h@234~ | h@234 h@227 |", "clef key 2/2 h@180 h@180 | w@157 |"}, kNoLeap | Bit(1), 0,
         {}, {}},
        {"another voice is to blame", {"clef key 4/4 h@180 h@211 |", "clef key 4/4 q@180 q@196 q@203 q@196 |"},
         kNoLeap, 0, {}, {}},
    }, kDissonanceMotionMark);
}

// The same D over C, D, E and F is marked with Bit(13) and passes without it, so that bit alone
// brings in the demand for tonic or dominant. Message 78 replaces 65 here.
TEST_F(DissonanceLeapsTest, APedalOffTheTonicAndDominant)
{
    const uint32_t w4 = kNoLeap | Bit(13);
    const uint32_t w5 = Bit(16);
    // Runs on the finished song, before the analysis, and flags the notes of the top staff only;
    // the moving lower voice stays ordinary.
    auto pedal = [](Song& target, CounterpointStyleRecord&) {
        Staff* top = target.staves[0];
        for (StaffItem* item = top->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote)
                item->alternateBits |= 0x4000;
    };
    RunRows({
        {"on the supertonic", {"clef key 4/4 w@242 |", "clef key 4/4 q@180 q@188 q@196 q@203 |"}, w4, w5,
         {{0, 0, 78}}, {{0, 0}}, kDissonanceMark, 0, pedal},
        {"on the tonic", {"clef key 4/4 w@234 |", "clef key 4/4 q@180 q@188 q@196 q@203 |"}, w4, w5, {}, {},
         kDissonanceMark, 0, pedal},
        {"on the dominant", {"clef key 4/4 w@211 |", "clef key 4/4 q@180 q@196 q@203 q@196 |"}, w4, w5, {}, {},
         kDissonanceMark, 0, pedal},
        {"pedals need not lie on the tonic", {"clef key 4/4 w@242 |", "clef key 4/4 q@180 q@188 q@196 q@203 |"},
         kNoLeap, w5, {}, {}, kDissonanceMark, 0, pedal},
    });
}

// Each exception is tried with its word 5 bit off and on, then with a near miss that must stay
// marked although the bit is on.
TEST_F(DissonanceLeapsTest, TheExceptions)
{
    // B leaps up from E over C on beat 4 and is repeated over G, where it is a third: the
    // dissonance sounds the next chord's note early.
    const std::vector<std::string> anticipation = {"clef key 4/4 h@180 q@196 q@227 | w@227 |",
                                                   "clef key 4/4 w@180 | w@157 |"};
    // The same B, now a half note on beat 3. The stronger beat is what keeps Bit(0) from excusing
    // it.
    const std::vector<std::string> accentedAnticipation = {"clef key 4/4 h@196 h@227 | w@227 |",
                                                           "clef key 4/4 w@180 | w@157 |"};
    // F falls a third to D over C, then D steps up to E. The expected note is index 2, the D,
    // since the repeated F takes index 1.
    const std::vector<std::string> cambiata = {"clef key 4/4 h@203 q@203 q@188 | w@196 |",
                                               "clef:bass key 4/4 w@126 | w@126 |"};
    // E over F is reached by a third up and left by a step down to D. Bit(2) accepts the downward
    // third only, so this one stays marked.
    const std::vector<std::string> mirrored = {"clef key 4/4 h@180 q@180 q@196 | w@188 |",
                                               "clef:bass key 4/4 w@149 | w@134 |"};
    RunRows({
        {"an unaccented anticipation", anticipation, kNoLeap, 0, {{0, 2, 65}}, {{0, 2}}},
        {"an unaccented anticipation, allowed", anticipation, kNoLeap, Bit(0), {}, {}},
        {"an accented anticipation", accentedAnticipation, kNoLeap, Bit(0), {{0, 1, 65}}, {{0, 1}}},
        {"a third down, then a step up", cambiata, kNoLeap, 0, {{0, 2, 65}}, {{0, 2}}},
        {"a third down, then a step up, allowed", cambiata, kNoLeap, Bit(2), {}, {}},
        {"a third up, then a step down", mirrored, kNoLeap, Bit(2), {{0, 2, 65}}, {{0, 2}}},
    }, kDissonanceMotionMark);
}

TEST_F(DissonanceLeapsTest, ALeapFromARapidChordTone)
{
    // A D over the held C, leapt into from a G; the note two before lies a
    // step from the D, or a sixth above the bass, a leap away from it.
    const uint32_t fromRapid = Bit(27);
    const std::string bass = "clef:bass key 4/4 w@126 |";
    // Index 3 is the D: C, E and G come before it. Two notes back lies E, a step away, so only the
    // length of G decides between this row and the eighth-note one.
    const std::vector<std::string> sixteenth = {"clef key 4/4 h@180 q@196 s@211 s@188 e@180 |", bass};
    const std::vector<std::string> farTwoBefore = {"clef key 4/4 h@180 q@219 s@211 s@188 e@180 |", bass};
    const std::vector<std::string> eighth = {"clef key 4/4 h@180 e@196 e@211 e@188 e@180 |", bass};
    // Rhythmic exception: "rapid" takes in half a beat.
    auto halfBeatRapid = [](Song&, CounterpointStyleRecord& record) { record.ruleWords[3] = Bit(4); };
    RunRows({
        {"from a sixteenth", sixteenth, kNoLeap, 0, {{0, 3, 65}}, {{0, 3}}},
        {"from a sixteenth, allowed", sixteenth, kNoLeap, fromRapid, {}, {}},
        {"from a sixteenth, the note two before a leap away", farTwoBefore, kNoLeap, fromRapid, {{0, 3, 65}},
         {{0, 3}}},
        {"from an eighth, half a beat not rapid", eighth, kNoLeap, fromRapid, {{0, 3, 65}}, {{0, 3}}},
        {"from an eighth, half a beat rapid", eighth, kNoLeap, fromRapid, {}, {}, kDissonanceMotionMark, 0,
         halfBeatRapid},
    }, kDissonanceMotionMark);
}

// Outside the ordinary mode the note still gets its mark, but the message list stays empty. The
// same two measures' worth of notes report 65 and 172 at the end of a song otherwise.
TEST_F(DissonanceLeapsTest, RepairAndSilentModeOnlyMark)
{
    for (uint32_t options : {kAnalyzerRepairMode, kAnalyzerSilentMode}) {
        // Names the option value in a failure, as both passes run a row of the same title.
        SCOPED_TRACE(options);
        RunRows({{"a dissonance leapt into", {"clef key 4/4 h@211 h@188 |", "clef:bass key 4/4 w@126 |"}, kNoLeap, 0,
                  {}, {{0, 1}}, kDissonanceMotionMark, options}});
    }
}

} // namespace
