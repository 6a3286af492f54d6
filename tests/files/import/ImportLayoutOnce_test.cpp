// Reading a MIDI file or an ABC tune lays the song out once, when it is read
// whole, and automatic beaming of every staff lays it out once after the last
// staff: the song comes out the same, item for item and position for
// position, as when every step lays it out at once (as it did before), on
// the public MIDI files and on tunes of several voices. The transcription
// of a track asks the staff's last note without re-indexing it after each
// beat: re-indexing before every beat gives the same notes.

#include "core/items/StaffItem.h"
#include "core/song/BeatTable.h"
#include "core/song/RecordedEvent.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/import/ABCImport.h"
#include "files/import/MIDIImport.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/GeneratedFiles.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/SongDump.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// A hub with the built glyphs, so that items take their real widths and
// long files break into several systems.
struct GlyphBridge {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    GlyphBridge() { TestSupport::ServeBuiltGlyphs(bridge); }
};

using Importer = SongReadOutcome (*)(Song&, const std::vector<uint8_t>&);

// The song's records (TestSupport::DumpSong) and where the layout put every
// item and beat. The length of the beat table is left out: the table grows
// as far as it is asked and keeps its length, and past the song's end each
// record goes on from the one before.
std::string Layout(Song& song)
{
    std::ostringstream out;
    std::istringstream dumped(TestSupport::DumpSong(song));
    for (std::string line; std::getline(dumped, line);)
        if (line.rfind("beats ", 0) != 0)
            out << line << '\n';
    for (size_t s = 0; s < song.staves.size(); ++s) {
        Staff* staff = song.staves[s];
        out << "staff " << s << " width " << staff->layoutWidth << " breaks " << staff->systemBreakCount << '\n';
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            out << "  " << item->kind << " x" << item->layoutX << " b" << item->beatNumber << " t" << item->GetTime()
                << " m" << item->measureNumber << " s" << item->systemIndex << " f" << std::hex << item->flags
                << std::dec << '\n';
    }
    if (song.beatTable)
        for (int beat = 1; beat <= song.timing.songLengthBeats + 1; ++beat)
            out << "beat " << beat << " at " << song.GetBeatPosition(beat) << '\n';
    return out.str();
}

struct Read {
    std::string layout;
    std::wstring message;
    bool song = false;
    size_t staves = 0;
    int systems = 0;
};

// The bytes read into a new song, laying it out once at the end or after
// every step.
Read ReadWith(Importer import, const std::vector<uint8_t>& bytes, bool afterEveryStep)
{
    Song song;
    song.layout.onScreen = 0;
    song.layoutAfterEveryStep = afterEveryStep;
    const SongReadOutcome outcome = import(song, bytes);
    return {Layout(song), outcome.message, outcome.HasSong(), song.staves.size(),
            static_cast<int>(song.layout.systemStarts.size())};
}

// The same song both ways, compared line by line so that a difference names
// its place.
void ExpectLaidOutAlike(Importer import, const std::vector<uint8_t>& bytes, const std::string& name)
{
    const Read once = ReadWith(import, bytes, false);
    const Read everyStep = ReadWith(import, bytes, true);
    EXPECT_EQ(once.song, everyStep.song) << name;
    EXPECT_EQ(once.message, everyStep.message) << name;
    std::istringstream a(once.layout);
    std::istringstream b(everyStep.layout);
    std::string lineA;
    std::string lineB;
    std::string staff;
    for (int line = 1; std::getline(b, lineB); ++line) {
        ASSERT_TRUE(std::getline(a, lineA)) << name << ": ends before line " << line;
        if (lineB.rfind("staff ", 0) == 0)
            staff = lineB;
        ASSERT_EQ(lineA, lineB) << name << ": line " << line << " in " << staff;
    }
    EXPECT_FALSE(std::getline(a, lineA)) << name << ": more lines";
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> SuiteMidiFiles()
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(TestSupport::TestDataFolder("midi-suite/midi")))
        if (entry.path().extension() == ".mid")
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Tunes of several voices as they are written: voices taking turns, bass
// voices declared again with their clef, lyrics, chord symbols, key and
// meter changes inside the lines, ties, slurs and repeats.
const char* const kTunes[] = {
    "X:1\nT:Chorale\nM:4/4\nL:1/4\nQ:1/4=80\nK:G\n"
    "V:1\n\"G\"G A B G|\"C\"c2 \"D\"A2|\"G\"B B A A|G4|]\nw:Praise we the Lord who reigns a-bove us all\n"
    "V:2\nD F G D|E2 F2|G G G F|D4|]\n"
    "V:3 clef=bass\nB, D D B,|C2 D2|D D E D|B,4|]\n"
    "V:4 clef=bass\nG, D, G, G,|C,2 D,2|G,, B,, C, D,|G,,4|]\n"
    "V:1\n(G A) B c|d2 [K:D] d2|[M:3/4] f e d|A3|]\nw:Sing a-loud the song of praise\n"
    "V:2\nD E F G|A2 A2|[M:3/4] A A F|F3|]\n"
    "V:3 clef=bass\nB, C D E|F2 F2|[M:3/4] D C B,|D3|]\n"
    "V:4 clef=bass\nG, A, B, C|D2 D,2|[M:3/4] D, A,, B,,|D,3|]\n",
    "X:2\nT:Duet with repeats\nM:6/8\nL:1/8\nK:Dm\n"
    "V:1\n|:A2 d f2 e|d3- d2 c|1 A3 z3:|2 A3 d3|]\n"
    "V:2 clef=bass\n|:D,3 A,,3|D,3 F,3|1 A,,6:|2 A,,3 D,3|]\n"
    "V:1\nf>ef d2 c|B2 A G2 F|E6|D6|]\nw:la la la la la la la la la la\n"
    "V:2 clef=bass\nD,3 F,3|G,3 A,3|A,,6|D,6|]\n",
    "X:3\nT:Inline voices\nM:3/4\nL:1/8\nK:F\n"
    "[V:1] F2 A2 c2|[V:2] F,6|[V:1] d2 c2 B2|[V:2] B,,6|\n"
    "V:2 clef=bass\nC,6|F,,6|]\n"
    "V:1\nA4 G2|F6|]\n",
    "X:4\nT:Chords\nM:4/4\nL:1/8\nK:C\n"
    "V:1\n[CEG]2 [DFA]2 [EGB]2 [FAc]2|[G,B,DG]4 [ce]2 [df]2|[CEGc]8|]\n"
    "V:2 clef=bass\n[C,,C,]4 [G,,G,]4|[F,,F,]2 [E,,E,]2 [D,,D,]4|[C,,C,]8|]\n",
};

} // namespace

TEST(ImportLayoutOnce, SuiteMidiFilesComeOutAsWithALayoutAfterEveryStep)
{
    SKIP_WITHOUT_TESTDATA("midi-suite/midi");
    GlyphBridge hub;
    for (const std::string& path : SuiteMidiFiles())
        ExpectLaidOutAlike(&ImportMIDIData, ReadFile(path), std::filesystem::path(path).filename().string());
}

TEST(ImportLayoutOnce, TracksAndVoicesOverSeveralSystemsComeOutAlike)
{
    GlyphBridge hub;
    struct Case {
        const char* name;
        Importer import;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"MIDI, 6 tracks of 24 measures", &ImportMIDIData, TestSupport::GeneratedMidiFile(6, 24)},
        {"MIDI, 2 tracks of 60 measures", &ImportMIDIData, TestSupport::GeneratedMidiFile(2, 60)},
        {"ABC, 8 voices of 24 bars", &ImportABCFile, Bytes(TestSupport::GeneratedAbcTune(8, 24))},
        {"ABC, 3 voices of 48 bars", &ImportABCFile, Bytes(TestSupport::GeneratedAbcTune(3, 48))},
    };
    for (const Case& c : cases) {
        // Long enough to break into systems, where the breaking links
        // courtesy clefs into every staff.
        EXPECT_GT(ReadWith(c.import, c.bytes, false).systems, 2) << c.name;
        ExpectLaidOutAlike(c.import, c.bytes, c.name);
    }
}

TEST(ImportLayoutOnce, TunesOfSeveralVoicesComeOutAlike)
{
    GlyphBridge hub;
    for (const char* tune : kTunes) {
        const Read read = ReadWith(&ImportABCFile, Bytes(tune), false);
        EXPECT_TRUE(read.song) << tune;
        EXPECT_GE(read.staves, 2u) << tune;
        ExpectLaidOutAlike(&ImportABCFile, Bytes(tune), tune);
    }
}

namespace {

// Re-indexes the staff before every beat the transcription writes, then
// writes the beat as the transcription does.
bool ReindexThenTranscribe(Staff& staff, const std::vector<std::unique_ptr<RecordedEvent>>& records, int32_t first,
                           int32_t last, const MeterDefinition& meter, int32_t grid, StaffItem* heldNote,
                           int32_t position)
{
    staff.ReindexItems();
    Staff::beatTranscriber = nullptr;
    const bool wrote = staff.TranscribeBeat(records, first, last, meter, grid, heldNote, position);
    Staff::beatTranscriber = &ReindexThenTranscribe;
    return wrote;
}

// The transcriber of the process is restored however the test ends.
struct ReindexingTranscriber {
    ReindexingTranscriber() { Staff::beatTranscriber = &ReindexThenTranscribe; }
    ~ReindexingTranscriber() { Staff::beatTranscriber = nullptr; }
};

} // namespace

TEST(ImportLayoutOnce, ReindexingBetweenBeatsChangesNoTranscribedNote)
{
    GlyphBridge hub;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"6 tracks of 24 measures", TestSupport::GeneratedMidiFile(6, 24)},
        {"1 track of 80 measures", TestSupport::GeneratedMidiFile(1, 80)},
    };
    if (std::filesystem::is_directory(TestSupport::TestDataFolder("midi-suite/midi")))
        for (const std::string& path : SuiteMidiFiles())
            files.emplace_back(std::filesystem::path(path).filename().string(), ReadFile(path));
    for (const auto& [name, bytes] : files) {
        const Read plain = ReadWith(&ImportMIDIData, bytes, false);
        Read reindexed;
        {
            const ReindexingTranscriber transcriber;
            reindexed = ReadWith(&ImportMIDIData, bytes, false);
        }
        EXPECT_EQ(plain.layout, reindexed.layout) << name;
    }
}
