// The formats together: suite files imported and exported again stay valid
// MusicXML, a song exported and imported keeps its notes, and a second voice
// read from MusicXML survives the song file.

#include "core/items/StaffItem.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/export/MusicXMLExport.h"
#include "files/import/ABCImport.h"
#include "files/import/ImportEndings.h"
#include "files/import/MIDIImport.h"
#include "files/import/MusicXMLImport.h"
#include "files/song/SongFileReader.h"
#include "files/song/SongFileWriter.h"
#include "files/SongFormatSet.h"
#include "framework/bridge/BridgeHub.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/chords/ChordTypes.h"
#include "core/items/notes/StaffItemNote.h"
#include "tests/files/import/ChordSymbolList.h"
#include "tests/files/import/JumpScores.h"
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
#include <regex>
#include <fstream>
#include <iterator>
#include <map>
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

// The checks on a song as imported, then on its MusicXML export imported
// again; the export is valid against the schema where xmllint and the
// schema are at hand.
template <typename Check>
void CheckThroughAnExport(Song& imported, Check check)
{
    check(imported, "imported");
    const std::vector<uint8_t> exported = ExportMusicXMLFile(imported);
    Song back;
    ASSERT_EQ(ImportMusicXMLFile(back, exported).result, SongReadResult::kRead);
    check(back, "exported and imported again");
    if (TestSupport::TestDataFolder(TestSupport::kMusicXMLSchemaFolder).empty() || !TestSupport::HasTool("xmllint"))
        return;
    EXPECT_EQ(TestSupport::MusicXMLSchemaComplaints(exported), "");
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

// Every staff's notes and rests by onset, pitch and length (NoteList.h), a line a staff.
std::string NoteLists(Song& song)
{
    std::string out;
    for (Staff* staff : song.staves)
        out += NoteList::NoteListOf(song, *staff, true) + "\n";
    return out;
}

// Each chord symbol by its beat, its type and its tones from the bass up, a line each.
std::string ChordTypesAndTones(const Song& song)
{
    std::string out;
    for (const ChordObject* chord = song.chords.firstChord; chord; chord = chord->next)
        out += std::to_string(chord->GetBeat()) + ":" + std::to_string(chord->GetType()) + ":"
               + ChordSymbolList::ToneNames(*chord) + "\n";
    return out;
}

// The files of a test data folder, by name.
std::vector<std::string> FilesOf(const char* folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(TestSupport::TestDataFolder(folder)))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The suite files left out of the checks after an import, as the import
// refuses them with a message, and why.
const std::map<std::string, const char*> kSuiteFilesLeftOut = {
    {"32ad-Notations5.musicxml", "not well-formed XML"},
    {"90a-Compressed-MusicXML.mxl", "compressed; the import reads MusicXML saved uncompressed"},
};

// The files of the folder that the import reads: each is read, and the
// test's check runs on it. Every other file is one of those named as left out.
template <class Import, class Check>
void ForEachImportedFile(const char* folder, const std::map<std::string, const char*>& leftOut, Import import,
                         Check check)
{
    const std::vector<std::string> names = FilesOf(folder);
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        Song song;
        const bool read = import(song, FileBytes(TestSupport::TestDataFolder(folder) + "/" + name)).HasSong();
        EXPECT_NE(read, leftOut.count(name) == 1) << name;
        if (!read)
            continue;
        SCOPED_TRACE(name);
        check(name, song);
    }
}

template <class Check>
void ForEachImportedSuiteFile(Check check)
{
    ForEachImportedFile(kSuite, kSuiteFilesLeftOut, ImportMusicXMLFile, check);
}

} // namespace

TEST_F(CrossFormatTest, EverySuiteFileImportedAndExportedAgainIsValidMusicXML)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    SKIP_WITHOUT_TESTDATA(TestSupport::kMusicXMLSchemaFolder);
    if (!TestSupport::HasTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed (package libxml2-utils)";
    // The files the import refuses (not XML, compressed) have nothing to export.
    ForEachImportedSuiteFile([](const std::string&, Song& song) {
        EXPECT_EQ(TestSupport::MusicXMLSchemaComplaints(ExportMusicXMLFile(song)), "");
    });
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

// A score that holds a bit of everything the import reads, written here:
// a piano part of two staves with two voices in its upper staff, a pickup,
// a repeat with a first and a second ending, triplets, lyrics, and a
// B-flat clarinet part. Exported and imported again it keeps its staves,
// every note at its onset, how it plays, its lyrics and its transposition,
// and the export is valid MusicXML.
TEST_F(CrossFormatTest, AScoreOfEveryKindComesBackFromItsExport)
{
    auto note = [](const char* step, int octave, int duration, const char* type, const std::string& extra = "") {
        return "<note><pitch><step>" + std::string(step) + "</step><octave>" + std::to_string(octave)
               + "</octave></pitch><duration>" + std::to_string(duration) + "</duration>" + extra + "<type>" + type
               + "</type></note>\n";
    };
    const std::string upper = "<voice>1</voice><staff>1</staff>";
    const std::string second = "<voice>2</voice><staff>1</staff>";
    const std::string lower = "<voice>5</voice><staff>2</staff>";
    const std::string triplet = "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
                                "</time-modification>";
    auto backup = [](int duration) { return "<backup><duration>" + std::to_string(duration) + "</duration></backup>"; };
    const std::string piano =
        "<part id=\"P1\">"
        "<measure number=\"0\" implicit=\"yes\"><attributes><divisions>6</divisions><key><fifths>0</fifths></key>"
        "<time><beats>4</beats><beat-type>4</beat-type></time><staves>2</staves>"
        "<clef number=\"1\"><sign>G</sign><line>2</line></clef><clef number=\"2\"><sign>F</sign><line>4</line></clef>"
        "</attributes>"
        + note("G", 4, 3, "eighth", upper + "<lyric><text>Up</text></lyric>") + backup(3)
        + note("G", 2, 3, "eighth", lower) + "</measure>"
        + "<measure number=\"1\"><barline location=\"left\"><repeat direction=\"forward\"/></barline>"
        + note("C", 5, 12, "half", upper + "<lyric><text>sing</text></lyric>")
        + note("E", 5, 2, "eighth", upper + triplet) + note("D", 5, 2, "eighth", upper + triplet)
        + note("C", 5, 2, "eighth", upper + triplet) + note("B", 4, 6, "quarter", upper) + backup(24)
        + note("E", 4, 24, "whole", second) + backup(24) + note("C", 3, 24, "whole", lower) + "</measure>"
        + "<measure number=\"2\"><barline location=\"left\"><ending number=\"1\" type=\"start\"/></barline>"
        + note("D", 5, 24, "whole", upper + "<lyric><text>a</text></lyric>") + backup(24)
        + note("G", 2, 24, "whole", lower)
        + "<barline location=\"right\"><bar-style>light-heavy</bar-style><ending number=\"1\" type=\"stop\"/>"
          "<repeat direction=\"backward\"/></barline></measure>"
        + "<measure number=\"3\"><barline location=\"left\"><ending number=\"2\" type=\"start\"/></barline>"
        + note("C", 5, 24, "whole", upper + "<lyric><text>song</text></lyric>") + backup(24)
        + note("C", 3, 24, "whole", lower)
        + "<barline location=\"right\"><bar-style>light-heavy</bar-style><ending number=\"2\" type=\"discontinue\"/>"
          "</barline></measure></part>\n";
    const std::string clarinet =
        "<part id=\"P2\">"
        "<measure number=\"0\" implicit=\"yes\"><attributes><divisions>6</divisions><key><fifths>2</fifths></key>"
        "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
        "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose></attributes>"
        + note("A", 4, 3, "eighth") + "</measure>"
        + "<measure number=\"1\"><barline location=\"left\"><repeat direction=\"forward\"/></barline>"
        + note("D", 5, 24, "whole") + "</measure>"
        + "<measure number=\"2\"><barline location=\"left\"><ending number=\"1\" type=\"start\"/></barline>"
        + note("E", 5, 24, "whole")
        + "<barline location=\"right\"><ending number=\"1\" type=\"stop\"/><repeat direction=\"backward\"/>"
          "</barline></measure>"
        + "<measure number=\"3\"><barline location=\"left\"><ending number=\"2\" type=\"start\"/></barline>"
        + note("D", 5, 24, "whole")
        + "<barline location=\"right\"><ending number=\"2\" type=\"discontinue\"/></barline></measure></part>\n";
    const std::string score =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n<part-list>\n"
        "<score-part id=\"P1\"><part-name>Piano</part-name></score-part>\n"
        "<score-part id=\"P2\"><part-name>Clarinet</part-name></score-part>\n</part-list>\n"
        + piano + clarinet + "</score-partwise>\n";

    Song imported;
    ASSERT_EQ(ImportMusicXMLFile(imported, std::vector<uint8_t>(score.begin(), score.end())).result, SongReadResult::kRead);
    ASSERT_EQ(imported.staves.size(), 3u);
    // Written by hand from the score: the pickup an eighth, the triplets a
    // third of a quarter each, the clarinet sounding a tone below.
    const std::vector<std::string> expected = {
        NoteList::Canonical("G4@0:1/2 C5@1/2:2 E5@5/2:1/3 D5@17/6:1/3 C5@19/6:1/3 B4@7/2:1 E4@1/2:4 D5@9/2:4 C5@17/2:4"),
        NoteList::Canonical("G2@0:1/2 C3@1/2:4 G2@9/2:4 C3@17/2:4"),
        NoteList::Canonical("G4@0:1/2 C5@1/2:4 D5@9/2:4 C5@17/2:4"),
    };
    // The repeat plays the first ending, then the second.
    const std::string played = NoteList::Canonical(
        "G4@0 G2@0 G4@0 C5@1/2 E4@1/2 C3@1/2 C5@1/2 E5@5/2 D5@17/6 C5@19/6 B4@7/2 D5@9/2 G2@9/2 D5@9/2 "
        "C5@17/2 E4@17/2 C3@17/2 C5@17/2 E5@21/2 D5@65/6 C5@67/6 B4@23/2 C5@25/2 C3@25/2 C5@25/2");
    auto lyrics = [](Staff& staff) {
        std::string words;
        for (StaffItem* item = staff.firstTextItem; item; item = item->GetNext()) {
            auto* text = static_cast<TextItem*>(item);
            if (text->flags & 1)
                words += Narrow(text->text) + " ";
        }
        return words;
    };
    auto check = [&](Song& song, const char* which) {
        SCOPED_TRACE(which);
        ASSERT_EQ(song.staves.size(), 3u);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(NoteList::NoteListOf(song, *song.staves[i]), expected[i]) << "staff " << i;
        EXPECT_EQ(lyrics(*song.staves[0]), "Up sing a song ");
        EXPECT_EQ(song.staves[2]->transposition, -8);
        EXPECT_EQ(NoteList::PlayedOf(song, bridge), played);
    };
    CheckThroughAnExport(imported, check);
}

// Eighths share their beats two by two, each with a syllable of its own:
// after an export and an import every note still has its own syllable, as
// imported and as read back from a song file.
TEST_F(CrossFormatTest, SyllablesOfNotesThatShareABeatStayWithTheirNotes)
{
    const char* steps[] = {"C", "D", "E", "F", "G", "A", "B", "C"};
    const char* words[] = {"la", "li", "lo", "lu", "ma", "mi", "mo", "mu"};
    std::string notes;
    for (int k = 0; k < 8; ++k)
        notes += std::string("<note><pitch><step>") + steps[k] + "</step><octave>" + (k == 7 ? "5" : "4")
                 + "</octave></pitch><duration>1</duration><type>eighth</type><lyric><text>" + words[k]
                 + "</text></lyric></note>";
    const std::string score = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
                              "<part-list><score-part id=\"P1\"><part-name>Voice</part-name></score-part></part-list>\n"
                              "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>2</divisions><time>"
                              "<beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
                              "</attributes>" + notes + "</measure></part>\n</score-partwise>\n";
    // Each note's pitch code with the syllable that hangs on it.
    auto syllables = [](Staff& staff) {
        std::string out;
        for (StaffItem* item = staff.firstTextItem; item; item = item->GetNext()) {
            auto* text = static_cast<TextItem*>(item);
            if (text->line >= 1 && text->anchorNote)
                out += std::to_string(text->anchorNote->GetPitch()) + ":" + Narrow(text->text) + " ";
        }
        return out;
    };
    // C4 180, D4 188, E4 196, F4 203, G4 211, A4 219, B4 227, C5 234.
    const std::string expected = "180:la 188:li 196:lo 203:lu 211:ma 219:mi 227:mo 234:mu ";
    Song imported;
    ASSERT_EQ(ImportMusicXMLFile(imported, std::vector<uint8_t>(score.begin(), score.end())).result, SongReadResult::kRead);
    ASSERT_EQ(syllables(*imported.staves[0]), expected);
    Song back;
    ASSERT_EQ(ImportMusicXMLFile(back, ExportMusicXMLFile(imported)).result, SongReadResult::kRead);
    EXPECT_EQ(syllables(*back.staves[0]), expected) << "exported and imported again";

    Song reopened;
    ASSERT_TRUE(ReadSongFile(reopened, WriteSongFile(imported), nullptr).HasSong());
    Song backFromFile;
    ASSERT_EQ(ImportMusicXMLFile(backFromFile, ExportMusicXMLFile(reopened)).result, SongReadResult::kRead);
    EXPECT_EQ(syllables(*backFromFile.staves[0]), expected) << "saved, opened, exported and imported again";
}

// A tune of two repeated sections whose second starts a system of page view:
// the system opens with the layout's own start repeat, which the export
// leaves out. The notes play alike before and after an export and an import.
TEST_F(CrossFormatTest, ARepeatThatOpensASystemExportsOnce)
{
    const std::string tune = "X:1\nM:4/4\nL:1/8\nK:D\n|:DEFG ABcd|e2d2 c2B2|A8|A6 z2:|\n|:fedc B2 c2|d8:|\n";
    Song song;
    ASSERT_EQ(ImportABCFile(song, std::vector<uint8_t>(tune.begin(), tune.end())).result, SongReadResult::kRead);
    bool opensSystem = false;
    for (StaffItem* item = song.staves[0]->firstItem; item; item = item->GetNext())
        opensSystem = opensSystem || (item->kind == kStaffItemBar && (item->flags & kItemSystemHeader));
    ASSERT_TRUE(opensSystem) << "the second section starts a system";
    // A A B B, the notes by hand.
    const std::string played = NoteList::Canonical(
        "D4@0 E4@1/2 F#4@1 G4@3/2 A4@2 B4@5/2 C#5@3 D5@7/2 E5@4 D5@5 C#5@6 B4@7 A4@8 A4@12 "
        "D4@16 E4@33/2 F#4@17 G4@35/2 A4@18 B4@37/2 C#5@19 D5@39/2 E5@20 D5@21 C#5@22 B4@23 A4@24 A4@28 "
        "F#5@32 E5@65/2 D5@33 C#5@67/2 B4@34 C#5@35 D5@36 F#5@40 E5@81/2 D5@41 C#5@83/2 B4@42 C#5@43 D5@44");
    EXPECT_EQ(NoteList::PlayedOf(song, bridge), played);
    Song back;
    ASSERT_EQ(ImportMusicXMLFile(back, ExportMusicXMLFile(song)).result, SongReadResult::kRead);
    EXPECT_EQ(NoteList::PlayedOf(back, bridge), played) << "exported and imported again";
}

// Segnos, fines, dal segnos and da capos of MusicXML files play alike
// when the song is exported and imported again, and when it is saved and
// opened first (the segno comes back as a symbol); the words the file shows
// are not written twice, and a jump it plays without words gets its words. A file with a coda plays straight through all the
// way.
TEST_F(CrossFormatTest, JumpsPlayAlikeAfterAnExportAndThroughTheSongFile)
{
    auto texts = [](Song& song) {
        std::vector<std::string> out;
        for (StaffItem* item = song.staves.at(0)->firstTextItem; item; item = item->GetNext())
            out.push_back(Narrow(static_cast<TextItem*>(item)->text));
        return out;
    };
    for (const JumpScores::Case& c : JumpScores::Cases()) {
        SCOPED_TRACE(c.name);
        const std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n"
                                 "<part-list><score-part id=\"P1\"><part-name>Tune</part-name></score-part></part-list>\n"
                                 "<part id=\"P1\">\n" + c.measures + "</part>\n</score-partwise>\n";
        const std::string played = NoteList::Canonical(c.played);
        Song song;
        ASSERT_EQ(ImportMusicXMLFile(song, std::vector<uint8_t>(file.begin(), file.end())).result, SongReadResult::kRead);
        EXPECT_EQ(NoteList::PlayedOf(song, bridge), played);
        CheckThroughAnExport(song, [&](Song& checked, const char* stage) {
            EXPECT_EQ(NoteList::PlayedOf(checked, bridge), played) << stage;
            // The file's texts come back, none twice; a jump the file gave
            // by its sound alone comes back with its words.
            const std::vector<std::string> before = texts(song);
            std::vector<std::string> kept;
            for (const std::string& text : texts(checked)) {
                if (std::count(before.begin(), before.end(), text) > 0)
                    kept.push_back(text);
                else
                    EXPECT_TRUE(text == "Fine" || text.rfind("D.C.", 0) == 0 || text.rfind("D.S.", 0) == 0)
                        << text << ", " << stage;
            }
            EXPECT_EQ(kept, before) << stage;
        });

        Song reopened;
        ASSERT_TRUE(ReadSongFile(reopened, WriteSongFile(song), nullptr).HasSong());
        EXPECT_EQ(NoteList::PlayedOf(reopened, bridge), played) << "saved and opened";
        Song back;
        ASSERT_EQ(ImportMusicXMLFile(back, ExportMusicXMLFile(reopened)).result, SongReadResult::kRead);
        EXPECT_EQ(NoteList::PlayedOf(back, bridge), played) << "saved, opened, exported and imported again";
    }
}

// Beams as other readers take them: a chord's beams on its first note
// written (a beam on a later note of the chord made Verovio drop the
// chord's first note), and a sixteenth beside a dotted eighth with a hook
// for its second beam, never a second beam that continues or ends what
// never began.
TEST_F(CrossFormatTest, BeamsStandOnAChordsFirstNoteAndLoneSecondaryBeamsAreHooks)
{
    struct Case {
        const char* tune;
        const char* beams; // each note: "|", or "+" with <chord/>, then its beams
    };
    const Case cases[] = {
        {"X:1\nM:6/8\nL:1/8\nK:D\n[E3/2A,3/2][E/A,/][EA,] GEC|A>e c<e A2|]\n",
         " | 1:begin + | 1:continue 2:backward hook + | 1:end + | 1:begin | 1:continue | 1:end"
         " | 1:begin | 1:continue 2:begin | 1:continue 2:end | 1:end |"},
        {"X:1\nM:2/4\nL:1/8\nK:D\nA>e c<e|]\n", " | 1:begin | 1:end 2:backward hook | 1:begin 2:forward hook | 1:end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tune);
        Song song;
        const std::string tune = c.tune;
        ASSERT_EQ(ImportABCFile(song, std::vector<uint8_t>(tune.begin(), tune.end())).result, SongReadResult::kRead);
        const std::vector<uint8_t> exported = ExportMusicXMLFile(song);
        std::string text; // the markup is ASCII: the low bytes of its UTF-16 after the byte order mark
        for (size_t at = 2; at + 1 < exported.size(); at += 2)
            text += exported[at + 1] == 0 ? static_cast<char>(exported[at]) : '?';
        std::string beams;
        for (size_t at = text.find("<note>"); at != std::string::npos; at = text.find("<note>", at + 1)) {
            const std::string note = text.substr(at, text.find("</note>", at) - at);
            if (note.find("<rest/>") != std::string::npos)
                continue;
            beams += note.find("<chord/>") != std::string::npos ? " +" : " |";
            for (size_t b = note.find("<beam number=\""); b != std::string::npos;
                 b = note.find("<beam number=\"", b + 1)) {
                const size_t value = note.find('>', b) + 1;
                beams += " " + note.substr(b + 14, 1) + ":" + note.substr(value, note.find('<', value) - value);
            }
        }
        EXPECT_EQ(beams, c.beams);
        if (!TestSupport::TestDataFolder(TestSupport::kMusicXMLSchemaFolder).empty() && TestSupport::HasTool("xmllint")) {
            EXPECT_EQ(TestSupport::MusicXMLSchemaComplaints(exported), "");
        }
    }
}

// A tune whose last measure, short by its pickup, repeats from the start:
// the export ends that measure at its bar line, so the tune read again
// goes on from the last note to the pickup at once, as written; so does a
// measure in the middle short by the next section's pickup, and a tune of
// three endings plays each on its pass.
TEST_F(CrossFormatTest, AMeasureShortByItsPickupExportsAsShort)
{
    struct Tune {
        const char* abc;
        const char* played; // by hand, in quarters
    } tunes[] = {
        {"X:1\nM:3/4\nL:1/8\nK:G\nD|G2 A2 B2|c2 B2 A:|\n",
         "D4@0 G4@1/2 A4@3/2 B4@5/2 C5@7/2 B4@9/2 A4@11/2 D4@6 G4@13/2 A4@15/2 B4@17/2 C5@19/2 B4@21/2 A4@23/2"},
        {"X:1\nM:3/4\nL:1/8\nK:G\nD|G2 A2 B2|c2 B2 A:|d6|]\n",
         "D4@0 G4@1/2 A4@3/2 B4@5/2 C5@7/2 B4@9/2 A4@11/2 D4@6 G4@13/2 A4@15/2 B4@17/2 C5@19/2 B4@21/2 A4@23/2 D5@12"},
        {"X:1\nM:6/8\nL:1/8\nK:G\nD|G2B G3|G3 G2:|\n|:B|c3 d2:|\n",
         "D4@0 G4@1/2 B4@3/2 G4@2 G4@7/2 G4@5 D4@6 G4@13/2 B4@15/2 G4@8 G4@19/2 G4@11 B4@12 C5@25/2 D5@14 B4@15 "
         "C5@31/2 D5@17"},
        {"X:1\nM:2/4\nL:1/8\nK:C\n|:CDEF|[1 G4:|[2 A4:|[3 B4|]\n",
         "C4@0 D4@1/2 E4@1 F4@3/2 G4@2 C4@4 D4@9/2 E4@5 F4@11/2 A4@6 C4@8 D4@17/2 E4@9 F4@19/2 B4@10"},
    };
    for (const Tune& tune : tunes) {
        SCOPED_TRACE(tune.abc);
        Song song;
        const std::string text = tune.abc;
        ASSERT_EQ(ImportABCFile(song, std::vector<uint8_t>(text.begin(), text.end())).result, SongReadResult::kRead);
        EXPECT_EQ(NoteList::PlayedOf(song, bridge), NoteList::Canonical(tune.played));
        const std::vector<uint8_t> exported = ExportMusicXMLFile(song);
        Song back;
        ASSERT_EQ(ImportMusicXMLFile(back, exported).result, SongReadResult::kRead);
        EXPECT_EQ(NoteList::PlayedOf(back, bridge), NoteList::Canonical(tune.played)) << "exported and imported again";
        EXPECT_EQ(NoteList::NoteListOf(back, *back.staves[0]), NoteList::NoteListOf(song, *song.staves[0]));
    }
}

// Two parts whose first notes start at different beats: each exported part's
// first measure lasts the whole measure, as in the file read, so other
// programs keep the parts together.
TEST_F(CrossFormatTest, EveryPartsFirstMeasureStartsWhereTheSongStarts)
{
    auto note = [](const char* step, int octave, int duration, const char* type) {
        return std::string("<note><pitch><step>") + step + "</step><octave>" + std::to_string(octave)
               + "</octave></pitch><duration>" + std::to_string(duration) + "</duration><type>" + type + "</type></note>";
    };
    const std::string opening = "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type>"
                                "</time></attributes>";
    const std::string score =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\"><part-list>"
        "<score-part id=\"P1\"><part-name>Up</part-name></score-part>"
        "<score-part id=\"P2\"><part-name>Down</part-name></score-part></part-list>"
        "<part id=\"P1\"><measure number=\"1\">" + opening + "<forward><duration>2</duration></forward>"
        + note("C", 5, 2, "quarter") + note("D", 5, 4, "half") + "</measure><measure number=\"2\">"
        + note("E", 5, 8, "whole") + "</measure></part>"
        "<part id=\"P2\"><measure number=\"1\">" + opening + note("C", 3, 8, "whole")
        + "</measure><measure number=\"2\">" + note("G", 2, 8, "whole") + "</measure></part></score-partwise>\n";
    Song song;
    ASSERT_EQ(ImportMusicXMLFile(song, std::vector<uint8_t>(score.begin(), score.end())).result, SongReadResult::kRead);
    ASSERT_EQ(song.staves.size(), 2u);
    const std::vector<uint8_t> exported = ExportMusicXMLFile(song);
    // The text, read as UTF-16 with a byte order mark: its ASCII characters.
    std::string text;
    for (size_t at = 2; at + 1 < exported.size(); at += 2)
        text += static_cast<char>(exported[at] | (exported[at + 1] << 8));
    // Each part's first measure: its divisions, and what it lasts (notes
    // that are no chord members and forwards, less backups).
    static const std::regex kDivisions(R"(<divisions>(\d+)</divisions>)");
    static const std::regex kStep(R"(<(note|forward|backup)>([\s\S]*?)</\1>)");
    std::vector<double> quarters;
    for (size_t part = text.find("<part id="); part != std::string::npos; part = text.find("<part id=", part + 1)) {
        const size_t end = text.find("</measure>", part);
        const std::string measure = text.substr(part, end - part);
        std::smatch divisions;
        ASSERT_TRUE(std::regex_search(measure, divisions, kDivisions)) << measure;
        double total = 0;
        for (auto it = std::sregex_iterator(measure.begin(), measure.end(), kStep); it != std::sregex_iterator(); ++it) {
            const std::string body = (*it)[2];
            const size_t at = body.find("<duration>");
            if (at == std::string::npos || body.find("<chord/>") != std::string::npos)
                continue;
            const double duration = std::stod(body.substr(at + 10));
            total += (*it)[1] == "backup" ? -duration : duration;
        }
        quarters.push_back(total / std::stod(divisions[1]));
    }
    EXPECT_EQ(quarters, (std::vector<double>{4, 4})) << text;
    Song back;
    ASSERT_EQ(ImportMusicXMLFile(back, exported).result, SongReadResult::kRead);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(NoteList::NoteListOf(back, *back.staves[i]), NoteList::NoteListOf(song, *song.staves[i])) << i;
}

// Two voices that rest together: the export gives each rest its voice, never
// a chord of rests, which other programs cannot read, and the song reads
// back with its rests.
TEST_F(CrossFormatTest, VoicesThatRestTogetherKeepARestEach)
{
    auto note = [](const char* pitch, int duration, const char* type, int voice) {
        const std::string what = *pitch == 'r' ? std::string("<rest/>")
                                               : std::string("<pitch><step>") + pitch[0] + "</step><octave>" + pitch[1]
                                                     + "</octave></pitch>";
        return "<note>" + what + "<duration>" + std::to_string(duration) + "</duration><voice>" + std::to_string(voice)
               + "</voice><type>" + type + "</type></note>";
    };
    const std::string score =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\"><part-list>"
        "<score-part id=\"P1\"><part-name>Duet</part-name></score-part></part-list><part id=\"P1\">"
        "<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
        "</time></attributes>" + note("r", 1, "quarter", 1) + note("E5", 1, "quarter", 1) + note("D5", 2, "half", 1)
        + "<backup><duration>4</duration></backup>" + note("r", 1, "quarter", 2) + note("C5", 1, "quarter", 2)
        + note("B4", 2, "half", 2) + "</measure></part></score-partwise>\n";
    Song song;
    ASSERT_EQ(ImportMusicXMLFile(song, std::vector<uint8_t>(score.begin(), score.end())).result, SongReadResult::kRead);
    const std::vector<uint8_t> exported = ExportMusicXMLFile(song);
    std::string text;
    for (size_t at = 2; at + 1 < exported.size(); at += 2)
        text += static_cast<char>(exported[at] | (exported[at + 1] << 8));
    static const std::regex kChordOfRest(R"(<chord/>\s*<rest)");
    EXPECT_FALSE(std::regex_search(text, kChordOfRest)) << text;
    static const std::regex kRest(R"(<rest/>)");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), kRest), std::sregex_iterator()), 2) << text;
    Song back;
    ASSERT_EQ(ImportMusicXMLFile(back, exported).result, SongReadResult::kRead);
    EXPECT_EQ(NoteList::NoteListOf(back, *back.staves[0], true), NoteList::NoteListOf(song, *song.staves[0], true));
    EXPECT_EQ(NoteList::NoteListOf(song, *song.staves[0], true),
              NoteList::Canonical("r@0:1 r@0:1 E5@1:1 C5@1:1 D5@2:2 B4@2:2"));
    if (!TestSupport::TestDataFolder(TestSupport::kMusicXMLSchemaFolder).empty() && TestSupport::HasTool("xmllint")) {
        EXPECT_EQ(TestSupport::MusicXMLSchemaComplaints(exported), "");
    }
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

namespace {

// Each dynamic, hairpin and tempo mark of the staff, by its code and the
// pitch code of the note it stands at (the note or rest before it, 0 for a
// rest), in chain order (by code among the marks of one note): a hairpin
// with what it reaches ("bar" for a bar line), a tempo mark with its
// percentage and its beat. "248@180 158@188>227 207:75@242/b9"
std::string MarksOf(Staff& staff)
{
    std::string out;
    std::vector<std::string> atNote;
    auto flush = [&] {
        std::sort(atNote.begin(), atNote.end());
        for (const std::string& mark : atNote)
            out += mark + " ";
        atNote.clear();
    };
    int note = 0;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext()) {
        if (IsNoteOrRestKind(item->kind)) {
            flush();
            note = item->GetPitch();
            continue;
        }
        const int code = item->itemCode;
        const bool hairpin =
            code == StaffItemPerformanceDirection::kCrescendo || code == StaffItemPerformanceDirection::kDecrescendo;
        const bool tempo = code == StaffItemPerformanceDirection::kTempoChange;
        const bool fermata =
            code == StaffItemPerformanceDirection::kFermata || code == StaffItemPerformanceDirection::kFermataBelow;
        const bool coda = code == StaffItemPerformanceDirection::kCoda;
        if ((item->kind != kStaffItemSymbol && item->kind != kStaffItemPerformanceDirection)
            || !(hairpin || tempo || fermata || coda || (code >= 240 && code <= 255)))
            continue;
        std::string mark = std::to_string(code);
        if (tempo)
            mark += ":" + std::to_string(item->GetTempoValue());
        mark += "@" + std::to_string(note);
        if (tempo)
            mark += "/b" + std::to_string(item->beatNumber);
        if (hairpin) {
            const int32_t end = static_cast<StaffItemPerformanceDirection*>(item)->CarriedEnd();
            std::string reached = "?";
            for (StaffItem* after = item->GetNext(); after; after = after->GetNext())
                if ((IsNoteOrRestKind(after->kind) || after->kind == kStaffItemBar) && after->layoutX == end) {
                    reached = after->kind == kStaffItemBar ? "bar" : std::to_string(after->GetPitch());
                    break;
                }
            mark += ">" + reached;
        }
        atNote.push_back(mark);
    }
    flush();
    return out;
}

// The song's one staff plays at `bpm`, its beats last `periods` (ms a
// quarter, from beat 1), and it holds `marks` (as MarksOf writes them).
void ExpectTempoAndMarks(Song& song, int bpm, const std::string& periods, const std::string& marks)
{
    ASSERT_EQ(song.staves.size(), 1u);
    EXPECT_EQ(song.GetTempoBPM(), bpm);
    std::string played;
    const int beats = static_cast<int>(std::count(periods.begin(), periods.end(), ' '));
    for (int beat = 1; beat <= beats; ++beat)
        played += std::to_string(song.GetBeatPeriodAt(beat)) + " ";
    EXPECT_EQ(played, periods);
    EXPECT_EQ(MarksOf(*song.staves[0]), marks);
}

} // namespace

// A score with a tempo of 120, a change to 90 in bar 3, p, mf and ff under
// notes, a crescendo from a note to one in the next bar and a diminuendo to
// the final bar line: read, and exported and read again, it plays each beat
// at the same tempo and keeps every mark at its note, each hairpin reaching
// as far. (The export wrote neither tempo nor dynamics nor hairpins.)
TEST_F(CrossFormatTest, TempoDynamicsAndHairpinsComeBackFromTheExport)
{
    auto note = [](const char* step, int octave) {
        return "<note><pitch><step>" + std::string(step) + "</step><octave>" + std::to_string(octave)
               + "</octave></pitch><duration>1</duration><type>quarter</type></note>";
    };
    auto direction = [](const std::string& type, const std::string& sound = "") {
        return "<direction placement=\"below\"><direction-type>" + type + "</direction-type>" + sound + "</direction>";
    };
    auto tempo = [&](int perMinute) {
        const std::string n = std::to_string(perMinute);
        return direction("<metronome><beat-unit>quarter</beat-unit><per-minute>" + n + "</per-minute></metronome>",
                         "<sound tempo=\"" + n + "\"/>");
    };
    const std::string p = direction("<dynamics><p/></dynamics>");
    const std::string mf = direction("<dynamics><mf/></dynamics>");
    const std::string ff = direction("<dynamics><ff/></dynamics>");
    const std::string crescendo = direction("<wedge type=\"crescendo\"/>");
    const std::string diminuendo = direction("<wedge type=\"diminuendo\"/>");
    const std::string stop = direction("<wedge type=\"stop\"/>");
    const std::string score =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n<part-list>"
        "<score-part id=\"P1\"><part-name>Flute</part-name></score-part></part-list>\n<part id=\"P1\">"
        "<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
        "</time><clef><sign>G</sign><line>2</line></clef></attributes>"
        + tempo(120) + p + note("C", 4) + crescendo + note("D", 4) + note("E", 4) + note("F", 4) + "</measure>"
        + "<measure number=\"2\">" + mf + note("G", 4) + note("A", 4) + stop + note("B", 4) + note("C", 5)
        + "</measure><measure number=\"3\">" + tempo(90) + note("D", 5) + note("E", 5) + note("F", 5) + note("G", 5)
        + "</measure>"
        + "<measure number=\"4\">" + note("A", 5) + ff + note("B", 5) + diminuendo + note("C", 6) + note("D", 6) + stop
        + "<barline location=\"right\"><bar-style>light-heavy</bar-style></barline></measure></part>\n"
          "</score-partwise>\n";
    // By hand: C4 180, D4 188, G4 211, B4 227, D5 242, B5 281, C6 288; the
    // change to 90 is 75 percent of 120, from beat 9; a quarter lasts 500 ms
    // at 120 and 666 at 90.
    const std::string marks = "248@180 158@188>227 250@211 207:75@242/b9 252@281 159@288>bar ";
    const std::string periods = "500 500 500 500 500 500 500 500 666 666 666 666 666 666 666 666 ";
    auto check = [&](Song& song, const char* which) {
        SCOPED_TRACE(which);
        ExpectTempoAndMarks(song, 120, periods, marks);
    };
    Song imported;
    ASSERT_EQ(ImportMusicXMLFile(imported, std::vector<uint8_t>(score.begin(), score.end())).result, SongReadResult::kRead);
    CheckThroughAnExport(imported, check);
}

// The editor's own marks: p and mf symbols under notes, a crescendo drawn
// to a note of the next bar, a tempo mark of 150 percent and a diminuendo
// drawn to the last bar line, in a song at 72. Exported and imported again
// (the dynamics now directions) each stands at its note and the song plays
// each beat at the same tempo.
TEST_F(CrossFormatTest, TheEditorsOwnMarksComeBackFromTheExport)
{
    Song song;
    song.SetTempoBPM(72);
    Staff* staff =
        TestSupport::AppendScoredStaff(song, "clef key 4/4 q@180 q@188 q@196 q@203 | q@211 q@219 h@227 | w@234 |");
    std::vector<StaffItem*> n;
    StaffItem* last = nullptr;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
        if (IsNoteOrRestKind(item->kind))
            n.push_back(item);
        last = item;
    }
    ASSERT_EQ(n.size(), 8u);
    ASSERT_EQ(last->kind, kStaffItemBar);
    auto hang = [&](StaffItem* on, int kind, int code) {
        StaffItem* mark = staff->CreateItem(kind, code, 0);
        mark->SetMark(&StaffItemMarks::verticalOffset, -30);
        staff->LinkItemAfter(on, mark);
        return mark;
    };
    hang(n[0], kStaffItemSymbol, 248);
    StaffItem* crescendo = hang(n[1], kStaffItemPerformanceDirection, 158);
    hang(n[4], kStaffItemPerformanceDirection, 207)->SetTempoValue(150);
    hang(n[6], kStaffItemSymbol, 250);
    StaffItem* diminuendo = hang(n[7], kStaffItemPerformanceDirection, 159);
    song.RelayoutAll();
    ReachMarkTo(crescendo, n[5]);
    ReachMarkTo(diminuendo, last);
    // By hand: a quarter lasts 833 ms at 72, 833 / 1.5 = 555 from beat 5 on.
    const std::string marks = "248@180 158@188>219 207:150@211/b5 250@227 159@234>bar ";
    const std::string periods = "833 833 833 833 555 555 555 555 555 555 555 555 ";
    auto check = [&](Song& checked, const char* which) {
        SCOPED_TRACE(which);
        ExpectTempoAndMarks(checked, 72, periods, marks);
    };
    CheckThroughAnExport(song, check);
}

// The suite's files with tempos, dynamics and wedges (of one staff and of
// several, on notes, rests and chords): exported and imported again, the
// song keeps its tempo and every staff its marks at their notes, each
// hairpin reaching as far.
TEST_F(CrossFormatTest, EveryImportedSuiteFileKeepsItsTempoDynamicsAndHairpins)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    size_t marked = 0;
    ForEachImportedSuiteFile([&](const std::string&, Song& song) {
        std::string marks;
        for (Staff* staff : song.staves)
            marks += MarksOf(*staff) + "\n";
        marked += marks.find_first_not_of('\n') != std::string::npos;
        Song back;
        ASSERT_EQ(ImportMusicXMLFile(back, ExportMusicXMLFile(song)).result, SongReadResult::kRead);
        std::string after;
        for (Staff* staff : back.staves)
            after += MarksOf(*staff) + "\n";
        EXPECT_EQ(after, marks);
        EXPECT_EQ(back.GetTempoBPM(), song.GetTempoBPM());
    });
    EXPECT_GE(marked, 5u) << "files with marks to keep";
}

// A slashed grace note is played a thirty-second before its beat, one
// without a slash on the beat, taking its value from the note it leads to;
// a cue note and a cue rest are shown small and not played. So read, and
// so again after an export and an import.
TEST_F(CrossFormatTest, GraceSlashesAndCueNotesKeepHowTheyPlay)
{
    auto note = [](const char* step, const char* type, int duration, const std::string& before = "") {
        return "<note>" + before + "<pitch><step>" + step + "</step><octave>4</octave></pitch>"
               + (duration ? "<duration>" + std::to_string(duration) + "</duration>" : "") + "<type>" + type
               + "</type></note>";
    };
    const std::string measure1 = note("C", "quarter", 2) + note("D", "eighth", 0, "<grace slash=\"yes\"/>")
                                 + note("E", "quarter", 2) + note("F", "16th", 0, "<grace/>") + note("G", "quarter", 2)
                                 + note("A", "quarter", 2, "<cue/>");
    const std::string measure2 = "<note><cue/><rest/><duration>4</duration><type>half</type></note>"
                                 + note("B", "half", 4);
    const std::string score = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
                              "<part-list><score-part id=\"P1\"><part-name>Flute</part-name></score-part></part-list>\n"
                              "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>2</divisions><time>"
                              "<beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
                              "</attributes>" + measure1 + "</measure><measure number=\"2\">" + measure2
                              + "</measure></part>\n</score-partwise>\n";
    // At 960 ms a quarter: the slashed D 120 ms (an eighth of a quarter)
    // before E, the F's sixteenth (a quarter of a quarter) before G; the cue
    // A and the cue rest sound nothing, and B comes two beats into bar 2.
    const std::string played = NoteList::Canonical("C4@0 D4@7/8 E4@1 F4@2 G4@9/4 B4@6");
    auto check = [&](Song& song, const char* which) {
        SCOPED_TRACE(which);
        ASSERT_EQ(song.staves.size(), 1u);
        std::string marks;
        for (StaffItem* item = song.staves[0]->firstItem; item; item = item->GetNext())
            if (IsNoteOrRestKind(item->kind))
                marks += std::string(item->kind == kStaffItemRest ? "rest" : "note") + (item->IsGrace() ? " grace" : "")
                         + (item->IsGraceWithSlash() ? " slash" : "") + ((item->flags & kItemCue) ? " cue" : "") + ",";
        EXPECT_EQ(marks, "note,note grace slash,note,note grace,note,note cue,rest cue,note,");
        EXPECT_EQ(NoteList::PlayedOf(song, bridge), played);
    };
    Song imported;
    ASSERT_EQ(ImportMusicXMLFile(imported, std::vector<uint8_t>(score.begin(), score.end())).result, SongReadResult::kRead);
    CheckThroughAnExport(imported, check);
}

// An imported score of four staves opens with its systems far enough apart
// to hold all four staves, as the song file it is saved to opens: with the
// default advance the second system lay over the first one's lower staves
// in page view.
TEST_F(CrossFormatTest, AnImportedScoresSystemsHoldAllItsStaves)
{
    std::string abc = "X:1\nT:Four\nM:4/4\nL:1/4\nK:C\n";
    const char* voices[] = {"cdef|", "CDEF|", "C,D,E,F,|", "C,,D,,E,,F,,|"};
    for (int v = 0; v < 4; ++v) {
        abc += "V:" + std::to_string(v + 1) + "\n";
        for (int bar = 0; bar < 24; ++bar)
            abc += voices[v];
        abc += "\n";
    }
    Song imported;
    imported.layout.viewMode = 2; // page view
    ASSERT_TRUE(ProgramSongFormats().ImportABC(imported, std::vector<uint8_t>(abc.begin(), abc.end())).HasSong());
    ASSERT_EQ(imported.staves.size(), 4u);
    int32_t highest = imported.staves[0]->yPosition;
    int32_t lowest = highest;
    for (Staff* staff : imported.staves) {
        highest = std::min(highest, staff->yPosition);
        lowest = std::max(lowest, staff->yPosition);
    }
    // As drawing the first page lists the advances of its systems.
    imported.ListSystemAdvancesBefore(3);
    ASSERT_GT(imported.GetSystemTop(2), imported.GetSystemTop(1)) << "the score takes more than one system";
    for (int32_t system = 1; system <= 2; ++system)
        EXPECT_GT(imported.GetSystemTop(system) - imported.GetSystemTop(system - 1), lowest - highest) << system;
    // The song file it is saved to opens with the same advance (it also
    // moves a system that does not fit on its page to the next one).
    Song reopened;
    ASSERT_TRUE(ReadSongFile(reopened, WriteSongFile(imported), nullptr).HasSong());
    EXPECT_EQ(imported.GetSystemHeight(1), reopened.GetSystemHeight(1));
}

// Every type of chord symbol the song has, on roots of every accidental,
// comes back from the export at its beat with its name and its tones. Not
// the sharp eleventh without its ninth: it shares its name ("#11") with
// the one with it, and the export writes the name alone.
TEST_F(CrossFormatTest, ChordSymbolsOfEveryTypeComeBackFromTheExport)
{
    Song song;
    std::string script = "clef key 4/4";
    for (int measure = 0; measure < 19; ++measure)
        script += " q q q q |";
    TestSupport::AppendScoredStaff(song, script);
    // C flat, C, C sharp, D flat, D, D sharp in turn.
    const int roots[] = {17, 18, 19, 25, 26, 27};
    for (int type = 1; type <= 72; ++type) {
        if (type == 58 || type == 41) // the unknown type has no tones to write
            continue;
        auto* chord = new ChordObject(type);
        chord->SetChord(roots[type % 6], type);
        chord->UpdateName();
        song.chords.currentBeat = static_cast<int16_t>(type);
        song.AddChord(chord);
    }
    const std::string written = [&] {
        std::string out;
        for (const ChordObject* chord = song.chords.firstChord; chord; chord = chord->next)
            out += std::to_string(chord->GetBeat()) + ":" + chord->GetDisplayName() + "=" + ChordSymbolList::ToneNames(*chord) + " ";
        return out;
    }();
    ASSERT_NE(written.find("72:"), std::string::npos);
    Song back;
    ASSERT_EQ(ImportMusicXMLFile(back, ExportMusicXMLFile(song)).result, SongReadResult::kRead);
    std::string read;
    for (const ChordObject* chord = back.chords.firstChord; chord; chord = chord->next)
        read += std::to_string(chord->GetBeat()) + ":" + chord->GetDisplayName() + "=" + ChordSymbolList::ToneNames(*chord) + " ";
    EXPECT_EQ(read, written);
}

// Chord symbols on the beats a longer note holds come back on those beats,
// not on the note's, in an export valid against the schema.
TEST_F(CrossFormatTest, ChordSymbolsInsideALongNoteKeepTheirBeats)
{
    Song song;
    TestSupport::AppendScoredStaff(song, "clef key 4/4 w | h. q | -h h |");
    const std::pair<int, int> chords[] = {{1, 18}, {3, 49}, {5, 41}, {6, 26}, {7, 49}, {8, 18}, {10, 3}, {11, 41}};
    for (const auto& [beat, root] : chords) {
        auto* chord = new ChordObject(1);
        chord->SetChord(root, 1);
        chord->UpdateName();
        song.chords.currentBeat = static_cast<int16_t>(beat);
        song.AddChord(chord);
    }
    CheckThroughAnExport(song, [](Song& checked, const char* which) {
        EXPECT_EQ(ChordSymbolList::ChordSymbols(checked),
                  "1:C E G 3:G B D 5:F A C 6:D F# A 7:G B D 8:C E G 10:A C# E 11:F A C ")
            << which;
    });
}

// A score's title comes back from the export as its title, centred over
// the music, not as words of the first measure.
TEST_F(CrossFormatTest, TheTitleComesBackFromTheExportAsTheTitle)
{
    const std::string text = "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\"><work><work-title>Round &amp; Back"
                             "</work-title></work><part-list><score-part id=\"P1\"><part-name>Flute</part-name></score-part>"
                             "</part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions>"
                             "</attributes><note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration>"
                             "<type>whole</type></note></measure></part></score-partwise>";
    Song song;
    ASSERT_EQ(ImportMusicXMLFile(song, std::vector<uint8_t>(text.begin(), text.end())).result, SongReadResult::kRead);
    CheckThroughAnExport(song, [](Song& checked, const char* which) {
        SCOPED_TRACE(which);
        EXPECT_EQ(checked.title, L"Round & Back");
        int titles = 0;
        for (StaffItem* item = checked.staves.at(0)->firstTextItem; item; item = item->GetNext())
            titles += static_cast<TextItem*>(item)->text == L"Round & Back" ? 1 : 0;
        EXPECT_EQ(titles, 1);
    });
}

// Fermatas over notes, under one (inverted), over a chord (one for all its
// notes), over a rest, and over and under one note: read, and exported and
// read again, each hangs on its note or rest. By hand: A4 219, G5 265, C4
// 180, E4 196 (the chord's lowest), the rest 0, E5 250.
TEST_F(CrossFormatTest, FermatasComeBackFromTheExport)
{
    const std::string fermata = "<notations><fermata/></notations>";
    auto note = [](const char* step, int octave, int duration, const char* type, const std::string& extra = "") {
        return std::string("<note>") + (extra.find("<chord/>") == 0 ? "<chord/>" : "") + "<pitch><step>" + step
               + "</step><octave>" + std::to_string(octave) + "</octave></pitch><duration>" + std::to_string(duration)
               + "</duration><type>" + type + "</type>"
               + (extra.find("<chord/>") == 0 ? extra.substr(8) : extra) + "</note>";
    };
    const std::string text =
        "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>S"
        "</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions>"
        "<time><beats>4</beats><beat-type>4</beat-type></time></attributes>"
        + note("B", 4, 1, "quarter") + note("A", 4, 1, "quarter", "<notations><fermata type=\"upright\"/></notations>")
        + note("C", 5, 2, "half") + "</measure><measure number=\"2\">" + note("G", 5, 2, "half", fermata)
        + note("C", 4, 2, "half", "<notations><fermata type=\"inverted\"/></notations>")
        + "</measure><measure number=\"3\">" + note("E", 4, 4, "whole", fermata)
        + note("G", 4, 4, "whole", "<chord/>" + fermata) + "</measure><measure number=\"4\">"
        + "<note><rest/><duration>4</duration><type>whole</type>" + fermata + "</note></measure>"
        + "<measure number=\"5\">"
        + note("E", 5, 4, "whole", "<notations><fermata type=\"upright\"/><fermata type=\"inverted\"/></notations>")
        + "</measure></part></score-partwise>";
    Song song;
    ASSERT_EQ(ImportMusicXMLFile(song, std::vector<uint8_t>(text.begin(), text.end())).result, SongReadResult::kRead);
    CheckThroughAnExport(song, [](Song& checked, const char* which) {
        EXPECT_EQ(MarksOf(*checked.staves.at(0)), "138@219 138@265 139@180 138@196 138@0 138@250 139@250 ") << which;
    });
}

// A coda sign comes in before its note and goes back out where it stands,
// only shown: the piece that jumps to it plays straight through. By hand:
// the signs stand before E4 and G4 (listed with the notes before them, C4
// 180 and F4 203), and the notes play C E F G once each.
TEST_F(CrossFormatTest, CodaSignsComeBackFromTheExport)
{
    auto measure = [](int number, const std::string& body) {
        return "<measure number=\"" + std::to_string(number) + "\">" + body + "</measure>";
    };
    auto whole = [](const char* step) {
        return std::string("<note><pitch><step>") + step + "</step><octave>4</octave></pitch><duration>4</duration>"
               + "<type>whole</type></note>";
    };
    const std::string coda = "<direction placement=\"above\"><direction-type><coda/></direction-type></direction>";
    const std::string text =
        "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>S"
        "</part-name></score-part></part-list><part id=\"P1\">"
        + measure(1, "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                     "</attributes>" + whole("C"))
        + measure(2, coda + whole("E") + "<direction><direction-type><words>To Coda</words></direction-type>"
                                          "<sound tocoda=\"coda\"/></direction>")
        + measure(3, whole("F")) + measure(4, coda + "<sound coda=\"coda\"/>" + whole("G"))
        + "</part></score-partwise>";
    Song song;
    ASSERT_EQ(ImportMusicXMLFile(song, std::vector<uint8_t>(text.begin(), text.end())).result, SongReadResult::kRead);
    CheckThroughAnExport(song, [this](Song& checked, const char* which) {
        SCOPED_TRACE(which);
        EXPECT_EQ(MarksOf(*checked.staves.at(0)), "155@180 155@203 ");
        EXPECT_EQ(NoteList::PlayedOf(checked, bridge), "C4@0 E4@4 F4@8 G4@12");
    });
}

// Every chord type on roots of each spelling, over each of its tones, and
// the three articulations alone and together: after an export and an
// import each chord symbol has its beat, type and tones from the bass up,
// and each note its marks.
TEST_F(CrossFormatTest, ChordSymbolsTheirBassesAndArticulationsComeBackFromTheExport)
{
    const int kRoots[3] = {180, 181, 226}; // C, C sharp, B flat
    const uint16_t kMarks[5] = {0, kArticulationStaccato, kArticulationTenuto, kArticulationAccent,
                                kArticulationStaccato | kArticulationTenuto | kArticulationAccent};
    std::string script = "clef key 4/4";
    for (int measure = 0; measure < 18; ++measure)
        script += " q q q q |";
    Song song;
    TestSupport::AppendScoredStaves(song, {script});
    int beat = 0;
    for (int type = 1; type <= kChordTypeCount; ++type) {
        ++beat;
        // Type 38 is the ninth again (type 13), by its name and its tones.
        if (type == kUnknownChordType || type == 38)
            continue;
        const int root = kRoots[type % 3];
        auto* chord = new ChordObject(type);
        chord->SetChord(root, type);
        chord->inversion = static_cast<uint8_t>(type % 4);
        chord->RealizePitches(root);
        chord->UpdateName();
        song.chords.currentBeat = static_cast<int16_t>(beat);
        song.AddChord(chord);
    }
    int n = 0;
    for (StaffItem* item = song.staves.front()->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            item->SetArticulationBits(kMarks[n++ % 5]);
    auto marks = [](Song& of) {
        std::string out;
        for (StaffItem* item = of.staves.front()->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote)
                out += std::to_string(item->GetArticulationBits() >> 8) + " ";
        return out;
    };
    // The bass of an inverted chord stands first, the other tones in their order.
    ASSERT_NE(ChordTypesAndTones(song).find("\n2:2:F Db Bb\n"), std::string::npos) << ChordTypesAndTones(song);
    ASSERT_EQ(marks(song).substr(0, 12), "0 1 2 4 7 0 ");
    const std::vector<uint8_t> exported = ExportMusicXMLFile(song);
    Song back;
    ASSERT_EQ(ImportMusicXMLFile(back, exported).result, SongReadResult::kRead);
    EXPECT_EQ(ChordTypesAndTones(back), ChordTypesAndTones(song));
    EXPECT_EQ(marks(back), marks(song));
    if (!TestSupport::TestDataFolder(TestSupport::kMusicXMLSchemaFolder).empty() && TestSupport::HasTool("xmllint")) {
        EXPECT_EQ(TestSupport::MusicXMLSchemaComplaints(exported), "");
    }
}

// An imported score exported and imported again keeps each note's
// staccato, tenuto and accent, and each chord symbol's beat, type and tones
// from its bass up (its root, its kind and its bass).
TEST_F(CrossFormatTest, EveryImportedSuiteFileExportedAndImportedAgainKeepsItsMarksAndChordSymbols)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    constexpr uint16_t kMarks = kArticulationStaccato | kArticulationTenuto | kArticulationAccent;
    // A chord plays and shows the marks of any of its notes: the marks of
    // each staff's notes by onset (beat and offset).
    auto marks = [](Song& of) {
        std::string out;
        for (Staff* staff : of.staves) {
            std::map<std::pair<int, int>, uint16_t> atOnset;
            for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
                for (StaffItem* member = item; member; member = member->GetNextInChord())
                    if (member->kind == kStaffItemNote && (member->GetArticulationBits() & kMarks))
                        atOnset[{member->beatNumber, member->GetBeatOffset()}] |= member->GetArticulationBits() & kMarks;
            for (const auto& [onset, bits] : atOnset)
                out += std::to_string(onset.first) + "+" + std::to_string(onset.second) + ":"
                       + std::to_string(bits >> 8) + " ";
            out += "\n";
        }
        return out;
    };
    ForEachImportedSuiteFile([&](const std::string&, Song& song) {
        Song back;
        ASSERT_TRUE(ImportMusicXMLFile(back, ExportMusicXMLFile(song)).HasSong());
        EXPECT_EQ(marks(back), marks(song));
        EXPECT_EQ(ChordTypesAndTones(back), ChordTypesAndTones(song));
    });
}

// A song read from a MIDI file exported and imported again: the same
// staves with the same notes at the same onsets and lengths.
TEST_F(CrossFormatTest, EveryImportedMidiSuiteFileExportedAndImportedAgainKeepsItsNotes)
{
    const char kMidiSuite[] = "midi-suite/midi";
    SKIP_WITHOUT_TESTDATA(kMidiSuite);
    // Left out as the import refuses them: no notes to export, not MIDI, or
    // independent patterns that make no one song.
    const char* const noNotes = "holds no notes";
    const std::map<std::string, const char*> leftOut = {
        {"test-2-tracks-type-2.mid", "format 2, independent patterns"},
        {"test-control-7c-omni-mode-off.mid", noNotes},
        {"test-control-7d-omni-mode-on.mid", noNotes},
        {"test-control-7e-mono-mode-on.mid", noNotes},
        {"test-control-7f-poly-mode-on.mid", noNotes},
        {"test-empty-file.mid", "not MIDI: no bytes"},
        {"test-empty.mid", noNotes},
        {"test-not-a-midi-file.mid", "not MIDI"},
        {"test-silence-all-notes-off.mid", noNotes},
        {"test-silence-end-of-track.mid", noNotes},
        {"test-silence-text-metaevent.mid", noNotes},
        {"test-syx-7e-06-01-id-request.syx", "not MIDI: a system exclusive dump"},
        {"test-sysex-7e-06-01-id-request.mid", noNotes},
        {"test-sysex-7e-09-01-gm1-enable.mid", noNotes},
        {"test-sysex-7e-09-02-gm-disable.mid", noNotes},
        {"test-sysex-7e-09-03-gm2-enable.mid", noNotes},
    };
    ForEachImportedFile(kMidiSuite, leftOut, ImportMIDIData, [](const std::string&, Song& song) {
        song.RelayoutAll();
        const std::string before = NoteLists(song);
        Song back;
        ASSERT_TRUE(ImportMusicXMLFile(back, ExportMusicXMLFile(song)).HasSong());
        EXPECT_EQ(NoteLists(back), before);
    });
}

// A rest inside a triplet keeps its third of a quarter after an export and
// an import, as the notes beside it do.
TEST_F(CrossFormatTest, ARestInATupletComesBackFromTheExportAsLongAsItWas)
{
    Song song;
    TestSupport::AppendScoredStaves(song, {"clef key 4/4 e@180 -e e@188 q@196 h@203 |"});
    Staff& staff = *song.staves.front();
    std::vector<StaffItem*> group;
    for (StaffItem* item = staff.firstItem; item && group.size() < 3; item = item->GetNext())
        if (IsNoteOrRestKind(item->kind)) {
            item->SetTupletRatio(RhythmWord{3, 2});
            group.push_back(item);
        }
    ASSERT_EQ(group.size(), 3u);
    group.front()->flags |= kItemTupletFirst;
    staff.RestoreTuplets();
    group.back()->flags |= kItemTupletLast;
    song.RelayoutAll();
    const std::string expected = NoteList::Canonical("C4@0:1/3 r@1/3:1/3 D4@2/3:1/3 E4@1:1 F4@2:2");
    ASSERT_EQ(NoteList::NoteListOf(song, staff, true), expected);
    const std::vector<uint8_t> exported = ExportMusicXMLFile(song);
    Song back;
    ASSERT_EQ(ImportMusicXMLFile(back, exported).result, SongReadResult::kRead);
    EXPECT_EQ(NoteList::NoteListOf(back, *back.staves.front(), true), expected);
    if (!TestSupport::TestDataFolder(TestSupport::kMusicXMLSchemaFolder).empty() && TestSupport::HasTool("xmllint")) {
        EXPECT_EQ(TestSupport::MusicXMLSchemaComplaints(exported), "");
    }
}
