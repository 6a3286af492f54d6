// Standard MIDI Files made into songs: header checks, meta events, channels,
// damaged tracks and the public MIDI test files.

#include "files/import/MIDIImport.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/Duration.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "core/music/Pitch.h"
#include "framework/files/FileKind.h"
#include "tests/files/import/NoteList.h"
#include "tests/support/LinearGrowth.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace CantavoCore;

namespace {

// ---- an encoder of Standard MIDI Files, written from the file format ----

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

void PutVariable(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1)
        out.push_back(uint8_t(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

struct Track {
    std::vector<uint8_t> body;
    Track& Event(uint32_t delta, std::initializer_list<uint8_t> bytes)
    {
        PutVariable(body, delta);
        body.insert(body.end(), bytes);
        return *this;
    }
    Track& Meta(uint32_t delta, uint8_t type, const std::string& data)
    {
        PutVariable(body, delta);
        body.push_back(0xFF);
        body.push_back(type);
        PutVariable(body, uint32_t(data.size()));
        body.insert(body.end(), data.begin(), data.end());
        return *this;
    }
    Track& Note(uint32_t delta, uint8_t key, uint32_t length, uint8_t channel = 0)
    {
        Event(delta, {uint8_t(0x90 | channel), key, 100});
        return Event(length, {uint8_t(0x80 | channel), key, 0});
    }
    Track& End() { return Meta(0, 0x2F, ""); }
};

std::string Bytes3(uint32_t v) { return std::string{char(v >> 16), char(v >> 8), char(v)}; }
std::string Bytes4(int a, int b, int c, int d) { return std::string{char(a), char(b), char(c), char(d)}; }

std::vector<uint8_t> Smf(uint16_t format, uint16_t division, std::vector<Track> tracks, int trackCount = -1)
{
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    Put32(out, 6);
    out.push_back(uint8_t(format >> 8));
    out.push_back(uint8_t(format));
    const uint16_t count = trackCount >= 0 ? uint16_t(trackCount) : uint16_t(tracks.size());
    out.push_back(uint8_t(count >> 8));
    out.push_back(uint8_t(count));
    out.push_back(uint8_t(division >> 8));
    out.push_back(uint8_t(division));
    for (const Track& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        Put32(out, uint32_t(t.body.size()));
        out.insert(out.end(), t.body.begin(), t.body.end());
    }
    return out;
}

std::vector<uint8_t> Riff(const std::vector<uint8_t>& smf, const char* form = "RMID")
{
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    Put32(out, uint32_t(smf.size() + 12));
    out.insert(out.end(), form, form + 4);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, uint32_t(smf.size()));
    out.insert(out.end(), smf.begin(), smf.end());
    return out;
}

// The C major scale from middle C in quarters.
Track Scale(uint16_t division)
{
    Track t;
    for (uint8_t key : {60, 62, 64, 65, 67, 69, 71, 72})
        t.Note(0, key, division);
    return t.End();
}

const std::vector<int> kScalePitches = {180, 188, 196, 203, 211, 219, 227, 234};

struct MidiImport : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};

    struct Imported {
        std::unique_ptr<Song> song = std::make_unique<Song>();
        SongReadOutcome outcome;
    };
    static Imported Import(const std::vector<uint8_t>& data)
    {
        Imported result;
        result.outcome = ImportMIDIData(*result.song, data);
        return result;
    }
    // Pitches of the chord heads and lone notes, tied continuations left out.
    static std::vector<int> Onsets(Staff* staff)
    {
        std::vector<int> pitches;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote && !item->IsTiedBackward())
                pitches.push_back(item->GetPitch());
        return pitches;
    }
};

TEST_F(MidiImport, AConductorTrackAndTwoNoteTracksGiveTwoStavesWithItsKeyAndMeter)
{
    Track conductor;
    conductor.Meta(0, 0x51, Bytes3(500000)).Meta(0, 0x58, Bytes4(3, 2, 24, 8)).Meta(0, 0x59, std::string{char(1), char(0)}).End();
    Track upper = Scale(96);
    Track lower;
    lower.Note(0, 43, 96 * 3).End();
    Imported in = Import(Smf(1, 96, {conductor, upper, lower}));
    ASSERT_EQ(in.outcome.result, SongReadResult::kRead);
    ASSERT_EQ(in.song->staves.size(), 2u);
    for (Staff* staff : in.song->staves) {
        EXPECT_EQ(staff->key.keySignature, 1);
        EXPECT_EQ(staff->key.scale, 1);
        MeterDefinition meter;
        staff->GetMeterAt(&meter, 1);
        EXPECT_EQ(meter, (MeterDefinition{3, 4, 3, 16}));
    }
    EXPECT_EQ(Onsets(in.song->staves[0]), (std::vector<int>{180, 188, 196, 203, 211, 219, 227, 234}));
    EXPECT_EQ(Onsets(in.song->staves[1]), (std::vector<int>{103}));
    EXPECT_EQ(in.song->staves[0]->clef, (ClefDefinition{14, 1}));
    EXPECT_EQ(in.song->staves[1]->clef, (ClefDefinition{2, 2}));
    EXPECT_EQ(in.song->playback.tempoPeriod, 500);
    EXPECT_EQ(in.song->layout.viewMode, 2);
    EXPECT_TRUE(in.song->unsaved);
}

TEST_F(MidiImport, ARiffWrapperImportsLikeTheBareFile)
{
    const std::vector<uint8_t> bare = Smf(0, 120, {Scale(120)});
    Imported plain = Import(bare);
    Imported wrapped = Import(Riff(bare));
    ASSERT_EQ(wrapped.outcome.result, SongReadResult::kRead);
    ASSERT_EQ(plain.song->staves.size(), wrapped.song->staves.size());
    EXPECT_EQ(Onsets(wrapped.song->staves[0]), Onsets(plain.song->staves[0]));
    EXPECT_EQ(Onsets(wrapped.song->staves[0]), kScalePitches);
    EXPECT_EQ(Import(Riff(bare, "WAVE")).outcome.result, SongReadResult::kFailed);
}

TEST_F(MidiImport, ANoteOnTick480OfA480DivisionStandsOnBeatTwo)
{
    Track t;
    t.Note(0, 60, 480).Note(0, 64, 480).End();
    Imported in = Import(Smf(0, 480, {t}));
    ASSERT_EQ(in.outcome.result, SongReadResult::kRead);
    std::vector<StaffItem*> notes;
    for (StaffItem* item = in.song->staves[0]->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            notes.push_back(item);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1]->GetPitch(), 196);
    EXPECT_EQ(notes[1]->beatNumber, 2);
}

TEST_F(MidiImport, TheFirstTempoWins)
{
    Track t;
    t.Meta(0, 0x51, Bytes3(500000)).Note(0, 60, 96).Meta(0, 0x51, Bytes3(250000)).Note(0, 62, 96).End();
    Imported in = Import(Smf(0, 96, {t}));
    EXPECT_EQ(in.song->playback.tempoPeriod, 500);

    // Without a tempo the song keeps the one it had.
    Imported none;
    none.song->playback.tempoPeriod = 700;
    none.outcome = ImportMIDIData(*none.song, Smf(0, 96, {Scale(96)}));
    EXPECT_EQ(none.song->playback.tempoPeriod, 700);
}

struct MeterCase {
    const char* what;
    std::string signature; // nn dd cc bb
    MeterDefinition meter;
};

TEST_F(MidiImport, TimeSignatures)
{
    const MeterDefinition kept{4, 4, 4, 16};
    const MeterCase cases[] = {
        {"4/4, 24 clocks", Bytes4(4, 2, 24, 8), {4, 4, 4, 16}},
        {"6/8, 36 clocks", Bytes4(6, 3, 36, 8), {6, 8, 2, 24}},
        {"3/8, 12 clocks", Bytes4(3, 3, 12, 8), {3, 8, 3, 8}},
        {"2/2, clocks raised to 48", Bytes4(2, 1, 24, 8), {2, 2, 2, 32}},
        {"4/4 with a whole-note click: beat of the denominator", Bytes4(4, 2, 96, 8), {4, 4, 4, 16}},
        {"1/1, a whole-note beat doubles the meter", Bytes4(1, 0, 96, 8), {2, 2, 2, 32}},
        // Clicks that are no note value, or do not divide the measure, as
        // abc2midi writes them for 9/8 and 18/16: the denominator beats,
        // dotted in a compound meter.
        {"9/8, 27 clocks: dotted quarters", Bytes4(9, 3, 27, 8), {9, 8, 3, 24}},
        {"18/16, 54 clocks: counted in eighths", Bytes4(18, 4, 54, 8), {18, 16, 9, 8}},
        {"6/16, a sixteenth's click: counted in eighths", Bytes4(6, 4, 6, 8), {6, 16, 3, 8}},
        {"5/8, 36 clocks: a dotted quarter does not divide it", Bytes4(5, 3, 36, 8), {5, 8, 5, 8}},
        {"numerator 0 ignored", Bytes4(0, 2, 24, 8), kept},
        {"denominator exponent 7 ignored", Bytes4(4, 7, 24, 8), kept},
        {"a click of 0 sixty-fourths ignored", Bytes4(3, 3, 1, 8), kept},
        {"cut short", std::string("\x03", 1), kept},
    };
    for (const MeterCase& c : cases) {
        Track t;
        t.Meta(0, 0x58, c.signature).Note(0, 60, 96).End();
        Imported in = Import(Smf(0, 96, {t}));
        ASSERT_EQ(in.outcome.result, SongReadResult::kRead) << c.what;
        MeterDefinition meter;
        in.song->staves[0]->GetMeterAt(&meter, 1);
        EXPECT_EQ(meter, c.meter) << c.what;
    }
}

// A slip jig as abc2midi writes it (9/8 with a click of 27 clocks, 18/16
// with 54): every note comes in at its onset (each came in as a staff
// without notes).
TEST_F(MidiImport, ASlipJigWithAnOddClickKeepsItsNotes)
{
    for (const std::string& signature : {Bytes4(9, 3, 27, 8), Bytes4(18, 4, 54, 8)}) {
        Track t;
        t.Meta(0, 0x58, signature);
        // A2B c2d e3 | f3 e2d c3: eighths of 48 ticks.
        const int keys[] = {69, 71, 72, 74, 76, 77, 76, 74, 72};
        const int lengths[] = {2, 1, 2, 1, 3, 3, 2, 1, 3};
        for (int k = 0; k < 9; ++k)
            t.Note(0, uint8_t(keys[k]), uint32_t(lengths[k] * 48));
        t.End();
        Imported in = Import(Smf(0, 96, {t}));
        ASSERT_EQ(in.outcome.result, SongReadResult::kRead);
        std::vector<int> onsets;
        int64_t time = 0;
        for (StaffItem* item = in.song->staves[0]->firstItem; item; item = item->GetNext()) {
            if (item->kind == kStaffItemNote && !item->IsTiedBackward())
                onsets.push_back(int(time * 2 / kTicksPerQuarter)); // in eighths
            if (item->kind == kStaffItemNote || item->kind == kStaffItemRest)
                time += item->GetDurationTicks();
        }
        EXPECT_EQ(onsets, (std::vector<int>{0, 2, 3, 5, 6, 9, 12, 14, 15})) << int(signature[0]) << " beats";
    }
}

// Rhythms in 4/4 as abc2midi writes them: a half note's click, so the
// beats are halves, and every note starting a tick late. Each note comes in
// where it stands (the transcription's templates moved a sixteenth after an
// eighth, or the notes after a held one, a sixteenth early, and a triplet
// that shares its beat with other values by up to two thirds of a beat).
// Times in twelfths of a quarter.
TEST_F(MidiImport, RhythmsInHalfNoteBeatsComeInWhereTheyStand)
{
    struct Played {
        int at;
        int length; // as it sounds
    };
    struct RhythmCase {
        const char* what;
        std::vector<Played> notes;
    };
    const RhythmCase cases[] = {
        {"8 16 16 16 16 8", {{0, 6}, {6, 3}, {9, 3}, {12, 3}, {15, 3}, {18, 6}, {24, 24}}},
        {"16 16 16 8 16 16 16", {{0, 3}, {3, 3}, {6, 3}, {9, 6}, {15, 3}, {18, 3}, {21, 3}, {24, 24}}},
        {"16 16 8 16 16 8", {{0, 3}, {3, 3}, {6, 6}, {12, 3}, {15, 3}, {18, 6}, {24, 24}}},
        {"held into the beat, then 16 16 16 16 8",
         {{0, 12}, {12, 6}, {18, 12}, {30, 3}, {33, 3}, {36, 3}, {39, 3}, {42, 6}, {48, 24}}},
        {"a rest, then 8 16 16 8", {{0, 15}, {30, 6}, {36, 3}, {39, 3}, {42, 6}, {48, 24}}},
        {"8. then a note tied over five sixteenths", {{0, 9}, {9, 15}, {24, 24}}},
        {"dotted values across the beat", {{0, 9}, {9, 9}, {18, 6}, {24, 3}, {27, 9}, {36, 12}, {48, 24}}},
        {"8 8 (3 8 8 8)", {{0, 6}, {6, 6}, {12, 4}, {16, 4}, {20, 4}, {24, 24}}},
        {"16 16 (3 16 16 16) q", {{0, 3}, {3, 3}, {6, 2}, {8, 2}, {10, 2}, {12, 12}, {24, 24}}},
        {"(3 q q q)", {{0, 8}, {8, 8}, {16, 8}, {24, 24}}},
        {"a triplet held into the next beat", {{0, 12}, {12, 4}, {16, 4}, {20, 10}, {30, 6}, {36, 12}, {48, 24}}},
    };
    for (const RhythmCase& c : cases) {
        Track t;
        t.Meta(0, 0x58, Bytes4(4, 2, 48, 8));
        uint32_t now = 0;
        uint8_t key = 60;
        std::vector<int> expected;
        for (const Played& note : c.notes) {
            const uint32_t on = uint32_t(note.at * 40 + 1);
            t.Event(on - now, {0x90, key, 100});
            t.Event(uint32_t(note.length * 40 - 1), {0x80, key, 0});
            now = uint32_t((note.at + note.length) * 40);
            expected.push_back(note.at);
            key = key == 72 ? 60 : uint8_t(key + 1);
        }
        t.End();
        Imported in = Import(Smf(0, 480, {t}));
        ASSERT_EQ(in.outcome.result, SongReadResult::kRead) << c.what;
        std::vector<int> onsets;
        int64_t time = 0;
        for (StaffItem* item = in.song->staves[0]->firstItem; item; item = item->GetNext()) {
            if (item->kind == kStaffItemNote && !item->IsTiedBackward())
                onsets.push_back(int(time * 12 / kTicksPerQuarter));
            if (item->kind == kStaffItemNote || item->kind == kStaffItemRest)
                time += item->GetDurationTicks();
        }
        EXPECT_EQ(onsets, expected) << c.what;
    }
}

// A triplet that shares its beat is written as its own group: the bracket
// starts at its first note and ends at its last.
TEST_F(MidiImport, ATripletSharingItsBeatIsOneGroup)
{
    Track t;
    t.Meta(0, 0x58, Bytes4(4, 2, 48, 8));
    // 8 8 (3 8 8 8) h, at 480 ticks a quarter.
    const int at[] = {0, 240, 480, 640, 800, 960};
    const int length[] = {240, 240, 160, 160, 160, 960};
    uint32_t now = 0;
    for (int k = 0; k < 6; ++k) {
        t.Event(uint32_t(at[k] + 1) - now, {0x90, uint8_t(60 + k), 100});
        t.Event(uint32_t(length[k] - 1), {0x80, uint8_t(60 + k), 0});
        now = uint32_t(at[k] + length[k]);
    }
    t.End();
    Imported in = Import(Smf(0, 480, {t}));
    ASSERT_EQ(in.outcome.result, SongReadResult::kRead);
    std::string written;
    for (StaffItem* item = in.song->staves[0]->firstItem; item; item = item->GetNext()) {
        if (item->kind != kStaffItemNote)
            continue;
        const int type = item->GetDurationCode() & kDurationTypeMask;
        written += std::string(written.empty() ? "" : " ") + (item->GetTupletObject() ? "[" : "") +
                   (type == 2 ? "h" : type == 3 ? "q" : type == 4 ? "8" : "?") +
                   ((item->flags & kItemTupletLast) ? "]" : "");
    }
    EXPECT_EQ(written, "8 8 [8 8 8] h");
}

// A chord held over a quarter's edge is tied on whole: each of its notes
// sounds on (8. then a chord of five sixteenths, 16~q).
TEST_F(MidiImport, AChordTiedOverAQuartersEdgeKeepsEveryNote)
{
    Track t;
    t.Meta(0, 0x58, Bytes4(4, 2, 48, 8));
    t.Note(1, 60, 359);
    t.Event(1, {0x90, 64, 100}).Event(0, {0x90, 67, 100});
    t.Event(599, {0x80, 64, 0}).Event(0, {0x80, 67, 0});
    t.Note(1, 72, 959);
    t.End();
    Imported in = Import(Smf(0, 480, {t}));
    ASSERT_EQ(in.outcome.result, SongReadResult::kRead);
    std::vector<std::pair<int, int>> chords; // (notes in the chord, tied from the one before)
    for (StaffItem* item = in.song->staves[0]->firstItem; item; item = item->GetNext()) {
        if (item->kind != kStaffItemNote)
            continue;
        int size = 0;
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            ++size;
        chords.emplace_back(size, item->IsTiedBackward() ? 1 : 0);
    }
    EXPECT_EQ(chords, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {2, 1}, {1, 0}}));
}

// A chord held over a beat line is one stroke, whatever its lowest note's
// spelling: the tied copy is spelled as the note it continues, so the tie
// holds (on C sharp it was struck again, its copy spelled D flat). C4 for
// a quarter, the chord for two, then a quarter note; 4/4, 480 a quarter.
TEST_F(MidiImport, AHeldChordIsStruckOnceOnEverySpellingOfItsLowestNote)
{
    struct Case {
        uint8_t low, high, after;
        uint32_t quarters; // the chord's length
        const char* played;
    } cases[] = {
        {61, 64, 60, 2, "C4@0 C#4@1 E4@1 C4@3"},
        {61, 64, 60, 3, "C4@0 C#4@1 E4@1 C4@4"},
        {61, 64, 60, 5, "C4@0 C#4@1 E4@1 C4@6"},
        {61, 64, 62, 2, "C4@0 C#4@1 E4@1 D4@3"},
        {66, 69, 60, 2, "C4@0 F#4@1 A4@1 C4@3"},
        {63, 67, 60, 2, "C4@0 Eb4@1 G4@1 C4@3"},
        {68, 72, 60, 2, "C4@0 G#4@1 C5@1 C4@3"},
        {70, 74, 60, 2, "C4@0 Bb4@1 D5@1 C4@3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.played);
        Track t;
        t.Meta(0, 0x58, Bytes4(4, 2, 24, 8));
        t.Note(0, 60, 480);
        t.Event(0, {0x90, c.low, 100}).Event(0, {0x90, c.high, 100});
        t.Event(480 * c.quarters, {0x80, c.low, 0}).Event(0, {0x80, c.high, 0});
        t.Note(0, c.after, 480);
        t.End();
        Imported in = Import(Smf(0, 480, {t}));
        ASSERT_EQ(in.outcome.result, SongReadResult::kRead);
        EXPECT_EQ(NoteList::PlayedOf(*in.song, bridge), NoteList::Canonical(c.played));
    }
}

// Each note lasts to its own note-off or the next onset, on the grid: a
// chord held over beat lines keeps every note (only its lowest went on past
// the first), and a last note, or one before a rest, keeps what lies past a
// beat line (it was cut to whole beats, or to none under two beats). Times
// in eighths, a quarter of 480 ticks, 4/4.
TEST_F(MidiImport, NotesKeepTheirLengthsPastBeatLines)
{
    struct Played {
        uint8_t key;
        int on;
        int off;
    };
    struct Case {
        const char* what;
        std::vector<Played> notes;
        const char* written; // onset:length in quarters, each written rest with them
    };
    const Case cases[] = {
        {"a chord held four beats, the track's end", {{60, 0, 8}, {64, 0, 8}, {67, 0, 8}},
         "C4@0:4 E4@0:4 G4@0:4"},
        {"a chord held four beats, then a note", {{60, 0, 8}, {64, 0, 8}, {67, 0, 8}, {74, 8, 10}},
         "C4@0:4 E4@0:4 G4@0:4 D5@4:1"},
        {"a chord held three beats, a rest, a note", {{60, 0, 6}, {64, 0, 6}, {67, 0, 6}, {74, 8, 10}},
         "C4@0:3 E4@0:3 G4@0:3 r@3:1 D5@4:1"},
        {"a chord held from inside a beat", {{72, 0, 1}, {60, 1, 8}, {64, 1, 8}, {74, 8, 10}},
         "C5@0:1/2 C4@1/2:7/2 E4@1/2:7/2 D5@4:1"},
        {"a last note of a beat and a half", {{60, 0, 7}, {62, 7, 10}}, "C4@0:7/2 D4@7/2:3/2"},
        {"a last note of two beats and a half", {{60, 0, 5}}, "C4@0:5/2 r@5/2:1/2"},
        {"a last note of three beats and a half, from inside a beat", {{60, 0, 1}, {62, 1, 8}},
         "C4@0:1/2 D4@1/2:7/2"},
        {"a last chord of a beat and a half", {{60, 0, 2}, {62, 2, 5}, {65, 2, 5}}, "C4@0:1 D4@1:3/2 F4@1:3/2 r@5/2:1/2"},
        {"a beat and a half before a rest", {{60, 0, 3}, {62, 6, 8}}, "C4@0:3/2 r@3/2:1/2 r@2:1 D4@3:1"},
        {"two beats and a half before a rest", {{60, 0, 5}, {62, 8, 10}}, "C4@0:5/2 r@5/2:1/2 r@3:1 D4@4:1"},
        {"a chord of two beats and a half before a rest", {{60, 0, 5}, {64, 0, 5}, {74, 8, 10}},
         "C4@0:5/2 E4@0:5/2 r@5/2:1/2 r@3:1 D5@4:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Note-ons and note-offs in time order, the offs of a time first.
        std::vector<std::tuple<int, int, uint8_t>> events; // (eighths, 0 off / 1 on, key)
        for (const Played& note : c.notes) {
            events.emplace_back(note.on, 1, note.key);
            events.emplace_back(note.off, 0, note.key);
        }
        std::sort(events.begin(), events.end());
        Track t;
        t.Meta(0, 0x58, Bytes4(4, 2, 24, 8));
        int now = 0;
        for (const auto& [at, on, key] : events) {
            t.Event(uint32_t((at - now) * 240), {uint8_t(on ? 0x90 : 0x80), key, uint8_t(on ? 100 : 0)});
            now = at;
        }
        t.End();
        Imported in = Import(Smf(0, 480, {t}));
        ASSERT_EQ(in.outcome.result, SongReadResult::kRead);
        ASSERT_EQ(in.song->staves.size(), 1u);
        EXPECT_EQ(NoteList::NoteListOf(*in.song, *in.song->staves[0], true), NoteList::Canonical(c.written));
    }
}

// Notes off the grid (a nonuplet in a quarter, a quintuplet in an eighth)
// that the transcription's patterns have too few places for: every note
// comes in, within a thirty-second of where it sounds (one was dropped).
TEST_F(MidiImport, NotesOffTheGridAreAllKeptNearTheirPlace)
{
    struct OffGrid {
        const char* what;
        std::string signature;
        std::vector<int> onsets; // ticks; the last closes
        int division = 480;
    };
    auto spread = [](int count, int span) {
        std::vector<int> onsets;
        for (int k = 0; k <= count; ++k)
            onsets.push_back(k * span / count);
        return onsets;
    };
    const OffGrid cases[] = {
        {"nine in a quarter", Bytes4(4, 2, 24, 8), spread(9, 480)},
        {"five in an eighth", Bytes4(3, 3, 12, 8), spread(5, 240)},
        // Late by just under a sixty-fourth: the pattern's first place goes
        // to the time before it, though the late start counts no onset.
        {"a late note and one more in a quarter", Bytes4(2, 2, 24, 8), {0, 637, 750, 1200}, 600},
        // Patterns the beat's notes fit, but only by moving one far: a grace
        // note played just before its note (an eighth, the note half a beat
        // late) and an arpeggio (sixteenths, the last note half a beat late).
        {"a grace note a thirty-second before its note", Bytes4(4, 2, 24, 8), {0, 36, 480, 960}},
        {"an arpeggio spread over a beat", Bytes4(4, 2, 24, 8), {0, 48, 96, 144, 480}},
    };
    for (const OffGrid& c : cases) {
        Track t;
        t.Meta(0, 0x58, c.signature);
        std::vector<std::pair<int, int>> played; // (key, onset tick)
        uint32_t now = 0;
        for (size_t k = 0; k < c.onsets.size(); ++k) {
            const int at = c.onsets[k];
            const int next = k + 1 < c.onsets.size() ? c.onsets[k + 1] : at + c.division;
            t.Event(uint32_t(at) - now, {0x90, uint8_t(60 + k), 100});
            t.Event(uint32_t(next - at), {0x80, uint8_t(60 + k), 0});
            now = uint32_t(next);
            played.emplace_back(int(60 + k), at);
        }
        t.End();
        Imported in = Import(Smf(0, uint16_t(c.division), {t}));
        ASSERT_EQ(in.outcome.result, SongReadResult::kRead) << c.what;
        std::map<int, int64_t> onsets; // key -> onset in song ticks
        int64_t time = 0;
        for (StaffItem* item = in.song->staves[0]->firstItem; item; item = item->GetNext()) {
            if (item->kind == kStaffItemNote && !item->IsTiedBackward())
                for (StaffItem* member = item; member; member = member->GetNextInChord())
                    onsets.emplace(PitchToMidiNote(uint16_t(member->GetPitch())), time);
            if (item->kind == kStaffItemNote || item->kind == kStaffItemRest)
                time += item->GetDurationTicks();
        }
        ASSERT_EQ(onsets.size(), played.size()) << c.what;
        for (const auto& [key, at] : played) {
            ASSERT_TRUE(onsets.count(key)) << c.what << ": key " << key;
            EXPECT_LE(std::abs(onsets[key] - int64_t{at} * kTicksPerQuarter / c.division), kTicksPerQuarter / 8)
                << c.what << ": key " << key;
        }
    }
}

// Meters whose measure holds no whole eighth (3/16, 5/16, 7/16, with a
// sixteenth's click): every note comes in at its onset and the bar lines
// stand at the file's measures (the staff came in without a note, reported
// as read).
TEST_F(MidiImport, MetersOfOddSixteenthsKeepTheirNotesAndMeasures)
{
    struct OddMeter {
        int sixteenths;
        std::vector<int> lengths; // in sixteenths
    };
    const OddMeter meters[] = {
        {3, {2, 1, 1, 1, 1, 3, 2, 1}},
        {5, {2, 1, 2, 1, 1, 1, 2, 3, 2}},
        {7, {2, 2, 3, 4, 3, 1, 1, 2, 2}},
    };
    for (const OddMeter& m : meters) {
        Track t;
        t.Meta(0, 0x58, Bytes4(m.sixteenths, 4, 6, 8));
        std::vector<int> expected;
        int at = 0;
        uint8_t key = 60;
        for (int length : m.lengths) {
            t.Note(0, key++, uint32_t(length * 24));
            expected.push_back(at);
            at += length;
        }
        t.End();
        Imported in = Import(Smf(0, 96, {t}));
        ASSERT_EQ(in.outcome.result, SongReadResult::kRead) << m.sixteenths;
        MeterDefinition meter;
        in.song->staves[0]->GetMeterAt(&meter, 1);
        EXPECT_EQ(meter.numerator, m.sixteenths);
        EXPECT_EQ(meter.denominator, 16);
        std::vector<int> onsets;
        std::vector<int> bars;
        int64_t time = 0;
        for (StaffItem* item = in.song->staves[0]->firstItem; item; item = item->GetNext()) {
            if (item->kind == kStaffItemNote && !item->IsTiedBackward())
                onsets.push_back(int(time * 4 / kTicksPerQuarter));
            if (item->kind == kStaffItemBar)
                bars.push_back(int(time * 4 / kTicksPerQuarter));
            if (item->kind == kStaffItemNote || item->kind == kStaffItemRest)
                time += item->GetDurationTicks();
        }
        EXPECT_EQ(onsets, expected) << m.sixteenths << "/16";
        std::vector<int> measures;
        for (int bar = m.sixteenths; bar < at; bar += m.sixteenths)
            measures.push_back(bar);
        // The last bar line may close the last measure.
        if (bars.size() > measures.size())
            bars.resize(measures.size());
        EXPECT_EQ(bars, measures) << m.sixteenths << "/16";
    }
}

TEST_F(MidiImport, KeySignatures)
{
    struct Case {
        const char* what;
        int sf;
        int mi;
        uint8_t keySignature;
        uint8_t scale;
    } cases[] = {
        {"2 flats minor", -2, 1, 10, 2},
        {"7 sharps", 7, 0, 7, 1},
        {"7 flats", -7, 0, 15, 1},
        {"8 sharps ignored", 8, 0, 0, 1},
        {"8 flats ignored", -8, 0, 0, 1},
        {"mode 2 ignored", 3, 2, 0, 1},
    };
    for (const Case& c : cases) {
        Track t;
        t.Meta(0, 0x59, std::string{char(c.sf), char(c.mi)}).Note(0, 60, 96).End();
        Imported in = Import(Smf(0, 96, {t}));
        ASSERT_EQ(in.outcome.result, SongReadResult::kRead) << c.what;
        EXPECT_EQ(in.song->staves[0]->key.keySignature, c.keySignature) << c.what;
        EXPECT_EQ(in.song->staves[0]->key.scale, c.scale) << c.what;
    }
}

TEST_F(MidiImport, ChannelsCountPastTheDrumChannelAndWrapToOne)
{
    std::vector<Track> tracks;
    for (int i = 0; i < 16; ++i) {
        Track t;
        t.Note(0, 60, 96, uint8_t(i % 9)).End();
        tracks.push_back(t);
    }
    Track drums;
    drums.Note(0, 38, 96, 9).End();
    tracks.push_back(drums);
    Imported in = Import(Smf(1, 96, tracks));
    ASSERT_EQ(in.song->staves.size(), 17u);
    std::vector<int> channels;
    for (Staff* staff : in.song->staves)
        channels.push_back(staff->midiChannel);
    EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 1, 9}));
}

TEST_F(MidiImport, AProgramChangeGivesTheInstrumentAndATrackNameATextAboveTheStaff)
{
    Track t;
    t.Meta(0, 0x03, "Fl\xc3\xbbte").Event(0, {0xC2, 0}).Note(0, 72, 96, 2).End();
    Track latin;
    latin.Meta(0, 0x03, "Fl\xfbte").Event(0, {0xC3, 40}).Note(0, 72, 96, 3).End();
    Imported in = Import(Smf(1, 96, {t, latin}));
    ASSERT_EQ(in.song->staves.size(), 2u);
    EXPECT_EQ(in.song->staves[0]->instrument, 1);
    EXPECT_EQ(in.song->staves[1]->instrument, 41);
    for (Staff* staff : in.song->staves) {
        ASSERT_NE(staff->firstTextItem, nullptr);
        EXPECT_EQ(staff->firstTextItem->text, L"Fl\u00fbte");
        EXPECT_EQ(staff->firstTextItem->yOffsetFromBaseline, 111);
        EXPECT_TRUE(staff->firstTextItem->flags & TextItem::kTextForceFree);
    }
}

// A title track and a lyrics track hold no notes, so their names go to the
// first staff with the melody's own: side by side, none covering another,
// in page view and in panorama.
TEST_F(MidiImport, SeveralNamesOnOneStaffStandSideBySide)
{
    constexpr double kWidth = 60; // each name, as the view measures it here
    bridge.Script("GetWTextSize", Platform::CGSize{kWidth, 14});
    Track title;
    title.Meta(0, 0x03, "A Song With A Long Title").End();
    Track lyrics;
    lyrics.Meta(0, 0x03, "Lyrics").Meta(0, 0x01, "\\La").End();
    Track melody;
    melody.Meta(0, 0x03, "Melody").Note(0, 60, 96).Note(0, 62, 96).End();
    Imported in = Import(Smf(1, 96, {title, lyrics, melody}));
    ASSERT_EQ(in.song->staves.size(), 1u);
    Staff* staff = in.song->staves[0];
    std::vector<TextItem*> names;
    for (StaffItem* item = staff->firstTextItem; item; item = item->GetNext())
        names.push_back(static_cast<TextItem*>(item));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0]->text, L"A Song With A Long Title");
    EXPECT_EQ(names[1]->text, L"Lyrics");
    EXPECT_EQ(names[2]->text, L"Melody");
    auto expectApart = [&](const char* view) {
        for (size_t k = 1; k < names.size(); ++k) {
            const Platform::CGRect before = names[k - 1]->Marks().frameRect;
            EXPECT_GE(names[k]->Marks().frameRect.origin.x, before.origin.x + kWidth) << view << ": name " << k;
            EXPECT_EQ(names[k]->Marks().frameRect.origin.y, before.origin.y) << view << ": name " << k;
            EXPECT_EQ(names[k]->yOffsetFromBaseline, 111) << view;
        }
    };
    expectApart("as read");
    // Laid out as the window does after its first drawing.
    in.song->layout.drawnOnce = 1;
    in.song->RelayoutAll();
    expectApart("page view");
    in.song->SetViewMode(1);
    in.song->RelayoutAll();
    expectApart("panorama");
}

TEST_F(MidiImport, SmpteDivisionCountsFramesTimesTicks)
{
    // 25 frames of 40 ticks: the division word 0xE728 (59176).
    Track t;
    t.Note(0, 60, 1000).Note(0, 62, 1000).End();
    Imported in = Import(Smf(0, 59176, {t}));
    ASSERT_EQ(in.outcome.result, SongReadResult::kRead);
    std::vector<StaffItem*> notes;
    for (StaffItem* item = in.song->staves[0]->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            notes.push_back(item);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1]->beatNumber, 2);
}

TEST_F(MidiImport, FilesWithoutMusicAreRefusedWithTheirReason)
{
    Track silent;
    silent.Meta(0, 0x51, Bytes3(500000)).End();
    Track offsOnly;
    offsOnly.Event(0, {0x80, 60, 0}).End();
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"no header", {'M', 'T', 'r', 'k', 0, 0, 0, 0}},
        {"empty", {}},
        {"format 2", Smf(2, 96, {Scale(96)})},
        {"no track", Smf(1, 96, {}, 0)},
        {"division 0", Smf(0, 0, {Scale(96)})},
        {"smpte of 0 ticks a frame", Smf(0, 0xE700, {Scale(96)})},
        {"no notes", Smf(0, 96, {silent})},
        {"note offs only", Smf(0, 96, {offsOnly})},
        {"track count but no track chunk", Smf(0, 96, {}, 1)},
    };
    for (const Case& c : cases) {
        Imported in = Import(c.data);
        EXPECT_EQ(in.outcome.result, SongReadResult::kFailed) << c.what;
        EXPECT_FALSE(in.outcome.message.empty()) << c.what;
    }
    EXPECT_NE(Import(Smf(2, 96, {Scale(96)})).outcome.message, Import(Smf(0, 96, {silent})).outcome.message);
}

TEST_F(MidiImport, ADamagedTrackIsReadAsFarAsItIsSound)
{
    std::vector<uint8_t> whole = Smf(0, 96, {Scale(96)});
    // The track's length runs past the data: cut the last note's off and the end.
    std::vector<uint8_t> cut(whole.begin(), whole.end() - 6);
    Imported in = Import(cut);
    ASSERT_EQ(in.outcome.result, SongReadResult::kDamaged);
    EXPECT_FALSE(in.outcome.message.empty());
    ASSERT_EQ(in.song->staves.size(), 1u);
    EXPECT_EQ(Onsets(in.song->staves[0]), kScalePitches);

    // Cut inside a note on.
    std::vector<uint8_t> inside(whole.begin(), whole.begin() + 22 + 5);
    Imported short_ = Import(inside);
    EXPECT_EQ(short_.outcome.result, SongReadResult::kDamaged);
    EXPECT_EQ(Onsets(short_.song->staves[0]), (std::vector<int>{180}));
}

TEST_F(MidiImport, ADataByteWithItsTopBitSetEndsTheMessage)
{
    // The note on's velocity byte is a status: the note on is dropped and the
    // byte starts the next message, a note on of key 64.
    Track t;
    t.Event(0, {0x90, 60}).body.insert(t.body.end(), {0x90, 64, 100});
    t.Event(96, {0x80, 64, 0}).Note(0, 67, 96).End();
    Imported in = Import(Smf(0, 96, {t}));
    ASSERT_EQ(in.outcome.result, SongReadResult::kRead);
    EXPECT_EQ(Onsets(in.song->staves[0]), (std::vector<int>{196, 211}));
}

TEST_F(MidiImport, RunningStatusAndSystemMessages)
{
    Track t;
    t.Event(0, {0x90, 60, 100}).Event(96, {62, 100}).Event(0, {60, 0}).Event(96, {64, 100});
    t.Event(0, {0xF0, 2, 0x7E, 0xF7}).Event(96, {0x90, 62, 0}).Event(0, {0xF8}).Event(0, {0x90, 65, 100});
    t.Event(96, {0x80, 65, 0}).End();
    Imported in = Import(Smf(0, 96, {t}));
    ASSERT_EQ(in.outcome.result, SongReadResult::kRead);
    EXPECT_EQ(Onsets(in.song->staves[0]), (std::vector<int>{180, 188, 196, 203}));
}

TEST_F(MidiImport, ANotePastTheLongestScoreEndsItsTrack)
{
    Track t;
    t.Note(0, 60, 96).Note(96 * 40000, 62, 96).End();
    Imported in = Import(Smf(0, 96, {t}));
    ASSERT_EQ(in.outcome.result, SongReadResult::kRead);
    EXPECT_FALSE(in.outcome.message.empty());
    EXPECT_EQ(Onsets(in.song->staves[0]), (std::vector<int>{180}));

    // A late end of track loses nothing and says nothing.
    Track late;
    late.Note(0, 60, 96).Meta(96 * 40000, 0x2F, "");
    Imported quiet = Import(Smf(0, 96, {late}));
    ASSERT_EQ(quiet.outcome.result, SongReadResult::kRead);
    EXPECT_TRUE(quiet.outcome.message.empty());
}

TEST_F(MidiImport, TracksPastTheSixtyFourthAreLeftOutWithAWord)
{
    std::vector<Track> tracks;
    for (int i = 0; i < 66; ++i) {
        Track t;
        t.Note(0, uint8_t(40 + i), 96).End();
        tracks.push_back(t);
    }
    Imported in = Import(Smf(1, 96, tracks));
    ASSERT_EQ(in.outcome.result, SongReadResult::kRead);
    EXPECT_FALSE(in.outcome.message.empty());
    EXPECT_EQ(in.song->staves.size(), 64u);
}

TEST_F(MidiImport, ADivisionOfOneTickInThreeEight)
{
    Track t;
    t.Meta(0, 0x58, Bytes4(3, 3, 12, 8)).Note(0, 60, 1).Note(0, 62, 1).End();
    Imported in = Import(Smf(0, 1, {t}));
    EXPECT_TRUE(in.outcome.HasSong());
}

// ---- the public MIDI test files ------------------------------------------------

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string SuiteFile(const std::string& name) { return TestSupport::TestDataFolder("midi-suite/midi") + "/" + name; }

TEST_F(MidiImport, SuiteScalesGiveTheirNotes)
{
    SKIP_WITHOUT_TESTDATA("midi-suite/midi");
    for (const char* name : {"test-c-major-scale.mid", "test-corrupt-file-extra-byte.mid",
                             "test-corrupt-file-missing-byte.mid", "test-non-midi-track.mid"}) {
        Imported in = Import(ReadFile(SuiteFile(name)));
        ASSERT_TRUE(in.outcome.HasSong()) << name;
        ASSERT_FALSE(in.song->staves.empty()) << name;
        EXPECT_EQ(Onsets(in.song->staves[0]), kScalePitches) << name;
        // The same file in a RIFF wrapper.
        Imported wrapped = Import(Riff(ReadFile(SuiteFile(name))));
        ASSERT_TRUE(wrapped.outcome.HasSong()) << name;
        EXPECT_EQ(Onsets(wrapped.song->staves[0]), kScalePitches) << name;
    }
}

// midicsv as the independent reader: each note on with a velocity, by key
// and onset tick, against the importer's notes in order.
std::vector<int> MidicsvKeys(const std::string& path)
{
    TestSupport::ToolRun run = TestSupport::RunTool("midicsv '" + path + "'");
    std::vector<int> keys;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        std::string field;
        while (std::getline(in, field, ','))
            fields.push_back(field.substr(field.find_first_not_of(' ')));
        if (fields.size() >= 6 && fields[2] == "Note_on_c" && std::stoi(fields[5]) > 0)
            keys.push_back(std::stoi(fields[4]));
    }
    return keys;
}

// Every file imports, or is refused with a message when it is no MIDI file,
// a pattern file (format 2) or holds no note that midicsv reads either.
TEST_F(MidiImport, EverySuiteFileImportsOrGivesItsMessage)
{
    SKIP_WITHOUT_TESTDATA("midi-suite/midi");
    const bool withMidicsv = TestSupport::HasTool("midicsv");
    for (const auto& entry : std::filesystem::directory_iterator(TestSupport::TestDataFolder("midi-suite/midi"))) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".mid")
            continue;
        Imported in = Import(ReadFile(entry.path().string()));
        EXPECT_TRUE(in.outcome.HasSong() || !in.outcome.message.empty()) << name;
        const bool refused = name == "test-not-a-midi-file.mid" || name == "test-empty-file.mid" ||
                             name == "test-empty.mid" || name == "test-2-tracks-type-2.mid";
        if (refused) {
            EXPECT_EQ(in.outcome.result, SongReadResult::kFailed) << name;
        } else if (withMidicsv && name != "test-non-midi-track.mid") {
            EXPECT_EQ(in.outcome.HasSong(), !MidicsvKeys(entry.path().string()).empty()) << name;
        }
    }
}

// Files whose notes follow one another: the same notes, in order.
TEST_F(MidiImport, NotesAgreeWithMidicsv)
{
    SKIP_WITHOUT_TESTDATA("midi-suite/midi");
    if (!TestSupport::HasTool("midicsv"))
        GTEST_SKIP() << "midicsv is not installed";
    for (const char* name : {"test-running-status-metaevent.mid", "test-running-status-sysex.mid",
                             "test-vlq-2-byte.mid", "test-vlq-3-byte.mid", "test-vlq-4-byte.mid",
                             "test-illegal-message-all.mid", "test-illegal-message-f1-xx.mid",
                             "test-illegal-message-f2-xx-xx.mid", "test-illegal-message-f3-xx.mid",
                             "test-illegal-message-fe.mid", "test-corrupt-file-extra-byte.mid",
                             "test-corrupt-file-missing-byte.mid"}) {
        const std::vector<int> keys = MidicsvKeys(SuiteFile(name));
        Imported in = Import(ReadFile(SuiteFile(name)));
        ASSERT_TRUE(in.outcome.HasSong()) << name;
        std::vector<int> midiKeys;
        for (StaffItem* item = in.song->staves[0]->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote && !item->IsTiedBackward())
                midiKeys.push_back(PitchToMidiNote(uint16_t(item->GetPitch())));
        EXPECT_EQ(midiKeys, keys) << name;
    }
}

// Notation programs write a pickup as a first measure in a meter of its own
// (3/8 before 4/4). The bar lines then fall where the file's measures end:
// the first after the pickup, which starts as far into its beat as it is
// short of whole beats behind a hidden rest, the others a measure apart,
// in every staff, the ones that enter after the pickup too.
TEST_F(MidiImport, APickupMeasureEndsWhereTheFilesFirstMeasureEnds)
{
    struct Case {
        const char* name;
        std::string first;   // the time signature at the start
        std::string kept;    // the one after the first measure
        int pickupEighths;   // the first measure, in eighths
        int measureEighths;  // the kept meter's measure
        int hiddenEighths;   // the hidden rest before the pickup
    };
    const Case cases[] = {
        {"three eighths before 4/4", Bytes4(3, 3, 12, 8), Bytes4(4, 2, 24, 8), 3, 8, 1},
        {"a quarter before 3/4", Bytes4(1, 2, 24, 8), Bytes4(3, 2, 24, 8), 2, 6, 0},
        {"an eighth before 6/8", Bytes4(1, 3, 12, 8), Bytes4(6, 3, 36, 8), 1, 6, 2},
    };
    constexpr uint32_t kEighth = 48; // at 96 ticks a quarter
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track conductor;
        conductor.Meta(0, 0x58, c.first).Meta(uint32_t(c.pickupEighths) * kEighth, 0x58, c.kept).End();
        // The tune: eighths through the pickup, then a note a measure for two measures.
        Track tune;
        uint8_t key = 60;
        for (int k = 0; k < c.pickupEighths; ++k)
            tune.Note(0, key++, kEighth);
        tune.Note(0, 72, uint32_t(c.measureEighths) * kEighth).Note(0, 74, uint32_t(c.measureEighths) * kEighth).End();
        // The bass enters after the pickup.
        Track bass;
        bass.Note(uint32_t(c.pickupEighths) * kEighth, 48, uint32_t(c.measureEighths) * kEighth)
            .Note(0, 50, uint32_t(c.measureEighths) * kEighth)
            .End();
        Imported in = Import(Smf(1, 96, {conductor, tune, bass}));
        ASSERT_EQ(in.outcome.result, SongReadResult::kRead);
        ASSERT_EQ(in.song->staves.size(), 2u);
        // Each staff: its items from its first bar line on, in eighths;
        // "n" a note struck, "r" a rest shown, "h" a hidden rest, "|" a bar line.
        std::vector<std::string> expected(2);
        const int p = c.pickupEighths;
        const int m = c.measureEighths;
        if (c.hiddenEighths > 0)
            expected[0] = expected[1] = "h" + std::to_string(-p - c.hiddenEighths) + " ";
        for (int k = 0; k < p; ++k)
            expected[0] += "n" + std::to_string(k - p) + " ";
        expected[1] += "r" + std::to_string(-p) + " ";
        for (std::string* staff : {&expected[0], &expected[1]})
            *staff += "|0 n0 |" + std::to_string(m) + " n" + std::to_string(m) + " |" + std::to_string(2 * m) + " ";
        for (size_t s = 0; s < 2; ++s) {
            Staff* staff = in.song->staves[s];
            int64_t firstBar = -1;
            for (StaffItem* item = staff->firstItem; item && firstBar < 0; item = item->GetNext())
                if (item->kind == kStaffItemBar)
                    firstBar = item->GetTime();
            ASSERT_GE(firstBar, 0) << "staff " << s;
            std::string got;
            bool restBefore = false;
            for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
                const int64_t eighths = (item->GetTime() - firstBar) * 2 / kTicksPerQuarter;
                const bool rest = item->kind == kStaffItemRest;
                // Rests in a row count as one: how the silence is written is the transcription's.
                if (rest && !(item->flags & kItemHidden) && restBefore)
                    continue;
                restBefore = rest && !(item->flags & kItemHidden);
                if (item->kind == kStaffItemNote && !item->IsTiedBackward())
                    got += "n" + std::to_string(eighths) + " ";
                else if (rest)
                    got += std::string((item->flags & kItemHidden) ? "h" : "r") + std::to_string(eighths) + " ";
                else if (item->kind == kStaffItemBar)
                    got += "|" + std::to_string(eighths) + " ";
            }
            EXPECT_EQ(got, expected[s]) << "staff " << s;
        }
    }
}

} // namespace

namespace {

// One track in 4/4 of `measures` measures of sixteenths up and down the C
// major scale from middle C: three notes of each beat stand inside it.
std::vector<uint8_t> SixteenthsTrack(int measures)
{
    constexpr uint16_t kDivision = 480;
    Track t;
    t.Meta(0, 0x51, Bytes3(500000)).Meta(0, 0x58, Bytes4(4, 2, 24, 8));
    static const uint8_t kKeys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int k = 0; k < 16 * measures; ++k)
        t.Note(0, kKeys[k % 8], kDivision / 4);
    return Smf(0, kDivision, {t.End()});
}

} // namespace

// Every note of one long track is kept in its order, and the import takes
// time that grows with the track's length: before its bar lines were made,
// each note inside a beat looked for the next bar line to the staff's end.
TEST_F(MidiImport, OneLongTrackOfNotesInsideBeatsImportsInTimeThatGrowsWithItsLength)
{
    {
        const Imported imported = Import(SixteenthsTrack(40));
        ASSERT_TRUE(imported.outcome.HasSong());
        ASSERT_EQ(imported.song->staves.size(), 1u);
        const std::vector<int> pitches = Onsets(imported.song->staves[0]);
        ASSERT_EQ(pitches.size(), 16u * 40);
        for (size_t k = 0; k < pitches.size(); ++k)
            ASSERT_EQ(pitches[k], kScalePitches[k % 8]) << "note " << k;
        int bars = 0;
        for (StaffItem* item = imported.song->staves[0]->firstItem; item; item = item->GetNext())
            bars += item->kind == kStaffItemBar;
        EXPECT_GE(bars, 40) << "a bar line after each measure";
    }
    // 2,000 and 8,000 measures: 32,000 beats, within the longest score.
    const auto seconds = [](int measures) {
        const std::vector<uint8_t> file = SixteenthsTrack(measures);
        Song song;
        song.layout.onScreen = 0;
        const auto began = std::chrono::steady_clock::now();
        const SongReadOutcome outcome = ImportMIDIData(song, file);
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - began;
        EXPECT_TRUE(outcome.HasSong());
        return taken.count();
    };
    const auto [small, large] = TestSupport::SecondsAtNAndFourN(2000, seconds);
    EXPECT_LE(large, 8 * small) << "2000 measures took " << small << " s, 8000 measures " << large << " s";
}
