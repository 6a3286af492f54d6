// Accented dissonance through whole analyses: slices without an accent,
// suspensions and their partners, accented passing tones and how they
// leave, the resolution kinds and the length of an accented dissonance.

#include "counterpoint/rules/DissonanceRules.h"

#include "tests/counterpoint/rules/DissonanceRuleFixture.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using DissonanceTest::Bit;

namespace {

using DissonanceAccentedTest = DissonanceTest::DissonanceRuleTest;

const uint32_t kAccented = Bit(6);

// E over D on beat 3 between steps; the same E left by a leap to A.
const std::vector<std::string> kPassing = {"clef key 4/4 q@180 q@188 q@196 q@203 |", "clef:bass key 4/4 h@126 h@134 |"};
const std::vector<std::string> kLeftByLeap = {"clef key 4/4 q@180 q@188 q@196 q@219 |",
                                              "clef:bass key 4/4 h@126 h@134 |"};
// C over G held into the accent and falling to B: a correct 4-3.
const std::vector<std::string> kFourThree = {"clef key 2/2 h@234 h@234~ | h@234 h@227 |",
                                             "clef key 2/2 h@180 h@180 | w@157 |"};

TEST_F(DissonanceAccentedTest, SuspensionsPassingTonesAndTheirCodes)
{
    RunRows({
        {"no accented attack", {"clef key 4/4 q@180 q@188 h@196 |", "clef:bass key 4/4 w@126 |"}, kAccented, 0, {}, {}},
        {"only suspensions: an accented passing tone", kPassing, kAccented, Bit(7), {{0, 2, 142}}, {{0, 2}}},
        {"only suspensions: a correct 4-3 and its partner", kFourThree, kAccented | Bit(1), Bit(7), {}, {}},
        {"nothing allowed", kPassing, kAccented, 0, {{0, 2, 71}}, {{0, 2}}},
        {"appoggiaturas alone give the default code", kPassing, kAccented, Bit(3), {{0, 2, 71}}, {{0, 2}}},
        {"suspensions and passing tones: between steps", kPassing, kAccented, Bit(7) | Bit(11), {}, {}},
        {"passing tones allowed: between steps", kPassing, kAccented, Bit(11), {}, {}},
        {"passing tones allowed: left by a leap", kLeftByLeap, kAccented, Bit(11), {{0, 2, 91}}, {{0, 2}}},
        // The anticipation exception blames the leap's note of arrival.
        {"left by a leap, second an anticipation", kLeftByLeap, kAccented, Bit(11) | Bit(25), {{0, 2, 81}},
         {{0, 3}}},
    }, kDissonanceMotionMark);
}

TEST_F(DissonanceAccentedTest, ResolutionKindsUnderResolveToImperfect)
{
    const std::vector<std::string> nineEight = {"clef key 2/2 h@180 h@188~ | h@188 h@180 |",
                                                "clef:bass key 2/2 h@126 h@134 | w@126 |"};
    const std::vector<std::string> sevenEight = {"clef key 2/2 h@180 h@173~ | h@173 h@180 |",
                                                 "clef:bass key 2/2 h@126 h@157 | w@126 |"};
    const uint32_t w4 = kAccented | Bit(11);
    RunRows({
        {"9-8 without its exception", nineEight, w4, Bit(7), {{0, 2, 75}}, {{0, 2}}},
        {"9-8 allowed", nineEight, w4, Bit(7) | Bit(12), {}, {}},
        {"9-8 without the imperfect rule", nineEight, kAccented, Bit(7), {}, {}},
        {"7-8 with every resolution allowed", sevenEight, w4, Bit(7) | Bit(10) | Bit(12) | Bit(13) | Bit(14),
         {{0, 2, 138}}, {{0, 2}}},
    }, kDissonanceMotionMark);
}

TEST_F(DissonanceAccentedTest, AnAccentedDissonanceMustLastABeat)
{
    // An eighth-note passing tone on beat 2, and on beat 3.
    const std::vector<std::string> onTwo = {"clef key 4/4 q@180 e@188 e@196 h@203 |", "clef:bass key 4/4 w@126 |"};
    const std::vector<std::string> onThree = {"clef key 4/4 h@180 e@188 e@196 q@203 |", "clef:bass key 4/4 w@126 |"};
    const uint32_t w4 = kAccented | Bit(12);
    RunRows({
        {"beat 2, no weak-beat allowance", onTwo, w4, Bit(11), {{0, 1, 76}}, {{0, 1}}},
        {"beat 2, weak beats allowed", onTwo, w4, Bit(11) | Bit(15), {}, {}},
        {"beat 3, no weak-beat allowance", onThree, w4, Bit(11), {{0, 1, 76}}, {{0, 1}}},
        {"beat 3, weak beats allowed", onThree, w4, Bit(11) | Bit(15), {{0, 1, 77}}, {{0, 1}}},
        {"without the length rule", onThree, kAccented, Bit(11), {}, {}},
    }, kDissonanceMotionMark);
}

TEST_F(DissonanceAccentedTest, AVoiceRepeatingASuspensionsPitchIsSkipped)
{
    // The middle staff doubles the suspended C and leaps away from it: as a
    // suspension of its own it would fail, but its pitch is the suspension's.
    RunRows({
        {"the doubled suspension",
         {"clef key 2/2 h@234 h@234~ | h@234 h@227 |", "clef key 2/2 h@211 h@234~ | h@234 h@211 |",
          "clef key 2/2 h@180 h@180 | w@157 |"},
         kAccented | Bit(1), Bit(7), {}, {}},
    }, kDissonanceMotionMark);
}

TEST_F(DissonanceAccentedTest, RepairSilentAndSwitchedOff)
{
    for (uint32_t options : {kAnalyzerRepairMode, kAnalyzerSilentMode}) {
        SCOPED_TRACE(options);
        RunRows({{"nothing allowed", kPassing, kAccented, 0, {}, {{0, 2}}, kDissonanceMotionMark, options}});
    }
    RunRows({
        {"every dissonance bit off: passing", kPassing, 0, 0, {}, {}},
        {"every dissonance bit off: the leap", kLeftByLeap, 0, 0, {}, {}},
    }, ~0u);
}

} // namespace
