// A song exported as MIDI by the notation and imported again keeps its
// pitches in their measures, one staff per channel.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/import/ABCImport.h"
#include "files/import/MIDIImport.h"
#include "files/import/MusicXMLImport.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "tests/files/import/NoteList.h"
#include "tests/notation/NotationStage.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace CantavoCore;

namespace {

// (pitch, measure from 0) of every note that starts a sound.
std::vector<std::pair<int, int>> PitchesByMeasure(Staff* staff)
{
    std::vector<std::pair<int, int>> out;
    int measure = 0;
    bool music = false;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
        if (item->kind == kStaffItemBar && music)
            ++measure;
        if (item->kind == kStaffItemNote || item->kind == kStaffItemRest)
            music = true;
        if (item->kind == kStaffItemNote && !item->IsTiedBackward())
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                out.emplace_back(member->GetPitch(), measure);
    }
    return out;
}

// midicsv's lines, each as its fields without their leading spaces.
std::vector<std::vector<std::string>> MidicsvRows(const std::string& output)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string>& fields = rows.emplace_back();
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');)
            fields.push_back(cell.substr(cell.find_first_not_of(' ')));
    }
    return rows;
}

// What midicsv reads from a MIDI file: its division, its first tempo (us a
// quarter), the time signatures of the first track as "tick:figures " and
// every note's onset in quarters ("C4@1/2", NoteList.h). Empty when midicsv
// is not installed.
struct ReadBack {
    bool read = false;
    int division = 0;
    int tempo = 0;
    std::string signatures;
    std::string onsets;
};

ReadBack ReadWithMidicsv(const std::vector<uint8_t>& midi)
{
    ReadBack back;
    if (!TestSupport::HasTool("midicsv"))
        return back;
    TestSupport::TemporaryFolder folder("melvane-midicsv");
    const std::string path = folder.Path() + "song.mid";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(midi.data()), std::streamsize(midi.size()));
    const TestSupport::ToolRun run = TestSupport::RunTool("midicsv '" + path + "'");
    if (run.status != 0)
        return back;
    back.read = true;
    std::vector<std::pair<long long, int>> ons;  // tick, note
    for (const std::vector<std::string>& fields : MidicsvRows(run.output)) {
        if (fields.size() >= 6 && fields[2] == "Header")
            back.division = std::stoi(fields[5]);
        else if (fields.size() >= 4 && fields[2] == "Tempo" && back.tempo == 0)
            back.tempo = std::stoi(fields[3]);
        else if (fields.size() >= 5 && fields[0] == "2" && fields[2] == "Time_signature")
            back.signatures += fields[1] + ":" + fields[3] + "," + fields[4] + " ";
        else if (fields.size() >= 6 && fields[2] == "Note_on_c" && std::stoi(fields[5]) > 0)
            ons.emplace_back(std::stoll(fields[1]), std::stoi(fields[4]));
    }
    std::vector<NoteList::Note> notes;
    // An onset off the 15,120ths of a quarter shows as an odd fraction.
    for (const auto& [tick, note] : ons)
        notes.push_back({tick * kTicksPerQuarter / std::max(back.division, 1), note, 0});
    back.onsets = NoteList::Format(notes);
    return back;
}

// A MusicXML note of one pitch.
std::string MusicXmlNote(const char* step, int octave, int duration, const char* type, bool dot = false)
{
    return std::string("<note><pitch><step>") + step + "</step><octave>" + std::to_string(octave)
           + "</octave></pitch><duration>" + std::to_string(duration) + "</duration><type>" + type + "</type>"
           + (dot ? "<dot/>" : "") + "</note>";
}

// The notation that writes the MIDI file, on the headless set-up with an
// activity; the songs are the tests' own.
struct MidiRoundTrip : ::testing::Test {
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Activity activity;
    Notation notation;

    MidiRoundTrip() { bridge.SetCurrentActivity(&activity); }

    // The MIDI file of a tune in ABC or, where that is empty, in MusicXML;
    // the song keeps what was imported. Empty when the import failed.
    std::vector<uint8_t> Exported(Song& song, const std::string& abc, const std::string& musicXML)
    {
        const std::string& text = abc.empty() ? musicXML : abc;
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        if (!(abc.empty() ? ImportMusicXMLFile(song, bytes) : ImportABCFile(song, bytes)).HasSong())
            return {};
        song.RelayoutAll();
        return notation.RenderMIDIFile(&song);
    }
    ~MidiRoundTrip() override
    {
        activity.songs.song = nullptr;
        TestSupport::EndNotationStage(bridge, headless, activity, notation);
    }
};

TEST_F(MidiRoundTrip, ExportedAndImportedTheNotesStayInTheirMeasures)
{
    Song song;
    TestSupport::AppendScoredStaves(song, {"clef 4/4 q@234 q@242 h@250 | e@257 e@250 q@242 h@234 | w@227 |",
                                           "clef 4/4 h@180 h@188 | q@196 q@203 h@211 | w@180 |"});
    song.staves[1]->SetMidiChannel(1);
    song.SetTempoPeriod(500);
    song.RelayoutAll();
    const std::vector<uint8_t> midi = notation.RenderMIDIFile(&song);
    ASSERT_FALSE(midi.empty());

    Song imported;
    const SongReadOutcome outcome = ImportMIDIData(imported, midi);
    ASSERT_EQ(outcome.result, SongReadResult::kRead);
    ASSERT_EQ(imported.staves.size(), song.staves.size());
    ASSERT_EQ(PitchesByMeasure(song.staves[0]).size(), 8u);
    for (size_t i = 0; i < song.staves.size(); ++i)
        EXPECT_EQ(PitchesByMeasure(imported.staves[i]), PitchesByMeasure(song.staves[i])) << "staff " << i;
}

// A tune that opens with a pickup is written with the pickup as a first
// measure in a meter of its own, the tune's meter from its first bar line
// on (midicsv reads both), and comes back barred as written. A pickup that
// ends inside its beat stands in the song behind a hidden rest, as the
// song's measures hold whole beats; the file starts where its notes do, its
// first measure as long as they are (an eighth), and its first note at 0.
TEST_F(MidiRoundTrip, APickupIsWrittenAsAMeasureOfItsOwnAndComesBackAsThePickup)
{
    struct Case {
        const char* name;
        std::string abc;        // the tune in ABC, or
        std::string musicXML;   // in MusicXML
        std::string signatures; // midicsv's time signature lines of the first track: time, figures
        std::string onsets;     // in quarters
    };
    const std::string eighthPickup =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\"><part-list>"
        "<score-part id=\"P1\"><part-name>P1</part-name></score-part></part-list><part id=\"P1\">"
        "<measure number=\"0\" implicit=\"yes\"><attributes><divisions>2</divisions><time><beats>4</beats>"
        "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>"
        "<direction><sound tempo=\"120\"/></direction>"
        + MusicXmlNote("G", 4, 1, "eighth") + "</measure><measure number=\"1\">" + MusicXmlNote("C", 5, 8, "whole")
        + "</measure><measure number=\"2\">" + MusicXmlNote("D", 5, 8, "whole") + "</measure></part></score-partwise>";
    // 500 ms a quarter: a tick per millisecond.
    const Case cases[] = {
        {"two eighths in 4/4", "M:4/4\nL:1/8\nQ:1/4=120\nK:G\nGA|B2c2d2e2|f4g4|a8|]\n", "", "0:1,2 500:4,2 ",
         "G4@0 A4@1/2 B4@1 C5@2 D5@3 E5@4 F#5@5 G5@7 A5@9"},
        {"an eighth in 3/4", "M:3/4\nL:1/8\nQ:1/4=120\nK:D\nA|d2f2a2|g4f2|e6|]\n", "", "0:1,3 250:3,2 ",
         "A4@0 D5@1/2 F#5@3/2 A5@5/2 G5@7/2 F#5@11/2 E5@13/2"},
        {"an eighth in 6/8", "M:6/8\nL:1/8\nQ:3/8=80\nK:C\nG|cde fga|g3 e3|c6|]\n", "", "0:1,3 250:6,3 ",
         "G4@0 C5@1/2 D5@1 E5@3/2 F5@2 G5@5/2 A5@3 G5@7/2 E5@5 C5@13/2"},
        {"an eighth in 4/4 from MusicXML", "", eighthPickup, "0:1,3 250:4,2 ", "G4@0 C5@1/2 D5@9/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song song;
        const std::vector<uint8_t> midi = Exported(song, c.abc.empty() ? "" : "X:1\nT:Pickup\n" + c.abc, c.musicXML);
        ASSERT_FALSE(midi.empty());
        Song imported;
        ASSERT_EQ(ImportMIDIData(imported, midi).result, SongReadResult::kRead);
        ASSERT_EQ(imported.staves.size(), 1u);
        EXPECT_EQ(PitchesByMeasure(imported.staves[0]), PitchesByMeasure(song.staves[0]));
        const ReadBack back = ReadWithMidicsv(midi);
        if (!back.read)
            continue;
        EXPECT_EQ(back.signatures, c.signatures);
        EXPECT_EQ(back.onsets, NoteList::Canonical(c.onsets));
    }
}

// abc2midi's time signatures for a tune, each as "quarters:figures " (the
// last one where it writes two at one time); empty without the tools.
std::string Abc2MidiSignatures(const std::string& tune)
{
    if (!TestSupport::HasTool("abc2midi") || !TestSupport::HasTool("midicsv"))
        return {};
    TestSupport::TemporaryFolder folder("melvane-abc2midi");
    const std::string abc = folder.Path() + "tune.abc";
    std::ofstream(abc, std::ios::binary) << tune;
    TestSupport::RunTool("abc2midi '" + abc + "' -o '" + folder.Path() + "tune.mid' -silent");
    const TestSupport::ToolRun run = TestSupport::RunTool("midicsv '" + folder.Path() + "tune.mid'");
    std::vector<std::pair<std::string, std::string>> signatures;
    int division = 480;
    for (const std::vector<std::string>& fields : MidicsvRows(run.output)) {
        if (fields.size() >= 6 && fields[2] == "Header")
            division = std::stoi(fields[5]);
        if (fields.size() < 5 || fields[2] != "Time_signature")
            continue;
        const std::string at = std::to_string(std::stoll(fields[1]) / division);
        const std::string figures = fields[3] + "," + fields[4];
        if (!signatures.empty() && signatures.back().first == at)
            signatures.back().second = figures;
        else
            signatures.emplace_back(at, figures);
    }
    std::string out;
    for (const auto& [at, figures] : signatures)
        out += at + ":" + figures + " ";
    return out;
}

// The same signatures in quarters, from ours at 500 ticks a quarter.
std::string InQuarters(const std::string& signatures)
{
    std::string out;
    std::istringstream words(signatures);
    for (std::string word; words >> word;) {
        const size_t colon = word.find(':');
        out += std::to_string(std::stoll(word.substr(0, colon)) / 500) + word.substr(colon) + " ";
    }
    return out;
}

// Every meter change of the first staff is a time signature at its time in
// every pass of the performance, the first meter at 0; a pickup after a
// start repeat and one that a da capo goes back to lose their silence on
// every pass. Times and onsets counted by hand at 500 ms a quarter (one
// tick a millisecond); abc2midi's signatures where it writes the same.
TEST_F(MidiRoundTrip, EachMeterChangeIsATimeSignatureAtItsTime)
{
    struct Case {
        const char* name;
        std::string abc;        // the tune in ABC, or
        std::string musicXML;   // in MusicXML
        std::string signatures; // time, figures (numerator, power of two)
        std::string onsets;     // in quarters
        bool asAbc2midi;        // abc2midi writes the same signatures
    };
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\"><part-list>"
        "<score-part id=\"P1\"><part-name>P1</part-name></score-part></part-list><part id=\"P1\">"
        "<measure number=\"0\" implicit=\"yes\">";
    const std::string attributes = "<attributes><divisions>2</divisions><time><beats>4</beats>"
                                   "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
                                   "</attributes><direction><sound tempo=\"120\"/></direction>";
    // An eighth's pickup behind a start repeat; the last measure, three
    // quarters and an eighth, goes back to it.
    const std::string repeatedPickup =
        head + "<barline location=\"left\"><repeat direction=\"forward\"/></barline>" + attributes
        + MusicXmlNote("G", 4, 1, "eighth") + "</measure><measure number=\"1\">" + MusicXmlNote("C", 5, 8, "whole")
        + "</measure><measure number=\"2\">" + MusicXmlNote("D", 5, 6, "half", true) + MusicXmlNote("E", 5, 1, "eighth")
        + "<barline location=\"right\"><bar-style>light-heavy</bar-style><repeat direction=\"backward\"/>"
          "</barline></measure></part></score-partwise>";
    // The same pickup, a da capo at the end.
    const std::string daCapo =
        head + attributes + MusicXmlNote("G", 4, 1, "eighth") + "</measure><measure number=\"1\">" + MusicXmlNote("C", 5, 8, "whole")
        + "</measure><measure number=\"2\">" + MusicXmlNote("D", 5, 6, "half", true) + MusicXmlNote("E", 5, 1, "eighth")
        + "<direction placement=\"above\"><direction-type><words>D.C.</words></direction-type>"
          "<sound dacapo=\"yes\"/></direction>"
          "<barline location=\"right\"><bar-style>light-heavy</bar-style></barline></measure></part></score-partwise>";
    const Case cases[] = {
        {"4/4, then 3/4 from the third measure", "M:4/4\nL:1/4\nK:C\nCDEF|GABc|[M:3/4]dcB|AGF|]\n", "",
         "0:4,2 4000:3,2 ", "C4@0 D4@1 E4@2 F4@3 G4@4 A4@5 B4@6 C5@7 D5@8 C5@9 B4@10 A4@11 G4@12 F4@13", true},
        {"3/4, 2/4 and 6/8 as body lines", "L:1/4\nK:C\nM:3/4\nCDE|FGA|\nM:2/4\nBc|dc|\nM:6/8\nL:1/8\ncBA GFE|D3 C3|]\n",
         "", "0:3,2 3000:2,2 5000:6,3 ",
         "C4@0 D4@1 E4@2 F4@3 G4@4 A4@5 B4@6 C5@7 D5@8 C5@9 C5@10 B4@21/2 A4@11 G4@23/2 F4@12 E4@25/2 D4@13 C4@29/2",
         true},
        // The repeat goes back into 4/4, and the last measure is 4/4 again.
        {"a meter change inside a repeat", "M:4/4\nL:1/4\nK:C\n|:CDEF|[M:3/4]GAB:|[M:4/4]c4|]\n", "",
         "0:4,2 2000:3,2 3500:4,2 5500:3,2 7000:4,2 ",
         "C4@0 D4@1 E4@2 F4@3 G4@4 A4@5 B4@6 C4@7 D4@8 E4@9 F4@10 G4@11 A4@12 B4@13 C5@14", false},
        // Two eighths before the first bar line, in a beat of three.
        {"a pickup after a start repeat", "M:6/8\nL:1/8\nK:C\n|:GA|c3 d3|e3 c3:|\n", "", "0:2,3 500:6,3 ",
         "G4@0 A4@1/2 C5@1 D5@5/2 E5@4 C5@11/2 G4@7 A4@15/2 C5@8 D5@19/2 E5@11 C5@25/2", false},
        {"a MusicXML pickup after a start repeat", "", repeatedPickup, "0:1,3 250:4,2 ",
         "G4@0 C5@1/2 D5@9/2 E5@15/2 G4@8 C5@17/2 D5@25/2 E5@31/2", false},
        {"a da capo back to a pickup", "", daCapo, "0:1,3 250:4,2 ",
         "G4@0 C5@1/2 D5@9/2 E5@15/2 G4@8 C5@17/2 D5@25/2 E5@31/2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string abc = c.abc.empty() ? "" : "X:1\nT:Meters\nQ:1/4=120\n" + c.abc;
        Song song;
        const std::vector<uint8_t> midi = Exported(song, abc, c.musicXML);
        ASSERT_FALSE(midi.empty());
        const ReadBack back = ReadWithMidicsv(midi);
        if (!back.read)
            GTEST_SKIP() << "midicsv is not installed";
        EXPECT_EQ(back.division, 500);
        EXPECT_EQ(back.signatures, c.signatures);
        EXPECT_EQ(back.onsets, NoteList::Canonical(c.onsets));
        if (c.asAbc2midi) {
            const std::string theirs = Abc2MidiSignatures(abc);
            if (!theirs.empty()) {
                EXPECT_EQ(InQuarters(back.signatures), theirs);
            }
        }
    }
}

// In 6/8 or 9/8 beaten in eighths the song plays each eighth as the beat
// it is, the quarter's period times a half, cut to the millisecond: at 180 a
// quarter (333 ms) the eighth lasts 166 ms. The file's quarter is that
// eighth twice (332 ticks, 332,000 us), so that every eighth reads half a
// quarter, as written; with the song's 333 each read 0.4985 and the tune
// drifted a quarter in 48.
TEST_F(MidiRoundTrip, EveryEighthOfACompoundMeterReadsHalfAQuarter)
{
    const struct {
        int beats;     // eighths a measure
        int perMinute; // quarters
        int division;  // the quarter as played: twice the eighth's whole ms
    } cases[] = {
        {6, 180, 332},  // 333 ms a quarter, 166 an eighth
        {9, 70, 856},   // 857 ms a quarter, 428 an eighth
        {9, 100, 600},  // 600 ms a quarter, 300 an eighth: the song's own
    };
    const char* const steps[3] = {"C", "D", "E"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.beats) + "/8 at " + std::to_string(c.perMinute));
        // 32 measures of eighths going up C D E, C D E, ...: each eighth half
        // a quarter after the one before.
        std::string measures;
        std::string expected;
        for (int measure = 0; measure < 32; ++measure) {
            measures += "<measure number=\"" + std::to_string(measure + 1) + "\">";
            if (measure == 0)
                measures += "<attributes><divisions>2</divisions><time><beats>" + std::to_string(c.beats)
                            + "</beats><beat-type>8</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
                              "</attributes><direction><sound tempo=\""
                            + std::to_string(c.perMinute) + "\"/></direction>";
            for (int i = 0; i < c.beats; ++i) {
                measures += std::string("<note><pitch><step>") + steps[i % 3]
                            + "</step><octave>5</octave></pitch><duration>1</duration><type>eighth</type></note>";
                expected += std::string(steps[i % 3]) + "5@" + std::to_string(measure * c.beats + i) + "/2 ";
            }
            measures += "</measure>";
        }
        const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">"
                                 "<part-list><score-part id=\"P1\"><part-name>P1</part-name></score-part></part-list>"
                                 "<part id=\"P1\">" + measures + "</part></score-partwise>";
        Song song;
        ASSERT_TRUE(ImportMusicXMLFile(song, std::vector<uint8_t>(text.begin(), text.end())).HasSong());
        song.RelayoutAll();
        const std::vector<uint8_t> midi = notation.RenderMIDIFile(&song);
        ASSERT_FALSE(midi.empty());
        const ReadBack back = ReadWithMidicsv(midi);
        if (!back.read)
            GTEST_SKIP() << "midicsv is not installed";
        EXPECT_EQ(back.division, c.division);
        EXPECT_EQ(back.tempo, c.division * 1000);
        EXPECT_EQ(back.onsets, NoteList::Canonical(expected));
    }
}

} // namespace
