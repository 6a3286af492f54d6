// The short dissonance checks run through whole analyses: which codes land
// at which beats and which notes carry the marks, for the consonance bits,
// given parts, tones struck together, non-chord tones, upper neighbours,
// dissonance resolved by another voice and accented sevenths.

#include "counterpoint/rules/DissonanceRules.h"

#include "tests/counterpoint/rules/DissonanceRuleFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace CantavoCore;
using DissonanceTest::At;
using DissonanceTest::Bit;
using DissonanceTest::CheckRow;

namespace {

using DissonanceChecksTest = DissonanceTest::DissonanceRuleTest;

// With this bit on, the rows below expect code 64 for any slice that counts as dissonant. Bits 0
// to 2 of the same word decide what counts as dissonant, so they change the result only beside a
// rule bit such as this one.
const uint32_t kNoDissonance = Bit(3);

// Each interval is written twice with a single bit changed, so a different result can only come
// from that bit. Bits 0 and 1 turn a consonance into a dissonance, while bit 2 works the other way
// and excuses a tritone that does not involve the bass.
TEST_F(DissonanceChecksTest, TheConsonanceBitsDecideWhatAvoidingAllDissonanceFlags)
{
    // A row gives the staves, the two dissonance words, the expected reports as staff, note and
    // code, and the expected marks as staff and note. Two voices give one report, on the upper
    // staff, but both notes are marked. In the tritone rows 203 and 227 are 24 apart over a 134
    // that is consonant with both, and only the middle staff is reported and marked.
    RunRows({
        {"a third is consonant", {"clef key 4/4 w@196 |", "clef key 4/4 w@180 |"}, kNoDissonance, 0, {}, {}},
        {"bit 0: a third is dissonant", {"clef key 4/4 w@196 |", "clef key 4/4 w@180 |"}, kNoDissonance | Bit(0), 0,
         {{0, 0, 64}}, {{0, 0}, {1, 0}}},
        {"a fourth over the bass is consonant", {"clef key 4/4 w@203 |", "clef key 4/4 w@180 |"}, kNoDissonance, 0,
         {}, {}},
        {"bit 1: a fourth over the bass is dissonant", {"clef key 4/4 w@203 |", "clef key 4/4 w@180 |"},
         kNoDissonance | Bit(1), 0, {{0, 0, 64}}, {{0, 0}, {1, 0}}},
        {"a tritone between upper voices", {"clef key 4/4 w@227 |", "clef key 4/4 w@203 |", "clef key 4/4 w@134 |"},
         kNoDissonance, 0, {{1, 0, 64}}, {{1, 0}}},
        {"bit 2: a tritone between upper voices is consonant",
         {"clef key 4/4 w@227 |", "clef key 4/4 w@203 |", "clef key 4/4 w@134 |"}, kNoDissonance | Bit(2), 0, {}, {}},
    });
}

// The two codes come from separate bits: bit 3 gives 64 and bit 19 gives 144, so the passing tone
// gets both or, with bit 19 alone, just 144. The chord seventh keeps its 64 but must not get 144,
// because it belongs to the written chord.
TEST_F(DissonanceChecksTest, NonChordDissonanceAddsItsCodeButAChordSeventhDoesNot)
{
    // The notes 203 and 188 form a third, which sounds consonant. The chord on 157 makes 203 its
    // seventh, and that is the sole source of the 64 in the row using this setup.
    auto g7 = [](Song& target, CounterpointStyleRecord& record) {
        TestSupport::AddChordSymbol(target, 1, 157, 5);
        record.ruleWords[6] = Bit(15);
    };
    // Over the held 126, the 180 is an octave and the 196 a tenth; the 188 between them is a
    // ninth. That is why note 1 alone is reported.
    RunRows({
        {"a passing tone", {"clef key 4/4 q@180 q@188 h@196 |", "clef:bass key 4/4 w@126 |"}, kNoDissonance | Bit(19),
         0, {{0, 1, 64}, {0, 1, 144}}, {{0, 1}}},
        {"the passing tone with bit 19 alone", {"clef key 4/4 q@180 q@188 h@196 |", "clef:bass key 4/4 w@126 |"},
         Bit(19), 0, {{0, 1, 144}}, {{0, 1}}},
        // Without G or B the notes do not fit the written chord (132).
        {"the seventh of a written G7", {"clef key 4/4 w@203 |", "clef key 4/4 w@188 |"},
         kNoDissonance | Bit(19), 0, {{0, 0, 64}, {0, 0, 132}}, {{0, 0}}, kDissonanceMark, 0, g7},
    });
}

// Where the student's voice and a given part clash, the report has to land on something the
// student can change. If no such voice exists the report is dropped, although the mark is still
// made.
TEST_F(DissonanceChecksTest, AGivenPartsDissonanceGoesToTheStudentsVoice)
{
    // The word "lock" makes a staff a given part. The clash is 188 over 180 on the first beat, and
    // with the upper staff locked the report goes to staff 1. Locking both staves takes the report
    // away but leaves the mark on staff 1, so reports and marks have to be checked separately.
    RunRows({
        {"the given voice is to blame", {"lock clef key 4/4 h@188 h@196 |", "clef key 4/4 w@180 |"}, kNoDissonance, 0,
         {{1, 0, 64}}, {{1, 0}}},
        {"only given parts", {"lock clef key 4/4 h@188 h@196 |", "lock clef key 4/4 w@180 |"}, kNoDissonance, 0, {},
         {{1, 0}}},
    });
    // A chord seventh of a given part clashes with no sounding pitch: the
    // report still goes to the student's note, and nothing is marked.
    RunRows({
        {"a given chord seventh", {"lock clef key 4/4 w@203 |", "clef key 4/4 w@188 |"},
         kNoDissonance, 0, {{1, 0, 64}, {1, 0, 132}}, {}, kDissonanceMark, 0,
         [](Song& target, CounterpointStyleRecord& record) {
             // The symbol has to be in the song before the analysis runs, as it alone makes the
             // locked 203 dissonant.
             TestSupport::AddChordSymbol(target, 1, 157, 5);
             // A row carries just the two dissonance words, so a bit of the harmonic word has to
             // be set through the record here.
             record.ruleWords[6] = Bit(15);
         }},
    });
}

// Bit 5 judges attacks and not what is merely sounding together: the same second passes when one
// of its notes is held from before.
TEST_F(DissonanceChecksTest, TonesStruckTogether)
{
    // The second, 188 over 180, lasts one sixteenth here before the upper voice reaches the third
    // at 196. In the quarter-note staves below it lasts a whole beat, and that length is what bit
    // 30 looks at.
    const std::vector<std::string> sixteenths = {"clef key 4/4 s@188 s@196 e@196 q@196 h@196 |",
                                                 "clef key 4/4 s@180 s@180 e@180 q@180 h@180 |"};
    const std::vector<std::string> quarters = {"clef key 4/4 q@188 q@196 h@196 |", "clef key 4/4 q@180 q@180 h@180 |"};
    // Without bit 30 both notes are reported with 70. With it the sixteenths are excused, and the
    // quarters give one report of 164 on the upper staff while both notes stay marked.
    RunRows({
        {"a second struck together", quarters, Bit(5), 0, {{0, 0, 70}, {1, 0, 70}}, {{0, 0}, {1, 0}}},
        {"with bit 30, sixteenths pass", sixteenths, Bit(5), Bit(30), {}, {}},
        {"with bit 30, quarters give the other code", quarters, Bit(5), Bit(30), {{0, 0, 164}}, {{0, 0}, {1, 0}}},
        {"a dissonance against a held note", {"clef key 4/4 q@180 q@188 h@196 |", "clef key 4/4 w@180 |"}, Bit(5), 0,
         {}, {}},
    });
}

// The figure is a step up and back on an unaccented beat. The same notes shifted so that the 188
// falls on beat 3 are accented and belong to other rules, and a step down and back is not judged
// at all.
TEST_F(DissonanceChecksTest, UpperNeighbours)
{
    const std::string bass = "clef:bass key 4/4 w@126 |";
    // Bit 29 replaces the plain ban with a comparison of lengths. A quarter returning to a half
    // passes, while a quarter returning to a quarter gives 131 in place of the 156 reported
    // without the bit.
    RunRows({
        {"unaccented", {"clef key 4/4 q@180 q@188 q@180 q@180 |", bass}, Bit(20), 0, {{0, 1, 156}}, {{0, 1}}},
        {"accented", {"clef key 4/4 q@180 q@180 q@188 q@180 |", bass}, Bit(20), 0, {}, {}},
        {"a lower neighbour", {"clef key 4/4 q@188 q@180 q@188 q@188 |", "clef:bass key 4/4 w@134 |"}, Bit(20), 0,
         {}, {}},
        {"bit 29, a longer return", {"clef key 4/4 q@180 q@188 h@180 |", bass}, Bit(20), Bit(29), {}, {}},
        {"bit 29, an equal return", {"clef key 4/4 q@180 q@188 q@180 q@180 |", bass}, Bit(20), Bit(29),
         {{0, 1, 131}}, {{0, 1}}},
    });
}

// The tone that must fall depends on the interval: in a minor seventh it is the upper one, in a
// second the lower one. The code and the marked staff change with it, 84 on staff 0 or 86 on staff
// 1.
TEST_F(DissonanceChecksTest, AccentedSevenths)
{
    // From 226 over 180, a seventh of 46, the upper voice may go to 219 but not to 234. From 188
    // over 180 the lower voice may go to 173 but not to 188. A major seventh of 47 is left alone,
    // and in the last row a repeated 226 is not taken for a failed resolution, since it falls to
    // 219 in the next measure.
    RunRows({
        {"a minor seventh falling by step", {"clef key 4/4 h@226 h@219 |", "clef key 4/4 h@180 h@165 |"}, Bit(16), 0,
         {}, {}, kDissonanceResolutionMark},
        {"a minor seventh rising", {"clef key 4/4 h@226 h@234 |", "clef key 4/4 h@180 h@165 |"}, Bit(16), 0,
         {{0, 0, 84}}, {{0, 0}}, kDissonanceResolutionMark},
        {"a second whose lower tone falls", {"clef key 4/4 h@188 h@211 |", "clef key 4/4 h@180 h@173 |"}, Bit(16), 0,
         {}, {}, kDissonanceResolutionMark},
        {"a second whose lower tone rises", {"clef key 4/4 h@188 h@203 |", "clef key 4/4 h@180 h@188 |"}, Bit(16), 0,
         {{1, 0, 86}}, {{1, 0}}, kDissonanceResolutionMark},
        {"a major seventh", {"clef key 4/4 h@227 h@234 |", "clef key 4/4 h@180 h@180 |"}, Bit(16), 0, {}, {},
         kDissonanceResolutionMark},
        {"an unaccented slice", {"clef key 4/4 q@180 q@226 h@234 |", "clef key 4/4 w@180 |"}, Bit(16), 0, {}, {},
         kDissonanceResolutionMark},
        {"both voices hold their pitch",
         {"clef key 4/4 h@226 h@226 | w@219 |", "clef key 4/4 h@180 h@180 | w@165 |"}, Bit(16), 0, {},
         {}, kDissonanceResolutionMark},
    });
}

// The fault is a dissonant note that stays where it is while another voice moves to end the clash.
// It is reported on the note that stayed, and only in an unaccented slice.
TEST_F(DissonanceChecksTest, DissonanceResolvedByAnotherVoice)
{
    // In the first row 188 is a second over 180 on beat 2. On beat 3 the upper voice repeats 188
    // and the lower one drops to 173, leaving a third, so the 188 gets 155. A rest in a higher
    // staff must not hide this.
    RunRows({
        {"an unaccented anticipation", {"clef key 4/4 q@196 q@188 h@188 |", "clef key 4/4 h@180 h@173 |"}, Bit(21), 0,
         {{0, 1, 155}}, {{0, 1}}, kDissonanceMotionMark},
        {"a voice above rests next",
         {"clef key 4/4 h@211 -h |", "clef key 4/4 q@196 q@188 h@188 |", "clef key 4/4 h@180 h@173 |"}, Bit(21), 0,
         {{1, 1, 155}}, {{1, 1}}, kDissonanceMotionMark},
        // The F is held into the off-beat slice where the C strikes; the next
        // moment is the third beat, not the off-beat slice again.
        {"a held target",
         {"clef key 4/4 q@196 q@203 q@203 q@196 |", "clef key 4/4 q@180 e@180 h@180 e@180 |",
          "clef key 4/4 q@165 -q q@165 q@165 |"},
         Bit(21) | Bit(1), 0, {{0, 1, 155}}, {{0, 1}}, kDissonanceMotionMark},
        {"an accented slice", {"clef key 4/4 h@196 q@188 q@188 |", "clef key 4/4 h.@180 q@173 |"}, Bit(21), 0, {},
         {}, kDissonanceMotionMark},
    });
}

// Both modes must leave the same marks as a normal pass, because marks and reports are made
// independently. The expected report list is therefore empty while the mark on the neighbour note
// remains.
TEST_F(DissonanceChecksTest, RepairAndSilentModeMarkButReportNothing)
{
    const std::vector<std::string> staves = {"clef key 4/4 q@180 q@188 q@180 q@180 |", "clef:bass key 4/4 w@126 |"};
    for (uint32_t options : {kAnalyzerRepairMode, kAnalyzerSilentMode}) {
        SCOPED_TRACE(options);
        RunRows({{"an upper neighbour", staves, Bit(20) | kNoDissonance, 0, {}, {{0, 1}}, kDissonanceMark, options}});
        // Repair mode could be expected to move the faulty note, so the pitch is read back after
        // the run.
        EXPECT_EQ(Notes(0).at(1)->GetPitch(), 188) << "no check repairs";
    }
}

// Bit 18 is compared off and on with nearly every other rule and exception enabled, to give it as
// many chances as possible to make a difference.
TEST_F(DissonanceChecksTest, TheCambiataDirectionBitChangesNothing)
{
    const std::vector<std::string> staves = {"clef key 4/4 q@196 e@196 e@188 e@173 e@180 q@180 |",
                                             "clef:bass key 4/4 h@126 q@134 q@126 |"};
    std::vector<std::set<std::pair<int, uint32_t>>> results;
    for (uint32_t bit18 : {0u, Bit(18)}) {
        // A new song for each run keeps marks or other traces of the first analysis out of the
        // second.
        song = std::make_unique<Song>();
        Write(staves);
        // Bit 18 is first cleared from the mask and then put back by the loop's value, so the two
        // runs differ in nothing else.
        Analyze((0x7FFFFFFFu & ~Bit(18)) | bit18, 0xFFFFFFFFu, 0);
        results.push_back(ReportedAtBeats());
    }
    // Two empty results would be equal as well, so the comparison means something only if the
    // score is flagged at all.
    EXPECT_FALSE(results[0].empty());
    EXPECT_EQ(results[0], results[1]);
}

// ---- properties ---------------------------------------------------------------------

TEST_F(DissonanceChecksTest, TriadsInFourVoicesAreNeverFlagged)
{
    // Root position and first inversion of C major and A minor.
    const std::vector<std::vector<int>> chords = {
        {126, 157, 180, 196}, {142, 180, 211, 234}, {165, 196, 219, 234}, {126, 165, 196, 219},
    };
    // The fixed seed draws the same words on each run, and the trace below prints them, so a
    // failing trial can be repeated.
    std::mt19937 random(7);
    for (const std::vector<int>& chord : chords)
        for (int trial = 0; trial < 8; ++trial) {
            // Bit 0 is kept off because it makes thirds and sixths dissonant, and each of these
            // chords contains them. Bit 1 may stay random: the chords have fourths between upper
            // voices, such as 211 and 234, but none over the bass.
            const uint32_t w4 = static_cast<uint32_t>(random()) & ~Bit(0);
            const uint32_t w5 = static_cast<uint32_t>(random());
            SCOPED_TRACE(testing::Message() << chord[0] << " w4 " << w4 << " w5 " << w5);
            song = std::make_unique<Song>();
            std::vector<std::string> staves;
            // The chords are listed from the bass up while staves are written from the top down,
            // hence the reverse walk.
            for (auto pitch = chord.rbegin(); pitch != chord.rend(); ++pitch)
                staves.push_back("clef key 4/4 w@" + std::to_string(*pitch) + " |");
            Write(staves);
            Analyze(w4, w5, 0);
            EXPECT_TRUE(ReportedAtBeats().empty());
            // Marks are checked too, since a note can be marked without any report.
            EXPECT_TRUE(Marked(kDissonanceMark | kDissonanceMotionMark | kDissonanceResolutionMark).empty());
        }
}

// The exception word is full here and the rule word empty: exceptions can excuse a dissonance but
// must not flag anything by themselves.
TEST_F(DissonanceChecksTest, WithEveryDissonanceBitOffNothingIsFlagged)
{
    const std::vector<std::string> staves = {"clef key 4/4 q@188 q@196 q@188 q@226 | h@234 h@242 |",
                                             "clef key 4/4 q@180 q@180 h@180 | w@157 |"};
    song = std::make_unique<Song>();
    Write(staves);
    Analyze(0, 0xFFFFFFFFu, 0);
    EXPECT_TRUE(ReportedAtBeats().empty());
    EXPECT_TRUE(Marked(0xFFFFFFFFu).empty());
    // The same score does get flagged once the rules are on.
    song = std::make_unique<Song>();
    // Without this second half the test would also pass on a score that no rule objects to.
    Write(staves);
    Analyze(kNoDissonance | Bit(5) | Bit(16) | Bit(20), 0, 0);
    EXPECT_FALSE(ReportedAtBeats().empty());
}

// Here the rules come from a ready-made style and not from hand-set words, which shows that the
// preset turns on the dissonance rule and the harmonic rules together.
TEST_F(DissonanceChecksTest, TheFirstSpeciesPresetFlagsASecondStruckTogether)
{
    Write({"clef key 4/4 w@196 | w@188 |", "clef key 4/4 w@180 | w@180 |"});
    CounterpointStyle style;
    style.SetFirstSpecies();
    Analyzer analyzer(nullptr);
    analyzer.SetStyle(style);
    analyzer.Analyze(song.get());
    // The preset's harmonic rules find the two-voice third and second at
    // the ends imperfect besides: the opening with the opening's text, the
    // close with the final sonority's.
    const std::set<std::pair<int, uint32_t>> expected = {{Notes(0).at(1)->beatNumber, 64},
                                                         {Notes(0).at(0)->beatNumber, 108},
                                                         {Notes(0).at(1)->beatNumber, 170}};
    // The beats are read from the notes themselves. The second measure's beat appears twice, with
    // 64 and 170, which works because the set holds pairs of beat and code.
    EXPECT_EQ(ReportedAtBeats(), expected);
}

} // namespace
