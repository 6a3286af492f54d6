// The melodic rules of the line: compensation of leaps, chromatic motion,
// outlined tritones, repeated pitches and pitch pairs, each as a table of
// scores with their melodic words and the codes reported at beats.

#include "counterpoint/rules/MelodicRules.h"

#include "tests/counterpoint/rules/MelodicFixture.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using MelodicTest::Bit;
using MelodicTest::Codes;

namespace {

// Runs the melodic rules over short scores and compares the result with a list of beat:code
// strings. Each table row switches rules on through bits of w0 and allows exceptions through bits
// of w1, so the same score often appears twice with a different outcome. The later tests use
// repair mode, where the report stays empty and the proof lies in the pitches the song holds after
// the run. CodesOf writes and analyses the score, so Marks and Pitches must be read after it and
// describe its latest song.
struct Case {
    const char* what;
    std::vector<std::string> scores;
    uint32_t w0;
    uint32_t w1;
    Codes codes;
    // The two words rows rarely set stand last, so a row can end at its codes and leave both at
    // zero.
    uint32_t w5 = 0;
    uint32_t w2 = 0;
};

class MelodicLineTest : public MelodicTest::MelodicFixture {
protected:
    void Check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The zero is the options word: table rows run in the plain reporting mode, without
            // repair.
            EXPECT_EQ(CodesOf(c.scores, c.w0, c.w1, 0, c.w5, c.w2), c.codes);
        }
    }
};

// Code 10 falls on the note after the fifth, so C G A reports at beat 3. A repeated G does not
// compensate either. Bit 15 of w1 excuses the falling fifth and bit 16 the rising one, the latter
// if its notes last a beat: in eighths the A comes on beat 2 and is reported there. With the
// third-species rhythm word the beat is a half, so quarters lose the excuse.
TEST_F(MelodicLineTest, FifthsAreCompensated)
{
    Check({
        {"C up to G down to E", {"clef key 4/4 q@180 q@211 q@196 q@188 |"}, Bit(7), 0, {}},
        {"C up to G up to A", {"clef key 4/4 q@180 q@211 q@219 q@211 |"}, Bit(7), 0, {"3:10"}},
        {"C up to G, G repeated", {"clef key 4/4 q@180 q@211 q@211 q@196 |"}, Bit(7), 0, {"3:10"}},
        {"a falling fifth allowed", {"clef key 4/4 q@211 q@180 q@173 q@180 |"}, Bit(7), Bit(15), {}},
        {"a rising fifth in quarters, a beat or more", {"clef key 4/4 q@180 q@211 q@219 q@211 |"}, Bit(7), Bit(16),
         {}},
        {"the same in eighths", {"clef key 4/4 e@180 e@211 e@219 e@211 h@211 |"}, Bit(7), Bit(16), {"2:10"}},
        // A species' beat is a half: its quarters are shorter.
        {"the quarters over a cantus of the third species",
         {"clef key 4/4 q@180 q@211 q@219 q@211 | w@203 |", "clef:bass key 4/4 w@126 | w@134 |"}, Bit(7), Bit(16),
         {"3:10"}, 0, MelodicTest::kThirdSpeciesRhythm},
    });
}

// Two codes tell the failures apart: 9 when the line goes on in the leap's direction, 159 when it
// turns back by a leap where a step is required. Bit 19 asks for the step after leaps both ways,
// bit 9 after rising ones, which is why the falling sixth C to E passes under bit 9 alone. The
// tied octave shows that a held note is not taken for the note after the leap.
TEST_F(MelodicLineTest, LargerLeapsAreCompensated)
{
    Check({
        {"C up to A down to G", {"clef key 4/4 q@180 q@219 q@211 q@211 |"}, Bit(8), 0, {}},
        {"the same by step only", {"clef key 4/4 q@180 q@219 q@211 q@211 |"}, Bit(8) | Bit(19), 0, {}},
        {"C up to A down to E", {"clef key 4/4 q@180 q@219 q@196 q@196 |"}, Bit(8), 0, {}},
        {"C up to A down to E, by step only", {"clef key 4/4 q@180 q@219 q@196 q@196 |"}, Bit(8) | Bit(19), 0,
         {"3:159"}},
        {"C up to A down to E, rising by step", {"clef key 4/4 q@180 q@219 q@196 q@196 |"}, Bit(8) | Bit(9), 0,
         {"3:159"}},
        {"a falling minor sixth back by a fourth, by step only", {"clef key 4/4 q@234 q@196 q@219 q@219 |"},
         Bit(8) | Bit(19), 0, {"3:159"}},
        {"the same with the rising rule alone", {"clef key 4/4 q@234 q@196 q@219 q@219 |"}, Bit(8) | Bit(9), 0, {}},
        {"going on upward", {"clef key 4/4 q@180 q@219 q@227 q@227 |"}, Bit(8), 0, {"3:9"}},
        {"a rising octave tied over, then a step down", {"clef key 4/4 q@180 q@234~ q@234 q@227 | w@219 |"}, Bit(8),
         0, {}},
        {"a rising sixth back by a leap, beat-long", {"clef key 4/4 q@180 q@219 q@196 q@196 |"}, Bit(8) | Bit(9),
         Bit(18), {}},
        {"a rising sixth going on up is not covered", {"clef key 4/4 q@180 q@219 q@227 q@227 |"}, Bit(8) | Bit(9),
         Bit(18), {"3:9"}},
    });
}

// A pitch code moves by one for an accidental and by seven or eight for a step, so 180 to 181 is C
// to C sharp and 203 to 212 is F to G sharp. Spelling therefore decides the interval. The
// diminished sevenths pair 218 to 173, A flat to B, with 249 to 204, E flat to F sharp; bit 23
// excuses the first, bit 22 the second when it steps back.
TEST_F(MelodicLineTest, ChromaticMotion)
{
    Check({
        {"C to C sharp", {"clef key 4/4 q@180 q@181 q@188 q@188 |"}, Bit(10), 0, {"2:11"}},
        {"C to C sharp allowed", {"clef key 4/4 q@180 q@181 q@188 q@188 |"}, Bit(10), Bit(19), {}},
        {"F up to B, whatever is allowed", {"clef key 4/4 q@203 q@227 q@234 q@234 |"}, Bit(10), 0xFFFFFFFF,
         {"2:16"}},
        {"a descending diminished seventh from the lowered sixth", {"clef key 4/4 q@218 q@173 q@180 q@180 |"},
         Bit(10), Bit(23), {}},
        {"the same from another degree", {"clef key 4/4 q@249 q@204 q@196 q@196 |"}, Bit(10), Bit(23), {"2:11"}},
        {"another degree, stepping back", {"clef key 4/4 q@249 q@204 q@211 q@211 |"}, Bit(10), Bit(22), {}},
        {"an augmented fifth", {"clef key 4/4 q@180 q@212 q@219 q@219 |"}, Bit(10), 0, {"2:11"}},
        {"an augmented octave", {"clef key 4/4 q@180 q@235 q@242 q@242 |"}, Bit(10), 0, {"2:11"}},
        {"an ascending augmented second allowed", {"clef key 4/4 q@203 q@212 q@219 q@219 |"}, Bit(10), Bit(20), {}},
        {"a descending one is not", {"clef key 4/4 q@212 q@203 q@196 q@196 |"}, Bit(10), Bit(20), {"2:11"}},
    });
}

// The outline counts by its time span as well as its outer notes: F A B in quarters is reported at
// the B, while the same pitches in halves pass.
TEST_F(MelodicLineTest, OutlinedTritones)
{
    Check({
        {"F up to A up to B within two beats", {"clef key 4/4 q@203 q@219 q@227 q@219 |"}, Bit(11), 0, {"3:15"}},
        {"the same over four beats", {"clef key 4/4 h@203 h@219 | h@227 h@219 |"}, Bit(11), 0, {}},
        {"F up to B by steps over three beats", {"clef key 4/4 q@203 q@211 q@219 q@227 | q@219 |"}, Bit(11), 0,
         {}},
    });
    // The table compares codes alone, so its first score runs again to read the mark on the B.
    CodesOf({"clef key 4/4 q@203 q@219 q@227 q@219 |"}, Bit(11), 0);
    EXPECT_EQ(Marks(2), Bit(16));
}

// The code names the limit that was passed: 17 for a plain repetition, 18 for more than two equal
// notes, 19 for more than three. The limit of two under bit 24 binds with two voices and not with
// three, so the number of scores in a row matters as much as its melody.
TEST_F(MelodicLineTest, RepeatedPitches)
{
    const std::string two = "clef key 4/4 q@188 q@196 q@196 q@211 |";
    const std::string three = "clef key 4/4 q@188 q@196 q@196 q@196 | q@211 |";
    const std::string four = "clef key 4/4 q@188 q@196 q@196 q@196 | q@196 q@211 |";
    // The added outer voices move by a step in whole notes, so they repeat no pitch and the codes
    // come from the quarter-note voice.
    const std::string low = "clef:bass key 4/4 w@126 | w@119 |";
    const std::string high = "clef key 4/4 w@250 | w@257 |";
    Check({
        {"D E E G", {two}, Bit(13), 0, {"3:17"}},
        {"up to two, two voices: D E E G", {two, low}, Bit(13), Bit(24), {}},
        {"up to two, two voices: D E E E G", {three, low}, Bit(13), Bit(24), {"4:18"}},
        {"up to two, three voices", {high, three, low}, Bit(13), Bit(24), {}},
        {"up to three: D E E E G", {three}, Bit(13), Bit(26), {}},
        {"up to three: D E E E E G", {four}, Bit(13), Bit(26), {"5:19"}},
        {"an anticipation", {"clef key 4/4 q.@188 e@196 h@196 |"}, Bit(13), Bit(27), {}},
        {"inner voice, two only: D E E G", {high, two, low}, Bit(13), Bit(28), {"3:17"}},
        {"inner voice, two only: D E E E G", {high, three, low}, Bit(13), Bit(28), {"4:17"}},
    });
}

TEST_F(MelodicLineTest, APedalMarkExcusesARepetition)
{
    song = std::make_unique<Song>();
    Write({"clef key 4/4 q@188 q@196 q@196 q@211 |"});
    Notes()[2]->alternateBits |= 0x4000;
    Run(Bit(13), 0, 0, Bit(16));
    EXPECT_EQ(ReportedCodes(), Codes{});
    // The same marked song without the fourth argument's bit is reported again, which shows that
    // the mark alone excuses nothing.
    Run(Bit(13), 0, 0, 0);
    EXPECT_EQ(ReportedCodes(), Codes{"3:17"});
}

// The code comes at the third note, where the second pair begins. Lengthening the last D breaks
// the match, so durations count along with pitches.
TEST_F(MelodicLineTest, PitchPairs)
{
    const std::string pairs = "clef key 4/4 q@180 q@188 q@180 q@188 |";
    Check({
        {"C D C D", {pairs}, Bit(14), 0, {"3:137"}},
        {"the second D dotted", {"clef key 4/4 q@180 q@188 q@180 q.@188 | e@180 |"}, Bit(14), 0, {}},
        {"two voices at once give one error", {pairs, "clef key 4/4 q@126 q@134 q@126 q@134 |"}, Bit(14), 0,
         {"3:137"}},
        {"starting off the beat", {"clef key 4/4 e@196 q@180 q@188 q@180 q@188 e@180 |"}, Bit(14), 0, {}},
    });
    CodesOf({pairs}, Bit(14), 0);
    EXPECT_EQ(Marks(2), Bit(17));
}

// A repair may move a note other than the reported one: the leap moves its third note from 227 to
// 211, a step below the 219, while the augmented fourth F to B moves its first note from 203 to
// 211.
TEST_F(MelodicLineTest, RepairModeMovesInsteadOfReporting)
{
    struct Repair {
        const char* what;
        std::string score;
        uint32_t w0;
        std::vector<int> after;
    };
    const Repair cases[] = {
        {"a leap going on: the note two after steps back", "clef key 4/4 q@180 q@219 q@227 q@227 |", Bit(8),
         {180, 219, 211, 227}},
        {"a tritone: respelled into the key", "clef key 4/4 q@180 q@181 q@188 q@188 |", Bit(10),
         {180, 180, 188, 188}},
        {"an augmented fourth from the first note: that note a step up", "clef key 4/4 q@203 q@227 q@234 q@234 |",
         Bit(10), {211, 227, 234, 234}},
        {"a fifth without compensation is only marked", "clef key 4/4 q@180 q@211 q@219 q@211 |", Bit(7),
         {180, 211, 219, 211}},
    };
    for (const Repair& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CodesOf({c.score}, c.w0, 0, kAnalyzerRepairMode), Codes{});
        EXPECT_EQ(Pitches(), c.after);
    }
}

// The exception has to be honoured before the repair, or the G sharp at 212 would be moved
// although no code is due.
TEST_F(MelodicLineTest, AnAllowedAugmentedSecondIsNotRepaired)
{
    CodesOf({"clef key 4/4 q@203 q@212 q@219 q@219 |"}, Bit(10), Bit(20), kAnalyzerRepairMode);
    EXPECT_EQ(Pitches(), (std::vector<int>{203, 212, 219, 219}));
    EXPECT_EQ(analyzer.changed, 0);
}

TEST_F(MelodicLineTest, RepeatedPitchesInRepairModeMoveAStep)
{
    CodesOf({"clef key 4/4 q@188 q@196 q@196 q@211 |"}, Bit(13), 0, kAnalyzerRepairMode);
    const int moved = Pitches()[2];
    // The repeated E may go to either neighbour, D at 188 or F at 203, so the test accepts both.
    EXPECT_TRUE(moved == 188 || moved == 203) << moved;
    // For a repeated pair the second note moves, not the third where the code would stand: 181
    // becomes 173, the B below C, and the pairs no longer match.
    EXPECT_EQ(CodesOf({"clef key 4/4 q@180 q@181 q@180 q@181 |"}, Bit(14), 0, kAnalyzerRepairMode), Codes{});
    EXPECT_EQ(Pitches(), (std::vector<int>{180, 173, 180, 181})) << "C sharp a step off the C";
}

} // namespace
