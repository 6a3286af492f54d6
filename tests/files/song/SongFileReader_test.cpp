// The song file reader on files made here: version gates, values it
// repairs, resynchronisation, and damaged data.

#include "activity/engine/Activity.h"
#include "core/items/ItemRecords.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/SongFormatSet.h"
#include "files/song/SongChunks.h"
#include "files/song/SongFileReader.h"
#include "files/song/SongFileWriter.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/resources/SongResource.h"
#include "tests/support/RecordEncoder.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace CantavoCore;
using namespace TestSupport;

namespace {

using Bytes = std::vector<uint8_t>;

// The hub is declared before the object that installs it, and so outlives it. Tests reach the hub
// directly when they need a running activity or the list of calls made.
struct SongFileReaderTest : ::testing::Test {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    ScopedSongFileFormats formats{&ProgramSongFormats()};

    // Hands back the song whatever the outcome, since many tests look at what a damaged file still
    // yields. Without an outcome pointer the result is dropped, and such a test judges by the song
    // alone.
    std::unique_ptr<Song> Read(const Bytes& file, SongReadOutcome* outcome = nullptr)
    {
        auto song = std::make_unique<Song>();
        const SongReadOutcome result = song->ReadFromData(file, nullptr);
        if (outcome)
            *outcome = result;
        return song;
    }
};

// Every chunk opens with the same ten bytes: a four-letter tag, a 32-bit length that counts the
// whole chunk, and a version. The header is fixed at 178 bytes; offsets a test does not name are
// left to the encoder.
Bytes Header(uint16_t version, std::vector<Field> fields)
{
    fields.insert(fields.begin(), {{0, 4, Tag("Musc")}, {4, 4, 178}, {8, 2, version}});
    return Encode(178, fields);
}

// The length sets both the stated value and the real size, so a shorter record stays consistent
// and tests what the reader does with fields it lacks, not what it does with a false length.
Bytes StaffChunk(uint16_t version, std::vector<Field> fields, uint32_t length = 151)
{
    fields.insert(fields.begin(), {{0, 4, Tag("Staf")}, {4, 4, length}, {8, 2, version}});
    return Encode(length, fields);
}

// The closing chunk is ten bytes long. Tests on written songs count on that size when they cut the
// end off or insert a record just before it.
const Bytes kEnd = Encode(10, {{0, 4, Tag("EndM")}, {4, 4, 10}, {8, 2, 0x0100}});

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Searches byte by byte, not chunk by chunk, so it also works on files whose lengths a test has
// changed. An absent tag gives file.size(), which is what ends the search loop in
// NoteOutsideAJoinedChordTakesVoiceOne.
size_t Find(const Bytes& file, const char* tag, size_t from = 0)
{
    for (size_t i = from; i + 4 <= file.size(); ++i)
        if (std::equal(tag, tag + 4, file.begin() + long(i)))
            return i;
    return file.size();
}

// Writes the high byte first, as chunk lengths are stored: i = 0 takes the value shifted by 24, i
// = 3 the lowest byte.
void Put32(Bytes& file, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// Takes its bytes from the program's own writer, so tests that damage one place start from a file
// that is otherwise whole. Each script becomes one staff.
Bytes WrittenSong(const std::vector<std::string>& scripts)
{
    Song song;
    AppendScoredStaves(song, scripts);
    return WriteSongFile(song);
}

int CountChain(const Staff& staff)
{
    int n = 0;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
        ++n;
    return n;
}

// Leaves the head out: "180+188+196" gives 2. The head must not be null.
int CountMembers(StaffItem* head)
{
    int n = 0;
    for (StaffItem* m = head->GetNextInChord(); m; m = m->GetNextInChord())
        ++n;
    return n;
}

StaffItem* FirstOfKind(const Staff& staff, int kind)
{
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
        if (item->kind == kind)
            return item;
    return nullptr;
}

} // namespace

TEST_F(SongFileReaderTest, HeaderGatesByVersion)
{
    struct Case {
        uint16_t version;
        uint8_t viewByte;
        uint16_t options;
        int viewMode;
        int observeRepeats;
    };
    // A stored view of 2 gives mode 1 in 9736 and 9738 but is taken as it stands from 9744 on,
    // while the unknown view 7 falls back to 1. The option to ignore repeats has no effect up to
    // 9747 and turns them off in 9748.
    const Case cases[] = {
        {9736, 2, kSongIgnoreRepeats, 1, 1}, {9738, 2, kSongIgnoreRepeats, 1, 1},
        {9744, 2, kSongIgnoreRepeats, 2, 1}, {9747, 2, kSongIgnoreRepeats, 2, 1},
        {9748, 2, kSongIgnoreRepeats, 2, 0}, {9750, 2, 0, 2, 1}, {9750, 7, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        auto song = Read(Join({Header(c.version, {{30, 2, c.options}, {118, 1, c.viewByte}, {157, 2, 2}}), kEnd}));
        EXPECT_EQ(song->layout.viewMode, c.viewMode);
        EXPECT_EQ(song->playback.observeRepeats, c.observeRepeats);
    }
}

// The header bytes at 116, 117 and 175 are kept with the song and written
// back: 175 as 255 or 0, and only from version 9746 on.
TEST_F(SongFileReaderTest, HeaderBytesKeptForTheFileComeBack)
{
    struct Case {
        uint16_t version;
        uint8_t at116, at117, at175;
        uint8_t kept175;
    };
    // Byte 175 is reduced to a flag: 5 becomes 255 in version 9750 but 0 in 9745, which is before
    // the byte was read. Bytes 116 and 117 keep their exact values, such as 200 and 3.
    const Case cases[] = {
        {9750, 0, 1, 0, 0}, {9750, 7, 0, 5, 255}, {9746, 200, 3, 255, 255}, {9745, 9, 1, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SCOPED_TRACE(int(c.at175));
        auto song = Read(Join({Header(c.version, {{116, 1, c.at116}, {117, 1, c.at117}, {175, 1, c.at175}}), kEnd}));
        EXPECT_EQ(song->document.headerByteE, c.at116);
        EXPECT_EQ(song->document.pageLayoutFlag, c.at117);
        EXPECT_EQ(song->document.headerFlagE, c.kept175);
        const Bytes written = WriteSongFile(*song);
        ASSERT_GT(written.size(), 176u);
        EXPECT_EQ(written[116], c.at116);
        EXPECT_EQ(written[117], c.at117);
        EXPECT_EQ(written[175], c.kept175);
    }
}

TEST_F(SongFileReaderTest, EncodingMarkDecidesChordRowAndFirstSystem)
{
    struct Case {
        uint16_t version;
        uint16_t mark;
        int16_t row;
        int16_t first;
        int chordRow;
        int firstHeight;
    };
    // The first system's fitting raises a row that leaves it under 20 units.
    const Case cases[] = {
        {9750, 2, 7, 300, 14, 300}, {9740, 0, 7, 300, -5, 21 /* 600 is above 500 */},
        {9740, 0, 7, 200, -5, 400}, {9739, 2, 7, 100, -5, 200}, // the mark is read from 9740 on
        {9750, 2, 7, -4, 14, 21}, {9750, 2, 2, 30, 20, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SCOPED_TRACE(c.first);
        auto song = Read(Join({Header(c.version, {{40, 2, uint16_t(c.row)}, {44, 2, uint16_t(c.first)},
                                                  {157, 2, c.mark}}),
                               kEnd}));
        EXPECT_EQ(song->layout.savedFirstSystemHeight, c.firstHeight);
        // The table gives the row before raising, except in the last case, where it is already 20.
        // Row 14 with height 21 leaves 14 + 21 - 20 = 15, under 20, so it is raised to 20; with
        // height 300 it leaves 294 and stays at 14.
        const bool raised = c.chordRow < 20 && c.chordRow + c.firstHeight - 20 < 20;
        EXPECT_EQ(song->chords.chordLineY, raised ? 20 : c.chordRow);
    }
}

TEST_F(SongFileReaderTest, RepairsValuesThatWouldDivideOrIndex)
{
    struct Case {
        const char* what;
        std::vector<Field> fields;
        int scaling;
        float zoom;
        int tempo;
        int instrument;
    };
    // Zoom is stored in thousandths, so 800 gives 0.8, while 0.1, 5.0 and negative values fall
    // back to 1.0. The tempo word scales by 1000/60: 60 gives 1000 and 30 gives 500, and a zero or
    // negative one gives 600. 0xFFF6 is -10 as a signed word. In the instrument byte the top bit
    // marks a kit, so 0x85 becomes 0x4000 plus 5.
    const Case cases[] = {
        {"plain", {{72, 2, 100}, {159, 4, 1000}, {86, 2, 60}, {37, 1, 12}}, 100, 1.0f, 1000, 12},
        {"scaling 0", {{72, 2, 0}, {159, 4, 1000}, {86, 2, 60}}, 100, 1.0f, 1000, 1},
        {"scaling negative", {{72, 2, 0xFFF6}, {159, 4, 800}, {86, 2, 30}}, 100, 0.8f, 500, 1},
        {"zoom too small", {{72, 2, 120}, {159, 4, 100}}, 120, 1.0f, 600, 1},
        {"zoom too large", {{159, 4, 5000}}, 100, 1.0f, 600, 1},
        {"zoom negative", {{159, 4, 0xFFFFFC18}}, 100, 1.0f, 600, 1},
        {"tempo negative", {{86, 2, 0x8000}}, 100, 1.0f, 600, 1},
        {"kit", {{37, 1, 0x85}}, 100, 1.0f, 600, 0x4005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases are constant, so each works on a copy to which the mark at 157 is added.
        // Without the mark the reader would apply its rules for older files and the expected
        // values would not hold.
        std::vector<Field> fields = c.fields;
        fields.push_back({157, 2, 2});
        auto song = Read(Join({Header(9750, fields), kEnd}));
        EXPECT_EQ(song->layout.scaling, c.scaling);
        EXPECT_FLOAT_EQ(song->layout.zoom, c.zoom);
        EXPECT_EQ(song->playback.tempoPeriod, c.tempo);
        EXPECT_EQ(song->chords.chordInstrument, c.instrument);
    }
}

TEST_F(SongFileReaderTest, FontsTakeTheirNamesAndSizes)
{
    // Builds a font chunk: kind 1 sets the chord font and kind 0 the text font. The name starts at
    // offset 20 with two bytes for each character, which leaves room for 64 in the 148 bytes.
    auto font = [](uint16_t kind, uint16_t size, const std::wstring& name) {
        std::vector<Field> fields = {{0, 4, Tag("Font")}, {4, 4, 148}, {8, 2, 0x0100}, {10, 2, kind},
                                     {12, 2, size}};
        for (size_t i = 0; i < name.size(); ++i)
            fields.push_back({20 + 2 * i, 2, uint32_t(name[i])});
        return Encode(148, fields);
    };
    // "Chalkboard" comes back under another font name, while "Times" passes unchanged. The bad
    // size of the second font does not cost it its name.
    auto song = Read(Join({Header(9750, {{157, 2, 2}}), font(1, 18, L"Chalkboard"), font(0, 500, L"Times"), kEnd}));
    EXPECT_EQ(song->chords.chordFontName, L"ChalkboardSE-Light");
    EXPECT_EQ(song->chords.chordFontSize, 18);
    EXPECT_EQ(song->fonts.textFontName, L"Times");
    EXPECT_EQ(song->fonts.textFontSize, 16); // 500 is no font size
    // 9741 to 9743 store half sizes.
    auto old = Read(Join({Header(9742, {}), font(1, 9, L"A"), kEnd}));
    EXPECT_EQ(old->chords.chordFontSize, 18);
}

TEST_F(SongFileReaderTest, OldFileOfThreeStavesOpensAtZoomPointEight)
{
    // One staff chunk used three times is enough, as the zoom of 0.8 is expected of a file that
    // stores none, in an unmarked version. The note spacing of 50 likewise comes out as 100.
    const Bytes staff = StaffChunk(0x0105, {{20, 2, 100}});
    auto song = Read(Join({Header(9740, {{70, 2, 50}}), staff, staff, staff, kEnd}));
    ASSERT_EQ(song->staves.size(), 3u);
    EXPECT_FLOAT_EQ(song->layout.zoom, 0.8f);
    EXPECT_EQ(song->layout.baseNoteSpacing, 100);
    // Without the mark a version 0x0105 staff adds 48.
    EXPECT_EQ(song->staves[0]->yPosition, 148);
}

TEST_F(SongFileReaderTest, OldStaffVersionScalesItsPosition)
{
    // The same stored position of 100 becomes 160 here but 148 for a staff of version 0x0105, so
    // the staff's own version decides and not only the header's. MIDI channels run from 0 to 15,
    // which is why 16 falls back to 0.
    auto song = Read(Join({Header(9740, {}), StaffChunk(0x0100, {{20, 2, 100}, {24, 2, 30}, {49, 1, 16}}), kEnd}));
    ASSERT_EQ(song->staves.size(), 1u);
    EXPECT_EQ(song->staves[0]->yPosition, 160);
    EXPECT_FLOAT_EQ(song->staves[0]->lyricBaseline, 10.0f);
    EXPECT_EQ(song->staves[0]->midiChannel, 0); // 16 is no channel
}

TEST_F(SongFileReaderTest, ShortStaffRecordReadsOnlyWhatItHolds)
{
    // A record of 106 bytes ends with offset 105, so the one-byte field there is the last that can
    // be read. Later fields must get their usual values and not bytes from the end chunk that
    // follows.
    auto song = Read(Join({Header(9750, {{157, 2, 2}}),
                           StaffChunk(0x0109, {{20, 2, 100}, {50, 2, 30}, {105, 1, 0}}, 106), kEnd}));
    ASSERT_EQ(song->staves.size(), 1u);
    const Staff& staff = *song->staves[0];
    EXPECT_EQ(staff.centerLyrics, 0);         // offset 105 is inside
    EXPECT_EQ(staff.lyricLineSpacing, 30);    // offset 106 is not
    EXPECT_EQ(staff.labelFontSize, 24);
    EXPECT_TRUE(staff.label.empty());
}

TEST_F(SongFileReaderTest, GarbageBetweenChunksIsSkipped)
{
    Bytes file = WrittenSong({"clef 4/4 q q h |"});
    const size_t at = Find(file, "Staf");
    // Seven bytes put the staff chunk at an odd distance from where the header ends, so the reader
    // has to look for the next tag at every byte. It finds the whole staff again but still reports
    // the file as damaged.
    file.insert(file.begin() + long(at), {'x', 'y', 'z', 0, 1, 2, 3});
    SongReadOutcome outcome;
    auto song = Read(file, &outcome);
    EXPECT_EQ(outcome.result, SongReadResult::kDamaged);
    EXPECT_EQ(outcome.message, kDamagedSongMessage);
    ASSERT_EQ(song->staves.size(), 1u);
    EXPECT_EQ(Describe(*song->staves[0]), "clef 4/4 q q h |");
}

// A 'NulP' record stands for a chord head without glyph: the members after
// it join that head, never the chord before it nor one of their own.
TEST_F(SongFileReaderTest, PlaceholderHoldsTheMembersAfterIt)
{
    Bytes file = WrittenSong({"clef 4/4 q@180+188+196 q |"});
    // The first note record is the chord's head, 180. Only its tag is changed, so its length still
    // leads to the records of the members 188 and 196.
    const size_t note = Find(file, "Note");
    file[note] = 'N';
    file[note + 1] = 'u';
    file[note + 2] = 'l';
    file[note + 3] = 'P';
    auto song = Read(file);
    ASSERT_EQ(song->staves.size(), 1u);
    StaffItem* head = FirstOfKind(*song->staves[0], kGlyphlessChordHeadKind);
    ASSERT_TRUE(head);
    EXPECT_EQ(CountMembers(head), 2);
    ASSERT_TRUE(head->GetNextInChord());
    EXPECT_EQ(head->GetNextInChord()->GetPitch(), 188);
    EXPECT_EQ(CountChain(*song->staves[0]), 5); // clef, meter, glyphless chord, note, bar
}

TEST_F(SongFileReaderTest, ActivityRecordAfterTheLastStaffIsRead)
{
    Bytes file = WrittenSong({"clef 4/4 q |"});
    // The activity id is a 32-bit value at 10 and the text starts at 30 with two bytes for each
    // character. The staff is described again at the end because this record must not disturb the
    // music read before it.
    std::vector<Field> fields = {{0, 4, Tag("ChRe")}, {4, 4, 94}, {8, 2, 0x0100}, {10, 4, 0x1234}, {14, 2, 1},
                                 {30, 2, 'N'}, {32, 2, 'm'}};
    const Bytes record = Encode(94, fields);
    // The end chunk is the last ten bytes, so the record goes in between the last staff's items
    // and the end.
    const size_t end = file.size() - 10;
    file.insert(file.begin() + long(end), record.begin(), record.end());
    auto song = Read(file);
    EXPECT_EQ(song->document.activityRecord.activityId, 0x1234u);
    EXPECT_EQ(song->document.activityRecord.text, L"Nm");
    EXPECT_EQ(Describe(*song->staves[0]), "clef 4/4 q |");
}

TEST_F(SongFileReaderTest, ForeignBytesAreNotAMusicFile)
{
    // No data, less than a whole tag, plain text, and the start of a standard MIDI file, which is
    // a music file but not of this format. All must fail outright, without the staves a damaged
    // song may keep.
    const Bytes cases[] = {{}, {'M', 'u'}, Bytes(200, 'a'), {'M', 'T', 'h', 'd', 0, 0, 0, 6}};
    for (const Bytes& file : cases) {
        SongReadOutcome outcome;
        auto song = Read(file, &outcome);
        EXPECT_EQ(outcome.result, SongReadResult::kFailed);
        EXPECT_EQ(outcome.message, kNotAMusicFileMessage);
        EXPECT_TRUE(song->staves.empty());
    }
}

TEST_F(SongFileReaderTest, MissingEndIsDamage)
{
    Bytes file = WrittenSong({"clef 4/4 q |"});
    // Takes away exactly the end chunk. All the music is still there and is read, yet the missing
    // end alone makes the outcome kDamaged.
    file.resize(file.size() - 10);
    SongReadOutcome outcome;
    auto song = Read(file, &outcome);
    EXPECT_EQ(outcome.result, SongReadResult::kDamaged);
    EXPECT_EQ(Describe(*song->staves[0]), "clef 4/4 q |");
}

TEST_F(SongFileReaderTest, BadRecordLengthsEndOrSkipButKeepWhatWasRead)
{
    const Bytes file = WrittenSong({"clef 4/4 q e e h |", "clef 4/4 w |"});
    const size_t note = Find(file, "Note");
    // 0 and 9 are shorter than the ten bytes each chunk opens with; 0xFFFFFFF6 and 0xFFFFFFFF are
    // -10 and -1 as signed values and can wrap when added to a position; 0x7FFFFFFF runs far past
    // the end; 10 is an opening with no note behind it.
    const uint32_t lengths[] = {0, 9, 0xFFFFFFF6, 0xFFFFFFFF, 0x7FFFFFFF, 10};
    for (const uint32_t length : lengths) {
        SCOPED_TRACE(length);
        Bytes bad = file;
        Put32(bad, note + 4, length);
        SongReadOutcome outcome;
        auto song = Read(bad, &outcome);
        EXPECT_EQ(outcome.result, SongReadResult::kDamaged);
        ASSERT_FALSE(song->staves.empty());
        // The clef is the only item ahead of the damaged note, so it is the one that must survive
        // for every length. What is read after the note depends on the length and is left open.
        EXPECT_NE(FirstOfKind(*song->staves[0], kStaffItemClef), nullptr);
    }
}

TEST_F(SongFileReaderTest, TruncationsAndBitFlipsNeverReadOutside)
{
    const Bytes file = WrittenSong({"clef key 4/4 q@180+188 e e h | -w |", "clef 3/4 h. |"});
    // Each cut loses at least part of the end chunk, so none may count as a full read. Steps of
    // three keep the run short and still cut inside tags, lengths and fields.
    for (size_t cut = 0; cut < file.size(); cut += 3) {
        SongReadOutcome outcome;
        auto song = Read(Bytes(file.begin(), file.begin() + long(cut)), &outcome);
        EXPECT_NE(outcome.result, SongReadResult::kRead) << cut;
    }
    std::mt19937 rng(9);
    for (int round = 0; round < 300; ++round) {
        Bytes bad = file;
        // One to four single bits are flipped. A flip may land in a value that does no harm, so a
        // full read is allowed here and only kNotAvailable is ruled out.
        for (int flips = 1 + int(rng() % 4); flips > 0; --flips)
            bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
        SongReadOutcome outcome;
        auto song = Read(bad, &outcome);
        EXPECT_NE(outcome.result, SongReadResult::kNotAvailable);
    }
}

TEST_F(SongFileReaderTest, NoteOutsideAJoinedChordTakesVoiceOne)
{
    // Byte 37 of a note record is its voice.
    struct Case {
        const char* script;
        int expected;
    };
    const Case cases[] = {
        {"clef 4/4 q@180 q@182 |", 1},          // no chord joined in the measure
        {"clef 4/4 q@180+188 q@182 |", 3},      // a member joined a chord before it
        {"clef 4/4 q@180+188 | q@182 |", 1},    // the bar line ends that
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Bytes file = WrittenSong({c.script});
        size_t last = Find(file, "Note");
        // Moves on to the last note record, starting each search one byte after the last match so
        // that the same tag is not found again. That record is the note at 182 in every script.
        for (size_t at = last; at < file.size(); at = Find(file, "Note", at + 1))
            last = at;
        file[last + 37] = 3;
        auto song = Read(file);
        StaffItem* note = nullptr;
        // Follows the main chain only, so chord members are passed over and the last note kept is
        // again the one at 182.
        for (StaffItem* item = song->staves[0]->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote)
                note = item;
        ASSERT_TRUE(note);
        EXPECT_EQ(note->GetVoice(), c.expected);
    }
}

TEST_F(SongFileReaderTest, ResourceSongIsReadOnFirstUse)
{
    AppEngine::SongResource resource;
    resource.bytes = WrittenSong({"clef 4/4 q q h |"});
    Song* song = resource.GetSong();
    ASSERT_TRUE(song);
    // A second call must return the very same song, which shows that it is kept and not read anew.
    EXPECT_EQ(resource.GetSong(), song);
    ASSERT_EQ(song->staves.size(), 1u);
    EXPECT_EQ(Describe(*song->staves[0]), "clef 4/4 q q h |");
    // Reading a resource must not put a message before the user, so the recorded calls are
    // searched for one.
    const std::vector<std::string> calls = bridge.CallNames();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "ShowMessage"), calls.end());

    AppEngine::SongResource foreign;
    foreign.bytes = Bytes(300, 'x');
    EXPECT_EQ(foreign.GetSong(), nullptr);
}

TEST_F(SongFileReaderTest, TheRunningActivityDecidesWhetherClickedNotesKeepTheStaffsVoice)
{
    struct Case {
        int activityType; // 0: no activity running
        uint32_t stored;  // entry flags before writing (the file keeps the low byte)
        bool ownVoice;
    };
    // Bit 0x100 lies above the byte the file keeps, so whatever was set before writing is lost.
    // Activity type 6 turns it on although 0 was stored; with type 1 or no activity it stays off
    // although 0x100 was set.
    for (const Case& c : {Case{0, 0x100, false}, Case{6, 0, true}, Case{1, 0x100, false}}) {
        Song written;
        AppendScoredStaves(written, {"clef 4/4 q@180 |"});
        written.staves.at(0)->connections = c.stored;
        const Bytes file = WriteSongFile(written);
        Activity activity;
        activity.identity.activityType = static_cast<uint16_t>(c.activityType);
        bridge.SetCurrentActivity(c.activityType ? &activity : nullptr);
        const std::unique_ptr<Song> song = Read(file);
        // The activity is local to this turn of the loop, so the hub must let go of it before it
        // is destroyed.
        bridge.SetCurrentActivity(nullptr);
        ASSERT_EQ(song->staves.size(), 1u);
        EXPECT_EQ((song->staves.at(0)->connections & 0x100) != 0, c.ownVoice) << c.activityType << " " << c.stored;
    }
}
