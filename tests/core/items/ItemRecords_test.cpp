// Item records: golden bytes from an encoder written here from the record
// layouts (not from the writers), write-read-write identity over random
// fields, and truncated records at every length.

#include "core/items/ItemRecords.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/items/symbols/StaffItemSymbol.h"
#include "core/items/text/TextItem.h"
#include "core/items/Tuplet.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/bytes/ChunkedBuffer.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/BeatPositionModel.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordEncoder.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace CantavoCore;
using namespace TestSupport;

namespace {

// Gives an item random head fields, limited to values that come back unchanged from a record. The
// round-trip test compares whole byte strings, so a value the reader would replace or round makes
// the test fail even where writer and reader agree.
void SetHeadFields(StaffItem& item, std::mt19937& rng)
{
    std::uniform_int_distribution<int> small(-3000, 3000);
    // The result is a multiple of 7 between -21000 and 21000, so negative positions are covered
    // too.
    item.layoutX = small(rng) * 7;
    // Frame sizes and widths stay the class's own: each reader derives them
    // from the item's type again.
    item.systemIndex = 0;
    // The division is between integers, so the float holds a whole number from -300 to 300. The
    // record keeps this offset in the two bytes at 28, where a fraction would be lost.
    item.horizontalOffset = static_cast<float>(small(rng) / 10);
    // Any 32-bit pattern may occur here, except that kItemBeamStart is kept clear.
    item.flags = static_cast<uint32_t>(rng()) & ~static_cast<uint32_t>(kItemBeamStart);
    item.SetMark(&StaffItemMarks::markBits, static_cast<uint16_t>(rng()));
    item.alternateBits = static_cast<uint16_t>(rng() & 0xFF);
    // The range is 1 to 3000 because the reader replaces a spacing outside it with 1000:
    // HeadRulesForHeightSpacingAndOffset shows 0 and 3001 both coming back as 1000.
    item.perMille = 1 + (rng() % 3000);
    item.beatNumber = static_cast<int16_t>(1 + rng() % 500);
}

} // namespace

// ---- golden bytes -----------------------------------------------------------

TEST(ItemRecordGolden, ClefRecordMatchesLayout)
{
    // Three glyph offsets occur in the table: -8, -20 and -1. The sums are left written out so
    // that both parts stay visible: number 8 is 3 x 2 - 8 = -2, and number 11 is 3 x -9 - 1 = -28.
    struct Case {
        int number;
        int8_t offset;
        int16_t expected18; // 3 x displacement + glyph offset of the glyph code
    } cases[] = {
        {1, 14, -8},         {2, 2, -20},          {3, 8, -15 - 1},    {4, 6, -21 - 1},
        {5, 12, -3 - 1},     {6, 10, -9 - 1},      {7, 7, -8},         {8, 16, 6 - 8},
        {9, 4, 6 - 20},      {10, 0, -6 - 20},     {11, 4, -27 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        StaffItemClef clef(ClefDefinition{c.offset, uint8_t(c.number)});
        clef.layoutX = 120;
        clef.beatNumber = 3;
        // Fields are given as offset, byte count and value. The payload starts at byte 42, right
        // after the head that all item records share, and the last argument of Head is the
        // expected vertical offset at byte 18.
        const auto expected = Encode(44, Plus(Head("Clef", 44, 0x0100, clef, c.expected18),
                                              {{42, 1, uint8_t(c.offset)}, {43, 1, uint8_t(c.number)}}));
        EXPECT_EQ(Written(clef), expected);
    }
}

// The expected vertical offset follows the scale here and not the signature: both cases with scale
// 1 give -22, though one is a standard key and the other a custom one, while scale 2 gives -23.
TEST(ItemRecordGolden, KeySignatureRecordMatchesLayout)
{
    // Signature 32 marks a custom key, the form that uses the last two fields. They are zero in
    // the standard cases, since a standard signature does not keep them when read.
    struct Case {
        KeyDefinition key;
        int16_t expected18;
    } cases[] = {
        {{1, 3, 0, 0}, -22},
        {{2, 8 + 4, 0, 0}, -23},
        {{1, 32, 0x0A06, 196}, -22},
    };
    for (const Case& c : cases) {
        StaffItemKeySignature item(c.key, nullptr);
        item.SetKeyAndWidth(c.key);
        const auto bytes = Written(item);
        EXPECT_EQ(item.Marks().verticalOffset, c.expected18);
        // The head carries 0x0101 here, where the clef, meter and bar records carry 0x0100. The
        // two custom fields fill bytes 44 to 47; a 44-byte record without them is still accepted,
        // as OlderKeyRecordHasNoCustomFields shows.
        const auto expected = Encode(48, Plus(Head("KeyS", 48, 0x0101, item, c.expected18),
                                              {{42, 1, c.key.scale},
                                               {43, 1, c.key.keySignature},
                                               {44, 2, c.key.customKeySignature},
                                               {46, 2, c.key.customKeyTonic}}));
        EXPECT_EQ(bytes, expected);
    }
}

// A first byte of 148 fixes the meter whatever else was given: {148, 3, 3, 16} is written as 148,
// 4, 4, 16. Ordinary meters such as 6/8 go through with all four bytes unchanged.
TEST(ItemRecordGolden, MeterRecordCarriesGlyphCodeForCommonAndCutTime)
{
    struct Case {
        MeterDefinition given;
        uint8_t at42, at43, at44, at45;
    } cases[] = {
        {{149, 2, 2, 32}, 149, 2, 2, 32},
        {{148, 3, 3, 16}, 148, 4, 4, 16},
        {{6, 8, 2, 24}, 6, 8, 2, 24},
        {{3, 4, 3, 16}, 3, 4, 3, 16},
    };
    for (const Case& c : cases) {
        StaffItemTimeSignature item;
        item.SetMeter(c.given);
        // The offset is set by hand to a value of no special meaning, so the test shows that the
        // writer passes on the item's own mark at byte 18.
        item.SetMark(&StaffItemMarks::verticalOffset, -7);
        const auto expected = Encode(46, Plus(Head("Metr", 46, 0x0100, item, -7),
                                              {{42, 1, c.at42}, {43, 1, c.at43}, {44, 1, c.at44}, {45, 1, c.at45}}));
        EXPECT_EQ(Written(item), expected);
    }
}

// The payload mixes widths: three two-byte numbers at 42, 44 and 46, then the repeat count in one
// byte at 48, which makes 49 bytes in all.
TEST(ItemRecordGolden, BarRecordMatchesLayout)
{
    StaffItemBar bar(kBarEndRepeat);
    bar.measureNumber = 17;
    // A negative start is stored in two's complement, so -3 becomes the bytes FF FD at 44.
    bar.numberingStart = -3;
    bar.SetRare(&BarRareFields::reservedValue, 0x1234);
    // The count is set after construction because choosing the type kBarEndRepeat resets it to 1,
    // as the end of BarKeepsTheRecordsRepeatCountWhateverItsType shows.
    bar.repeatCount = 3;
    bar.layoutX = 900;
    const auto expected = Encode(49, Plus(Head("Barl", 49, 0x0100, bar, 0),
                                          {{42, 2, 17}, {44, 2, uint16_t(-3)}, {46, 2, 0x1234}, {48, 1, 3}}));
    EXPECT_EQ(Written(bar), expected);
}

// The label has a layout of its own with a fixed part of 162 bytes; it does not share the item
// head used by the signs, so the expected fields are listed from offset 0.
TEST(ItemRecordGolden, LabelRecordMatchesLayout)
{
    StaffItemBar owner(kBarSingle);
    auto* label = new StaffItemLabel(&owner);
    // The bar holds the label from here on and nothing in the test deletes it. The tests below
    // that build a label on the stack never pass it to SetLabel.
    owner.SetLabel(label);
    label->text = L"Coda";
    // Fractions are cut towards zero, not rounded down: -5.7 is stored as -5 and 40.9 as 40. The
    // two parts of the offset also change places, with the second (30) at byte 10 and the first
    // (-5) at byte 12.
    label->offset = {-5.7, 30.2};
    label->box.size = {40.9, 18.0};
    label->flags = 0x1001;
    label->kind = 2;
    auto bytes = label->RecordBytes();

    // Characters take two bytes each from offset 94. The last field is the colour: without
    // attributes it is black and opaque, 00 00 00 FF.
    std::vector<Field> fields = {
        {0, 4, Tag("Labl")}, {4, 4, 162}, {8, 2, 258}, {10, 2, 30}, {12, 2, uint16_t(-5)},
        {14, 2, 40},         {16, 2, 18}, {18, 2, 0x1001}, {20, 2, 20}, {28, 2, 2},
        {94, 2, 'C'},        {96, 2, 'o'}, {98, 2, 'd'}, {100, 2, 'a'}, {158, 4, 0x000000FF},
    };
    auto expected = Encode(162, fields);
    // The font fields (22, 26, 30-93) depend on the platform's font; they are
    // compared in their own test.
    for (size_t i : {22, 23, 26, 27})
        expected[i] = bytes[i];
    // This copies the whole block from 30 to 93, while bytes 24 and 25 are left out of the copying
    // and so are still compared.
    for (size_t i = 30; i < 94; ++i)
        expected[i] = bytes[i];
    EXPECT_EQ(bytes, expected);
}

// The extra texts follow the fixed part one after another, and an empty one takes no room. The
// record therefore does not say which slot a text came from: text4 comes back as text3, because
// text3 was empty when written.
TEST(ItemRecordGolden, LabelExtraTextsGrowTheRecord)
{
    StaffItemBar owner(kBarSingle);
    StaffItemLabel label(&owner);
    label.text2 = L"ab";
    label.text4 = L"xyz";
    const auto bytes = label.RecordBytes();
    // "ab" takes three two-byte units with its terminator, 6 bytes, and "xyz" takes four, 8 bytes.
    ASSERT_EQ(bytes.size(), 162u + 6 + 8);
    // The length field at byte 4 counts the extra texts as well: 162 + 14 = 176. A reader that
    // steps by this length lands on the next record.
    EXPECT_EQ(ReadBigEndian32(bytes.data() + 4), 176u);
    const std::vector<uint8_t> tail(bytes.begin() + 162, bytes.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{0, 'a', 0, 'b', 0, 0, 0, 'x', 0, 'y', 0, 'z', 0, 0}));

    StaffItemLabel back(&owner);
    ASSERT_TRUE(back.ReadRecord(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(back.text2, L"ab");
    EXPECT_EQ(back.text3, L"xyz");
    EXPECT_EQ(back.text4, L"");
    EXPECT_EQ(back.kind, 1u);
}

// The text field has 64 bytes, enough for 31 characters and a terminator. The extra texts have no
// fixed field but are cut to the same 31 characters, so the 35 given here also take 64 bytes.
TEST(ItemRecordGolden, LabelLongTextIsCutTo31Characters)
{
    StaffItemBar owner(kBarSingle);
    StaffItemLabel label(&owner);
    label.text = std::wstring(40, L'x');
    label.text3 = std::wstring(35, L'y');
    const auto bytes = label.RecordBytes();
    ASSERT_EQ(bytes.size(), 162u + 64);
    // Offset 61 is the low byte of the 31st character and 62 and 63 are the terminator. One
    // character more would leave the field without an end, since the colour starts at 94 + 64 =
    // 158.
    EXPECT_EQ(bytes[94 + 61], 'x');
    EXPECT_EQ(bytes[94 + 62], 0);
    EXPECT_EQ(bytes[94 + 63], 0);
    StaffItemLabel back(&owner);
    ASSERT_TRUE(back.ReadRecord(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(back.text, std::wstring(31, L'x'));
    EXPECT_EQ(back.text2, std::wstring(31, L'y'));
}

// ---- label reading rules ------------------------------------------------------------

TEST(LabelRecordRead, HiddenLabelLoadsVisibleAndColourMakesAttributes)
{
    StaffItemBar owner(kBarSingle);
    StaffItemLabel label(&owner);
    // Two flags are set so that the test can tell them apart: the box flag must come back, while
    // the hidden flag is dropped by reading.
    label.flags = StaffItemLabel::kLabelHidden | StaffItemLabel::kLabelBox;
    label.attributes = std::make_unique<TextAttributes>();
    label.attributes->hasForeground = true;
    label.attributes->foreground[2] = 0.5f;
    auto bytes = label.RecordBytes();
    EXPECT_EQ(bytes[158], 0);
    // 0.5 x 255 is 127.5, cut to 127. That is why the value read back below is compared with 127 /
    // 255 and not with 0.5.
    EXPECT_EQ(bytes[160], 127);
    EXPECT_EQ(bytes[161], 255);

    StaffItemLabel back(&owner);
    ASSERT_TRUE(back.ReadRecord(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(back.flags, uint32_t(StaffItemLabel::kLabelBox));
    ASSERT_NE(back.attributes, nullptr);
    EXPECT_NEAR(back.attributes->foreground[2], 127 / 255.0, 1e-6);
    EXPECT_FLOAT_EQ(back.attributes->foreground[3], 1.0f);

    // The same `back` is read again on purpose. It still holds the attributes of the first record,
    // and the plain black of the second must remove them.
    label.attributes.reset();
    bytes = label.RecordBytes();
    ASSERT_TRUE(back.ReadRecord(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(back.attributes, nullptr);
}

// The two flag bytes are read as a signed number, so 0x8004 widens to 0xFFFF8004. The read then
// drops the bit 0x0004, which leaves 0xFFFF8000.
TEST(LabelRecordRead, NegativeFlagsAreSignExtended)
{
    StaffItemBar owner(kBarSingle);
    auto bytes = Encode(162, {{0, 4, Tag("Labl")}, {4, 4, 162}, {8, 2, 258}, {18, 2, 0x8004}});
    StaffItemLabel back(&owner);
    ASSERT_TRUE(back.ReadRecord(bytes.data(), 162));
    EXPECT_EQ(back.flags, 0xFFFF8000u);
}

// A label is read whole or not at all: below 162 bytes the read returns false and must not have
// changed any text by then. The last length tried is 161.
TEST(LabelRecordRead, ShortRecordIsRejectedAndTheItemKeepsNoLabel)
{
    StaffItemBar owner(kBarSingle);
    StaffItemLabel label(&owner);
    label.text = L"keep";
    const auto bytes = label.RecordBytes();
    for (uint32_t length = 0; length < 162; ++length) {
        // The copy holds just `length` bytes. At length 0 the vector is empty and its data pointer
        // may be null, so the length has to be tested before any byte is read.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
        StaffItemLabel back(&owner);
        back.text = L"before";
        EXPECT_FALSE(back.ReadRecord(cut.data(), length));
        EXPECT_EQ(back.text, L"before");
        // Reading through the owner must not leave an empty label behind when the record is
        // refused. The bar starts without one and is used for all lengths, so a label left by one
        // pass would show up at once.
        owner.ReadLabel(cut.data(), length);
        EXPECT_EQ(owner.Marks().label, nullptr);
    }
}

// A missing terminator is no reason to refuse the record. The characters up to the end count as
// the text, and the slot after it stays empty.
TEST(LabelRecordRead, ExtraTextRunningPastTheRecordStopsAtItsEnd)
{
    StaffItemBar owner(kBarSingle);
    // Length says 168: three characters of text2 and no terminator.
    auto bytes = Encode(168, {{0, 4, Tag("Labl")}, {4, 4, 168}, {8, 2, 258}, {162, 2, 'a'}, {164, 2, 'b'},
                              {166, 2, 'c'}});
    StaffItemLabel back(&owner);
    ASSERT_TRUE(back.ReadRecord(bytes.data(), 168));
    EXPECT_EQ(back.text2, L"abc");
    EXPECT_EQ(back.text3, L"");
}

// ---- write, read, write ----------------------------------------------------------------

namespace {

// Reads the bytes into `fresh` and returns what it then writes. The caller compares this with the
// first bytes, so a field lost by the reader or the writer shows as a difference without being
// named.
std::vector<uint8_t> ReadBackAndWrite(const std::vector<uint8_t>& bytes, StaffItem* fresh)
{
    ItemReadContext context;
    // This has to be EXPECT_TRUE, because GoogleTest's ASSERT macros return without a value and
    // can't be used in a function that returns one.
    EXPECT_TRUE(fresh->ReadRecord(bytes.data(), &context, static_cast<uint32_t>(bytes.size())));
    return Written(*fresh);
}

} // namespace

TEST(ItemRecordRoundTrip, WriteReadWriteIsByteIdentical)
{
    // The seed is fixed, so a failing round can be repeated with the same build. The scoped trace
    // prints the round's number.
    std::mt19937 rng(20261214);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        {
            // Numbers run from 1 to 11. Number 12 is left out because it reads back as number 1
            // and would not give the same bytes.
            StaffItemClef clef(ClefDefinitionForNumber(1 + int(rng() % 11)));
            SetHeadFields(clef, rng);
            const auto first = Written(clef);
            StaffItemClef back;
            EXPECT_EQ(ReadBackAndWrite(first, &back), first);
            EXPECT_EQ(back.clef, clef.clef);
        }
        {
            // The custom fields must be zero for signatures 0 to 15: the reader drops them for a
            // standard signature, so other values would be lost. About one round in four replaces
            // this key with a custom one.
            KeyDefinition key{uint8_t(1 + rng() % 15), uint8_t(rng() % 16), 0, 0};
            if (rng() % 4 == 0)
                key = KeyDefinition{1, 32, uint16_t(rng() & 0x3FFF), uint16_t(rng() % 376)};
            StaffItemKeySignature item(key, nullptr);
            // Called before the head fields are filled, so that frame and width fit the key. The
            // reader works them out from the key again, and sizes of another key would not survive
            // the trip.
            item.SetKeyAndWidth(key);
            SetHeadFields(item, rng);
            // A key without accidentals has frame width 0, and a height read
            // after a width of 0 is 22: that is the form it comes back in.
            if (item.frameWidth <= 0)
                item.frameHeight = 22;
            const auto first = Written(item);
            StaffItemKeySignature back(KeyDefinition{}, nullptr);
            EXPECT_EQ(ReadBackAndWrite(first, &back), first);
            EXPECT_EQ(back.key, key);
        }
        {
            StaffItemTimeSignature item;
            // One form in three is a plain count from 1 to 12; the other two are the special codes
            // 148 and 149. The second number is a power of two from 1 to 16.
            const uint8_t forms[] = {148, 149, uint8_t(1 + rng() % 12)};
            item.SetMeter(MeterDefinition{forms[rng() % 3], uint8_t(1u << (rng() % 5)), uint8_t(1 + rng() % 12),
                                          uint8_t(1 + rng() % 64)});
            SetHeadFields(item, rng);
            const auto first = Written(item);
            StaffItemTimeSignature back;
            EXPECT_EQ(ReadBackAndWrite(first, &back), first);
            EXPECT_EQ(back.meter, item.meter);
        }
        {
            // The index below is taken modulo 7, the number of types listed, so the two must
            // change together.
            const uint16_t types[] = {162, 163, 164, 165, 166, 169, 170};
            StaffItemBar bar(types[rng() % 7]);
            SetHeadFields(bar, rng);
            // A bar comes back with this flag set, as BarKeepsTheRecordsRepeatCountWhateverItsType
            // checks. The random flags may have cleared it, and then the second writing would
            // differ from the first.
            bar.flags |= kBarConnectsBelow;
            bar.measureNumber = int16_t(rng());
            bar.numberingStart = int16_t(rng());
            bar.SetRare(&BarRareFields::reservedValue, int16_t(rng()));
            // The count has one byte in the record, so it stays within 0 to 255.
            bar.repeatCount = rng() % 256;
            const auto first = Written(bar);
            // The bar to be read into starts as type 162 whatever type was written, so the type
            // must come from the record.
            StaffItemBar back(162);
            EXPECT_EQ(ReadBackAndWrite(first, &back), first);
            EXPECT_EQ(back.repeatCount, bar.repeatCount);
        }
    }
}

// A label has no link to its item in the records except its place: it follows the item directly
// and is attached to that item when read. Putting another record between them would change the
// owner.
TEST(ItemRecordRoundTrip, ItemsWithLabelsWriteTheLabelRightAfter)
{
    Staff staff;
    auto* bar = new StaffItemBar(kBarEndDouble);
    staff.AppendItem(bar);
    bar->SetLabelText(L"Fine");
    bar->Marks().label->text2 = L"two";
    auto* clef = new StaffItemClef(ClefDefinitionForNumber(2));
    staff.AppendItem(clef);

    // `first` stays at the head of the chain while `current` moves on, since WriteRecord returns
    // the chunk where the next record continues. Flatten and DeleteChain both need the head.
    auto* first = new ChunkedBuffer(ChunkedBuffer::kChunkSize, nullptr);
    ChunkedBuffer* current = first;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
        current = item->WriteRecord(current);
    uint32_t length = 0;
    // Flatten returns an array that the caller must free with delete[], separately from the chunks
    // themselves.
    uint8_t* flat = first->Flatten(&length);
    std::vector<uint8_t> bytes(flat, flat + length);
    delete[] flat;
    ChunkedBuffer::DeleteChain(first);
    // The parts are the bar (49), its label (162), the extra text "two" with its terminator (8)
    // and the clef (44), 263 bytes in all. The label's tag therefore stands at byte 49.
    ASSERT_EQ(length, 49u + 162 + 8 + 44);
    EXPECT_EQ(ReadBigEndian32(bytes.data() + 49), Tag("Labl"));

    Staff readStaff;
    BoundedReader reader(bytes.data(), bytes.size());
    ItemReadContext context;
    context.staff = &readStaff;
    // Three records are read but the result is 2: a label belongs to its item and is not counted.
    EXPECT_EQ(ReadItemRecords(reader, context), 2);
    ASSERT_NE(readStaff.firstItem, nullptr);
    ASSERT_NE(readStaff.firstItem->Marks().label, nullptr);
    EXPECT_EQ(readStaff.firstItem->Marks().label->text, L"Fine");
    EXPECT_EQ(readStaff.firstItem->Marks().label->text2, L"two");
    ASSERT_NE(readStaff.firstItem->next, nullptr);
    EXPECT_EQ(readStaff.firstItem->next->kind, kStaffItemClef);
    EXPECT_EQ(readStaff.firstItem->next->Marks().label, nullptr);
}

// ---- reading rules of the head and payloads -------------------------------------------

TEST(ItemRecordRead, HeadRulesForHeightSpacingAndOffset)
{
    // The stored height is kept only if both width and height are above zero; otherwise it becomes
    // 22. The cases test the two conditions apart: {10, 0} and {10, -4} fail on the height, {0,
    // 30} and {-1, 30} on the width.
    struct Case {
        int16_t frameWidth, frameHeight, perMille, horizontalOffset;
        int32_t expectHeight, expectPerMille;
        float expectOffset;
    } cases[] = {
        {10, 30, 1000, -5, 30, 1000, -5.0f},
        {10, 0, 0, 7, 22, 1000, 7.0f},
        {10, -4, 3001, 0, 22, 1000, 0.0f},
        {0, 30, 3000, 0, 22, 3000, 0.0f},
        {-1, 30, 1, 0, 22, 1, 0.0f},
    };
    for (const Case& c : cases) {
        auto bytes = Encode(49, {{0, 4, Tag("Barl")}, {4, 4, 49}, {16, 2, uint16_t(c.frameWidth)},
                                 {18, 2, uint16_t(-6)}, {20, 2, uint16_t(c.frameHeight)},
                                 {24, 2, 162}, {28, 2, uint16_t(c.horizontalOffset)}, {38, 2, uint16_t(c.perMille)}});
        StaffItemBar bar(162);
        ItemReadContext context;
        ASSERT_TRUE(bar.ReadRecord(bytes.data(), &context, 49));
        EXPECT_EQ(bar.frameHeight, c.expectHeight);
        EXPECT_EQ(bar.perMille, c.expectPerMille);
        EXPECT_EQ(bar.horizontalOffset, c.expectOffset);
        // All cases store -6 at byte 18 and expect -12, whatever the frame's width and height are.
        EXPECT_EQ(bar.Marks().verticalOffset, -12);
    }
}

// The system and the frame are worked out when the record is read, from the layout of the song
// that the item's staff belongs to. They are not taken from the record.
TEST(ItemRecordRead, FrameComesFromTheSongsSystems)
{
    Song song;
    auto* staff = new Staff;
    song.AppendStaff(staff);
    // Position 450 lies between the starts 400 and 800, so the item belongs to system 1, whose
    // height is 210.
    song.layout.systemStarts = {0, 400, 800};
    song.layout.systemHeights = {200, 210, 220};
    song.layout.firstSystemLeftMargin = 500; // 144 x 500 / 1000 = 72
    StaffItemBar bar(162);
    bar.SetStaff(staff);
    bar.layoutX = 450;
    bar.frameWidth = 3;
    bar.frameHeight = 24;
    const auto bytes = Written(bar);
    StaffItemBar back(162);
    // The staff must be set before reading, since the context below names none and the item finds
    // the song's layout through its own staff.
    back.SetStaff(staff);
    ItemReadContext context;
    ASSERT_TRUE(back.ReadRecord(bytes.data(), &context, uint32_t(bytes.size())));
    EXPECT_EQ(back.systemIndex, 1);
    EXPECT_EQ(back.systemHeight, 210);
    EXPECT_FLOAT_EQ(back.Marks().frame.origin.x, 72 + 450);
    // The corner is the origin plus the frame width: 72 + 450 + 3 = 525.
    EXPECT_FLOAT_EQ(back.Marks().frame.corner.x, 72 + 450 + 3);
    EXPECT_DOUBLE_EQ(back.Marks().frameRect.origin.x, 522);
    EXPECT_DOUBLE_EQ(back.Marks().frameRect.size.height, 24);
}

// The record's length decides whether the custom fields are read. With 44 bytes a custom signature
// is still accepted, and both fields come back as 0.
TEST(ItemRecordRead, OlderKeyRecordHasNoCustomFields)
{
    const auto bytes = Encode(44, {{0, 4, Tag("KeyS")}, {4, 4, 44}, {16, 2, 10}, {20, 2, 24},
                                   {42, 1, 2}, {43, 1, 32}});
    StaffItemKeySignature key(KeyDefinition{}, nullptr);
    ItemReadContext context;
    ASSERT_TRUE(key.ReadRecord(bytes.data(), &context, 44));
    EXPECT_EQ(key.key, (KeyDefinition{2, 32, 0, 0}));

    // A standard signature drops whatever custom fields the record holds.
    const auto full = Encode(48, {{0, 4, Tag("KeyS")}, {4, 4, 48}, {42, 1, 1}, {43, 1, 11}, {44, 2, 0x0FFF},
                                  {46, 2, 99}});
    ASSERT_TRUE(key.ReadRecord(full.data(), &context, 48));
    EXPECT_EQ(key.key, (KeyDefinition{1, 11, 0, 0}));
    // Signature 11 is 8 + 3 and stands for three accidentals of 8 units each, which makes a frame
    // of 24; the item's width adds 14 to that, 38. `key` held a custom signature before, so this
    // also shows that old values are replaced.
    EXPECT_EQ(key.frameWidth, 3 * 8);
    EXPECT_EQ(key.width, 3 * 8 + 14);
}

// The number 12 is replaced together with its offset: the 3 stored at byte 42 does not survive
// either.
TEST(ItemRecordRead, ClefNumberTwelveReadsAsTreble)
{
    StaffItemClef clef(ClefDefinitionForNumber(2));
    clef.flags = kItemSystemHeader;
    const auto bytes = Encode(44, {{0, 4, Tag("Clef")}, {4, 4, 44}, {30, 4, kItemSystemHeader}, {42, 1, 3},
                                   {43, 1, 12}});
    ItemReadContext context;
    ASSERT_TRUE(clef.ReadRecord(bytes.data(), &context, 44));
    // 270 is 256 x 1 + 14, the pair of number 1 and offset 14 that also opens the table in
    // ClefRecordMatchesLayout.
    EXPECT_EQ(clef.clef.Value(), 270);
    EXPECT_EQ(clef.itemCode, 144);
    EXPECT_EQ(clef.clefIndex, 0);
    // The reader keeps the header flag that SetClef would clear.
    EXPECT_TRUE(clef.flags & kItemSystemHeader);
}

// The read must set the type without losing the stored count, because setting a type on its own
// resets the count. The last two lines show that reset: the 3 becomes 1.
TEST(ItemRecordRead, BarKeepsTheRecordsRepeatCountWhateverItsType)
{
    StaffItemBar bar(kBarEndRepeat);
    bar.repeatCount = 3;
    const auto bytes = Written(bar);
    StaffItemBar back(162);
    ItemReadContext context;
    ASSERT_TRUE(back.ReadRecord(bytes.data(), &context, uint32_t(bytes.size())));
    EXPECT_EQ(back.repeatCount, 3);
    EXPECT_EQ(back.itemCode, kBarEndRepeat);
    EXPECT_TRUE(back.flags & kBarConnectsBelow);
    back.SetItemType(kBarEndRepeat);
    EXPECT_EQ(back.repeatCount, 1);
}

// ---- truncated records ------------------------------------------------------------------

TEST(ItemRecordRead, TruncatedRecordsAreRejectedOrDefaultedAtEveryLength)
{
    // A custom key is used because its record is the one with fields up to byte 47, which gives
    // the most places to cut.
    StaffItemKeySignature key(KeyDefinition{1, 32, 0x0155, 180}, nullptr);
    key.SetKeyAndWidth(key.key);
    StaffItemClef clef(ClefDefinitionForNumber(3));
    StaffItemTimeSignature meter;
    meter.SetMeter(MeterDefinition{6, 8, 2, 24});
    StaffItemBar bar(kBarDoubleRepeat);
    bar.measureNumber = 9;
    StaffItem* items[] = {&key, &clef, &meter, &bar};
    for (StaffItem* item : items) {
        const auto whole = Written(*item);
        for (size_t length = 0; length <= whole.size(); ++length) {
            SCOPED_TRACE(length);
            // A buffer of exactly the record's length: nothing after it to read.
            std::unique_ptr<uint8_t[]> cut(new uint8_t[length ? length : 1]);
            std::memcpy(cut.get(), whole.data(), length);
            // A copy of the right type is made for every length, so nothing read at one length can
            // hide a field missing at the next.
            std::unique_ptr<StaffItem> fresh(item->Duplicate());
            fresh->next = fresh->previous = nullptr;
            ItemReadContext context;
            const bool read = fresh->ReadRecord(cut.get(), &context, uint32_t(length));
            // The head alone decides. With a whole head the read succeeds, even if part or all of
            // the payload is missing.
            EXPECT_EQ(read, length >= kItemRecordHeadLength);
        }
    }
    // Fields past the end keep their defaults.
    const auto whole = Written(key);
    StaffItemKeySignature fresh(KeyDefinition{3, 5, 0, 0}, nullptr);
    ItemReadContext context;
    // 43 bytes reach just past the scale at byte 42. The scale is therefore read as 1, while the
    // signature at byte 43 is out of reach and stays 5.
    ASSERT_TRUE(fresh.ReadRecord(whole.data(), &context, 43));
    EXPECT_EQ(fresh.key.scale, 1);
    EXPECT_EQ(fresh.key.keySignature, 5);
}

// ---- the dispatch by tag ---------------------------------------------------------------

namespace {

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Builds a record that has just a tag, a length and the value 256 at byte 8. It stands for records
// that are unknown, or too short to be read under their tag.
std::vector<uint8_t> Opaque(const char* tag, uint32_t length)
{
    return Encode(length, {{0, 4, Tag(tag)}, {4, 4, length}, {8, 2, 256}});
}

// A staff of a song whose item records are read, the running time starting
// at `start`.
struct ReadSong {
    Song song;
    Staff* staff = new Staff;
    ItemReadContext context;
    // The staff is created with new and handed to the song here. Reading needs this link, because
    // beat widths and layout belong to the song.
    ReadSong() { song.AppendStaff(staff); }
    // Staff and start time are set again at each call, but the staff is not emptied, so a second
    // call would add to what the first one read. The result is the number of items read.
    int Read(const std::vector<uint8_t>& bytes, int32_t start = 0)
    {
        BoundedReader reader(bytes.data(), bytes.size());
        context.staff = staff;
        context.runningTime = start;
        return ReadItemRecords(reader, context);
    }
};

} // namespace

// The walk has two ways to meet a record it does not keep: most are stepped over, but 'Staf' ends
// it, because the items after it belong to another staff.
TEST(ItemRecordDispatch, SkipsUnknownAndPlaceholderRecordsAndStopsAtTheNextStaff)
{
    StaffItemClef clef(ClefDefinitionForNumber(2));
    StaffItemTimeSignature meter;
    meter.SetMeter(MeterDefinition{3, 4, 3, 16});
    StaffItemBar bar(kBarSingle);
    // The bytes 1, 2, 3 belong to no record, so the walk must find the 'Metr' after them. The last
    // bar line stands behind 'Staf' and must not be read.
    const auto stream = Concat({Written(clef), Opaque("NulP", 12), Opaque("Zzzz", 20), {1, 2, 3}, Written(meter),
                                Opaque("Slur", 30), Written(bar), Opaque("Staf", 16), Written(bar)});
    Staff staff;
    BoundedReader reader(stream.data(), stream.size());
    ItemReadContext context;
    context.staff = &staff;
    context.runningTime = 7560;
    EXPECT_EQ(ReadItemRecords(reader, context), 3);
    // The reader is left in front of 'Staf', with its 16 bytes and the 49 of the last bar line
    // unread, so the caller can go on with the next staff from there.
    EXPECT_EQ(reader.Remaining(), 16u + 49u);
    EXPECT_EQ(reader.U32At(0), Tag("Staf"));

    std::vector<int> kinds;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
        kinds.push_back(item->kind);
    EXPECT_EQ(kinds, (std::vector<int>{kStaffItemClef, kStaffItemTimeSignature, kStaffItemBar}));
    EXPECT_EQ(staff.firstItem->time, 7560);
    EXPECT_EQ(staff.firstItem->staff, &staff);
}

TEST(ItemRecordDispatch, RunningTimeAdvancesByEachChordSoSignsTakeTheirPlace)
{
    // clef | quarter + eighth member | dotted half | meter | quarter rest |
    // key: each chord starts where the one before ends (its head's length),
    // and the signs take the time at their place.
    StaffItemClef clef(ClefDefinitionForNumber(2));
    // The member is an eighth and shorter than its head. If the time followed the member, the next
    // chord would start too early.
    StaffItemNote quarter(kQuarter, 180, kQuarter, nullptr);
    auto* member = new StaffItemNote(kEighth, 196, kEighth, nullptr);
    quarter.SetNextInChord(member);
    StaffItemNote dottedHalf(kHalf, 188, kHalf | kDurationDotted, nullptr);
    StaffItemTimeSignature meter;
    StaffItemRest rest(kQuarter, false, nullptr);
    StaffItemKeySignature key(KeyDefinition{1, 2, 0, 0}, nullptr);
    const auto stream = Concat({Written(clef), Written(quarter), Written(dottedHalf), Written(meter),
                                Written(rest), Written(key)});
    // The head is on the stack but its member was made with new, so the member has to be deleted
    // here, after the records are written.
    quarter.DeleteChordMembers();

    for (int start : {0, 7560}) {
        SCOPED_TRACE(start);
        ReadSong read;
        // Seven records give 6 items, since the chord member is counted with its head.
        ASSERT_EQ(read.Read(stream, start), 6);
        Staff* staff = read.staff;
        std::vector<int> kinds, times;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            kinds.push_back(item->kind);
            times.push_back(item->GetTime() - start);
        }
        EXPECT_EQ(kinds, (std::vector<int>{kStaffItemClef, kStaffItemNote, kStaffItemNote, kStaffItemTimeSignature,
                                           kStaffItemRest, kStaffItemKeySignature}));
        // A quarter lasts 15120, so the dotted half starts there and ends at 15120 + 45360 =
        // 60480. The meter takes no time and shares that start with the rest, which ends at 75600,
        // where the key stands.
        EXPECT_EQ(times, (std::vector<int>{0, 0, 15120, 60480, 60480, 75600}));
        ASSERT_NE(staff->firstItem->next->GetNextInChord(), nullptr);
        EXPECT_EQ(staff->firstItem->next->GetNextInChord()->GetTime(), start) << "a member keeps its head's time";
        EXPECT_EQ(read.context.runningTime, start + 75600);
    }
}

// A chord head without glyph ('NulP') holds a voice that starts inside the
// note before it: its members come back in its chord, not as a chord of
// their own after that note, and the running time stays where it was.
TEST(ItemRecordDispatch, PlaceholderRecordBringsBackTheGlyphlessHeadWithItsMembers)
{
    StaffItemNote whole(kWhole, 234, kWhole, nullptr);
    StaffItemNote head(kHalf, 0, kHalf, nullptr);
    head.kind = kGlyphlessChordHeadKind;
    head.layoutX = 140;
    head.beatNumber = 3;
    auto* low = new StaffItemNote(kHalf, 196, kHalf, nullptr);
    low->SetVoice(2);
    auto* lower = new StaffItemNote(kHalf, 180, kHalf, nullptr);
    lower->SetVoice(2);
    head.SetNextInChord(low);
    low->SetNextInChord(lower);
    StaffItemBar bar(kBarSingle);
    // WriteItemRecord writes the head and then its members, so all three records come from one
    // call. The members can be deleted right after it.
    const auto placeholder = WrittenBy([&head](ChunkedBuffer* first) { WriteItemRecord(first, &head); });
    head.DeleteChordMembers();
    ASSERT_EQ(RecordTags(placeholder), (std::vector<std::string>{"NulP", "LinN", "LinN"}));

    ReadSong read;
    // The three items are the whole note, the glyphless head and the bar line; the two members are
    // not counted.
    ASSERT_EQ(read.Read(Concat({Written(whole), placeholder, Written(bar)})), 3);
    StaffItem* first = read.staff->firstItem;
    ASSERT_NE(first, nullptr);
    StaffItem* glyphless = first->GetNext();
    ASSERT_NE(glyphless, nullptr);
    EXPECT_EQ(glyphless->kind, kGlyphlessChordHeadKind);
    EXPECT_EQ(glyphless->layoutX, 140);
    EXPECT_EQ(glyphless->beatNumber, 3);
    // No voice was set on the head before it was written; the 2 comes from the members read after
    // it.
    EXPECT_EQ(glyphless->GetVoice(), 2) << "the head takes its members' voice";
    std::vector<int> pitches;
    for (StaffItem* member = glyphless->GetNextInChord(); member; member = member->GetNextInChord()) {
        EXPECT_EQ(member->GetChordHead(), glyphless);
        EXPECT_EQ(member->GetVoice(), 2);
        pitches.push_back(member->GetPitch());
    }
    EXPECT_EQ(pitches, (std::vector<int>{196, 180}));
    EXPECT_EQ(first->GetNextInChord(), nullptr) << "the whole note keeps no member";
    ASSERT_NE(glyphless->GetNext(), nullptr);
    EXPECT_EQ(glyphless->GetNext()->kind, kStaffItemBar);
    EXPECT_EQ(read.context.runningTime, 4 * 15120) << "only the whole note moves the running time on";
    EXPECT_EQ(glyphless->GetNextInChord()->GetTime(), glyphless->GetTime());

    // Written again, the chain gives the same records, the placeholder's bytes unchanged.
    const auto again = WrittenBy([first](ChunkedBuffer* chunk) { WriteItemRecords(chunk, first); });
    EXPECT_EQ(RecordTags(again), (std::vector<std::string>{"Note", "NulP", "LinN", "LinN", "Barl"}));
    // The first record's size is where the placeholder begins in the new bytes. Only the head part
    // is compared, since its length is all that the placeholder's fields need.
    const size_t at = Written(whole).size();
    ASSERT_GE(again.size(), at + kItemRecordHeadLength);
    EXPECT_EQ(std::vector<uint8_t>(again.begin() + long(at), again.begin() + long(at + kItemRecordHeadLength)),
              std::vector<uint8_t>(placeholder.begin(), placeholder.begin() + kItemRecordHeadLength));
}

// A 'NulP' that no member follows leaves no empty head, and one too short
// for a head lets its member start a chord of its own.
TEST(ItemRecordDispatch, PlaceholderWithoutMembersOrHeadMakesNoHead)
{
    StaffItemNote note(kQuarter, 180, kQuarter, nullptr);
    StaffItemNote member(kQuarter, 196, kQuarter, nullptr);
    StaffItemNote head(kQuarter, 0, kQuarter, nullptr);
    head.kind = kGlyphlessChordHeadKind;
    auto linked = Written(member);
    // Changing the tag from 'Note' to 'LinN' makes a member record without a head, which the cases
    // below place after different records.
    linked[0] = 'L', linked[1] = 'i', linked[2] = 'n', linked[3] = 'N';
    const auto placeholder = WrittenBy([&head](ChunkedBuffer* first) { WriteItemRecord(first, &head); });
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        std::vector<int> kinds;
    } cases[] = {
        {"placeholder then note", Concat({placeholder, Written(note)}), {kStaffItemNote}},
        {"placeholder at the end", Concat({Written(note), placeholder}), {kStaffItemNote}},
        {"short placeholder then member", Concat({Written(note), Opaque("NulP", 12), linked}),
         {kStaffItemNote, kStaffItemNote}},
        {"whole placeholder then member", Concat({Written(note), placeholder, linked}),
         {kStaffItemNote, kGlyphlessChordHeadKind}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadSong read;
        read.Read(c.stream);
        std::vector<int> kinds;
        for (StaffItem* item = read.staff->firstItem; item; item = item->GetNext())
            kinds.push_back(item->kind);
        EXPECT_EQ(kinds, c.kinds);
    }
}

// Two wrong lengths are tried, one too long and one too short. Both end the walk, because a length
// that can't be right gives no place for the next record; items read before it are kept.
TEST(ItemRecordDispatch, LengthRunningPastTheDataEndsTheWalk)
{
    StaffItemBar bar(kBarSingle);
    auto stream = Concat({Written(bar), Written(bar)});
    // The length takes bytes 4 to 7, highest byte first, so byte 7 is its lowest. 49 becomes 200,
    // while only 49 bytes are left.
    stream[49 + 7] = 200; // second record claims more than there is
    Staff staff;
    BoundedReader reader(stream.data(), stream.size());
    ItemReadContext context;
    context.staff = &staff;
    EXPECT_EQ(ReadItemRecords(reader, context), 1);

    auto tiny = Opaque("Barl", 49);
    tiny[7] = 3; // a length below the record's own tag and length
    BoundedReader reader2(tiny.data(), tiny.size());
    EXPECT_EQ(ReadItemRecords(reader2, context), 0);
}

// A length that fits the data can be used to step over a record even if the record is too short
// for its tag. Here the clef lacks a whole head and the label its 162 bytes, yet the bar line
// behind them is read.
TEST(ItemRecordDispatch, ShortItemRecordIsSkippedWholeAndReadingGoesOn)
{
    StaffItemBar bar(kBarSingle);
    const auto stream = Concat({Opaque("Clef", 30), Opaque("Labl", 100), Written(bar)});
    Staff staff;
    BoundedReader reader(stream.data(), stream.size());
    ItemReadContext context;
    context.staff = &staff;
    EXPECT_EQ(ReadItemRecords(reader, context), 1);
    ASSERT_NE(staff.firstItem, nullptr);
    EXPECT_EQ(staff.firstItem->kind, kStaffItemBar);
    EXPECT_EQ(staff.firstItem->next, nullptr);
}

// A bar line's spacing applies to the measure it closes. With bar lines at 4 and 8 the second one
// sets beats 5 to 8, and beats 1 to 4 and 9 to 10 stay at 1000.
TEST(ItemRecordDispatch, BarSpacingReachesTheBeatsOfItsMeasure)
{
    // 1000 is the neutral spacing, so that pass checks that nothing changes; 1250 checks the
    // spread.
    for (int perMille : {1000, 1250}) {
        SCOPED_TRACE(perMille);
        Song song;
        auto* staff = new Staff;
        song.AppendStaff(staff);
        StaffItemBar first(kBarSingle);
        first.beatNumber = 4;
        StaffItemBar second(kBarSingle);
        second.beatNumber = 8;
        second.perMille = perMille;
        const auto stream = Concat({Written(first), Written(second)});
        BoundedReader reader(stream.data(), stream.size());
        ItemReadContext context;
        context.staff = staff;
        ASSERT_EQ(ReadItemRecords(reader, context), 2);
        for (int beat = 1; beat <= 10; ++beat) {
            const bool inMeasure = beat >= 5 && beat <= 8;
            EXPECT_EQ(song.beatTable->GetBeatWidthFactor(beat), inMeasure ? perMille : 1000) << beat;
        }
    }
}

namespace {

struct SpacedRecord {
    bool bar;
    int beat;
    int perMille;
};

// Writes one record for each entry, in the order given. The order matters: a later spacing
// overrides an earlier one for the same beat.
std::vector<uint8_t> SpacedStream(const std::vector<SpacedRecord>& records)
{
    std::vector<uint8_t> stream;
    for (const SpacedRecord& r : records) {
        std::vector<uint8_t> part;
        if (r.bar) {
            StaffItemBar bar(kBarSingle);
            bar.beatNumber = static_cast<int16_t>(r.beat);
            bar.perMille = r.perMille;
            part = Written(bar);
        } else {
            StaffItemNote note(kQuarter, 180, kQuarter, nullptr);
            note.beatNumber = static_cast<int16_t>(r.beat);
            note.perMille = r.perMille;
            part = Written(note);
        }
        stream.insert(stream.end(), part.begin(), part.end());
    }
    return stream;
}

// Runs the step once and returns its time in seconds. The steady clock is used because it does not
// jump when the system time is changed.
template <typename Step>
double Seconds(Step step)
{
    const auto began = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

// Reads the stream into a new staff of the song; the seconds it took.
double TimedRead(const std::vector<uint8_t>& stream, Song& song, int& read)
{
    auto* staff = new Staff;
    song.AppendStaff(staff);
    BoundedReader reader(stream.data(), stream.size());
    ItemReadContext context;
    context.staff = staff;
    // Only the reading is timed. Building the stream and the staff is left out, so that it can't
    // hide how the reading time grows.
    return Seconds([&] { read = ReadItemRecords(reader, context); });
}

} // namespace

// A simple model gets the same factors one beat at a time, and the table must then agree with it
// at every beat from 1 on, in position as well as in factor.
TEST(ItemRecordDispatch, SpacedMeasuresPlaceEveryBeatAsTheirSpacingsSay)
{
    // Notes set their own beat's factor; a bar line sets its measure's, from
    // the beat after the bar line before it up to its own.
    const std::vector<SpacedRecord> records = {
        {false, 1, 1000}, {false, 3, 1400}, {true, 4, 1500},  {false, 5, 900},  {false, 7, 1000},
        {true, 8, 800},   {true, 12, 2500}, {false, 14, 1000}, {true, 16, 1000}, {true, 22, 1250},
        {true, 22, 3000}, {true, 30, 600},  {false, 31, 1800}, {true, 34, 1100},
    };
    const auto stream = SpacedStream(records);
    Song song;
    auto* staff = new Staff;
    song.AppendStaff(staff);
    // The model is made from the table before anything is read, so both start from the same
    // widths.
    TestSupport::BeatPositionModel model(*song.beatTable);
    // With no bar line before it, the first measure counts from beat 1: the bar line at 4 sets
    // beats 2 to 4 and replaces the 1400 that the note gave beat 3.
    int previousBar = 1;
    for (const SpacedRecord& r : records) {
        if (!r.bar) {
            model.SetFactor(r.beat, r.perMille);
            continue;
        }
        // A bar line at 1000 changes no beat, so the one at 16 leaves the measure as it was. The
        // second bar line at 22 has no beats either: its measure would run from 23 to 22, and its
        // 3000 goes nowhere.
        if (r.perMille != 1000)
            for (int beat = previousBar + 1; beat <= r.beat; ++beat)
                model.SetFactor(beat, r.perMille);
        // This also runs for a bar line at 1000, because the next measure starts after it even if
        // it set nothing.
        previousBar = r.beat;
    }

    BoundedReader reader(stream.data(), stream.size());
    ItemReadContext context;
    context.staff = staff;
    ASSERT_EQ(ReadItemRecords(reader, context), static_cast<int>(records.size()));
    const BeatTable& table = *song.beatTable;
    // The sizes are compared first, since the loop below uses the model's size to index the
    // table's records.
    ASSERT_EQ(table.records.size(), model.x.size());
    for (size_t k = 1; k < model.x.size(); ++k) {
        EXPECT_EQ(table.GetBeatPosition(static_cast<int>(k)), model.x[k]) << "beat " << k;
        EXPECT_EQ(table.records[k].widthPerMille, model.factor[k]) << "beat " << k;
    }
}

TEST(ItemRecordDispatch, HostileMeasureSpacingsReadInLinearTime)
{
    // Bar lines at beat 1 and at a far beat by turns, each far one with a
    // spacing other than the last: every far bar line spreads its spacing
    // over all beats up to its own.
    const auto hostile = [](int farBeat, int bars) {
        // Going back to beat 1 before each far bar line makes its measure cover beats 2 to
        // `farBeat` again. Alternating 500 and 2000 means that no spread finds its value already
        // in place.
        std::vector<SpacedRecord> cycle = {{true, 1, 1000}, {true, farBeat, 500}, {true, 1, 1000}, {true, farBeat, 2000}};
        const auto once = SpacedStream(cycle);
        std::vector<uint8_t> stream;
        // A cycle has four bar lines, so `bars` must be a multiple of 4 or the count expected
        // below is not reached.
        for (int i = 0; i < bars / 4; ++i)
            stream.insert(stream.end(), once.begin(), once.end());
        return stream;
    };
    const auto readSeconds = [&](int farBeat, int bars) {
        const auto stream = hostile(farBeat, bars);
        Song song;
        int read = 0;
        const double seconds = TimedRead(stream, song, read);
        EXPECT_EQ(read, bars);
        EXPECT_EQ(song.beatTable->GetBeatWidthFactor(farBeat), 2000);
        return seconds;
    };
    constexpr int kBeat = 250;
    constexpr int kBars = 100000;
    // A comparison that fails is measured again, each size keeping its
    // fastest read: it then reads the work done, not a moment when the
    // machine was busy with other test programs.
    double base = 1e9, fartherBeat = 1e9, moreBars = 1e9;
    // At most three runs are made, and the loop stops as soon as both comparisons hold. The start
    // values of 1e9 are there to be replaced by the first run.
    for (int run = 0; run < 3 && (run == 0 || fartherBeat > 8 * base || moreBars > 8 * base); ++run) {
        base = std::min(base, readSeconds(kBeat, kBars));
        fartherBeat = std::min(fartherBeat, readSeconds(4 * kBeat, kBars));
        moreBars = std::min(moreBars, readSeconds(kBeat, 4 * kBars));
    }
    // Four times the size should cost about 4 times as much, and growth with the square would cost
    // about 16 times. The limit of 8 lies between the two and leaves room for noise.
    EXPECT_LE(fartherBeat, 8 * base) << base << " s, " << fartherBeat << " s at beat " << 4 * kBeat;
    EXPECT_LE(moreBars, 8 * base) << base << " s, " << moreBars << " s for " << 4 * kBars << " bar lines";
}

// Both ways of setting a spacing are measured, by a bar line and by a note. The number of spacings
// is the same for both table sizes, so only the table's length can make the second reading slower.
TEST(ItemRecordDispatch, SpacingsNearTheStartReadInATimeThatDoesNotGrowWithTheTable)
{
    // One note far on grows the table; then spacings by turns near the start,
    // each moving every later beat: on a bar line (its measure) or a note.
    const auto readSeconds = [](bool bar, int farBeat) {
        std::vector<SpacedRecord> records = {{false, farBeat, 1000}};
        constexpr int kSpacings = 40000;
        for (int i = 0; i < kSpacings; ++i) {
            // A bar line's measure runs from the bar line before it.
            if (bar)
                records.push_back({true, 1, 1000});
            // The last index is 39999, an odd number, so the last spacing is 2000; the factor
            // expected below rests on that.
            records.push_back({bar, 3, i % 2 ? 2000 : 500});
        }
        const auto stream = SpacedStream(records);
        Song song;
        int read = 0;
        const double seconds = TimedRead(stream, song, read);
        EXPECT_EQ(read, static_cast<int>(records.size()));
        EXPECT_EQ(song.beatTable->GetBeatWidthFactor(3), 2000);
        // Beat 3's 35 halved and doubled by turns: 18, 36, 18, ... 36; the
        // later beats moved with it and kept their widths.
        const BeatTable& table = *song.beatTable;
        EXPECT_EQ(table.GetBeatPosition(4) - table.GetBeatPosition(3), 36);
        // The distance from beat 12 to the far beat must still be that many default widths. A
        // table that moves later beats lazily has to give the same positions as one that moves
        // them at once.
        EXPECT_EQ(table.GetBeatPosition(farBeat) - table.GetBeatPosition(12), (farBeat - 12) * table.defaultBeatWidth);
        return seconds;
    };
    for (const bool bar : {true, false}) {
        SCOPED_TRACE(bar ? "bar lines" : "notes");
        constexpr int kNear = 1000;
        // The far table has 32 times the beats. Moving every later beat at each spacing would
        // bring the time towards 32 times, well beyond the limit of 8.
        constexpr int kFar = 32000;
        double nearTable = 1e9, farTable = 1e9;
        for (int run = 0; run < 3 && (run == 0 || farTable > 8 * nearTable); ++run) {
            nearTable = std::min(nearTable, readSeconds(bar, kNear));
            farTable = std::min(farTable, readSeconds(bar, kFar));
        }
        EXPECT_LE(farTable, 8 * nearTable) << nearTable << " s with " << kNear << " beats, " << farTable << " s with "
                                           << kFar;
    }
}

// ---- reading without the resource folder ----------------------------------------------

namespace {

// One record of every kind a staff holds: signs, a labelled tuplet note with
// a chord member, a tied note, a rest chord, a bar line, a symbol of every
// known type and one of an unknown type, directions, a tempo change, a text.
std::vector<uint8_t> EveryKindOfRecord()
{
    // The pointers delete the items themselves; chord members are not in this list and are deleted
    // in the writing loop below.
    std::vector<std::unique_ptr<StaffItem>> items;
    items.emplace_back(new StaffItemClef(ClefDefinitionForNumber(1)));
    items.emplace_back(new StaffItemKeySignature(KeyDefinition{1, 9, 0, 0}, nullptr));
    items.emplace_back(new StaffItemTimeSignature);
    auto* triplet = new StaffItemNote(kEighth, 196, kEighth, nullptr);
    triplet->SetTupletRatio({3, 2});
    triplet->AttachTuplet(0x0203);
    triplet->SetLabelText(L"con brio");
    triplet->SetNextInChord(new StaffItemNote(kEighth, 211, kEighth, nullptr));
    items.emplace_back(triplet);
    auto* tied = new StaffItemNote(kQuarter, 180, kQuarter, nullptr);
    tied->SetTieForward();
    items.emplace_back(tied);
    // This note has the pitch of the tied note before it, 180, and so gives the tie a note to end
    // on.
    items.emplace_back(new StaffItemNote(kQuarter, 180, kQuarter, nullptr));
    auto* rest = new StaffItemRest(kQuarter, false, nullptr);
    rest->SetNextInChord(new StaffItemRest(kEighth, false, nullptr));
    items.emplace_back(rest);
    items.emplace_back(new StaffItemBar(kBarSingle));
    // Of the 21 codes, 241 is the unknown one, so 20 symbols are expected to come back.
    for (int code : {128, 129, 132, 133, 138, 139, 143, 154, 155, 240, 241, 242, 243, 247, 248, 249, 250, 251,
                     252, 254, 255})
        items.emplace_back(new StaffItemSymbol(static_cast<uint16_t>(code), nullptr));
    for (int code : {StaffItemPerformanceDirection::kCoda, StaffItemPerformanceDirection::kCrescendo,
                     StaffItemPerformanceDirection::kEndingOpen, StaffItemPerformanceDirection::kTempoChange})
        items.emplace_back(new StaffItemPerformanceDirection(code, nullptr));
    auto* words = new TextItem(nullptr);
    words->text = L"words";
    items.emplace_back(words);

    std::vector<uint8_t> stream;
    for (auto& item : items) {
        const auto bytes = Written(*item);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        // The tie has a record of its own that is added by hand here, since writing the item alone
        // does not give it. It must directly follow the tied note.
        if (item->IsTiedForward()) {
            const Tie mark(item.get()); // its 'Tie ' record follows, as the staff writes it
            auto* chunk = new ChunkedBuffer(ChunkedBuffer::kChunkSize, nullptr);
            mark.WriteRecord(chunk);
            uint32_t length = 0;
            uint8_t* flat = chunk->Flatten(&length);
            stream.insert(stream.end(), flat, flat + length);
            delete[] flat;
            ChunkedBuffer::DeleteChain(chunk);
        }
        item->DeleteChordMembers();
    }
    return stream;
}

// What a reading kept, item by item, and the records the staff writes again.
struct Reading {
    // Everything is kept as strings, so two readings can be compared after their songs are gone,
    // and a failed comparison prints in readable form.
    std::vector<std::string> items;
    std::vector<std::string> texts;
    std::vector<std::string> rewritten;
};

Reading ReadAndWriteAgain(const std::vector<uint8_t>& stream)
{
    ReadSong read;
    read.Read(stream);
    Staff* staff = read.staff;
    Reading reading;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
        int members = 0;
        for (StaffItem* m = item->GetNextInChord(); m; m = m->GetNextInChord())
            ++members;
        // One line per item gives kind, code, time and number of members, then the words label,
        // tuplet and tied where they apply. A difference in any of these shows up in the
        // comparison.
        reading.items.push_back(std::to_string(item->kind) + "/" + std::to_string(item->itemCode) + " at " +
                                std::to_string(item->GetTime()) + " members " + std::to_string(members) +
                                (item->Marks().label ? " label" : "") + (item->GetTupletObject() ? " tuplet" : "") +
                                (item->IsTiedForward() ? " tied" : ""));
    }
    for (StaffItem* t = staff->firstTextItem; t; t = t->GetNext())
        reading.texts.push_back(std::string(static_cast<TextItem*>(t)->text.begin(),
                                            static_cast<TextItem*>(t)->text.end()));
    auto* first = new ChunkedBuffer(ChunkedBuffer::kChunkSize, nullptr);
    // This chain starts at the staff's first item. Text items hang on a list of their own and are
    // compared through `texts` instead.
    WriteItemRecords(first, staff->firstItem);
    uint32_t length = 0;
    uint8_t* flat = first->Flatten(&length);
    reading.rewritten = RecordTags(std::vector<uint8_t>(flat, flat + length));
    delete[] flat;
    ChunkedBuffer::DeleteChain(first);
    return reading;
}

} // namespace

// Glyph files may affect how an item looks but not whether it is kept: an item dropped for want of
// its glyph would be missing from the next save.
TEST(ItemRecordDispatch, ReadingKeepsTheSameItemsWithOrWithoutTheResourceFolder)
{
    // The stream is built once, before a hub is installed, so both readings start from the same
    // bytes.
    const std::vector<uint8_t> stream = EveryKindOfRecord();
    // No hub and so no resource manager: no glyph file can be loaded.
    const Reading bare = ReadAndWriteAgain(stream);
    Reading withGlyphs;
    {
        TestSupport::RecordingHub bridge;
        // Declared after the hub it installs and so destroyed before it, which means the installed
        // hub is never a dead object. The second reading has to stay inside this block.
        ScopedBridgeHub installed(&bridge);
        TestSupport::ServeBuiltGlyphs(bridge);
        withGlyphs = ReadAndWriteAgain(stream);
    }
    EXPECT_EQ(bare.items, withGlyphs.items);
    EXPECT_EQ(bare.texts, withGlyphs.texts);
    EXPECT_EQ(bare.rewritten, withGlyphs.rewritten);

    // Every known symbol type survives reading and the next save; the one
    // unknown type (241) is skipped. The coda direction is stored as a
    // symbol too.
    int symbols = 0;
    for (const std::string& tag : bare.rewritten)
        symbols += tag == "Symb";
    // 20 known symbols and the coda direction, which is written under the same tag.
    EXPECT_EQ(symbols, 20 + 1);
    // The 8 are clef, key, meter, three notes, rest and bar line; then come 20 symbols and 4
    // directions. The text is not among them, as it is kept in the other list.
    EXPECT_EQ(bare.items.size(), 8u + 20u + 4u);
    EXPECT_EQ(bare.texts, (std::vector<std::string>{"words"}));
    for (const char* tag : {"Clef", "KeyS", "Metr", "Note", "LinN", "Tupl", "Labl", "Tie ", "Rest", "LinR", "Barl",
                            "Perf", "FSEd", "TemC"})
        EXPECT_NE(std::find(bare.rewritten.begin(), bare.rewritten.end(), tag), bare.rewritten.end()) << tag;
}
