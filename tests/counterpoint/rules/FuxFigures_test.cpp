// An outside anchor for the species presets: Fux's practice (Gradus ad
// Parnassum, 1725) over his Dorian cantus firmus D F E D G F A G F E D, in
// figures transcribed after his examples of the five species, two and
// three voices, each written both in 2/2 (as he writes them) and in 4/4.
// Under the preset of its species a clean figure gives only the reports of
// rules Fux himself bends; a fault planted into one is reported at the
// planted note. The cantus is the last staff and a given part.

#include "counterpoint/style/CounterpointStyle.h"
#include "tests/counterpoint/analyzer/AnalyzerFixture.h"
#include "tests/counterpoint/rules/FuxRows.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace CantavoCore;

namespace FuxFiguresTest {

using namespace FuxRows;
using FuxRows::At; // other tables of the same program name their own

using Reports = std::set<std::pair<int, uint32_t>>;

class FuxFigures : public AnalyzerTest::AnalyzerFixture {
protected:
    // A fresh song of the scripts in the meter, analysed under the preset.
    Reports Analyze(const std::vector<std::string>& staves, CounterpointPreset preset, const std::string& meter,
                    uint32_t addedIndependenceRules = 0)
    {
        song = std::make_unique<Song>();
        std::vector<std::string> scripts;
        for (const std::string& staff : staves)
            scripts.push_back(InMeter(staff, meter));
        Write(scripts);
        CounterpointStyle style;
        style.SetPreset(preset);
        CounterpointStyleRecord record;
        style.CopyTo(&record);
        record.ruleWords[8] |= addedIndependenceRules;
        analyzer = std::make_unique<Analyzer>(nullptr);
        analyzer->SetStyleRecord(&record);
        analyzer->Analyze(song.get());
        return ReportedAtBeats();
    }
    // After Analyze: whether the note's own moment counts it in a
    // dissonance, and the note it blames.
    std::pair<bool, StaffItem*> Classified(const NoteAt& at)
    {
        StaffItem* note = Notes(at.staff).at(at.note);
        Staff* staff = song->staves[at.staff];
        AnalyzerSlice slice;
        analyzer->BuildSliceAt(static_cast<uint32_t>(staff->GetItemTime(note)), &slice, song.get());
        for (int i = 0; i < kSliceVoiceCount; ++i)
            if (slice.voices[i].item == note) {
                StaffItem* culprit = nullptr;
                bool clash = false;
                const bool dissonant = analyzer->ClassifyDissonance(&slice, i, &culprit, &clash);
                return {dissonant, culprit};
            }
        ADD_FAILURE() << "no record holds the note";
        return {false, nullptr};
    }
    std::unique_ptr<Analyzer> analyzer;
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

// ---- what used to be reported against Fux, voices entering late, ties ---------------------

class FuxReadings : public FuxFigures, public ::testing::WithParamInterface<const std::vector<ReadingRow>*> {};

TEST_P(FuxReadings, GiveNoneOfTheWrongReportsAndKeepTheRightOnes)
{
    for (const ReadingRow& row : *GetParam()) {
        SCOPED_TRACE(row.what);
        // The staves carry their meter already.
        const Reports reports = Analyze(row.staves, row.preset, "", row.addedIndependenceRules);
        for (uint32_t code : row.absent)
            EXPECT_TRUE(BeatsOf(reports, code).empty()) << "code " << code;
        for (const At& at : row.present)
            EXPECT_TRUE(reports.count({BeatOf(at.staff, at.note), at.code})) << "code " << at.code;
    }
}

INSTANTIATE_TEST_SUITE_P(WhatFuxWrites, FuxReadings, ::testing::Values(&kMisfires));
INSTANTIATE_TEST_SUITE_P(LateEntries, FuxReadings, ::testing::Values(&kLateEntries));
INSTANTIATE_TEST_SUITE_P(TiedNotes, FuxReadings, ::testing::Values(&kTiedNotes));
INSTANTIATE_TEST_SUITE_P(ShortValues, FuxReadings, ::testing::Values(&kShortValues));
INSTANTIATE_TEST_SUITE_P(AccentParallels, FuxReadings, ::testing::Values(&kAccentParallels));

TEST_F(FuxFigures, DirectPerfectIntervalsInTwoVoices)
{
    // In two voices the species allow no direct fifth.
    const Reports reports = Analyze(kDirectFifthTwoVoices, CounterpointPreset::kFirstSpecies, "");
    // The opening third is a fault of two voices too.
    EXPECT_EQ(reports, Expected({{0, 0, 108}, {0, 1, 50}}));
    // With a third voice between them the outer voices may do it.
    const Reports threeVoices = Analyze(kDirectFifthThreeVoices, CounterpointPreset::kFirstSpecies, "");
    EXPECT_TRUE(BeatsOf(threeVoices, 50).empty());
}

// ---- which note a suspension's dissonance is blamed on -----------------------------------

TEST_F(FuxFigures, ASuspensionIsBlamedForItsOwnDissonance)
{
    for (const BlameRow& row : kSuspensionBlame) {
        for (const char* meter : kMeters) {
            SCOPED_TRACE(std::string(row.what) + " in " + meter);
            const Reports reports = Analyze(row.staves, row.preset, meter);
            for (const At& at : row.cleared)
                EXPECT_FALSE(reports.count({BeatOf(at.staff, at.note), at.code})) << "code " << at.code;
            for (const NoteAt& at : row.blamed) {
                const auto [dissonant, culprit] = Classified(at);
                EXPECT_TRUE(dissonant) << "staff " << at.staff << " note " << at.note;
                EXPECT_EQ(culprit, Notes(at.staff).at(at.note)) << "staff " << at.staff << " note " << at.note;
            }
            for (const NoteAt& at : row.innocent)
                EXPECT_FALSE(Classified(at).first) << "staff " << at.staff << " note " << at.note;
        }
    }
}

// ---- his clean figures ---------------------------------------------------------------------

TEST_F(FuxFigures, HisCleanFiguresGiveOnlyTheReportsOfRulesHeBends)
{
    for (const Figure* figure : kFigures) {
        for (const char* meter : kMeters) {
            SCOPED_TRACE(std::string(figure->what) + " in " + meter);
            const Reports reports = Analyze(figure->staves, figure->preset, meter);
            EXPECT_EQ(reports, Expected(figure->reports));
        }
    }
}

// ---- faults planted into them ------------------------------------------------------------

TEST_F(FuxFigures, PlantedFaultsAreReportedAtThePlantedNote)
{
    for (const Planted& row : kPlanted) {
        for (const char* meter : kMeters) {
            SCOPED_TRACE(std::string(row.what) + " in " + meter);
            const std::vector<std::string> staves = PlantedStaves(row);
            ASSERT_NE(staves[0], row.figure->staves[0]);
            const Reports reports = Analyze(staves, row.figure->preset, meter);
            EXPECT_EQ(BeatsOf(reports, row.code), std::set<int>{BeatOf(0, row.note)});
        }
    }
}

// ---- the rules he bends keep reporting ---------------------------------------------------

TEST_F(FuxFigures, TheRulesHeBendsStillReport)
{
    for (const Bent& row : kBent) {
        for (const char* meter : kMeters) {
            SCOPED_TRACE(std::string(row.what) + " in " + meter);
            const Reports reports = Analyze(row.staves, row.preset, meter);
            EXPECT_TRUE(reports.count({BeatOf(row.at.staff, row.at.note), row.at.code})) << row.at.code;
        }
    }
}

TEST_F(FuxFigures, HalvesOfTheSecondSpeciesLeapAlikeInEitherMeter)
{
    for (const char* meter : kMeters) {
        SCOPED_TRACE(meter);
        const Reports reports = Analyze(kFourLeapsInHalves, CounterpointPreset::kSecondSpecies, meter);
        EXPECT_EQ(BeatsOf(reports, 153), std::set<int>{BeatOf(0, 4)});
    }
}

} // namespace FuxFiguresTest
