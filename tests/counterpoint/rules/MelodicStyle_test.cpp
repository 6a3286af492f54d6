// The melodic rules under whole styles: the cantus firmi of Fux's treatise
// pass the first-species words, and seeded random melodies repaired and
// checked by turns, as the example generator does, stay reproducible,
// within the note codes, and never move their fixed cadence.

#include "counterpoint/rules/MelodicRules.h"

#include "counterpoint/style/CounterpointStyle.h"
#include "tests/counterpoint/rules/MelodicFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace CantavoCore;
using MelodicTest::Codes;

namespace {

using MelodicStyleTest = MelodicTest::MelodicFixture;

// The codes the melodic family reports.
bool IsMelodicCode(int code)
{
    static constexpr int kCodes[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 15, 16, 17, 18, 19, 20, 21, 22, 23, 35, 36, 137, 153, 159};
    return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

std::string Score(const std::vector<int>& pitches)
{
    std::string s = "clef key 4/4";
    for (int p : pitches)
        s += " w@" + std::to_string(p) + " |";
    return s;
}

TEST_F(MelodicStyleTest, FuxsCantusFirmiPassTheFirstSpeciesWords)
{
    // Gradus ad Parnassum (1725), the cantus firmi of the first species.
    const std::pair<const char*, std::vector<int>> cantusFirmi[] = {
        {"Dorian", {188, 203, 196, 188, 211, 203, 219, 211, 203, 196, 188}},
        {"Phrygian", {196, 180, 188, 180, 165, 219, 211, 196, 203, 196}},
        {"Lydian", {203, 211, 219, 203, 188, 196, 203, 234, 219, 203, 211, 203}},
        {"Aeolian", {165, 180, 173, 188, 180, 196, 203, 196, 188, 180, 173, 165}},
        {"Ionian", {180, 196, 203, 211, 196, 219, 211, 196, 203, 196, 188, 180}},
    };
    CounterpointStyle style;
    style.SetFirstSpecies();
    for (const auto& [mode, pitches] : cantusFirmi) {
        SCOPED_TRACE(mode);
        song = std::make_unique<Song>();
        Write({Score(pitches)});
        analyzer.SetStyle(style);
        analyzer.Analyze(song.get());
        for (const ErrorMarker& marker : song->errorViews)
            for (uint32_t code : marker.messages)
                EXPECT_FALSE(IsMelodicCode(static_cast<int>(code))) << "beat " << marker.beat << " code " << code;
    }
}

// Repair and check by turns until no mark is left, at most 200 rounds; the
// number of rounds taken, or 0 when marks were left.
int RepairUntilClean(Analyzer& analyzer, Song* song)
{
    for (int round = 1; round <= 200; ++round) {
        analyzer.SetOptions(kAnalyzerRepairMode);
        analyzer.Analyze(song);
        analyzer.ClearOptions(kAnalyzerRepairMode);
        analyzer.Analyze(song);
        if (song->staves[0]->CountMarkedItems() == 0)
            return round;
    }
    return 0;
}

TEST_F(MelodicStyleTest, RepairRoundsOnRandomMelodiesAreReproducibleAndKeepTheCadence)
{
    CounterpointStyle style;
    style.SetFirstSpecies();
    constexpr int kMelodies = 12;
    int clean = 0;
    for (int seed = 1; seed <= kMelodies; ++seed) {
        SCOPED_TRACE(seed);
        std::vector<int> finals[2];
        for (int run = 0; run < 2; ++run) {
            TestSupport::CountedDraws::Seed(seed);
            std::mt19937 random(static_cast<uint32_t>(seed));
            // Within a tenth, so that the range rule moves nothing.
            static constexpr int kScale[] = {165, 173, 180, 188, 196, 203, 211, 219, 227, 234};
            std::vector<int> pitches;
            for (int n = 0; n < 15; ++n)
                pitches.push_back(kScale[random() % std::size(kScale)]);
            pitches.push_back(188);
            pitches.push_back(180);
            song = std::make_unique<Song>();
            Write({Score(pitches)});
            const std::vector<StaffItem*> notes = Notes();
            notes[notes.size() - 2]->alternateBits |= kNoteFixed;
            notes.back()->alternateBits |= kNoteFixed;
            analyzer.SetStyle(style);
            const int rounds = RepairUntilClean(analyzer, song.get());
            if (run == 0 && rounds != 0)
                ++clean;
            finals[run] = Pitches();
            for (int p : finals[run]) {
                EXPECT_GE(p, 3);
                EXPECT_LE(p, 375);
            }
            EXPECT_EQ(finals[run][finals[run].size() - 2], 188);
            EXPECT_EQ(finals[run].back(), 180);
        }
        EXPECT_EQ(finals[0], finals[1]);
    }
    std::printf("[ melodies ] %d of %d end without a mark\n", clean, kMelodies);
}

} // namespace
