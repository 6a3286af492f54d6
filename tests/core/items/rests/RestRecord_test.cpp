// The rest's 'Rest' and 'LinR' records: golden bytes from the test encoder,
// write-read-write identity, the stored tuplet ratios a reader keeps, codes
// read back into types and dots, chords of rests and notes, truncated records.

#include "core/items/ItemRecords.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/Tuplet.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ChunkedBuffer.h"
#include "tests/support/RecordEncoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::Encode;
using TestSupport::Field;
using TestSupport::Head;
using TestSupport::Plus;
using TestSupport::RecordTags;
using TestSupport::Written;

namespace {

using Bytes = std::vector<uint8_t>;

// The song takes the staff at once and the tests never delete it. Items that are read stay on that
// staff, so pointers from First are good only while the ReadStaff lives.
struct ReadStaff {
    Song song;
    Staff* staff = new Staff;
    ReadStaff() { song.AppendStaff(staff); }
    // Returns the number of staff items, not of records: a rest followed by its tuplet, label or
    // chord members counts as 1, and a rejected record gives 0.
    int Read(const Bytes& bytes)
    {
        BoundedReader reader(bytes.data(), bytes.size());
        ItemReadContext context;
        context.staff = staff;
        return ReadItemRecords(reader, context);
    }
    StaffItemRest* First() { return AsRest(staff->firstItem); }
};

// A rest with every field the record carries set apart from its default.
StaffItemRest* Populated()
{
    // A dotted eighth makes the code carry both a type and a dot. The negative values below check
    // that signs survive storage: a beat offset of -1890 is stored as 0xF89E and the extra long
    // -65537 as 0xFFFEFFFF. The caller owns the rest.
    auto* rest = new StaffItemRest(kEighth, true, nullptr);
    rest->layoutX = 412;
    rest->horizontalOffset = -7.5f;
    rest->flags = kItemTupletFirst | kItemHidden;
    rest->SetMark(&StaffItemMarks::markBits, 0x0140);
    rest->alternateBits = 0x0181;
    rest->voice = 4;
    rest->perMille = 800;
    rest->beatNumber = 11;
    rest->beatOffset = -1890;
    rest->tupletRatio = {5, 4};
    rest->RareForWrite().extraByte1 = 0xF1;
    rest->RareForWrite().extraByte2 = 0x07;
    rest->RareForWrite().fillerLength = 30240;
    rest->yOffset = -24;
    rest->centringShift = 17;
    rest->measureCount = 9;
    rest->RareForWrite().extraLong = -65537;
    rest->systemIndex = 3;
    // The record takes the origin from this frame, but its width and height come from the glyph,
    // so the golden test expects 7 x 9 and not 14 x 18.
    rest->SetFrame(-30, 95, 14, 18);
    return rest;
}

// The record of a rest as the layout gives it, from the test's own encoder.
Bytes RestRecord(const char* tag, const StaffItemRest& r, uint16_t width, uint16_t height, uint16_t code)
{
    // Each row is an offset, a size in bytes and a value, laid over the common head. Width, height
    // and code are parameters, so the expected numbers do not come from the rest under test. The
    // origin goes through int32_t first because converting a negative floating value straight to
    // an unsigned type is undefined in C++.
    return Encode(70, Plus(Head(tag, 70, 257, r, r.yOffset),
                           {
                               {16, 2, width},
                               {20, 2, height},
                               {24, 2, code},
                               {37, 1, uint32_t(r.voice)},
                               {42, 2, uint16_t(int16_t(r.beatOffset))},
                               {44, 1, uint8_t(r.tupletRatio.numerator)},
                               {45, 1, uint8_t(r.tupletRatio.denominator)},
                               {46, 1, r.Rare().extraByte1},
                               {47, 1, r.Rare().extraByte2},
                               {48, 4, r.Rare().fillerLength},
                               {52, 2, uint16_t(r.yOffset)},
                               {54, 2, uint16_t(r.centringShift)},
                               {56, 2, r.measureCount},
                               {58, 4, uint32_t(r.Rare().extraLong)},
                               {62, 4, uint32_t(int32_t(r.Marks().frameRect.origin.x))},
                               {66, 4, uint32_t(int32_t(r.Marks().frameRect.origin.y))},
                           }));
}

} // namespace

TEST(RestRecord, GoldenBytesOfAChordHead)
{
    StaffItemRest* rest = Populated();
    // Written has to come before RestRecord: writing updates the rest's width, and the expected
    // bytes are built from the same rest.
    const Bytes written = Written(*rest);
    // The width is computed as the record is written: without a staff the
    // fixed 35, scaled by the per-mille value.
    EXPECT_EQ(rest->width, 35 * 800 / 1000);
    // Frame metrics of the eighth rest's glyph; the code carries the dot.
    EXPECT_EQ(written, RestRecord("Rest", *rest, 7, 9, 0x2000 + 180));
    delete rest;
}

// Ordinary codes are 176 plus the type, so a half is 178 (0xB2), and a dot adds 0x2000, giving
// 0x20B2. The beat rest at 191 and the multi-measure rest at 195 stand apart from that run.
TEST(RestRecord, GoldenBytesOfSpecialCodes)
{
    struct Case {
        const char* what;
        int type;
        bool dotted;
        int measures; // 0: not a multi-measure rest
        uint16_t width, height, code;
    } cases[] = {
        {"breve", kBreve, false, 0, 5, 6, 176},
        {"whole", kWhole, false, 0, 13, 4, 177},
        {"dotted half", kHalf, true, 0, 13, 4, 0x20B2},
        {"sixty-fourth", kSixtyFourth, false, 0, 12, 27, 183},
        {"beat rest", kRestBeat, false, 0, 8, 11, 191},
        {"multi-measure", kWhole, false, 6, 31, 11, 195},
    };
    for (const Case& c : cases) {
        StaffItemRest rest(c.type, c.dotted, nullptr);
        if (c.measures)
            rest.SetMeasureCount(c.measures);
        const Bytes written = Written(rest);
        EXPECT_EQ(written, RestRecord("Rest", rest, c.width, c.height, c.code)) << c.what;
    }
}

// Equal bytes mean that what the record holds was either kept by the reader or worked out afresh
// to the same value. A field the reader skipped would fall back to its default and differ, which
// is why Populated moves the fields off their defaults.
TEST(RestRecord, WriteReadWriteIsByteIdentical)
{
    for (int type = kBreve; type <= kRestBeat; ++type) {
        for (bool dotted : {false, true}) {
            // Written from a staff like the one it is read into, so that the
            // freshly computed width is the same.
            ReadStaff source;
            StaffItemRest* rest = Populated();
            rest->SetStaff(source.staff);
            rest->systemIndex = 0; // found again from the layout x, not read
            rest->durationType = type;
            rest->dotted = dotted && type <= kSixtyFourth;
            // Type and dot were assigned directly on a rest built as a dotted eighth, so the code
            // and glyph metrics still belong to that eighth until this call. It has to follow both
            // assignments.
            rest->SetGlyphForDuration();
            const Bytes first = Written(*rest);
            ReadStaff read;
            ASSERT_EQ(read.Read(first), 1) << type;
            ASSERT_NE(read.First(), nullptr);
            EXPECT_EQ(read.First()->durationType, type);
            EXPECT_EQ(Written(*read.First()), first) << "type " << type << " dotted " << dotted;
            delete rest;
        }
    }
}

TEST(RestRecord, MultiMeasureRestKeepsItsCountAndLosesTheLengthFlag)
{
    StaffItemRest rest(kWhole, false, nullptr);
    rest.SetMeasureCount(4);
    // With this bit a multi-measure rest lasts all its measures, here 4 x 60480 = 241920 ticks.
    // Without it the length is that of one measure, although the count is still 4.
    rest.flags |= kItemVisualOnly;
    const Bytes written = Written(rest);
    ReadStaff read;
    ASSERT_EQ(read.Read(written), 1);
    StaffItemRest* back = read.First();
    EXPECT_EQ(back->itemCode, kRestCodeMultiMeasure);
    EXPECT_EQ(back->measureCount, 4);
    EXPECT_EQ(back->GetRestMeasureCount(), 4);
    // The reader clears the "lasts its count" bit: one measure of 4/4.
    EXPECT_EQ(back->flags & kItemVisualOnly, 0u);
    EXPECT_EQ(back->GetDurationTicks(), 60480);
}

TEST(RestRecord, HugeMeasureCountsAreHeldAndTheirLengthStaysPositive)
{
    // 40,000 measures of 4/4 are 2,419,200,000 ticks, past the 32-bit range.
    StaffItemRest rest(kWhole, false, nullptr);
    rest.SetMeasureCount(9);
    // SetMeasureCount would hold 40,000 to the maximum, so the record is written with 9 and its
    // count field, high byte first, is then overwritten with 0x9C40.
    Bytes written = Written(rest);
    written[56] = 40000 >> 8;
    written[57] = 40000 & 0xFF;
    ReadStaff read;
    ASSERT_EQ(read.Read(written), 1);
    StaffItemRest* back = read.First();
    EXPECT_EQ(back->measureCount, StaffItemRest::kMaxMeasureCount);
    back->flags |= kItemVisualOnly; // lasts its count
    EXPECT_EQ(back->GetDurationTicks(), 32767 * 60480);

    struct Case {
        int count;
        MeterDefinition meter;
        int32_t ticks;
    } cases[] = {
        {40000, {4, 4, 4, 16}, 32767 * 60480},
        {65535, {12, 8, 12, 8}, INT32_MAX}, // 32767 x 90720 ticks, held
        {20000, {12, 8, 12, 8}, 20000 * 90720},
        {3, {3, 4, 3, 16}, 3 * 45360},
        {-5, {4, 4, 4, 16}, 0},
    };
    // Two limits apply in turn. The count is held to 32767, and that many measures of 4/4 are
    // 1,981,748,160 ticks, which still fit 32 bits. In 12/8 they would be 2,972,622,240, so the
    // length stops at INT32_MAX. A count of 20000 in 12/8 gives 1,814,400,000 and meets neither
    // limit; a negative count lasts 0 ticks.
    for (const Case& c : cases) {
        StaffItemRest multi(kWhole, false, nullptr);
        multi.meterInForce = c.meter;
        multi.SetMeasureCount(c.count);
        multi.itemCode = kRestCodeMultiMeasure;
        multi.flags |= kItemVisualOnly;
        EXPECT_LE(multi.measureCount, StaffItemRest::kMaxMeasureCount) << c.count;
        EXPECT_EQ(multi.GetDurationTicks(), c.ticks) << c.count;
    }
}

TEST(RestRecord, CodesReadBackAsTypesAndDots)
{
    struct Case {
        uint16_t code;
        uint32_t flags;
        int type;
        bool dotted, doubleDotted;
        uint32_t addedFlags;
    } cases[] = {
        {0x20B2, 0, kHalf, true, false, 0},                     // dotted half
        {0x40B3, 0, kQuarter, false, true, 0},                  // double dotted quarter
        {177, kItemBeamStart, kWhole, false, false, kItemRestState}, // centred whole rest
        {177, 0, kWhole, false, false, 0},
        {184, 0, kRestHundredTwentyEighth, false, false, 0},
        {191, 0, kRestBeat, false, false, 0},
        {195, 0, kWhole, false, false, 0},
        {0x2000 + 195, 0, kQuarter, true, false, 0}, // dotted: the low bits give the type
    };
    // A code splits into dot flags, 0x2000 for one dot and 0x4000 for two, and the number below
    // them: 0x40B3 is 0x4000 + 179, a double-dotted quarter. The dotted 195 is 0x20C3, whose low
    // bits 3 make it a quarter and not a multi-measure rest.
    for (const Case& c : cases) {
        StaffItemRest model;
        model.flags = c.flags;
        Bytes bytes = RestRecord("Rest", model, 7, 18, c.code);
        ReadStaff read;
        ASSERT_EQ(read.Read(bytes), 1) << c.code;
        StaffItemRest* rest = read.First();
        EXPECT_EQ(rest->durationType, c.type) << c.code;
        EXPECT_EQ(rest->dotted, c.dotted) << c.code;
        EXPECT_EQ(rest->doubleDotted, c.doubleDotted) << c.code;
        EXPECT_EQ(rest->flags, c.flags | c.addedFlags) << c.code;
        // The model's default count of 2 goes into each of these records, so a non-zero answer
        // depends on the code alone.
        EXPECT_EQ(rest->GetRestMeasureCount() != 0, c.code == 195) << c.code;
    }
}

TEST(RestRecord, StoredTupletRatiosOutsideTwoToThirtyAreDropped)
{
    struct Case {
        int numerator, denominator;
        bool kept;
    } cases[] = {
        {3, 2, true},   {2, 3, true},   {30, 30, true}, {1, 1, false}, {31, 2, false},
        {2, 31, false}, {0, 2, false},  {3, 0, false},  {2, 1, false}, {255, 4, false},
    };
    // Both numbers must lie from 2 to 30, so 2:1 is dropped for its 1 while 30:30 is kept at the
    // limit. The 255 becomes -1 in int8_t and falls outside too. A kept 3:2 gives 15120 x 2 / 3 =
    // 10080 ticks; a dropped ratio leaves the plain 15120.
    for (const Case& c : cases) {
        StaffItemRest model;
        model.tupletRatio = {static_cast<int8_t>(c.numerator), static_cast<int8_t>(c.denominator)};
        Bytes bytes = RestRecord("Rest", model, 7, 18, 179);
        ReadStaff read;
        ASSERT_EQ(read.Read(bytes), 1);
        const RhythmWord expected =
            c.kept ? RhythmWord{static_cast<int8_t>(c.numerator), static_cast<int8_t>(c.denominator)} : RhythmWord{};
        EXPECT_EQ(read.First()->tupletRatio, expected) << c.numerator << ":" << c.denominator;
        // A quarter under a kept ratio lasts 15120 x den / num.
        const int32_t ticks = c.kept ? 15120 * c.denominator / c.numerator : 15120;
        EXPECT_EQ(read.First()->GetDurationTicks(), ticks) << c.numerator << ":" << c.denominator;
    }
}

TEST(RestRecord, VoicesOutsideOneToEightAreKeptInRange)
{
    for (auto [stored, expected] : {std::pair{0, 1}, {9, 8}, {255, 8}, {5, 5}}) {
        StaffItemRest model;
        Bytes bytes = RestRecord("Rest", model, 7, 18, 179);
        // A stored 255 comes back as voice 8 and not 1, so the byte counts as unsigned when it is
        // brought into range.
        bytes[37] = static_cast<uint8_t>(stored);
        ReadStaff read;
        ASSERT_EQ(read.Read(bytes), 1);
        EXPECT_EQ(read.First()->voice, expected) << stored;
    }
}

TEST(RestRecord, OlderVersionDropsTheHorizontalOffset)
{
    StaffItemRest model;
    model.horizontalOffset = 12;
    Bytes bytes = RestRecord("Rest", model, 7, 18, 179);
    // Version 257 is 0x0101 in bytes 8 and 9, so clearing the low byte makes it 256. The two
    // records are otherwise the same, which ties the dropped offset to the version.
    bytes[9] = 0x00; // version 256
    ReadStaff read;
    ASSERT_EQ(read.Read(bytes), 1);
    EXPECT_EQ(read.First()->horizontalOffset, 0);
    Bytes current = RestRecord("Rest", model, 7, 18, 179);
    ReadStaff again;
    ASSERT_EQ(again.Read(current), 1);
    EXPECT_EQ(again.First()->horizontalOffset, 12);
}

TEST(RestRecord, ChordOfRestAndNotesWritesMembersAfterTheHeadAndReadsBackAsOneChord)
{
    ReadStaff source;
    auto* head = new StaffItemRest(kHalf, false, nullptr);
    head->AttachTuplet(0x0203);
    auto* note = new StaffItemNote(kHalf, 227, kHalf, nullptr);
    auto* member = new StaffItemRest(kQuarter, false, nullptr);
    head->AddToChord(note);
    head->AddToChord(member);
    head->SetStaff(source.staff);
    note->SetVoice(2);
    note->SetStemDirection(1);  // a stem that is not set reads back as a set one
    member->SetVoice(3);
    const Bytes written = Written(*head);
    EXPECT_EQ(RecordTags(written), (std::vector<std::string>{"Rest", "Tupl", "LinN", "LinR"}));

    ReadStaff read;
    ASSERT_EQ(read.Read(written), 1);
    StaffItemRest* back = read.First();
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->GetTupletObject(), nullptr);
    ASSERT_NE(back->GetNextInChord(), nullptr);
    EXPECT_EQ(back->GetNextInChord()->kind, kStaffItemNote);
    ASSERT_NE(back->GetNextInChord()->GetNextInChord(), nullptr);
    StaffItem* third = back->GetNextInChord()->GetNextInChord();
    EXPECT_EQ(third->kind, kStaffItemRest);
    EXPECT_EQ(third->GetChordHead(), back);
    EXPECT_EQ(third->GetVoice(), 3);
    // The rest and member records come back byte for byte (the tuplet's own
    // record, between them, keeps a width measured when it is drawn).
    const Bytes again = Written(*back);
    ASSERT_EQ(again.size(), written.size());
    // The rest's record is 70 bytes long, so the tuplet's starts at 70 and the low byte of its
    // length stands at 70 + 7. That one byte is enough while the tuplet's record is shorter than
    // 256 bytes.
    const size_t tupletEnd = 70 + written[77];
    EXPECT_EQ(Bytes(again.begin(), again.begin() + 70), Bytes(written.begin(), written.begin() + 70));
    EXPECT_EQ(Bytes(again.begin() + long(tupletEnd), again.end()), Bytes(written.begin() + long(tupletEnd), written.end()));
    head->DeleteChordMembers();
    delete head;
}

TEST(RestRecord, RestJoinsTheChordOfANoteAsLinR)
{
    auto* note = new StaffItemNote(kQuarter, 227, kQuarter, nullptr);
    auto* rest = new StaffItemRest(kQuarter, false, nullptr);
    note->AddToChord(rest);
    rest->voice = 2;
    rest->yOffset = 12;
    const Bytes written = Written(*note);
    EXPECT_EQ(RecordTags(written), (std::vector<std::string>{"Note", "LinR"}));
    // The note's own record takes the first 103 bytes. What follows must equal the 70 bytes a rest
    // gives on its own, with the tag LinR in place of Rest.
    EXPECT_EQ(Bytes(written.begin() + 103, written.end()), RestRecord("LinR", *rest, 7, 18, 179));
    ReadStaff read;
    ASSERT_EQ(read.Read(written), 1);
    StaffItem* member = read.staff->firstItem->GetNextInChord();
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->kind, kStaffItemRest);
    EXPECT_EQ(member->GetChordHead(), read.staff->firstItem);
    EXPECT_EQ(member->GetNext(), nullptr);
    note->DeleteChordMembers();
    delete note;
}

TEST(RestRecord, LabelFollowsTheRestAndReadsBack)
{
    ReadStaff source;
    StaffItemRest rest(kQuarter, false, source.staff);
    rest.SetLabel(new StaffItemLabel(&rest));
    rest.SetLabelText(L"rest");
    const Bytes written = Written(rest);
    EXPECT_EQ(RecordTags(written), (std::vector<std::string>{"Rest", "Labl"}));
    ReadStaff read;
    ASSERT_EQ(read.Read(written), 1);
    EXPECT_NE(read.First()->Marks().label, nullptr);
    EXPECT_EQ(Written(*read.First()), written);
}

TEST(RestRecord, TruncatedRecordsKeepWhatTheyHoldOrAreRejected)
{
    StaffItemRest* rest = Populated();
    const Bytes whole = Written(*rest);
    delete rest;
    struct Case {
        uint32_t length;
        int items;
        bool hasOrigin;
    } cases[] = {{41, 0, false}, {42, 1, false}, {56, 1, false}, {62, 1, false}, {66, 1, true}, {70, 1, true}};
    // The lengths sit on field borders: 42 ends just before the beat offset and is the shortest
    // accepted here, and 66 holds the origin's x but not its y. Bytes 4 to 7 are rewritten to
    // match each cut; otherwise the record would claim more bytes than there are, which is the
    // separate case at the end.
    for (const Case& c : cases) {
        Bytes cut(whole.begin(), whole.begin() + c.length);
        cut[4] = 0;
        cut[5] = 0;
        cut[6] = static_cast<uint8_t>(c.length >> 8);
        cut[7] = static_cast<uint8_t>(c.length);
        ReadStaff read;
        EXPECT_EQ(read.Read(cut), c.items) << c.length;
        if (!c.items)
            continue;
        StaffItemRest* back = read.First();
        // Fields past the end read as absent: the defaults stay.
        if (c.length < 58) {
            // The count takes bytes 56 and 57, so at lengths 42 and 56 it is absent and the
            // default 2 stands instead of the 9 that was written.
            EXPECT_EQ(back->measureCount, 2) << c.length;
        }
        if (c.length < 54) {
            EXPECT_EQ(back->yOffset, 0) << c.length;
        }
        if (c.hasOrigin) {
            EXPECT_EQ(back->Marks().frameRect.origin.x, -30) << c.length;
        }
    }
    // A length that runs past the data ends the walk.
    Bytes overlong = whole;
    overlong[7] = 90;
    ReadStaff read;
    EXPECT_EQ(read.Read(overlong), 0);
}
