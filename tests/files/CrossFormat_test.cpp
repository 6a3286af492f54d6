// The formats together: suite files imported and exported again stay valid
// MusicXML, a song exported and imported keeps its notes, and a second voice
// read from MusicXML survives the song file.

#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/export/MusicXMLExport.h"
#include "files/import/MusicXMLImport.h"
#include "files/song/SongFileReader.h"
#include "files/song/SongFileWriter.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/files/import/MusicXMLProbe.h"
#include "tests/files/import/NoteList.h"
#include "tests/support/MusicXMLSchema.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace CantavoCore;
using namespace MusicXMLProbe;

namespace {

const char kSuite[] = "musicxml-suite/xmlFiles";

struct CrossFormatTest : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    ~CrossFormatTest() override { bridge.SetCurrentActivity(nullptr); }
};

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The notes of every staff, a line a staff.
std::string AllNotes(Song& song)
{
    std::string out;
    for (Staff* staff : song.staves)
        out += Join(NotesOf(*staff)) + "\n";
    return out;
}

// The bytes of a song file's first 'Staf' chunk and the item records after
// it, up to its text records.
std::vector<uint8_t> StaffRecords(const std::vector<uint8_t>& file)
{
    const auto find = [&file](const char* tag, std::vector<uint8_t>::const_iterator from) {
        return std::search(from, file.end(), tag, tag + 4);
    };
    const auto begin = find("Staf", file.begin());
    const auto end = find("TexB", begin);
    return std::vector<uint8_t>(begin, end);
}

} // namespace

TEST_F(CrossFormatTest, EverySuiteFileImportedAndExportedAgainIsValidMusicXML)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    SKIP_WITHOUT_TESTDATA(TestSupport::kMusicXMLSchemaFolder);
    if (!TestSupport::HasTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed (package libxml2-utils)";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(TestSupport::TestDataFolder(kSuite)))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        Song song;
        const SongReadOutcome outcome =
            ImportMusicXMLFile(song, FileBytes(TestSupport::TestDataFolder(kSuite) + "/" + name));
        // The files the import refuses (not XML, compressed) have nothing to export.
        if (!outcome.HasSong())
            continue;
        EXPECT_EQ(TestSupport::MusicXMLSchemaComplaints(ExportMusicXMLFile(song)), "") << name;
    }
}

// Every staff's notes and rests by onset, pitch and length (NoteList.h), a line a staff.
std::string NoteLists(Song& song)
{
    std::string out;
    for (Staff* staff : song.staves)
        out += NoteList::NoteListOf(song, *staff, true) + "\n";
    return out;
}

// The suite files that import: each is read, and the test's check runs on it.
template <class Check>
void ForEachImportedSuiteFile(Check check)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(TestSupport::TestDataFolder(kSuite)))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        Song song;
        if (!ImportMusicXMLFile(song, FileBytes(TestSupport::TestDataFolder(kSuite) + "/" + name)).HasSong())
            continue;
        SCOPED_TRACE(name);
        check(name, song);
    }
}

// An imported score saved as a song file and opened again plays the same
// notes at the same places: its voices, fillers and staves come back.
TEST_F(CrossFormatTest, EveryImportedSuiteFileKeepsItsNotesInTheSongFile)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    // What the song file cannot hold: a tuplet of four in the time of one
    // (its ratios run from 2 to 30), and a pitch above the song's range.
    const std::set<std::string> beyondTheSongFile = {"23a-Tuplets.xml", "33e-Spanners-OctaveShifts-InvalidSize.xml"};
    ForEachImportedSuiteFile([&](const std::string& name, Song& song) {
        if (beyondTheSongFile.count(name))
            return;
        const std::string before = NoteLists(song);
        Song back;
        ASSERT_TRUE(ReadSongFile(back, WriteSongFile(song), nullptr).HasSong());
        back.RelayoutAll();
        EXPECT_EQ(NoteLists(back), before);
    });
}

// An imported score exported and imported again: the same staves with the
// same notes at the same onsets, repeats and endings included.
TEST_F(CrossFormatTest, EveryImportedSuiteFileExportedAndImportedAgainKeepsItsNotes)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    ForEachImportedSuiteFile([](const std::string&, Song& song) {
        const std::string before = NoteLists(song);
        Song back;
        const SongReadOutcome outcome = ImportMusicXMLFile(back, ExportMusicXMLFile(song));
        ASSERT_TRUE(outcome.HasSong());
        EXPECT_EQ(NoteLists(back), before);
    });
}

// Notes as pitch code, duration type, dots, chord membership and ties: each
// song's staves read back the same after an export and an import.
TEST_F(CrossFormatTest, ASongExportedAndImportedKeepsItsNotes)
{
    // Spelled pitch codes: C4 180, C#4 181, D4 188, E-flat 4 195, E4 196, F4 203,
    // F#4 204, G4 211, A4 219, B-flat 4 226, C5 234; C3 126, E3 142, G3 157, B-flat 2 118.
    const std::vector<std::vector<std::string>> songs = {
        {"clef key 4/4 q@180 h@188 e@196 e@204 | w@172 |"},
        {"clef key 4/4 q.@180 e@181 h..@195 s@203 | -q q@180+196+211 h@219+234 |"},
        {"clef key 3/4 h@180~ q@180 | q@226~ q@226~ q@226 | h.@211 |"},
        {"clef key 4/4 q@180+196~ q@180+196 -h | e.@219 s@226 -q -h |",
         "clef:bass key 4/4 w@126 | h@142 h@118+157 |"},
    };
    for (const std::vector<std::string>& scripts : songs) {
        Song song;
        TestSupport::AppendScoredStaves(song, scripts);
        const std::string before = AllNotes(song);
        Song back;
        const SongReadOutcome outcome = ImportMusicXMLFile(back, ExportMusicXMLFile(song));
        ASSERT_TRUE(outcome.HasSong()) << scripts.front();
        EXPECT_EQ(outcome.result, SongReadResult::kRead) << scripts.front();
        EXPECT_EQ(AllNotes(back), before) << scripts.front();
    }
}

TEST_F(CrossFormatTest, ASecondVoiceImportedFromMusicXMLSurvivesTheSongFile)
{
    const std::string score =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n<part-list>\n"
        "<score-part id=\"P1\"><part-name>Voice</part-name></score-part>\n</part-list>\n<part id=\"P1\">\n"
        "<measure number=\"1\"><attributes><divisions>1</divisions></attributes>\n"
        "<note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><type>whole</type></note>\n"
        "<backup><duration>2</duration></backup>\n"
        "<note><pitch><step>E</step><octave>4</octave></pitch><duration>2</duration><type>half</type>"
        "<voice>2</voice></note>\n"
        "</measure>\n</part>\n</score-partwise>\n";
    Song imported;
    ASSERT_TRUE(ImportMusicXMLFile(imported, std::vector<uint8_t>(score.begin(), score.end())).HasSong());
    // The second voice starts inside the whole note: a glyphless head holds
    // it, and a rest that is neither shown nor written brings it up to its note.
    ASSERT_EQ(Join(NotesOf(*imported.staves.at(0))), "234/1 & +196/2");
    const std::string notes = NoteList::NoteListOf(imported, *imported.staves.at(0));
    ASSERT_EQ(notes, NoteList::Canonical("C5@0:4 E4@2:2"));

    const std::vector<uint8_t> saved = WriteSongFile(imported);
    Song back;
    const SongReadOutcome outcome = ReadSongFile(back, saved, nullptr);
    ASSERT_TRUE(outcome.HasSong());
    EXPECT_EQ(outcome.result, SongReadResult::kRead);
    ASSERT_EQ(back.staves.size(), 1u);
    back.RelayoutAll();
    EXPECT_EQ(Join(NotesOf(*back.staves.at(0))), "234/1 & +196/2");
    EXPECT_EQ(NoteList::NoteListOf(back, *back.staves.at(0)), notes);
    // Saved again, read and saved once more: the staff's records are the
    // same bytes. (The first save differs in the system offsets, which only a
    // laid-out song read has.)
    const std::vector<uint8_t> resaved = WriteSongFile(back);
    Song again;
    ASSERT_TRUE(ReadSongFile(again, resaved, nullptr).HasSong());
    const std::vector<uint8_t> items = StaffRecords(resaved);
    EXPECT_FALSE(items.empty());
    EXPECT_EQ(StaffRecords(WriteSongFile(again)), items);
}

TEST_F(CrossFormatTest, AnImportedSongsPartNameKeepsItsPlaceOverSavesAndOpens)
{
    // The part name becomes free text; in page view the reader adds the
    // system's left margin to its x, so the writer must have taken it off.
    const std::string score =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n<part-list>\n"
        "<score-part id=\"P1\"><part-name>Voice</part-name></score-part>\n</part-list>\n<part id=\"P1\">\n"
        "<measure number=\"1\"><attributes><divisions>1</divisions></attributes>\n"
        "<note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><type>whole</type></note>\n"
        "</measure>\n</part>\n</score-partwise>\n";
    Song imported;
    ASSERT_TRUE(ImportMusicXMLFile(imported, std::vector<uint8_t>(score.begin(), score.end())).HasSong());
    ASSERT_EQ(imported.layout.viewMode, 2) << "page view";
    std::vector<std::vector<uint8_t>> files{WriteSongFile(imported)};
    for (int cycle = 0; cycle < 3; ++cycle) {
        Song back;
        ASSERT_TRUE(ReadSongFile(back, files.back(), nullptr).HasSong());
        back.RelayoutAll();
        files.push_back(WriteSongFile(back));
    }
    // The first file has no system offsets yet; every later one is the same.
    EXPECT_EQ(files[2], files[1]);
    EXPECT_EQ(files[3], files[2]);
}
