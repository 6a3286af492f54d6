// Parallels a beat or an accent apart through whole analyses: to the next
// beat, on adjacent accents and after them, with their exceptions, and two
// voices of one staff.

#include "counterpoint/rules/IndependenceRules.h"

#include "tests/counterpoint/rules/DissonanceRuleFixture.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using DissonanceTest::Bit;
using DissonanceTest::CheckRow;

namespace {

using IndependenceAccentsTest = DissonanceTest::DissonanceRuleTest;

CheckRow Row(const char* what, std::vector<std::string> staves, uint32_t w8, uint32_t w9,
             std::vector<DissonanceTest::At> codes, std::vector<DissonanceTest::At> marks, uint32_t mask)
{
    return DissonanceTest::IndependenceRow(what, std::move(staves), w8, w9, std::move(codes), std::move(marks), mask);
}

const uint32_t kToNextAccent = Bit(1);
const uint32_t kOnAdjacentAccents = Bit(2);
const uint32_t kAfterAdjacentAccents = Bit(3);

TEST_F(IndependenceAccentsTest, FromANoteToTheNextBeat)
{
    // G over C, the upper voice through an eighth to A over D on beat 2.
    const std::vector<std::string> concord = {"clef key 4/4 e@211 e@203 q@219 h@219 |",
                                              "clef key 4/4 q@180 q@188 h@188 |"};
    const std::vector<std::string> discord = {"clef key 4/4 e@211 e@188 q@219 h@219 |",
                                              "clef key 4/4 q@180 q@188 h@188 |"};
    const std::vector<std::string> offbeat = {"clef key 4/4 e@196 e@211 q@219 h@219 |",
                                              "clef key 4/4 e@157 e@180 q@188 h@188 |"};
    // Reported at the notes on the next beat, which complete the fifths.
    RunRows({
        Row("fifths to the next beat", concord, kToNextAccent, 0, {{0, 2, 39}}, {{0, 0}, {1, 0}}, Bit(26)),
        Row("the second fifth", concord, kToNextAccent, 0, {{0, 2, 39}}, {{0, 2}, {1, 1}}, Bit(14)),
        Row("a concord between, bit 5", concord, kToNextAccent, Bit(5), {}, {}, Bit(26)),
        Row("a discord between, bit 5", discord, kToNextAccent, Bit(5), {{0, 2, 42}}, {{0, 0}, {1, 0}}, Bit(26)),
        Row("first notes together, bit 3", concord, kToNextAccent, Bit(3), {{0, 2, 40}}, {{0, 0}, {1, 0}}, Bit(26)),
        Row("first notes on the beat, bit 4", concord, kToNextAccent, Bit(4), {{0, 2, 41}}, {{0, 0}, {1, 0}},
            Bit(26)),
        Row("first notes off the beat, bit 4", offbeat, kToNextAccent, Bit(4), {}, {}, Bit(26)),
        Row("first notes off the beat", offbeat, kToNextAccent, 0, {{0, 2, 39}}, {{0, 1}, {1, 1}}, Bit(26)),
    });
}

TEST_F(IndependenceAccentsTest, TwoVoicesOfOneStaff)
{
    // Alto C over the bass's C, both to D on beat 3; the soprano leads the
    // chords of the upper staff.
    RunRows({
        Row("the alto's octaves", {"clef key 4/4 h@219+v2:h@180 h@227+v2:h@188 |", "clef:bass key 4/4 h@126 h@134 |"},
            kToNextAccent, 0, {{1, 1, 39}}, {{1, 0}}, Bit(27)),
        Row("the alto's second octave", {"clef key 4/4 h@219+v2:h@180 h@227+v2:h@188 |",
                                          "clef:bass key 4/4 h@126 h@134 |"},
            kToNextAccent, 0, {{1, 1, 39}}, {{1, 1}}, Bit(15)),
    });
}

TEST_F(IndependenceAccentsTest, OnAndAfterAdjacentAccents)
{
    // A half note against two quarters: G over C, F, then A over D.
    const std::vector<std::string> throughOne = {"clef key 4/4 q@211 q@203 h@219 |", "clef key 4/4 h@180 h@188 |"};
    const std::vector<std::string> leapingAway = {"clef key 4/4 q@211 q@180 h@219 |", "clef key 4/4 h@180 h@188 |"};
    // Eighths to beat 2, where the upper voice's line ends on weak beats.
    const std::vector<std::string> noAccentConcord = {"clef key 4/4 e@211 e@203 q@219 |", "clef key 4/4 q@180 q@188 |"};
    const std::vector<std::string> noAccentDiscord = {"clef key 4/4 e@211 e@188 q@219 |", "clef key 4/4 q@180 q@188 |"};
    // The bass holds C from the accent; the upper voice enters on G after
    // it and reaches A over D after the next accent.
    const std::vector<std::string> sameWay = {"clef key 4/4 q@203 q@211 q@203 q@219 |", "clef key 4/4 h@180 h@188 |"};
    const std::vector<std::string> otherWay = {"clef key 4/4 q@203 q@211 q@227 q@219 |",
                                               "clef key 4/4 h@180 h@188 |"};
    RunRows({
        Row("fifths on adjacent accents", throughOne, kOnAdjacentAccents, 0, {{0, 2, 43}}, {{0, 0}, {1, 0}},
            Bit(28)),
        Row("the faster voice leaps away, bit 6", leapingAway, kOnAdjacentAccents, Bit(6), {}, {}, Bit(28)),
        Row("both voices move together", {"clef key 4/4 h@211 h@219 |", "clef key 4/4 h@180 h@188 |"},
            kOnAdjacentAccents, 0, {}, {}, Bit(28)),
        Row("no accent ahead, a concord between, bit 7", noAccentConcord, kOnAdjacentAccents, Bit(7), {}, {},
            Bit(28)),
        Row("no accent ahead, a discord between, bit 7", noAccentDiscord, kOnAdjacentAccents, Bit(7), {{0, 2, 43}},
            {{0, 0}, {1, 0}}, Bit(28)),
        // The second fifth sounds when the entering voice reaches its A.
        Row("after adjacent accents", sameWay, kAfterAdjacentAccents, 0, {{0, 3, 45}}, {{0, 1}, {1, 0}}, Bit(28)),
        Row("after adjacent accents, approached alike, bit 8", sameWay, kAfterAdjacentAccents, Bit(8), {{0, 3, 45}},
            {{0, 1}, {1, 0}}, Bit(28)),
        Row("after adjacent accents, approached from both sides, bit 8", otherWay, kAfterAdjacentAccents, Bit(8), {},
            {}, Bit(28)),
    });
}

TEST_F(IndependenceAccentsTest, ANonessentialNoteAllowsFifthsOnAdjacentAccentsOnly)
{
    // Under a G chord on beat 3 the upper voice's A is no chord tone.
    auto words = [](uint32_t w8, uint32_t w9) {
        return [w8, w9](Song& target, CounterpointStyleRecord& record) {
            DissonanceTest::IndependenceWords(w8, w9)(target, record);
            TestSupport::AddChordSymbol(target, 1, 180, 1);
            TestSupport::AddChordSymbol(target, 3, 211, 1);
        };
    };
    const std::vector<std::string> throughOne = {"clef key 4/4 q@211 q@203 h@219 |", "clef key 4/4 h@180 h@188 |"};
    const std::vector<std::string> adjacent = {"clef key 4/4 h@211 h@219 |", "clef key 4/4 h@180 h@188 |"};
    RunRows({
        {"on adjacent accents", throughOne, 0, 0, {{0, 2, 43}}, {{0, 0}, {1, 0}}, Bit(28), 0,
         words(kOnAdjacentAccents, 0)},
        {"on adjacent accents, bit 2", throughOne, 0, 0, {}, {}, Bit(28), 0, words(kOnAdjacentAccents, Bit(2))},
        {"adjacent notes, bit 2", adjacent, 0, 0, {{0, 1, 37}}, {{0, 0}, {1, 0}}, Bit(0), 0, words(Bit(0), Bit(2))},
    });
}

} // namespace
