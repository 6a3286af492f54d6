#pragma once
// Whole analyses for the dissonance and independence checks: a table row
// gives the staves, the rule words and the mode, and names the codes
// expected at the beats of given notes and the notes that carry a mark.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/rules/DissonanceRules.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "tests/counterpoint/analyzer/AnalyzerFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DissonanceTest {

constexpr uint32_t Bit(int n) { return 1u << n; }

// A note by staff (from the top) and place among that staff's notes, with
// the code expected at its beat (or 0 where only a mark is meant).
struct At {
    int staff;
    int note;
    uint32_t code = 0;
};

struct CheckRow {
    const char* what;
    std::vector<std::string> staves;
    uint32_t w4;
    uint32_t w5;
    std::vector<At> codes; // every code reported, by beat
    std::vector<At> marks; // every note carrying a bit of markMask
    uint32_t markMask = CantavoCore::kDissonanceMark;
    uint32_t options = 0;
    std::function<void(CantavoCore::Song&, CantavoCore::CounterpointStyleRecord&)> setup = nullptr;
};

class DissonanceRuleTest : public AnalyzerTest::AnalyzerFixture {
protected:
    CantavoCore::StaffItem* Note(const At& at) { return Notes(at.staff).at(at.note); }


    std::set<CantavoCore::StaffItem*> Marked(uint32_t mask)
    {
        std::set<CantavoCore::StaffItem*> marked;
        for (size_t s = 0; s < song->staves.size(); ++s)
            for (CantavoCore::StaffItem* note : Notes(static_cast<int>(s)))
                if (note->Marks().highlight & mask)
                    marked.insert(note);
        return marked;
    }

    void Analyze(uint32_t w4, uint32_t w5, uint32_t options,
                 const std::function<void(CantavoCore::Song&, CantavoCore::CounterpointStyleRecord&)>& setup = nullptr)
    {
        CantavoCore::CounterpointStyleRecord record;
        record.ruleWords[4] = w4;
        record.ruleWords[5] = w5;
        if (setup)
            setup(*song, record);
        CantavoCore::Analyzer analyzer(nullptr);
        analyzer.SetStyleRecord(&record);
        analyzer.SetOptions(options);
        analyzer.Analyze(song.get());
    }

    // A mask other than 0 replaces every row's own.
    void RunRows(const std::vector<CheckRow>& rows, uint32_t markMask = 0)
    {
        for (const CheckRow& row : rows) {
            SCOPED_TRACE(row.what);
            song = std::make_unique<CantavoCore::Song>();
            Write(row.staves);
            Analyze(row.w4, row.w5, row.options, row.setup);
            std::set<std::pair<int, uint32_t>> expected;
            for (const At& at : row.codes)
                expected.insert({Note(at)->beatNumber, at.code});
            EXPECT_EQ(ReportedAtBeats(), expected);
            std::set<CantavoCore::StaffItem*> marks;
            for (const At& at : row.marks)
                marks.insert(Note(at));
            EXPECT_EQ(Marked(markMask ? markMask : row.markMask), marks);
        }
    }
};

// The setup of a row that judges by the independence words.
inline std::function<void(CantavoCore::Song&, CantavoCore::CounterpointStyleRecord&)> IndependenceWords(uint32_t w8,
                                                                                                      uint32_t w9)
{
    return [w8, w9](CantavoCore::Song&, CantavoCore::CounterpointStyleRecord& record) {
        record.ruleWords[8] = w8;
        record.ruleWords[9] = w9;
    };
}

inline CheckRow IndependenceRow(const char* what, std::vector<std::string> staves, uint32_t w8, uint32_t w9,
                                std::vector<At> codes, std::vector<At> marks, uint32_t mask, uint32_t options = 0)
{
    return {what, std::move(staves), 0, 0, std::move(codes), std::move(marks), mask, options,
            IndependenceWords(w8, w9)};
}

} // namespace DissonanceTest
