#pragma once
// The melodic rule tests: a song from score scripts analysed with a style
// of only the melodic words given, read back as the codes reported at each
// beat and the evaluation marks of named notes.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "tests/counterpoint/analyzer/AnalyzerFixture.h"
#include "tests/generation/CountedDraws.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MelodicTest {

constexpr uint32_t Bit(int n) { return 1u << n; }

class MelodicFixture : public AnalyzerTest::AnalyzerFixture {
protected:
    MelodicFixture() { TestSupport::CountedDraws::Seed(5); }
    ~MelodicFixture() override { SetRunningActivityDraw(&CantavoCore::RunningActivity::Draw); }

    // Analyses the song once with w0, w1 (and w5, and the rhythmic word w2
    // that names a species) and the options.
    void Run(uint32_t w0, uint32_t w1, uint32_t options = 0, uint32_t w5 = 0, uint32_t w2 = 0)
    {
        CantavoCore::CounterpointStyleRecord record;
        record.ruleWords[0] = w0;
        record.ruleWords[1] = w1;
        record.ruleWords[2] = w2;
        record.ruleWords[5] = w5;
        analyzer.SetStyleRecord(&record);
        analyzer.ClearOptions(CantavoCore::kAnalyzerRepairMode | CantavoCore::kAnalyzerSilentMode);
        analyzer.SetOptions(options);
        analyzer.Analyze(song.get());
    }
    // A fresh song of the scripts, analysed.
    std::vector<std::string> CodesOf(const std::vector<std::string>& scripts, uint32_t w0, uint32_t w1,
                                   uint32_t options = 0, uint32_t w5 = 0, uint32_t w2 = 0)
    {
        song = std::make_unique<CantavoCore::Song>();
        Write(scripts);
        Run(w0, w1, options, w5, w2);
        return ReportedCodes();
    }
    uint32_t Marks(size_t note, int staff = 0) const { return Notes(staff)[note]->Marks().highlight; }

    CantavoCore::Analyzer analyzer{nullptr};
};

using Codes = std::vector<std::string>;

// w2 bit 12: the third species' rhythm, whose beat is half the measure.
constexpr uint32_t kThirdSpeciesRhythm = Bit(12);

} // namespace MelodicTest
