// ABC tunes made into songs: header fields, keys, meters, lengths, bar lines,
// chords, voices and the rest of the notation's subset.

#include "files/import/ABCImport.h"
#include "files/export/MusicXMLExport.h"
#include "files/import/MusicXMLImport.h"
#include "files/song/SongFileReader.h"
#include "files/song/SongFileWriter.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "core/music/Pitch.h"
#include "tests/files/import/NoteList.h"
#include "tests/support/LinearGrowth.h"
#include "tests/support/MusicXMLSchema.h"
#include "tests/support/TestPaths.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// A tune and the notes it plays, by onset in quarters from its first note.
struct PlayedTune {
    const char* name;
    const char* tune;
    const char* played;
};

struct AbcImport : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    std::unique_ptr<Song> song;
    SongReadOutcome outcome;

    Song& Import(const std::string& text)
    {
        song = std::make_unique<Song>();
        outcome = ImportABCFile(*song, std::vector<uint8_t>(text.begin(), text.end()));
        return *song;
    }
    Staff* StaffAt(size_t i) { return i < song->staves.size() ? song->staves[i] : nullptr; }

    // The staff's items: "p<pitch>:<64ths>" for notes ("+<pitch>" for each
    // further chord member), "r:<64ths>" for rests, "b<code>" for bar lines,
    // "d<code>" for performance directions, "k" for key signatures after the music has begun.
    // Hidden items (the rest that starts a pickup inside its beat, a mark
    // that only closes an ending) are left out.
    static std::string Items(Staff* staff)
    {
        std::string out;
        bool started = false; // the leading clef, key and meter are the staff's own
        for (StaffItem* item = staff ? staff->firstItem : nullptr; item; item = item->GetNext()) {
            if (!started && IsSignatureKind(item->kind))
                continue;
            if (item->flags & kItemHidden)
                continue;
            started = true;
            std::string token;
            switch (item->kind) {
            case kStaffItemNote: {
                token = std::to_string(item->GetPitch()) + ":" + std::to_string(item->GetDurationTicks() / 945);
                for (StaffItem* member = item->GetNextInChord(); member; member = member->GetNextInChord())
                    token += "+" + std::to_string(member->GetPitch());
                break;
            }
            case kStaffItemRest:
                token = "r:" + std::to_string(item->GetDurationTicks() / 945);
                break;
            case kStaffItemBar:
                token = "b" + std::to_string(item->itemCode);
                break;
            case kStaffItemPerformanceDirection:
                token = "d" + std::to_string(item->itemCode);
                break;
            case kStaffItemKeySignature:
                token = "k";
                break;
            default:
                continue;
            }
            out += (out.empty() ? "" : " ") + token;
        }
        return out;
    }
};

TEST_F(AbcImport, ATuneWithItsHeader)
{
    Song& s = Import("X:1\nT:Air\nM:6/8\nL:1/8\nK:G\nGAB c2d|\n");
    ASSERT_EQ(outcome.result, SongReadResult::kRead);
    ASSERT_EQ(s.staves.size(), 1u);
    Staff* staff = StaffAt(0);
    EXPECT_EQ(staff->key.keySignature, 1);
    EXPECT_EQ(staff->key.scale, 1);
    MeterDefinition meter;
    staff->GetMeterAt(&meter, 1);
    EXPECT_EQ(meter, (MeterDefinition{6, 8, 2, 24}));
    EXPECT_EQ(s.title, L"Air");
    ASSERT_NE(staff->firstTextItem, nullptr);
    EXPECT_EQ(staff->firstTextItem->text, L"Air");
    EXPECT_EQ(staff->firstTextItem->fontSize, 24);
    EXPECT_TRUE(staff->firstTextItem->flags & TextItem::kTextCentred);
    EXPECT_EQ(Items(staff), "211:8 219:8 227:8 234:16 242:8 b162");
    EXPECT_EQ(s.layout.viewMode, 2);
}

TEST_F(AbcImport, Keys)
{
    struct Case {
        const char* field;
        uint8_t scale;
        uint8_t keySignature;
    } cases[] = {
        {"K:Am", 2, 0},       {"K:Ador", 9, 1},  {"K:A minor", 2, 0}, {"K:Bb", 1, 10},  {"K:F#", 1, 6},
        {"K:Em", 2, 1},       {"K:DMix", 12, 1},  {"K:Dmin", 2, 9},   {"K:Eb", 1, 11},  {"K:C", 1, 0},
        // Modes by their first three letters in any case.
        {"K:A mixolydian", 12, 2}, {"K:EDOR", 9, 2}, {"K:G clef=bass", 1, 1},
    };
    for (const Case& c : cases) {
        Import(std::string("X:1\n") + c.field + "\nC|\n");
        EXPECT_EQ(StaffAt(0)->key.scale, c.scale) << c.field;
        EXPECT_EQ(StaffAt(0)->key.keySignature, c.keySignature) << c.field;
    }
    // A later K: field line: C major again, and a key signature in the music.
    Import("X:1\nK:Am\nA|\nK:C\nc|\n");
    EXPECT_EQ(StaffAt(0)->key.scale, 1);
    EXPECT_EQ(Items(StaffAt(0)), "219:8 b162 k 234:8 b162");
    // An inline key goes on with the rest of its line as music.
    Import("X:1\nK:C\nC [K:D] F|\n");
    EXPECT_EQ(Items(StaffAt(0)), "180:8 k 204:8 b162");
}

TEST_F(AbcImport, NoteLengths)
{
    struct Case {
        const char* notes;
        const char* items;
    } cases[] = {
        {"A2", "219:16"},     {"A3", "219:24"},  {"A4", "219:32"},  {"A6", "219:48"},  {"A8", "219:64"},
        {"A/", "219:4"},      {"A//", "219:2"},  {"A3/2", "219:12"}, {"A/2", "219:4"},  {"A>B", "219:12 227:4"},
        {"A<B", "219:4 227:12"}, {"A2<B2", "219:8 227:24"}, {"z<A", "r:4 219:12"}, {"z2", "r:16"},
        {"A////", "219:2"},   {"A3/", "219:12"},
        // Lengths no one value holds: tied values that last them, each the
        // longest that ends on a beat.
        {"A5", "219:32 219:8"}, {"A7", "219:48 219:8"}, {"A12", "219:96"}, {"A16", "219:128"},
        {"z5", "r:32 r:8"}, {"A/8", "219:1"}, {"A10/4", "219:16 219:4"}, {"B A5", "227:8 219:24 219:16"},
    };
    for (const Case& c : cases) {
        Import(std::string("X:1\nL:1/8\nK:C\n") + c.notes + "\n");
        EXPECT_EQ(Items(StaffAt(0)), c.items) << c.notes;
    }
    // In 6/8 from a beat, and from inside one.
    Import("X:1\nM:6/8\nL:1/8\nK:C\nA5 B|B A5|\n");
    EXPECT_EQ(Items(StaffAt(0)), "219:24 219:16 227:8 b162 227:8 219:16 219:24 b162");
    // Each tied piece holds the next; a tie written after the note goes on from its last piece.
    Import("X:1\nL:1/8\nK:C\nA5- A B\n");
    std::string tiedBack;
    for (StaffItem* item = StaffAt(0)->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            tiedBack += item->IsTiedBackward() ? 't' : '-';
    EXPECT_EQ(tiedBack, "-tt-");
    // Lengths stop at the sixty-fourth.
    Import("X:1\nL:1/64\nK:C\nA/ A>B//\n");
    EXPECT_EQ(Items(StaffAt(0)), "219:1 219:1 227:1");
    // Without L: a meter below 3/4 counts in sixteenths, others in eighths.
    Import("X:1\nM:2/4\nK:C\nAB\n");
    EXPECT_EQ(Items(StaffAt(0)), "219:4 227:4");
    Import("X:1\nM:3/4\nK:C\nAB\n");
    EXPECT_EQ(Items(StaffAt(0)), "219:8 227:8");
}

TEST_F(AbcImport, AccidentalsLastTheirMeasure)
{
    Import("X:1\nK:C\n^F F | F =F|\n");
    EXPECT_EQ(Items(StaffAt(0)), "204:8 204:8 b162 203:8 203:8 b162");
    Import("X:1\nK:G\nF =F|\n");
    EXPECT_EQ(Items(StaffAt(0)), "204:8 203:8 b162");
    Import("X:1\nK:C\n_B __B ^^C|\n");
    EXPECT_EQ(Items(StaffAt(0)), "226:8 225:8 182:8 b162");
    // A note tied over the bar line keeps its sharp; the next F of the
    // measure is natural again, and a tie to another accidental is none.
    Import("X:1\nK:C\n^F-|F F ^F-|=F|\n");
    EXPECT_EQ(Items(StaffAt(0)), "204:8 b162 204:8 203:8 204:8 b162 203:8 b162");
    std::string tiedBack;
    for (StaffItem* item = StaffAt(0)->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            tiedBack += item->IsTiedBackward() ? 't' : '-';
    EXPECT_EQ(tiedBack, "-t---");
}

TEST_F(AbcImport, OctaveMarks)
{
    Import("X:1\nK:C\nc' C, b''\n");
    EXPECT_EQ(Items(StaffAt(0)), "288:8 126:8 335:8");
}

TEST_F(AbcImport, BarLinesAndRepeats)
{
    struct Case {
        const char* notes;
        const char* items;
    } cases[] = {
        {"A|B", "219:8 b162 227:8"},
        {"A||B", "219:8 b169 227:8"},
        {"A|]", "219:8 b164"},
        {"A:||:B", "219:8 b170 227:8"},
        {"A::B", "219:8 b170 227:8"},
        {"A:|:B", "219:8 b170 227:8"}, // ":|:" ends one section and starts the next
        {"A:|B", "219:8 b166 227:8"},
        {"|:A:|", "b165 219:8 b166"},
        {"A|1B:|2c|]", "219:8 b162 d156 227:8 b166 d157 234:8 b164"},
        {"A|[1B:|[2c|]", "219:8 b162 d156 227:8 b166 d157 234:8 b164"},
        {"A:|B", "219:8 b166 227:8"},
    };
    for (const Case& c : cases) {
        Import(std::string("X:1\nK:C\n") + c.notes + "\n");
        EXPECT_EQ(Items(StaffAt(0)), c.items) << c.notes;
    }
}

TEST_F(AbcImport, Chords)
{
    Import("X:1\nL:1/8\nK:C\n[CEG]2 A\n");
    EXPECT_EQ(Items(StaffAt(0)), "180:16+196+211 219:8");
    Import("X:1\nK:C\n[CEGcegc'e'a]\n");
    EXPECT_EQ(Items(StaffAt(0)), "180:8+196+211+234+250+265+288+304 273:8");
    Import("X:1\nK:C\n[^FA]\n");
    EXPECT_EQ(Items(StaffAt(0)), "204:8+219");
}

TEST_F(AbcImport, ChordSymbolsStandAtTheBeatOfTheirNote)
{
    Song& s = Import("X:1\nM:4/4\nL:1/4\nK:C\nC \"Am7\"A \"G\"z B|\n");
    ASSERT_NE(s.chords.firstChord, nullptr);
    EXPECT_EQ(s.chords.firstChord->GetBeat(), 2);
    ASSERT_NE(s.chords.firstChord->next, nullptr);
    EXPECT_EQ(s.chords.firstChord->next->GetBeat(), 3);
    EXPECT_EQ(s.chords.firstChord->next->next, nullptr);
    // The song holds one a beat: of two in one beat, the first.
    Song& halves = Import("X:1\nM:4/4\nL:1/8\nK:C\n\"C\"c\"F\"d \"G7\"e2 z4|\n");
    std::string beats;
    for (ChordObject* chord = halves.chords.firstChord; chord; chord = chord->next)
        beats += std::to_string(chord->GetBeat()) + chord->GetDisplayName() + " ";
    EXPECT_EQ(beats, "1C 2G7 ");
}

// A symbol the song has no beat for is named in the import's message, with
// the notes past the longest score when both are left out.
TEST_F(AbcImport, ChordSymbolsSharingABeatAreLeftOutWithAWord)
{
    const std::wstring shared = L"Chord symbols that share a beat with an earlier one were left out.";
    const std::wstring tooLong = L"This tune runs past the longest score: the notes past it were left out.";
    struct Case {
        const char* name;
        const char* tune;
        std::wstring message;
        const char* symbols; // beat and name of each symbol kept
    };
    const Case cases[] = {
        {"one a beat", "X:1\nM:4/4\nL:1/8\nK:C\n\"C\"c2\"F\"d2 \"G7\"e2 z2|\n", L"", "1C 2F 3G7 "},
        {"two in a beat", "X:1\nM:4/4\nL:1/8\nK:C\n\"C\"c\"F\"d e2 z4|\n", shared, "1C "},
        {"two in a beat, in two voices", "X:1\nM:4/4\nL:1/4\nK:C\nV:1\n\"C\"c4|\nV:2\n\"Am\"A,4|\n", shared, "1C "},
        {"past the longest score", "X:1\nK:C\n\"C\"c2 Z9999|C D|\n", tooLong, "1C "},
        {"both", "X:1\nK:C\n\"C\"c\"F\"d Z9999|C D|\n", tooLong + L" " + shared, "1C "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song& s = Import(c.tune);
        EXPECT_EQ(outcome.result, SongReadResult::kRead);
        EXPECT_EQ(outcome.message, c.message);
        std::string symbols;
        for (ChordObject* chord = s.chords.firstChord; chord; chord = chord->next)
            symbols += std::to_string(chord->GetBeat()) + chord->GetDisplayName() + " ";
        EXPECT_EQ(symbols, c.symbols);
    }
}

// "Zn" is n measures of rest, each a rest of its measure between bar lines.
TEST_F(AbcImport, MultiMeasureRests)
{
    struct Case {
        const char* notes;
        int measures;
    } cases[] = {{"Z4", 4}, {"Z", 1}, {"Z10", 10}, {"Z0", 1}, {"Z12345", 1234}};
    for (const Case& c : cases) {
        Import(std::string("X:1\nK:C\n") + c.notes + "|C\n");
        std::string words;
        for (StaffItem* item = StaffAt(0)->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemRest)
                words += (item->flags & kItemRestState) && item->GetRestMeasureCount() == 0 ? "R" : "?";
            else if (item->kind == kStaffItemBar)
                words += "|";
        std::string expected;
        for (int m = 0; m < c.measures; ++m)
            expected += m == 0 ? "R" : "|R";
        EXPECT_EQ(words, expected + "|") << c.notes;
    }
    // Each lasts its measure in any meter (onsets in quarters from the first
    // note, by hand), and keeps it in a song file.
    Import("X:1\nM:3/4\nL:1/4\nK:C\nC D E|Z|F G A|Z3|B3|]\n");
    const std::string played = NoteList::Canonical("C4@0 D4@1 E4@2 F4@6 G4@7 A4@8 B4@18");
    EXPECT_EQ(NoteList::PlayedOf(*song, bridge), played);
    Song reopened;
    ASSERT_TRUE(ReadSongFile(reopened, WriteSongFile(*song), nullptr).HasSong());
    EXPECT_EQ(NoteList::PlayedOf(reopened, bridge), played) << "saved and opened";
    Import("X:1\nM:4/4\nL:1/8\nK:C\nz2 C2 z4|Z2|c8|]\n");
    EXPECT_EQ(NoteList::PlayedOf(*song, bridge), NoteList::Canonical("C4@0 C5@11"));
}

TEST_F(AbcImport, TitlesAndHeaderTexts)
{
    Song& s = Import("X:1\nT:First\nT:Second\nA:Ann\nA:Bo\nC:Carl\nH:Long ago\nN:Note\nK:C\nC\n");
    EXPECT_EQ(s.title, L"First");
    std::vector<std::wstring> texts;
    for (TextItem* t = StaffAt(0)->firstTextItem; t; t = static_cast<TextItem*>(t->next))
        texts.push_back(t->text);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"First", L"Alternate title:Second", L"History:Long ago",
                                                L"Notes:Note", L"Author:AnnAuthor:Bo", L"Composer:Carl"}));
}

TEST_F(AbcImport, Tempo)
{
    struct Case {
        const char* field;
        int period;
    } cases[] = {
        {"Q:1/4=120", 500},  {"Q:1/8=120", 1000}, {"Q:120", 600},
        {"Q:1/2=60", 500},  {"Q:1/8=1", 32767},  {"Q:1/1=60", 250},  {"Q:\"Allegro\" 1/4=120", 500},
        {"Q:1/16=240", 1000},
        // A dotted beat, as compound meters count: 60 dotted quarters a
        // minute are 90 quarters (abc2midi writes 666,666 microseconds).
        {"Q:3/8=60", 666},   {"Q:3/8=80", 500},   {"Q:3/4=40", 500},
    };
    for (const Case& c : cases) {
        Song& s = Import(std::string("X:1\n") + c.field + "\nK:C\nC\n");
        EXPECT_EQ(s.playback.tempoPeriod, c.period) << c.field;
    }
}

TEST_F(AbcImport, Meters)
{
    struct Case {
        const char* field;
        MeterDefinition meter;
    } cases[] = {
        {"M:C", {4, 4, 4, 16}},  {"M:C|", {2, 2, 2, 32}}, {"M:8/8", {4, 4, 4, 16}},
        {"M:3/8", {3, 8, 1, 24}}, {"M:12/8", {12, 8, 4, 24}}, {"M:9/16", {9, 16, 3, 12}},
    };
    for (const Case& c : cases) {
        Import(std::string("X:1\n") + c.field + "\nK:C\nC\n");
        MeterDefinition meter;
        StaffAt(0)->GetMeterAt(&meter, 1);
        EXPECT_EQ(meter, c.meter) << c.field;
    }
    Import("X:1\nK:C\n[M:3/4]abc\n");
    MeterDefinition meter;
    StaffAt(0)->GetMeterAt(&meter, 1);
    EXPECT_EQ(meter, (MeterDefinition{3, 4, 3, 16}));
    EXPECT_EQ(Items(StaffAt(0)), "273:8 281:8 234:8");
}

TEST_F(AbcImport, VoicesGoToTheirOwnStaves)
{
    // The usual layout: each voice's sections in turn. A voice named again
    // goes back to its staff.
    Song& s = Import("X:1\nK:C\nV:1\nC D|\nV:2 clef=bass\nC, D,|\nV:1\nE F|\nV:2\nE, F,|\n");
    ASSERT_EQ(s.staves.size(), 2u);
    EXPECT_EQ(Items(StaffAt(0)), "180:8 188:8 b162 196:8 203:8 b162");
    EXPECT_EQ(Items(StaffAt(1)), "126:8 134:8 b162 142:8 149:8 b162");
    EXPECT_EQ(StaffAt(1)->clef, (ClefDefinition{2, 2}));
    // Inline voice fields switch too.
    Import("X:1\nK:C\n[V:1] C [V:2] D [V:1] E\n");
    EXPECT_EQ(Items(StaffAt(0)), "180:8 196:8");
    EXPECT_EQ(Items(StaffAt(1)), "188:8");
    // A tie never joins two staves.
    Import("X:1\nK:C\nV:1\nC-\nV:2\nC\nV:1\nC\n");
    EXPECT_FALSE(StaffAt(1)->FirstNote()->IsTiedBackward());
    EXPECT_TRUE(StaffAt(0)->FirstNote()->IsTiedForward());
    EXPECT_TRUE(StaffAt(0)->FirstNote()->GetNextNote()->IsTiedBackward());
    // Each voice keeps its own time: voice 2's chord symbol is at its own beat.
    Song& timed = Import("X:1\nL:1/4\nK:C\nV:1\nC D E F|\nV:2\n\"G\"C D|\n");
    ASSERT_NE(timed.chords.firstChord, nullptr);
    EXPECT_EQ(timed.chords.firstChord->GetBeat(), 1);
}

TEST_F(AbcImport, MiddleRaisesTheNotes)
{
    Import("X:1\nV:1 clef=treble middle=c\nK:C\nC\n");
    EXPECT_EQ(Items(StaffAt(0)), "234:8");
}

TEST_F(AbcImport, LineEndsAlike)
{
    for (const char* end : {"\n", "\r", "\r\n"}) {
        std::string text = std::string("X:1") + end + "T:Air" + end + "K:D" + end + "DEF|" + end;
        Song& s = Import(text);
        EXPECT_EQ(s.title, L"Air");
        EXPECT_EQ(Items(StaffAt(0)), "188:8 196:8 204:8 b162");
    }
}

TEST_F(AbcImport, DecorationsAndSlurs)
{
    // A fermata follows its note: a symbol hangs on the item before it.
    Import("X:1\nK:C\n!trill!A +accent+B !fermata!c +fermata+d\n");
    EXPECT_EQ(Items(StaffAt(0)), "219:8 227:8 234:8 d138 242:8 d138");
    Import("X:1\nK:C\nB !fermata!A !fermata!z\n");
    EXPECT_EQ(Items(StaffAt(0)), "227:8 219:8 d138 r:8 d138");
    Import("X:1\nK:C\n(_B c)\n");
    StaffItem* first = StaffAt(0)->FirstNote();
    EXPECT_EQ(first->GetPitch(), 226);
    EXPECT_TRUE(first->flags & kItemSlurStart);
    EXPECT_TRUE(first->GetNextNote()->flags & kItemSlurEnd);
}

TEST_F(AbcImport, InvisibleRestsTakeTheirTime)
{
    Import("X:1\nL:1/4\nK:C\nx C\n");
    EXPECT_EQ(Items(StaffAt(0)), "r:16 180:16");
}

TEST_F(AbcImport, OnlyTheFirstTuneIsRead)
{
    Song& s = Import("X:1\nT:One\nK:C\nC\n\nX:2\nT:Two\nK:C\nD\n");
    EXPECT_EQ(s.title, L"One");
    EXPECT_EQ(Items(StaffAt(0)), "180:8");
}

// Each line's syllables, "text@onset" in quarters by the note each stands
// under; a no-break space shows as "~".
std::string SyllablesOfLine(Song& song, Staff& staff, int line)
{
    std::string out;
    for (StaffItem* item = staff.firstTextItem; item; item = item->GetNext()) {
        auto* text = static_cast<TextItem*>(item);
        if (text->line != line || !text->anchorNote)
            continue;
        std::string word;
        for (wchar_t c : text->text)
            word += c == L'\u00A0' ? '~' : c < 128 ? static_cast<char>(c) : '?';
        out += (out.empty() ? "" : " ") + word + "@" + NoteList::Quarters(NoteList::OnsetOf(song, text->anchorNote));
    }
    return out;
}

// The syllables abc2midi puts in its file, in the same form: each lyric
// event at the note it starts with, its hyphen left out, blanks dropped.
std::string Abc2MidiSyllables(const std::string& tune)
{
    const TestSupport::TemporaryFolder temporary("abc2midi");
    const std::string& folder = temporary.Path();
    {
        std::ofstream out(folder + "tune.abc", std::ios::binary);
        out << tune;
    }
    TestSupport::RunTool("abc2midi '" + folder + "tune.abc' -o '" + folder + "tune.mid' -NGUI -NFER -silent");
    const TestSupport::ToolRun run = TestSupport::RunTool("midicsv '" + folder + "tune.mid'");
    std::istringstream lines(run.output);
    std::string line;
    std::string out;
    while (std::getline(lines, line)) {
        const size_t kind = line.find(", Text_t, \"");
        if (kind == std::string::npos || line.compare(0, 2, "1,") == 0)
            continue;
        const int64_t tick = std::stoll(line.substr(line.find(',') + 1));
        std::string word = line.substr(kind + 11);
        word = word.substr(0, word.rfind('"'));
        if (word == "notes/lyric track")
            continue;
        while (!word.empty() && (word[0] == '/' || word[0] == '\\' || word[0] == ' '))
            word.erase(0, 1);
        if (word.empty())
            continue;
        std::replace(word.begin(), word.end(), ' ', '~');
        out += (out.empty() ? "" : " ") + word + "@" + NoteList::Quarters(tick * 16 / 480 * kTicksPerQuarter / 16);
    }
    return out;
}

// Each syllable stands under the note ABC gives it: "_" holds one for a
// note, "*" and a lone "-" skip one, "|" goes on at the next bar, "~" joins
// words on one note; a slurred note takes its own.
TEST_F(AbcImport, LyricSyllablesStandUnderTheirNotes)
{
    const struct {
        const char* music;
        const char* words;
        const char* placed; // by hand
    } cases[] = {
        {"C D E F|G A B c|]", "one two three", "one@0 two@1 three@2"},
        {"C D E F|G A B c|]", "a_ b c", "a@0 b@2 c@3"},
        {"C D E F|G A B c|]", "a * b c", "a@0 b@2 c@3"},
        {"C D E F|G A B c|]", "Hel-lo wor-ld", "Hel-@0 lo@1 wor-@2 ld@3"},
        {"C D E F|G A B c|]", "a -- b c", "a@0 b@3 c@4"},
        {"C D E F|G A B c|d e f g|]", "a b | c | d", "a@0 b@1 c@4 d@8"},
        {"C D E F|G A B c|]", "a b c d | e", "a@0 b@1 c@2 d@3 e@4"},
        {"C D E F|G A B c|]", "a~b   c", "a~b@0 c@1"},
        {"(C D) E F-|F G A B|]", "a b c d_ e f g", "a@0 b@1 c@2 d@3 e@5 f@6 g@7"},
    };
    for (const auto& c : cases) {
        const std::string tune = std::string("X:1\nM:4/4\nL:1/4\nK:C\n") + c.music + "\nw:" + c.words + "\n";
        SCOPED_TRACE(tune);
        Import(tune);
        EXPECT_EQ(SyllablesOfLine(*song, *StaffAt(0), 1), c.placed);
        if (TestSupport::HasTool("abc2midi") && TestSupport::HasTool("midicsv")) {
            std::string unhyphened = c.placed;
            unhyphened.erase(std::remove(unhyphened.begin(), unhyphened.end(), '-'), unhyphened.end());
            EXPECT_EQ(Abc2MidiSyllables(tune), unhyphened) << "abc2midi";
        }
    }
    // The syllables stay where they stand in a saved song and through an
    // export and an import.
    Import("X:1\nM:4/4\nL:1/4\nK:C\n(C D) E F-|F G A B|]\nw:a b c d_ e f g\n");
    Song reopened;
    ASSERT_TRUE(ReadSongFile(reopened, WriteSongFile(*song), nullptr).HasSong());
    EXPECT_EQ(SyllablesOfLine(reopened, *reopened.staves[0], 1), "a@0 b@1 c@2 d@3 e@5 f@6 g@7");
    Song back;
    ASSERT_TRUE(ImportMusicXMLFile(back, ExportMusicXMLFile(*song)).HasSong());
    EXPECT_EQ(SyllablesOfLine(back, *back.staves[0], 1), "a@0 b@1 c@2 d@3 e@5 f@6 g@7");
    // A chord takes one syllable (abc2midi gives each of its notes one).
    Import("X:1\nM:4/4\nL:1/4\nK:C\nC [EG] A B|]\nw:a b c d\n");
    EXPECT_EQ(SyllablesOfLine(*song, *StaffAt(0), 1), "a@0 b@1 c@2 d@3");
    // Lines in a row stand under the same notes, each its own line.
    Import("X:1\nK:C\nC D E\nw:one two three\nw:un deux trois\n");
    EXPECT_EQ(SyllablesOfLine(*song, *StaffAt(0), 1), "one@0 two@1/2 three@1");
    EXPECT_EQ(SyllablesOfLine(*song, *StaffAt(0), 2), "un@0 deux@1/2 trois@1");
}

// Every lyric syllable of a 4/4 tune of quarter notes, line by line:
// "line:text@measure.beat=letter", the note by its ABC letter.
std::string LyricPlaces(Song& song, Staff& staff)
{
    constexpr uint32_t kLyricText = 0x1;
    static const std::map<int, std::string> kLetters = {{180, "C"}, {188, "D"}, {196, "E"}, {203, "F"},
                                                        {211, "G"}, {219, "A"}, {227, "B"}, {234, "c"}};
    std::vector<std::tuple<int, int64_t, std::string>> syllables;
    for (StaffItem* item = staff.firstTextItem; item; item = item->GetNext()) {
        auto* text = static_cast<TextItem*>(item);
        if (!(text->flags & kLyricText) || !text->anchorNote)
            continue;
        const int64_t quarter = NoteList::OnsetOf(song, text->anchorNote) / kTicksPerQuarter;
        const auto letter = kLetters.find(text->anchorNote->GetPitch());
        std::string place = std::to_string(text->line) + ":" + std::string(text->text.begin(), text->text.end()) + "@"
                            + std::to_string(quarter / 4 + 1) + "." + std::to_string(quarter % 4 + 1) + "="
                            + (letter == kLetters.end() ? "?" : letter->second);
        syllables.emplace_back(text->line, quarter, place);
    }
    std::sort(syllables.begin(), syllables.end());
    std::string out;
    for (const auto& syllable : syllables)
        out += (out.empty() ? "" : " ") + std::get<2>(syllable);
    return out;
}

// A lyric line goes under the music read since the words before it: the
// words of a later music line start at its own first note, as line 1
// again, and lines in a row after one music line are its verses 1, 2, ...
// A field line between a music line and its words changes nothing for
// them, and music after a field line takes lyrics of its own.
TEST_F(AbcImport, EachMusicLineTakesItsOwnLyricLines)
{
    const struct {
        const char* name;
        const char* body;
        const char* placed; // by hand
        bool abc2midi;      // abc2midi's first verse is the same
    } cases[] = {
        {"two music lines, one lyric line each",
         "C D E F|G A B c|\nw:a b c d e f g h\nc B A G|F E D C|\nw:i j k l m n o p\n",
         "1:a@1.1=C 1:b@1.2=D 1:c@1.3=E 1:d@1.4=F 1:e@2.1=G 1:f@2.2=A 1:g@2.3=B 1:h@2.4=c "
         "1:i@3.1=c 1:j@3.2=B 1:k@3.3=A 1:l@3.4=G 1:m@4.1=F 1:n@4.2=E 1:o@4.3=D 1:p@4.4=C",
         true},
        {"one music line, two verses, then a music line of one",
         "C D E F|G A B c|\nw:a b c d\nw:e f g h\nc B A G|\nw:i j k l\n",
         "1:a@1.1=C 1:b@1.2=D 1:c@1.3=E 1:d@1.4=F 1:i@3.1=c 1:j@3.2=B 1:k@3.3=A 1:l@3.4=G "
         "2:e@1.1=C 2:f@1.2=D 2:g@1.3=E 2:h@1.4=F",
         true},
        {"a lyric line right after a field line",
         "C D E F|G A B c|\nP:B\nw:a b c d e f g h\nP:C\nc B A G|\nw:i j k l\n",
         "1:a@1.1=C 1:b@1.2=D 1:c@1.3=E 1:d@1.4=F 1:e@2.1=G 1:f@2.2=A 1:g@2.3=B 1:h@2.4=c "
         "1:i@3.1=c 1:j@3.2=B 1:k@3.3=A 1:l@3.4=G",
         true},
        {"music without words, a field line, music with words",
         "C D E F|\nP:B\nG A B c|\nw:a b c d\n", "1:a@2.1=G 1:b@2.2=A 1:c@2.3=B 1:d@2.4=c", false},
    };
    for (const auto& c : cases) {
        const std::string tune = std::string("X:1\nM:4/4\nL:1/4\nK:C\n") + c.body;
        SCOPED_TRACE(c.name);
        Import(tune);
        EXPECT_EQ(LyricPlaces(*song, *StaffAt(0)), c.placed);
        if (c.abc2midi && TestSupport::HasTool("abc2midi") && TestSupport::HasTool("midicsv")) {
            EXPECT_EQ(Abc2MidiSyllables(tune), SyllablesOfLine(*song, *StaffAt(0), 1)) << "abc2midi";
        }
    }
}

TEST_F(AbcImport, TextsAreUtf8OrLatin1)
{
    Import("X:1\nT:Caf\xc3\xa9\nK:C\nC\n");
    EXPECT_EQ(song->title, L"Caf\u00e9");
    Import("X:1\nT:Caf\xe9\nK:C\nC\n");
    EXPECT_EQ(song->title, L"Caf\u00e9");
}

TEST_F(AbcImport, TextWithoutNotesIsRefused)
{
    for (const char* text : {"", "X:1\nT:Nothing\nK:C\n", "% just a comment\n", "X:1\nK:C\n|||\n"}) {
        Import(text);
        EXPECT_EQ(outcome.result, SongReadResult::kFailed) << text;
        EXPECT_FALSE(outcome.message.empty()) << text;
    }
}

TEST_F(AbcImport, NotesPastTheLastBeatAreLeftOutWithAWord)
{
    Import("X:1\nK:C\nZ9999|C D|\n");
    EXPECT_EQ(outcome.result, SongReadResult::kRead);
    EXPECT_FALSE(outcome.message.empty());
    EXPECT_EQ(StaffAt(0)->FirstNote(), nullptr);
}

TEST_F(AbcImport, TheTextEndsAtItsFirstNul)
{
    std::string text("X:1\nK:C\nC\0D", 11);
    Import(text);
    EXPECT_EQ(Items(StaffAt(0)), "180:8");
}

// ---- abc2midi as an independent reader ----------------------------------------

// (MIDI key, onset in sixteenths of a quarter) of every note, tied
// continuations left out, in order of onset and key.
using Onsets = std::vector<std::pair<int, int64_t>>;

Onsets StaffOnsets(Staff* staff)
{
    Onsets out;
    int64_t time = 0;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
        if (item->kind != kStaffItemNote && item->kind != kStaffItemRest)
            continue;
        if (item->kind == kStaffItemNote && !item->IsTiedBackward())
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                out.emplace_back(PitchToMidiNote(uint16_t(member->GetPitch())), time * 16 / 15120);
        time += item->GetDurationTicks();
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    return out;
}

// Each track's notes as midicsv reads abc2midi's file: onsets at 480 ticks a
// quarter, cut down to sixteenths (abc2midi starts a note a tick late and
// spreads a chord's notes 10 ticks apart).
std::vector<Onsets> Abc2MidiOnsets(const std::string& tune)
{
    const TestSupport::TemporaryFolder temporary("abc2midi");
    const std::string& folder = temporary.Path();
    {
        std::ofstream out(folder + "tune.abc", std::ios::binary);
        out << tune;
    }
    TestSupport::RunTool("abc2midi '" + folder + "tune.abc' -o '" + folder + "tune.mid' -NGUI -NFER -silent");
    TestSupport::ToolRun run = TestSupport::RunTool("midicsv '" + folder + "tune.mid'");
    std::map<int, Onsets> tracks;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        std::string field;
        while (std::getline(in, field, ','))
            fields.push_back(field.substr(field.find_first_not_of(' ')));
        if (fields.size() >= 6 && fields[2] == "Note_on_c" && std::stoi(fields[5]) > 0)
            tracks[std::stoi(fields[0])].emplace_back(std::stoi(fields[4]), std::stoll(fields[1]) * 16 / 480);
    }
    std::vector<Onsets> out;
    for (auto& [number, notes] : tracks) {
        std::sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        out.push_back(notes);
    }
    return out;
}

// The tune's notes in the order the play sounds them, against the list
// worked out by hand, and against abc2midi's where it is installed (unless
// asked not to: abc2midi reads some tunes otherwise, and its onsets are cut
// to sixteenths).
void ExpectPlayedAsWritten(AbcImport& test, const PlayedTune& c, bool askAbc2midi = true)
{
    SCOPED_TRACE(c.name);
    test.Import(c.tune);
    ASSERT_EQ(test.outcome.result, SongReadResult::kRead);
    EXPECT_EQ(NoteList::PlayedOf(*test.song, test.bridge), NoteList::Canonical(c.played));
    if (!askAbc2midi || !TestSupport::HasTool("abc2midi") || !TestSupport::HasTool("midicsv"))
        return;
    std::vector<NoteList::Note> sounded;
    for (const Onsets& track : Abc2MidiOnsets(c.tune))
        for (const auto& [key, sixteenths] : track)
            sounded.push_back({sixteenths * kTicksPerQuarter / 16, key, 0});
    EXPECT_EQ(NoteList::Format(sounded), NoteList::Canonical(c.played)) << "abc2midi";
}

TEST_F(AbcImport, StavesAgreeWithAbc2midi)
{
    if (!TestSupport::HasTool("abc2midi") || !TestSupport::HasTool("midicsv"))
        GTEST_SKIP() << "abc2midi or midicsv is not installed";
    const char* tunes[] = {
        "X:1\nT:Scale\nM:4/4\nL:1/8\nK:D\nDEFG ABcd|[CEG]2 B2-B2A2|G4 F2E2|D8|]\n",
        "X:2\nT:Signs\nM:3/4\nL:1/8\nK:Bb\nB,CD E^FG|_A=B c2 z2|[CEG]2 [DF]2 G2|c6|]\n",
        "X:3\nM:6/8\nL:1/8\nK:Em\nE>FG A2B-|B3 e2d|c/d/e/f/ g2 f|e6|]\n",
        ("X:4\nT:Duet\nM:2/4\nL:1/8\nK:F\nV:1\nFGAB|c2 C2|\nV:2 clef=bass\nF,,2 C,2|F,4|\nV:1\nA2 G2|F4|]\n"
         "V:2\nC,2 C,,2|F,,4|]\n"),
        "X:5\nM:C\nL:1/4\nQ:1/4=90\nK:A\nA B c/d/e/f/|z a2 g|f e d2|]\n",
        "X:6\nM:3/4\nL:1/4\nK:G\n\"G\"G !fermata!A B|\"D7\"A2 z|\"G\"G3|]\n",
        "X:7\nM:2/4\nK:C\nCDEF GABc|c2B2 A4|]\n",
        "X:8\nM:C|\nL:1/8\nK:Ador\nA2 (Bc) d2 .e2|f4 g4|a8|]\nw:la la la la la la la\n",
        // Voices by name, each its own staff, in the order they come.
        ("X:9\nT:Chorale\nM:4/4\nL:1/4\nK:G\nV:S\nB A G A|B2 B2|]\nV:A\nG F E F|G2 G2|]\nV:T clef=bass\n"
         "D D B, D|D2 D2|]\nV:B clef=bass\nG, D, E, D,|G,2 G,,2|]\n"),
    };
    for (const char* tune : tunes) {
        Song& s = Import(tune);
        const std::vector<Onsets> tracks = Abc2MidiOnsets(tune);
        ASSERT_EQ(tracks.size(), s.staves.size()) << tune;
        for (size_t i = 0; i < tracks.size(); ++i)
            EXPECT_EQ(StaffOnsets(s.staves[i]), tracks[i]) << tune << " staff " << i;
    }
}


// The hidden bar line that parts a measure at an ending inside it is not
// drawn, stays so in a saved song, is written as an undrawn bar line to
// MusicXML, and comes back so.
TEST_F(AbcImport, AnEndingInsideAMeasureStartsAtAHiddenBarLine)
{
    Import("X:1\nM:3/4\nL:1/8\nK:G\n|:G2 dG BG|DG2B [1 AG:| [2 Ad||\n");
    auto barsBeforeEndings = [](Song& s) {
        std::string out;
        for (StaffItem* item = s.staves[0]->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemPerformanceDirection && (item->itemCode == 156 || item->itemCode == 157)) {
                StaffItem* bar = item->GetPrevious();
                while (bar && bar->kind != kStaffItemBar)
                    bar = bar->GetPrevious();
                out += bar ? std::to_string(bar->itemCode) + ((bar->flags & kItemHidden) ? "h " : " ") : "none ";
            }
        return out;
    };
    EXPECT_EQ(barsBeforeEndings(*song), "162h 166 ");
    const char* played = "G4@0 D5@1 G4@3/2 B4@2 G4@5/2 D4@3 G4@7/2 B4@9/2 A4@5 G4@11/2 "
                         "G4@6 D5@7 G4@15/2 B4@8 G4@17/2 D4@9 G4@19/2 B4@21/2 A4@11 D5@23/2";
    EXPECT_EQ(NoteList::PlayedOf(*song, bridge), NoteList::Canonical(played));
    Song reopened;
    ASSERT_TRUE(ReadSongFile(reopened, WriteSongFile(*song), nullptr).HasSong());
    EXPECT_EQ(barsBeforeEndings(reopened), "162h 166 ");
    EXPECT_EQ(NoteList::PlayedOf(reopened, bridge), NoteList::Canonical(played));
    const std::vector<uint8_t> exported = ExportMusicXMLFile(*song);
    Song back;
    ASSERT_TRUE(ImportMusicXMLFile(back, exported).HasSong());
    EXPECT_EQ(barsBeforeEndings(back), "162h 166 ");
    EXPECT_EQ(NoteList::PlayedOf(back, bridge), NoteList::Canonical(played));
    if (!TestSupport::TestDataFolder(TestSupport::kMusicXMLSchemaFolder).empty() && TestSupport::HasTool("xmllint")) {
        EXPECT_EQ(TestSupport::MusicXMLSchemaComplaints(exported), "");
    }
}

// A section whose "|:" the tune leaves out repeats from the double bar line
// or end repeat before it, as ABC reads it, and only without one from the
// start. (abc2midi plays the first tune's second section once, and the last
// one from the start.)
TEST_F(AbcImport, ASectionWithoutItsStartRepeatRepeatsFromItsOwnStart)
{
    const PlayedTune cases[] = {
        {"a second part after a double bar line, with endings",
         "X:1\nM:4/4\nL:1/4\nK:C\n|:c4|1 d4:|2 e4||f4|1 g4:|2 a4|]\n",
         "C5@0 D5@4 C5@8 E5@12 F5@16 G5@20 F5@24 A5@28"},
        {"a second part right after an end repeat", "X:1\nM:4/4\nL:1/4\nK:C\n|:c4:|d4:|\n",
         "C5@0 C5@4 D5@8 D5@12"},
        {"two parts, neither with its start repeat", "X:1\nM:4/4\nL:1/4\nK:C\nc4|d4:|e4||f4:|g4|]\n",
         "C5@0 D5@4 C5@8 D5@12 E5@16 F5@20 F5@24 G5@28"},
        {"an introduction before a double bar line", "X:1\nM:4/4\nL:1/4\nK:C\nc4||d4:|e4|]\n",
         "C5@0 D5@4 D5@8 E5@12"},
        {"two voices", "X:1\nM:4/4\nL:1/4\nK:C\nV:1\n|:c4:|d4:|\nV:2\n|:C4:|D4:|\n",
         "C4@0 C5@0 C4@4 C5@4 D4@8 D5@8 D4@12 D5@12"},
        // The meter field times the staff, which drops the second of two
        // bar lines in a row: the section starts at the first (it went back
        // to the dropped one, an item no longer there).
        {"a meter field after two double bar lines in a row", "X:1\nM:4/4\nL:1/4\nK:C\nc4||\n||d4|\nM:3/4\ne3:|\n",
         "C5@0 D5@4 E5@8 D5@11 E5@15"},
    };
    for (const PlayedTune& c : cases)
        ExpectPlayedAsWritten(*this, c, false);
}

// A tune that opens with "|:" counts its measures as a player does: the
// bar lines show the number of the measure they open, and the MusicXML
// export numbers its measures from 1 on.
TEST_F(AbcImport, ATuneOpeningWithAStartRepeatCountsItsMeasuresFromOne)
{
    struct Case {
        const char* name;
        const char* tune;
        const char* barNumbers;
        const char* exportedNumbers;
        int firstBeatInMeasure; // where the first note falls in its measure
    };
    const Case cases[] = {
        {"full first measure", "X:1\nM:4/4\nL:1/8\nK:A\n|:A8|B8|c8:|\n", "1 2 3 4", "1 2 3", 1},
        {"pickup", "X:1\nM:4/4\nL:1/8\nK:A\n|:e2|A2B2 c2d2|e8|A6:|\n", "1 2 3 4 5", "1 2 3 4", 4},
        {"pickup, no start repeat", "X:1\nM:4/4\nL:1/8\nK:A\ne2|A2B2 c2d2|e8|A6|]\n", "2 3 4 5", "1 2 3 4", 4},
        {"one-beat pickup in 3/4", "X:1\nM:3/4\nL:1/4\nK:G\n|:D|G2 A|B3:|\n", "1 2 3 4", "1 2 3", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song& s = Import(c.tune);
        std::string bars;
        for (StaffItem* item = s.staves[0]->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemBar)
                bars += (bars.empty() ? "" : " ") + std::to_string(item->GetMeasureNumber());
        EXPECT_EQ(bars, c.barNumbers);
        EXPECT_EQ(s.timing.firstBeatInMeasure, c.firstBeatInMeasure);
        EXPECT_EQ(s.beatTable->GetBeatInMeasure(1), c.firstBeatInMeasure);
        // The export is UTF-16 little-endian; its markup is plain ASCII.
        const std::vector<uint8_t> exported = ExportMusicXMLFile(s);
        std::string text;
        for (size_t at = 0; at + 1 < exported.size(); at += 2)
            text += static_cast<char>(exported[at]);
        std::string numbers;
        const std::string open = "<measure number=\"";
        for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1))
            numbers += (numbers.empty() ? "" : " ") + text.substr(at + open.size(), text.find('"', at + open.size()) - at - open.size());
        EXPECT_EQ(numbers, c.exportedNumbers);
    }
}

// Each ending mark shows the number the tune gives it.
TEST_F(AbcImport, EndingMarksShowTheirNumbers)
{
    auto shown = [&](const std::string& tune) {
        Import(tune);
        std::vector<std::wstring> texts;
        for (StaffItem* item = StaffAt(0)->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemPerformanceDirection && !(item->flags & kItemHidden)) {
                std::wstring text;
                item->GetDirectionText(&text);
                texts.push_back(text);
            }
        return texts;
    };
    EXPECT_EQ(shown("X:1\nM:4/4\nL:1/4\nK:C\n|:c4|1 d4:|2 e4|f4|]\n"), (std::vector<std::wstring>{L"1.", L"2."}));
    EXPECT_EQ(shown("X:1\nM:4/4\nL:1/4\nK:C\n|:c4|[1,2 d4:|[3 e4|]\n"), (std::vector<std::wstring>{L"1,2.", L"3."}));
}

// The endings stand on the first voice's staff and the play takes its
// repeats from the active staff: the tune plays alike whichever staff the
// user makes active.
TEST_F(AbcImport, EndingsPlayAlikeWhicheverStaffIsActive)
{
    Import("X:1\nM:4/4\nL:1/4\nK:C\nV:1\n|:c4|[1 d4:|[2 e4|]\nV:2\n|:C4|[1 D4:|[2 E4|]\n");
    ASSERT_EQ(song->staves.size(), 2u);
    const std::string played = NoteList::Canonical("C4@0 C5@0 D4@4 D5@4 C4@8 C5@8 E4@12 E5@12");
    for (Staff* active : song->staves) {
        song->SetActiveStaff(active);
        EXPECT_EQ(NoteList::PlayedOf(*song, bridge), played) << (active == StaffAt(0) ? "first" : "second");
    }
}

// A tuplet's notes and rests share the time of its ratio: "(p" puts p notes
// in the time of 3 (p = 2, 4, 8), of 2 (p = 3, 6), or for 5, 7 and 9 of 3 in a
// compound meter and 2 in another; "(p:q:r" puts the next r in the time of
// q. A chord counts once. Onsets in quarters, worked out by hand.
TEST_F(AbcImport, TupletsTakeTheTimeOfTheirRatio)
{
    const PlayedTune cases[] = {
        {"triplets of eighths", "X:1\nM:4/4\nL:1/8\nK:C\n(3CDE F2 G4|(3cBA G2 C4|]\n",
         "C4@0 D4@1/3 E4@2/3 F4@1 G4@2 C5@4 B4@13/3 A4@14/3 G4@5 C4@6"},
        {"a chord and a rest inside, and a quintuplet",
         "X:1\nM:4/4\nL:1/8\nK:C\n(3[CE]DE F2 (3z2G2A2|(5cBAGF G2|]\n",
         "C4@0 E4@0 D4@1/3 E4@2/3 F4@1 G4@8/3 A4@10/3 C5@4 B4@21/5 A4@22/5 G4@23/5 F4@24/5 G4@5"},
        {"a duplet and a triplet in 6/8", "X:1\nM:6/8\nL:1/8\nK:C\n(2AB d3|(3ABc d3 e|f6|]\n",
         "A4@0 B4@3/4 D5@3/2 A4@3 B4@10/3 C5@11/3 D5@4 E5@11/2 F5@6"},
        {"the ratio written out", "X:1\nM:2/4\nL:1/16\nK:C\n(3::4CDEF (3:2:2G2A2|]\n",
         "C4@0 D4@1/6 E4@1/3 F4@1/2 G4@2/3 A4@1"},
        {"a chord that ends a tuplet", "X:1\nM:2/4\nL:1/8\nK:C\n(3CD[EG] A2|c4|]\n",
         "C4@0 D4@1/3 E4@2/3 G4@2/3 A4@1 C5@2"},
    };
    for (const PlayedTune& c : cases)
        ExpectPlayedAsWritten(*this, c, false);
    // Each member of a chord that ends a tuplet lasts a third of a quarter.
    Import("X:1\nM:2/4\nL:1/8\nK:C\n(3CD[EG] A2|]\n");
    std::vector<int32_t> lengths;
    for (StaffItem* item = StaffAt(0)->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                lengths.push_back(member->GetDurationTicks());
    EXPECT_EQ(lengths, (std::vector<int32_t>{5040, 5040, 5040, 5040, 15120}));
}

// An ending's bracket reaches to the bar line where the ending stops: the
// repeat that ends a first ending, however many measures it spans, or the
// double or final bar line after a second one.
TEST_F(AbcImport, EndingBracketsReachTheBarLineWhereTheyStop)
{
    Import("X:1\nM:4/4\nL:1/4\nK:C\n|:c4|[1 d4|e4:|[2 f4||g4|]\n");
    ASSERT_EQ(outcome.result, SongReadResult::kRead);
    // Each drawn ending with the code of the bar line its bracket ends at.
    std::vector<std::pair<int, int>> reached;
    std::vector<StaffItem*> bars;
    for (StaffItem* item = StaffAt(0)->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemBar)
            bars.push_back(item);
    for (StaffItem* item = StaffAt(0)->firstItem; item; item = item->GetNext()) {
        if (item->kind != kStaffItemPerformanceDirection || (item->flags & kItemHidden))
            continue;
        int code = 0;
        for (StaffItem* bar : bars)
            if (bar->layoutX == item->layoutX + item->GetDrawWidth())
                code = bar->itemCode;
        reached.emplace_back(item->itemCode, code);
    }
    // First ending (156) to the end repeat (166), second (157) to the double bar line (169).
    EXPECT_EQ(reached, (std::vector<std::pair<int, int>>{{156, 166}, {157, 169}}));
}

// Pickups that end inside a beat, and repeats with first and second endings:
// the notes in the order they sound, by their onsets in quarters from the
// first note, worked out by hand from each tune. abc2midi, which writes the
// repeats out, must sound them alike where it is installed.
TEST_F(AbcImport, PickupsAndEndingsPlayAsWritten)
{
    const PlayedTune cases[] = {
        {"an eighth before 4/4", "X:1\nM:4/4\nL:1/8\nK:C\nG|c2 d2 e2 f2|g8|]\n",
         "G4@0 C5@1/2 D5@3/2 E5@5/2 F5@7/2 G5@9/2"},
        {"a dotted quarter before 4/4", "X:1\nM:4/4\nL:1/8\nK:C\nG3|c2 d2 e2 f2|g8|]\n",
         "G4@0 C5@3/2 D5@5/2 E5@7/2 F5@9/2 G5@11/2"},
        {"an eighth before 6/8", "X:1\nM:6/8\nL:1/8\nK:C\nG|c3 d3|e6|]\n", "G4@0 C5@1/2 D5@2 E5@7/2"},
        // The field replaces the time signature the pickup's notes follow.
        {"an eighth with a meter field before its bar line", "X:1\nM:4/4\nL:1/8\nK:C\nG\nM:3/4\n|c2 d2 e2|g6|]\n",
         "G4@0 C5@1/2 D5@3/2 E5@5/2 G5@7/2"},
        {"a sixteenth and an eighth before 3/4", "X:1\nM:3/4\nL:1/16\nK:C\nGA2|c4 d4 e4|g4 a4 b4|]\n",
         "G4@0 A4@1/4 C5@3/4 D5@7/4 E5@11/4 G5@15/4 A5@19/4 B5@23/4"},
        {"endings repeating from the start", "X:1\nM:4/4\nL:1/4\nK:C\nc4|[1 d4:|[2 e4|f4|]\n",
         "C5@0 D5@4 C5@8 E5@12 F5@16"},
        {"endings after a start repeat", "X:1\nM:4/4\nL:1/4\nK:C\n|:c4|1 d4:|2 e4|f4|]\n",
         "C5@0 D5@4 C5@8 E5@12 F5@16"},
        // A measure in the tune that ends inside its beat, the next one
        // a pickup to a section: no pause between them.
        {"a jig whose second part starts with a pickup",
         "X:1\nM:6/8\nL:1/8\nK:G\nD|G2B d2B|G3 G2:|\n|:B|c2e d2B|G3 G2:|\n",
         "D4@0 G4@1/2 B4@3/2 D5@2 B4@3 G4@7/2 G4@5 D4@6 G4@13/2 B4@15/2 D5@8 B4@9 G4@19/2 G4@11 B4@12 C5@25/2 "
         "E5@27/2 D5@14 B4@15 G4@31/2 G4@17 B4@18 C5@37/2 E5@39/2 D5@20 B4@21 G4@43/2 G4@23"},
        {"a reel's second part after a measure short by its pickup",
         "X:1\nM:4/4\nL:1/8\nK:C\nG|c2 d2 e2 f2|g6 z||G|c2 d2 e2 f2|g8|]\n",
         "G4@0 C5@1/2 D5@3/2 E5@5/2 F5@7/2 G5@9/2 G4@8 C5@17/2 D5@19/2 E5@21/2 F5@23/2 G5@25/2"},
        {"a measure half a beat short in 3/4", "X:1\nM:3/4\nL:1/8\nK:C\nc2 d2 e2|f5||G|c2 d2 e2|]\n",
         "C5@0 D5@1 E5@2 F5@3 G4@11/2 C5@6 D5@7 E5@8"},
        {"a pickup and endings", "X:1\nM:4/4\nL:1/8\nK:C\nG|:c8|1 d8:|2 e8|f8|]\n",
         "G4@0 C5@1/2 D5@9/2 C5@17/2 E5@25/2 F5@33/2"},
        {"a first ending without a second", "X:1\nM:4/4\nL:1/4\nK:C\n|:c4|1 d4:|e4|]\n", "C5@0 D5@4 C5@8 E5@12"},
        {"two sections with endings", "X:1\nM:4/4\nL:1/4\nK:C\n|:c4|1 d4:|2 e4|:f4|1 g4:|2 a4|]\n",
         "C5@0 D5@4 C5@8 E5@12 F5@16 G5@20 F5@24 A5@28"},
        // A section that starts a line after a final or double bar line
        // repeats from there, not from the tune's start.
        {"a second section after a final bar line", "X:1\nM:4/4\nL:1/4\nK:C\n|:c4|[1 d4:|[2 e4|]\n|:f4|g4:|\n",
         "C5@0 D5@4 C5@8 E5@12 F5@16 G5@20 F5@24 G5@28"},
        {"a second section after a double bar line",
         "X:1\nM:4/4\nL:1/4\nK:C\n|:c4|[1 d4:|[2 e4||\n|:f4|[1 g4:|[2 a4|]\n",
         "C5@0 D5@4 C5@8 E5@12 F5@16 G5@20 F5@24 A5@28"},
        {"a rest between two repeated sections", "X:1\nM:4/4\nL:1/4\nK:C\n|:c4:|z4|:e4:|\n",
         "C5@0 C5@4 E5@12 E5@16"},
        {"endings apart from their bar lines", "X:1\nM:4/4\nL:1/4\nK:C\n|:c4| [1 d4 :| [2 e4 |]\n",
         "C5@0 D5@4 C5@8 E5@12"},
        // A tune that repeats from its start, its last measure short by
        // the pickup: the pickup follows the last note at once.
        {"an eighth before 3/4, repeated", "X:1\nM:3/4\nL:1/8\nK:G\nD|G2 A2 B2|c2 B2 A:|\n",
         "D4@0 G4@1/2 A4@3/2 B4@5/2 C5@7/2 B4@9/2 A4@11/2 D4@6 G4@13/2 A4@15/2 B4@17/2 C5@19/2 B4@21/2 A4@23/2"},
        {"a quarter before cut time, repeated", "X:1\nM:C|\nL:1/8\nK:G\nD2|G2A2 B2c2|d2B2 G2:|\n",
         "D4@0 G4@1 A4@2 B4@3 C5@4 D5@5 B4@6 G4@7 D4@8 G4@9 A4@10 B4@11 C5@12 D5@13 B4@14 G4@15"},
        {"an eighth before 6/8, repeated", "X:1\nM:6/8\nL:1/8\nK:G\nD|G2B d2B|G3 z2:|\n",
         "D4@0 G4@1/2 B4@3/2 D5@2 B4@3 G4@7/2 D4@6 G4@13/2 B4@15/2 D5@8 B4@9 G4@19/2"},
        // Three endings, the second repeating too, then a section of two.
        {"three endings, then two", "X:1\nM:2/4\nL:1/8\nK:C\n|:CDEF|[1 G4:|[2 A4:|[3 B4|]\n|:c4|[1 d4:|[2 e4|]\n",
         "C4@0 D4@1/2 E4@1 F4@3/2 G4@2 C4@4 D4@9/2 E4@5 F4@11/2 A4@6 C4@8 D4@17/2 E4@9 F4@19/2 B4@10 C5@12 D5@14 "
         "C5@16 E5@18"},
        // A first ending of several passes, and the ending after it.
        {"a first ending of two passes", "X:1\nM:4/4\nL:1/4\nK:C\n|:c4|[1,2 d4:|[3 e4|]\n",
         "C5@0 D5@4 C5@8 D5@12 C5@16 E5@20"},
        {"a first ending of a range of passes", "X:1\nM:4/4\nL:1/4\nK:C\n|:c4|[1-2 d4:|[3 e4|f4|]\n",
         "C5@0 D5@4 C5@8 D5@12 C5@16 E5@20 F5@24"},
        {"a double repeat written \":|:\"", "X:1\nM:4/4\nL:1/4\nK:C\n|:C D E F:|:G A B c:|\n",
         "C4@0 D4@1 E4@2 F4@3 C4@4 D4@5 E4@6 F4@7 G4@8 A4@9 B4@10 C5@11 G4@12 A4@13 B4@14 C5@15"},
        {"two voices with endings",
         "X:1\nM:4/4\nL:1/4\nK:C\nV:1\n|:c4|[1 d4:|[2 e4|]\nV:2\n|:C4|[1 D4:|[2 E4|]\n",
         "C4@0 C5@0 D4@4 D5@4 C4@8 C5@8 E4@12 E5@12"},
        // Endings that start inside a measure: the passes that skip the
        // first keep the notes before it, and its accidentals hold on.
        {"endings inside a measure", "X:1\nM:3/4\nL:1/8\nK:C\n|:CDEF GA|B2c2 [1 de:| [2 fg||\n",
         "C4@0 D4@1/2 E4@1 F4@3/2 G4@2 A4@5/2 B4@3 C5@4 D5@5 E5@11/2 C4@6 D4@13/2 E4@7 F4@15/2 G4@8 A4@17/2 B4@9 "
         "C5@10 F5@11 G5@23/2"},
        {"an accidental before an ending inside its measure", "X:1\nM:2/4\nL:1/8\nK:C\n|:^F2 G [1 F:| [2 E||\n",
         "F#4@0 G4@1 F#4@3/2 F#4@2 G4@3 E4@7/2"},
        {"endings that start their lines", "X:1\nM:4/4\nL:1/4\nK:C\n|:c4|d4|\n [1 e4:|\n [2 f4|]\n",
         "C5@0 D5@4 E5@8 C5@12 D5@16 F5@20"},
    };
    for (const PlayedTune& c : cases)
        ExpectPlayedAsWritten(*this, c);
}

// An ending belongs to the repeat before it wherever the line breaks: a
// second ending that opens the next line closes the first, and the double
// repeat after it is no ending of its own (it was read as a first ending
// that no pass took twice).
TEST_F(AbcImport, AnEndingOnTheLineAfterItsRepeatPlaysAsOnTheSameLine)
{
    const char* played = "C4@0 D4@1 E4@2 F4@3 C4@4 D4@5 G4@6 A4@7 "
                         "C5@8 D5@9 C5@10 D5@11 E5@12 F5@13 E5@14 F5@15";
    const PlayedTune cases[] = {
        {"on one line", "X:1\nM:2/4\nL:1/4\nK:C\nCD|[1EF:|[2GA|:cd::ef:|\n", played},
        {"the second ending on the next line", "X:1\nM:2/4\nL:1/4\nK:C\nCD|[1EF:|\n[2GA|:cd::ef:|\n", played},
        {"spaces around the line break", "X:1\nM:2/4\nL:1/4\nK:C\nCD|[1EF:| \n\t [2GA|:cd::ef:|\n", played},
        {"CR LF line ends", "X:1\r\nM:2/4\r\nL:1/4\r\nK:C\r\nCD|[1EF:|\r\n[2GA|:cd::ef:|\r\n", played},
        {"both endings on lines of their own", "X:1\nM:2/4\nL:1/4\nK:C\nCD|\n[1EF:|\n[2GA|:cd::ef:|\n", played},
    };
    for (const PlayedTune& c : cases)
        ExpectPlayedAsWritten(*this, c);
}

// Where abc2midi plays otherwise: an end repeat after the last ending
// ("|1 ... :|2 ... :|" with no third ending) closes it and repeats no more,
// as Verovio reads it (abc2midi plays the section a third time without its
// endings), the next section's endings staying its own; and a note tied
// into a repeat sounds when a pass reaches it without the tie's first note
// (abc2midi leaves it silent), while a tie inside the section holds on
// every pass.
TEST_F(AbcImport, EndingsAndTiesAroundRepeatsPlayAsVerovioReadsThem)
{
    const PlayedTune cases[] = {
        {"a repeat closing the last ending, then the tune's end", "X:1\nM:4/4\nL:1/4\nK:C\n|:c4|1 d4:|2 e4:|f4|]\n",
         "C5@0 D5@4 C5@8 E5@12 F5@16"},
        {"a repeat closing the last ending, then a section with endings",
         "X:1\nM:4/4\nL:1/4\nK:C\n|:c4|1 d4:|2 e4:|\n|:f4|1 g4:|2 a4|]\n", "C5@0 D5@4 C5@8 E5@12 F5@16 G5@20 F5@24 A5@28"},
        {"a pickup tied into the section", "X:1\nM:4/4\nL:1/4\nK:C\nG-|:G A B c|d2 e f:|\n",
         "G4@0 A4@2 B4@3 C5@4 D5@5 E5@7 F5@8 G4@9 A4@10 B4@11 C5@12 D5@13 E5@15 F5@16"},
        {"a tie inside the section", "X:1\nM:4/4\nL:1/4\nK:C\n|:c2 d2-|d2 e2:|\n", "C5@0 D5@2 E5@6 C5@8 D5@10 E5@14"},
        // The second pass skips the first ending, where the tie starts.
        {"a first ending tied into the second", "X:1\nM:4/4\nL:1/4\nK:C\n|:c4|1 d4-:|2 d4|]\n", "C5@0 D5@4 C5@8 D5@12"},
    };
    for (const PlayedTune& c : cases)
        ExpectPlayedAsWritten(*this, c, false);
}

// Inline length fields and broken rhythms, "[L:1/4]" in the middle of a
// line, ">>" and "<<", a sign after a note's length ("C/>D/") and around
// chords, and ties of whole chords and of single chord notes.
TEST_F(AbcImport, InlineLengthsAndBrokenRhythmsPlayAsWritten)
{
    const PlayedTune cases[] = {
        {"an inline length", "X:1\nM:4/4\nL:1/8\nK:C\nCDEF GABc|[L:1/4]D E F G|]\n",
         "C4@0 D4@1/2 E4@1 F4@3/2 G4@2 A4@5/2 B4@3 C5@7/2 D4@4 E4@5 F4@6 G4@7"},
        {"inline meter and length in a row", "X:1\nM:4/4\nL:1/8\nK:C\nCDEF GABc|[M:3/4][L:1/4]D E F|G3|]\n",
         "C4@0 D4@1/2 E4@1 F4@3/2 G4@2 A4@5/2 B4@3 C5@7/2 D4@4 E4@5 F4@6 G4@7"},
        {"doubled broken rhythms", "X:1\nM:4/4\nL:1/8\nK:C\nC>>D E<<F G>A B<c|d8|]\n",
         "C4@0 D4@7/8 E4@1 F4@9/8 G4@2 A4@11/4 B4@3 C5@13/4 D5@4"},
        {"broken rhythms around chords", "X:1\nM:4/4\nL:1/8\nK:C\n[CE]>[DF] [EG]<[FA] [GB]2 [Ac]2|c8|]\n",
         "C4@0 E4@0 D4@3/4 F4@3/4 E4@1 G4@1 F4@5/4 A4@5/4 G4@2 B4@2 A4@3 C5@3 C5@4"},
        {"ties of chords and of their notes", "X:1\nM:4/4\nL:1/4\nK:C\n[CE]2- [CE]2|C- C D2|[C-E]2 [CG]2|]\n",
         "C4@0 E4@0 C4@4 D4@6 C4@8 E4@8 G4@10"},
        {"broken rhythms after lengths", "X:1\nM:4/4\nL:1/16\nK:C\nG4>A4 B4<c4|d2>>e2 f4 g8|C/>D/ E3 F4 G8|]\n",
         "G4@0 A4@3/2 B4@2 C5@5/2 D5@4 E5@39/8 F5@5 G5@6 C4@8 D4@131/16 E4@33/4 F4@9 G4@10"},
        // Between the sign and its note: a bowing, a decoration, a chord
        // symbol, an accidental.
        {"decorations after a broken rhythm",
         "X:1\nM:4/4\nL:1/8\nK:C\nC>uD E>!accent!F G>\"Am\"A B>c|d<v^c e>L=f g4|]\n",
         "C4@0 D4@3/4 E4@1 F4@7/4 G4@2 A4@11/4 B4@3 C5@15/4 D5@4 C#5@17/4 E5@5 F5@23/4 G5@6"},
        // Lengths that no one value holds sound whole, a tie after one too.
        {"lengths of five, seven, eight and sixteen", "X:1\nM:4/4\nL:1/8\nK:C\nA7 B|c5 z3|d8|G5- G3|e16|]\n",
         "A4@0 B4@7/2 C5@4 D5@8 G4@12 E5@16"},
        {"chords of five and seven", "X:1\nM:4/4\nL:1/8\nK:C\n[CE]5 [DF]3|[EG]7 z|[CE]5- [CE]3|c8|]\n",
         "C4@0 E4@0 D4@5/2 F4@5/2 E4@4 G4@4 C4@8 E4@8 C5@12"},
        {"five and eleven in 6/8", "X:1\nM:6/8\nL:1/16\nK:C\nc10 d2|e11 z|f12|]\n", "C5@0 D5@5/2 E5@3 F5@6"},
    };
    for (const PlayedTune& c : cases)
        ExpectPlayedAsWritten(*this, c);
}

// An inline tempo inside a measure acts from the note after it: standing
// with the note before, it took that note's beat, and the note played at the
// new tempo.
TEST_F(AbcImport, AnInlineTempoActsFromTheNoteAfterIt)
{
    for (const int32_t view : {kPageView, kPanoramaView}) {
        SCOPED_TRACE(view == kPageView ? "page view" : "panorama");
        Import("X:1\nM:4/4\nL:1/8\nQ:1/4=120\nK:C\nC2D2 [Q:1/4=60] E2F2|G8|]\n");
        song->layout.viewMode = view;
        song->RelayoutAll();
        std::vector<int> beats;
        for (StaffItem* item = StaffAt(0)->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemPerformanceDirection && item->itemCode == 207)
                beats.push_back(item->beatNumber);
        EXPECT_EQ(beats, std::vector<int>{3}) << "E's beat";
        EXPECT_EQ(song->beatTable->GetBeatPeriod(2), 500) << "D at 120";
        EXPECT_EQ(song->beatTable->GetBeatPeriod(3), 1000) << "E at 60";
        // At 960 ms a quarter for the song, a quarter from E on takes two.
        EXPECT_EQ(NoteList::PlayedOf(*song, bridge), NoteList::Canonical("C4@0 D4@1 E4@2 F4@4 G4@6"));
    }
}

// A tempo field inside the music is a tempo mark there; the notes after an
// inline one stay. At 100 a quarter and then 60, each later quarter lasts 5/3 of one
// at the tune's tempo.
TEST_F(AbcImport, AnInlineTempoIsATempoMarkAndTheLineGoesOn)
{
    Import("X:1\nM:4/4\nL:1/4\nQ:1/4=100\nK:C\nC D E F|[Q:\"Slow\" 1/4=60]G A B c|d4|]\n");
    EXPECT_EQ(song->playback.tempoPeriod, 600);
    EXPECT_EQ(NoteList::PlayedOf(*song, bridge),
              NoteList::Canonical("C4@0 D4@1 E4@2 F4@3 G4@4 A4@17/3 B4@22/3 C5@9 D5@32/3"));
    auto marks = [&] {
        std::vector<int> percents;
        for (StaffItem* item = StaffAt(0)->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemPerformanceDirection && item->itemCode == 207)
                percents.push_back(item->GetTempoValue());
        return percents;
    };
    EXPECT_EQ(marks(), std::vector<int>{60});
    // A field line between lines of music is a tempo mark too, and a "Q:"
    // before the first note, on a line or inline, the tune's tempo.
    Import("X:1\nM:4/4\nL:1/4\nQ:1/4=100\nK:C\nC D E F|\nQ:1/4=150\nG A B c|]\n");
    EXPECT_EQ(song->playback.tempoPeriod, 600);
    EXPECT_EQ(marks(), std::vector<int>{150});
    Import("X:1\nM:4/4\nL:1/4\nK:C\n[Q:1/4=120]C D E F|]\n");
    EXPECT_EQ(song->playback.tempoPeriod, 500);
    EXPECT_EQ(marks(), std::vector<int>{});
}

} // namespace

// ---- long tunes with lyrics ------------------------------------------------------------------

namespace {

// A 4/4 tune of eighth notes, four bars a music line, each line with its
// words under it in as many verses as asked: one syllable a note.
std::string LyricTune(int bars, int verses)
{
    std::string tune = "X:1\nM:4/4\nL:1/8\nK:C\n";
    for (int bar = 0; bar < bars; bar += 4) {
        const int inLine = std::min(4, bars - bar);
        for (int k = 0; k < inLine; ++k)
            tune += k % 2 ? "cBAGFEDC|" : "CDEFGABc|";
        tune += "\n";
        for (int verse = 1; verse <= verses; ++verse) {
            tune += "w:";
            for (int k = 0; k < 8 * inLine; ++k)
                tune += verse == 1 ? "la " : "lo ";
            tune += "\n";
        }
    }
    return tune;
}

double LyricImportSeconds(const std::string& tune)
{
    Song song;
    song.layout.onScreen = 0;
    const auto began = std::chrono::steady_clock::now();
    const SongReadOutcome outcome = ImportABCFile(song, std::vector<uint8_t>(tune.begin(), tune.end()));
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - began;
    EXPECT_TRUE(outcome.HasSong());
    return taken.count();
}

} // namespace

// The longest score holds 32,767 beats: 8,191 bars of 4/4 and three beats
// of the next. The syllables of the notes left out go with them; the kept
// notes keep theirs, verse by verse.
TEST_F(AbcImport, LyricsPastTheLongestScoreAreLeftOutWithTheirNotes)
{
    constexpr int kKeptNotes = 8191 * 8 + 6;
    Import(LyricTune(8192 + 40, 2));
    EXPECT_EQ(outcome.message, L"This tune runs past the longest score: the notes past it were left out.");
    Staff* staff = StaffAt(0);
    ASSERT_NE(staff, nullptr);
    std::vector<StaffItem*> notes;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            notes.push_back(item);
    ASSERT_EQ(notes.size(), static_cast<size_t>(kKeptNotes));
    std::map<int, std::vector<StaffItem*>> byLine;
    int otherVerse = 0;
    for (StaffItem* item = staff->firstTextItem; item; item = item->GetNext()) {
        auto* text = static_cast<TextItem*>(item);
        byLine[text->line].push_back(text->anchorNote);
        otherVerse += text->text != (text->line == 1 ? L"la" : L"lo");
    }
    EXPECT_EQ(otherVerse, 0) << "syllables on another verse's line";
    ASSERT_EQ(byLine.size(), 2u) << "the words past the longest score made lines of their own";
    for (const auto& [line, anchors] : byLine)
        EXPECT_EQ(anchors, notes) << "line " << line << ": a syllable under each kept note, in order";
}

// Each syllable of a second verse goes back to its music's start, and the
// words past the longest score were each put under the last kept music: a
// lookup that walked the staff from its first item for each took minutes.
TEST_F(AbcImport, LongTunesWithLyricsImportInTimeThatGrowsWithTheirLength)
{
    // n bars of two verses; and the longest score, then n bars past it.
    const struct {
        const char* name;
        int bars;
        int kept;
    } cases[] = {{"two verses", 1500, 0}, {"past the longest score", 2000, 8192}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [small, large] = TestSupport::SecondsAtNAndFourN(
            c.bars, [&c](int bars) { return LyricImportSeconds(LyricTune(c.kept + bars, 2)); });
        EXPECT_LE(large, 8 * small) << c.bars << " bars took " << small << " s, " << 4 * c.bars << " bars " << large
                                    << " s";
    }
}

namespace {

// A 4/4 tune of quarter notes, a chord symbol over each and a syllable
// under each.
std::string ChordTune(int bars)
{
    std::string tune = "X:1\nM:4/4\nL:1/4\nK:C\n";
    for (int bar = 0; bar < bars; ++bar)
        tune += std::string("\"C\"C \"Dm\"D \"G7\"G \"Am\"A|") + (bar % 2 == 1 ? "\nw:la la la la la la la la\n" : "");
    return tune;
}

} // namespace

// Every chord symbol of a long tune is kept, one a beat in the tune's
// order, and the import takes time that grows with the tune's length: each
// chord symbol walked the chain of those before it.
TEST_F(AbcImport, LongTunesWithAChordSymbolEveryBeatImportInTimeThatGrowsWithTheirLength)
{
    Import(ChordTune(40));
    std::vector<std::pair<int, std::string>> chords;
    for (ChordObject* chord = song->chords.firstChord; chord; chord = chord->next)
        chords.emplace_back(chord->GetBeat(), chord->GetDisplayName());
    ASSERT_EQ(chords.size(), 160u);
    const char* names[] = {"C", "Dm", "G7", "Am"};
    for (size_t k = 0; k < chords.size(); ++k) {
        EXPECT_EQ(chords[k].first, chords[0].first + static_cast<int>(k)) << k;
        EXPECT_EQ(chords[k].second, names[k % 4]) << k;
    }
    EXPECT_EQ(song->chords.lastChord, [this] {
        ChordObject* last = song->chords.firstChord;
        while (last && last->next)
            last = last->next;
        return last;
    }());
    const auto [small, large] = TestSupport::SecondsAtNAndFourN(
        2000, [](int bars) { return LyricImportSeconds(ChordTune(bars)); });
    EXPECT_LE(large, 8 * small) << "2000 bars took " << small << " s, 8000 bars " << large << " s";
}

// The MusicXML of a long tune with a chord symbol every beat holds each
// one once, and takes time that grows with the tune's length: each beat's
// note searched the song's chain of chord symbols.
TEST_F(AbcImport, ALongTuneWithAChordSymbolEveryBeatExportsInTimeThatGrowsWithItsLength)
{
    // The roots of the symbols in the file's order, from its UTF-16 text
    // (all ASCII here).
    const auto rootsIn = [](const std::vector<uint8_t>& xml) {
        std::string text;
        for (uint8_t byte : xml)
            if (byte != 0)
                text += static_cast<char>(byte);
        std::string roots;
        for (size_t at = text.find("<harmony"); at != std::string::npos; at = text.find("<harmony", at + 1)) {
            const size_t step = text.find("<root-step>", at);
            roots += step == std::string::npos ? '?' : text[step + 11];
        }
        return roots;
    };
    const auto harmoniesIn = [&rootsIn](const std::vector<uint8_t>& xml) { return rootsIn(xml).size(); };
    Import(ChordTune(40));
    std::string roots;
    for (int bar = 0; bar < 40; ++bar)
        roots += "CDGA";
    EXPECT_EQ(rootsIn(ExportMusicXMLFile(*song)), roots);
    const auto [small, large] = TestSupport::SecondsAtNAndFourN(2000, [this, &harmoniesIn](int bars) {
        Import(ChordTune(bars));
        // Three exports, for a time well above the clock's noise.
        std::vector<uint8_t> xml;
        const auto began = std::chrono::steady_clock::now();
        for (int k = 0; k < 3; ++k)
            xml = ExportMusicXMLFile(*song);
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - began;
        EXPECT_EQ(harmoniesIn(xml), static_cast<size_t>(4 * bars));
        return taken.count();
    });
    EXPECT_LE(large, 8 * small) << "2000 bars took " << small << " s, 8000 bars " << large << " s";
}
