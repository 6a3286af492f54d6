#pragma once
// Whole analyses for the harmonic checks: a table row gives the staves, the
// two harmonic words, the options and what the song needs besides (chord
// symbols, a given part), and names the codes expected at the beats of
// given notes.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/rules/HarmonicRules.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "tests/counterpoint/analyzer/AnalyzerFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace HarmonicTest {

constexpr uint32_t Bit(int n) { return 1u << n; }

// A note by staff (from the top) and place among that staff's notes, with
// the code expected at its beat.
struct At {
    int staff;
    int note;
    uint32_t code;
};

using SongSetup = std::function<void(CantavoCore::Song&)>;

struct Row {
    const char* what;
    std::vector<std::string> staves;
    uint32_t w6;
    uint32_t w7;
    std::vector<At> codes; // every code reported
    SongSetup setup = nullptr;
    uint32_t options = 0;
};

// Chord symbols at beats: {beat, root pitch, chord type}.
struct Symbol {
    int beat;
    int root;
    int type;
};

inline SongSetup Symbols(std::vector<Symbol> symbols)
{
    return [symbols](CantavoCore::Song& song) {
        for (const Symbol& s : symbols)
            TestSupport::AddChordSymbol(song, s.beat, s.root, s.type);
    };
}

class HarmonicRuleTest : public AnalyzerTest::AnalyzerFixture {
protected:
    CantavoCore::StaffItem* Note(int staff, int note) const { return Notes(staff).at(note); }

    std::set<std::pair<int, uint32_t>> Expected(const std::vector<At>& codes) const
    {
        std::set<std::pair<int, uint32_t>> expected;
        for (const At& at : codes)
            expected.insert({Note(at.staff, at.note)->beatNumber, at.code});
        return expected;
    }

    // A fresh song of the staves (a leading "lock " makes a staff a given
    // part), analysed with the two harmonic words.
    void Analyze(const std::vector<std::string>& staves, uint32_t w6, uint32_t w7, const SongSetup& setup = nullptr,
                 uint32_t options = 0)
    {
        song = std::make_unique<CantavoCore::Song>();
        Write(staves);
        if (setup)
            setup(*song);
        TestSupport::RetimeSong(*song);
        CantavoCore::CounterpointStyleRecord record;
        record.ruleWords[6] = w6;
        record.ruleWords[7] = w7;
        analyzer = std::make_unique<CantavoCore::Analyzer>(nullptr);
        analyzer->SetStyleRecord(&record);
        analyzer->SetOptions(options);
        analyzer->Analyze(song.get());
    }

    void RunRows(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            Analyze(row.staves, row.w6, row.w7, row.setup, row.options);
            EXPECT_EQ(ReportedAtBeats(), Expected(row.codes));
        }
    }

    std::unique_ptr<CantavoCore::Analyzer> analyzer;
};

} // namespace HarmonicTest
