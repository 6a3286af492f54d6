// A species exercise reads alike in 2/2 and 4/4: every row of the Fux
// tables, analysed as its own test analyses it, is analysed again with the
// other of the two meters written in every staff and the notes unchanged,
// and must give the same codes on the same notes. A 2/2 beat is a half, so
// a code is placed by the half measure it falls in; every note's
// evaluation marks place each rule's finding on the note itself.

#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "tests/counterpoint/analyzer/AnalyzerFixture.h"
#include "tests/counterpoint/rules/FuxRows.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace CantavoCore;

namespace SpeciesMetersTest {

using namespace FuxRows;

constexpr int32_t kHalfTicks = 30240; // both meters fill a measure with a whole note

// A row as its test analyses it: under the whole preset, or under its
// rhythmic words alone.
struct MeterRow {
    std::string what;
    CounterpointPreset preset;
    std::vector<std::string> staves; // in 2/2, in 4/4, or with "{M}"
    bool rhythmicWordsOnly = false;
    uint32_t addedIndependenceRules = 0;
};

std::vector<MeterRow> EveryRow()
{
    std::vector<MeterRow> rows;
    for (const std::vector<ReadingRow>* table :
         {&kMisfires, &kLateEntries, &kTiedNotes, &kShortValues, &kAccentParallels})
        for (const ReadingRow& row : *table)
            rows.push_back({row.what, row.preset, row.staves, false, row.addedIndependenceRules});
    rows.push_back({"a direct fifth in two voices", CounterpointPreset::kFirstSpecies, kDirectFifthTwoVoices});
    rows.push_back({"a direct fifth in three voices", CounterpointPreset::kFirstSpecies, kDirectFifthThreeVoices});
    for (const Figure* figure : kFigures)
        rows.push_back({figure->what, figure->preset, figure->staves});
    for (const Planted& row : kPlanted)
        rows.push_back({row.what, row.figure->preset, PlantedStaves(row)});
    for (const BlameRow& row : kSuspensionBlame)
        rows.push_back({row.what, row.preset, row.staves});
    for (const Bent& row : kBent)
        rows.push_back({row.what, row.preset, row.staves});
    rows.push_back({"four leaps in halves", CounterpointPreset::kSecondSpecies, kFourLeapsInHalves});
    for (const RhythmExample& example : kRhythmExamples)
        rows.push_back({example.what, example.preset, {example.counterpoint, kRhythmCantus}, true});
    return rows;
}

// The script with every "2/2" written "4/4" and every "4/4" "2/2".
std::string SwapMeter(const std::string& script)
{
    std::string out = script;
    for (size_t at = 0; (at = out.find('/', at)) != std::string::npos; ++at) {
        if (at == 0 || at + 1 >= out.size())
            continue;
        const std::string meter = out.substr(at - 1, 3);
        if (meter == "2/2")
            out.replace(at - 1, 3, "4/4");
        else if (meter == "4/4")
            out.replace(at - 1, 3, "2/2");
    }
    return out;
}

struct Reading {
    std::set<std::pair<int32_t, uint32_t>> codes; // (half measure from the start, code)
    std::vector<std::vector<uint32_t>> marks;     // by staff from the top, by note
    bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& reading, std::ostream* out)
{
    *out << "codes";
    for (const auto& [half, code] : reading.codes)
        *out << " " << half << ":" << code;
    *out << "; marks";
    for (const std::vector<uint32_t>& staff : reading.marks) {
        *out << " |";
        for (uint32_t mark : staff)
            *out << " " << std::hex << mark << std::dec;
    }
}

class SpeciesMeters : public AnalyzerTest::AnalyzerFixture {
protected:
    Reading Read(const MeterRow& row, const std::vector<std::string>& scripts)
    {
        song = std::make_unique<Song>();
        Write(scripts);
        Analyzer analyzer(nullptr);
        if (row.rhythmicWordsOnly) {
            const uint32_t* words = CounterpointPresetWords(row.preset);
            CounterpointStyleRecord record;
            record.ruleWords[2] = words[2];
            record.ruleWords[3] = words[3];
            analyzer.SetStyleRecord(&record);
        } else {
            CounterpointStyle style;
            style.SetPreset(row.preset);
            CounterpointStyleRecord record;
            style.CopyTo(&record);
            record.ruleWords[8] |= row.addedIndependenceRules;
            analyzer.SetStyleRecord(&record);
        }
        analyzer.Analyze(song.get());
        Reading reading;
        for (const ErrorMarker& marker : song->errorViews)
            for (uint32_t code : marker.messages)
                reading.codes.insert({song->GetBeatTime(static_cast<int16_t>(marker.beat)) / kHalfTicks, code});
        for (size_t staff = 0; staff < song->staves.size(); ++staff)
            reading.marks.push_back(NoteMarks(static_cast<int>(staff)));
        return reading;
    }
};

TEST_F(SpeciesMeters, EveryRowGivesTheSameCodesOnTheSameNotesIn2_2And4_4)
{
    for (const MeterRow& row : EveryRow()) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> halves;
        std::vector<std::string> quarters;
        for (const std::string& staff : row.staves) {
            // A row written in one meter is read in the other as well.
            const bool templated = staff.find("{M}") != std::string::npos;
            const bool inHalves = templated || staff.find("2/2") != std::string::npos;
            ASSERT_TRUE(inHalves || staff.find("4/4") != std::string::npos) << staff;
            halves.push_back(templated ? InMeter(staff, "2/2") : inHalves ? staff : SwapMeter(staff));
            quarters.push_back(templated ? InMeter(staff, "4/4") : inHalves ? SwapMeter(staff) : staff);
        }
        ASSERT_NE(halves, quarters);
        const Reading inHalves = Read(row, halves);
        const Reading inQuarters = Read(row, quarters);
        EXPECT_EQ(inQuarters, inHalves);
    }
}

TEST(SpeciesMeterScripts, SwapMeterRewritesBothMetersAndNothingElse)
{
    EXPECT_EQ(SwapMeter("clef key 2/2 h@165 | lock clef:bass key 4/4 w@134 |"),
              "clef key 4/4 h@165 | lock clef:bass key 2/2 w@134 |");
    EXPECT_EQ(SwapMeter("clef key 3/4 q@180 |"), "clef key 3/4 q@180 |");
}

} // namespace SpeciesMetersTest
