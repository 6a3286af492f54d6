// ABC tunes that change meter as they go, by inline "[M:]" fields and by
// "M:" lines in the body: what the import makes of them is held in a golden
// text (checked by eye once), and long tunes with many fields import in
// time that grows with their length.

#include "files/import/ABCImport.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/files/import/NoteList.h"
#include "tests/support/GeneratedFiles.h"
#include "tests/support/LinearGrowth.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

struct MeterTune {
    const char* name;
    const char* tune;
};

// Meter changes at bar lines inside a line and at line starts, in the
// middle of a measure, under lyrics, around repeats and endings, on a
// second voice, before a pickup and a multi-measure rest, after the last
// note, and where the timing drops the second of two bar lines in a row.
// A field before a voice's first note gives its staff's opening time
// signature, a later one a time signature where it stands; the measures
// hold what the tune writes.
const MeterTune kMeterTunes[] = {
    {"inside lines and at their starts",
     "X:1\nT:Changes\nM:4/4\nL:1/8\nK:D\n"
     "DEFG ABcd|[M:3/4]efg fed|cBA GFE|\n"
     "[M:2/4]DF AF|[M:6/8]ABc dcB|\n"
     "[M:4/4]A8|]\n"},
    {"inside a measure",
     "X:2\nM:3/4\nL:1/4\nK:C\nCDE|F[M:2/4]G|AB|c2|]\n"},
    {"with lyrics",
     "X:3\nT:Song\nM:3/4\nL:1/4\nK:G\n"
     "GAB|[M:2/4]cd|e2|\n"
     "w:one two three four five six\n"
     "M:3/4\n"
     "dcB|A3|]\n"
     "w:sev-en eight nine ten\n"},
    {"around repeats and endings",
     "X:4\nM:4/4\nL:1/4\nK:G\n"
     "|:GABc|[M:3/4]dcB:|\n"
     "[M:2/4]|:AB|[1 cd:|[2 ed||\n"
     "[M:4/4]G4|]\n"},
    {"as body lines",
     "X:5\nM:6/8\nL:1/8\nK:Am\n"
     "A2B c2d|e3 e3|\n"
     "M:9/8\n"
     "a2g f2e d2c|B9|\n"
     "M:C|\n"
     "A4 E4|A8|]\n"},
    {"on one voice of two",
     "X:6\nM:4/4\nL:1/4\nK:F\n"
     "V:1\nFGAB|[M:3/4]cBA|G3|]\n"
     "V:2 clef=bass\nF,4|A,3|C3|]\n"},
    {"before a pickup and a rest of measures",
     "X:7\nM:3/4\nL:1/8\nK:D\n"
     "[M:6/8]A|d2e f2g|[M:6/8]Z2|a6|]\n"},
    {"after the last note",
     "X:8\nM:4/4\nL:1/4\nK:C\nCDEF|GABc|]\n[M:3/4]\n"},
    {"between bar lines",
     "X:9\nM:4/4\nL:1/4\nK:C\nCDEF|\n|[M:3/4]GAB||\nM:3/4\n|:cBA:|]\n"},
    {"between a run of bar lines and a start repeat",
     "X:10\nM:4/4\nL:1/4\nK:C\nCDEF|\n|[M:3/4]|:GAB:|cde|]\n"},
};

std::string MeterName(const MeterDefinition& m)
{
    return std::to_string(m.numerator) + "/" + std::to_string(m.denominator) + "(" + std::to_string(m.beatsPerMeasure) +
           "x" + std::to_string(m.beatValueIn64ths) + ")";
}

const char* ItemKindName(int16_t kind)
{
    switch (kind) {
    case kStaffItemNote:
        return "note";
    case kStaffItemRest:
        return "rest";
    case kStaffItemClef:
        return "clef";
    case kStaffItemKeySignature:
        return "key";
    case kStaffItemTimeSignature:
        return "time";
    case kStaffItemBar:
        return "bar";
    case kStaffItemPerformanceDirection:
        return "direction";
    default:
        return "other";
    }
}

// Each staff's meter and items in order (kind and code, beat, offset in the
// beat, time, measure, the meter in force, pitch and length of notes and
// rests, chord members), its lyrics by the item they stand under, the
// song's chord symbols and, given the bridge, the notes as the play sounds
// them.
std::string DumpImport(Song& song, TestSupport::RecordingHub* bridge)
{
    std::ostringstream out;
    for (size_t s = 0; s < song.staves.size(); ++s) {
        Staff* staff = song.staves[s];
        MeterDefinition opening;
        staff->GetMeterAt(&opening, 1);
        out << "staff " << s + 1 << " meter " << MeterName(opening) << " beats " << staff->beatCount << "\n";
        std::map<const StaffItem*, int> index;
        int i = 0;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            index[item] = ++i;
            out << "  " << i << " " << ItemKindName(item->kind) << " " << item->itemCode << " beat " << item->beatNumber
                << "+" << item->GetBeatOffset() << " t" << item->GetTime() << " m" << item->measureNumber << " "
                << MeterName(item->meterInForce);
            if (item->kind == kStaffItemNote || item->kind == kStaffItemRest) {
                out << " p" << item->GetPitch() << " d" << item->GetDurationTicks();
                for (StaffItem* member = item->GetNextInChord(); member; member = member->GetNextInChord())
                    out << " +p" << member->GetPitch();
            }
            if (item->kind == kStaffItemTimeSignature) {
                MeterDefinition shown;
                item->GetMeter(&shown);
                out << " shows " << MeterName(shown);
            }
            if (item->flags & kItemHidden)
                out << " hidden";
            out << "\n";
        }
        for (StaffItem* text = staff->firstTextItem; text; text = text->GetNext()) {
            auto* t = static_cast<TextItem*>(text);
            if (!t->anchorNote)
                continue;
            out << "  lyric " << t->line << " \"" << std::string(t->text.begin(), t->text.end()) << "\" under "
                << index[t->anchorNote] << " t" << t->anchorTime << "\n";
        }
    }
    for (ChordObject* chord = song.chords.firstChord; chord; chord = chord->next)
        out << "chord beat " << chord->GetBeat() << "\n";
    if (bridge)
        out << "played " << NoteList::PlayedOf(song, *bridge) << "\n";
    return out.str();
}

struct AbcMeterFields : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
};

TEST_F(AbcMeterFields, TunesImportAsTheGoldenTextHoldsThem)
{
    std::string dumped;
    for (const MeterTune& t : kMeterTunes) {
        Song song;
        const std::string text = t.tune;
        const SongReadOutcome outcome = ImportABCFile(song, std::vector<uint8_t>(text.begin(), text.end()));
        ASSERT_TRUE(outcome.HasSong()) << t.name;
        dumped += std::string("== ") + t.name + "\n" + DumpImport(song, &bridge);
    }
    const std::string path = TestSupport::SourceDir() + "/tests/files/import/golden/abc-meter-fields.txt";
    std::ifstream in(path, std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    if (dumped != golden.str()) {
        // What the import gave, to compare with the golden text by hand.
        std::ofstream(TestSupport::BinaryDir() + "/abc-meter-fields.actual.txt", std::ios::binary) << dumped;
    }
    ASSERT_TRUE(in) << "no golden text " << path;
    EXPECT_EQ(dumped, golden.str());
}

// Each measure of a staff's first voice as "meter:quarters", the meter the
// time signature in force shows and the written length of its notes and
// rests in quarters.
std::string MeasuresOf(Staff* staff)
{
    std::string out;
    MeterDefinition meter;
    int64_t ticks = 0;
    auto close = [&] {
        if (ticks == 0)
            return;
        const auto [numerator, denominator] = FiguresOf(meter);
        out += std::to_string(numerator) + "/" + std::to_string(denominator) + ":";
        out += ticks % kTicksPerQuarter == 0 ? std::to_string(ticks / kTicksPerQuarter)
                                             : std::to_string(ticks * 2 / kTicksPerQuarter) + "/2";
        out += " ";
        ticks = 0;
    };
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
        if (item->kind == kStaffItemTimeSignature)
            item->GetMeter(&meter);
        else if (item->kind == kStaffItemBar)
            close();
        else if (IsNoteOrRestKind(item->kind) && !(item->flags & kItemHidden))
            ticks += item->GetDurationTicks();
    }
    close();
    return out;
}

// A meter field after the first note puts a time signature where it
// stands, so each measure shows the meter it is written in; one before the
// first note is the opening one. The measures are the tunes' own, counted
// by hand.
TEST_F(AbcMeterFields, EachMeasureShowsTheMeterItIsWrittenIn)
{
    struct Case {
        const char* tune;
        const char* measures;
    } cases[] = {
        {"X:1\nL:1/4\nK:C\nM:3/4\nCDE|FGA|\nM:2/4\nBc|dc|\nM:6/8\nL:1/8\ncBA GFE|D3 C3|]\n",
         "3/4:3 3/4:3 2/4:2 2/4:2 6/8:3 6/8:3 "},
        {"X:1\nM:4/4\nL:1/4\nK:C\nCDEF|[M:3/4]GAB|cBA|]\n", "4/4:4 3/4:3 3/4:3 "},
        {"X:1\nM:4/4\nL:1/4\nK:C\nCDEF|GABc|]\n[M:3/4]\n", "4/4:4 4/4:4 "},
        {"X:1\nM:3/4\nL:1/4\nK:C\n|:CDE:|[M:2/4]|:FG:|\n", "3/4:3 2/4:2 "},
        {"X:1\nM:6/8\nL:1/8\nK:C\nM:2/4\nCD|EF|\n", "2/4:1 2/4:1 "},
    };
    for (const Case& c : cases) {
        Song song;
        const std::string text = c.tune;
        ASSERT_TRUE(ImportABCFile(song, std::vector<uint8_t>(text.begin(), text.end())).HasSong()) << c.tune;
        song.RelayoutAll();
        EXPECT_EQ(MeasuresOf(song.staves.front()), c.measures) << c.tune;
    }
}

} // namespace

// The longest song holds 32,767 beats: the notes past them are left out,
// and the meter fields among them change nothing.
TEST_F(AbcMeterFields, FieldsPastTheLongestSongChangeNothing)
{
    std::string tune = "X:1\nM:4/4\nL:1/8\nK:C\n";
    for (int bar = 0; bar < 8200; ++bar)
        tune += bar % 2 ? "C8|" : "E8|";
    const std::string plain = tune + "\nG6|A6|\nB6|]\n";
    const std::string withFields = tune + "\n[M:3/4]G6|A6|\nM:6/8\nB6|]\n";
    std::string dumps[2];
    for (int k = 0; k < 2; ++k) {
        const std::string& text = k == 0 ? plain : withFields;
        Song song;
        const SongReadOutcome outcome = ImportABCFile(song, std::vector<uint8_t>(text.begin(), text.end()));
        ASSERT_TRUE(outcome.HasSong());
        EXPECT_FALSE(outcome.message.empty()) << "the notes past the last beat were left out without a word";
        MeterDefinition meter;
        song.staves.front()->GetMeterAt(&meter, 1);
        EXPECT_EQ(meter, (MeterDefinition{4, 4, 4, 16}));
        dumps[k] = DumpImport(song, nullptr);
    }
    // The first line that differs, not both whole dumps of 20,000 items.
    std::istringstream with(dumps[1]);
    std::istringstream without(dumps[0]);
    for (int line = 1;; ++line) {
        std::string a;
        std::string b;
        const bool moreWith = static_cast<bool>(std::getline(with, a));
        const bool moreWithout = static_cast<bool>(std::getline(without, b));
        if (!moreWith && !moreWithout)
            break;
        ASSERT_EQ(a, b) << "line " << line;
    }
}

// ---- growth ------------------------------------------------------------------------------------

// One import, in seconds.
double ImportSeconds(const std::string& text, size_t* items)
{
    Song song;
    song.layout.onScreen = 0;
    const auto start = std::chrono::steady_clock::now();
    const SongReadOutcome outcome = ImportABCFile(song, std::vector<uint8_t>(text.begin(), text.end()));
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(outcome.HasSong());
    *items = song.staves.empty() ? 0 : song.staves.front()->itemCount;
    return taken.count();
}

TEST_F(AbcMeterFields, LongTunesWithManyFieldsImportInTimeThatGrowsWithTheirLength)
{
    struct Case {
        const char* name;
        bool barStartsLines;
    } cases[] = {{"lines of music", false}, {"lines that open with a bar line", true}};
    constexpr int kBars = 4000; // some 0.2 s
    for (const Case& c : cases) {
        size_t smallItems = 0;
        size_t largeItems = 0;
        const std::string smallTune = TestSupport::GeneratedAbcTuneWithMeterFields(kBars, c.barStartsLines);
        const std::string largeTune = TestSupport::GeneratedAbcTuneWithMeterFields(4 * kBars, c.barStartsLines);
        // A comparison that fails is measured again, each size keeping its
        // fastest import: it then reads the work done, not a moment when the
        // machine was busy with other test programs.
        double small = 1e9, large = 1e9;
        for (int run = 0; run < 3 && (run == 0 || large > 8 * small); ++run) {
            small = std::min(small, ImportSeconds(smallTune, &smallItems));
            large = std::min(large, ImportSeconds(largeTune, &largeItems));
        }
        // The tunes are read whole: 4n bars make four times the items.
        EXPECT_GT(largeItems, 3 * smallItems) << c.name;
        EXPECT_LE(large, 8 * small) << c.name << ": " << kBars << " bars took " << small << " s, " << 4 * kBars
                                    << " bars " << large << " s";
    }
}

// A meter that changes every few bars, by "M:" lines, restarts the beat
// table at each time signature; the import still takes time that grows
// with the tune's length (each restart walked the staff from its first
// item to find the meters of the beats grown after it).
TEST_F(AbcMeterFields, LongTunesWhoseMeterChangesEveryFewBarsImportInTimeThatGrowsWithTheirLength)
{
    for (const int every : {32, 8}) {
        SCOPED_TRACE("a change every " + std::to_string(every) + " bars");
        constexpr int kBars = 5000; // some 0.2 s; 4n fill most of the longest song
        size_t smallItems = 0;
        size_t largeItems = 0;
        const auto [small, large] = TestSupport::SecondsAtNAndFourN(kBars, [&](int bars) {
            return ImportSeconds(TestSupport::GeneratedAbcTuneWithMeterChanges(bars, every),
                                 bars == kBars ? &smallItems : &largeItems);
        });
        EXPECT_GT(largeItems, 3 * smallItems) << "the tunes are read whole";
        EXPECT_LE(large, 8 * small) << kBars << " bars took " << small << " s, " << 4 * kBars << " bars " << large
                                    << " s";
    }
}
