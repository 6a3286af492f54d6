#pragma once
// The rhythmic rule tests: a song from score scripts analysed with a style
// of only the rhythmic words given, read back as the codes reported at each
// beat, the evaluation marks of the notes and the staves' rhythms.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/rules/RhythmicRules.h"
#include "tests/counterpoint/analyzer/AnalyzerFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace RhythmicTest {

constexpr uint32_t Bit(int n) { return 1u << n; }
using Codes = std::vector<std::string>;

class RhythmicFixture : public AnalyzerTest::AnalyzerFixture {
protected:
    // Analyses the song once with w2, w3 and the options.
    void Run(uint32_t w2, uint32_t w3, uint32_t options = 0)
    {
        SetWords(w2, w3, options);
        analyzer.Analyze(song.get());
    }
    void SetWords(uint32_t w2, uint32_t w3, uint32_t options = 0)
    {
        CantavoCore::CounterpointStyleRecord record;
        record.ruleWords[2] = w2;
        record.ruleWords[3] = w3;
        analyzer.SetStyleRecord(&record);
        analyzer.ClearOptions(CantavoCore::kAnalyzerRepairMode | CantavoCore::kAnalyzerSilentMode);
        analyzer.SetOptions(options);
    }
    void Fresh(const std::vector<std::string>& scripts)
    {
        song = std::make_unique<CantavoCore::Song>();
        Write(scripts);
    }
    // A fresh song of the scripts, analysed.
    Codes CodesOf(const std::vector<std::string>& scripts, uint32_t w2, uint32_t w3, uint32_t options = 0)
    {
        Fresh(scripts);
        Run(w2, w3, options);
        return ReportedCodes();
    }
    // The staff's notes, rests and bar lines as "q", "-e", "|".
    std::string Rhythm(int staff = 0) const
    {
        std::string out;
        for (CantavoCore::StaffItem* item = song->staves[staff]->firstItem; item; item = item->GetNext()) {
            std::string token;
            if (item->kind == CantavoCore::kStaffItemBar)
                token = "|";
            else if (item->kind == CantavoCore::kStaffItemNote || item->kind == CantavoCore::kStaffItemRest)
                token = (item->kind == CantavoCore::kStaffItemRest ? "-" : "") + ValueName(item->GetDurationTicks());
            else
                continue;
            out += (out.empty() ? "" : " ") + token;
        }
        return out;
    }
    static std::string ValueName(int32_t ticks)
    {
        switch (ticks) {
        case 60480: return "w";
        case 45360: return "h.";
        case 30240: return "h";
        case 22680: return "q.";
        case 15120: return "q";
        case 11340: return "e.";
        case 7560: return "e";
        case 3780: return "s";
        default: return std::to_string(ticks);
        }
    }
    // The ticks of each measure's notes and rests on the staff.
    std::vector<int32_t> MeasureLengths(int staff = 0) const
    {
        std::vector<int32_t> out{0};
        for (CantavoCore::StaffItem* item = song->staves[staff]->firstItem; item; item = item->GetNext()) {
            if (item->kind == CantavoCore::kStaffItemBar)
                out.push_back(0);
            else if (item->kind == CantavoCore::kStaffItemNote || item->kind == CantavoCore::kStaffItemRest)
                out.back() += item->GetDurationTicks();
        }
        if (out.back() == 0)
            out.pop_back();
        return out;
    }

    CantavoCore::Analyzer analyzer{nullptr};
};

// One row of a rule table: the staves, the words and the codes at beats.
struct Case {
    const char* what;
    std::vector<std::string> staves;
    uint32_t w2;
    uint32_t w3;
    Codes codes;
};

class RhythmicTable : public RhythmicFixture {
protected:
    void Check(const std::vector<Case>& cases, uint32_t options = 0)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(CodesOf(c.staves, c.w2, c.w3, options), c.codes);
        }
    }
};

} // namespace RhythmicTest
