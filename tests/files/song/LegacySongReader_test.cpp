// Old 'Song' files, made here by an encoder written from the old layout:
// acceptance, header repairs, staff, item, text and chord records, and the
// walk keeping in step with the record counts.

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/SongFormatSet.h"
#include "files/song/LegacySongReader.h"
#include "files/song/SongFileReader.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/RecordEncoder.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using namespace CantavoCore;
using namespace TestSupport;

namespace {

using Bytes = std::vector<uint8_t>;

// Every test runs with a recording hub installed as the bridge and the program's song formats
// registered. The hub is declared first because the next member takes its address; members are
// destroyed in reverse order, so the hub outlives its installation.
struct LegacySongTest : ::testing::Test {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    ScopedSongFileFormats formats{&ProgramSongFormats()};
};

// Builds a header exactly headerLength bytes long that also states that length at offset 4, so the
// first staff record joined behind it starts where the header says it ends. The staff and chord
// counts at 12 and 22 tell the reader how many records to expect; there is no end mark in these
// files.
Bytes Header(uint16_t headerLength, uint16_t version, int16_t staves, int16_t chords, std::vector<Field> fields = {})
{
    fields.insert(fields.begin(), {{4, 2, headerLength}, {6, 2, version}, {12, 2, uint16_t(staves)},
                                   {22, 2, uint16_t(chords)}});
    return Encode(headerLength, fields);
}

// The item count covers places on the staff, not records: a chord counts once however many notes
// it has. The length is a parameter because a record under 98 bytes is read differently, see
// StaffWithChordAndBar.
Bytes StaffRecord(int16_t items, int16_t texts = 0, uint16_t length = 100, std::vector<Field> fields = {})
{
    fields.insert(fields.begin(), {{0, 2, length}, {2, 2, uint16_t(items)}, {10, 2, 100}, {12, 2, uint16_t(texts)},
                                   {19, 1, 1}});
    return Encode(length, fields);
}

// Length, kind and code sit at the same offsets for notes, bars and directions, so one builder
// serves them all. At the default length of 62, successive items lie 62 bytes apart, which
// BadLengthsEndTheWalkAndKeepWhatWasRead relies on.
Bytes Item(int16_t kind, uint16_t code, std::vector<Field> fields = {}, uint16_t length = 62)
{
    fields.insert(fields.begin(), {{0, 2, length}, {2, 2, uint16_t(kind)}, {18, 2, code}});
    return Encode(length, fields);
}

// A caller that sets byte 54 marks the note as followed by another note of the same chord; the
// last note of a chord leaves it out.
Bytes Note(uint16_t pitch, std::vector<Field> fields = {})
{
    fields.push_back({30, 2, pitch});
    fields.push_back({55, 1, 1});
    return Item(1, 0x0004 /* quarter */, fields);
}

// The stated length covers only the fixed part; the characters come after it and are padded to an
// even count. "Hello" gives 40 + 5 + 1 = 46 bytes although the record says 40.
Bytes Text(const std::string& text, uint16_t length = 40)
{
    Bytes record = Encode(length, {{0, 2, length}, {2, 2, 7}, {30, 2, 12}, {36, 2, uint16_t(text.size())}});
    record.insert(record.end(), text.begin(), text.end());
    if (text.size() % 2)
        record.push_back(0);
    return record;
}

// Chord records follow all the staves, so a test that finds one intact also shows that the staff
// walk ended at the right byte.
Bytes Chord(int16_t beat, uint16_t root, uint16_t type = 1, uint16_t meterCode = 0)
{
    return Encode(68, {{0, 2, 68}, {2, 2, 6}, {6, 2, uint16_t(beat)}, {8, 2, meterCode}, {24, 2, type}, {26, 2, root}});
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

int CountChain(const Staff& staff)
{
    int n = 0;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
        ++n;
    return n;
}

} // namespace

TEST_F(LegacySongTest, AcceptanceByHeaderOrSignature)
{
    struct Case {
        const char* what;
        uint16_t headerLength;
        uint16_t version;
        uint32_t signature;
        bool accepted;
    };
    // Without a signature, header length 120 is accepted but 121 is not, and version 0x2093 is
    // accepted but 0x2094 is not. A signature in either byte order lifts both limits, as the rows
    // with 121 and 0x3000 show.
    const Case cases[] = {
        {"h 120 v 0x2050", 120, 0x2050, 0, true},
        {"h 121 unsigned", 121, 0x2050, 0, false},
        {"h 121 signed", 121, 0x2050, Tag("Song"), true},
        {"reversed signature", 200, 0x3000, Tag("gnoS"), true},
        {"v 0x2000", 100, 0x2000, 0, false},
        {"v 0x2093", 100, 0x2093, 0, true},
        {"v 0x2094", 100, 0x2094, 0, false},
        {"h 0", 0, 0x2050, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer has at least 64 bytes so that the signature at 58 to 61 fits even for a
        // stated length of 0. The length under test is then patched in by hand, high byte first.
        Bytes file = Header(std::max<uint16_t>(c.headerLength, 64), c.version, 0, 0, {{58, 4, c.signature}});
        file[4] = uint8_t(c.headerLength >> 8);
        file[5] = uint8_t(c.headerLength);
        EXPECT_EQ(IsLegacySongData(file), c.accepted);
        Song song;
        const SongReadOutcome outcome = ReadLegacySongFile(song, file);
        EXPECT_EQ(outcome.HasSong(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(outcome.message, kNotAMusicFileMessage);
        }
        // The song file reader hands such a file on.
        Song viaReader;
        EXPECT_EQ(viaReader.ReadFromData(file, nullptr).HasSong(), c.accepted);
    }
}

TEST_F(LegacySongTest, OptionWordIsMaskedByVersion)
{
    // All three files store 0x00FF, so the expected value is the mask itself: bit 0 for 0x2100,
    // bits 4 to 7 added by 0x2130, and bit 3 added by 0x2150. Bits 1 and 2 are dropped in each
    // case.
    const std::pair<uint16_t, uint32_t> cases[] = {{0x2100, 0x0001}, {0x2130, 0x00F1}, {0x2150, 0x00F9}};
    for (const auto& [version, expected] : cases) {
        Song song;
        // These versions lie above 0x2093, so the signature is needed for the file to be accepted
        // at all.
        ASSERT_TRUE(ReadLegacySongFile(song, Header(120, version, 0, 0, {{24, 2, 0x00FF}, {58, 4, Tag("Song")}})).HasSong());
        EXPECT_EQ(song.options.load() & 0xFFFF, expected) << std::hex << version;
    }
}

TEST_F(LegacySongTest, HeaderRepairsAndShortText)
{
    Song song;
    // Byte 100 holds the number of characters that follow it, here 3. The list read from them is
    // filled with zeros to eight entries.
    const Bytes file = Header(120, 0x2050, 0, 0,
                              {{36, 2, 0}, {82, 2, 50}, {52, 2, 600}, {98, 2, 60}, {100, 1, 3}, {101, 1, 'A'},
                               {102, 1, 'b'}, {103, 1, 'c'}, {84, 2, 0}});
    ASSERT_TRUE(ReadLegacySongFile(song, file).HasSong());
    EXPECT_EQ(song.chords.currentBeat, 1);
    EXPECT_EQ(song.layout.baseNoteSpacing, 70);
    EXPECT_EQ(song.layout.savedFirstSystemHeight, 21);
    EXPECT_EQ(song.playback.tempoPeriod, 1000);
    EXPECT_EQ(song.layout.scaling, 100);
    EXPECT_EQ(song.document.headerValueList, (std::vector<uint16_t>{'A', 'b', 'c', 0, 0, 0, 0, 0}));
}

TEST_F(LegacySongTest, StaffWithChordAndBar)
{
    // The four item records make two places: byte 54 ties 180 to 188 and 188 to 196, so the three
    // notes form one chord, and the bar is the second place. A count of 4 here would make the
    // reader look for records beyond the bar.
    const Bytes file = Join({Header(120, 0x2050, 1, 0),
                             StaffRecord(2, 0, 96),
                             Note(180, {{54, 1, 1}}), Note(188, {{54, 1, 1}}), Note(196),
                             Item(9, 162 /* a bar line */)});
    Song song;
    const SongReadOutcome outcome = ReadLegacySongFile(song, file);
    EXPECT_EQ(outcome.result, SongReadResult::kRead);
    ASSERT_EQ(song.staves.size(), 1u);
    const Staff& staff = *song.staves[0];
    EXPECT_EQ(staff.yPosition, 150);
    EXPECT_EQ(staff.flags >> 16, 1u); // shorter than 98 bytes: editable
    ASSERT_EQ(CountChain(staff), 2);
    StaffItem* head = staff.firstItem;
    EXPECT_EQ(head->kind, kStaffItemNote);
    // The walk starts after the head, so a chord of three notes counts two members.
    int members = 0;
    for (StaffItem* m = head->GetNextInChord(); m; m = m->GetNextInChord())
        ++members;
    EXPECT_EQ(members, 2);
    EXPECT_EQ(head->GetNext()->kind, kStaffItemBar);
    EXPECT_TRUE(song.document.fileURL.empty());
}

// A performance direction whose chord byte is set holds no chord: the note
// after it goes on the staff on its own (and heads the members after it).
TEST_F(LegacySongTest, ANoteAfterAChordMarkedDirectionStandsOnItsOwn)
{
    struct Case {
        const char* what;
        Bytes records;
        // The count the staff record states. A record with byte 54 set does not use up a place,
        // even when it is a direction, so direction and note together count as 1 and the third
        // case needs only 2 for its three records.
        int16_t items;
        std::vector<int> heads;     // the pitches of the chain's notes after the direction
        int membersOfTheFirst;
    };
    const Case cases[] = {
        {"direction and note", Join({Item(14, 138, {{54, 1, 1}}), Note(180)}), 1, {180}, 0},
        {"direction, note and member", Join({Item(14, 138, {{54, 1, 1}}), Note(180, {{54, 1, 1}}), Note(188)}), 1,
         {180}, 1},
        {"direction, note, then a note of its own", Join({Item(14, 138, {{54, 1, 1}}), Note(180), Note(196)}), 2,
         {180, 196}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = Join({Header(120, 0x2050, 1, 0), StaffRecord(c.items), c.records});
        Song song;
        EXPECT_EQ(ReadLegacySongFile(song, file).result, SongReadResult::kRead);
        ASSERT_EQ(song.staves.size(), 1u);
        const Staff& staff = *song.staves[0];
        ASSERT_TRUE(staff.firstItem);
        EXPECT_EQ(staff.firstItem->kind, kStaffItemPerformanceDirection);
        std::vector<int> heads;
        for (StaffItem* item = staff.firstItem->GetNext(); item; item = item->GetNext()) {
            EXPECT_EQ(item->kind, kStaffItemNote);
            heads.push_back(item->GetPitch());
        }
        EXPECT_EQ(heads, c.heads);
        int members = 0;
        for (StaffItem* m = staff.firstItem->GetNext()->GetNextInChord(); m; m = m->GetNextInChord())
            ++members;
        EXPECT_EQ(members, c.membersOfTheFirst);
        // Being separated from the direction must also leave the note with a stem of its own, not
        // only with its own place in the chain.
        EXPECT_TRUE(staff.firstItem->GetNext()->flags & kItemOwnStem);
    }
}

TEST_F(LegacySongTest, TextRecordMovesByItsLengthAndPaddedText)
{
    // The chord record is the probe for the step over the text: it is found only if the reader
    // moves on by 40 bytes plus 6 for the padded "Hello". Leaving out the padding byte would start
    // the chord one byte early and spoil its beat and instrument.
    const Bytes file = Join({Header(120, 0x2050, 1, 1), StaffRecord(1, 1), Note(180), Text("Hello"),
                             Chord(3, 180, 1, 41)});
    Song song;
    EXPECT_EQ(ReadLegacySongFile(song, file).result, SongReadResult::kRead);
    ASSERT_EQ(song.staves.size(), 1u);
    ASSERT_TRUE(song.staves[0]->firstTextItem);
    EXPECT_EQ(song.staves[0]->firstTextItem->text, L"Hello");
    ASSERT_TRUE(song.chords.firstChord);
    EXPECT_EQ(song.chords.firstChord->GetBeat(), 3);
    // The value before the six pitches is the one a 'Chrd' record keeps there too.
    EXPECT_EQ(song.chords.firstChord->instrument, 41);
}

TEST_F(LegacySongTest, UnknownKindIsSkippedAndTheNextStaffKeepsItsRecords)
{
    // Kind 12 produces no item but still uses up one of the three places. If it were not counted,
    // the walk would take the second staff's record for the missing third item.
    const Bytes file = Join({Header(120, 0x2050, 2, 0), StaffRecord(3), Note(180), Item(12, 0), Note(182),
                             StaffRecord(1), Note(170)});
    Song song;
    EXPECT_EQ(ReadLegacySongFile(song, file).result, SongReadResult::kRead);
    ASSERT_EQ(song.staves.size(), 2u);
    EXPECT_EQ(CountChain(*song.staves[0]), 2);
    EXPECT_EQ(CountChain(*song.staves[1]), 1);
}

TEST_F(LegacySongTest, BadLengthsEndTheWalkAndKeepWhatWasRead)
{
    const Bytes good = Join({Header(120, 0x2050, 1, 1), StaffRecord(3), Note(180), Note(182), Note(184),
                             Chord(1, 180)});
    // Header, staff record and first note come before it: 120 + 100 + 62 = 282, the offset of the
    // second note's length word.
    const size_t secondNote = 120 + 100 + 62;
    // Zero would never move the walk on, 0x8000 and 0xFFFF are negative as signed 16-bit values,
    // and 30000 runs past the end of this file of 474 bytes. In each case only the note before the
    // bad record stays in the chain.
    for (const uint16_t length : {uint16_t(0), uint16_t(0x8000), uint16_t(0xFFFF), uint16_t(30000)}) {
        Bytes bad = good;
        bad[secondNote] = uint8_t(length >> 8);
        bad[secondNote + 1] = uint8_t(length);
        Song song;
        const SongReadOutcome outcome = ReadLegacySongFile(song, bad);
        EXPECT_EQ(outcome.result, SongReadResult::kDamaged) << length;
        ASSERT_EQ(song.staves.size(), 1u);
        EXPECT_EQ(CountChain(*song.staves[0]), 1) << length;
    }
    // The fixed seed makes every run try the same 300 damaged files. Nothing is expected of the
    // outcome; the reader only has to return.
    std::mt19937 rng(104);
    for (int round = 0; round < 300; ++round) {
        // The cut can leave nothing at all, so the flip loop checks for an empty buffer before
        // taking a remainder by its size.
        Bytes bad(good.begin(), good.begin() + long(rng() % good.size()));
        for (int flips = int(rng() % 4); flips > 0 && !bad.empty(); --flips)
            bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
        Song song;
        ReadLegacySongFile(song, bad);
    }
}
