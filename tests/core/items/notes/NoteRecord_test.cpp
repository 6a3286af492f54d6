// The note, tuplet and tie records: golden bytes from an encoder written
// here field by field, older versions built by hand, truncated records, and
// random notes written, read and written again.

#include "core/items/ItemRecords.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/Tuplet.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ChunkedBuffer.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

using Bytes = std::vector<uint8_t>;

// An encoder of its own: big-endian fields at offsets.
struct Encoder {
    // Starts as all zeros, so in a golden test an offset that no call sets states that the writer
    // leaves a zero byte there. Other tests build it with length 0 and assign a finished record,
    // to patch single fields.
    Bytes bytes;
    explicit Encoder(size_t length) : bytes(length, 0) {}
    // Copies exactly four characters with no terminator, so a short tag needs its padding in the
    // literal, as in "Tie ".
    void Tag(const char* tag)
    {
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(tag[i]);
    }
    // Keeps the low eight bits, so a negative value lands in two's complement: -5 becomes 0xFB.
    // The offset is not checked and must lie inside the buffer.
    void U8(size_t at, int v) { bytes[at] = static_cast<uint8_t>(v & 0xFF); }
    // High byte first. The mask in U8 makes this work for negative values too: -300 is stored as
    // 0xFE, 0xD4.
    void U16(size_t at, int v)
    {
        U8(at, v >> 8);
        U8(at + 1, v);
    }
    // Takes 64 bits so that negative values and the full unsigned 32-bit range both pass through
    // the same two halves.
    void U32(size_t at, int64_t v)
    {
        U16(at, static_cast<int>((v >> 16) & 0xFFFF));
        U16(at + 2, static_cast<int>(v & 0xFFFF));
    }
};

// The bytes a writer appends to a fresh buffer.
template <class Write>
Bytes Collected(Write write)
{
    // Flattening and deleting both start from this first buffer; the pointer the writer returns is
    // only checked for null.
    auto* buffer = new ChunkedBuffer(ChunkedBuffer::kChunkSize, nullptr);
    EXPECT_NE(write(buffer), nullptr);
    uint32_t length = 0;
    // Flatten hands back an array that is freed here with delete[], separately from the chain, so
    // the bytes are copied out before either goes.
    uint8_t* flat = buffer->Flatten(&length);
    Bytes bytes(flat, flat + length);
    delete[] flat;
    ChunkedBuffer::DeleteChain(buffer);
    return bytes;
}

// Writes one item through its own WriteRecord. For a chord head that takes in the members with
// their tuplets and labels, but no tie record: the tied note from Populated gives 103 bytes and
// nothing more.
Bytes Written(StaffItem& item)
{
    return Collected([&](ChunkedBuffer* buffer) { return item.WriteRecord(buffer); });
}

// Goes through WriteItemRecords, which follows the items from the first one on and also puts in
// the tie records.
Bytes WrittenChain(StaffItem* first)
{
    return Collected([&](ChunkedBuffer* buffer) { return WriteItemRecords(buffer, first); });
}

// Walks the records by their stored big-endian length, which counts the 8 bytes of tag and length
// as well. It lists the tags in file order, whatever the record types are.
std::vector<std::string> Tags(const Bytes& bytes)
{
    std::vector<std::string> tags;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        tags.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4);
        const uint32_t length = (uint32_t(bytes[at + 4]) << 24) | (uint32_t(bytes[at + 5]) << 16) |
                                (uint32_t(bytes[at + 6]) << 8) | bytes[at + 7];
        // A length under 8 could not cover its own header, and a length of 0 would keep the loop
        // at the same place for good.
        if (length < 8)
            break;
        at += length;
    }
    return tags;
}

// A staff in a song, read from records.
struct ReadStaff {
    Song song;
    // Handed to the song in the constructor; nothing here deletes it.
    Staff* staff = new Staff;
    ReadStaff() { song.AppendStaff(staff); }
    // Returns the count from ReadItemRecords, which covers the items placed on the staff and not
    // every record: a chord of three counts as 1. The context is new for each call, so no chord or
    // tie state carries over from an earlier read.
    int Read(const Bytes& bytes)
    {
        BoundedReader reader(bytes.data(), bytes.size());
        ItemReadContext context;
        context.staff = staff;
        return ReadItemRecords(reader, context);
    }
    // The cast is unchecked, so use it only where the first record made a note. On an empty staff
    // it gives null.
    StaffItemNote* First() { return static_cast<StaffItemNote*>(staff->firstItem); }
};

// A note with every field the record carries set to something other than
// its default.
StaffItemNote* Populated()
{
    // The caller owns the result. Many values are odd or fractional on purpose, so that halving,
    // rounding and cutting off show up in the bytes: a stem length of 47 is stored as 23, a
    // horizontal offset of 5.75 as 5.
    auto* note = new StaffItemNote(4, 196, 0x2004, nullptr); // dotted eighth E4
    note->SetStemDirection(1);
    note->layoutX = 321;
    note->SetMark(&StaffItemMarks::verticalOffset, -14);
    note->horizontalOffset = 5.75f;
    note->flags = kItemOwnStem | kItemTiedForward | kItemSlurStart;
    note->tiedForward = true;
    note->SetMark(&StaffItemMarks::markBits, 0x0102);
    // The low bit is set, which makes the alternate pitch 195 the one that is written as sounding
    // instead of 196.
    note->alternateBits = 0x81;
    note->voice = 3;
    note->perMille = 1250;
    note->beatNumber = 7;
    note->beatOffset = 3780;
    note->tupletRatio = {3, 2};
    note->RareForWrite().extraByte1 = -5;
    note->RareForWrite().extraByte2 = 9;
    note->RareForWrite().fillerLength = 60480;
    note->stemLength = 47;
    note->RareForWrite().extraShort = -300;
    note->SetRare(&NoteRareFields::alternatePitch, 195);
    note->RareForWrite().velocity = 88;
    note->staffPosition = 13;
    note->beamLevels = 0x2A;
    note->RareForWrite().cents = -12;
    note->headOffset = 11;
    note->accidentalOffset = -9;
    note->RareForWrite().extraLong = -123456;
    note->graceMode = 3;
    note->RareForWrite().tremoloStrokes = 2;
    note->SlurForWrite().slurStartOffset = {2.5, -3.5};
    note->SlurForWrite().slurEndOffset = {-1.4, 7.6};
    note->SlurForWrite().slurControlOffset = {20.49, -8.5};
    note->SlurForWrite().slurStyle = 4;
    note->tieDirection = 7.75f;
    note->RareForWrite().tieStyle = 1;
    note->SetFrame(330.9, -41.2, 12, 12);
    note->RareForWrite().extraValue2 = 41;
    note->articulations = kArticulationTenuto;
    return note;
}

} // namespace

TEST(NoteRecord, GoldenBytesOfAChordHead)
{
    std::unique_ptr<StaffItemNote> note(Populated());
    const Bytes bytes = Written(*note);
    // Stops the test on a wrong size, since the loop at the end indexes all 103 bytes.
    ASSERT_EQ(bytes.size(), 103u);

    Encoder e(103);
    e.Tag("Note");
    e.U32(4, 103);
    // The format version. The reader decides by it, together with the record length, which fields
    // it takes.
    e.U16(8, 262);
    e.U16(10, 1);
    e.U32(12, 321);
    e.U16(16, 6);  // eighth-note head: the plain metrics
    e.U16(18, -7); // half the vertical offset
    e.U16(20, 6);
    e.U16(22, 43);                         // width without a staff: 35 x 1250 / 1000
    e.U16(24, 52 + 0x2000 + 0x200);        // flagged, stem down, dotted, tenuto
    e.U16(26, 0);
    e.U16(28, 5);
    // The flag values are spelled out as numbers instead of by constant, so renumbering a flag
    // fails here and does not silently change the file format. 0x200 is the tie-forward bit.
    e.U32(30, 0x40 | 0x200 | 0x1000);
    e.U16(34, 0x0102);
    e.U8(36, 0x81);
    e.U8(37, 3);
    e.U16(38, 1250);
    e.U16(40, 7);
    e.U16(42, 3780);
    e.U8(44, 3);
    e.U8(45, 2);
    e.U8(46, -5);
    e.U8(47, 9);
    e.U32(48, 60480);
    e.U16(52, 23); // half of 47, toward zero
    e.U16(54, -300);
    e.U16(56, 195); // the alternate spelling sounds (alternate bit set)
    e.U16(58, 195);
    e.U16(60, 88);
    e.U8(62, 13);
    e.U8(63, 0x2A);
    e.U8(64, -12);
    e.U8(65, 5);  // 11 / 2
    e.U8(66, -4); // -9 / 2
    e.U32(67, -123456);
    e.U16(71, 3);
    e.U8(73, 2);
    e.U16(74, 3);  // 2.5 rounds away from zero
    e.U16(76, -4); // -3.5 too
    // The slur offsets go to the nearest whole number: -1.4 gives -1, 7.6 gives 8, 20.49 gives 20,
    // and the half in -8.5 goes outward to -9.
    e.U16(78, -1);
    e.U16(80, 8);
    e.U16(82, 20);
    e.U16(84, -9);
    e.U16(86, 4);
    // The tie direction is kept in hundredths: 7.75 becomes 775.
    e.U16(88, 775);
    e.U16(90, 1);
    // The frame origin is cut toward zero, unlike the slur offsets: 330.9 gives 330 and -41.2
    // gives -41.
    e.U32(92, 330);
    e.U32(96, -41);
    // From here on come the fields that records of length 90 lack: stem direction, dots and the
    // instrument value, one byte each.
    e.U8(100, 1);
    e.U8(101, 0x20);
    e.U8(102, 41);
    // Compares byte by byte so that a failure names the offset, which leads straight to the field
    // above.
    for (size_t i = 0; i < 103; ++i)
        EXPECT_EQ(bytes[i], e.bytes[i]) << "byte " << i;
}

TEST(NoteRecord, HeadMetricsByValue)
{
    // Types 1 and 2 have wider heads, 8 and 7; types 0 and 3 stand for the plain 6 by 6.
    struct Case {
        int type;
        int width, height;
    } cases[] = {{1, 8, 6}, {2, 7, 6}, {0, 6, 6}, {3, 6, 6}};
    for (const Case& c : cases) {
        StaffItemNote note(c.type, 180, static_cast<uint16_t>(c.type), nullptr);
        const Bytes bytes = Written(note);
        // Bytes 17 and 21 are the low halves of the 16-bit width and height at 16 and 20, enough
        // for values this small.
        EXPECT_EQ(bytes[17], c.width) << c.type;
        EXPECT_EQ(bytes[21], c.height) << c.type;
    }
}

// Several fields come back changed because the record holds less than the note does. The expected
// values here are what survives one trip, not what Populated set.
TEST(NoteRecord, ReadBackKeepsEveryField)
{
    std::unique_ptr<StaffItemNote> note(Populated());
    ReadStaff r;
    ASSERT_EQ(r.Read(Written(*note)), 1);
    StaffItemNote* read = r.First();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->layoutX, 321);
    EXPECT_EQ(read->Marks().verticalOffset, -14);
    EXPECT_EQ(read->horizontalOffset, 5);
    EXPECT_EQ(read->voice, 3);
    EXPECT_EQ(read->perMille, 1250);
    EXPECT_EQ(read->beatOffset, 3780);
    EXPECT_EQ(read->tupletRatio, (RhythmWord{3, 2}));
    EXPECT_EQ(read->Rare().extraByte1, -5);
    EXPECT_EQ(read->Rare().fillerLength, 60480u);
    // Stored halved and doubled on reading: 47 goes to 23 and returns as 46. The head offset does
    // the same, 11 to 5 to 10, and the accidental offset -9 to -4 to -8.
    EXPECT_EQ(read->stemLength, 46);
    EXPECT_EQ(read->Rare().extraShort, -300);
    // The note was made with pitch 196, but the record holds the sounding pitch, which was the
    // alternate one.
    EXPECT_EQ(read->GetPitchCode(), 195);
    EXPECT_EQ(read->Rare().alternatePitch, 195);
    EXPECT_EQ(read->Rare().velocity, 88);
    EXPECT_EQ(read->beamLevels, 0x2A);
    EXPECT_EQ(read->Rare().cents, -12);
    EXPECT_EQ(read->headOffset, 10);
    EXPECT_EQ(read->accidentalOffset, -8);
    EXPECT_EQ(read->Rare().extraLong, -123456);
    EXPECT_EQ(read->graceMode, 3);
    EXPECT_EQ(read->Rare().tremoloStrokes, 2);
    EXPECT_EQ(read->Slur().slurControlOffset.x, 20);
    EXPECT_EQ(read->Slur().slurStyle, 4);
    EXPECT_FLOAT_EQ(read->tieDirection, 7.0f); // whole points only
    EXPECT_EQ(read->Rare().tieStyle, 1);
    EXPECT_EQ(read->Marks().frameRect.origin.x, 330);
    EXPECT_EQ(read->Marks().frameRect.origin.y, -41);
    EXPECT_EQ(read->Marks().frameRect.size.height, 12);
    EXPECT_EQ(read->stemDirection, 1);
    EXPECT_TRUE(read->dotted);
    EXPECT_EQ(read->durationType, 4);
    EXPECT_EQ(read->articulations, kArticulationTenuto);
    EXPECT_EQ(read->Rare().extraValue2, 41);
    // This comes from the flag bit in the note record, as WriteRecord on its own adds no tie
    // record.
    EXPECT_TRUE(read->tiedForward);
    // The written code also held 0x200 for the tenuto; on reading that ends up in articulations
    // and is gone from the item code.
    EXPECT_EQ(read->itemCode, 52 + 0x2000); // the glyph sets the code again
}

TEST(NoteRecord, AccidentalOffsetNeedsTheCurrentFileScale)
{
    std::unique_ptr<StaffItemNote> note(Populated());
    ReadStaff r;
    // Must be set before the read, which looks at the scale while it takes the record. With the
    // song's default scale the same bytes give -8.
    r.song.document.fileScale = 0;
    r.Read(Written(*note));
    EXPECT_EQ(r.First()->accidentalOffset, 0);
}

TEST(NoteRecord, PitchVelocityAndVoiceAreChecked)
{
    // Pitch is valid from 3 to 375 and falls back to 180. Velocity falls back to 100 when negative
    // and is capped at 200. Voice is held within 1 to 8; a stored 255 counts as too large, not as
    // -1.
    struct Case {
        int pitch, velocity, voice;
        int readPitch, readVelocity, readVoice;
    } cases[] = {
        {2, -5, 0, 180, 100, 1},   {376, 201, 9, 180, 200, 8}, {3, 0, 8, 3, 0, 8},
        {375, 200, 1, 375, 200, 1}, {200, 250, 255, 200, 200, 8},
    };
    for (const Case& c : cases) {
        StaffItemNote note(3, 180, 3, nullptr);
        Bytes bytes = Written(note);
        // Used only to patch: the record is written normally, then pitch, velocity and voice are
        // overwritten with values a writer might not produce.
        Encoder e(0);
        e.bytes = bytes;
        e.U16(56, c.pitch);
        e.U16(60, c.velocity);
        e.U8(37, c.voice);
        ReadStaff r;
        r.Read(e.bytes);
        ASSERT_NE(r.First(), nullptr);
        EXPECT_EQ(r.First()->GetPitchCode(), c.readPitch) << c.pitch;
        EXPECT_EQ(r.First()->Rare().velocity, c.readVelocity) << c.velocity;
        EXPECT_EQ(r.First()->voice, c.readVoice) << c.voice;
    }
}

TEST(NoteRecord, OlderVersions)
{
    // Version 260: stem and dots in the item code; pitch set again.
    Encoder v260(90);
    v260.Tag("Note");
    v260.U32(4, 90);
    v260.U16(8, 260);
    v260.U16(10, 1);
    v260.U16(20, 6);
    v260.U16(16, 6);
    v260.U16(24, 0x2000 | 0x10 | 3); // dotted quarter, stem down
    v260.U16(28, 9);
    v260.U16(38, 1000);
    v260.U16(52, 20);
    v260.U16(56, 227);
    v260.U16(60, 100);
    v260.U8(37, 1);
    v260.U16(74, 99); // slur values are not read before 261
    v260.U16(88, 1500);
    {
        ReadStaff r;
        ASSERT_EQ(r.Read(v260.bytes), 1);
        StaffItemNote* n = r.First();
        EXPECT_EQ(n->stemDirection, 1);
        // Reading a stem-down note of this version leaves a mark on the song's layout too: -1
        // here, 0 for the stem-up record below.
        EXPECT_EQ(r.song.layout.stemFlipState, -1);
        EXPECT_TRUE(n->dotted);
        EXPECT_EQ(n->durationType, 3);
        // The 9 stored at byte 28 is not taken over from a version 260 record.
        EXPECT_EQ(n->horizontalOffset, 0);
        EXPECT_EQ(n->Slur().slurStartOffset.x, 0);
        EXPECT_EQ(n->GetStaffPosition(), 17); // recomputed under the clef
        // 1500 hundredths; unlike the slur values, the tie direction is read from version 260.
        EXPECT_FLOAT_EQ(n->tieDirection, 15.0f);
    }
    // The same with the stem up.
    v260.U16(24, 0x4000 | 2);
    {
        ReadStaff r;
        r.Read(v260.bytes);
        // Without the 0x10 bit the stem points up, and 0x4000 means two dots where 0x2000 meant
        // one.
        EXPECT_EQ(r.First()->stemDirection, -1);
        EXPECT_TRUE(r.First()->doubleDotted);
        EXPECT_EQ(r.First()->durationType, 2);
        EXPECT_EQ(r.song.layout.stemFlipState, 0);
    }

    // Length 90, version 262: the tie direction is there; stem, dots and
    // instrument keep their defaults.
    StaffItemNote full(3, 180, 0x2003, nullptr);
    full.SetStemDirection(1);
    full.tieDirection = 12;
    full.RareForWrite().extraValue2 = 5;
    Bytes bytes = Written(full);
    // Keeps bytes 0 to 89. The tie direction at 88 and 89 is the last field left; the frame, stem,
    // dots and instrument are cut off.
    bytes.resize(90);
    Encoder e(0);
    e.bytes = bytes;
    // The stored length must shrink with the data, or the record would claim more than there is
    // and not be read at all.
    e.U32(4, 90);
    ReadStaff r;
    ASSERT_EQ(r.Read(e.bytes), 1);
    EXPECT_FLOAT_EQ(r.First()->tieDirection, 12.0f);
    EXPECT_EQ(r.First()->stemDirection, -1) << "without a chosen direction, up";
    // The item code still has the 0x2000 bit, yet it does not count here: in version 262 the dots
    // come from their own byte, which was cut off.
    EXPECT_FALSE(r.First()->dotted);
    EXPECT_EQ(r.First()->Rare().extraValue2, 0);

    // Version 261 at full length: no instrument yet.
    e.bytes = Written(full);
    // Only the version number changes; the instrument byte is still in the data but is ignored,
    // while stem and dots are read.
    e.U16(8, 261);
    ReadStaff r261;
    r261.Read(e.bytes);
    EXPECT_EQ(r261.First()->Rare().extraValue2, 0);
    EXPECT_TRUE(r261.First()->dotted);
    EXPECT_EQ(r261.First()->stemDirection, 1);
}

TEST(NoteRecord, AStemNeitherUpNorDownReadsAsTheChosenDirection)
{
    // Byte 100 of a version 262 record: a direction that is not set or not
    // a direction would draw no stem or a stem many times too long.
    struct Case {
        // A stored 1 or -1 wins over the chosen direction. Anything else gives way to the chosen
        // one, and with 0 for that the stem goes up: 5 with 0 reads as -1, -7 with 1 reads as 1.
        int8_t stored;
        int8_t chosen;  // what the main view's stem tools have chosen, 0 for no view
        int8_t read;
    } cases[] = {
        {-1, 1, -1}, {1, -1, 1}, {0, 0, -1}, {0, 1, 1}, {0, -1, -1}, {5, 0, -1}, {-7, 1, 1}, {127, -1, -1},
    };
    for (const Case& c : cases) {
        // Declared before the scoped install, so it is destroyed after it and the installed
        // pointer stays valid.
        TestSupport::RecordingHub bridge;
        ScopedBridgeHub installed(&bridge);
        bridge.Script("GetStemDirection", c.chosen);
        StaffItemNote note(4, 180, 4, nullptr);
        note.SetStemDirection(-1);
        Encoder e(0);
        e.bytes = Written(note);
        // Overwrites the direction just written, as a byte: -7 is stored as 0xF9 and must be read
        // back signed.
        e.U8(100, static_cast<uint8_t>(c.stored));
        ReadStaff r;
        ASSERT_EQ(r.Read(e.bytes), 1);
        EXPECT_EQ(r.First()->stemDirection, c.read) << int{c.stored} << " chosen " << int{c.chosen};
    }
}

TEST(NoteRecord, TruncatedRecords)
{
    std::unique_ptr<StaffItemNote> note(Populated());
    const Bytes whole = Written(*note);
    // Shorter than the common head: no note.
    for (size_t length : {size_t(8), size_t(20), size_t(41)}) {
        Bytes cut(whole.begin(), whole.begin() + static_cast<long>(length));
        Encoder e(0);
        e.bytes = cut;
        // The length agrees with the data, so the record is refused for being too short and not
        // for running past the end.
        e.U32(4, static_cast<int64_t>(length));
        ReadStaff r;
        EXPECT_EQ(r.Read(e.bytes), 0) << length;
        EXPECT_EQ(r.staff->firstItem, nullptr);
    }
    // A record that claims more than the data holds ends the walk.
    {
        // The stored length still says 103 with only 60 bytes present.
        Bytes cut(whole.begin(), whole.begin() + 60);
        ReadStaff r;
        EXPECT_EQ(r.Read(cut), 0);
    }
    // Cut after the head: what is there is read, the rest keeps the defaults.
    {
        // Byte 57 is the last one kept, so the pitch at 56 is just complete, while the velocity at
        // 60 is missing and takes its default of 100.
        Bytes cut(whole.begin(), whole.begin() + 58);
        Encoder e(0);
        e.bytes = cut;
        e.U32(4, 58);
        ReadStaff r;
        ASSERT_EQ(r.Read(e.bytes), 1);
        EXPECT_EQ(r.First()->GetPitchCode(), 195);
        EXPECT_EQ(r.First()->Rare().velocity, 100);
        EXPECT_EQ(r.First()->Rare().extraLong, 0);
        EXPECT_EQ(r.First()->graceMode, 0);
    }
}

TEST(NoteRecord, ChordTupletAndLabelOrder)
{
    Song song;
    auto* staff = new Staff;
    song.AppendStaff(staff);
    auto* head = new StaffItemNote(3, 180, 3, staff);
    staff->AppendItem(head);
    auto* second = new StaffItemNote(3, 196, 3, staff);
    auto* third = new StaffItemNote(3, 211, 3, staff);
    head->JoinChord(second);
    head->JoinChord(third);
    // The low byte is the number shown and the high byte the denominator: 0x0203 is 3 in the time
    // of 2.
    second->AttachTuplet(0x0203);
    third->SetLabelText(L"fifth");
    const Bytes bytes = Written(*head);
    // Each member's tuplet or label follows that member's own record. The reader relies on this
    // order to know which note they belong to.
    EXPECT_EQ(Tags(bytes), (std::vector<std::string>{"Note", "LinN", "Tupl", "LinN", "Labl"}));

    ReadStaff r;
    // One item on the staff: the two members hang on the head and are not counted.
    EXPECT_EQ(r.Read(bytes), 1);
    StaffItem* readHead = r.staff->firstItem;
    ASSERT_NE(readHead, nullptr);
    EXPECT_EQ(readHead->next, nullptr);
    std::vector<int> pitches;
    for (StaffItem* m = readHead; m; m = m->GetNextInChord()) {
        pitches.push_back(m->GetPitchCode());
        EXPECT_EQ(m->GetChordHead(), readHead);
    }
    EXPECT_EQ(pitches, (std::vector<int>{180, 196, 211}));
    StaffItem* readSecond = readHead->GetNextInChord();
    ASSERT_NE(readSecond->GetTupletObject(), nullptr);
    EXPECT_EQ(readSecond->GetTupletObject()->number, 3);
    ASSERT_NE(readSecond->GetNextInChord()->Marks().label, nullptr);
    // The tuplet went to the member read just before it, not to the head of the chord.
    EXPECT_EQ(readHead->GetTupletObject(), nullptr);
}

TEST(NoteRecord, StoredTupletRatiosOutsideTwoToThirtyAreDropped)
{
    // As for rests: a ratio is kept only when both numbers lie in 2 to 30, so
    // no read note gets a zero or negative length.
    struct Case {
        // Both limits are tried on both sides. 2:1 is dropped because its 1 is below 2, and 30:30
        // is kept although it changes nothing.
        int numerator, denominator;
        bool kept;
    } cases[] = {
        {3, 2, true},  {2, 3, true},   {30, 30, true}, {1, 0, false}, {-3, 2, false}, {3, -2, false},
        {1, 1, false}, {31, 2, false}, {0, 2, false},  {3, 0, false}, {2, 1, false},  {-128, -128, false},
    };
    for (const Case& c : cases) {
        StaffItemNote model(kQuarter, 180, kQuarter, nullptr);
        model.tupletRatio = {static_cast<int8_t>(c.numerator), static_cast<int8_t>(c.denominator)};
        const Bytes bytes = Written(model);
        // The writer does no checking, so the bad ratio really reaches the reader, which is where
        // it is dropped.
        ASSERT_EQ(bytes[44], static_cast<uint8_t>(c.numerator)) << "written as it stands";
        ReadStaff read;
        // Only the ratio is lost; the note itself is still read.
        ASSERT_EQ(read.Read(bytes), 1) << c.numerator << ":" << c.denominator;
        StaffItemNote* note = read.First();
        const RhythmWord expected = c.kept ? model.tupletRatio : RhythmWord{};
        EXPECT_EQ(note->tupletRatio, expected) << c.numerator << ":" << c.denominator;
        // A quarter is 15120 ticks. With 3:2 that is 15120 x 2 / 3 = 10080, with 2:3 it is 22680,
        // and a dropped ratio leaves 15120.
        const int32_t ticks = c.kept ? 15120 * c.denominator / c.numerator : 15120;
        EXPECT_EQ(note->GetDurationTicks(), ticks) << c.numerator << ":" << c.denominator;
    }
}

// Compares the bytes of two writes with a read between them. The draws are therefore limited to
// values that the format holds without loss and the reader accepts without correction; widening a
// range can break the test without any fault in the code.
TEST(NoteRecord, RandomNotesWriteReadWriteIdentity)
{
    // A fixed seed, so a failing round can be run again.
    std::mt19937 random(1234);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 200; ++round) {
        const int type = pick(0, 7);
        // Types 6 and 7 get at most one dot.
        const int dots = type <= 5 ? pick(0, 2) : pick(0, 1);
        const uint16_t code = static_cast<uint16_t>(type | (dots == 1 ? 0x2000 : dots == 2 ? 0x4000 : 0));
        StaffItemNote note(type, pick(3, 375), code, nullptr);
        note.SetStemDirection(static_cast<int8_t>(pick(0, 1) ? 1 : -1));
        note.layoutX = pick(0, 100000);
        // Even values only, since the record stores half: an odd one would already lose its last
        // bit in the first write. Stem length, head offset and accidental offset are drawn the
        // same way.
        note.SetMark(&StaffItemMarks::verticalOffset, 2 * pick(-200, 200));
        note.horizontalOffset = static_cast<float>(pick(-50, 50));
        // The two beam bits and the top bit are left out of the draw, so this test says nothing
        // about them.
        note.flags = static_cast<uint32_t>(pick(0, 0x7FFFFFFF)) & ~static_cast<uint32_t>(kItemBeamStart | kItemBeamEnd);
        note.SetMark(&StaffItemMarks::markBits, static_cast<uint16_t>(pick(0, 0xFFFF)));
        note.alternateBits = static_cast<uint16_t>(2 * pick(0, 0x7F)); // alternate spelling not shown
        note.voice = pick(1, 8);
        note.perMille = pick(1, 3000);
        note.beatNumber = static_cast<int16_t>(pick(0, 3000));
        note.beatOffset = pick(-15120, 15120);
        // No tuplet, or a ratio a reader keeps (both numbers 2 to 30).
        note.tupletRatio = pick(0, 1) ? RhythmWord{} : RhythmWord{static_cast<int8_t>(pick(2, 9)), static_cast<int8_t>(pick(2, 9))};
        note.RareForWrite().extraByte1 = static_cast<int8_t>(pick(-128, 127));
        note.RareForWrite().extraByte2 = static_cast<int8_t>(pick(-128, 127));
        note.RareForWrite().fillerLength = static_cast<uint32_t>(pick(0, 1000000));
        note.stemLength = static_cast<int16_t>(2 * pick(-100, 100));
        note.RareForWrite().extraShort = static_cast<int16_t>(pick(-32768, 32767));
        note.SetRare(&NoteRareFields::alternatePitch, static_cast<int16_t>(pick(0, 375)));
        note.RareForWrite().velocity = pick(0, 200);
        note.staffPosition = static_cast<int16_t>(pick(0, 255));
        note.beamLevels = static_cast<uint8_t>(pick(0, 255));
        note.RareForWrite().cents = static_cast<int8_t>(pick(-50, 50));
        note.headOffset = static_cast<int8_t>(2 * pick(-60, 60));
        note.accidentalOffset = static_cast<int16_t>(2 * pick(-60, 60));
        note.RareForWrite().extraLong = pick(-2000000, 2000000);
        note.graceMode = static_cast<int16_t>(pick(0, 7));
        note.RareForWrite().tremoloStrokes = static_cast<uint8_t>(pick(0, 3));
        NoteSlurDrawing& slur = note.SlurForWrite();
        slur.slurStartOffset = {static_cast<double>(pick(-99, 99)), static_cast<double>(pick(-99, 99))};
        slur.slurEndOffset = {static_cast<double>(pick(-99, 99)), static_cast<double>(pick(-99, 99))};
        slur.slurControlOffset = {static_cast<double>(pick(-99, 99)), static_cast<double>(pick(-99, 99))};
        slur.slurStyle = pick(0, 7);
        // Whole numbers, because the reader drops the hundredths: 7.75 would be written as 775 at
        // first and as 700 the second time.
        note.tieDirection = static_cast<float>(pick(-20, 20));
        note.RareForWrite().tieStyle = static_cast<uint16_t>(pick(0, 1));
        note.SetFrame(pick(-500, 5000), pick(-500, 5000), 12, 12);
        note.RareForWrite().extraValue2 = pick(0, 127);
        note.articulations = static_cast<uint16_t>(pick(0, 15) << 8);

        const Bytes first = Written(note);
        ReadStaff r;
        ASSERT_EQ(r.Read(first), 1) << round;
        const Bytes second = Written(*r.First());
        // Equal sizes are needed before the loop may index both by the same counter.
        ASSERT_EQ(first.size(), second.size());
        for (size_t i = 0; i < first.size(); ++i) {
            if (i == 22 || i == 23)
                continue; // the width is computed afresh for the reader's staff
            EXPECT_EQ(first[i], second[i]) << "round " << round << " byte " << i;
        }
    }
}

TEST(TupletRecord, GoldenBytesAndReadBack)
{
    StaffItemNote owner(4, 180, 4, nullptr);
    Tuplet tuplet(&owner, 0x0203);
    // The fractions show that tuplet positions are cut toward zero: -6.7 is stored as -6, -41.9 as
    // -41 and -4.5 as -4.
    tuplet.leftEndX = -6.7f;
    tuplet.rightEndX = 58.2f;
    tuplet.leftEndY = -40;
    tuplet.rightEndY = -41.9f;
    tuplet.numberX = 28;
    tuplet.numberY = -4.5f;
    tuplet.leftOffset = {1, 2};
    tuplet.rightOffset = {-3, 4};
    tuplet.numberOffset = {5, -6};
    tuplet.placement = 2;
    tuplet.marking = 1;
    tuplet.numberWidth = 6.9f;
    tuplet.flags = 0x10;

    const Bytes bytes = Collected([&](ChunkedBuffer* buffer) { return tuplet.WriteRecord(buffer); });

    Encoder e(48);
    e.Tag("Tupl");
    e.U32(4, 48);
    e.U16(8, 256);
    const int values[12] = {-6, 58, -40, -41, 28, -4, 1, 2, -3, 4, 5, -6};
    // Twelve 16-bit values fill bytes 10 to 33: the ends, the number's position and then the three
    // offsets.
    for (size_t i = 0; i < 12; ++i)
        e.U16(10 + 2 * i, values[i]);
    e.U16(34, 12);
    e.U8(36, 2);
    e.U8(37, 1);
    e.U8(38, 3);
    e.U8(39, 2);
    e.U16(44, 6);
    e.U16(46, 0x10);
    // Comparing whole vectors also checks the length of 48 and that the bytes 40 to 43, not set
    // above, are zero.
    EXPECT_EQ(bytes, e.bytes);

    Tuplet read(&owner, 0x0203);
    ASSERT_TRUE(read.ReadRecord(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_FLOAT_EQ(read.rightEndX, 58);
    EXPECT_FLOAT_EQ(read.numberOffset.y, -6);
    EXPECT_EQ(read.numberHeight, 12);
    EXPECT_EQ(read.placement, 2);
    EXPECT_EQ(read.number, 3);
    EXPECT_EQ(read.denominator, 2);
    // The record holds no text; the reader makes it from the number.
    EXPECT_EQ(read.numberText, L"3");
    EXPECT_FLOAT_EQ(read.numberWidth, 6.0f);
    EXPECT_EQ(read.flags, 0x10u);

    // Too short for a tuplet, or no record at all: refused, the mark as it was.
    EXPECT_FALSE(read.ReadRecord(bytes.data(), 47));
    EXPECT_FALSE(read.ReadRecord(nullptr, 48));
    EXPECT_FLOAT_EQ(read.rightEndX, 58);
    EXPECT_EQ(read.placement, 2);
    EXPECT_EQ(read.flags, 0x10u);
}

TEST(TupletRecord, NumberWidthAndHiddenFlag)
{
    // The records below store no width, so it comes from the digits: 10 for two, 6 for one. Flag
    // 0x800 turns the marking to 3 over the stored 1. The flags are a signed 16-bit field, so
    // 0x8000 reads as 0xFFFF8000.
    struct Case {
        int number;
        int flags;
        float width;
        uint8_t marking;
        uint32_t readFlags;
    } cases[] = {{12, 0, 10.0f, 1, 0}, {5, 0, 6.0f, 1, 0}, {3, 0x800, 6.0f, 3, 0x800}, {7, 0x8000, 6.0f, 1, 0xFFFF8000}};
    for (const Case& c : cases) {
        Encoder e(48);
        e.Tag("Tupl");
        e.U32(4, 48);
        e.U16(8, 256);
        e.U8(36, 1);
        e.U8(37, 1);
        e.U8(38, c.number);
        e.U8(39, 2);
        e.U16(46, c.flags);
        // No owner is needed for reading. The 3 given here is replaced by the number in the
        // record, as 12 with two digits shows.
        Tuplet t(nullptr, 0x0203);
        ASSERT_TRUE(t.ReadRecord(e.bytes.data(), 48));
        EXPECT_FLOAT_EQ(t.numberWidth, c.width) << c.number;
        EXPECT_EQ(t.numberLength, c.number >= 10 ? 2 : 1);
        EXPECT_EQ(t.marking, c.marking);
        EXPECT_EQ(t.flags, c.readFlags);
    }
}

TEST(TieRecord, WrittenAfterAHeadThatTiesForward)
{
    Song song;
    auto* staff = new Staff;
    song.AppendStaff(staff);
    auto* tied = new StaffItemNote(3, 180, 3, staff);
    auto* next = new StaffItemNote(3, 180, 3, staff);
    auto* chord = new StaffItemNote(3, 196, 3, staff);
    auto* memberTied = new StaffItemNote(3, 211, 3, staff);
    staff->AppendItem(tied);
    staff->AppendItem(next);
    staff->AppendItem(chord);
    chord->JoinChord(memberTied);
    tied->SetTieForward();
    memberTied->SetTieForward(); // a member's tie writes no record
    const Bytes bytes = WrittenChain(staff->firstItem);
    // The tie record comes directly after the note it belongs to, before the next head.
    EXPECT_EQ(Tags(bytes), (std::vector<std::string>{"Note", "Tie ", "Note", "Note", "LinN"}));

    Encoder e(14);
    e.Tag("Tie ");
    e.U32(4, 14);
    e.U16(8, 256);
    // The first note takes bytes 0 to 102, so the tie record lies at 103 to 116.
    EXPECT_EQ(Bytes(bytes.begin() + 103, bytes.begin() + 117), e.bytes);

    // Reading marks the head read last as tying forward.
    Bytes withoutFlags = bytes;
    // The flags are a big-endian 32-bit field at 30, so bits 8 to 15 are in byte 32 and bit 9 is
    // 0x02 there. With it cleared, only the tie record can make the note tied.
    withoutFlags[30 + 2] &= static_cast<uint8_t>(~0x02); // clear flag bit 9 of the first record
    ReadStaff r;
    // Three heads are counted; the tie and the chord member are not.
    EXPECT_EQ(r.Read(withoutFlags), 3);
    EXPECT_TRUE(r.First()->tiedForward);
    auto* readNext = static_cast<StaffItemNote*>(r.First()->next);
    EXPECT_FALSE(readNext->tiedForward);
}

TEST(TieRecord, StrayRecordsAreHarmless)
{
    Encoder tie(14);
    tie.Tag("Tie ");
    tie.U32(4, 14);
    tie.U16(8, 256);
    Encoder tuplet(48);
    tuplet.Tag("Tupl");
    tuplet.U32(4, 48);
    tuplet.U16(8, 256);
    Encoder member(103);
    member.bytes = [] {
        StaffItemNote note(3, 180, 3, nullptr);
        return Written(note);
    }();
    // A member has the same layout as a head and differs only in the tag, so a plain note renamed
    // will do.
    member.Tag("LinN");
    // The tie and the tuplet come first, when no note has been read that they could apply to; both
    // must be passed over without ending the walk.
    Bytes all = tie.bytes;
    all.insert(all.end(), tuplet.bytes.begin(), tuplet.bytes.end());
    all.insert(all.end(), member.bytes.begin(), member.bytes.end());
    ReadStaff r;
    EXPECT_EQ(r.Read(all), 1); // a member without a chord stands alone
    ASSERT_NE(r.First(), nullptr);
    // Being its own head shows that the stray member became a full item and does not point at a
    // missing chord.
    EXPECT_EQ(r.First()->GetChordHead(), r.First());
}
