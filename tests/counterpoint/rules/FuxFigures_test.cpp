// An outside anchor for the species presets: Fux's practice (Gradus ad
// Parnassum, 1725) over his Dorian cantus firmus D F E D G F A G F E D, in
// figures transcribed after his examples of the five species, two and
// three voices, each written both in 2/2 (as he writes them) and in 4/4.
// Under the preset of its species a clean figure gives only the reports of
// rules Fux himself bends; a fault planted into one is reported at the
// planted note. The cantus is the last staff and a given part.

#include "counterpoint/style/CounterpointStyle.h"
#include "tests/counterpoint/analyzer/AnalyzerFixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace CantavoCore;

namespace FuxFiguresTest {

// A note by staff (from the top) and place among that staff's notes.
struct At {
    int staff;
    int note;
    uint32_t code;
};

using Reports = std::set<std::pair<int, uint32_t>>;

// The meter is written "{M}" in the scripts.
std::string InMeter(std::string script, const std::string& meter)
{
    for (size_t at; (at = script.find("{M}")) != std::string::npos;)
        script.replace(at, 3, meter);
    return script;
}

const char* const kMeters[] = {"2/2", "4/4"};

// D F E D G F A G F E D in the bass and in the alto.
const std::string kCantusLow =
    "lock clef:bass key {M} w@134 | w@149 | w@142 | w@134 | w@157 | w@149 | w@165 | w@157 | w@149 | w@142 | w@134 |";
const std::string kCantusHigh =
    "lock clef key {M} w@188 | w@203 | w@196 | w@188 | w@211 | w@203 | w@219 | w@211 | w@203 | w@196 | w@188 |";

class FuxFigures : public AnalyzerTest::AnalyzerFixture {
protected:
    // A fresh song of the scripts in the meter, analysed under the preset.
    Reports Analyze(const std::vector<std::string>& staves, CounterpointPreset preset, const std::string& meter)
    {
        song = std::make_unique<Song>();
        std::vector<std::string> scripts;
        for (const std::string& staff : staves)
            scripts.push_back(InMeter(staff, meter));
        Write(scripts);
        CounterpointStyle style;
        style.SetPreset(preset);
        Analyzer analyzer(nullptr);
        analyzer.SetStyle(style);
        analyzer.Analyze(song.get());
        return ReportedAtBeats();
    }
    Reports Expected(const std::vector<At>& codes) const
    {
        Reports expected;
        for (const At& at : codes)
            expected.insert({Notes(at.staff).at(at.note)->beatNumber, at.code});
        return expected;
    }
    int BeatOf(int staff, int note) const { return Notes(staff).at(note)->beatNumber; }
    // The beats at which the code was reported.
    static std::set<int> BeatsOf(const Reports& reports, uint32_t code)
    {
        std::set<int> beats;
        for (const auto& [beat, reported] : reports)
            if (reported == code)
                beats.insert(beat);
        return beats;
    }
};

// ---- what used to be reported against Fux ----------------------------------------------

struct MisfireRow {
    const char* what;
    CounterpointPreset preset;
    std::vector<std::string> staves; // already in their meter
    std::vector<uint32_t> absent;
};

TEST_F(FuxFigures, WhatFuxWritesIsNotReported)
{
    const auto first = CounterpointPreset::kFirstSpecies;
    const auto second = CounterpointPreset::kSecondSpecies;
    const std::vector<MisfireRow> rows = {
        {"the raised leading tone rising to the final", first,
         {"clef key 2/2 w@188 | w@181 | w@188 |", "lock clef:bass key 2/2 w@134 | w@142 | w@134 |"}, {148}},
        {"a passing fourth on the second half, 2/2", second,
         {"clef:bass key 2/2 h@149 h@157 | w@165 |", "lock clef:bass key 2/2 w@134 | w@149 |"}, {71}},
        {"the same passing fourth on beat 3 of 4/4", second,
         {"clef:bass key 4/4 h@149 h@157 | w@165 |", "lock clef:bass key 4/4 w@134 | w@149 |"}, {71}},
        {"a leap into a fifth over a held cantus", second,
         {"clef key 2/2 h@165 h@180 | h@149 h@165 |", "lock clef:bass key 2/2 w@149 | w@134 |"}, {173, 174}},
        {"the same with the cantus stepping", second,
         {"clef key 2/2 h@173 h@180 | h@149 h@165 |", "lock clef:bass key 2/2 w@142 | w@134 |"}, {173, 174}},
        {"a fifth, an octave, a third: the notes a fifth apart never meet again", second,
         {"clef key 2/2 h@180 h@157 | h@165 h@188 | w@173 |", "lock clef:bass key 2/2 w@142 | w@134 | w@157 |"},
         {37, 162, 163}},
        {"three voices opening on D-F-A", first,
         {"clef key 2/2 w@165 | w@188 |", "clef:bass key 2/2 w@149 | w@165 |", "lock clef:bass key 2/2 w@134 | w@134 |"},
         {108, 170, 171}},
        {"three voices opening on D-F-D", first,
         {"clef key 2/2 w@188 | w@188 |", "clef:bass key 2/2 w@149 | w@165 |", "lock clef:bass key 2/2 w@134 | w@134 |"},
         {108, 170, 171}},
    };
    for (const MisfireRow& row : rows) {
        SCOPED_TRACE(row.what);
        // The staves carry their meter already.
        const Reports reports = Analyze(row.staves, row.preset, "");
        for (uint32_t code : row.absent)
            EXPECT_TRUE(BeatsOf(reports, code).empty()) << "code " << code;
    }
}

TEST_F(FuxFigures, DirectPerfectIntervalsInTwoVoices)
{
    // A third, then a fifth reached in similar motion, the upper voice by
    // step: in two voices the species allow no direct fifth.
    const std::vector<std::string> twoVoices = {"clef key 2/2 w@165 | w@157 |",
                                                "lock clef:bass key 2/2 w@149 | w@126 |"};
    const Reports reports = Analyze(twoVoices, CounterpointPreset::kFirstSpecies, "");
    // The opening third is a fault of two voices too.
    EXPECT_EQ(reports, Expected({{0, 0, 108}, {0, 1, 50}}));
    // With a third voice between them the outer voices may do it.
    const Reports threeVoices = Analyze({twoVoices[0], "clef:bass key 2/2 w@149 | w@142 |", twoVoices[1]},
                                        CounterpointPreset::kFirstSpecies, "");
    EXPECT_TRUE(BeatsOf(threeVoices, 50).empty());
}

// ---- a voice that enters late, a note held by a tie ----------------------------------------

// Codes the row must not give anywhere, and codes it gives at given notes.
struct ReadingRow {
    const char* what;
    CounterpointPreset preset;
    std::vector<std::string> staves; // already in their meter
    std::vector<uint32_t> absent;
    std::vector<At> present = {};
};

// Three voices of which one enters on the second half: the piece has three
// voices from its first sonority on.
const std::vector<ReadingRow> kLateEntries = {
    {"a middle voice entering on the second half over an opening third", CounterpointPreset::kFourthSpecies,
     {"clef key 2/2 w@203 | w@196 | w@188 |", "clef key 2/2 -h h@165~ | h@165 h@165 | w@165 |",
      "lock clef:bass key 2/2 w@134 | w@142 | w@134 |"},
     {108}},
    {"the same middle voice struck on the downbeat", CounterpointPreset::kFourthSpecies,
     {"clef key 2/2 w@203 | w@196 | w@188 |", "clef key 2/2 h@165 h@165~ | h@165 h@165 | w@165 |",
      "lock clef:bass key 2/2 w@134 | w@142 | w@134 |"},
     {108}},
    {"a bass entering on the second half, the outer voices stepping into a fifth", CounterpointPreset::kFourthSpecies,
     {"clef:bass key 2/2 w@149 | w@180 | w@180 |", "clef:bass key 2/2 -h h@149~ | h@149 h@142 | w@149 |",
      "lock clef key 2/2 w@203 | w@211 | w@219 |"},
     {50}},
    {"the same bass struck on beat 1", CounterpointPreset::kFourthSpecies,
     {"clef:bass key 2/2 w@149 | w@180 | w@180 |", "clef:bass key 2/2 h@149 h@149~ | h@149 h@142 | w@149 |",
      "lock clef key 2/2 w@203 | w@211 | w@219 |"},
     {50}},
};

// A tie continues its note: the continuation is no note of its own.
const std::vector<ReadingRow> kTiedNotes = {
    {"G struck twice, the second held over the bar", CounterpointPreset::kFifthSpecies,
     {"clef key 2/2 q@219 q@211 h@211~ | h@211 h@204 | w@211 |", "lock clef key 2/2 w@180 | w@165 | w@157 |"},
     {18}},
    {"G struck three times", CounterpointPreset::kFifthSpecies,
     {"clef key 2/2 q@219 q@211 h@211 | h@211 h@204 | w@211 |", "lock clef key 2/2 w@180 | w@165 | w@157 |"},
     {},
     {{0, 3, 18}}},
    {"G struck twice, held over the bar, then struck again", CounterpointPreset::kFifthSpecies,
     {"clef key 2/2 q@219 q@211 h@211~ | h@211 h@211 | w@204 |", "lock clef key 2/2 w@180 | w@165 | w@157 |"},
     {},
     {{0, 4, 18}}},
    // After a large leap into a tie, the note after the tie turns the line.
    {"an octave down into a tie, back up a fifth", CounterpointPreset::kFifthSpecies,
     {"clef key 2/2 h@219 h@165~ | h@165 h@196 | w@180 |", "lock clef:bass key 2/2 w@126 | w@111 | w@126 |"},
     {9, 159}},
    {"the same octave without the tie", CounterpointPreset::kFifthSpecies,
     {"clef key 2/2 h@219 h@165 | w@196 | w@180 |", "lock clef:bass key 2/2 w@126 | w@111 | w@126 |"},
     {9, 159}},
    {"an octave down into a tie, the pitch struck again before the turn", CounterpointPreset::kFifthSpecies,
     {"clef key 2/2 h@219 h@165~ | h@165 h@165 | w@196 |", "lock clef:bass key 2/2 w@126 | w@111 | w@126 |"},
     {159},
     {{0, 3, 9}}},
    // A rising leap of a sixth or more turns back by step, tie or no tie.
    {"an octave up into a tie, back down a fourth", CounterpointPreset::kFifthSpecies,
     {"clef key 2/2 h@165 h@219~ | h@219 h@188 | w@180 |", "lock clef:bass key 2/2 w@126 | w@134 | w@126 |"},
     {9},
     {{0, 3, 159}}},
    {"the same octave up without the tie", CounterpointPreset::kFifthSpecies,
     {"clef key 2/2 h@165 h@219 | w@188 | w@180 |", "lock clef:bass key 2/2 w@126 | w@134 | w@126 |"},
     {9},
     {{0, 2, 159}}},
};

class FuxReadings : public FuxFigures, public ::testing::WithParamInterface<const std::vector<ReadingRow>*> {};

TEST_P(FuxReadings, GiveNoneOfTheWrongReportsAndKeepTheRightOnes)
{
    for (const ReadingRow& row : *GetParam()) {
        SCOPED_TRACE(row.what);
        const Reports reports = Analyze(row.staves, row.preset, "");
        for (uint32_t code : row.absent)
            EXPECT_TRUE(BeatsOf(reports, code).empty()) << "code " << code;
        for (const At& at : row.present)
            EXPECT_TRUE(reports.count({BeatOf(at.staff, at.note), at.code})) << "code " << at.code;
    }
}

INSTANTIATE_TEST_SUITE_P(LateEntries, FuxReadings, ::testing::Values(&kLateEntries));
INSTANTIATE_TEST_SUITE_P(TiedNotes, FuxReadings, ::testing::Values(&kTiedNotes));

// ---- his clean figures ---------------------------------------------------------------------

struct Figure {
    const char* what;
    CounterpointPreset preset;
    std::vector<std::string> staves;
    std::vector<At> reports; // by the rules Fux bends, the same in either meter
};

// First species: A A G A B C C B D C# D over the cantus (his own), and two
// more of the same manner, below the cantus and in three voices.
const Figure kFirstAbove = {
    "first species above", CounterpointPreset::kFirstSpecies,
    {"clef key {M} w@219 | w@219 | w@211 | w@219 | w@227 | w@234 | w@234 | w@227 | w@242 | w@235 | w@242 |",
     kCantusHigh},
    {}};
const Figure kFirstBelow = {
    "first species below", CounterpointPreset::kFirstSpecies,
    {kCantusHigh, "clef:bass key {M} w@134 | w@134 | w@126 | w@119 | w@103 | w@111 | w@111 | w@119 | w@134 | w@127 | "
                  "w@134 |"},
    {}};
// Opening on D-F-A, closing on the major triad.
const Figure kFirstThree = {
    "first species in three voices", CounterpointPreset::kFirstSpecies,
    {"clef key {M} w@203 | w@180 | w@180 | w@203 | w@188 | w@203 | w@196 | w@196 | w@203 | w@211 | w@204 |",
     "clef key {M} w@165 | w@165 | w@157 | w@165 | w@173 | w@188 | w@180 | w@173 | w@188 | w@181 | w@188 |",
     kCantusLow},
    {}};
// Passing dissonances on the second half: a fourth, a tritone, a fourth.
// The B after the bar against the cantus's F before it, and the B before
// the bar against the F after it, are tritones across the bar that Fux
// writes and the rule still names.
const Figure kSecond = {
    "second species", CounterpointPreset::kSecondSpecies,
    {"clef key {M} -h h@165 | h@188 h@180 | h@157 h@165 | h@173 h@188 | h@196 h@188 | h@165 h@173 | h@180 h@188 | "
     "h@196 h@173 | h@188 h@165 | h@173 h@181 | w@188 |",
     kCantusLow},
    {{0, 14, 169}, {0, 17, 117}}};
// Halves over two voices in whole notes; fifths between the upper voices
// reached by a step of the soprano.
const Figure kSecondThree = {
    "second species in three voices", CounterpointPreset::kSecondSpecies,
    {"clef key {M} -h h@188 | h@180 h@203 | h@211 h@196 | h@203 h@219 | h@196 h@211 | h@219 h@203 | h@196 h@219 | "
     "h@227 h@211 | h@219 h@203 | h@211 h@196 | w@204 |",
     "clef key {M} w@165 | w@165 | w@157 | w@165 | w@173 | w@188 | w@180 | w@173 | w@188 | w@181 | w@188 |",
     kCantusLow},
    {}};
// Passing dissonances on the second and fourth quarters, and on the third
// between consonant second and fourth quarters (measures 6 and 8).
const Figure kThird = {
    "third species", CounterpointPreset::kThirdSpecies,
    {"clef key {M} q@188 q@196 q@203 q@211 | q@219 q@211 q@203 q@219 | q@211 q@203 q@196 q@211 | q@203 q@196 q@188 "
     "q@180 | q@173 q@180 q@188 q@196 | q@203 q@219 q@211 q@203 | q@196 q@188 q@180 q@188 | q@196 q@188 q@180 q@173 | "
     "q@180 q@188 q@180 q@165 | q@157 q@165 q@173 q@181 | w@188 |",
     kCantusLow},
    {{0, 31, 169}}};
// A chain of 7-6 suspensions, prepared on the second half.
const Figure kFourth = {
    "fourth species", CounterpointPreset::kFourthSpecies,
    {"clef key {M} -h h@165~ | h@165 h@188~ | h@188 h@180~ | h@180 h@173~ | h@173 h@188~ | h@188 h@219~ | h@219 "
     "h@203~ | h@203 h@196~ | h@196 h@188~ | h@188 h@181 | w@188 |",
     kCantusLow},
    {}};
// Halves, quarters, eighths and suspensions; a passing half on the second
// half of measure 4.
const Figure kFifth = {
    "fifth species", CounterpointPreset::kFifthSpecies,
    {"clef key {M} -h h@165~ | h@165 q@180 q@188 | q@196 q@188 q@180 q@173 | h@188 h@180 | q@173 q@180 q@188 q@196 "
     "| q@203 e@196 e@188 h@180~ | h@180 h@203~ | h@203 h@196~ | h@196 h@188~ | h@188 h@181 | w@188 |",
     kCantusLow},
    {}};

TEST_F(FuxFigures, HisCleanFiguresGiveOnlyTheReportsOfRulesHeBends)
{
    for (const Figure* figure : {&kFirstAbove, &kFirstBelow, &kFirstThree, &kSecond, &kSecondThree, &kThird,
                                 &kFourth, &kFifth}) {
        for (const char* meter : kMeters) {
            SCOPED_TRACE(std::string(figure->what) + " in " + meter);
            const Reports reports = Analyze(figure->staves, figure->preset, meter);
            EXPECT_EQ(reports, Expected(figure->reports));
        }
    }
}

// ---- faults planted into them ------------------------------------------------------------

struct Planted {
    const char* what;
    const Figure* figure;
    int note;      // of the counterpoint (the top staff)
    int pitch;     // its new pitch
    uint32_t code; // reported there, and nowhere else
};

// Replaces the note'th note of the script (rests not counted) with `pitch`.
std::string Replant(const std::string& script, int note, int pitch)
{
    size_t at = 0;
    for (int n = 0;; ++n) {
        at = script.find('@', at);
        if (at == std::string::npos)
            return script;
        if (n == note) {
            size_t end = at + 1;
            while (end < script.size() && std::isdigit(static_cast<unsigned char>(script[end])))
                ++end;
            return script.substr(0, at + 1) + std::to_string(pitch) + script.substr(end);
        }
        ++at;
    }
}

TEST_F(FuxFigures, PlantedFaultsAreReportedAtThePlantedNote)
{
    const std::vector<Planted> rows = {
        {"parallel fifths: C over F, then E over A", &kFirstAbove, 6, 250, 37},
        {"a tritone leap, B up to F", &kFirstAbove, 5, 257, 16},
        {"an accented fourth over G, reached by step, unprepared", &kSecond, 7, 180, 71},
        {"a direct octave in two voices, A up to F over D up to F", &kSecond, 1, 203, 50},
    };
    for (const Planted& row : rows) {
        for (const char* meter : kMeters) {
            SCOPED_TRACE(std::string(row.what) + " in " + meter);
            std::vector<std::string> staves = row.figure->staves;
            staves[0] = Replant(staves[0], row.note, row.pitch);
            ASSERT_NE(staves[0], row.figure->staves[0]);
            const Reports reports = Analyze(staves, row.figure->preset, meter);
            EXPECT_EQ(BeatsOf(reports, row.code), std::set<int>{BeatOf(0, row.note)});
        }
    }
}

// ---- the rules he bends keep reporting ---------------------------------------------------

TEST_F(FuxFigures, TheRulesHeBendsStillReport)
{
    struct Bent {
        const char* what;
        CounterpointPreset preset;
        std::vector<std::string> staves;
        At at;
    };
    const auto first = CounterpointPreset::kFirstSpecies;
    const auto second = CounterpointPreset::kSecondSpecies;
    const std::vector<Bent> rows = {
        {"similar motion from a passing second into a third", second,
         {"clef:bass key {M} h@165 h@157 | w@149 |", "lock clef:bass key {M} w@149 | w@134 |"}, {0, 2, 134}},
        {"a unison on the second half", second,
         {"clef:bass key {M} h@173 h@165 | w@173 |", "lock clef:bass key {M} w@165 | w@157 |"}, {0, 1, 62}},
        {"a line wider than a tenth", first,
         {"clef key {M} w@188 | w@203 | w@219 | w@242 | w@265 |", "lock clef:bass key {M} w@134 | w@149 | w@165 | "
                                                                  "w@188 | w@211 |"},
         {0, 4, 20}},
        {"two leaps up that outline no triad", first,
         {"clef key {M} w@188 | w@203 | w@234 | w@227 |", "lock clef:bass key {M} w@157 | w@134 | w@142 | w@157 |"},
         {0, 2, 5}},
        // A 9-8 over D: the D it resolves to already sounds in the cantus.
        {"a resolution tone already sounding", CounterpointPreset::kFourthSpecies,
         {"clef key {M} -h h@196~ | h@196 h@188 | w@188 |", "lock clef:bass key {M} w@157 | w@134 | w@134 |"},
         {0, 1, 90}},
    };
    for (const Bent& row : rows) {
        for (const char* meter : kMeters) {
            SCOPED_TRACE(std::string(row.what) + " in " + meter);
            const Reports reports = Analyze(row.staves, row.preset, meter);
            EXPECT_TRUE(reports.count({BeatOf(row.at.staff, row.at.note), row.at.code})) << row.at.code;
        }
    }
}

TEST_F(FuxFigures, HalvesOfTheSecondSpeciesLeapAlikeInEitherMeter)
{
    // Four leaps in a row in halves: too many under the second species,
    // whether a half is one beat (2/2) or two (4/4).
    for (const char* meter : kMeters) {
        SCOPED_TRACE(meter);
        const Reports reports =
            Analyze({"clef key {M} h@180 h@196 | h@211 h@234 | h@250 h@242 | w@234 |",
                     "lock clef:bass key {M} w@126 | w@134 | w@142 | w@126 |"},
                    CounterpointPreset::kSecondSpecies, meter);
        EXPECT_EQ(BeatsOf(reports, 153), std::set<int>{BeatOf(0, 4)});
    }
}

} // namespace FuxFiguresTest
