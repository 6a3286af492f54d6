// The rounds a melody generator runs: repair passes and checks, one after
// the other on one song. A check that only asks whether a staff keeps a mark
// stops at the first, and passes while the caller says the times stand keep
// the song's times and the index of its notes; both answer and repair as
// passes that go to the end and time the song each time, draw for draw.

#include "counterpoint/analyzer/Analyzer.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "tests/counterpoint/analyzer/AnalyzerFixture.h"
#include "tests/generation/CountedDraws.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace CantavoCore;

namespace {

// A preset's words with the melodic words a generated melody is repaired with.
CounterpointStyleRecord GeneratorStyle(CounterpointPreset preset)
{
    CounterpointStyleRecord record;
    const uint32_t* words = CounterpointPresetWords(preset);
    for (int i = 0; i < CounterpointStyleRecord::kRuleWordCount; ++i)
        record.ruleWords[i] = words[i];
    record.ruleWords[0] |= 0x86C8D;
    record.ruleWords[1] = (record.ruleWords[1] & 0xF2FFFA81) | 0x100;
    return record;
}

class RepairRoundsTest : public AnalyzerTest::AnalyzerFixture {
protected:
    ~RepairRoundsTest() override { SetRunningActivityDraw(&CantavoCore::RunningActivity::Draw); }

    // A melody of random pitches (a leap-filled line that every family
    // finds fault with) in the meter, with a chord symbol on each measure's
    // first beat when asked.
    void WriteMelody(unsigned seed, int numerator, int denominator, int measures, bool chords)
    {
        song = std::make_unique<Song>();
        std::mt19937 random(seed);
        const char* value = denominator == 8 ? "e" : "q";
        std::string script = "clef key " + std::to_string(numerator) + "/" + std::to_string(denominator);
        for (int m = 0; m < measures; ++m) {
            for (int beat = 0; beat < numerator; ++beat)
                script += std::string(" ") + value + "@" + std::to_string(160 + static_cast<int>(random() % 70));
            script += " |";
        }
        Write({script});
        if (chords) {
            static constexpr int kRoots[] = {18, 41, 49, 18, 3, 26};
            for (int m = 0; m < measures; ++m)
                TestSupport::AddChordSymbol(*song, 1 + m * numerator, kRoots[m % 6] + 108, m % 3 == 1 ? 2 : 1);
        }
    }
    bool Marked() const { return song->staves[0]->CountMarkedItems() != 0; }
};

} // namespace

TEST_F(RepairRoundsTest, ACheckThatStopsAtTheFirstMarkAnswersAsTheWholePass)
{
    int marked = 0;
    int clean = 0;
    for (const CounterpointPreset preset : {CounterpointPreset::kFirstSpecies, CounterpointPreset::kBachVocal}) {
        const CounterpointStyleRecord style = GeneratorStyle(preset);
        for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(seed);
            if (seed % 4 == 0) {
                // A stepwise line: few marks, or none.
                song = std::make_unique<Song>();
                Write({"clef key 4/4 w@180 | w@188 | w@196 | w@188 | w@180 |"});
            } else {
                WriteMelody(seed, 4, 4, 6, seed % 2 == 1);
            }
            Analyzer whole(nullptr);
            whole.SetStyleRecord(&style);
            whole.layoutLeftToCaller = true;
            whole.Analyze(song.get());
            const bool wholeMarked = Marked();
            const std::vector<uint32_t> wholeMarks = NoteMarks();

            Analyzer stopping(nullptr);
            stopping.SetStyleRecord(&style);
            stopping.layoutLeftToCaller = true;
            stopping.stopOnceMarked = song->staves[0];
            stopping.Analyze(song.get());
            EXPECT_EQ(Marked(), wholeMarked);
            // What the stopped pass marked, the whole pass marked too.
            const std::vector<uint32_t> stoppedMarks = NoteMarks();
            ASSERT_EQ(stoppedMarks.size(), wholeMarks.size());
            for (size_t i = 0; i < stoppedMarks.size(); ++i)
                EXPECT_EQ(stoppedMarks[i] & ~wholeMarks[i], 0u) << "note " << i;
            (wholeMarked ? marked : clean) += 1;
        }
    }
    EXPECT_GT(marked, 0);
    EXPECT_GT(clean, 0) << "a clean song is checked to its end";
}

TEST_F(RepairRoundsTest, RoundsWhileTheTimesStandRepairAsRoundsThatTimeTheSongEachPass)
{
    struct Meter {
        int numerator;
        int denominator;
    };
    // The third species hears the measure's middle as accented unless a
    // passing tone goes through it: an accent that reads pitches.
    for (const CounterpointPreset preset : {CounterpointPreset::kFirstSpecies, CounterpointPreset::kThirdSpecies})
    for (const Meter meter : {Meter{4, 4}, Meter{3, 4}, Meter{6, 8}, Meter{5, 4}})
        for (unsigned seed = 1; seed <= 4; ++seed) {
            const CounterpointStyleRecord style = GeneratorStyle(preset);
            SCOPED_TRACE(std::to_string(meter.numerator) + "/" + std::to_string(meter.denominator) + " seed " +
                         std::to_string(seed) + " preset " + std::to_string(static_cast<int>(preset)));
            // Pitches after every pass and the answer of every check.
            std::vector<std::vector<int>> pitches[2];
            std::vector<bool> answers[2];
            for (const bool fast : {false, true}) {
                WriteMelody(seed, meter.numerator, meter.denominator, 8, true);
                TestSupport::CountedDraws::Seed(static_cast<int32_t>(seed) + 40);
                Analyzer analyzer(nullptr);
                analyzer.SetStyleRecord(&style);
                analyzer.layoutLeftToCaller = true;
                auto repair = [&] {
                    analyzer.SetOptions(kAnalyzerRepairMode);
                    analyzer.Analyze(song.get());
                    analyzer.ClearOptions(kAnalyzerRepairMode);
                    pitches[fast].push_back(Pitches());
                };
                auto check = [&] {
                    if (fast)
                        analyzer.stopOnceMarked = song->staves[0];
                    analyzer.Analyze(song.get());
                    analyzer.stopOnceMarked = nullptr;
                    answers[fast].push_back(Marked());
                };
                repair();
                if (fast)
                    analyzer.SetTimesStand(true);
                check();
                for (int round = 0; round < 12 && answers[fast].back(); ++round) {
                    repair();
                    repair();
                    check();
                }
                analyzer.SetTimesStand(false);
            }
            EXPECT_EQ(pitches[1], pitches[0]);
            EXPECT_EQ(answers[1], answers[0]);
            EXPECT_GT(pitches[0].size(), 2u) << "rounds were run";
        }
}

TEST_F(RepairRoundsTest, AChordSymbolRenamedBetweenPassesIsReadAgain)
{
    Write({"clef key 4/4 q@180 q@196 q@211 q@196 | w@180 |"});
    ChordObject* symbol = TestSupport::AddNamedChordSymbol(*song, 1, L"C");
    Analyzer analyzer(nullptr);
    analyzer.Analyze(song.get());
    ASSERT_GT(analyzer.sliceChords.size(), 1u);
    EXPECT_EQ(analyzer.sliceChords[1].root % 54, 18) << "C";
    EXPECT_EQ(analyzer.sliceChords[1].chordType, 1);
    const std::wstring renamed = L"Am";
    std::fill(std::begin(symbol->uniName), std::end(symbol->uniName), uint16_t{0});
    for (size_t i = 0; i < renamed.size(); ++i)
        symbol->uniName[i] = static_cast<uint16_t>(renamed[i]);
    analyzer.Analyze(song.get());
    EXPECT_EQ(analyzer.sliceChords[1].root % 54, 3) << "A";
    EXPECT_EQ(analyzer.sliceChords[1].chordType, 2);
}

TEST_F(RepairRoundsTest, ACheckChangedBetweenPassesIsTheOneCalled)
{
    Write({"clef key 4/4 q@180 q@196 q@211 q@196 |"});
    static int first = 0;
    static int second = 0;
    first = second = 0;
    Analyzer analyzer(nullptr);
    CounterpointStyleRecord record;
    record.ruleWords[0] = 1u << 4;
    analyzer.SetStyleRecord(&record);
    analyzer.SetRuleCheck(RuleFamily::kMelodic, 4, [](Analyzer&, AnalyzerSlice&) { ++first; });
    analyzer.Analyze(song.get());
    EXPECT_EQ(first, 5) << "four slices and the end pass";
    analyzer.SetRuleCheck(RuleFamily::kMelodic, 4, [](Analyzer&, AnalyzerSlice&) { ++second; });
    analyzer.Analyze(song.get());
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 5);
    // A word switched off between passes calls nothing.
    record.ruleWords[0] = 0;
    analyzer.SetStyleRecord(&record);
    analyzer.Analyze(song.get());
    EXPECT_EQ(second, 5);
}

TEST_F(RepairRoundsTest, AThirdSpeciesAccentFollowsThePitchesMovedWhileTheTimesStand)
{
    // C D E F: the third quarter passes by step and is no accent; with the
    // fourth note moved to A it is one. The accents a standing pass finds
    // after the move are those a fresh analyzer finds.
    static std::vector<std::pair<uint32_t, bool>> heard;
    const RuleCheck record = [](Analyzer& analyzer, AnalyzerSlice& slice) {
        heard.emplace_back(slice.time, analyzer.FindAccentedAttack(&slice));
    };
    CounterpointStyleRecord style;
    const uint32_t* words = CounterpointPresetWords(CounterpointPreset::kThirdSpecies);
    for (int i = 0; i < CounterpointStyleRecord::kRuleWordCount; ++i)
        style.ruleWords[i] = words[i];
    style.ruleWords[0] |= 1u << 4;
    auto accents = [&](Analyzer& analyzer) {
        heard.clear();
        analyzer.Analyze(song.get());
        return heard; // each slice's time and answer, the end pass's last
    };
    auto fresh = [&] {
        Analyzer analyzer(nullptr);
        analyzer.SetStyleRecord(&style);
        analyzer.SetRuleCheck(RuleFamily::kMelodic, 4, record);
        analyzer.layoutLeftToCaller = true;
        return accents(analyzer);
    };
    Write({"clef key 4/4 q@180 q@188 q@196 q@203 | w@180 |"});
    const std::vector<std::pair<uint32_t, bool>> passing = fresh();
    StaffItem* fourth = song->staves[0]->firstItem;
    for (int notes = 0; fourth; fourth = fourth->GetNext())
        if (fourth->kind == kStaffItemNote && ++notes == 4)
            break;
    ASSERT_NE(fourth, nullptr);

    Analyzer standing(nullptr);
    standing.SetStyleRecord(&style);
    standing.SetRuleCheck(RuleFamily::kMelodic, 4, record);
    standing.layoutLeftToCaller = true;
    standing.SetTimesStand(true);
    EXPECT_EQ(accents(standing), passing);
    fourth->SetPitch(219);
    const std::vector<std::pair<uint32_t, bool>> leaping = fresh();
    ASSERT_EQ(leaping.size(), passing.size());
    EXPECT_NE(leaping, passing) << "the moved note changes the third quarter's accent";
    EXPECT_EQ(accents(standing), leaping);
    standing.SetTimesStand(false);
}
