// The notation's MIDI export of whole songs: a quarter note byte for byte,
// golden files for two staves with a chord symbol row and for a repeat
// written out, every file read back by midicsv and mido where Debian has
// them, a custom key, an export during a play, empty and missing songs, and
// a performance that never ends.
//
// MELVANE_UPDATE_GOLDEN=1 writes the golden files anew (check them by hand
// with midicsv before committing).

#include "notation/Notation.h"

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/chords/ChordPatterns.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/text/TextItem.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/import/MusicXMLImport.h"
#include "framework/resources/ResourceManager.h"
#include "framework/resources/SongResource.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "framework/system/PlayRecordLock.h"
#include "playback/MIDIPlayRecord.h"
#include "playback/PlayRecord.h"
#include "tests/notation/NotationStage.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/LinearGrowth.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

using Bytes = std::vector<uint8_t>;

// The pattern song of the chord symbols: three times its chord's first
// pitch, upper staff only, served for pattern 12.
std::vector<std::unique_ptr<Song>> g_patternSongs;
// Each call builds a new song instead of handing out an earlier one, and g_patternSongs keeps them
// until the fixture is torn down. Any number but 12 gets null.
Song* LoadPattern(int32_t number)
{
    if (number != 12)
        return nullptr;
    auto pattern = std::make_unique<Song>();
    Staff* staff = pattern->AddStaff(0);
    TestSupport::WriteScore(*staff, "clef key 4/4 q@180 q@180 h@180");
    pattern->RelayoutAll();
    // Moving the owner into the vector is enough to keep the returned pointer good: when the
    // vector grows it moves the unique_ptrs, while the songs stay where they are.
    g_patternSongs.push_back(std::move(pattern));
    return g_patternSongs.back().get();
}

// The path lies in the source tree, not the build folder, so files written by an update run can be
// committed.
std::string GoldenPath(const std::string& name)
{
    return TestSupport::SourceDir() + "/tests/notation/NotationMidiExport_golden/" + name + ".mid";
}

// A file that cannot be opened reads as an empty vector, with no exception. A missing golden file
// therefore shows up as a mismatch in ExpectGolden.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The stream's state is not looked at, so a failed write shows
// only when the file is next read.
void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// mido's reading of a file: "division N", then per track its messages with
// absolute times, one per line: "<track> <abs ms> <type> <fields>".
constexpr const char* kMidoDump = R"(import sys, mido
f = mido.MidiFile(sys.argv[1])
print('type', f.type, 'division', f.ticks_per_beat, 'tracks', len(f.tracks))
for i, track in enumerate(f.tracks):
    t = 0
    for m in track:
        t += m.time
        if m.type in ('note_on', 'note_off'):
            print(i, t, m.type, m.channel, m.note, m.velocity)
        elif m.type == 'set_tempo':
            print(i, t, 'tempo', m.tempo)
        elif m.type == 'key_signature':
            print(i, t, 'key', m.key)
        elif m.type == 'time_signature':
            print(i, t, 'meter', m.numerator, m.denominator, m.clocks_per_click)
        elif m.type == 'program_change':
            print(i, t, 'program', m.channel, m.program)
)";

// Members are destroyed in reverse order, so the songs go before the notation, the activity and
// the bridge. The destructor must therefore take every song pointer out of the notation and the
// activity while the songs still exist.
struct NotationMidiExport : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Activity activity;
    Notation notation;
    std::vector<std::unique_ptr<Song>> songs;
    std::string folder = TestSupport::MakeTemporaryFolder("melvane-midi");

    NotationMidiExport()
    {
        // The release function does nothing because g_patternSongs owns the songs LoadPattern
        // returns; deleting one there would free it twice.
        SetPatternSongSource({&LoadPattern, [](int32_t, Song*) {}});
        bridge.SetCurrentActivity(&activity);
    }
    ~NotationMidiExport() override
    {
        // The timer stops before the song is taken away, so no new tick starts on a notation that
        // is losing its song. The queue is pumped after both, to run what they left behind while
        // the notation and the activity are still alive.
        notation.beatTimer->Stop();
        notation.ClearSong();
        headless.mainQueue().Pump();
        bridge.SetCurrentActivity(nullptr);
        // The songs are the test's: showing one gave it to the activity.
        activity.songs.song = nullptr;
        activity.Stop();
        // The source is process-wide, so it is reset before the songs it served are freed;
        // otherwise a later test would still reach LoadPattern.
        SetPatternSongSource({});
        g_patternSongs.clear();
        // The error_code overload does not report failures by throwing; an exception leaving this
        // destructor would end the whole test run.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // A song of one staff per script at `period` ms a quarter.
    Song* MakeSong(const std::vector<std::string>& scripts, int16_t period = 500)
    {
        // The fixture owns the song and the caller gets a plain pointer, good until the test ends.
        // Later calls may grow the vector without moving the songs themselves.
        songs.push_back(std::make_unique<Song>());
        Song* song = songs.back().get();
        TestSupport::AppendScoredStaves(*song, scripts);
        // The period is milliseconds a quarter: 500 is 120 quarters a minute and makes a 4/4
        // measure 2000 ms, while 250 makes it 1000 ms. The times expected in the tests follow from
        // it.
        song->SetTempoPeriod(period);
        song->RelayoutAll();
        return song;
    }

    std::string Save(const std::string& name, const Bytes& bytes)
    {
        // The parts are joined as they stand, so the folder's name has to end in a separator for
        // the file to land inside the folder the destructor removes.
        const std::string path = folder + name + ".mid";
        WriteFile(path, bytes);
        return path;
    }

    // The file as midicsv reads it; skips naming the tool when it is absent.
    std::string ReadWithMidicsv(const std::string& path)
    {
        // An empty result stands for an absent tool. Callers test for it and leave out only the
        // checks that need the output, so the rest of the test still counts.
        if (!TestSupport::HasTool("midicsv"))
            return {};
        TestSupport::ToolRun run = TestSupport::RunTool("midicsv '" + path + "'");
        EXPECT_EQ(run.status, 0) << "midicsv refused " << path;
        return run.output;
    }
    std::string ReadWithMido(const std::string& path)
    {
        if (!TestSupport::HasPythonModule("mido"))
            return {};
        // The path arrives as the script's sys.argv[1]. A file mido cannot parse raises an
        // exception in Python, which ends it with a nonzero status and fails the expectation
        // below.
        TestSupport::ToolRun run = TestSupport::RunPython(kMidoDump, "'" + path + "'");
        EXPECT_EQ(run.status, 0) << "mido refused " << path;
        return run.output;
    }
    // Both readers accept the file; mido's dump, empty without mido.
    std::string ReadBack(const std::string& name, const Bytes& bytes)
    {
        const std::string path = Save(name, bytes);
        const std::string csv = ReadWithMidicsv(path);
        if (!csv.empty()) {
            // End_of_file is the last record midicsv writes, so finding it shows that the reader
            // got through every track.
            EXPECT_NE(csv.find("End_of_file"), std::string::npos) << csv;
        }
        return ReadWithMido(path);
    }
    void ExpectGolden(const std::string& name, const Bytes& bytes)
    {
        const std::string path = GoldenPath(name);
        // Only the value 1 updates; an empty or other value leaves the files alone. The comparison
        // below still runs after an update, and then checks that the bytes written can be read
        // back unchanged.
        if (const char* update = std::getenv("MELVANE_UPDATE_GOLDEN"); update && std::string(update) == "1") {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            WriteFile(path, bytes);
        }
        EXPECT_EQ(bytes, ReadFile(path)) << "differs from " << path;
    }
    // Which outside reader is missing, or empty.
    static std::string MissingReader()
    {
        // Only the first missing reader is named: with both absent the message speaks of midicsv
        // alone.
        if (!TestSupport::HasTool("midicsv"))
            return "midicsv is not installed (Debian package midicsv)";
        if (!TestSupport::HasPythonModule("mido"))
            return "mido is not installed (Debian package python3-mido)";
        return {};
    }
};

// A plain substring search, so a pattern can also match inside a longer number: "1 0 key" is found
// in "11 0 key" too. Patterns need enough text around them to be unambiguous.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The file's tracks after the conductor, each as lines "<ms> on <note>",
// "<ms> off <note>", "<ms> key <sf> <mi>" and "<ms> end", at absolute times.
std::vector<std::vector<std::string>> ReadTracks(const Bytes& bytes)
{
    std::vector<std::vector<std::string>> tracks;
    // Skips the header chunk: four bytes of name, four of length and six of data. The format,
    // track count and division are not looked at here.
    size_t at = 14;
    bool conductor = true;
    while (at + 8 <= bytes.size()) {
        // Chunk lengths are big-endian, most significant byte first: 0, 0, 0, 30 is 30 bytes of
        // events.
        const size_t length = (size_t{bytes[at + 4]} << 24) | (size_t{bytes[at + 5]} << 16) |
                              (size_t{bytes[at + 6]} << 8) | bytes[at + 7];
        size_t p = at + 8;
        // A length that claims more than the file holds is cut to the file's end, so the event
        // loop's bound stays within the vector.
        const size_t end = std::min(bytes.size(), p + length);
        uint32_t time = 0;
        std::vector<std::string> lines;
        while (p < end) {
            // Delta times are variable-length: seven bits a byte, with the high bit set on all but
            // the last. 0x83 0x73 gives 3, then 3 * 128 + 115 = 499.
            uint32_t delta = 0;
            do
                delta = (delta << 7) | (bytes[p] & 0x7F);
            while (bytes[p++] & 0x80 && p < end);
            // The sum of the deltas is the absolute time in ticks. The file has 500 ticks a
            // quarter and a tempo of 500000 microseconds a quarter, so one tick is one
            // millisecond.
            time += delta;
            // Each event must carry its own status byte. Running status, where a repeated status
            // is left out, is not understood here and would put the walk out of step.
            const uint8_t status = bytes[p++];
            const std::string when = std::to_string(time);
            // A meta event is a type, a size and that many bytes. The size is read as a single
            // byte, which holds for sizes up to 127.
            if (status == 0xFF) {
                const uint8_t type = bytes[p];
                const uint8_t size = bytes[p + 1];
                // Only the track's end and its key are kept; other meta events are stepped over by
                // their size. The key's count is signed, so the byte 0xFD reads as -3, three
                // flats.
                if (type == 0x2F)
                    lines.push_back(when + " end");
                else if (type == 0x59)
                    lines.push_back(when + " key " + std::to_string(static_cast<int8_t>(bytes[p + 2])) + " " +
                                    std::to_string(bytes[p + 3]));
                p += 2 + size;
            } else if ((status & 0xF0) == 0xC0) {
                // A program change has one data byte, where the messages of the branch below have
                // two. Stepping over two here would swallow the next event's delta time.
                p += 1;
            } else {
                // A note on with velocity 0 means a note off. Any other status that reaches this
                // branch is listed as "off" as well, so the function suits only files whose
                // remaining channel messages are note ons and note offs.
                const bool on = (status & 0xF0) == 0x90 && bytes[p + 1] != 0;
                lines.push_back(when + (on ? " on " : " off ") + std::to_string(bytes[p]));
                p += 2;
            }
        }
        // The first track holds the tempo and is dropped, so tracks[0] here is the track mido
        // numbers 1 and midicsv numbers 2.
        if (!conductor)
            tracks.push_back(lines);
        conductor = false;
        // The next track is found from the chunk's length, not from where the event walk stopped,
        // so a misread event cannot shift the tracks after it.
        at = end;
    }
    return tracks;
}

} // namespace

TEST_F(NotationMidiExport, AQuarterNoteAt120IsWrittenByteForByte)
{
    Song* song = MakeSong({"clef 4/4 q@180"});
    Staff* staff = song->GetStaff(0);
    // The clef and the 4/4 come first in the script, so the third item is the note. Its velocity
    // is asked of the staff rather than fixed here, which keeps the test to the file's layout.
    const uint8_t velocity = static_cast<uint8_t>(staff->GetPlayVelocity(staff->firstItem->GetNext()->GetNext()));
    const uint8_t note = static_cast<uint8_t>(PitchToMidiNote(180));
    const Bytes bytes = notation.RenderMIDIFile(song);
    // The chunk lengths follow from the events: the conductor's 11 is 7 for the tempo and 4 for
    // the end, and the staff's 30 is 6 + 8 + 3 + 4 + 5 + 4. The tempo bytes 0x07A120 are 500000
    // microseconds, and 0x01F4 is the division of 500.
    const Bytes expected = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xF4,                         // format 1, 2 tracks, 500
        'M', 'T', 'r', 'k', 0, 0, 0, 11, 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x2F, 0,
        'M', 'T', 'r', 'k', 0, 0, 0, 30,
        0, 0xFF, 0x59, 2, 0, 0,                                                       // C major
        0, 0xFF, 0x58, 4, 4, 2, 24, 8,                                                // 4/4
        0, 0xC0, 0,                                                                   // piano
        0, 0x90, note, velocity,
        0x83, 0x73, 0x80, note, 0,                                                    // 499 ms later
        1, 0xFF, 0x2F, 0};                                                            // the end at 500 ms
    // With velocity 0 the expected note on would mean a note off, and equal bytes would prove
    // nothing about a sounding note.
    EXPECT_GT(velocity, 0);
    EXPECT_EQ(bytes, expected);
    const std::string mido = ReadBack("quarter", bytes);
    if (!mido.empty()) {
        EXPECT_TRUE(Contains(mido, "division 500")) << mido;
        EXPECT_TRUE(Contains(mido, "0 0 tempo 500000")) << mido;
        EXPECT_TRUE(Contains(mido, "1 499 note_off 0 " + std::to_string(note))) << mido;
    }
}

TEST_F(NotationMidiExport, TwoStavesAndAChordRowMakeThreeTracks)
{
    Song* song = MakeSong({"clef key 4/4 q@180 q@182 h@188 |", "clef key 4/4 w@126 |"});
    auto* chord = new ChordObject(1);
    chord->root = 180;
    chord->pitches[0] = 180 + 108;   // the pattern's C, as chord pitches name it
    chord->playPattern = 12;
    chord->inversion = 2;
    song->chords.currentBeat = 1;
    song->AddChord(chord);
    song->RelayoutAll();
    const Bytes bytes = notation.RenderMIDIFile(song);
    ASSERT_GE(bytes.size(), 14u);
    // The track count is big-endian in bytes 10 and 11, so byte 11 is the whole count for up to
    // 255 tracks. The size check above must come first, because a refused export is an empty
    // vector.
    EXPECT_EQ(bytes[11], 4) << "the conductor, channels 0 and 1, and the chord channel 14";
    ExpectGolden("two_staves_and_chords", bytes);
    const std::string mido = ReadBack("two_staves_and_chords", bytes);
    if (!mido.empty()) {
        EXPECT_TRUE(Contains(mido, "tracks 4")) << mido;
        EXPECT_TRUE(Contains(mido, "1 0 note_on 0 ")) << mido;
        EXPECT_TRUE(Contains(mido, "2 0 note_on 1 ")) << mido;
        EXPECT_TRUE(Contains(mido, "3 0 note_on 14 60")) << mido;
        EXPECT_TRUE(Contains(mido, "3 500 note_on 14 60")) << mido << "the pattern's second note";
        // Programs are counted from 0 in the file, so instrument 12 is written as program 11.
        EXPECT_TRUE(Contains(mido, "3 0 program 14 11")) << mido << "the chord instrument, 12";
    }
}

// The program's pattern songs come from the resource folder: each is read
// once and kept, and every chord symbol plays a copy of it fitted to its
// chord, so the file is the one made when each chord read its song afresh
// (as a source of its own does here).
TEST(NotationMidiExportPatterns, EachPatternSongIsReadOnceAndEveryChordPlaysACopyOfIt)
{
    RecordingHub bridge;
    // The built resource folder is needed because this test reads real pattern songs. The fixture,
    // which serves its own song for pattern 12, would bypass the reading that is counted here.
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    Activity activity;
    Notation notation;
    bridge.SetCurrentActivity(&activity);
    // An empty source leaves the program to its own way of finding pattern songs, the one under
    // test.
    SetPatternSongSource({});
    // These are static so that the lambda below can use them without a capture. Statics keep their
    // values if the test is repeated in one process, hence the assignments that follow.
    static int reads;
    static AppEngine::SongResource::SongReader reader;
    reads = 0;
    reader = AppEngine::SongResource::songReader;
    AppEngine::SongResource::songReader = [](const std::vector<uint8_t>& bytes) {
        ++reads;
        return reader(bytes);
    };
    Song song;
    TestSupport::AppendScoredStaff(song, "clef key 4/4 w@180 | w@188 | w@196 | w@180 |", 100);
    const int roots[4] = {180, 211, 203, 180};  // C, G, F, C
    for (int measure = 0; measure < 4; ++measure) {
        auto* chord = new ChordObject(1);
        chord->SetChord(roots[measure], 1);
        // Beats count from 1 through the whole song, so with four beats a measure the chords stand
        // on beats 1, 5, 9 and 13.
        chord->SetBeat(static_cast<int16_t>(1 + 4 * measure));
        chord->playPattern = 205;
        song.AddChord(chord);
    }
    song.RelayoutAll();
    // Each export builds every chord's performance anew.
    const auto exported = [&] {
        // Without this the second export could reuse the chords' finished performances, and the
        // unchanged count of reads would say nothing about the pattern songs being kept.
        for (ChordObject* chord = song.chords.firstChord; chord; chord = chord->next)
            chord->InvalidatePlayRecord();
        return notation.RenderMIDIFile(&song);
    };
    const Bytes first = exported();
    const int readsOfFirst = reads;
    const Bytes second = exported();
    // The bound lets zero pass too, for a pattern song that was already kept before this export.
    // What matters is that four chords do not make four reads.
    EXPECT_LE(readsOfFirst, 1) << "four chords of one pattern";
    EXPECT_EQ(reads, readsOfFirst) << "the second export reads nothing";
    // Each chord reads its song afresh and deletes it after.
    SetPatternSongSource({[](int32_t number) { return AppEngine::LoadNumberedSongResource(number); },
                          [](int32_t number, Song*) {
                              // The cast gives null when there is no such resource or it is of
                              // another kind, and then nothing is deleted. Deleting the song is
                              // what forces the next chord's load to read the bytes again.
                              if (auto* resource = dynamic_cast<AppEngine::SongResource*>(
                                      AppEngine::GetResourceManager()->GetResource("SonG" + std::to_string(number) + ".mv3")))
                                  resource->DeleteSong();
                          }});
    const Bytes fresh = exported();
    EXPECT_GT(reads, readsOfFirst) << "the fresh source reads the song again";
    // Three empty exports would compare equal, so the size is checked before the comparisons, and
    // before byte 11 is read.
    ASSERT_GT(first.size(), 100u);
    EXPECT_EQ(first[11], 3) << "the conductor, the staff and the chord channel";
    EXPECT_EQ(second, first);
    EXPECT_EQ(fresh, first);
    // The reader and the source belong to the whole process; left in place, the counting lambda
    // and the fresh source would serve the tests that run after this one.
    AppEngine::SongResource::songReader = reader;
    SetPatternSongSource({});
    TestSupport::EndNotationStage(bridge, headless, activity, notation);
}

TEST_F(NotationMidiExport, ARepeatIsWrittenOutInTimeOrder)
{
    Song* song = MakeSong({"clef 4/4 w@180 | w@182 |"});
    std::vector<StaffItemBar*> bars;
    for (StaffItem* item = song->GetStaff(0)->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemBar)
            bars.push_back(static_cast<StaffItemBar*>(item));
    ASSERT_EQ(bars.size(), 2u);
    // The script language writes plain bars here, so the repeat is made by changing the two bars.
    // The passage is the second measure alone, between bar 0 and bar 1.
    bars[0]->itemCode = kBarStartRepeat;
    bars[1]->itemCode = kBarEndRepeat;
    // One repeat means one jump back: the measures play 1, 2, 2, and the whole notes start at 0,
    // 2000 and 4000 ms.
    bars[1]->repeatCount = 1;
    song->RelayoutAll();
    const Bytes bytes = notation.RenderMIDIFile(song);
    ExpectGolden("repeat", bytes);
    const std::string mido = ReadBack("repeat", bytes);
    if (!mido.empty()) {
        const std::string a = std::to_string(PitchToMidiNote(180));
        const std::string b = std::to_string(PitchToMidiNote(182));
        std::string notes;
        std::istringstream lines(mido);
        // Each line is cut at its last space, which drops the velocity, so the comparison rests on
        // track, time, message, channel and note only.
        for (std::string line; std::getline(lines, line);)
            if (Contains(line, "note_"))
                notes += line.substr(0, line.rfind(' ')) + "\n";
        EXPECT_EQ(notes, "1 0 note_on 0 " + a + "\n1 1999 note_off 0 " + a + "\n1 2000 note_on 0 " + b +
                             "\n1 3999 note_off 0 " + b + "\n1 4000 note_on 0 " + b + "\n1 5999 note_off 0 " +
                             b + "\n")
            << "the passage twice, the second pass 1 ms after the last note off";
    }
}

// The last sounding notes end well before the song does: the top staff's quarter by 3250 ms and
// the lower staff's half by 3500 ms. Both tracks must still close at 4000 ms, not straight after
// their last note off.
TEST_F(NotationMidiExport, EveryTrackEndsAtTheSongsEndAfterItsLastRests)
{
    // 5.75 s with the repeat: measures 1, 2, 2 and the last one, whose
    // quarter is followed by three beats of rests.
    Song* song = MakeSong({"clef 4/4 w@178 | w@182 | q@186 -q -h |", "clef 4/4 w@126 | w@126 | h@126 -h |"});
    std::vector<StaffItemBar*> bars;
    for (StaffItem* item = song->GetStaff(0)->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemBar)
            bars.push_back(static_cast<StaffItemBar*>(item));
    ASSERT_GE(bars.size(), 2u);
    // Only the first staff's bars carry the repeat signs, yet the second staff's track must grow
    // by the repeated measure too.
    bars[0]->itemCode = kBarStartRepeat;
    bars[1]->itemCode = kBarEndRepeat;
    bars[1]->repeatCount = 1;
    song->SetActiveStaff(song->GetStaff(0));
    song->SetTempoPeriod(250);
    song->RelayoutAll();
    const std::vector<std::vector<std::string>> tracks = ReadTracks(notation.RenderMIDIFile(song));
    ASSERT_EQ(tracks.size(), 2u);
    for (const std::vector<std::string>& track : tracks) {
        ASSERT_FALSE(track.empty());
        EXPECT_EQ(track.back(), "4000 end") << "four measures of a second each";
    }
}

// A long song exports in time that grows with its length, bare and with a
// chord symbol on every measure and a syllable under every note of its top
// staff: each note's end looked for the note it ends through every earlier
// note of its pitch on its track. Three staves of eighths on two pitches by
// turns; each staff's track holds a note on for each of its notes.
TEST_F(NotationMidiExport, ALongSongExportsInTimeThatGrowsWithItsLength)
{
    constexpr int kStaves = 3;
    // 7,200 measures at most: playback ends before beat 30,000.
    constexpr int kMeasures = 1800;
    const struct {
        const char* name;
        bool chordsAndLyrics;
    } cases[] = {{"bare", false}, {"chord symbols and lyrics", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The helper runs the lambda with the length and with four times the length, and hands
        // back the seconds of each, which the lambda measures itself.
        const auto [small, large] = TestSupport::SecondsAtNAndFourN(kMeasures, [&](int measures) {
            Song song;
            for (int s = 0; s < kStaves; ++s) {
                Staff* staff = song.AddStaff(0);
                TestSupport::AppendStaffHeader(staff, s);
                for (int m = 0; m < measures; ++m) {
                    // Even and odd eighths take two pitches 14 apart, so every pitch comes back on
                    // each second note. That gives each track long runs of earlier notes on the
                    // same pitch.
                    for (int k = 0; k < 8; ++k)
                        TestSupport::AppendNote(staff, kEighth, 180 + 7 * s + 14 * (k % 2));
                    TestSupport::AppendBar(staff);
                }
            }
            song.AutostemAll();
            if (c.chordsAndLyrics) {
                for (int measure = 0; measure < measures; ++measure) {
                    auto* chord = new ChordObject(1);
                    chord->root = 180;
                    chord->pitches[0] = 180 + 108;
                    chord->playPattern = 12;
                    // The largest beat is 1 + 4 * 7199 = 28797, which still fits the int16_t. More
                    // measures would first meet the limit on beats and then overflow the cast.
                    chord->SetBeat(static_cast<int16_t>(1 + 4 * measure));
                    song.AddChord(chord);
                }
                Staff* top = song.staves.front();
                for (StaffItem* item = top->firstItem; item; item = item->GetNext())
                    if (item->kind == kStaffItemNote) {
                        auto* lyric = new TextItem(top);
                        lyric->SetTextFromNSString("la");
                        lyric->line = 1;
                        lyric->anchorNote = item;
                        top->AppendTextItem(lyric);
                    }
            }
            song.SetTempoPeriod(250);
            song.RelayoutAll();
            // The clock covers the export alone. Building and laying out the song, and reading the
            // tracks back, stay outside it so that their cost cannot hide or fake a slow export.
            const auto began = std::chrono::steady_clock::now();
            const Bytes bytes = notation.RenderMIDIFile(&song);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            const std::vector<std::vector<std::string>> tracks = ReadTracks(bytes);
            EXPECT_GE(tracks.size(), static_cast<size_t>(kStaves));
            // The lambda returns a value, so it cannot use ASSERT, which returns nothing from the
            // function it stands in. The second bound keeps the loop within the tracks when the
            // check above has failed.
            for (size_t s = 0; s < kStaves && s < tracks.size(); ++s) {
                const auto ons = std::count_if(tracks[s].begin(), tracks[s].end(),
                                               [](const std::string& line) { return Contains(line, " on "); });
                // Eight eighths a measure must all be there, so an export that is fast because it
                // dropped notes does not pass.
                EXPECT_EQ(ons, 8 * measures) << "staff " << s;
            }
            return seconds;
        });
        // Four times the length costs about 4 times as much when the time grows in proportion and
        // about 16 times when it grows with the square. The limit of 8 lies between, with room for
        // noise in the clock.
        EXPECT_LE(large, 8 * small) << kMeasures << " measures: " << small << " s, " << 4 * kMeasures << ": " << large
                                    << " s";
    }
}

// A score of many parts exports in time that grows with its parts: the
// events of one time on every staff share a slot, and each event added
// walked the slot's chain of all the staves' before it. One part plays
// quarters, the others rest; the playing part's track holds its notes.
TEST_F(NotationMidiExport, AScoreOfManyPartsExportsInTimeThatGrowsWithItsParts)
{
    constexpr int kParts = 4000;
    constexpr int kMeasures = 8;
    const auto [small, large] = TestSupport::SecondsAtNAndFourN(kParts, [&](int parts) {
        Song song;
        for (int s = 0; s < parts; ++s) {
            Staff* staff = song.AddStaff(0);
            TestSupport::AppendStaffHeader(staff, s);
            for (int m = 0; m < kMeasures; ++m) {
                for (int k = 0; k < 4; ++k) {
                    // The resting staves still add their events at each time, which is the load
                    // being measured, while the single playing staff keeps the expected note count
                    // simple: 4 * 8 = 32.
                    if (s == 0)
                        TestSupport::AppendNote(staff, kQuarter, 180 + 7 * k);
                    else
                        TestSupport::AppendRest(staff, kQuarter);
                }
                TestSupport::AppendBar(staff);
            }
        }
        song.RelayoutAll();
        const auto began = std::chrono::steady_clock::now();
        const Bytes bytes = notation.RenderMIDIFile(&song);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const std::vector<std::vector<std::string>> tracks = ReadTracks(bytes);
        EXPECT_FALSE(tracks.empty());
        // The first track after the conductor belongs to the staff that plays. A failed EXPECT
        // goes on, so the index needs its own guard.
        if (!tracks.empty()) {
            const auto ons = std::count_if(tracks[0].begin(), tracks[0].end(),
                                           [](const std::string& line) { return Contains(line, " on "); });
            EXPECT_EQ(ons, 4 * kMeasures);
        }
        return seconds;
    });
    // Here the song's length is fixed and the staves go from 4000 to 16000; the limit of 8 again
    // separates proportional growth from growth with the square.
    EXPECT_LE(large, 8 * small) << kParts << " parts: " << small << " s, " << 4 * kParts << ": " << large << " s";
}

TEST_F(NotationMidiExport, EachTrackCarriesItsOwnStaffsKey)
{
    Song* song = MakeSong({"clef key 4/4 w@180 |", "clef key 4/4 w@126 |", "clef key 4/4 w@196 |"});
    const KeyDefinition keys[] = {
        {1, 0, 0, 0},                          // C major
        {1, 2, 0, 0},                          // D major
        {2, kKeySignatureFlats | 3, 0, 0},     // three flats, minor
    };
    // The script puts the same sort of key item on every staff, and the keys are set afterwards,
    // one per staff, so a track that took its key from another staff would be caught.
    for (int32_t s = 0; s < 3; ++s)
        for (StaffItem* item = song->GetStaff(s)->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemKeySignature)
                item->SetKey(keys[s]);
    song->RelayoutAll();
    const std::vector<std::vector<std::string>> tracks = ReadTracks(notation.RenderMIDIFile(song));
    ASSERT_EQ(tracks.size(), 3u);
    // The key has to be the first listed event of each track, ahead of its notes. The first number
    // counts sharps, or flats when negative, and the second is 1 for minor.
    EXPECT_EQ(tracks[0].front(), "0 key 0 0");
    EXPECT_EQ(tracks[1].front(), "0 key 2 0");
    EXPECT_EQ(tracks[2].front(), "0 key -3 1");
}

TEST_F(NotationMidiExport, ANoteTiedAcrossARepeatEndIsWrittenOffAtTheJump)
{
    Song* song = MakeSong({"clef 4/4 w@178 | h@180 h@182 | w@182 |"});
    std::vector<StaffItemBar*> bars;
    std::vector<StaffItem*> notes;
    for (StaffItem* item = song->GetStaff(0)->firstItem; item; item = item->GetNext()) {
        if (item->kind == kStaffItemBar)
            bars.push_back(static_cast<StaffItemBar*>(item));
        else if (item->kind == kStaffItemNote)
            notes.push_back(item);
    }
    ASSERT_GE(bars.size(), 2u);
    ASSERT_EQ(notes.size(), 4u);
    bars[0]->itemCode = kBarStartRepeat;
    bars[1]->itemCode = kBarEndRepeat;
    bars[1]->repeatCount = 1;
    // Both ends of the tie are marked: the half note that closes the repeated measure and the
    // whole note after the repeat. On the first pass the jump goes back to measure 2, so the note
    // it is tied to does not follow and the tie cannot hold it on.
    notes[2]->SetTieForward();
    notes[3]->SetTiedBackward(true);
    song->RelayoutAll();
    const std::vector<std::vector<std::string>> tracks = ReadTracks(notation.RenderMIDIFile(song));
    ASSERT_EQ(tracks.size(), 1u);
    const std::string a = std::to_string(PitchToMidiNote(180));
    const std::string b = std::to_string(PitchToMidiNote(182));
    // The key and end lines are left out, so the comparison covers the notes alone, with their
    // order and times. The second pass holds 182 from 5000 ms through the half and the whole note,
    // 3000 ms, and is written off 1 ms earlier, at 7999.
    std::vector<std::string> notesOf;
    for (const std::string& line : tracks[0])
        if (Contains(line, " on ") || Contains(line, " off "))
            notesOf.push_back(line);
    // The tied note sounds from 3000 ms; the jump at 4000 ms ends it, and the
    // second pass starts it again and holds it through the last measure.
    const std::vector<std::string> expected = {
        "0 on " + std::to_string(PitchToMidiNote(178)), "1999 off " + std::to_string(PitchToMidiNote(178)),
        "2000 on " + a, "2999 off " + a, "3000 on " + b, "4000 off " + b,
        "4000 on " + a, "4999 off " + a, "5000 on " + b, "7999 off " + b,
    };
    EXPECT_EQ(notesOf, expected);
}

TEST_F(NotationMidiExport, ACustomKeyIsReadAsCMajor)
{
    // The only check of this test reads mido's output, so without a reader there is nothing to
    // compare and the test is skipped by name.
    if (const std::string missing = MissingReader(); !missing.empty())
        GTEST_SKIP() << missing;
    Song* song = MakeSong({"clef 4/4 q@180 q@182"});
    // The script has no key item, so the custom key is put on the staff itself. A MIDI key event
    // can only count sharps or flats, and cannot hold such a key.
    song->GetStaff(0)->key = KeyDefinition{1, kCustomKeySignature, 0x0001, 180};
    const Bytes bytes = notation.RenderMIDIFile(song);
    const std::string mido = ReadBack("custom_key", bytes);
    // The line end belongs to the pattern: without it "key C" would also match C sharp or C minor.
    EXPECT_TRUE(Contains(mido, "1 0 key C\n")) << mido;
}

TEST_F(NotationMidiExport, AnExportDuringAPlayStopsItAndLeavesTheNotationAsItWas)
{
    Song* shown = MakeSong({"clef 4/4 w@180 | w@182 |"});
    notation.SetSong(shown);
    notation.SetNotationPlayMode(kPlayModeNormal);
    notation.Play(kPlayModeNormal);
    ASSERT_TRUE(notation.playing.load());
    // The record is remembered before the export, because the notation may hold another one, or
    // none, afterwards; the checks below need the one that was playing.
    PlayRecord* playingRecord = notation.playRecord;
    ASSERT_NE(playingRecord, nullptr);

    Song* exported = MakeSong({"clef 4/4 q@188"});
    const Bytes bytes = notation.RenderMIDIFile(exported);
    // The same make-up as the single quarter note's file: the header's 14 bytes, the conductor's 8
    // + 11, and the staff track's 8 + 30. The full size shows that the play being stopped did not
    // cut the export short.
    EXPECT_EQ(bytes.size(), 14u + 19u + 8u + 30u);
    EXPECT_FALSE(notation.playing.load()) << "the play stopped and the export ended";
    EXPECT_EQ(notation.song, shown) << "the notation shows its own song again";

    EXPECT_TRUE(playingRecord->halted.load());
    EXPECT_EQ(bridge.CountOf("ShowSmallMessage"), 0u);
    // The stopped play's record is the song's cached one, and nothing else
    // is left as the notation's play record.
    EXPECT_TRUE(notation.playRecord == nullptr || notation.playRecord == shown->playback.cachedPlayRecord);
    notation.ClearSong();
}

TEST_F(NotationMidiExport, EmptyAndMissingSongs)
{
    Song* empty = MakeSong({"clef 4/4"});
    const Bytes bytes = notation.RenderMIDIFile(empty);
    // The 33 bytes are the header's 14 and the conductor's 19. A staff without a note gets no
    // track of its own here, so the count is 1.
    ASSERT_EQ(bytes.size(), 33u) << "the header and the conductor track only";
    EXPECT_EQ(bytes[11], 1);
    ReadBack("empty", bytes);
    EXPECT_EQ(notation.song, nullptr);
    // A missing song gives no bytes at all, unlike an empty one, which gives a file that can be
    // read.
    EXPECT_TRUE(notation.RenderMIDIFile(nullptr).empty());
    EXPECT_EQ(notation.song, nullptr);
    EXPECT_FALSE(notation.playing.load());
}

// A transposing part read from MusicXML shows as written and is exported
// at concert pitch: a trumpet in B flat written D4 E4 sounds C4 D4, beside
// a part in C.
TEST_F(NotationMidiExport, AnImportedTransposingPartIsWrittenAtConcertPitch)
{
    const std::string score =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\"><part-list>"
        "<score-part id=\"P1\"><part-name>Trumpet in Bb</part-name></score-part>"
        "<score-part id=\"P2\"><part-name>Flute</part-name></score-part></part-list>"
        "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions><key><fifths>2</fifths></key>"
        "<time><beats>2</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
        "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose></attributes>"
        "<note><pitch><step>D</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>"
        "<note><pitch><step>E</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>"
        "</measure></part>"
        "<part id=\"P2\"><measure number=\"1\"><attributes><divisions>1</divisions><key><fifths>0</fifths></key>"
        "<time><beats>2</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>"
        "<note><pitch><step>C</step><octave>4</octave></pitch><duration>2</duration><type>half</type></note>"
        "</measure></part></score-partwise>\n";
    songs.push_back(std::make_unique<Song>());
    Song* song = songs.back().get();
    // The import must succeed and give two staves before anything is indexed, so both checks are
    // ASSERTs that end the test.
    ASSERT_EQ(ImportMusicXMLFile(*song, Bytes(score.begin(), score.end())).result, SongReadResult::kRead);
    ASSERT_EQ(song->staves.size(), 2u);
    song->SetTempoPeriod(500);
    song->RelayoutAll();
    const Bytes file = notation.RenderMIDIFile(song);
    const std::vector<std::vector<std::string>> tracks = ReadTracks(file);
    ASSERT_EQ(tracks.size(), 2u);
    auto noteOns = [](const std::vector<std::string>& track) {
        std::vector<std::string> ons;
        for (const std::string& line : track)
            if (line.find(" on ") != std::string::npos)
                ons.push_back(line);
        return ons;
    };
    // The part's chromatic transposition is -2, so the written D4 and E4, 62 and 64, are exported
    // as 60 and 62. The flute's C4 has no transposition and stays 60, sounding together with the
    // trumpet's first note.
    EXPECT_EQ(noteOns(tracks[0]), (std::vector<std::string>{"0 on 60", "500 on 62"}));
    EXPECT_EQ(noteOns(tracks[1]), (std::vector<std::string>{"0 on 60"}));
    // The staff still shows the trumpet's written D4 and E4.
    std::vector<int> written;
    for (StaffItem* item = song->staves[0]->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            written.push_back(item->GetPitch());
    // These are pitches in the program's own numbering, not MIDI notes. They show that the
    // transposition is applied to what is exported and leaves the written notes alone.
    EXPECT_EQ(written, (std::vector<int>{188, 196}));
    // midicsv reads the same notes: "<track>, <ms>, Note_on_c, <channel>, <note>, <velocity>",
    // the conductor being track 1.
    const std::string csv = ReadWithMidicsv(Save("transposing", file));
    if (!csv.empty()) {
        std::vector<std::string> started;
        std::istringstream lines(csv);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            // midicsv puts a space after each comma, which is dropped so that the fields compare
            // as plain words. A quoted text holding commas would be split up, but only note lines
            // are kept below.
            for (std::string field; std::getline(parts, field, ',');)
                fields.push_back(field.substr(field.find_first_not_of(' ')));
            if (fields.size() == 6 && fields[2] == "Note_on_c" && fields[5] != "0")
                started.push_back(fields[0] + ":" + fields[1] + ":" + fields[4]);
        }
        EXPECT_EQ(started, (std::vector<std::string>{"2:0:60", "2:500:62", "3:0:60"})) << csv;
    }
}

TEST_F(NotationMidiExport, ThroughTheSongsExport)
{
    Song* song = MakeSong({"clef 4/4 q@180"});
    std::optional<Bytes> data = song->ExportMIDIData();
    ASSERT_TRUE(data.has_value());
    // The bytes are compared with a second rendering of the same song, so the test also needs two
    // exports in a row to give the same file.
    EXPECT_EQ(*data, notation.RenderMIDIFile(song)) << "the song's export asks the notation";
}

TEST_F(NotationMidiExport, AStepThatNeverEndsIsCutOffAfterTheEndTimeAndASecond)
{
    // A slot that waits for live input while the song records: the record
    // never ends on its own.
    Song* song = MakeSong({"clef 4/4 q@180"});
    // The recording flag is what makes the live-input slot wait. It is set by hand, with no
    // recording started, and cleared again below so that the song is not taken down as one that
    // records.
    song->input.recording = 1;
    MIDIPlayRecord record(song);
    auto* waiting = new PlayEvent;
    waiting->kind = kPlayEventEnd;
    waiting->mode = kPlayModeLiveInput;
    record.AppendSlot(waiting);
    // This record is filled by hand instead of through Build, so its end time has to be given too;
    // the cut-off is counted from it.
    record.endTime = 250;
    record.Reset();
    {
        // StepOffline is called with the play lock held by the caller. The braces let the lock go
        // before the checks and before the second record is built.
        PlayLockGuard guard;
        EXPECT_FALSE(notation.StepOffline(record));
    }
    // A step is one millisecond: 250 up to the end time, 1000 of grace, and the one step that goes
    // past the limit and gives up.
    EXPECT_EQ(notation.offlineSteps, 250u + 1000u + 1u);
    EXPECT_EQ(record.nextEventTime.load(), kPlayTimeStopped) << "the record was stopped";
    song->input.recording = 0;

    // The counterpart that ends by itself, with the same song no longer recording: true comes
    // back, and far fewer steps are taken than the cut-off allows.
    MIDIPlayRecord ending(song);
    ending.Build(song, kPlayModeNormal);
    ending.Reset();
    // Declared after the records, so the lock is released before they are destroyed at the end of
    // the test.
    PlayLockGuard guard;
    EXPECT_TRUE(notation.StepOffline(ending));
    EXPECT_EQ(notation.offlineSteps, 499u) << "a quarter at 500 ms ends at its note off's step";
}
